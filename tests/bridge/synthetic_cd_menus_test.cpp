// The pause menu over a stage of the plain synthetic CD and of the market's,
// through the library: its load list, its save list and its briefing open
// with the slots' names and the briefing's text, as over a stage of a real
// CD, whose executable always names the front end's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/campaign_flow.hpp"
#include "bridge/front_end_screens.hpp"
#include "common/front_end_screens.hpp"
#include "frontend/save_names.hpp"
#include "state/memory_map.hpp"
#include "support/temp_dir.hpp"
#include "synthetic_menu.hpp"
#include "testkit/stage_trade.hpp"

namespace synthetic_cd_menus_test {

using ov_common::FrontEndScreen;

using ov_bridge::u32;
using ov_bridge::u8;
namespace mm = ov_core::memory_map;

enum class Cd { Plain, Market };

// The CD written once, with its manifests installed.
std::filesystem::path written(Cd which) {
  static const ov_test::TempDir dir;
  const auto write = [](const char* name, Cd kind) {
    std::filesystem::path path = dir.path() / name;
    std::string error;
    std::vector<std::string> files;
    bool ok = synthetic_menu::write(path, error);
    if (ok && kind == Cd::Market) ok = ov_test::write_market_files(path, files, error);
    EXPECT_TRUE(ok) << error;
    return path;
  };
  static const std::filesystem::path plain = write("plain", Cd::Plain);
  static const std::filesystem::path market = write("market", Cd::Market);
  return which == Cd::Market ? market : plain;
}

// One click on the open screen; the kind of request it raises.
u32 click(ov_bridge::LiveSession* s, u32 x, u32 y) {
  OvShellInput input{};
  EXPECT_EQ(ov_bridge::live_shell_state(s, &input), 0);
  input.flags = 0;
  input.x = x;
  input.y = y;
  input.left_down = input.left_up = 1;
  input.frame_counter += 1;
  input.clock += 1;
  OvShellEvent event{};
  EXPECT_EQ(ov_bridge::live_shell_input(s, &input, &event), 0) << s->error.data();
  return event.kind;
}

// A stage played a frame, then Escape: the pause menu opens over it, and
// the item at height `y` opens its screen.
TEST(SyntheticCdMenus, ThePauseMenusListsAndBriefingOpenOverAStageOfEveryCd) {
  struct Case {
    Cd cd;
    const char* stage;
    u32 y;
    FrontEndScreen screen;
  };
  const Case cases[] = {
      {Cd::Plain, "MONDE03.ETA", 296, FrontEndScreen::PauseLoadList},
      {Cd::Plain, "MONDE03.ETA", 321, FrontEndScreen::SaveList},
      {Cd::Plain, "MONDE03.ETA", 346, FrontEndScreen::MenuBriefing},
      {Cd::Market, "MONDE17.ETA", 296, FrontEndScreen::PauseLoadList},
      {Cd::Market, "MONDE17.ETA", 321, FrontEndScreen::SaveList},
      {Cd::Market, "MONDE17.ETA", 346, FrontEndScreen::MenuBriefing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + " item at y " + std::to_string(c.y));
    std::string error;
    const auto s = synthetic_menu::open_stage(written(c.cd), c.stage, error);
    ASSERT_NE(s, nullptr) << error;
    ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
    ASSERT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
    ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
    u32 screen = 0;
    ASSERT_EQ(ov_bridge::live_campaign_screen(s.get(), &screen), 0);
    ASSERT_EQ(screen, FrontEndScreen::PauseMenu);
    ASSERT_EQ(ov_bridge::live_shell_begin(s.get()), 0) << s->error.data();
    // The host's save folder holds position 1, as the window hands it over.
    std::vector<u8> slots(ov_bridge::kSlotTableBytes);
    const std::string caption = "Fortaleza do norte";
    slots[0] = 1;
    std::copy(caption.begin(), caption.end(), slots.begin() + 1);
    ASSERT_EQ(ov_bridge::live_shell_slots(s.get(), slots.data(), static_cast<u32>(slots.size())), 0);
    EXPECT_NE(click(s.get(), 400, c.y), 0u) << "the item raises no request";
    EXPECT_EQ(ov_bridge::live_shell_show(s.get()), 0) << s->error.data();
    EXPECT_EQ(ov_bridge::live_shell_mode(s.get()), c.screen);
    EXPECT_EQ(s->status.stopped, 0) << s->status.message;
    if (c.screen == FrontEndScreen::MenuBriefing) {
      // The stage's briefing text in lines, where the CD holds one (the
      // market's stage has none: its briefing opens empty).
      const std::string text = std::string(c.stage, 7) + ".TXT";
      const bool held = std::filesystem::exists(written(c.cd) / "WORLD" / text);
      EXPECT_EQ(held, c.cd == Cd::Plain) << text;
      u8 last[2] = {};
      ASSERT_EQ(ov_bridge::live_shell_peek(s.get(), mm::kBriefingLastLine, 2, last), 0) << s->error.data();
      EXPECT_EQ((last[0] | last[1]) != 0, held) << "the briefing's text comes from the data folder";
    } else {
      // Position 1 by its caption, read through the file name the
      // executable gives the slot.
      std::vector<u8> name(ov_core::save_names::kItemBytes);
      ASSERT_EQ(ov_bridge::live_shell_peek(s.get(), mm::kSaveSlotTexts, static_cast<u32>(name.size()), name.data()), 0)
          << s->error.data();
      EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), "Fortaleza do norte");
    }
  }
}

}  // namespace synthetic_cd_menus_test
