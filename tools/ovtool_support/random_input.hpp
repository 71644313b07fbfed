// Seeded random input for a live session, frame by frame, as a player who
// knows nothing of the game would give it: clicks, double clicks, right
// clicks and drags on the map, the panel and the minimap, the keys a key
// binding names (tapped, held over a few frames, or with Shift, Ctrl or Alt
// held), and on a front-end screen (the pause menu Escape opens, the
// legacy menus behind it) clicks on the screen's zones and its keys. A
// gesture spans frames: each call gives one frame's events, in the input
// script's terms. The same seed, asked the same questions, gives the same
// events: the choices depend only on the seed and on what the caller
// answers (whether a screen is open, where the minimap lies, the screen's
// zones).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "input_script.hpp"

namespace ovtool {

// A rectangle of the 800 x 600 screen: columns left to right - 1, rows top
// to bottom - 1.
struct ScreenRect {
  ov_core::i32 left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The game screen in play: the map above the panel, the panel, and the
// minimap on it (where the image says it lies).
inline constexpr ScreenRect kScreen{0, 0, 800, 600};
inline constexpr ScreenRect kMapArea{0, 0, 800, 448};
inline constexpr ScreenRect kPanelArea{0, 448, 800, 600};
inline constexpr ov_core::i32 kMinimapSide = 128;

class RandomInput {
 public:
  // `keys`: the virtual keys the player presses (those the key bindings name).
  RandomInput(std::uint32_t seed, std::vector<ov_core::u32> keys);

  // The events of the next frame in play; `minimap` gives the minimap's
  // top-left corner, asked only when a gesture goes there.
  using MinimapCorner = std::function<std::optional<std::pair<ov_core::i32, ov_core::i32>>()>;
  std::vector<ScriptEvent> play(const MinimapCorner& minimap);
  // The events of the next frame with a front-end screen open; `zone(i)`
  // gives the screen's zone i (none when it cannot be read), asked only
  // when a click goes to one.
  using Zone = std::function<std::optional<ScreenRect>(ov_core::u32 index)>;
  std::vector<ScriptEvent> screen(const Zone& zone);

  // The zones a screen click picks among.
  static constexpr ov_core::u32 kZones = 16;

 private:
  using Frame = std::vector<ScriptEvent>;
  using Gesture = std::vector<Frame>;
  ov_core::u32 below(ov_core::u32 n);  // 0 .. n - 1
  ScriptEvent at(ScriptEvent::Kind kind, const ScreenRect& r);
  ScreenRect minimap_area(const MinimapCorner& minimap);
  Gesture click(const ScreenRect& r, bool right);
  Gesture double_click(const ScreenRect& r);
  Gesture drag(const ScreenRect& from, const ScreenRect& to, bool right);
  Gesture key();
  Gesture held(const Gesture& gesture);
  Gesture play_gesture(const MinimapCorner& minimap);
  Gesture screen_gesture(const Zone& zone);
  Frame next(const std::function<Gesture()>& choose, ov_core::u32 most_idle);

  std::mt19937 draws_;
  std::vector<ov_core::u32> keys_;
  std::deque<Frame> pending_;  // the rest of the gesture under way, a frame each
  ov_core::u32 idle_ = 0;      // frames before the next gesture
};

// An event in the input script's words ("left down 120 300", "key up escape"),
// which the script reader reads back as the same event.
std::string script_words(const ScriptEvent& e);

}  // namespace ovtool
