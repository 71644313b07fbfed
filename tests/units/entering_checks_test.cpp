/*
 * Checks the questions asked before a unit goes into something: whether a selection may enter a
 * target, whether a cell lies beside a structure, where a structure's reference cell is, and
 * whether a structure has a place for a unit. Tests build a memory image with the fixture, write
 * the deciding fields straight into the records and call the routine on it. can_enter reads the
 * player's selection from memory, so units must be put and listed before the call. place_free
 * takes and returns registers, and what it leaves there besides the answer is checked too.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/selection_list_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/entry_fixture.hpp"
#include "units/entering.hpp"

namespace entering_checks_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace entry = ov_core::entering;
using ov_core::EngineError;
using ov_core::state::Registers;

// Replaces a player's selection: a 16-bit count at the start of that player's 512-byte block, then
// the unit numbers as 16-bit words. {1, 2} for player 0 writes 2, 1, 2 at offsets 0, 2 and 4.
// Entries of a longer earlier list stay behind the new count.
void select(MemoriaJogo& m, u32 player, std::initializer_list<u16> units) {
  const u32 list = mm::kSelectionLists + 512 * player;
  sw(m, list, static_cast<u32>(units.size()));
  u32 i = 0;
  for (const u16 u : units) sw(m, list + 2 + 2 * i++, u);
}

// A selection of player 0: one unit of each listed type, units 1, 2, ...
MemoriaJogo selection_of(std::initializer_list<u8> types) {
  MemoriaJogo m = world();
  u16 u = 1;
  std::vector<u16> ids;
  for (const u8 t : types) {
    // Unit u stands on column u of row 1, so no two units share a cell. The number is listed
    // before it is raised, which keeps the list in the order of the given types.
    put_unit(m, u, 0, t, cell(u, 1));
    ids.push_back(u++);
  }
  const u32 list = mm::kSelectionLists;
  sw(m, list, static_cast<u32>(ids.size()));
  for (u32 i = 0; i < ids.size(); ++i) sw(m, list + ov_core::selection_list::kUnits.entry<0>().offset + 2 * i, ids[i]);
  return m;
}

TEST(EntryChecks, WhatASelectionMayGoInto) {
  struct Case {
    const char* what;
    // The list only refers to its array. Aggregate initialisation keeps that array alive as long
    // as cases; a constructor taking the list would leave it dangling.
    std::initializer_list<u8> selected;
    u8 kind;   // 1 a unit, 3 a structure
    u8 owner;  // of the target
    u8 target_type;
    bool answer;
  };
  const Case cases[] = {
      {"an empty selection into its own hangar", {}, 3, 0, 8, true},
      {"colonists into nobody's type-9 structure", {9, 9}, 3, 200, 9, false},
      {"colonists into nobody's type-5 structure", {9}, 3, 200, 5, true},
      {"colonists into their own type-9 structure", {9}, 3, 0, 9, false},
      {"workers into their own barracks", {0, 1}, 3, 0, 2, true},
      {"a vehicle into its own barracks", {0, 12}, 3, 0, 2, false},
      {"healthy workers into their own hospital", {0}, 3, 0, 19, false},
      {"type-16 units into their own plant", {16, 16}, 3, 0, 18, true},
      {"envoys into another player's trading post", {10, 10}, 3, 1, 16, true},
      {"an envoy and a worker into another player's trading post", {10, 0}, 3, 1, 16, false},
      {"workers into another player's barracks", {0}, 3, 1, 2, false},
      {"workers into their own type-21 structure", {0}, 3, 0, 21, true},
      {"a vehicle into its own type-21 structure", {11}, 3, 0, 21, false},
      {"healthy vehicles with five bombs into their own workshop", {12, 14}, 3, 0, 14, false},
      {"a type-25 unit with vehicles into their own workshop", {12, 25}, 3, 0, 14, false},
      {"workers into a carrier of type 12", {0, 5}, 1, 0, 12, true},
      {"a type-8 unit into a carrier of type 17", {0, 8}, 1, 0, 17, false},
      {"workers into a carrier of type 16", {0}, 1, 0, 16, false},
      {"a vehicle into a carrier", {0, 13}, 1, 0, 12, false},
      {"nobody into a carrier", {}, 1, 0, 12, false},
      {"workers into a target of kind 2", {0}, 2, 0, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = selection_of(c.selected);
    // Five bombs leave the vehicles nothing to load, so the two workshop rows with healthy
    // vehicles are refused for want of work. Rows that need damage or missing bombs belong in the
    // next test.
    for (u16 u = 1; u <= c.selected.size(); ++u) sb(m, unit(u) + ov_core::unit::kCharge.offset, 5);
    put_structure(m, 5, c.owner, c.target_type, cell(30, 30));
    put_unit(m, 40, c.owner, c.target_type, cell(40, 40));
    // Structure 5 and unit 40 both exist in each case, with the same owner and type, so the kind
    // alone tells which of them is meant. Kind 2 gets the structure's number and must still be
    // refused.
    const u16 target = c.kind == 1 ? 40 : 5;
    const auto r = entry::can_enter(m, 0, target, c.kind);
    // An error has no answer to read, so the test stops here before the dereference below, and
    // later rows do not run.
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.answer);
  }
}

TEST(EntryChecks, WhatMakesTheEntryTestChangeItsMind) {
  // A damaged worker may go into its hospital.
  MemoriaJogo hospital = selection_of({0, 1});
  put_structure(hospital, 5, 0, 19, cell(30, 30));
  // Unit 1 stays healthy: one wounded worker is enough to let both in.
  sw(hospital, unit(2) + ov_core::unit::kHitPoints.offset, 40);
  EXPECT_TRUE(*entry::can_enter(hospital, 0, 5, 3));
  // A damaged vehicle, or one short of bombs, may go into its workshop.
  MemoriaJogo workshop = selection_of({12, 14});
  put_structure(workshop, 5, 0, 14, cell(30, 30));
  sb(workshop, unit(1) + ov_core::unit::kCharge.offset, 5);
  sb(workshop, unit(2) + ov_core::unit::kCharge.offset, 5);
  EXPECT_FALSE(*entry::can_enter(workshop, 0, 5, 3));
  // A single vehicle at 99 hit points turns the refusal above into a yes for the pair, with both
  // still at five bombs.
  sw(workshop, unit(1) + ov_core::unit::kHitPoints.offset, 99);
  EXPECT_TRUE(*entry::can_enter(workshop, 0, 5, 3));
  // A unit that may not go in keeps the whole selection out of its own hangar.
  MemoriaJogo barred = selection_of({0});
  put_structure(barred, 5, 0, 8, cell(30, 30));
  // The hangar accepts even an empty selection, so this effect bit is the sole ground for the
  // refusal.
  sb(barred, unit(1) + ov_core::unit::kEffects.offset, 0x04);
  EXPECT_FALSE(*entry::can_enter(barred, 0, 5, 3));
  // A dying unit does not count.
  sb(barred, unit(1) + ov_core::unit::kState.offset, 4);
  put_unit(barred, 2, 0, 9, cell(2, 1));
  // The barred unit stays first in the list, now in state 4, and the colonist behind it decides. A
  // type-5 structure of owner 200 accepts colonists, as the table above shows.
  select(barred, 0, {1, 2});
  put_structure(barred, 6, 200, 5, cell(40, 30));
  EXPECT_TRUE(*entry::can_enter(barred, 0, 6, 3));
  // A player without a selection list is refused.
  EXPECT_EQ(entry::can_enter(barred, 4, 6, 3).error().kind(), EngineError::Kind::UnportedCallee);
}

TEST(EntryChecks, CellsBesideAStructure) {
  MemoriaJogo m = world();
  put_structure(m, 5, 0, 2, cell(10, 10));
  sb(m, ov_core::memory_map::kStructureFootprints[2], 0);  // the top-left tile is not solid
  struct Case {
    u16 at;
    bool beside;
  };
  // The structure covers columns and rows 10 to 12. Its open corner (10, 10) counts as beside
  // because solid tiles adjoin it, while (9, 9) meets the structure only at that corner and does
  // not. The last three refused cells are two steps away from the nearest tile.
  const Case cases[] = {
      {cell(10, 10), true}, {cell(11, 9), true},  {cell(13, 12), true},  {cell(12, 13), true},
      {cell(9, 9), false},  {cell(8, 10), false}, {cell(14, 11), false}, {cell(11, 14), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(*entry::adjacent(m, 5, c.at), c.beside);
  }
  // Column 0 does not look back into the previous row's last column.
  put_structure(m, 6, 0, 2, cell(253, 4));
  // Cells are numbered row × 256 + column, so (0, 6) is 0x600 and the number before it, 0x5FF, is
  // (255, 5), a tile of this structure. Plain subtraction without a column check would answer yes.
  EXPECT_FALSE(*entry::adjacent(m, 6, cell(0, 6)));
  EXPECT_TRUE(*entry::adjacent(m, 6, cell(252, 6)));
}

TEST(EntryChecks, TheCentralCell) {
  MemoriaJogo m = world();
  // Half of each size, rounded down, is added to the origin: 3 / 2 = 1 column and 2 / 2 = 1 row
  // take 0x0A05 to 0x0B06. The even height tells this apart from (height - 1) / 2, which would
  // stay on row 0x0A.
  sw(m, mm::kStructureTypes + ov_core::structure_type::kSize * 5 + ov_core::structure_type::kWidth.offset, 3);
  sw(m, mm::kStructureTypes + ov_core::structure_type::kSize * 5 + ov_core::structure_type::kHeight.offset, 2);
  put_structure(m, 5, 0, 5, 0x0A05);
  EXPECT_EQ(*entry::central_offset(m, 5), 0x0B06u);
  EXPECT_EQ(entry::central_offset(m, 1000).error(),
            EngineError::unported_callee("GetCaseCentrale structure index", 0x423B27));
  // The index is valid now, so the refusal comes from the type, and the error text names which of
  // the two was out of range.
  sb(m, structure(5) + ov_core::structure::kType.offset, 22);
  EXPECT_EQ(entry::central_offset(m, 5).error(),
            EngineError::unported_callee("GetCaseCentrale structure type", 0x423B27));
}

// Registers for a place_free call: structure in eax, unit in ecx. The answer comes back in eax,
// and esp has a recognisable value so that a test can see it return unchanged.
Registers ask_place(u16 s, u16 u, u32 edx = 0) { return Registers{.eax = s, .edx = edx, .ecx = u, .esp = 0x100}; }

TEST(EntryChecks, AHospitalKeepsItsBedsForTheWounded) {
  MemoriaJogo m = world();
  put_structure(m, 5, 0, 19, cell(30, 30));  // 10 places, 4 of them beds
  // Four wounded units fill the beds but leave six of the ten places open, so the next wounded
  // unit is turned away by the bed limit and not by a full bag.
  for (u16 p = 10; p < 14; ++p) {
    put_unit(m, p, 0, 0, cell(1, 1), 14);
    sw(m, unit(p) + ov_core::unit::kHitPoints.offset, 30);
    hold(m, structure_bag(5), p, 1);
  }
  put_unit(m, 20, 0, 0, cell(2, 2));
  sw(m, unit(20) + ov_core::unit::kHitPoints.offset, 30);
  const Registers wounded = *entry::place_free(m, ask_place(5, 20));
  EXPECT_EQ(wounded.eax, 0u);
  EXPECT_EQ(wounded.ecx, 0u);  // four patients, low byte the answer
  EXPECT_EQ(wounded.esp, 0x100u);
  // A colonist needs no bed and gets one of the six remaining places.
  put_unit(m, 21, 0, 9, cell(3, 3));
  const Registers attendant = *entry::place_free(m, ask_place(5, 21));
  EXPECT_EQ(attendant.eax, 1u);
  EXPECT_EQ(attendant.ecx, 1u);
  // A healthy unit other than a colonist has no place; ecx keeps its index above the answer.
  put_unit(m, 0x123, 0, 0, cell(4, 4));
  const Registers healthy = *entry::place_free(m, ask_place(5, 0x123));
  EXPECT_EQ(healthy.eax, 0u);
  // The answer replaces the low byte alone: 0x123 with 0 in its low byte is 0x100. A unit number
  // below 256 would not show this.
  EXPECT_EQ(healthy.ecx, 0x100u);
}

TEST(EntryChecks, HangarsAndOtherStructuresHaveRoom) {
  MemoriaJogo m = world();
  put_structure(m, 5, 0, 8, cell(30, 30));
  put_unit(m, 20, 0, 12, cell(2, 2));
  // Units 100 to 104 are never put on the map; the number of entries held is what counts for a
  // hangar.
  for (u16 i = 0; i < 5; ++i) hold(m, structure_bag(5), static_cast<u16>(100 + i), 1);
  EXPECT_EQ(entry::place_free(m, ask_place(5, 20))->eax, 1u);  // 5 held, at most 10 / 2
  hold(m, structure_bag(5), 105, 1);
  const Registers full = *entry::place_free(m, ask_place(5, 20));
  EXPECT_EQ(full.eax, 0u);
  // Six held is above 10 / 2 = 5. The count 6 stays in ecx until its low byte is overwritten by
  // the answer 0, which leaves 0.
  EXPECT_EQ(full.ecx, 6u & 0xFFFFFF00u);
  // Elsewhere the bag's room decides, with "BagAccepte"'s registers above the answer.
  put_structure(m, 6, 0, 5, cell(40, 30));
  // With a capacity of 1 the first unit fits exactly, 0 + 1 = 1. Once it is held, 1 + 1 = 2
  // exceeds the capacity and the same question is answered with no.
  sw(m, structure_bag(6) + ov_core::bag::kCapacity.offset, 1);
  const Registers free = *entry::place_free(m, ask_place(6, 20));
  EXPECT_EQ(free.eax, 1u);
  EXPECT_EQ(free.ecx, 1u);  // load + need
  hold(m, structure_bag(6), 20, 1);
  EXPECT_EQ(entry::place_free(m, ask_place(6, 20))->eax, 0u);
  // Indices past the tables are refused.
  EXPECT_EQ(entry::place_free(m, ask_place(0xFFFF, 20)).error().kind(), EngineError::Kind::UnportedCallee);
  EXPECT_EQ(entry::place_free(m, ask_place(6, 0xFFFF)).error().kind(), EngineError::Kind::UnportedCallee);
}

}  // namespace

}  // namespace entering_checks_test
