#include "random_input.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/input_codes.hpp"

namespace ovtool {

namespace {

using ov_core::i32;
using ov_core::u32;
using K = ScriptEvent::Kind;

ScriptEvent key_event(K kind, u32 key) {
  ScriptEvent e;
  e.kind = kind;
  e.key = key;
  return e;
}

ScriptEvent moved(const ScriptEvent& e, K kind) {
  ScriptEvent m = e;
  m.kind = kind;
  return m;
}

// The modifiers a gesture may be made with, as the legacy keys they hold.
constexpr std::array<u32, 3> kModifiers = {ov_common::code(ov_common::VirtualKey::Shift),
                                           ov_common::code(ov_common::VirtualKey::Control),
                                           ov_common::code(ov_common::VirtualKey::Alt)};

}  // namespace

RandomInput::RandomInput(std::uint32_t seed, std::vector<u32> keys) : draws_(seed), keys_(std::move(keys)) {}

// The draws are the generator's own numbers reduced by remainder, so that
// every standard library gives the same choices for a seed.
u32 RandomInput::below(u32 n) { return n == 0 ? 0 : static_cast<u32>(draws_() % n); }

ScriptEvent RandomInput::at(K kind, const ScreenRect& r) {
  ScriptEvent e;
  e.kind = kind;
  e.x = static_cast<u32>(r.left) + below(static_cast<u32>(r.right - r.left));
  e.y = static_cast<u32>(r.top) + below(static_cast<u32>(r.bottom - r.top));
  return e;
}

ScreenRect RandomInput::minimap_area(const MinimapCorner& minimap) {
  const auto corner = minimap ? minimap() : std::nullopt;
  if (!corner) return kPanelArea;
  // The part of the minimap on the screen.
  const ScreenRect r{std::max(corner->first, 0), std::max(corner->second, 0),
                     std::min(corner->first + kMinimapSide, kScreen.right),
                     std::min(corner->second + kMinimapSide, kScreen.bottom)};
  return r.empty() ? kPanelArea : r;
}

// A click: the pointer goes there, then the button goes down and up in the
// same frame or a few frames later.
RandomInput::Gesture RandomInput::click(const ScreenRect& r, bool right) {
  const ScriptEvent down = at(right ? K::RightDown : K::LeftDown, r);
  const ScriptEvent up = moved(down, right ? K::RightUp : K::LeftUp);
  Gesture g{{moved(down, K::Move)}, {down}};
  g.resize(g.size() + below(4));
  g.back().push_back(up);
  return g;
}

RandomInput::Gesture RandomInput::double_click(const ScreenRect& r) {
  const ScriptEvent down = at(K::LeftDown, r);
  return {{moved(down, K::Move), down, moved(down, K::LeftUp)}, {moved(down, K::LeftDouble), moved(down, K::LeftUp)}};
}

// The button goes down in `from`, the pointer moves over a few frames and
// the button comes up in `to`.
RandomInput::Gesture RandomInput::drag(const ScreenRect& from, const ScreenRect& to, bool right) {
  const ScriptEvent down = at(right ? K::RightDown : K::LeftDown, from);
  const ScriptEvent end = at(right ? K::RightUp : K::LeftUp, to);
  Gesture g{{moved(down, K::Move), down}};
  const u32 steps = 1 + below(6);
  for (u32 s = 1; s <= steps; ++s) {
    ScriptEvent m = moved(down, K::Move);
    const auto between = [&](u32 a, u32 b) {
      return static_cast<u32>(static_cast<i32>(a) + (static_cast<i32>(b) - static_cast<i32>(a)) * static_cast<i32>(s) /
                                                        static_cast<i32>(steps + 1));
    };
    m.x = between(down.x, end.x);
    m.y = between(down.y, end.y);
    g.push_back({m});
  }
  g.push_back({moved(end, K::Move), end});
  return g;
}

// A key the bindings name, let go in the same frame or a few frames later.
RandomInput::Gesture RandomInput::key() {
  if (keys_.empty()) return {};
  const u32 k = keys_[below(static_cast<u32>(keys_.size()))];
  Gesture g{{key_event(K::KeyDown, k)}};
  const u32 later = below(4);
  if (later > 0) g.resize(1 + later);
  g.back().push_back(key_event(K::KeyUp, k));
  return g;
}

// The gesture made with Shift, Ctrl or Alt held from its first frame to the
// frame after its last.
RandomInput::Gesture RandomInput::held(const Gesture& gesture) {
  const u32 modifier = kModifiers[below(static_cast<u32>(kModifiers.size()))];
  Gesture g = gesture;
  if (g.empty()) g.emplace_back();
  g.front().insert(g.front().begin(), key_event(K::KeyDown, modifier));
  g.push_back({key_event(K::KeyUp, modifier)});
  return g;
}

RandomInput::Gesture RandomInput::play_gesture(const MinimapCorner& minimap) {
  const u32 roll = below(100);
  if (roll < 22) return click(kMapArea, false);
  if (roll < 30) return click(kMapArea, true);
  if (roll < 36) return double_click(kMapArea);
  if (roll < 46) return drag(kMapArea, kMapArea, false);                              // a box over the map
  if (roll < 50) return drag(kMapArea, below(2) == 0 ? kPanelArea : kScreen, false);  // one that leaves it
  if (roll < 62) return click(kPanelArea, false);
  if (roll < 65) return click(kPanelArea, true);
  if (roll < 72) return click(minimap_area(minimap), false);
  if (roll < 76) return click(minimap_area(minimap), true);
  if (roll < 80) return drag(minimap_area(minimap), kScreen, true);  // moves the minimap
  if (roll < 83) return drag(minimap_area(minimap), kScreen, false);
  if (roll < 93) return key();
  if (roll < 96) return held(key());
  return held(click(below(2) == 0 ? kMapArea : kPanelArea, false));
}

RandomInput::Gesture RandomInput::screen_gesture(const Zone& zone) {
  const u32 roll = below(100);
  if (roll < 60) {
    const auto r = zone ? zone(below(kZones)) : std::nullopt;
    const bool on_screen =
        r && !r->empty() && r->left >= 0 && r->top >= 0 && r->right <= kScreen.right && r->bottom <= kScreen.bottom;
    return click(on_screen ? *r : kScreen, false);
  }
  if (roll < 75) return click(kScreen, below(4) == 0);
  return key();
}

RandomInput::Frame RandomInput::next(const std::function<Gesture()>& choose, u32 most_idle) {
  if (pending_.empty()) {
    if (idle_ > 0) {
      --idle_;
      return {};
    }
    for (Frame& f : choose()) pending_.push_back(std::move(f));
    idle_ = below(most_idle + 1);
    if (pending_.empty()) return {};
  }
  Frame f = std::move(pending_.front());
  pending_.pop_front();
  return f;
}

// A gesture under way goes on whatever opens: a player holding a button or
// a key lets it go on the screen that came up.
std::vector<ScriptEvent> RandomInput::play(const MinimapCorner& minimap) {
  return next([&] { return play_gesture(minimap); }, 12);
}

std::vector<ScriptEvent> RandomInput::screen(const Zone& zone) {
  return next([&] { return screen_gesture(zone); }, 6);
}

std::string script_words(const ScriptEvent& e) {
  const auto position = [&](const char* what) {
    return std::string(what) + " " + std::to_string(e.x) + " " + std::to_string(e.y);
  };
  switch (e.kind) {
    case K::Move:
      return position("move");
    case K::LeftDown:
      return position("left down");
    case K::LeftUp:
      return position("left up");
    case K::LeftDouble:
      return position("left double");
    case K::RightDown:
      return position("right down");
    case K::RightUp:
      return position("right up");
    case K::KeyDown:
      return "key down " + key_name(e.key);
    case K::KeyUp:
      return "key up " + key_name(e.key);
  }
  return {};
}

}  // namespace ovtool
