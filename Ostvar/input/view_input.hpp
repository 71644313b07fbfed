// The game view's input in the legacy game's window-message terms: mouse
// presses, drags and moves become messages at surface pixels (0x200 to
// 0x205 with the Shift and Control bits of their wParam), the scroll wheel and
// Page Up / Page Down become page steps, and every other key goes through the
// shortcut router, which decides which legacy virtual keys are down. Each
// result is a live input event, handed straight to the game through its
// input door (game_input.hpp). Points are in the view's own coordinates (y down, origin at the
// top left); the view's picture fills it (free scaling).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ostvar/input/hotkey_router.hpp"
#include "Ostvar/presentation/surface.hpp"
#include "common/input_codes.hpp"
#include "media/viewport.hpp"

namespace ostvar::input {

using ov_media::viewport::Pixel;
using ov_media::viewport::Point;

// The legacy game's window messages.
using Message = ov_common::WindowMessage;

// The live input event: kind "mouse" (msg, x, y, wParam, and cancel on a
// cancelling release), "key" (vkey, down) or "page" (next).
struct LiveInputEvent {
  enum class Kind { mouse, key, page };
  Kind kind = Kind::mouse;
  int msg = 0;
  int x = 0;
  int y = 0;
  int wparam = 0;
  bool cancel = false;
  int vkey = 0;
  bool down = false;
  bool next = false;

  static LiveInputEvent mouse(Message m, Pixel p, int wparam, bool cancel = false);
  static LiveInputEvent key(int vkey, bool down);
  static LiveInputEvent page(bool next);
  // The keyed record with only the keys of its kind.
  nlohmann::json to_json() const;
  friend bool operator==(const LiveInputEvent&, const LiveInputEvent&) = default;
};

// Key codes of the two keys the view keeps for itself.
inline constexpr std::uint16_t kKeyPageUp = 116;
inline constexpr std::uint16_t kKeyPageDown = 121;

class GameInput;

// What the view's input tells the game window around it (its input events
// go to the game, not through the window).
class ViewInputListener {
 public:
  virtual ~ViewInputListener() = default;
  // A modern command of the router, held back while the left button is down.
  virtual void modern_command(const ModernCommand& command) { (void)command; }
  // The shared pointer position.
  virtual void pointer(Pixel at) { (void)at; }
};

// What the view's input asks of the view it serves.
class ViewFocus {
 public:
  virtual ~ViewFocus() = default;
  // Makes the view its window's focus.
  virtual void take_focus() = 0;
  // Whether the view has the focus of the active window.
  virtual bool has_key_focus() = 0;
};

class ViewInput {
 public:
  // router: the keyboard shortcut router, which turns key codes (the codes
  // of the key-bindings file) into legacy virtual keys held down and sends
  // them to a sink of its own; none: every key goes on to the window.
  ViewInput(presentation::Clock clock, HotkeyRouter* router);
  // Where the input events and their cancellations go (none: nothing is
  // sent), who hears of modern commands and the pointer (none: nobody), and
  // the view's focus (none: the view never has the keys' focus).
  void set_game(GameInput* game) { game_ = game; }
  void set_listener(ViewInputListener* listener) { listener_ = listener; }
  void set_focus(ViewFocus* focus) { focus_ = focus; }

  // The view's size in points and backing pixels per point; the picture fills it.
  void set_geometry(double width, double height, double backing_scale);

  void mouse_moved(Point at, Modifiers modifiers);
  void left_dragged(Point at, Modifiers modifiers);
  // click_count: 1 for a press, 2 for the second press of a double click...
  void left_down(Point at, Modifiers modifiers, int click_count);
  void left_up(Point at, Modifiers modifiers);
  void right_down(Point at, Modifiers modifiers);
  void right_up(Point at, Modifiers modifiers);
  // The pointer left the view of an active full-screen window, outside its content.
  void pointer_left(Point at, Modifiers modifiers);

  enum class ScrollPhase { none, began, changed, ended, momentum };
  // delta: vertical scroll, positive away from the user; precise for
  // trackpads (points), else wheel lines.
  void scroll(double delta, bool precise, ScrollPhase phase);

  // False when the key goes on to the window (the menus).
  bool key_down(std::uint16_t key_code, Modifiers modifiers, bool repeat);
  bool key_up(std::uint16_t key_code, Modifiers modifiers);
  void modifiers_changed(Modifiers modifiers);
  // A legacy virtual key going down or up as the view's own input event (a
  // key sink for the router where the keys go through the view).
  void router_key(int vkey, bool down);

  void focus_gained(bool window_active);
  void focus_lost();
  void activate_keys();

  void release_mouse();
  void cancel_input();
  void release_keys();
  void leave_scroll_edge();
  void request_modern(const ModernCommand& command);

  // The modern assistance drives the pointer until `until` on the clock.
  void set_synthetic_until(double until) { synthetic_until_ = until; }
  bool synthetic_active() const;

  bool left_held() const { return left_held_; }
  Pixel last_pixel() const { return last_pixel_; }
  double wheel_accumulator() const { return wheel_accumulator_; }
  const std::optional<ModernCommand>& pending_modern() const { return pending_modern_; }
  std::vector<int> held_keys() const;

 private:
  void mouse(Point at, Modifiers modifiers, Message message, bool held, bool hover);
  void send(const LiveInputEvent& event);

  presentation::Clock clock_;
  HotkeyRouter* router_;
  GameInput* game_ = nullptr;
  ViewInputListener* listener_ = nullptr;
  ViewFocus* focus_ = nullptr;
  std::optional<ov_media::viewport::Policy> viewport_;
  bool left_held_ = false;
  Pixel last_pixel_{400, 300};
  double wheel_accumulator_ = 0;
  double synthetic_until_ = 0;
  std::optional<ModernCommand> pending_modern_;
};

}  // namespace ostvar::input
