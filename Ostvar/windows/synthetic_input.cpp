/*
 * Maps a pixel of the game's picture to a point of the view and sends mouse events there. Both
 * public functions ask view_point first and stop with false when it has no answer, so no event
 * goes out for such a pixel. The events are delivered directly and not queued, so the view has
 * handled them when the functions return.
 */
#include "Ostvar/windows/synthetic_input.hpp"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <optional>

namespace ostvar::windows {

namespace {

namespace vp = ov_media::viewport;

// The view point at the centre of the picture pixel (x, y), if it is one.
std::optional<QPointF> view_point(platform::GameView& view, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  // The bound keeps the cast below within the range of a 64-bit integer; converting a larger
  // double would be undefined.
  if (std::fabs(x) > 1e9 || std::fabs(y) > 1e9) return std::nullopt;
  const auto policy = view.viewport();
  if (!policy) return std::nullopt;
  // The cast cuts towards zero: 10.9 becomes 10, and -0.5 becomes 0.
  const vp::Pixel pixel{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
  const auto at = policy->window_point(pixel);
  if (!at) return std::nullopt;
  return QPointF(at->x, at->y);
}

// `held` is the button state after the event: a press includes its own button, a release no longer
// does.
void send(platform::GameView& view, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
          Qt::KeyboardModifiers modifiers) {
  QMouseEvent event(type, at, view.mapToGlobal(at), button, held, modifiers);
  QApplication::sendEvent(&view, &event);
}

}  // namespace

bool click_game_view(platform::GameView& view, double x, double y, bool right, int click_count,
                     Qt::KeyboardModifiers modifiers) {
  QWidget* window = view.window();
  if (window != nullptr) {
    window->raise();
    window->activateWindow();
  }
  // The window is raised and the focus moved even when the pixel is then refused.
  view.setFocus(Qt::OtherFocusReason);
  const auto at = view_point(view, x, y);
  if (!at) return false;
  const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
  // Qt tells the second press of a double click by its own event type.
  const bool second = click_count >= 2 && click_count % 2 == 0;
  // Counts 2 and 4 send a double-click press, 1 and 3 an ordinary one. The earlier clicks of the
  // series are not sent here.
  send(view, second ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, *at, button, button, modifiers);
  send(view, QEvent::MouseButtonRelease, *at, button, Qt::NoButton, modifiers);
  return true;
}

bool move_pointer_over(platform::GameView& view, double x, double y) {
  const auto at = view_point(view, x, y);
  if (!at) return false;
  send(view, QEvent::MouseMove, *at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  return true;
}

}  // namespace ostvar::windows
