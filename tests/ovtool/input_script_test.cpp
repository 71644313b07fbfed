// The host-input scripts of `ovtool --input`: lines to events, errors with
// their line numbers, and the input each frame hands the engine.
#include "ovtool_support/input_script.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ovtool {
namespace input_script_test {
namespace {

using K = ScriptEvent::Kind;
using ov_core::u32;

TEST(InputScriptTest, LinesBecomeEvents) {
  struct Case {
    const char* line;
    ScriptEvent event;
  };
  const Case cases[] = {
      {"3 move 10 20", {K::Move, 10, 20, 0}},
      {"3 left down 799 599", {K::LeftDown, 799, 599, 0}},
      {"3 LEFT up 1 2   # a comment", {K::LeftUp, 1, 2, 0}},
      {"3 left double 5 6", {K::LeftDouble, 5, 6, 0}},
      {"3 right down 7 8", {K::RightDown, 7, 8, 0}},
      {"3 right up 7 8", {K::RightUp, 7, 8, 0}},
      {"3 key down shift", {K::KeyDown, 0, 0, 16}},
      {"3 key up 122", {K::KeyUp, 0, 0, 122}},
      {"3 key down f11", {K::KeyDown, 0, 0, 0x7A}},
      {"3 key down 5", {K::KeyDown, 0, 0, '5'}},  // a digit is the digit's key
      {"3 key up 0", {K::KeyUp, 0, 0, '0'}},
      {"3 key down 49", {K::KeyDown, 0, 0, 49}},  // a number of two digits or more is a virtual key
      {"3 key down 10", {K::KeyDown, 0, 0, 10}},
      {"3 key down 09", {K::KeyDown, 0, 0, 9}},  // a virtual key below 10 in two digits
      {"3 key down 255", {K::KeyDown, 0, 0, 255}},
      {"3 key down a", {K::KeyDown, 0, 0, 'A'}},
      {"3 key down minus", {K::KeyDown, 0, 0, 0x6D}},
  };
  for (const Case& c : cases) {
    const auto script = parse_input_script(c.line);
    ASSERT_TRUE(script) << c.line << ": " << script.error().text;
    ASSERT_EQ(script->frames.size(), 1u) << c.line;
    EXPECT_EQ(script->frames.at(3), std::vector<ScriptEvent>{c.event}) << c.line;
  }
  const auto flags = parse_input_script("# start\n\ncapture sounds\ncapture texts\n");
  ASSERT_TRUE(flags);
  EXPECT_TRUE(flags->capture_sounds && flags->capture_texts);
  EXPECT_TRUE(flags->frames.empty());
}

TEST(InputScriptTest, ErrorsNameTheirLine) {
  struct Case {
    const char* text;
    std::size_t line;
    const char* message;
  };
  const Case cases[] = {
      {"1 move 1 1\n\nmove 3 4", 3, "a line starts with a frame number from 1, or with capture"},
      {"0 move 1 1", 1, "a line starts with a frame number from 1, or with capture"},
      {"5 move 1 1\n4 move 1 1", 2, "frame 4 comes after frame 5"},
      {"2", 1, "frame 2 has no event"},
      {"2 jump 1 1", 1, "unknown event \"jump\""},
      {"2 move 800 1", 1, "the position must lie in the 800 x 600 picture"},
      {"2 move 1 600", 1, "the position must lie in the 800 x 600 picture"},
      {"2 move 1", 1, "move takes a position X Y"},
      {"2 left click 1 1", 1, "left takes down, up or double"},
      {"2 right double 1 1", 1, "right takes down or up"},
      {"2 key press a", 1, "key takes down or up"},
      {"2 key down 256", 1,
       "unknown key \"256\" (a name, a letter, a digit, or a virtual key 0 to 255 in two digits or more)"},
      {"2 key down hyper", 1,
       "unknown key \"hyper\" (a name, a letter, a digit, or a virtual key 0 to 255 in two digits or more)"},
      {"2 key down 0256", 1,
       "unknown key \"0256\" (a name, a letter, a digit, or a virtual key 0 to 255 in two digits or more)"},
      {"2 key down f0", 1,
       "unknown key \"f0\" (a name, a letter, a digit, or a virtual key 0 to 255 in two digits or more)"},
      {"2 key down \x1b[31m", 1,
       "unknown key \"?[31m\" (a name, a letter, a digit, or a virtual key 0 to 255 in two digits or more)"},
      {"2 key down a b", 1, "key down takes one key"},
      {"capture music", 1, "capture takes texts or sounds"},
  };
  for (const Case& c : cases) {
    const auto script = parse_input_script(c.text);
    ASSERT_FALSE(script) << c.text;
    EXPECT_EQ(script.error(), (ScriptError{c.line, c.message})) << c.text;
  }
}

// A script read for a reader that takes fewer keys than the engine (the
// live game) holds only those: any other is refused with its line when the
// script is read, not at its frame.
TEST(InputScriptTest, AScriptForAReaderOfFewerKeysHoldsOnlyThose) {
  const KeyFilter digits_and_escape{[](u32 key) { return (key >= '0' && key <= '9') || key == 0x1B; }, "the reader"};
  struct Case {
    const char* text;
    std::optional<u32> key;  // nothing: refused on line 2
  };
  const Case cases[] = {
      {"1 move 1 1\n2 key down 1", '1'},          {"1 move 1 1\n2 key down 9", '9'},
      {"1 move 1 1\n2 key up escape", 0x1B},      {"1 move 1 1\n2 key down 49", '1'},
      {"1 move 1 1\n2 key down 27", 0x1B},        {"1 move 1 1\n2 key down f1", std::nullopt},
      {"1 move 1 1\n2 key down a", std::nullopt}, {"1 move 1 1\n2 key up 09", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = parse_input_script(c.text, digits_and_escape);
    const auto engine = parse_input_script(c.text);
    ASSERT_TRUE(engine) << c.text << ": " << engine.error().text;  // the engine's input step takes every key
    if (c.key) {
      ASSERT_TRUE(read) << c.text << ": " << read.error().text;
      EXPECT_EQ(read->frames.at(2).back().key, *c.key) << c.text;
      continue;
    }
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().line, 2u) << c.text;
    EXPECT_EQ(read.error().text.rfind("key ", 0), 0u) << read.error().text;
    EXPECT_NE(read.error().text.find(" is not one the reader takes (it takes escape, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9)"),
              std::string::npos)
        << read.error().text;
  }
}

TEST(InputScriptTest, AFrameWithMoreMessagesThanTheHostTakesNamesItsLine) {
  // 65,536 messages fit one frame; a button counts twice (the move before it).
  std::string text;
  for (int k = 0; k < 32768; ++k) text += "7 left down 1 1\n";
  EXPECT_TRUE(parse_input_script(text + "8 move 2 2\n"));
  const auto script = parse_input_script(text + "7 move 2 2\n");
  ASSERT_FALSE(script);
  EXPECT_EQ(script.error(), (ScriptError{32769, "frame 7 holds more than 65536 input messages"}));
}

TEST(InputScriptTest, AReplayGivesEachFrameWhatTheScriptHolds) {
  const auto script = parse_input_script(
      "2 key down shift\n"
      "2 left down 100 50\n"
      "3 move 7 8\n"
      "5 key up shift\n"
      "5 key down ctrl\n"
      "9 right up 1 2\n");
  ASSERT_TRUE(script);
  const auto same = [](const FrameHostInput& a, const FrameHostInput& b) {
    if (a.messages.size() != b.messages.size() || a.keys.size() != b.keys.size()) return false;
    for (std::size_t k = 0; k < a.messages.size(); ++k) {
      if (a.messages[k].message != b.messages[k].message || a.messages[k].wparam != b.messages[k].wparam ||
          a.messages[k].lparam != b.messages[k].lparam) {
        return false;
      }
    }
    for (std::size_t k = 0; k < a.keys.size(); ++k) {
      if (a.keys[k].key != b.keys[k].key || a.keys[k].state != b.keys[k].state) return false;
    }
    return a.cursor == b.cursor && a.x == b.x && a.y == b.y;
  };
  // Frame after frame, each frame asked twice (as for both input phases),
  // then from an earlier frame again: the same as a replay from the start.
  ovtool::ScriptReplay replay(*script);
  const ov_core::u32 order[] = {1, 1, 2, 2, 3, 4, 4, 5, 6, 9, 10, 3, 5, 12};
  for (const ov_core::u32 f : order) EXPECT_TRUE(same(replay.at(f), ovtool::ScriptReplay(*script).at(f))) << f;
  EXPECT_EQ(replay.at(6).keys.size(), 1u);
  EXPECT_EQ(replay.at(6).keys[0].key, 17u) << "Ctrl held from frame 5";
  EXPECT_EQ(replay.at(4).x, 7u) << "the cursor where frame 3 left it";
}

TEST(InputScriptTest, FramesCarryTheirMessagesAndTheKeysAndCursorLeftBefore) {
  const auto script = parse_input_script(
      "2 key down shift\n"
      "2 left down 100 50\n"
      "4 left up 110 60\n"
      "4 key up shift\n"
      "4 key down ctrl\n");
  ASSERT_TRUE(script);
  namespace hi = ov_core::host_input;
  using M = ov_core::player::InputMessage;
  // Frame 1: nothing yet.
  FrameHostInput f = script->at(1);
  EXPECT_TRUE(f.messages.empty());
  EXPECT_TRUE(f.keys.empty());
  EXPECT_FALSE(f.cursor);
  // Frame 2: the key and the press, preceded by the move to it.
  f = script->at(2);
  EXPECT_EQ(f.messages, (std::vector<M>{{0x100, 16, 0}, {0x200, 0, (50u << 16) | 100}, {0x201, 0, (50u << 16) | 100}}));
  ASSERT_EQ(f.keys.size(), 1u);
  EXPECT_EQ(f.keys[0].key, 16u);
  EXPECT_EQ(f.keys[0].state, 0x8000u);
  EXPECT_TRUE(f.cursor);
  EXPECT_EQ(f.x, 100u);
  // Frame 3: Shift still held, the cursor where it was, no messages.
  f = script->at(3);
  EXPECT_TRUE(f.messages.empty());
  ASSERT_EQ(f.keys.size(), 1u);
  EXPECT_EQ(f.y, 50u);
  // Frame 4: Shift up, Ctrl down.
  f = script->at(4);
  EXPECT_EQ(f.messages.size(), 4u);
  ASSERT_EQ(f.keys.size(), 1u);
  EXPECT_EQ(f.keys[0].key, 17u);
  // The record: messages only in phase 2, the capture flags and the cursor bit.
  const hi::Record r2 = f.record(2, hi::kFlagSounds);
  EXPECT_EQ(r2.message_count, 4u);
  EXPECT_EQ(r2.flags, hi::kFlagSounds | hi::kFlagCursor);
  const hi::Record r3 = f.record(3, 0);
  EXPECT_EQ(r3.message_count, 0u);
  EXPECT_EQ(r3.messages, nullptr);
  EXPECT_EQ(r3.key_count, 1u);
  // What the engine accepts.
  EXPECT_TRUE(hi::declare(2, r2));
  EXPECT_TRUE(hi::declare(3, r3));
}

}  // namespace
}  // namespace input_script_test
}  // namespace ovtool
