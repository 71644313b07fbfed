// The order-queue markers over the game view: the queued destinations of the
// player's selected units, as paths of surface pixels measured from the top
// left of the map view area. They are drawn as dashed lines joining each
// path's points, and a small flag on a pole with a dot at every point, clipped
// to the map view area. This computes where, in the view's points.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "media/viewport.hpp"

namespace ostvar::presentation {

using ov_media::viewport::Point;
using ov_media::viewport::Rect;

struct MarkerPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const MarkerPoint&, const MarkerPoint&) = default;
};

struct OrderQueueMarkers {
  std::vector<std::vector<MarkerPoint>> paths;
  int map_width = 0;  // the map view area, in surface pixels
  int map_height = 0;
  bool empty() const { return paths.empty(); }
  friend bool operator==(const OrderQueueMarkers&, const OrderQueueMarkers&) = default;
};

// The shapes to draw, in the overlay's own coordinates (origin at the map
// view area's top left, y down); `frame` places the overlay in the view.
struct MarkerGeometry {
  Rect frame;
  std::vector<std::vector<Point>> lines;       // dashed polylines, paths of two points or more
  std::vector<std::pair<Point, Point>> poles;  // a flag pole, from the point upwards
  std::vector<Rect> flags;                     // the flag at the pole's top
  std::vector<Rect> dots;                      // an ellipse in this square, centred on the point
  double marker_size = 0;                      // u: max(5 x points per surface pixel, 3)
};

// The geometry over the picture of a view placed by `policy` (y down). None
// when the picture has no width.
std::optional<MarkerGeometry> marker_geometry(const OrderQueueMarkers& markers,
                                              const ov_media::viewport::Policy& policy);

}  // namespace ostvar::presentation
