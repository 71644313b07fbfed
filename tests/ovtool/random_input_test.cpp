// The seeded random player of `ovtool live --random-input`: a seed gives the
// same events whenever it is asked the same questions, every gesture lets
// go of what it pressed, and its clicks land where it aims: on the map, the
// panel and the minimap where the image puts it, and on a screen's zones.
#include "ovtool_support/random_input.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ovtool {
namespace random_input_test {
namespace {

using K = ScriptEvent::Kind;
using ov_core::i32;
using ov_core::u32;

const std::vector<u32> kKeys = {13, 27, 32, 37, 38, 39, 40, 46, 'X', 9, '0', '1', '2'};
constexpr u32 kShift = 16, kControl = 17, kAlt = 18;
constexpr std::pair<i32, i32> kMinimap{660, 460};
constexpr ScreenRect kButton{350, 290, 450, 305};

// `frames` frames: in play, except from frame `screen_from` on, where a
// screen is open whose zone 3 is kButton (the others none).
std::vector<std::vector<ScriptEvent>> played(u32 seed, u32 frames, u32 screen_from = ~0u) {
  RandomInput player(seed, kKeys);
  std::vector<std::vector<ScriptEvent>> out;
  for (u32 f = 0; f < frames; ++f) {
    if (f < screen_from) {
      out.push_back(player.play([] { return std::optional{kMinimap}; }));
    } else {
      out.push_back(player.screen([](u32 i) { return i == 3 ? std::optional{kButton} : std::nullopt; }));
    }
  }
  return out;
}

bool inside(const ScreenRect& r, const ScriptEvent& e) {
  return static_cast<i32>(e.x) >= r.left && static_cast<i32>(e.x) < r.right && static_cast<i32>(e.y) >= r.top &&
         static_cast<i32>(e.y) < r.bottom;
}

bool pointer(const ScriptEvent& e) { return e.kind != K::KeyDown && e.kind != K::KeyUp; }

TEST(RandomInputTest, ASeedGivesTheSameEventsAndAnotherSeedOthers) {
  EXPECT_EQ(played(7, 2000, 1500), played(7, 2000, 1500));
  EXPECT_NE(played(7, 2000), played(8, 2000));
}

// Over a long game every kind of gesture comes: clicks, double and right
// clicks, drags, keys alone and with each modifier; every button and key
// pressed is let go, and the pointer never leaves the screen.
TEST(RandomInputTest, EveryGestureComesAndLetsGoOfWhatItPressed) {
  std::map<K, u32> kinds;
  std::set<u32> keys, modifiers;
  std::map<u32, bool> held;
  bool left = false, right = false;
  u32 drags = 0;
  for (const auto& frame : played(1, 20000)) {
    for (const ScriptEvent& e : frame) {
      ++kinds[e.kind];
      if (pointer(e)) {
        EXPECT_TRUE(inside(kScreen, e)) << script_words(e);
        if (e.kind == K::Move && left) ++drags;
      }
      if (e.kind == K::LeftDown) left = true;
      if (e.kind == K::LeftUp) left = false;
      if (e.kind == K::RightDown) right = true;
      if (e.kind == K::RightUp) right = false;
      if (e.kind == K::KeyDown) {
        EXPECT_FALSE(held[e.key]) << "key " << e.key << " pressed twice";
        held[e.key] = true;
        (e.key == kShift || e.key == kControl || e.key == kAlt ? modifiers : keys).insert(e.key);
      }
      if (e.kind == K::KeyUp) held[e.key] = false;
    }
  }
  for (const K k : {K::Move, K::LeftDown, K::LeftUp, K::LeftDouble, K::RightDown, K::RightUp, K::KeyDown, K::KeyUp})
    EXPECT_GT(kinds[k], 0u) << static_cast<int>(k);
  EXPECT_GT(drags, 0u);
  EXPECT_EQ(keys, std::set<u32>(kKeys.begin(), kKeys.end()));
  EXPECT_EQ(modifiers, (std::set<u32>{kShift, kControl, kAlt}));
  EXPECT_FALSE(left);
  EXPECT_FALSE(right);
  for (const auto& [key, down] : held) EXPECT_FALSE(down) << "key " << key << " still held";
}

// Presses in play land on the map, the panel or the minimap where it lies,
// each many times; on a screen they go to its zones, or anywhere on it
// when the zone asked for has no rectangle.
TEST(RandomInputTest, PressesLandOnTheMapThePanelTheMinimapAndTheScreensZones) {
  const ScreenRect minimap{kMinimap.first, kMinimap.second, kMinimap.first + kMinimapSide, 600};
  u32 map = 0, panel = 0, on_minimap = 0;
  for (const auto& frame : played(2, 20000)) {
    for (const ScriptEvent& e : frame) {
      if (e.kind != K::LeftDown && e.kind != K::RightDown) continue;
      if (inside(minimap, e)) {
        ++on_minimap;
      } else if (inside(kPanelArea, e)) {
        ++panel;
      } else {
        EXPECT_TRUE(inside(kMapArea, e)) << script_words(e);
        ++map;
      }
    }
  }
  EXPECT_GT(map, 500u);
  EXPECT_GT(panel, 200u);
  EXPECT_GT(on_minimap, 200u);

  u32 button = 0, elsewhere = 0;
  for (const auto& frame : played(3, 10000, 0)) {
    for (const ScriptEvent& e : frame) {
      if (e.kind != K::LeftDown) continue;
      EXPECT_TRUE(inside(kScreen, e));
      ++(inside(kButton, e) ? button : elsewhere);
    }
  }
  EXPECT_GT(button, 20u);
  EXPECT_GT(elsewhere, button);
}

// The minimap is looked for only by a gesture that goes there.
TEST(RandomInputTest, TheMinimapIsAskedForOnlyWhenAGestureGoesThere) {
  RandomInput player(4, kKeys);
  u32 asked = 0, frames = 0;
  for (; frames < 3000; ++frames) {
    player.play([&] {
      ++asked;
      return std::optional{kMinimap};
    });
  }
  EXPECT_GT(asked, 0u);
  EXPECT_LT(asked * 10, frames);
}

TEST(RandomInputTest, EventsAreWrittenInTheScriptsWords) {
  EXPECT_EQ(script_words({K::LeftDown, 12, 300, 0}), "left down 12 300");
  EXPECT_EQ(script_words({K::RightUp, 5, 6, 0}), "right up 5 6");
  EXPECT_EQ(script_words({K::LeftDouble, 1, 2, 0}), "left double 1 2");
  EXPECT_EQ(script_words({K::KeyDown, 0, 0, 27}), "key down escape");
  EXPECT_EQ(script_words({K::KeyDown, 0, 0, 9}), "key down tab");
  EXPECT_EQ(script_words({K::KeyUp, 0, 0, '1'}), "key up 1");
  EXPECT_EQ(script_words({K::KeyUp, 0, 0, 8}), "key up 08");
  EXPECT_EQ(script_words({K::KeyUp, 0, 0, 0xDC}), "key up 220");
  // Every event, every key among them, reads back as itself.
  std::vector<ScriptEvent> events = {{K::Move, 3, 4, 0}, {K::LeftDouble, 799, 599, 0}};
  for (ov_core::u32 key = 0; key <= 255; ++key) events.push_back({K::KeyDown, 0, 0, key});
  for (const ScriptEvent& e : events) {
    const auto script = parse_input_script("1 " + script_words(e));
    ASSERT_TRUE(script) << script_words(e) << ": " << script.error().text;
    EXPECT_EQ(script->frames.at(1), std::vector<ScriptEvent>{e}) << script_words(e);
  }
}

}  // namespace
}  // namespace random_input_test
}  // namespace ovtool
