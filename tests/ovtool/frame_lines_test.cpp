// Comparing two images after the same frame, as `ovtool step --verify` does
// with the first run and each rerun from the saved start: byte equality of
// every region, which is what equal image digests stand for.
#include "ovtool_support/frame_lines.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/front_end_screens.hpp"
#include "state/memory.hpp"

namespace ovtool {
namespace frame_lines_test {
namespace {

using ov_core::memory::MemoriaJogo;

// Two regions, the second ending on the byte a change is most easily missed at.
MemoriaJogo image() {
  MemoriaJogo m;
  EXPECT_TRUE(m.declare(0x400000, ov_core::Bytes(64, 0x11)));
  EXPECT_TRUE(m.declare(0x500000, ov_core::Bytes(32, 0x22)));
  return m;
}

TEST(FrameLinesTest, ImagesAlikeAfterTheSameWrites) {
  MemoriaJogo a = image();
  MemoriaJogo b = image();
  EXPECT_TRUE(same_regions(a, b));
  ASSERT_TRUE(a.set_u32(0x400010, 0xdeadbeef));
  ASSERT_TRUE(b.set_u32(0x400010, 0xdeadbeef));
  EXPECT_TRUE(same_regions(a, b));
  EXPECT_TRUE(same_regions(MemoriaJogo{}, MemoriaJogo{}));
}

TEST(FrameLinesTest, AnyDifferenceInBytesOrLayoutIsFound) {
  struct Case {
    const char* what;
    void (*change)(MemoriaJogo&);
  };
  const Case cases[] = {
      {"the first byte", [](MemoriaJogo& m) { EXPECT_TRUE(m.set_u8(0x400000, 0x12)); }},
      {"the last byte of the last region", [](MemoriaJogo& m) { EXPECT_TRUE(m.set_u8(0x50001f, 0)); }},
      {"a region more", [](MemoriaJogo& m) { EXPECT_TRUE(m.declare(0x600000, ov_core::Bytes(4, 0))); }},
      {"a region fewer", [](MemoriaJogo& m) { EXPECT_TRUE(m.remove(0x500000)); }},
      {"a region moved",
       [](MemoriaJogo& m) {
         EXPECT_TRUE(m.remove(0x500000));
         EXPECT_TRUE(m.declare(0x500100, ov_core::Bytes(32, 0x22)));
       }},
      {"a region longer",
       [](MemoriaJogo& m) {
         EXPECT_TRUE(m.remove(0x500000));
         EXPECT_TRUE(m.declare(0x500000, ov_core::Bytes(33, 0x22)));
       }},
  };
  for (const Case& c : cases) {
    const MemoriaJogo a = image();
    MemoriaJogo b = image();
    c.change(b);
    EXPECT_FALSE(same_regions(a, b)) << c.what;
    EXPECT_FALSE(same_regions(b, a)) << c.what;
  }
}

// A run whose game stands in a menu over play ends saying so; one in play
// or with no screen says nothing.
TEST(FrameLinesTest, ARunStandingInAMenuSaysSo) {
  using ov_common::FrontEndScreen;
  using ov_common::screen_number;
  const std::string paused =
      ": the frames after it ran with the game paused (ovtool live --menu plays the menus that "
      "open over play)";
  struct Case {
    FrontEndScreen screen;
    std::uint32_t since;
    std::string line;
  };
  const Case cases[] = {
      {FrontEndScreen::PauseMenu, 3, "the game stands in the pause menu (screen 16) since frame 3" + paused},
      {FrontEndScreen::StageResult, 120, "the game stands in the result screen (screen 19) since frame 120" + paused},
      {FrontEndScreen::SaveList, 9, "the game stands in a list of saved games (screen 14) since frame 9" + paused},
      {FrontEndScreen::MenuBriefing, 9, "the game stands in a briefing (screen 23) since frame 9" + paused},
      {FrontEndScreen::Play, 3, ""},
      {FrontEndScreen::None, 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(menu_line(screen_number(c.screen), c.since), c.line);
}

}  // namespace
}  // namespace frame_lines_test
}  // namespace ovtool
