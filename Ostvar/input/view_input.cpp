/*
 * Turns the view's pointer, wheel and key events into LiveInputEvents for the game. Pointer events
 * share one path that maps the point to a game pixel, settles focus and modifiers, then sends.
 * Keys go to the router, and virtual keys come back in through router_key. The held left button
 * affects much of the rest: it decides clamping, postpones modern commands and makes a cancel send
 * a release first.
 */
#include "Ostvar/input/view_input.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Ostvar/input/game_input.hpp"

namespace ostvar::input {

namespace vp = ov_media::viewport;

LiveInputEvent LiveInputEvent::mouse(Message m, Pixel p, int wparam, bool cancel) {
  LiveInputEvent e;
  e.kind = Kind::mouse;
  e.msg = static_cast<int>(m);
  e.x = static_cast<int>(p.x);
  e.y = static_cast<int>(p.y);
  e.wparam = wparam;
  e.cancel = cancel;
  return e;
}

LiveInputEvent LiveInputEvent::key(int vkey, bool down) {
  LiveInputEvent e;
  e.kind = Kind::key;
  e.vkey = vkey;
  e.down = down;
  return e;
}

LiveInputEvent LiveInputEvent::page(bool next) {
  LiveInputEvent e;
  e.kind = Kind::page;
  e.next = next;
  return e;
}

// cancel is written only when true, so a reader must take its absence as false.
nlohmann::json LiveInputEvent::to_json() const {
  nlohmann::json j;
  switch (kind) {
    case Kind::mouse:
      j["kind"] = "mouse";
      j["msg"] = msg;
      j["x"] = x;
      j["y"] = y;
      j["wParam"] = wparam;
      if (cancel) j["cancel"] = true;
      break;
    case Kind::key:
      j["kind"] = "key";
      j["vkey"] = vkey;
      j["down"] = down;
      break;
    case Kind::page:
      j["kind"] = "page";
      j["next"] = next;
      break;
  }
  return j;
}

ViewInput::ViewInput(presentation::Clock clock, HotkeyRouter* router) : clock_(std::move(clock)), router_(router) {}

// When no policy can be made for the size, the viewport is emptied and pointer events are dropped
// until a later call succeeds.
void ViewInput::set_geometry(double width, double height, double backing_scale) {
  auto policy = vp::Policy::make({0, 0, width, height}, backing_scale, vp::Mode::continuous_fit, vp::YAxis::down);
  if (policy) {
    viewport_ = *policy;
  } else {
    viewport_.reset();
  }
}

void ViewInput::send(const LiveInputEvent& event) {
  if (game_ != nullptr) game_->input_event(event);
}

bool ViewInput::synthetic_active() const { return clock_() < synthetic_until_; }

void ViewInput::mouse(Point at, Modifiers modifiers, Message message, bool held, bool hover) {
  // A point that cannot be mapped is dropped; presses only count inside the
  // picture, while moves and a held button's drags and release are clamped.
  if (!viewport_) return;
  const auto pixel = (held || hover) ? viewport_->clamped_original_pixel(at) : viewport_->original_pixel(at);
  if (!pixel) return;
  // The modern assistance owns the pointer: only remember where it is.
  if (synthetic_active()) {
    last_pixel_ = *pixel;
    if (listener_ != nullptr) listener_->pointer(*pixel);
    return;
  }
  // Focus is taken before activate_keys asks about it, and the router's active state is set before
  // it receives the modifiers.
  if (message != Message::MouseMove && focus_ != nullptr) focus_->take_focus();
  activate_keys();
  modifiers_changed(modifiers);
  if (message == Message::LeftDown || message == Message::LeftDoubleClick) left_held_ = true;
  if (message == Message::LeftUp) left_held_ = false;
  last_pixel_ = *pixel;
  if (listener_ != nullptr) listener_->pointer(*pixel);
  using ov_common::MouseMessageKey;
  const int wparam = ((modifiers & kShift) != 0 ? as_int(MouseMessageKey::Shift) : 0) |
                     ((modifiers & kControl) != 0 ? as_int(MouseMessageKey::Control) : 0);
  send(LiveInputEvent::mouse(message, *pixel, wparam));
  // A modern command held back during the press follows its release.
  if (message == Message::LeftUp && pending_modern_) {
    const ModernCommand command = *pending_modern_;
    pending_modern_.reset();
    if (listener_ != nullptr) listener_->modern_command(command);
  }
}

void ViewInput::mouse_moved(Point at, Modifiers modifiers) { mouse(at, modifiers, Message::MouseMove, false, true); }
void ViewInput::left_dragged(Point at, Modifiers modifiers) {
  mouse(at, modifiers, Message::MouseMove, left_held_, false);
}
void ViewInput::left_down(Point at, Modifiers modifiers, int click_count) {
  // Even counts are double clicks, so four quick clicks give down, double, down, double.
  const bool double_click = click_count >= 2 && click_count % 2 == 0;
  mouse(at, modifiers, double_click ? Message::LeftDoubleClick : Message::LeftDown, false, false);
}
void ViewInput::left_up(Point at, Modifiers modifiers) { mouse(at, modifiers, Message::LeftUp, left_held_, false); }
void ViewInput::right_down(Point at, Modifiers modifiers) { mouse(at, modifiers, Message::RightDown, false, false); }
void ViewInput::right_up(Point at, Modifiers modifiers) { mouse(at, modifiers, Message::RightUp, false, false); }
void ViewInput::pointer_left(Point at, Modifiers modifiers) {
  mouse(at, modifiers, Message::MouseMove, left_held_, true);
}

// Deltas add up until they fill a step; each full step turns one page and the remainder waits for
// the next event. With precise input, -50 sends next twice and leaves -2, while +30 sends one page
// with next false and leaves 6. began and ended clear the remainder before adding their own delta.
void ViewInput::scroll(double delta, bool precise, ScrollPhase phase) {
  if (phase == ScrollPhase::momentum) return;
  if (phase == ScrollPhase::began || phase == ScrollPhase::ended) wheel_accumulator_ = 0;
  const double step = precise ? 24 : 1;
  wheel_accumulator_ += delta;
  while (std::fabs(wheel_accumulator_) >= step) {
    const bool next = wheel_accumulator_ <= 0;
    wheel_accumulator_ += next ? step : -step;
    send(LiveInputEvent::page(next));
  }
}

// Page keys bypass the router. Their repeats are swallowed but still reported as handled, so
// holding one turns a single page. A menu chord returns false, just like an unhandled key.
bool ViewInput::key_down(std::uint16_t key_code, Modifiers modifiers, bool repeat) {
  activate_keys();
  if (key_code == kKeyPageUp || key_code == kKeyPageDown) {
    if (!repeat) send(LiveInputEvent::page(key_code == kKeyPageDown));
    return true;
  }
  return router_ != nullptr && router_->key_down(key_code, modifiers, repeat) == Disposition::handled;
}

bool ViewInput::key_up(std::uint16_t key_code, Modifiers modifiers) {
  if (key_code == kKeyPageUp || key_code == kKeyPageDown) return true;
  return router_ != nullptr && router_->key_up(key_code, modifiers) == Disposition::handled;
}

void ViewInput::modifiers_changed(Modifiers modifiers) {
  if (router_ != nullptr) router_->synchronize_modifiers(modifiers);
}

void ViewInput::router_key(int vkey, bool down) { send(LiveInputEvent::key(vkey, down)); }

// A missing focus object counts as no focus and leaves the router inactive.
void ViewInput::activate_keys() {
  if (router_ != nullptr) router_->set_active(focus_ != nullptr && focus_->has_key_focus());
}

void ViewInput::focus_gained(bool window_active) {
  if (router_ != nullptr) router_->set_active(window_active);
}

// The game gets the button's release before the cancellation, and the router is deactivated last.
void ViewInput::focus_lost() {
  release_mouse();
  if (game_ != nullptr) game_->input_cancelled();
  if (router_ != nullptr) router_->set_active(false);
}

// The release is sent at the last known pixel with cancel set, which tells it apart from a real
// one. The flag is cleared first, so a second call does nothing, and a postponed modern command is
// discarded instead of run.
void ViewInput::release_mouse() {
  if (!left_held_) return;
  left_held_ = false;
  pending_modern_.reset();
  send(LiveInputEvent::mouse(Message::LeftUp, last_pixel_, 0, true));
}

void ViewInput::cancel_input() {
  release_mouse();
  if (game_ != nullptr) game_->input_cancelled();
}

void ViewInput::release_keys() {
  cancel_input();
  if (router_ != nullptr) router_->release_all_held_keys();
}

// Keeps x within 2 to 797 and y within 2 to 597: (0, 300) becomes (2, 300), while (400, 300) sends
// nothing. last_pixel_ moves too, so a later cancelling release uses the new place.
void ViewInput::leave_scroll_edge() {
  const Pixel clamped{std::clamp<std::int64_t>(last_pixel_.x, 2, 797), std::clamp<std::int64_t>(last_pixel_.y, 2, 597)};
  if (clamped == last_pixel_) return;
  last_pixel_ = clamped;
  if (listener_ != nullptr) listener_->pointer(clamped);
  send(LiveInputEvent::mouse(Message::MouseMove, clamped, 0));
}

// There is one slot: a second request while the button is held replaces the first.
void ViewInput::request_modern(const ModernCommand& command) {
  if (left_held_) {
    pending_modern_ = command;
  } else if (listener_ != nullptr) {
    listener_->modern_command(command);
  }
}

std::vector<int> ViewInput::held_keys() const {
  if (router_ == nullptr) return {};
  const auto& held = router_->held_keys();
  return {held.begin(), held.end()};
}

}  // namespace ostvar::input
