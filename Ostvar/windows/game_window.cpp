/*
 * Keeps the game view fitted inside a black area: a resize or a change of scaling mode ends in
 * place_view, which works the rectangle out afresh from the current size.
 */
#include "Ostvar/windows/game_window.hpp"

#include <QPalette>
#include <QWindow>

namespace ostvar::windows {

namespace vp = ov_media::viewport;

GameWindow::GameWindow(input::HotkeyRouter* router, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("Ostvar");
  content_ = new QWidget(this);
  QPalette black = content_->palette();
  black.setColor(QPalette::Window, Qt::black);
  // Without this the child widget would not fill itself with the palette's black around the view.
  content_->setAutoFillBackground(true);
  content_->setPalette(black);
  setCentralWidget(content_);
  view_ = new platform::GameView(router, content_);
  resize(960, 720);
}

void GameWindow::set_integer_scaling(bool on) {
  integer_ = on;
  place_view();
}

void GameWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  place_view();
}

void GameWindow::place_view() {
  // Until the native window exists there is no handle to ask, so the widget's own ratio is used.
  const double scale = windowHandle() != nullptr ? windowHandle()->devicePixelRatio() : devicePixelRatioF();
  const vp::Rect area{0, 0, static_cast<double>(content_->width()), static_cast<double>(content_->height())};
  auto policy =
      vp::Policy::make(area, scale, integer_ ? vp::Mode::integer_fit : vp::Mode::continuous_fit, vp::YAxis::down);
  // A window too small for whole-number scaling scales freely.
  if (!policy && integer_) policy = vp::Policy::make(area, scale, vp::Mode::continuous_fit, vp::YAxis::down);
  // When neither mode fits, the view keeps its last geometry.
  if (!policy) return;
  const vp::Rect r = policy->viewport_in_window();
  view_->setGeometry(QRectF(r.x, r.y, r.width, r.height).toRect());
}

}  // namespace ostvar::windows
