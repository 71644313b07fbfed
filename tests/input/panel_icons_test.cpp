// The panel's icon strip: which slot the pointer is over, what a hovered icon
// shows, what a click on it orders or arms, and how the icons are enabled by
// the stock and by what the selected structure is doing; and the placement
// mode's answer where the armed structure may not stand.
#include <gtest/gtest.h>

#include <vector>

#include "input/player_input.hpp"
#include "state/memory_map.hpp"
#include "state/selection_list_record.hpp"
#include "state/spell_type_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/input_fixture.hpp"
#include "support/map_fixture.hpp"

namespace panel_icons_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;
namespace fx = ov_test::map;
namespace in = ov_test::input;
namespace pi = ov_core::player_input;

constexpr u32 kSlots = 0x3000000;     // order slots, 16 bytes apart
constexpr u32 kRows = 0x3800000;      // unit icon list rows: player p's at kRows + 0x1000 p
constexpr u32 kRowTable = 0x38F0000;  // the bag table's four row addresses
constexpr u16 kStructure = 5;         // player 0's selected structure, a barracks (type 2)
// An icon list takes 104 bytes and is found by type, so this is the list of structure type 2, the
// type select_structure writes.
constexpr u32 kStructureList = mm::kStructureIconLists + 104 * 2;
constexpr u16 kUnit = 3;  // a builder of player 0
// Player 0's row, list of unit type 7, the type panel_image gives kUnit. A test that changes the
// unit's type has to fill another list.
constexpr u32 kUnitList = kRows + 104 * 7;

// The code says what kind of icon it is and the value which one. The tests use 2 for a spy action,
// 3 for a structure, 4 for a spell, 6 for a recruit and 7 for the traps.
struct Entry {
  u8 code;
  u16 value;
};

// Writes an icon list through the offsets of the unit selection record. The size goes in twice,
// then `first`, the entry shown in slot 0. Values (words) and codes (bytes) are two separate
// arrays, with 30 value words from entry 2 up to the codes at entry 32, so `entries` must not hold
// more than 30.
void put_list(MemoriaJogo& m, u32 list, const std::vector<Entry>& entries, u16 first) {
  fx::put16(m, list, static_cast<u32>(entries.size()));
  fx::put16(m, list + ov_core::selection_list::kUnits.entry<0>().offset, static_cast<u32>(entries.size()));
  fx::put16(m, list + ov_core::selection_list::kUnits.entry<1>().offset, first);
  for (u32 k = 0; k < entries.size(); ++k) {
    fx::put16(m, list + ov_core::selection_list::kUnits.entry<2>().offset + 2 * k, entries[k].value);
    fx::put8(m, list + ov_core::selection_list::kUnits.entry<32>().offset + k, entries[k].code);
  }
}

// Player 0's stock: what `resources` calls the first, second and third.
void stock(MemoriaJogo& m, u16 first, u16 second, u16 third) {
  fx::put16(m, mm::kPlayerStock + 10, first);
  fx::put16(m, mm::kPlayerStock + 18, second);
  fx::put16(m, mm::kPlayerStock + 2, third);
}

void structure_costs(MemoriaJogo& m, u32 type, u16 a, u16 b, u16 c) {
  const u32 at = fx::structure_type(type) + ov_core::structure_type::kCosts.offset;
  fx::put16(m, at, a);
  fx::put16(m, at + 2, b);
  fx::put16(m, at + 4, c);
}

// The three words are stored in record order, but the panel reads them as first, third, second.
// Costs of 4, 6, 5 are therefore shown as 4, 5, 6 and held against the stock in that order.
void unit_costs(MemoriaJogo& m, u32 type, u16 a, u16 b, u16 c) {
  const u32 at = mm::unit_type_record(type) + ov_core::unit_type::kCosts.offset;
  fx::put16(m, at, a);
  fx::put16(m, at + 2, b);
  fx::put16(m, at + 4, c);
}

// The play screen, the pointer at (x, y), player 0 with order slots, the
// bag table's rows and builder `kUnit`; nothing selected yet.
MemoriaJogo panel_image(u32 x, u32 y) {
  MemoriaJogo m = in::screen_image();
  in::attach_runtime(m, 3);
  in::mouse(m, x, y);
  // Five slots of 16 bytes, one for each of the five pointers written next.
  EXPECT_TRUE(m.declare(kSlots, ov_core::Bytes(80, 0)));
  for (u32 p = 0; p < 5; ++p) fx::put32(m, mm::kOrderSlots + 4 * p, kSlots + 16 * p);
  // This stretch also holds the row table, which lies at kRows + 0xF0000, so the table needs no
  // declaration of its own.
  EXPECT_TRUE(m.declare(kRows, ov_core::Bytes(0x100000, 0)));
  fx::put32(m, mm::kBagBlockTable, kRowTable);
  for (u32 p = 0; p < 4; ++p) fx::put32(m, kRowTable + 4 * p, kRows + 0x1000 * p);
  fx::put8(m, fx::unit_record(kUnit), 0);
  fx::put8(m, fx::unit_record(kUnit) + ov_core::unit::kType.offset, 7);
  fx::put8(m, fx::unit_record(kUnit) + ov_core::unit::kState.offset, 1);
  fx::put8(m, mm::kLocalPlayer, 0);
  fx::put16(m, mm::kInputMode, 0);
  // 0xFF here and 0xFFFF for the pressed slot mean none, so a test can tell an untouched field
  // from armed value 0 or slot 0.
  fx::put8(m, mm::kArmedValue, 0xFF);
  fx::put16(m, mm::kPressedSlot, 0xFFFF);
  stock(m, 0, 0, 0);
  return m;
}

void select_unit(MemoriaJogo& m) {
  fx::put16(m, mm::kSelectionLists, 1);
  fx::put16(m, mm::kSelectionLists + 2, kUnit);
}

// Leaves the structure with no work under way (0xFF). It also writes the type, so a test that
// wants another type must set it after this call.
void select_structure(MemoriaJogo& m) {
  fx::put8(m, fx::structure_record(kStructure) + ov_core::structure::kType.offset, 2);
  fx::put8(m, fx::structure_record(kStructure) + ov_core::structure::kStatus.offset, 5);
  fx::put8(m, fx::structure_record(kStructure) + ov_core::structure::kOrderType.offset, 0xFF);
  fx::put16(m, mm::kSelectedStructures, kStructure);
}

// A click is the button down and released together. Down alone counts as a press, which marks the
// slot but does not scroll an arrow.
void click(MemoriaJogo& m) {
  fx::put8(m, mm::kLeftDown, 1);
  fx::put8(m, mm::kLeftReleased, 1);
}

// Player 0's slot is the first one, so its words start at kSlots: word 0 is the tag, and 0 means
// no order was written.
u16 slot_tag(const MemoriaJogo& m) { return fx::get16(m, kSlots); }
u16 slot_word(const MemoriaJogo& m, u32 k) { return fx::get16(m, kSlots + 2 * k); }
// The fourth word is the mana cost, which stays 0 for icons paid from the stock.
std::vector<u16> shown_costs(const MemoriaJogo& m) {
  return {fx::get16(m, mm::kWork0), fx::get16(m, mm::kWork1), fx::get16(m, mm::kWork2), fx::get16(m, mm::kWork3)};
}

// Icon slot centres on the 800 x 600 screen.
constexpr u32 kBand = 570;
// Gives 60, 120, 180 and 240 for slots 0 to 3. The scroll arrows lie outside them, at 20 and 280
// in the tests below.
constexpr u32 icon_x(u32 s) { return 60 + 60 * s; }

TEST(PanelIcons, TheSlotUnderThePointer) {
  struct Case {
    u16 width, x, y, slot;
  };
  // At width 640 slot s answers from x = 31 + 60s to 89 + 60s, so x = 90 falls in the gap between
  // slots 0 and 1. Slots 8 and 9 are the left and right arrows and 0xFFFF is no slot. At width 800
  // the x values are the same but the strip lies 128 lower: y = 420 to 470 becomes 548 to 598.
  const Case cases[] = {
      {640, 31, 420, 0},
      {640, 89, 470, 0},
      {640, 90, 440, 0xFFFF},
      {640, 91, 440, 1},
      {640, 269, 440, 3},
      {640, 270, 440, 0xFFFF},
      {640, 60, 419, 0xFFFF},
      // Two rows below the icons the arrows still answer, the icons do not.
      {640, 60, 471, 0xFFFF},
      {640, 8, 472, 8},
      {640, 7, 440, 0xFFFF},
      {640, 294, 472, 9},
      {640, 294, 473, 0xFFFF},
      {640, 295, 440, 0xFFFF},
      {800, 151, 548, 2},
      {800, 211, 598, 3},
      {800, 30, 600, 8},
      {800, 60, 440, 0xFFFF},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = in::screen_image();
    fx::put16(m, mm::kScreenWidth, c.width);
    const auto slot = pi::icon_zone(m, c.x, c.y);
    ASSERT_TRUE(slot.has_value()) << slot.error().display();
    EXPECT_EQ(*slot, c.slot) << c.width << " " << c.x << "," << c.y;
  }
}

TEST(PanelIcons, AStructureIconShowsItsNameAndCostsAndAClickArmsItsPlacement) {
  struct Case {
    const char* what;
    u16 first, second;  // stock
    u16 mode;
    u8 armed;
  };
  // The third cost is shown but not asked for.
  const Case cases[] = {
      {"first two costs in stock", 30, 20, 3, 1},
      {"second cost short", 30, 19, 0, 0xFF},
      {"first cost short", 29, 20, 0, 0xFF},
  };
  for (const Case& c : cases) {
    // The pointer is over slot 1, so with the list unscrolled the second entry counts, structure
    // type 1. Had the panel taken the first entry, type 4, the name and costs would be wrong.
    MemoriaJogo m = panel_image(icon_x(1), kBand);
    select_unit(m);
    put_list(m, kUnitList, {{3, 4}, {3, 1}}, 0);
    structure_costs(m, 1, 30, 20, 99);
    // The third stock is 0 against a cost of 99 in every case, which shows that only the first two
    // costs are asked for.
    stock(m, c.first, c.second, 0);
    click(m);
    pi::Input record;
    const auto r = pi::panel(record, m, 0);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(record.text, fx::structure_type(1) + ov_core::structure_type::kName) << c.what;
    EXPECT_EQ(record.value, 0xFFFFu) << c.what;
    EXPECT_EQ(record.delay, 0) << c.what;
    EXPECT_EQ(shown_costs(m), (std::vector<u16>{30, 20, 99, 0})) << c.what;
    EXPECT_EQ(fx::get16(m, mm::kInputMode), c.mode) << c.what;
    EXPECT_EQ(fx::get8(m, mm::kArmedValue), c.armed) << c.what;
    EXPECT_EQ(slot_tag(m), 0u) << c.what;
    // The press is recorded even when the stock is too small and nothing is armed.
    EXPECT_EQ(fx::get16(m, mm::kPressedSlot), 1u) << c.what;
  }
}

TEST(PanelIcons, IconsThatOrderAtOnceOrArmAMode) {
  struct Case {
    const char* what;
    Entry icon;
    u16 tag, word1;  // the order written, 0 none
    u16 mode;
    u8 armed, spy;
  };
  // Where the value has a high byte, only the low byte reaches the result: 0x105 orders unit type
  // 5, 0x302 arms spy action 2 and 0x106 arms value 6.
  const Case cases[] = {
      {"the upgrade (structure type 20) orders at once", {3, 20}, 15, 0, 0, 0xFF, 0},
      {"a recruit orders the unit type", {6, 0x105}, 17, 5, 0, 0xFF, 0},
      {"a spy action arms the spy mode", {2, 0x302}, 0, 0, 11, 0xFF, 2},
      {"the traps arm the trap mode", {7, 0x106}, 0, 0, 10, 6, 0},
      {"an unlisted code does nothing", {9, 1}, 0, 0, 0, 0xFF, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = panel_image(icon_x(0), kBand);
    select_structure(m);
    put_list(m, kStructureList, {c.icon}, 0);
    structure_costs(m, 20, 1, 1, 0);
    unit_costs(m, 5, 4, 6, 5);
    // Exactly what unit type 5 costs once 4, 6, 5 is read as first, third, second, and more than
    // the upgrade's 1 and 1.
    stock(m, 4, 5, 6);
    click(m);
    pi::Input record;
    const auto r = pi::panel(record, m, 0);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().display();
    EXPECT_EQ(slot_tag(m), c.tag) << c.what;
    EXPECT_EQ(slot_word(m, 1), c.word1) << c.what;
    EXPECT_EQ(fx::get16(m, mm::kInputMode), c.mode) << c.what;
    EXPECT_EQ(fx::get8(m, mm::kArmedValue), c.armed) << c.what;
    EXPECT_EQ(fx::get8(m, mm::kSpyAction), c.spy) << c.what;
  }
}

TEST(PanelIcons, ARecruitShowsAndAsksItsCostsFirstThirdSecond) {
  for (const bool enough : {true, false}) {
    MemoriaJogo m = panel_image(icon_x(0), kBand);
    select_structure(m);
    put_list(m, kStructureList, {{6, 5}}, 0);
    unit_costs(m, 5, 4, 6, 5);
    // One less of the third resource, 5 against a cost of 6, is enough to stop the order, while
    // name and costs are shown either way.
    stock(m, 4, 5, enough ? 6 : 5);
    click(m);
    pi::Input record;
    ASSERT_TRUE(pi::panel(record, m, 0).has_value());
    EXPECT_EQ(record.text, mm::unit_type_record(5) + ov_core::unit_type::kName);
    EXPECT_EQ(shown_costs(m), (std::vector<u16>{4, 5, 6, 0}));
    EXPECT_EQ(slot_tag(m), enough ? 17u : 0u);
  }
}

TEST(PanelIcons, SpyAndTrapIconsShowTheirTexts) {
  MemoriaJogo m = panel_image(icon_x(1), kBand);
  select_unit(m);
  put_list(m, kUnitList, {{2, 3}, {7, 6}}, 0);
  // A marker: if the trap icon wrote any costs, this 7 would be gone.
  fx::put16(m, mm::kWork0, 7);
  pi::Input trap;
  ASSERT_TRUE(pi::panel(trap, m, 0).has_value());
  EXPECT_EQ(trap.text, in::text_address(97));
  EXPECT_EQ(fx::get16(m, mm::kWork0), 7u);  // the trap icon shows no costs
  in::mouse(m, icon_x(0), kBand);
  // A fresh record, so the spy text cannot be left over from the trap icon. Value 3 gives text 40
  // + 3 = 43, and this icon clears all four costs, the 7 included.
  pi::Input spy;
  ASSERT_TRUE(pi::panel(spy, m, 0).has_value());
  EXPECT_EQ(spy.text, in::text_address(43));  // the spy texts follow text 40
  EXPECT_EQ(shown_costs(m), (std::vector<u16>{0, 0, 0, 0}));
}

TEST(PanelIcons, ArrowsScrollOnAClickAndEveryPressIsDrawn) {
  struct Case {
    const char* what;
    u32 x;
    bool held, released;
    u16 first, pressed;
    u8 drawn;
  };
  // The list starts scrolled to 1, so a click on the right arrow gives 2 and one on the left gives
  // 0. Holding the button marks the arrow as pressed without scrolling. Hovering an arrow asks for
  // a redraw but marks nothing, and only hovering the gap asks for none.
  const Case cases[] = {
      {"right arrow click", 280, true, true, 2, 9, 1},
      {"left arrow click", 20, true, true, 0, 8, 1},
      {"right arrow held", 280, true, false, 1, 9, 1},
      {"right arrow hovered", 280, false, false, 1, 0xFFFF, 1},
      {"the gap between two icons, pressed", 90, true, false, 1, 0xFFFF, 1},
      {"the gap, hovered", 90, false, false, 1, 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = panel_image(c.x, kBand);
    select_unit(m);
    put_list(m, kUnitList, std::vector<Entry>(9, Entry{0, 0}), 1);
    // Cleared first, so a 1 afterwards was set by this call.
    fx::put8(m, mm::kEventPending, 0);
    fx::put8(m, mm::kLeftDown, c.held ? 1 : 0);
    fx::put8(m, mm::kLeftReleased, c.released ? 1 : 0);
    pi::Input record;
    ASSERT_TRUE(pi::panel(record, m, 0).has_value()) << c.what;
    EXPECT_EQ(fx::get16(m, kUnitList + 4), c.first) << c.what;
    EXPECT_EQ(fx::get16(m, mm::kPressedSlot), c.pressed) << c.what;
    EXPECT_EQ(fx::get8(m, mm::kEventPending), c.drawn) << c.what;
  }
}

TEST(PanelIcons, WithoutASingleUnitOrAStructureThePanelDoesNothing) {
  MemoriaJogo m = panel_image(icon_x(0), kBand);
  // Two selected units are one too many for the panel, even if both entries name the same unit.
  // The click must then leave the record, the pressed slot and the redraw flag untouched.
  fx::put16(m, mm::kSelectionLists, 2);
  fx::put16(m, mm::kSelectionLists + 2, kUnit);
  fx::put16(m, mm::kSelectionLists + 4, kUnit);
  fx::put8(m, mm::kEventPending, 0);
  click(m);
  pi::Input record;
  ASSERT_TRUE(pi::panel(record, m, 0).has_value());
  EXPECT_EQ(record, pi::Input{});
  EXPECT_EQ(fx::get16(m, mm::kPressedSlot), 0xFFFFu);
  EXPECT_EQ(fx::get8(m, mm::kEventPending), 0u);
}

TEST(PanelIcons, RefusedIcons) {
  struct Case {
    const char* what;
    std::vector<Entry> list;
    u16 first;
    EngineError error;
  };
  // None of these cases clicks: resting the pointer on the icon is enough for the refusal, since
  // the name and costs would already be read past the table. Unit type 25 is still accepted
  // elsewhere in these tests, so 26 is the first one past the end.
  const Case cases[] = {
      {"a structure type past the table",
       {{3, 22}},
       0,
       EngineError::unported_callee("structure icon type past the type table", 0x45E962)},
      {"a unit type past the table",
       {{6, 26}},
       0,
       EngineError::unported_callee("unit icon type past the type table", 0x45E962)},
      // A first entry past the list's 30 (a list the scroll never leaves so)
      // would read the next list.
      {"an entry past the list",
       {{0, 0}},
       30,
       EngineError::unported_callee("InputGame panel icon past the icon list", 0x4297CD)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = panel_image(icon_x(0), kBand);
    select_unit(m);
    put_list(m, kUnitList, c.list, c.first);
    pi::Input record;
    const auto r = pi::panel(record, m, 0);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

// Each icon slot takes 6 bytes: the sprite at +0, the enabled flag at +2 and an extra word at +4,
// used for the progress of a recruit.
u32 slot_address(u32 s) { return mm::kActionIcons + 6 * s; }

TEST(PanelIcons, IconsAreEnabledByTheStockAndByWhatTheStructureIsDoing) {
  struct Case {
    const char* what;
    Entry icon;
    u8 working;                // the unit type or spell under way, 0xFF none
    u32 progress;              // of the work under way
    u16 first, second, third;  // stock
    u16 sprite, enabled, extra;
  };
  // Unit type 5 costs 4, 6, 5 and takes 10 per hundredth; structure type 1
  // costs 30, 20 (and 99 shown); spell 2 costs 8 at +6 and 9 at +8; the
  // nova (spell 5, whose record follows the five spells') 3 at +6 and 4 at +8.
  const Case cases[] = {
      {"a recruit the stock pays", {6, 5}, 0xFF, 0, 4, 5, 6, 5 + 10703, 1, 0},
      {"a recruit short of its third cost", {6, 5}, 0xFF, 0, 4, 5, 5, 5 + 10703, 0, 0},
      {"the recruit under way shows how far it has come", {6, 5}, 5, 250, 0, 0, 0, 5 + 10703, 0, 25},
      {"another recruit while busy", {6, 5}, 4, 250, 9, 9, 9, 5 + 10703, 0, 0},
      {"unit type 25 has its own picture", {6, 25}, 0xFF, 0, 0, 0, 0, 10721, 1, 0},
      {"a structure the stock pays, the third cost aside", {3, 1}, 0xFF, 0, 30, 20, 0, 1 + 10681, 1, 0},
      {"a structure while busy", {3, 1}, 4, 1, 30, 20, 0, 1 + 10681, 0, 0},
      {"a spell asks its second cost first", {4, 2}, 0xFF, 0, 9, 8, 0, 2 + 10730, 1, 0},
      {"a spell short", {4, 2}, 0xFF, 0, 8, 9, 0, 2 + 10730, 0, 0},
      {"the nova asks the costs of its record", {4, 5}, 0xFF, 0, 4, 3, 0, 5 + 10730, 1, 0},
      {"the nova short", {4, 5}, 0xFF, 0, 3, 4, 0, 5 + 10730, 0, 0},
      {"the nova while busy", {4, 5}, 4, 1, 9, 9, 9, 5 + 10730, 0, 0},
  };
  for (const Case& c : cases) {
    // The strip is worked out from the selection and the stock, so the pointer is parked in the
    // corner.
    MemoriaJogo m = panel_image(0, 0);
    select_structure(m);
    const u32 record = fx::structure_record(kStructure);
    // Must follow select_structure, which sets this byte to 0xFF.
    fx::put8(m, record + ov_core::structure::kOrderType.offset, c.working);
    fx::put32(m, record + ov_core::structure::kOrderProgress.offset, c.progress);
    put_list(m, kStructureList, {c.icon}, 0);
    unit_costs(m, 5, 4, 6, 5);
    fx::put16(m, mm::unit_type_record(5) + ov_core::unit_type::kRecruitTime.offset, 10);
    unit_costs(m, 25, 0, 0, 0);
    structure_costs(m, 1, 30, 20, 99);
    fx::put16(m, mm::kSpellTypes + ov_core::spell_type::kSize * 2 + ov_core::spell_type::kCostResource2.offset, 8);
    // For spells the word at +8 is held against the first stock and the one at +6 against the
    // second. Spell 2 therefore needs 9 and 8: a stock of 9 and 8 pays and one of 8 and 9 does
    // not.
    fx::put16(m, mm::kSpellTypes + ov_core::spell_type::kSize * 2 + ov_core::spell_type::kCostResource2.offset + 2, 9);
    fx::put16(m, mm::kSpellTypes + ov_core::spell_type::kSize * 5 + ov_core::spell_type::kCostResource2.offset, 3);
    fx::put16(m, mm::kSpellTypes + ov_core::spell_type::kSize * 5 + ov_core::spell_type::kCostResource1.offset, 4);
    stock(m, c.first, c.second, c.third);
    const auto r = pi::icons(m);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().display();
    EXPECT_EQ(fx::get16(m, slot_address(0)), c.sprite) << c.what;
    EXPECT_EQ(fx::get16(m, slot_address(0) + 2), c.enabled) << c.what;
    EXPECT_EQ(fx::get16(m, slot_address(0) + 4), c.extra) << c.what;
  }
}

// Past the nova's record come the display globals: a spell number there in a
// structure's list (damaged data; the rules write 0 to 5) is refused.
TEST(PanelIcons, ASpellPastTheNovasRecordIsRefused) {
  // Spell 5 is the last one accepted, so 6 is the first number refused. Only the list entry is
  // needed to bring the error out.
  MemoriaJogo m = panel_image(0, 0);
  select_structure(m);
  put_list(m, kStructureList, {{4, 6}}, 0);
  const auto r = pi::icons(m);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("spell icon past the spell table", 0x45E962));
}

// --- Spells ---------------------------------------------------------------------------------------

constexpr u8 kCasterType = 4;
// Differs from the type select_structure writes, so the school's icons come from a list of their
// own.
constexpr u8 kSchoolType = 6;
constexpr u32 kCasterList = kRows + 104 * kCasterType;
constexpr u32 kSchoolList = mm::kStructureIconLists + 104 * kSchoolType;

// Records are 46 bytes apart. The name starts at +16, the address the tests expect as the text
// shown.
u32 spell_record(u32 s) { return mm::kSpellTypes + 46 * s; }

// Spell s costs `mana` to cast; to learn, 3 + s of the first resource, 5 + s
// of the second and 7 + s of the third.
void spell(MemoriaJogo& m, u32 s, u8 mana) {
  fx::put8(m, spell_record(s) + ov_core::spell_type::kManaCost.offset, mana);
  // The numbers in the field names do not follow the stock order: kCostResource1 is paid from the
  // first stock, kCostResource2 from the second and kCostResource0 from the third. Spell 1 thus
  // costs 4, 6 and 8.
  fx::put16(m, spell_record(s) + ov_core::spell_type::kCostResource1.offset, 3 + s);
  fx::put16(m, spell_record(s) + ov_core::spell_type::kCostResource2.offset, 5 + s);
  fx::put16(m, spell_record(s) + ov_core::spell_type::kCostResource0.offset, 7 + s);
}

// Player 0's single selected unit made a caster with `mana`.
void select_caster(MemoriaJogo& m, u8 mana) {
  select_unit(m);
  // Replaces the type 7 set by panel_image, so the panel now reads kCasterList instead of
  // kUnitList.
  fx::put8(m, fx::unit_record(kUnit) + ov_core::unit::kType.offset, kCasterType);
  fx::put8(m, fx::unit_record(kUnit) + ov_core::unit::kCharge.offset, mana);
}

// The type is written after select_structure because that call sets it to 2.
void select_school(MemoriaJogo& m) {
  select_structure(m);
  fx::put8(m, fx::structure_record(kStructure) + ov_core::structure::kType.offset, kSchoolType);
}

TEST(PanelSpells, ACastersSpellIconShowsItsManaCostAndAClickArmsTheCastWhenTheManaSuffices) {
  struct Case {
    const char* what;
    u8 mana;
    bool click;
    u16 mode;
    u8 chosen;
  };
  // The spell costs 4 mana: a charge of exactly 4 arms mode 5 with spell 2 chosen, and 3 arms
  // nothing. Resting on the icon with 9 shows that it takes the click to arm, not the mana alone.
  const Case cases[] = {
      {"resting on the icon", 9, false, 0, 0xFF},
      {"a click with the mana for it", 4, true, 5, 2},
      {"a click with too little mana", 3, true, 0, 0xFF},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = panel_image(icon_x(1), kBand);
    select_caster(m, c.mana);
    put_list(m, kCasterList, {{4, 0}, {4, 2}}, 0);
    spell(m, 2, 4);
    // Set to none, so that a 2 afterwards can only come from the click.
    fx::put8(m, mm::kChosenSpell, 0xFF);
    if (c.click) click(m);
    pi::Input record;
    const auto r = pi::panel(record, m, 0);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().display();
    // The spell's name; a cast costs mana only.
    EXPECT_EQ(record, (pi::Input{spell_record(2) + 16, 0xFFFF, 0})) << c.what;
    EXPECT_EQ(shown_costs(m), (std::vector<u16>{0, 0, 0, 4})) << c.what;
    EXPECT_EQ(fx::get16(m, mm::kInputMode), c.mode) << c.what;
    EXPECT_EQ(fx::get8(m, mm::kChosenSpell), c.chosen) << c.what;
    EXPECT_EQ(slot_tag(m), 0u) << c.what;
  }
}

TEST(PanelSpells, ASchoolsSpellIconShowsItsCostsAndAClickTheStockCoversOrdersTheLearning) {
  struct Case {
    const char* what;
    u16 first, second, third;  // stock
    bool click;
    u16 tag;
  };
  // Spell 1 costs 4, 6 and 8.
  const Case cases[] = {
      {"resting on the icon", 9, 9, 9, false, 0},
      {"a click the stock covers", 4, 6, 8, true, 35},
      {"a click short of the third cost", 4, 6, 7, true, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = panel_image(icon_x(0), kBand);
    select_school(m);
    put_list(m, kSchoolList, {{4, 1}, {4, 4}}, 0);
    spell(m, 1, 2);
    stock(m, c.first, c.second, c.third);
    if (c.click) click(m);
    pi::Input record;
    const auto r = pi::panel(record, m, 0);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().display();
    EXPECT_EQ(record, (pi::Input{spell_record(1) + 16, 0xFFFF, 0})) << c.what;
    EXPECT_EQ(shown_costs(m), (std::vector<u16>{4, 6, 8, 0})) << c.what;
    EXPECT_EQ(slot_tag(m), c.tag) << c.what;
    // Word 1 of the learning order is the number of the spell, and it stays 0 when no order is
    // written.
    EXPECT_EQ(slot_word(m, 1), c.tag == 0 ? 0u : 1u) << c.what;
    EXPECT_EQ(fx::get16(m, mm::kInputMode), 0u) << c.what;
  }
}

TEST(PanelSpells, ACastersIconsAreEnabledByItsMana) {
  MemoriaJogo m = panel_image(0, 0);
  // A charge of 5 covers spell 1, which costs 5, but not spell 3, which costs 6.
  select_caster(m, 5);
  put_list(m, kCasterList, {{4, 1}, {4, 3}}, 0);
  spell(m, 1, 5);
  spell(m, 3, 6);
  ASSERT_TRUE(pi::icons(m).has_value());
  EXPECT_EQ(fx::get16(m, slot_address(0)), 1 + 10730);
  EXPECT_EQ(fx::get16(m, slot_address(0) + 2), 1u);
  EXPECT_EQ(fx::get16(m, slot_address(1)), 3 + 10730);
  EXPECT_EQ(fx::get16(m, slot_address(1) + 2), 0u);
  EXPECT_EQ(fx::get16(m, slot_address(1) + 4), 0u);
  EXPECT_EQ(fx::get8(m, mm::kEventPending), 1u);
  // Unchanged icons ask for no redraw; the caster's mana growing does.
  fx::put8(m, mm::kEventPending, 0);
  ASSERT_TRUE(pi::icons(m).has_value());
  EXPECT_EQ(fx::get8(m, mm::kEventPending), 0u);
  fx::put8(m, fx::unit_record(kUnit) + ov_core::unit::kCharge.offset, 6);
  ASSERT_TRUE(pi::icons(m).has_value());
  EXPECT_EQ(fx::get16(m, slot_address(1) + 2), 1u);
  EXPECT_EQ(fx::get8(m, mm::kEventPending), 1u);
}

TEST(PanelIcons, OnlyPlayersZeroToThreeHaveUnitIconLists) {
  MemoriaJogo m = panel_image(0, 0);
  select_unit(m);
  // Byte 0 of the unit record is the owner. The row table has addresses for owners 0 to 3, so 4
  // would read past its end.
  fx::put8(m, fx::unit_record(kUnit), 4);
  const auto r = pi::icons(m);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("CalculIconeAction unit owner without icon lists", 0x45E962));
}

TEST(PanelIcons, ASelectedStructureOutsideTheTablesHasNoIconList) {
  struct Case {
    const char* what;
    u16 structure;
    u8 type;
    EngineError error;
  };
  const Case cases[] = {
      {"a structure index past the 1,000 records", 1000, 2,
       EngineError::unported_callee("CalculIconeAction selected structure past the table", 0x45E962)},
      // A row holds one list per structure type: type 22 would read the next
      // player's row.
      {"a structure type past the lists", kStructure, 22,
       EngineError::unported_callee("structure icon list past the rows", 0x45E962)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = panel_image(0, 0);
    select_structure(m);
    // Both values are written after select_structure, which would put back type 2 and index 5.
    // Index 1000 is the first one past records 0 to 999.
    fx::put8(m, fx::structure_record(kStructure) + ov_core::structure::kType.offset, c.type);
    fx::put16(m, mm::kSelectedStructures, c.structure);
    const auto r = pi::icons(m);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

// The placement mode over a cell the armed structure may not stand on shows
// the forbidden sign and a click orders nothing; over a cell it fits on a
// click orders it built.
TEST(PlacementInput, WhereTheStructureMayNotStandThePointerSaysSo) {
  struct Case {
    const char* what;
    u16 cell;
    u16 cursor, tag;
  };
  // Both cells are in row 5, one in column 0 and one in column 6. The refused one shows cursor
  // 7694 and writes no order; the other keeps the cursor it started with and writes tag 4.
  const Case cases[] = {
      {"the footprint reaches past the map's first column", 0 + 256 * 5, 7694, 0},
      {"on buildable ground", 6 + 256 * 5, 7640, 4},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = panel_image(0, 0);
    select_unit(m);
    // Structure type 1, the armed value below, is planted here ahead of the placement that looks
    // it up.
    fx::plant_structure_type(m, 1, 2, 2);
    // The ground is laid over columns and rows 0 to 9, so the refused cell has the same tile as
    // the accepted one and differs only in its place at the map's edge.
    for (u32 y = 0; y < 10; ++y)
      for (u32 x = 0; x < 10; ++x) fx::put16(m, fx::kTileLayer + 2 * (x + 256 * y), 360);
    for (u32 y = 0; y < 10; ++y)
      for (u32 x = 0; x < 10; ++x) fx::put8(m, fx::discovery(0, x + 256 * y), 0);
    fx::put16(m, mm::kInputMode, 3);
    fx::put8(m, mm::kArmedValue, 1);
    // Starts at the ordinary shape, so the accepted case shows that placement leaves the cursor
    // alone there.
    fx::put16(m, mm::kCursorShape, 7640);
    click(m);
    const auto r = pi::placement(m, 0, c.cell);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().display();
    EXPECT_EQ(fx::get16(m, mm::kCursorShape), c.cursor) << c.what;
    EXPECT_EQ(slot_tag(m), c.tag) << c.what;
    // A written order ends the placement mode, while a refused click stays in mode 3 so that
    // another cell can be tried.
    EXPECT_EQ(fx::get16(m, mm::kInputMode), c.tag == 4 ? 0u : 3u) << c.what;
  }
}

}  // namespace

}  // namespace panel_icons_test
