/*
 * Scales queued paths from surface pixels to view points and builds the lines, poles, flags and
 * dots of the overlay.
 */
#include "Ostvar/presentation/markers.hpp"

#include <algorithm>

namespace ostvar::presentation {

std::optional<MarkerGeometry> marker_geometry(const OrderQueueMarkers& markers,
                                              const ov_media::viewport::Policy& policy) {
  const Rect v = policy.viewport_in_window();
  // Negating the comparison refuses a NaN width along with zero and negative ones.
  if (!(v.width > 0)) return std::nullopt;
  // View points per surface pixel.
  const double sx = v.width / 800;
  const double sy = v.height / 600;
  MarkerGeometry g;
  g.frame = {v.x, v.y, sx * markers.map_width, sy * markers.map_height};
  // With a 400-point-wide picture sx is 0.5, so 2.5 is raised to 3 and a flag is 3.6 wide.
  const double u = std::max(5 * sx, 3.0);
  g.marker_size = u;
  for (const auto& path : markers.paths) {
    std::vector<Point> points;
    for (const MarkerPoint& p : path) points.push_back({sx * p.x, sy * p.y});
    if (points.size() > 1) g.lines.push_back(points);
    for (const Point& p : points) {
      g.poles.emplace_back(p, Point{p.x, p.y - 2.2 * u});
      g.flags.push_back({p.x, p.y - 2.2 * u, 1.2 * u, u});
      g.dots.push_back({p.x - u / 2, p.y - u / 2, u, u});
    }
  }
  return g;
}

}  // namespace ostvar::presentation
