/*
 * Fits the 800 x 600 surface into a window rectangle and converts points both ways. Policy::make
 * does the placement in backing pixels, rejects unusable geometry and stores the result; the
 * queries only read it. They share the picture's rectangle in window points and the points per
 * surface pixel, with from_top hiding the window's y direction when going from window to surface.
 */
#include "media/viewport.hpp"

#include <algorithm>
#include <cmath>

namespace ov_media::viewport {
namespace {

bool finite(double v) { return std::isfinite(v); }

}  // namespace

const char* name(GeometryError e) {
  switch (e) {
    case GeometryError::invalid_content_rect:
      return "invalidContentRect";
    case GeometryError::invalid_backing_scale:
      return "invalidBackingScale";
    case GeometryError::insufficient_space:
      return "insufficientSpace";
    case GeometryError::unrepresentable_geometry:
      return "unrepresentableGeometry";
  }
  // Reached only by a value outside the enumeration.
  return "unrepresentableGeometry";
}

// Example with integer_fit: a 1000 x 700 rectangle at backing scale 2 has 2000 x 1400 backing
// pixels. The ratios are 2.5 and 2.33, so the scale is 2, the picture 1600 x 1200 and the margins
// 200 and 100. In window points that is an 800 x 600 picture offset by 100 and 50.
Expected<Policy, GeometryError> Policy::make(Rect content, double backing_scale, Mode mode, YAxis window_y) {
  // A rectangle of finite numbers with some area.
  if (!finite(content.x) || !finite(content.y) || !finite(content.width) || !finite(content.height) ||
      !(content.width > 0) || !(content.height > 0) || !finite(content.max_x()) || !finite(content.max_y())) {
    return fail(GeometryError::invalid_content_rect);
  }
  if (!finite(backing_scale) || !(backing_scale > 0)) return fail(GeometryError::invalid_backing_scale);

  // The rectangle in whole backing pixels.
  const double backing_w = std::floor(backing_scale * content.width);
  const double backing_h = std::floor(backing_scale * content.height);
  if (!finite(backing_w) || !finite(backing_h)) return fail(GeometryError::unrepresentable_geometry);
  if (backing_w < 1 || backing_h < 1) return fail(GeometryError::insufficient_space);

  // Backing pixels per surface pixel; whole-number scaling needs at least one.
  double scale = std::min(backing_h / kOriginalSize.height, backing_w / kOriginalSize.width);
  // Below 800 x 600 backing pixels this gives 0 and the next test refuses it, while continuous_fit
  // shrinks the picture.
  if (mode == Mode::integer_fit) scale = std::floor(scale);
  if (!(scale > 0)) return fail(GeometryError::insufficient_space);

  // The picture and its margins; in whole-number scaling an odd leftover
  // pixel goes to the right and the bottom.
  const double picture_w = scale * kOriginalSize.width;
  const double picture_h = scale * kOriginalSize.height;
  double left = (backing_w - picture_w) * 0.5;
  double top = (backing_h - picture_h) * 0.5;
  if (mode == Mode::integer_fit) {
    left = std::floor(left);
    top = std::floor(top);
  }
  // With y up the offset is the bottom margin, which may differ from top: 701 backing pixels at
  // scale 1 leave 50 above and 701 - 650 = 51 below.
  const double offset_y = window_y == YAxis::down ? top : backing_h - (top + picture_h);

  const double k = scale / backing_scale;
  if (!finite(scale) || !finite(k) || !(k > 0)) return fail(GeometryError::unrepresentable_geometry);

  const Rect in_window{content.x + left / backing_scale, content.y + offset_y / backing_scale,
                       picture_w / backing_scale, picture_h / backing_scale};
  // Finite numbers can still lose the picture: next to an x of 1e20 a width of 800 vanishes in
  // rounding, leaving both edges equal.
  if (!finite(in_window.x) || !finite(in_window.y) || !finite(in_window.max_x()) || !finite(in_window.max_y()) ||
      !(in_window.max_x() > in_window.x) || !(in_window.max_y() > in_window.y)) {
    return fail(GeometryError::unrepresentable_geometry);
  }

  Policy p;
  p.content_ = content;
  p.backing_scale_ = backing_scale;
  p.mode_ = mode;
  p.window_y_ = window_y;
  p.backing_size_ = {backing_w, backing_h};
  p.scale_ = scale;
  p.in_backing_ = {left, top, picture_w, picture_h};
  p.in_window_ = in_window;
  return p;
}

// With y up the top edge is max_y, so the result grows downwards in both cases.
double Policy::from_top(double y) const { return window_y_ == YAxis::down ? y - in_window_.y : in_window_.max_y() - y; }

std::optional<Point> Policy::original_point(Point window) const {
  if (!finite(window.x) || !finite(window.y)) return std::nullopt;
  const Rect& v = in_window_;
  // Half-open, so the right edge, which would map to column 800, is outside.
  if (!(v.x <= window.x && window.x < v.max_x())) return std::nullopt;
  // With y up the picture's bottom edge lies outside and its top edge inside.
  const bool inside_y =
      window_y_ == YAxis::down ? (v.y <= window.y && window.y < v.max_y()) : (v.y < window.y && window.y <= v.max_y());
  if (!inside_y) return std::nullopt;
  const double k = points_per_pixel();
  const double x = (window.x - v.x) / k;
  if (!finite(x)) return std::nullopt;
  const double y = from_top(window.y) / k;
  // Repeats the bounds on the result, because rounding in the division could turn a point just
  // inside the edge into exactly 800 or 600.
  if (!(x >= 0 && x < kOriginalSize.width && y >= 0 && y < kOriginalSize.height && finite(y))) return std::nullopt;
  return Point{x, y};
}

std::optional<Pixel> Policy::original_pixel(Point window) const {
  const auto p = original_point(window);
  if (!p) return std::nullopt;
  // original_point has bounded both values, so the pixel lies within 0 to 799 and 0 to 599.
  return Pixel{static_cast<std::int64_t>(std::floor(p->x)), static_cast<std::int64_t>(std::floor(p->y))};
}

std::optional<Pixel> Policy::clamped_original_pixel(Point window) const {
  if (!finite(window.x) || !finite(window.y)) return std::nullopt;
  const double k = points_per_pixel();
  const double x = std::floor((window.x - in_window_.x) / k);
  const double y = std::floor(from_top(window.y) / k);
  // A far-away finite point can still overflow to infinity in the arithmetic, and then gives none.
  if (!finite(x) || !finite(y)) return std::nullopt;
  // Clamped as doubles first: a far-away point must not overflow the integer.
  const double cx = std::clamp(x, 0.0, kOriginalSize.width - 1);
  const double cy = std::clamp(y, 0.0, kOriginalSize.height - 1);
  return Pixel{static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cy)};
}

// The inverse of original_point. Surface y 0 lands on the picture's top edge, which original_point
// counts as inside in either y direction.
std::optional<Point> Policy::window_point(Point original) const {
  if (!finite(original.x) || !finite(original.y)) return std::nullopt;
  if (!(original.x >= 0 && original.x < kOriginalSize.width && original.y >= 0 && original.y < kOriginalSize.height)) {
    return std::nullopt;
  }
  const double k = points_per_pixel();
  const double x = in_window_.x + original.x * k;
  const double y = window_y_ == YAxis::down ? in_window_.y + original.y * k : in_window_.max_y() - original.y * k;
  return Point{x, y};
}

std::optional<Point> Policy::window_point(Pixel original) const {
  // 799 and 599 are the last column and row of kOriginalSize and must change with it.
  if (original.x < 0 || original.x > 799 || original.y < 0 || original.y > 599) return std::nullopt;
  // The half pixel aims at the centre, away from the edges where rounding could pick a
  // neighbouring pixel on the way back.
  return window_point(Point{static_cast<double>(original.x) + 0.5, static_cast<double>(original.y) + 0.5});
}

}  // namespace ov_media::viewport
