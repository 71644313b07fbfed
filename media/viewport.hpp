// Where the game's 800 x 600 surface sits inside a rectangle of a window, and
// the mapping of points between that window and the surface. Placement works
// in backing pixels: whole-number scaling makes every surface pixel an exact
// square of backing pixels with whole margins; free scaling fills as much of
// the rectangle as the 4:3 shape allows. Surface coordinates run from the top
// left, whatever the window's y direction.
#pragma once

#include <cstdint>
#include <optional>

#include "common/expected.hpp"

namespace ov_media::viewport {

using ov_common::Expected;
using ov_common::fail;

enum class Mode { integer_fit, continuous_fit };
// Direction in which the window's y grows: up for an origin at the bottom
// left, down for one at the top left.
enum class YAxis { up, down };
enum class GeometryError { invalid_content_rect, invalid_backing_scale, insufficient_space, unrepresentable_geometry };

// The error's name, as logs and tools print it ("insufficientSpace" ...).
const char* name(GeometryError e);

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double max_x() const { return x + width; }
  double max_y() const { return y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};
// One surface pixel.
struct Pixel {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

inline constexpr Size kOriginalSize{800, 600};

// Built once for one rectangle and one backing scale, then queried; a new one
// is made whenever either changes.
class Policy {
 public:
  // content: the rectangle to fill, in window points; backing_scale: backing
  // pixels per window point.
  static Expected<Policy, GeometryError> make(Rect content, double backing_scale, Mode mode, YAxis window_y);

  // Window point to a fractional surface point, or none outside the picture.
  std::optional<Point> original_point(Point window) const;
  // Window point to a surface pixel, or none outside the picture.
  std::optional<Pixel> original_pixel(Point window) const;
  // Window point to the nearest surface pixel, clamped into the surface; none
  // only for a point that is not a finite number.
  std::optional<Pixel> clamped_original_pixel(Point window) const;
  // Surface point to window point, or none outside the surface.
  std::optional<Point> window_point(Point original) const;
  // The window point of a pixel's centre, or none outside the surface.
  std::optional<Point> window_point(Pixel original) const;

  Rect content_rect() const { return content_; }
  double backing_scale() const { return backing_scale_; }
  Mode mode() const { return mode_; }
  YAxis window_y_axis() const { return window_y_; }
  Size backing_size() const { return backing_size_; }
  double scale() const { return scale_; }  // backing pixels per surface pixel
  // The picture in backing pixels from the rectangle's top-left corner: x and y are the left and top margins.
  Rect viewport_in_backing() const { return in_backing_; }
  // The picture in window points, in the window's own coordinates and y direction.
  Rect viewport_in_window() const { return in_window_; }
  // Window points per surface pixel.
  double points_per_pixel() const { return scale_ / backing_scale_; }

 private:
  Policy() = default;
  // Distance of a window y from the picture's top edge, in window points.
  double from_top(double y) const;

  Rect content_;
  double backing_scale_ = 1;
  Mode mode_ = Mode::integer_fit;
  YAxis window_y_ = YAxis::up;
  Size backing_size_;
  double scale_ = 1;
  Rect in_backing_;
  Rect in_window_;
};

}  // namespace ov_media::viewport
