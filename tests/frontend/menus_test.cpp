/*
 * Drives the menu functions on a memory image booted to the main menu, then the screen changes
 * built on top of them. A test starts from its own freshly booted image, so words poked into one
 * case do not leak into another test. The menu tests call configure, reset, scroll, zones and
 * selection directly. The screen-change tests go through the calls that open a whole screen and
 * check the mode, items and zones left together in the image. Refusals are compared as complete
 * errors, text and number included.
 */
#include "frontend/menus.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "data/text.hpp"
#include "frontend/screen_change.hpp"
#include "mission/campaign_flow.hpp"
#include "mission/mission_entry.hpp"
#include "services/event_movies.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "support/world_fixture.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/campaign_screens.hpp"

namespace menus_test {

namespace {

// A file source with no file, for the screens that open none.
ov_core::host_files::NoFiles no_files;

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;
namespace menus = ov_core::menus;
namespace me = ov_core::mission_entry;
namespace cf = ov_core::campaign_flow;
namespace cs = ov_core::campaign_screens;

// Built on first use and kept for the whole run, so repeated boots read the same disc.
const ov_test::SyntheticCd& cd() {
  static const ov_test::SyntheticCd c = ov_test::synthetic_cd();
  return c;
}

// The main menu as the game boots into it, with its texts loaded.
MemoriaJogo menu_image() {
  // ADD_FAILURE is used because a gtest ASSERT needs a function returning void. A failed boot is
  // reported here and an empty image is returned, so reads made by the caller find nothing.
  auto image = me::boot_main_menu(cd().files(), {}, cd().textes, nullptr);
  if (!image) ADD_FAILURE() << image.error().display();
  return image ? std::move(*image) : MemoriaJogo{};
}

u8 local(const MemoriaJogo& m) { return *m.u8(mm::kLocalPlayer); }

// The count is a 16-bit word and the entries are 32-bit words four bytes apart. The result holds
// text addresses, not characters, so it can be compared directly with texts().
std::vector<u32> items(const MemoriaJogo& m) {
  std::vector<u32> out;
  const u16 n = *m.u16(mm::kMenuItemCount);
  for (u32 i = 0; i < n; ++i) out.push_back(*m.u32(mm::kMenuItems + 4 * i));
  return out;
}

// Resolves message numbers in the given order to the same 32-bit values that the menu list stores.
std::vector<u32> texts(const MemoriaJogo& m, const std::vector<u32>& messages) {
  std::vector<u32> out;
  for (const u32 n : messages) out.push_back(*ov_core::text::get(m, n));
  return out;
}

// A zone takes 16 bytes, four 32-bit words read here as left, top, right, bottom. Zone 2, for
// example, starts 32 bytes into the table.
std::vector<u32> zone(const MemoriaJogo& m, u32 z) {
  std::vector<u32> out;
  for (u32 k = 0; k < 4; ++k) out.push_back(*m.u32(mm::kZones + 16 * z + 4 * k));
  return out;
}

}  // namespace

TEST(Menus, EachScreenGetsItsTitleItemsAndFonts) {
  struct Case {
    u8 mode;
    std::vector<u32> messages;
  };
  const Case cases[] = {{2, {32, 33, 34, 35, 36}}, {3, {37, 38}}, {16, {5, 6, 10, 20, 11, 12}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    MemoriaJogo m = menu_image();
    // A highlight of 3 is planted so that the 0 expected below proves configure resets it.
    ASSERT_TRUE(m.set_u16(mm::kMenuHighlight, 3));
    ASSERT_TRUE(menus::configure(m, c.mode));
    // Message 31 is the title for all three screens; what differs between the cases is the item
    // list.
    EXPECT_EQ(*m.u32(mm::kMenuTitle), *ov_core::text::get(m, 31));
    EXPECT_EQ(items(m), texts(m, c.messages));
    EXPECT_EQ(*m.u16(mm::kMenuHighlight), 0);
    EXPECT_EQ(*m.u8(mm::kMenuFonts), 5);
    EXPECT_EQ(*m.u8(mm::kMenuFonts + 1), 1);
    EXPECT_EQ(*m.u8(mm::kMenuFonts + 2), 2);
  }
  MemoriaJogo m = menu_image();
  // Mode 12 has no item list here: configure answers with an error that names the step and its
  // number.
  EXPECT_EQ(menus::configure(m, 12).error(), EngineError::unported_callee("MenuInit item-building mode", 0x468CA7));
}

TEST(Menus, TheListHoldsTenItemsAndRefusesAnEleventh) {
  MemoriaJogo m = menu_image();
  ASSERT_TRUE(menus::reset(m));
  for (u32 i = 0; i < 10; ++i) ASSERT_TRUE(menus::add_item(m, 0x1000 + i));
  // Taken with the list full, so the comparison below covers the entire image and not just the ten
  // entries.
  const MemoriaJogo before = m.clone();
  const auto r = menus::add_item(m, 0x2000);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), EngineError::Kind::InvalidInput);
  EXPECT_EQ(ov_test::image_difference(m, before), "") << "the highlight word behind the list is kept";
}

TEST(Menus, TheHighlightMovesWithinTheList) {
  struct Case {
    u16 from;
    u8 direction;
    u16 to;
  };
  // The direction is a byte: 255 acts as -1 and 1 as +1. With five items the range is 0 to 4, so 0
  // by 255 stays 0 and 4 by 1 stays 4. Another value, such as 7, leaves the highlight where it
  // was.
  const Case cases[] = {{0, 255, 0}, {2, 255, 1}, {4, 1, 4}, {3, 1, 4}, {2, 7, 2}};
  for (const Case& c : cases) {
    // Without the int cast the byte would be printed as a character.
    SCOPED_TRACE(testing::Message() << c.from << " by " << int(c.direction));
    MemoriaJogo m = menu_image();  // five items
    ASSERT_TRUE(m.set_u16(mm::kMenuHighlight, c.from));
    ASSERT_TRUE(menus::scroll(m, c.direction));
    EXPECT_EQ(*m.u16(mm::kMenuHighlight), c.to);
  }
}

TEST(Menus, ZonesFollowTheItemsOrTheBriefingLayout) {
  MemoriaJogo m = menu_image();
  ASSERT_TRUE(menus::configure(m, 3));
  ASSERT_TRUE(menus::zones(m, menus::kZonesMenuItems));
  // Item k becomes zone k + 1, 20 pixels high, with 25 between the tops: the first is 286 to 306,
  // the second 311 to 331, both across the full 800. Two items therefore give first zone 1 and
  // last zone 2.
  EXPECT_EQ(zone(m, 1), (std::vector<u32>{0, 286, 800, 306}));
  EXPECT_EQ(zone(m, 2), (std::vector<u32>{0, 311, 800, 331}));
  EXPECT_EQ(*m.u16(mm::kZoneFirst), 1);
  EXPECT_EQ(*m.u16(mm::kZoneLast), 2);

  struct Case {
    u8 mission;
    std::vector<u32> fourth_branch;
  };
  // The mission number decides zone 4: mission 6 leaves the tiny rectangle {0, 0, 0, 1}, mission 7
  // gives it a real one. Zones 5 and 8 are the same in both.
  const Case cases[] = {{6, {0, 0, 0, 1}}, {7, {727, 468, 776, 545}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mission));
    // Both missions use the same image, so the second pass also shows that zone 4 is rewritten
    // over the value left by the first.
    ASSERT_TRUE(m.set_u8(mm::kMissionNumber, c.mission));
    ASSERT_TRUE(menus::zones(m, menus::kZonesBriefing));
    EXPECT_EQ(zone(m, 4), c.fourth_branch);
    EXPECT_EQ(zone(m, 5), (std::vector<u32>{290, 512, 334, 540}));
    EXPECT_EQ(zone(m, 8), (std::vector<u32>{66, 45, 126, 87}));
    EXPECT_EQ(*m.u16(mm::kZoneLast), 8);
    EXPECT_GE(*m.u16(mm::kZoneHighest), 8);
  }
  // A zone kind that is not built comes back as an error and not as an empty layout.
  EXPECT_EQ(menus::zones(m, 1).error(), EngineError::unported_callee("InitGameZone shell mode", 0x471830));
}

TEST(Menus, EscapeLeadsOneScreenBack) {
  // Pairs of mode and the mode Escape leads to. Repeated use climbs towards the main menu, as in 9
  // to 5 to 4 to 2, while the pause menu 16 leads to 18. Modes 2, 19 and 24 map to themselves, so
  // Escape changes nothing there.
  const std::vector<std::pair<u8, u8>> cases = {{3, 2},   {4, 2},   {5, 4},   {10, 2},  {12, 16}, {13, 3},
                                                {14, 16}, {16, 18}, {17, 2},  {18, 16}, {23, 16}, {6, 5},
                                                {9, 5},   {2, 2},   {19, 19}, {24, 24}};
  for (const auto& [from, to] : cases) EXPECT_EQ(menus::escape_target(from), to) << int(from);
}

TEST(Menus, ChoosingAnItemAsksForWhatTheScreenOffers) {
  struct Case {
    const char* what;
    u8 mode;
    u16 item;
    u8 network;
    menus::Selection chosen;
  };
  // For the slot lists, modes 12, 13 and 14, the second number of the answer is the slot picked:
  // item 9 of mode 13 gives {1, 9}. An item past the end of a menu still yields an answer
  // beginning with 6, not an error.
  const Case cases[] = {
      {"single player", 2, 0, 0, {2, 3}},
      {"credits", 2, 3, 0, {2, 10}},
      {"the fifth main-menu item", 2, 4, 0, {2, 21}},
      {"past the main menu's items", 2, 7, 0, {6, 7}},
      {"a new campaign", 3, 0, 1, {3, 17}},
      {"load a campaign", 3, 1, 0, {3, 13}},
      {"past the campaign menu", 3, 2, 0, {6, 6}},
      {"save into slot 4", 12, 4, 0, {0, 4}},
      {"load slot 9", 13, 9, 0, {1, 9}},
      {"resume from slot 2", 14, 2, 0, {5, 2}},
      {"save from the pause menu", 16, 0, 0, {2, 12}},
      {"the briefing from the pause menu", 16, 4, 0, {2, 17}},
      {"back to the game", 16, 5, 0, {2, 18}},
      {"save in a network game", 16, 0, 1, {6, 0}},
      {"quit in a network game", 16, 3, 1, {2, 2}},
      {"back to the game in a network game", 16, 5, 1, {2, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = menu_image();
    // The network byte changes what the pause menu offers: item 0 answers {2, 12} when it is 0 and
    // {6, 0} when it is 1, while item 5 answers {2, 18} either way.
    ASSERT_TRUE(m.set_u8(mm::kNetworkByte, c.network));
    const auto r = menus::selection(m, c.mode, c.item);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.chosen);
    // The new-campaign case enters with the byte at 1, so it is the case that shows selection
    // clearing it.
    if (c.mode == 3) {
      EXPECT_EQ(*m.u8(mm::kNetworkByte), 0) << "the campaign menu plays alone";
    }
  }
  MemoriaJogo m = menu_image();
  EXPECT_EQ(menus::selection(m, 18, 0).error(),
            EngineError::unported_callee("MenuNewSelect shell dispatch mode", 0x42C3E4));
}

// --- Screen changes ---------------------------------------------------------------------

TEST(ScreenChange, TheCampaignMenuOpensFromTheMainMenu) {
  MemoriaJogo m = menu_image();
  // 0xFE is -2 as a signed byte. Saved into a 16-bit word it must keep its sign, hence 0xFFFE
  // below and not 0x00FE.
  ASSERT_TRUE(m.set_u8(mm::kViewMargin, 0xFE));
  const auto r = cf::menu_init(m, local(m), ov_core::game_mode::kCampaignMenu, no_files);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(*r);
  EXPECT_EQ(*m.u8(mm::kGameMode), 3);
  EXPECT_EQ(*m.u16(mm::kSavedViewportMargin), 0xFFFE);
  EXPECT_EQ(items(m), texts(m, {37, 38}));
  EXPECT_EQ(*m.u16(mm::kZoneLast), 2);
  // And back: the main menu again, with its five items.
  ASSERT_TRUE(*cf::menu_init(m, local(m), menus::escape_target(3), no_files));
  EXPECT_EQ(*m.u8(mm::kGameMode), 2);
  EXPECT_EQ(items(m), texts(m, {32, 33, 34, 35, 36}));
}

TEST(ScreenChange, ThePauseMenuOpensOverPlay) {
  MemoriaJogo m = menu_image();
  // The booted image is in main-menu mode, so play mode is set by hand to give the pause menu
  // something to open over.
  ASSERT_TRUE(m.set_u8(mm::kGameMode, ov_core::game_mode::kPlay));
  const auto r = cs::in_game_menu(m, local(m));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(*r);
  EXPECT_EQ(*m.u8(mm::kGameMode), 16);
  EXPECT_EQ(items(m), texts(m, {5, 6, 10, 20, 11, 12}));
  // The sixth item starts at 286 + 25 * 5 = 411 and is 20 high.
  EXPECT_EQ(zone(m, 6), (std::vector<u32>{0, 411, 800, 431}));
  EXPECT_EQ(*m.u16(mm::kZoneLast), 6);
}

TEST(ScreenChange, AnOpenCreditsMovieIsClosedFirst) {
  MemoriaJogo m = menu_image();
  ASSERT_TRUE(m.set_u8(mm::kGameMode, ov_core::game_mode::kPlay));
  const std::vector<u8> header(128, 0);  // a movie of no frames
  const auto opened = ov_core::event_movies::open_header(m, ov_core::ByteView(header));
  ASSERT_TRUE(opened) << opened.error().display();
  // The handle must hold the address of the movie's own region; another value is refused, as the
  // stray-handle case in the next test shows.
  ASSERT_TRUE(m.set_u32(mm::kCreditsHandle, mm::kFlcHeaderRegion));
  const auto r = cs::in_game_menu(m, local(m));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*m.u8(mm::kGameMode), 16);
  EXPECT_EQ(*m.u32(mm::kCreditsHandle), 0u);
  // Closing releases the region as well as zeroing the handle.
  EXPECT_FALSE(m.region_length(mm::kFlcHeaderRegion).has_value());
}

TEST(ScreenChange, RefusalsLeaveNoMenuHalfOpen) {
  struct Case {
    const char* what;
    u32 address;
    u32 value;
    EngineError error;
  };
  const Case cases[] = {
      {"a stray credits handle", mm::kCreditsHandle, 0x1234,
       EngineError::unported_callee("FreeCredits handle outside the FLC allocation", 0x43ECFC)},
      {"the 640-wide device", mm::kScreenWidth, 640,
       EngineError::unported_callee("MenuInit 640-wide device transition", 0x468BFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = menu_image();
    ASSERT_TRUE(m.set_u8(mm::kGameMode, ov_core::game_mode::kPlay));
    // The screen width is a 16-bit word and the credits handle a 32-bit one. Writing the width as
    // 32 bits would overwrite the two bytes after it.
    ASSERT_TRUE(c.address == mm::kScreenWidth ? m.set_u16(c.address, static_cast<u16>(c.value))
                                              : m.set_u32(c.address, c.value));
    const auto r = cs::in_game_menu(m, local(m));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    // The mode byte still says play, so a refused menu leaves the game on the screen it was on.
    EXPECT_EQ(*m.u8(mm::kGameMode), ov_core::game_mode::kPlay);
  }
}

TEST(ScreenChange, ADecidedMissionEndsOnTheResultScreen) {
  MemoriaJogo m = menu_image();
  // The sound event checked below is recorded in the runtime, so one has to be attached before the
  // call.
  m.attach_runtime(ov_core::player::Runtime{});
  ASSERT_TRUE(m.set_u8(mm::kGameMode, ov_core::game_mode::kPlay));
  // Five items are planted so that the 0 below shows the result screen empties the list.
  ASSERT_TRUE(m.set_u16(mm::kMenuItemCount, 5));
  const auto r = cs::result_screen(m);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*m.u8(mm::kGameMode), 19);
  EXPECT_EQ(*m.u16(mm::kMenuItemCount), 0);
  // The sounds are silenced first: the host is told.
  const auto& events = m.runtime()->events;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind(), ov_core::player::event_kind::kSound);
  EXPECT_EQ(events[0].site(), 0x42D4C8u);

  MemoriaJogo wide = menu_image();
  ASSERT_TRUE(wide.set_u8(mm::kGameMode, ov_core::game_mode::kPlay));
  // The result screen reports a 640 width with its own text and number, different from those of
  // the pause menu.
  ASSERT_TRUE(wide.set_u16(mm::kScreenWidth, 640));
  EXPECT_EQ(cs::result_screen(wide).error(),
            EngineError::unported_callee("MenuInit result 640-wide device transition", 0x468ACF));
}

}  // namespace menus_test
