/*
 * Feeds keys, mouse positions and clicks to the menu input on a booted main menu and checks what
 * comes back: the outcome for the caller, and the highlight and mouse zone written into the image.
 * Input state goes in through the image, apart from the keys, which are an argument. A second test
 * covers the modes that the function refuses.
 */
#include "frontend/menu_input.hpp"

#include <gtest/gtest.h>

#include "mission/mission_entry.hpp"
#include "state/memory_map.hpp"
#include "testkit/synthetic_cd.hpp"

namespace menu_input_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;
namespace mi = ov_core::menu_input;
using Kind = mi::Outcome::Kind;

MemoriaJogo main_menu() {
  static const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  auto image = ov_core::mission_entry::boot_main_menu(cd.files(), {}, cd.textes, nullptr);
  // ASSERT cannot be used in a function that returns a value, so a failed boot is recorded here
  // and an empty image returned.
  if (!image) ADD_FAILURE() << image.error().display();
  return image ? std::move(*image) : MemoriaJogo{};
}

}  // namespace

TEST(MenuInput, KeysMouseAndClicksOnTheMainMenu) {
  struct Case {
    const char* what;
    u16 highlight;
    mi::Keys keys;
    u16 x, y;
    bool click;
    mi::Outcome outcome;
    u16 highlight_after;
    u16 zone_after;
  };
  // Zones count from 1 and highlights from 0: the mouse at height 340 is in zone 3 and moves the
  // highlight to 2. Zone 0 means no row, and a click there leaves the highlight alone.
  const Case cases[] = {
      {"down, the mouse away", 0, {false, false, true, false}, 5, 5, false, {}, 1, 0},
      {"up from the first item", 0, {false, true, false, false}, 5, 5, false, {}, 0, 0},
      {"enter on the fourth item: credits",
       3,
       {true, false, false, false},
       5,
       5,
       false,
       {Kind::Choice, {2, 10}, 0},
       3,
       0},
      {"escape stays on the main menu", 1, {false, false, false, true}, 5, 5, false, {Kind::Screen, {}, 2}, 1, 0},
      {"the mouse over the third row", 0, {}, 400, 340, false, {}, 2, 3},
      {"a click on the third row", 0, {}, 400, 340, true, {Kind::Choice, {2, 1}, 0}, 2, 3},
      {"a click above the rows chooses nothing", 1, {}, 400, 100, true, {}, 1, 0},
      {"a click between two rows chooses nothing", 1, {}, 400, 308, true, {}, 1, 0},
      {"a click on the options button's row chooses nothing", 4, {}, 400, 420, true, {}, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh image for each case, as input changes the highlight and the zone.
    MemoriaJogo m = main_menu();
    ASSERT_TRUE(m.set_u16(mm::kMenuHighlight, c.highlight));
    ASSERT_TRUE(m.set_u16(mm::kMouseX, c.x));
    ASSERT_TRUE(m.set_u16(mm::kMouseY, c.y));
    ASSERT_TRUE(m.set_u8(mm::kLeftDown, c.click ? 1 : 0));
    ASSERT_TRUE(m.set_u8(mm::kLeftReleased, c.click ? 1 : 0));
    const auto r = mi::menu(m, c.keys);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.outcome);
    EXPECT_EQ(*m.u16(mm::kMenuHighlight), c.highlight_after);
    EXPECT_EQ(*m.u16(mm::kMouseZone), c.zone_after);
  }
}

TEST(MenuInput, OnlyMenuScreensAndNoNetworkPause) {
  struct Case {
    u8 mode;
    u8 network;
    EngineError error;
  };
  // Modes 17 and 18 are refused with the network byte at 0. Mode 16 is refused because of that
  // byte, and so has its own error.
  const Case cases[] = {
      {18, 0, EngineError::unported_callee("CalculGame selection input mode", 0x42CFE3)},
      {17, 0, EngineError::unported_callee("CalculGame selection input mode", 0x42CFE3)},
      {16, 1, EngineError::unported_callee("CalculGame network pause continues gameplay", 0x42D15A)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = main_menu();
    ASSERT_TRUE(m.set_u8(mm::kGameMode, c.mode));
    ASSERT_TRUE(m.set_u8(mm::kNetworkByte, c.network));
    EXPECT_EQ(mi::menu(m, {}).error(), c.error) << int(c.mode);
  }
}

}  // namespace menu_input_test
