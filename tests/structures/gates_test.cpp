/*
 * Checks how gates answer a click and how their leaves turn, driving ov_core::gates on maps built
 * by gates(). A leaf rests closed at frame 0, opens through 1 to 14, rests open at 15, and closes
 * through 16 to 30 before it returns to 0. A click moves a whole run of adjoining gates by one
 * frame, and each gate's own next() then turns it one frame a pass until it rests. The first
 * next() of a pass spends the click and raises a guard flag, which pass() lowers again.
 */
#include "structures/gates.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "common/session_addresses.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/unit_fixture.hpp"

namespace gates_test {

namespace {

namespace gate = ov_core::gates;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u8 kGate = 61;
constexpr u32 kStructures = ov_core::memory_map::kStructureTable;
constexpr u32 kRecordSize = 276;

u32 rec(u32 s) { return kStructures + kRecordSize * s; }
u8 frame(const MemoriaJogo& m, u32 s) { return map::get8(m, rec(s) + ov_core::structure::kDoorFrame.offset); }
u8 flags(const MemoriaJogo& m, u16 cell) { return map::get8(m, map::kCollisionMap + cell); }
u16 unit_word(const MemoriaJogo& m, u16 cell) { return map::get16(m, map::kUnitMap + 2u * cell); }
// The unit-map word of a structure's cell number 0, which is a gate's only cell: slot 2 gives
// 0x8040. The low five bits are left for the cell number.
u16 mark(u32 s) { return static_cast<u16>(0x8000 | (s << 5)); }

// One gate to plant: its structure slot, its cell, the player who owns it, the leaf frame it
// starts at and whether its run goes up and down the map.
struct Gate {
  u32 slot;
  u16 cell;
  u8 owner;
  u8 frame;
  bool vertical;
};

// A map with the given gates standing in their cells: a closed gate blocks its
// cell and holds it in the unit map, an open one leaves it free. Player 0
// plays at this machine; the view starts at cell 0.
MemoriaJogo gates(const std::vector<Gate>& list) {
  MemoriaJogo m = fx::world();
  map::put8(m, ov_core::memory_map::kGateCode, kGate);
  for (const Gate& g : list) {
    map::put8(m, map::kClassMap + g.cell, kGate);
    map::put16(m, rec(g.slot) + ov_core::structure::kCell.offset, g.cell);
    map::put8(m, rec(g.slot) + ov_core::structure::kOwner.offset, g.owner);
    // Status 5 lets a gate answer clicks; with status 1 it ignores them.
    map::put8(m, rec(g.slot) + ov_core::structure::kStatus.offset, 5);
    map::put8(m, rec(g.slot) + ov_core::structure::kDoorFrame.offset, g.frame);
    map::put16(m, rec(g.slot) + ov_core::structure::kOrderParameter.offset, g.vertical ? 1 : 0);
    // Frame 31 counts as closed too, so a gate planted there blocks its cell just like one at
    // frame 0.
    const bool closed = g.frame == 0 || g.frame == 31;
    map::put8(m, map::kCollisionMap + g.cell, closed ? 1 : 0);
    map::put16(m, map::kUnitMap + 2u * g.cell, closed ? mark(g.slot) : 0);
  }
  return m;
}

void click(MemoriaJogo& m, u16 cell) {
  // A cell is 32 pixels wide and high. The added 7 and 30 stay below 32, so they fall away in the
  // division: cell (11, 5) gives 359 and 190, which lead back to column 11, row 5.
  map::put16(m, ov_common::session_addresses::kCursorX, 32u * (cell % 256) + 7);
  map::put16(m, ov_common::session_addresses::kCursorY, 32u * (cell / 256) + 30);
  map::put8(m, ov_core::memory_map::kLeftReleased, 1);
}

// One structure pass over the gates, the guard cleared after it and the click
// spent.
void pass(MemoriaJogo& m, const std::vector<u32>& slots) {
  // A failed ASSERT leaves only this helper, not the calling test, and the two flags below then
  // keep their values.
  for (const u32 s : slots) ASSERT_TRUE(gate::next(m, s)) << s;
  map::put8(m, ov_core::memory_map::kStructureFlagB, 0);
  map::put8(m, ov_core::memory_map::kLeftReleased, 0);
}

TEST(Gates, AClickOpensTheWholeRunWhichThenLeavesTheWallNetwork) {
  const u16 a = fx::cell(10, 5), b = fx::cell(11, 5), c = fx::cell(12, 5);
  // Gate 3 starts at the second closed frame, so the same click that opens the others takes it out
  // of the leaf's range.
  MemoriaJogo m = gates({{1, a, 0, 0, false}, {2, b, 0, 0, false}, {3, c, 0, 31, false}});
  click(m, b);
  pass(m, {1, 2, 3});
  // The click moved all three; each then turned its own leaf once.
  EXPECT_EQ(frame(m, 1), 2);
  EXPECT_EQ(frame(m, 2), 2);
  EXPECT_EQ(frame(m, 3), 0) << "31 + 1 is past the last frame: closed again";
  // From frame 2, thirteen steps reach 15. Gate 3 is not checked afterwards, since it has already
  // fallen back to closed.
  for (int i = 0; i < 13; ++i) pass(m, {1, 2, 3});
  for (const auto& [s, cell] : {std::pair<u32, u16>{1, a}, {2, b}}) {
    EXPECT_EQ(frame(m, s), 15);
    EXPECT_EQ(flags(m, cell), 0) << "an open gate frees its cell";
    EXPECT_EQ(unit_word(m, cell), 0) << "and gives its cell back";
  }
}

TEST(Gates, AnOpenRunClosesUnlessOneOfItsCellsIsBlocked) {
  const u16 a = fx::cell(20, 8), b = fx::cell(20, 9), c = fx::cell(20, 10);
  for (const bool unit_in_run : {false, true}) {
    MemoriaJogo m = gates({{4, a, 0, 15, true}, {5, b, 0, 15, true}, {6, c, 0, 15, true}});
    // A set collision flag on an open gate's cell stands for a unit in the gateway. One blocked
    // cell holds back the entire run, not just its own gate.
    if (unit_in_run) map::put8(m, map::kCollisionMap + c, 1);
    click(m, a);
    pass(m, {4, 5, 6});
    // An open run goes from 15 to 16 by the click and to 17 by each gate's own step.
    for (const u32 s : {4u, 5u, 6u}) EXPECT_EQ(frame(m, s), unit_in_run ? 15 : 17) << s;
    if (unit_in_run) continue;
    // Thirteen steps lead from 17 to 30; the fourteenth would give 31 and wraps to 0 instead.
    for (int i = 0; i < 14; ++i) pass(m, {4, 5, 6});
    for (const auto& [s, cell] : {std::pair<u32, u16>{4, a}, {5, b}, {6, c}}) {
      EXPECT_EQ(frame(m, s), 0);
      // Only the lowest bit says that the cell is blocked, so other flags in the byte do not
      // matter here.
      EXPECT_EQ(flags(m, cell) & 1, 1) << "a closed gate blocks its cell";
      EXPECT_EQ(unit_word(m, cell), mark(s)) << "and holds it";
      EXPECT_NE(map::get8(m, fx::kNetworkMap + cell), 0) << "in a wall network";
    }
  }
}

TEST(Gates, ClicksThatMoveNothing) {
  struct Case {
    const char* what;
    u8 owner, status, frame;
    u16 clicked;
  };
  const u16 at = fx::cell(30, 30);
  const Case cases[] = {
      {"another player's gate", 1, 5, 0, at},
      {"a gate that does not answer clicks", 0, 1, 0, at},
      {"a gate opening", 0, 5, 7, at},
      {"a gate closing", 0, 5, 22, at},
      {"a cell without a gate", 0, 5, 0, fx::cell(31, 30)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = gates({{7, at, c.owner, c.frame, false}, {8, fx::cell(40, 40), 0, 0, false}});
    // gates() gives every gate status 5, so the case's own status has to be written after it.
    map::put8(m, rec(7) + ov_core::structure::kStatus.offset, c.status);
    click(m, c.clicked);
    // The pass is run from gate 8, not gate 7. A gate at frame 7 or 22 would turn by its own step,
    // so this way a change in gate 7 could come only from the click.
    ASSERT_TRUE(gate::next(m, 8));
    EXPECT_EQ(map::get8(m, ov_core::memory_map::kStructureFlagB), 1) << c.what << ": the click is spent";
    EXPECT_EQ(frame(m, 7), c.frame) << c.what;
    EXPECT_EQ(frame(m, 8), 0) << c.what;
  }
}

TEST(Gates, OnlyTheFirstGateOfAPassHandlesTheClick) {
  const u16 a = fx::cell(3, 3);
  MemoriaJogo m = gates({{1, a, 0, 0, false}, {2, fx::cell(50, 50), 0, 0, false}});
  click(m, a);
  // Gate 2 is nowhere near the click, yet its step handles it: the clicked gate is found from the
  // cursor, not from the gate whose turn it is.
  ASSERT_TRUE(gate::next(m, 2));
  ASSERT_TRUE(gate::next(m, 1));  // the guard holds: no second toggle
  // One frame from the click and one from the gate's own step.
  EXPECT_EQ(frame(m, 1), 2);
}

TEST(Gates, AGateAtItsSecondClosedFrameStepsPastItAndClosesOnItsNextStep) {
  // Kept from the original game: frame 31 + 1 is 32, outside the leaf's
  // frames, and the gate's own step then wraps it to 0 (closed) at once.
  const u16 a = fx::cell(5, 5), b = fx::cell(6, 5);
  MemoriaJogo m = gates({{1, a, 0, 0, false}, {2, b, 0, 31, false}});
  ASSERT_TRUE(gate::toggle_line(m, a, 1));
  EXPECT_EQ(frame(m, 2), 32);
  ASSERT_TRUE(gate::next(m, 2));
  EXPECT_EQ(frame(m, 2), 0);
  EXPECT_EQ(flags(m, b) & 1, 1);
  EXPECT_EQ(unit_word(m, b), mark(2));
}

TEST(Gates, AVerticalRunEndsAtTheTopRow) {
  MemoriaJogo m =
      gates({{1, fx::cell(7, 0), 0, 0, true}, {2, fx::cell(7, 1), 0, 0, true}, {3, fx::cell(7, 2), 0, 0, true}});
  // Called from the lowest gate, the run is followed upwards and must stop at row 0, where there
  // is no cell above.
  ASSERT_TRUE(gate::toggle_line(m, fx::cell(7, 2), 3));
  for (const u32 s : {1u, 2u, 3u}) EXPECT_EQ(frame(m, s), 1) << s;
  // Clicked in the top row itself, the run is the same.
  ASSERT_TRUE(gate::toggle_line(m, fx::cell(7, 0), 1));
  // The frames go from 1 to 2, so toggle_line moves gates that are already opening; such gates are
  // turned away before it, when the click is handled.
  for (const u32 s : {1u, 2u, 3u}) EXPECT_EQ(frame(m, s), 2) << s;
}

TEST(Gates, ARunNeverContinuesOnTheNextRow) {
  // The last cell of row 4 and the first of row 5 follow each other in cell
  // numbers but are at opposite edges of the map.
  const u16 end_of_row = fx::cell(255, 4), start_of_row = fx::cell(0, 5);
  for (const bool closing : {false, true}) {
    const u8 f = closing ? 15 : 0;
    MemoriaJogo m = gates({{1, end_of_row, 0, f, false}, {2, start_of_row, 0, f, false}});
    // Runs at frame 0 are moved by toggle_line and open runs at 15 by toggle_chain, so the row
    // edge is tried in both, from either side.
    ASSERT_TRUE(closing ? gate::toggle_chain(m, start_of_row, 2) : gate::toggle_line(m, start_of_row, 2));
    EXPECT_EQ(frame(m, 2), f + 1);
    EXPECT_EQ(frame(m, 1), f);
    ASSERT_TRUE(closing ? gate::toggle_chain(m, end_of_row, 1) : gate::toggle_line(m, end_of_row, 1));
    EXPECT_EQ(frame(m, 1), f + 1);
    EXPECT_EQ(frame(m, 2), f + 1);
  }
}

TEST(Gates, ARunWhoseCellNamesASlotPastThePoolIsRefused) {
  const u16 a = fx::cell(9, 9);
  MemoriaJogo m = gates({{1, a, 0, 0, false}});
  map::put8(m, map::kClassMap + a + 1, kGate);
  // The neighbour's slot is read from its unit-map word, here 0x8000 | (1010 * 32) = 0xFE40. Slots
  // end at 999, so following it would reach outside the structure table.
  map::put16(m, map::kUnitMap + 2u * (a + 1), static_cast<u16>(0x8000 | (1010u << 5)));
  EXPECT_EQ(gate::toggle_line(m, a, 1).error(),
            EngineError::unported_callee("gate run names a structure past the pool", 0x4193D4));
}

TEST(Gates, UnderTheMouseFollowsTheView) {
  MemoriaJogo m = gates({{12, fx::cell(14, 9), 2, 0, false}});
  map::put16(m, ov_core::memory_map::kOriginX, 10);
  map::put16(m, ov_core::memory_map::kOriginY, 6);
  // 159 / 32 is column 4 and 96 / 32 is row 3 of the view; with the view starting at (10, 6) that
  // is cell (14, 9).
  map::put16(m, ov_common::session_addresses::kCursorX, 4 * 32 + 31);
  map::put16(m, ov_common::session_addresses::kCursorY, 3 * 32);
  EXPECT_EQ(*gate::under_mouse(m, 2), 12);
  // The same cursor finds nothing for player 0, because the gate belongs to player 2.
  EXPECT_EQ(*gate::under_mouse(m, 0), gate::kNone);
}

}  // namespace

}  // namespace gates_test
