// The order-queue markers drawn over the game view's picture: a transparent
// child of the view that lets every mouse event through to it, clipped to the
// map view area. The picture underneath is never touched.
#pragma once

#include <QWidget>

#include <optional>

#include "Ostvar/presentation/markers.hpp"

namespace ostvar::platform {

class MarkerOverlay : public QWidget {
  Q_OBJECT

 public:
  explicit MarkerOverlay(QWidget* view);
  // New shapes, in the overlay's own coordinates; the overlay takes their frame.
  void set_geometry(const presentation::MarkerGeometry& geometry);
  const presentation::MarkerGeometry& shapes() const { return geometry_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  presentation::MarkerGeometry geometry_;
};

}  // namespace ostvar::platform
