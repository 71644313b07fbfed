// The spell input: the casting mode, the spell buttons, the cast and learn
// orders, a caster's icon and the spell-only pass over an order slot.
#include "spells/spell_orders.hpp"

#include <gtest/gtest.h>

#include "input/player_orders.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/map_fixture.hpp"
#include "support/orders_fixture.hpp"

namespace spell_orders_test {

namespace {

namespace mm = ov_core::memory_map;
namespace spells = ov_core::spell_orders;
using namespace ov_test::orders;
using ov_core::Bytes;

constexpr u16 kNone = 0xFFFF;
constexpr u32 kStockOf1 = mm::kPlayerStock + 32;

TEST(SpellOrderRecord, AUnitsRecordByTheLowHalfOfItsIndex) {
  auto m = ov_test::map::game_image();
  for (const u32 index : {0u, 5u, 799u}) {
    EXPECT_EQ(*spells::record(m, index), ov_test::map::unit_record(index));
    EXPECT_EQ(*spells::record(m, 0xABCD0000u + index), ov_test::map::unit_record(index));
  }
}

void ensure(MemoriaJogo& m, u32 address, std::size_t size) {
  if (!m.u8(address)) {
    EXPECT_TRUE(m.declare(address, Bytes(size, 0))) << std::hex << address;
  }
}

// Player 1 at the machine with casters 1 (20 mana) and 2 and a soldier 3
// selected in the order 3, 1, 2; every spell costs 10 mana and 30, 20 and 5
// resources (first, second, third); a soldier 4 of player 2 stands under the
// pointer.
MemoriaJogo spell_world() {
  MemoriaJogo m = world();
  ov_core::player::Runtime runtime;
  m.attach_runtime(runtime);
  sb(m, mm::kLocalPlayer, 1);
  put_unit(m, 1, 1, 4, cell(3, 3));
  put_unit(m, 2, 1, 4, cell(4, 3));
  put_unit(m, 3, 1, 0, cell(5, 3));
  put_unit(m, 4, 2, 0, cell(9, 9));
  sb(m, unit(1) + ov_core::unit::kCharge.offset, 20);
  sb(m, unit(2) + ov_core::unit::kCharge.offset, 20);
  set_selection(m, 1, {3, 1, 2});
  ensure(m, mm::kSpellTypes, 46 * 6);
  for (u32 s = 0; s < 6; ++s) {
    sb(m, mm::kSpellTypes + 46 * s + 12, 10);
    sw(m, mm::kSpellTypes + 46 * s + 8, 30);
    sw(m, mm::kSpellTypes + 46 * s + 6, 20);
    sw(m, mm::kSpellTypes + 46 * s + 10, 5);
  }
  for (const u32 a : {mm::kInputMode, mm::kCursorShape, mm::kUnitHovered, mm::kNovaCountdown, mm::kPanelFirstUnit,
                      mm::kWork0, mm::kWork1, mm::kWork2, mm::kWork3}) {
    ensure(m, a, 2);
  }
  for (const u32 a : {mm::kCursorFrame, mm::kFrameCounter2}) ensure(m, a, 4);
  for (const u32 a : {mm::kChosenSpell, mm::kArmedValue, mm::kLeftDown, mm::kLeftReleased, mm::kEventPending}) {
    ensure(m, a, 1);
  }
  ensure(m, mm::kActionIcons, 60);
  ensure(m, mm::kPlayerStock, 32 * 5);
  ensure(m, mm::kPlayerBuildCounters, 6 * 5);  // no caves: the stock level is not kept
  sw(m, mm::kUnitHovered, 4);
  sw(m, mm::kInputMode, 5);
  sw(m, mm::kSelectedStructures + 2, kNone);
  return m;
}

void click(MemoriaJogo& m) {
  sb(m, mm::kLeftDown, 1);
  sb(m, mm::kLeftReleased, 1);
}

void put_order(MemoriaJogo& m, u32 player, u16 tag, std::array<u16, 4> words) {
  const u32 at = d(m, mm::kOrderSlots + 4 * player);
  sw(m, at, tag);
  for (u32 i = 0; i < 4; ++i) sw(m, at + 2 + 2 * i, words[i]);
}

std::array<u16, 5> slot(const MemoriaJogo& m, u32 player) {
  const u32 at = d(m, mm::kOrderSlots + 4 * player);
  std::array<u16, 5> out{};
  for (u32 i = 0; i < 5; ++i) out[i] = w(m, at + 2 * i);
  return out;
}

// Which units each spell may be cast at, and that a cast at a cell sends the
// cell, not the unit under the pointer.
TEST(SpellCast, EachSpellIsCastAtWhatItMayTouch) {
  struct Case {
    u8 spell;
    u16 hovered_type;  // 0xFFFF: no unit under the pointer
    bool cast;
  };
  const Case cases[] = {
      {1, 0, true},   {1, 4, false},  {1, 11, false}, {1, 17, false},    {1, 18, true},    {1, kNone, false},
      {2, 3, true},   {2, 8, true},   {2, 15, true},  {2, 25, true},     {2, 4, false},    {2, 9, false},
      {2, 13, false}, {2, 17, false}, {3, 4, true},   {3, kNone, false}, {0, kNone, true}, {4, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "spell " << +c.spell << " at type " << c.hovered_type);
    MemoriaJogo m = spell_world();
    sb(m, mm::kChosenSpell, c.spell);
    if (c.hovered_type == kNone) {
      sw(m, mm::kUnitHovered, kNone);
    } else {
      sb(m, unit(4) + ov_core::unit::kType.offset, static_cast<u8>(c.hovered_type));
    }
    click(m);
    sd(m, mm::kFrameCounter2, 13);
    // The first selected unit is the caster of the input.
    set_selection(m, 1, {1, 3});
    const auto r = spells::input_cast(m, 1, cell(12, 12));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(w(m, mm::kPanelFirstUnit), 1);
    const auto order = slot(m, 1);
    if (!c.cast) {
      EXPECT_EQ(order[0], 0);
      EXPECT_EQ(w(m, mm::kCursorShape), 7694);
      continue;
    }
    const bool at_cell = c.spell == 0 || c.spell == 4;
    EXPECT_EQ(order,
              (std::array<u16, 5>{22, c.spell, static_cast<u16>(at_cell ? 5 : 1), at_cell ? cell(12, 12) : u16{4}, 0}));
    EXPECT_EQ(w(m, mm::kCursorShape), c.spell * 8 + 7793);
    EXPECT_EQ(d(m, mm::kCursorFrame), 13u & 7u);
    EXPECT_EQ(w(m, mm::kInputMode), 5) << "the mode stays";
  }
}

TEST(SpellCast, TooLittleManaEndsTheModeWithoutAClick) {
  MemoriaJogo m = spell_world();
  set_selection(m, 1, {1});
  sb(m, unit(1) + ov_core::unit::kCharge.offset, 9);
  ASSERT_TRUE(spells::input_cast(m, 1, cell(12, 12)));
  EXPECT_EQ(w(m, mm::kInputMode), 0);
  EXPECT_EQ(b(m, mm::kArmedValue), 0xFF);
  EXPECT_EQ(b(m, mm::kPanelRedraw), 1);
  EXPECT_EQ(slot(m, 1)[0], 0);
}

// The cast order goes to the first living caster of the player in list
// order; a caster aimed at itself only loses its order.
TEST(SpellCast, OnlyTheFirstLivingCasterCasts) {
  MemoriaJogo m = spell_world();
  sb(m, unit(1) + ov_core::unit::kState.offset, 0);  // the first caster is dead
  put_order(m, 1, 22, {2, 1, 4, 0});
  const auto r = ov_core::player_orders::process(m, 1);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kState.offset), 24);
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kSpell.offset), 2);
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kTargetKind.offset), 1);
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kTarget.offset), 4);
  EXPECT_NE(b(m, unit(3) + ov_core::unit::kState.offset), 24);

  MemoriaJogo self = spell_world();
  ASSERT_TRUE(spells::order_cast(self, 1, 3, 1, 1));
  EXPECT_NE(b(self, unit(1) + ov_core::unit::kState.offset), 24);
  EXPECT_EQ(b(self, unit(1) + ov_core::unit::kSpell.offset), 3);
}

// Learning debits the first two costs from resources 1 and 2 (not the third
// from resource 0), once: a structure already learning takes no second order.
TEST(SpellLearning, TheSchoolLearnsForTheFirstTwoCostsOnce) {
  MemoriaJogo m = spell_world();
  put_structure(m, 6, 1, 7, cell(20, 20));
  sw(m, mm::kSelectedStructures + 2, 6);
  for (const u32 at : {8u, 10u, 16u, 18u}) sw(m, kStockOf1 + at, 100);
  sw(m, kStockOf1 + 0, 1);
  sw(m, kStockOf1 + 2, 1);
  for (int i = 0; i < 2; ++i) {
    put_order(m, 1, 35, {3, 0, 0, 0});
    const auto r = ov_core::player_orders::process(m, 1);
    ASSERT_TRUE(r) << r.error().display();
  }
  const u32 s = structure(6);
  EXPECT_EQ(b(m, s + ov_core::structure::kClaim.offset), 1);
  EXPECT_EQ(b(m, s + ov_core::structure::kStatus.offset), 4);
  EXPECT_EQ(d(m, s + ov_core::structure::kOrderProgress.offset), 1u);
  EXPECT_EQ(b(m, s + ov_core::structure::kOrderType.offset), 3);
  EXPECT_EQ(w(m, kStockOf1 + 10), 70);
  EXPECT_EQ(w(m, kStockOf1 + 18), 80);
  EXPECT_EQ(w(m, kStockOf1 + 2), 1);

  MemoriaJogo none = spell_world();
  const auto r = spells::start_learning(none, 1, 3);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().address(), 0x422DD2u);
}

// The school's page shows the three costs and orders the learning on a click
// the stock covers in all three; the caster's page shows the mana cost and
// the resource costs only when they are given.
TEST(SpellPanel, TheButtonsShowTheirCostsAndOrder) {
  {
    MemoriaJogo m = spell_world();
    put_structure(m, 6, 1, 7, cell(20, 20));
    sw(m, mm::kSelectedStructures + 2, 6);
    sw(m, kStockOf1 + 10, 30);
    sw(m, kStockOf1 + 18, 20);
    sw(m, kStockOf1 + 2, 4);  // one short of the third cost
    click(m);
    const auto text = spells::input_panel(m, 1, 2, std::nullopt);
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_EQ(text->text, mm::kSpellTypes + 46 * 2 + 16);
    EXPECT_EQ((std::array<u16, 4>{w(m, mm::kWork0), w(m, mm::kWork1), w(m, mm::kWork2), w(m, mm::kWork3)}),
              (std::array<u16, 4>{30, 20, 5, 0}));
    EXPECT_EQ(slot(m, 1)[0], 0);
    sw(m, kStockOf1 + 2, 5);
    ASSERT_TRUE(spells::input_panel(m, 1, 2, std::nullopt));
    EXPECT_EQ(slot(m, 1), (std::array<u16, 5>{35, 2, 0, 0, 0}));
  }
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given);
    MemoriaJogo m = spell_world();
    set_selection(m, 1, {1});
    sw(m, mm::kInputMode, 0);
    click(m);
    const auto text = spells::input_panel(m, 1, 2, given ? std::optional(std::array<u16, 3>{7, 8, 9}) : std::nullopt);
    ASSERT_TRUE(text) << text.error().display();
    const std::array<u16, 4> shown = {w(m, mm::kWork0), w(m, mm::kWork1), w(m, mm::kWork2), w(m, mm::kWork3)};
    EXPECT_EQ(shown, given ? (std::array<u16, 4>{7, 8, 9, 10}) : (std::array<u16, 4>{0, 0, 0, 10}));
    EXPECT_EQ(b(m, mm::kChosenSpell), 2);
    EXPECT_EQ(w(m, mm::kInputMode), 5);
  }
}

TEST(SpellPanel, TheCastersIconIsEnabledByItsMana) {
  MemoriaJogo m = spell_world();
  const u32 icon = mm::kActionIcons + 6 * 3;
  ASSERT_TRUE(spells::caster_icon(m, 1, 2, 3));
  EXPECT_EQ(w(m, icon), 10732);
  EXPECT_EQ(w(m, icon + 2), 1);
  EXPECT_EQ(b(m, mm::kEventPending), 1);
  sb(m, mm::kEventPending, 0);
  ASSERT_TRUE(spells::caster_icon(m, 1, 2, 3));
  EXPECT_EQ(b(m, mm::kEventPending), 0) << "an unchanged icon asks for no redraw";
  sb(m, unit(1) + ov_core::unit::kCharge.offset, 9);
  ASSERT_TRUE(spells::caster_icon(m, 1, 2, 3));
  EXPECT_EQ(w(m, icon + 2), 0);
  EXPECT_EQ(b(m, mm::kEventPending), 1);
  EXPECT_FALSE(spells::caster_icon(m, 1, 2, 10));
}

// The spell-only pass carries out cast orders and refuses other orders that
// have a handler; the slot is cleared.
TEST(SpellPass, OnlyCastOrdersAreCarriedOut) {
  MemoriaJogo m = spell_world();
  put_order(m, 1, 22, {0, 5, cell(8, 8), 0});
  ASSERT_TRUE(spells::process(m, 1));
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kState.offset), 24);
  EXPECT_EQ(slot(m, 1), (std::array<u16, 5>{}));
  put_order(m, 1, 5, {cell(8, 8), 0, 0, 0});
  const auto r = spells::process(m, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().address(), handler(5));
}

}  // namespace

}  // namespace spell_orders_test
