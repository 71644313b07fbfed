/*
 * Draws the order-queue shapes in a widget placed at the geometry's frame. set_geometry stores the
 * shapes, moves the widget and asks for a repaint, and paintEvent draws from that stored copy. The
 * widget sits on whole points, so painting puts the lost fraction back.
 */
#include "Ostvar/platform/marker_overlay.hpp"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ostvar::platform {

MarkerOverlay::MarkerOverlay(QWidget* view) : QWidget(view) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

void MarkerOverlay::set_geometry(const presentation::MarkerGeometry& geometry) {
  geometry_ = geometry;
  const auto& f = geometry.frame;
  // The frame in whole points, outward; the shapes keep their fractions.
  const int left = static_cast<int>(std::floor(f.x));
  const int top = static_cast<int>(std::floor(f.y));
  // A frame at 10.4 with width 5.3 gets left 10 and width 6, since its right edge 15.7 rounds up
  // to 16.
  setGeometry(left, top, static_cast<int>(std::ceil(f.x + f.width)) - left,
              static_cast<int>(std::ceil(f.y + f.height)) - top);
  update();
}

void MarkerOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(geometry_.frame.x - std::floor(geometry_.frame.x),
                    geometry_.frame.y - std::floor(geometry_.frame.y));
  // Set after the shift, so the clip is the exact fractional frame and not the widened widget.
  painter.setClipRect(QRectF(0, 0, geometry_.frame.width, geometry_.frame.height));
  QColor stroke = QColor::fromRgbF(1.0f, 0.85f, 0.2f, 0.8f);
  QColor fill = QColor::fromRgbF(1.0f, 0.85f, 0.2f, 0.95f);
  QPen pen(stroke, 1.5);
  pen.setDashPattern({4 / 1.5, 3 / 1.5});  // 4 and 3 points at a width of 1.5
  painter.setPen(pen);
  for (const auto& line : geometry_.lines) {
    // A line must hold at least one point.
    QPainterPath path;
    path.moveTo(line.front().x, line.front().y);
    for (std::size_t i = 1; i < line.size(); ++i) path.lineTo(line[i].x, line[i].y);
    painter.drawPath(path);
  }
  for (const auto& [from, to] : geometry_.poles) painter.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
  // Set only now, because drawPath would otherwise also fill the areas that bent lines enclose.
  painter.setBrush(fill);
  for (const auto& r : geometry_.flags) painter.drawRect(QRectF(r.x, r.y, r.width, r.height));
  for (const auto& r : geometry_.dots) painter.drawEllipse(QRectF(r.x, r.y, r.width, r.height));
}

}  // namespace ostvar::platform
