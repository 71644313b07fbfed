/*
 * Checks how players' orders change units, structures and selection lists by building a memory
 * image, running orders on it and reading the raw fields back. Orders enter by two paths: a
 * routine called by name with four register values and a caller's site, or a tagged slot that is
 * filled for a player and then processed. Both paths act on the same records, so a test must place
 * units and structures before it lists them as selected, and must write a slot before processing
 * it. Refusals are checked by the address their error carries, and a slot also by whether its
 * words were cleared or left standing.
 */
#include "input/player_orders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "services/core_routines.hpp"
#include "services/selection_lists.hpp"
#include "services/unit_voices.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/player_records.hpp"
#include "state/screens.hpp"
#include "state/selection_list_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"
#include "support/orders_fixture.hpp"
#include "support/unit_fixture.hpp"
#include "units/traps.hpp"

namespace player_orders_test {

namespace {

using namespace ov_test::orders;
namespace mm = ov_core::memory_map;
namespace orders = ov_core::player_orders;
using ov_core::EngineError;

// Stands for the address the call comes from. A refused name or a refused player must come back
// with exactly this address in its error, so tests compare against it instead of only checking
// that the call failed.
constexpr u32 kSite = 0x401234;

// Fields of the unit record the orders write.

// A world where player 3 is at the machine, so that players 0 to 2 give
// orders without voices.
MemoriaJogo quiet_world() {
  MemoriaJogo m = world();
  sb(m, mm::kLocalPlayer, 3);
  return m;
}

// The site is a parameter because it does more than label errors: EnginInZone reads its fifth
// argument from it. Tests that don't care about it get kSite.
ov_core::Result<u32> call(MemoriaJogo& m, const char* name, orders::Arguments args, u32 site = kSite) {
  return orders::call(m, name, args, site);
}

// Keeps the list's order, so comparing the result also checks where units were inserted. It trusts
// the count word, so it must not be used on a player whose count was set above 255; the test that
// writes 400 reads only the count for that player.
std::vector<u16> selection(const MemoriaJogo& m, u32 player) {
  std::vector<u16> out;
  for (u32 i = 0; i < selection_count(m, player); ++i) out.push_back(selection_entry(m, player, i));
  return out;
}

// --- Names -----------------------------------------------------------------------------

TEST(OrderNames, ANameNobodyAnswersEndsAtTheCallersSite) {
  // These are near misses of real names: "EnginAs" is EnginAsk one letter short, and
  // "SetDeplaceEnginSelectX" is a real name with one letter more. They would be answered if the
  // lookup matched by prefix instead of by the whole name.
  for (const char* name :
       {"Select", "EnginAs", "SetDeplaceEnginSelectionneeX", "SetDeplaceEnginSelectX", "Selection"}) {
    MemoriaJogo m = quiet_world();
    const auto r = call(m, name, {0, 0, 0, 0});
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), EngineError::unported_callee(name, kSite));
  }
}

TEST(OrderNames, TurretRoutinesTakeTheCallersKindInEdxAndTargetInEbx) {
  // Turret 5 of the monsters (no range bonus) at (10, 10); unit 9 of player 1
  // with its home cell three cells away.
  MemoriaJogo m = quiet_world();
  // The turret's owner is 4, yet further down it is player 0 whose selection word names it. The
  // aiming order still goes through, so it follows the selection word and does not compare the
  // owner.
  put_structure(m, 5, 4, 10, cell(10, 10));
  put_unit(m, 9, 1, 2, cell(13, 10));
  // The unit's cell and its next cell agree, so the distance to the turret is three cells
  // whichever of the two the range test reads.
  sw(m, unit(9) + ov_core::unit::kNextCell.offset, cell(13, 10));
  const auto can = call(m, "BatimentPeutAttaquer", {5, 1, 9, 9});
  ASSERT_TRUE(can) << can.error().display();
  // Only the low byte of the answer is compared; the upper bits of the register are left open.
  EXPECT_EQ(*can & 0xFFu, 1u) << "the unit is within 7 cells";
  // The player's selected turret takes the target.
  sw(m, mm::kSelectedStructures, 5);
  // The first value is now the player rather than the turret. Kind 1 and target 9 must arrive in
  // the turret's order type and order unit, and the answer is the address of the turret's record.
  const auto aimed = call(m, "BatimentInitAttaqueSelect", {0, 1, 9, 0});
  ASSERT_TRUE(aimed) << aimed.error().display();
  EXPECT_EQ(*aimed, structure(5));
  EXPECT_EQ(w(m, structure(5) + ov_core::structure::kOrderUnit.offset), 9);
  EXPECT_EQ(b(m, structure(5) + ov_core::structure::kOrderType.offset), 1);
  // The placement test is answered: a structure type past the table is refused.
  EXPECT_EQ(call(m, "BatimentPosable", {22, 0, 0, 0}).error(),
            EngineError::unported_callee("BatimentPosable type past the table", 0x42A002));
}

TEST(OrderNames, QueriesAnswerWithTheirRegisters) {
  MemoriaJogo m = quiet_world();
  put_unit(m, 1, 0, 0, cell(5, 6));
  put_unit(m, 2, 0, 16, cell(5, 6));
  // Units 2 and 4 share type 16 and state 13 and differ in altitude. Raised to 50, unit 4 can be
  // selected, while unit 2 cannot, so the state alone does not decide the answer.
  sb(m, unit(2) + ov_core::unit::kState.offset, 13);
  put_unit(m, 3, 0, 5, cell(5, 6));
  sb(m, unit(3) + ov_core::unit::kState.offset, 14);
  put_unit(m, 4, 0, 16, cell(5, 6));
  sb(m, unit(4) + ov_core::unit::kState.offset, 13);
  sb(m, unit(4) + ov_core::unit::kAltitude.offset, 50);
  struct Case {
    const char* name;
    orders::Arguments args;
    u32 site;
    u32 expected;
  };
  // Unit 1 stands at (5, 6). The box from (5, 6) to (5, 6) holds it because the edges count as
  // inside; a y2 of 5 ends before it; 0x10006 is cut to 6 and holds it again; and a box that
  // starts at x 6 misses it.
  const Case cases[] = {
      // The box's y2 is the fifth argument, which comes in as the site.
      {"EnginInZone", {1, 5, 6, 5}, 6, 1},
      {"EnginInZone", {1, 5, 6, 5}, 5, 0},
      {"EnginInZone", {1, 5, 6, 5}, 0x10006, 1},
      {"EnginInZone", {1, 6, 6, 9}, 9, 0},
      {"EnginSelectionnable", {1, 0, 0, 0}, kSite, 1},
      {"EnginSelectionnable", {2, 0, 0, 0}, kSite, 0},
      {"EnginSelectionnable", {3, 0, 0, 0}, kSite, 0},
      {"EnginSelectionnable", {4, 0, 0, 0}, kSite, 1},
      {"BatimentDeselectionner", {0x102, 0, 0, 0}, kSite, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " site " << c.site);
    const auto r = call(m, c.name, c.args, c.site);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.expected);
  }
  // 0x102 names player 2 by its low byte, which is also the answer expected above. The selected
  // structures are one word per player, so player 2's word is at +4, and 0xFFFF there means no
  // structure is selected.
  EXPECT_EQ(w(m, mm::kSelectedStructures + 4), 0xFFFF);
}

TEST(OrderNames, WorkTestOfTheSelection) {
  struct Case {
    std::vector<u8> types;
    u32 kind;
    u32 expected;
  };
  // The answer is 1 only if the list has a living unit and none of its living units has the wrong
  // type. In these cases kind 0 accepts type 6, kind 1 accepts 5 and 13, and kind 2 accepts 7. One
  // misfit is enough for 0, as {6, 5} shows for kind 0.
  const Case cases[] = {
      {{}, 0, 0},  {{6, 6}, 0, 1}, {{6, 5}, 0, 0}, {{5, 13}, 1, 1}, {{5, 7}, 1, 0},
      {{7}, 2, 1}, {{7}, 3, 0},    {{6}, 1, 0},    {{250}, 0, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = quiet_world();
    std::vector<u16> units;
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      const u16 u = static_cast<u16>(i);
      // 250 is a marker of this table, not a unit type: it places a type 0 unit and puts it in
      // state 4, so that the list is not empty but holds nobody who counts.
      if (c.types[i] == 250) {
        put_unit(m, u, 0, 0);
        sb(m, unit(u) + ov_core::unit::kState.offset, 4);  // dying: skipped, none left
      } else {
        put_unit(m, u, 0, c.types[i]);
      }
      units.push_back(u);
    }
    // Writes player 0's list by hand: the count word first, then one word per unit from +2 on. The
    // count must match the entries written, or the routine would read words that were never set.
    sw(m, mm::kSelectionLists, static_cast<u16>(units.size()));
    for (std::size_t i = 0; i < units.size(); ++i) sw(m, mm::kSelectionLists + 2 + 2 * static_cast<u32>(i), units[i]);
    const auto r = call(m, "EnginTravailSelectionne", {0, c.kind, 0, 0});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.expected) << "kind " << c.kind << " units " << c.types.size();
  }
}

// --- Selection lists -----------------------------------------------------------------------

TEST(OrderSelection, ABoxSelectsTheSameUnitsWhateverTheCornerOrder) {
  const u16 a = cell(10, 10);
  const u16 b = cell(14, 12);
  // All four pairs describe the rectangle from (10, 10) to (14, 12): each diagonal, in both
  // directions. The routine has to sort x and y separately, since in the last two pairs one corner
  // has the smaller x and the other the smaller y.
  const std::pair<u16, u16> corners[] = {{a, b}, {b, a}, {cell(10, 12), cell(14, 10)}, {cell(14, 10), cell(10, 12)}};
  for (const auto& [c1, c2] : corners) {
    MemoriaJogo m = quiet_world();
    put_unit(m, 0, 0, 0, cell(10, 10));  // inside, corner
    put_unit(m, 1, 0, 0, cell(15, 11));  // outside
    put_unit(m, 2, 0, 3, cell(15, 13));  // 2 x 2: its cell (14, 12) lies inside
    put_unit(m, 3, 0, 0, cell(16, 13));  // one-cell unit: outside
    put_unit(m, 4, 1, 0, cell(12, 11));  // another player's
    put_unit(m, 5, 0, 0, cell(12, 11));
    sb(m, unit(5) + ov_core::unit::kPlaced.offset, 0);  // not selectable
    put_unit(m, 6, 0, 26, cell(12, 11));                // no type a box holds
    put_unit(m, 7, 0, 0, cell(12, 11));
    sb(m, unit(7) + ov_core::unit::kState.offset, 4);  // dying
    put_unit(m, 8, 0, 0, cell(30, 30));                // selected before, outside: dropped
    set_selection(m, 0, {8});
    sb(m, unit(8) + ov_core::unit::kSelected.offset, 1);
    const auto r = call(m, "SelectionEngin", {0, c1, c2, 0});
    ASSERT_TRUE(r) << r.error().display();
    // Unit 8 was the only entry before the call, so its absence shows that a box replaces the
    // selection instead of adding to it. The new entries come in index order.
    EXPECT_EQ(selection(m, 0), (std::vector<u16>{0, 2}));
    // The helper needs its full name here because the local cell b hides it.
    EXPECT_EQ(ov_test::orders::b(m, unit(0) + ov_core::unit::kSelected.offset), 1);
    EXPECT_EQ(ov_test::orders::b(m, unit(8) + ov_core::unit::kSelected.offset), 0);
  }
}

TEST(OrderSelection, AListHoldsTheFirst255UnitsByIndex) {
  MemoriaJogo m = quiet_world();
  // Forty units to a row starting at row 1 puts the 300 units in rows 1 to 8, all inside the box
  // from (0, 0) to (63, 63). It is therefore the size of the list that leaves out units 255 to
  // 299, not their position.
  for (u16 u = 0; u < 300; ++u) put_unit(m, u, 0, 0, cell(u % 40, 1 + u / 40));
  ASSERT_TRUE(call(m, "SelectionEngin", {0, cell(0, 0), cell(63, 63), 0}));
  EXPECT_EQ(selection_count(m, 0), 255);
  EXPECT_EQ(selection_entry(m, 0, 254), 254);
  EXPECT_EQ(b(m, unit(254) + ov_core::unit::kSelected.offset), 1);
  // A unit that found no room must not be flagged as selected, or its flag would disagree with the
  // list. The count of player 1 is checked next because that list follows directly, and an entry
  // too many would land in it.
  EXPECT_EQ(b(m, unit(255) + ov_core::unit::kSelected.offset), 0);
  EXPECT_EQ(selection_count(m, 1), 0);
}

// A count word above the list's 255 entries would shift the next player's
// list and count as this player's units.
TEST(OrderSelection, ACountAboveTheListTouchesOnlyTheList) {
  MemoriaJogo m = quiet_world();
  put_unit(m, 1, 0, 0);
  put_unit(m, 9, 1, 0);
  set_selection(m, 1, {9, 9, 9});
  const u32 list = mm::kSelectionLists;
  sw(m, list, 400);
  // Every entry names unit 1, so the removal below has a match at the first position and has to
  // shift the rest of the list down. A shift that trusted the count of 400 would pull words of the
  // next list into this one.
  for (u32 i = 0; i < 255; ++i) sw(m, list + ov_core::selection_list::kUnits.entry<0>().offset + 2 * i, 1);
  ASSERT_TRUE(call(m, "RetireSelectionEngin", {1, 0, 0, 0}));
  // The count is taken as 255 and only one entry is removed although all of them name unit 1,
  // which leaves 254.
  EXPECT_EQ(selection_count(m, 0), 254);
  EXPECT_EQ(selection(m, 1), (std::vector<u16>{9, 9, 9}));
  // The list is full: nothing more is added.
  sw(m, list, 400);
  ASSERT_TRUE(call(m, "SelectionAddEngin", {1, 0, 0, 0}));
  // Adding to a full list writes nothing at all: even the excessive count word stays at 400
  // instead of being corrected.
  EXPECT_EQ(selection_count(m, 0), 400);
  EXPECT_EQ(selection(m, 1), (std::vector<u16>{9, 9, 9}));
}

TEST(OrderSelection, AddRemoveAndDeselect) {
  MemoriaJogo m = quiet_world();
  put_unit(m, 1, 0, 0);
  put_unit(m, 2, 0, 0);
  put_unit(m, 3, 1, 0);
  put_unit(m, 4, 0, 0);
  // Strict adding takes living, selectable, unselected units of the player.
  EXPECT_EQ(*call(m, "EnginAddSelection", {1, 0, 0, 0}), 1u);
  // Unit 1 is already selected, so it is not added a second time, as the list compared further
  // down shows. The answer is still 1, and the refused unit 3 of player 1 likewise answers 3: the
  // result is the unit number and does not tell whether it was added.
  EXPECT_EQ(*call(m, "EnginAddSelection", {1, 0, 0, 0}), 1u);
  EXPECT_EQ(*call(m, "EnginAddSelection", {3, 0, 0, 0}), 3u);
  ASSERT_TRUE(call(m, "SelectionAddEngin", {3, 0, 0, 0}));  // not strict: any unit
  ASSERT_TRUE(call(m, "EnginAddSelection", {2, 0, 0, 0}));
  ASSERT_TRUE(call(m, "EnginAddSelection", {4, 0, 0, 0}));
  EXPECT_EQ(selection(m, 0), (std::vector<u16>{1, 3, 2, 4}));
  // Removing shifts the later entries down.
  ASSERT_TRUE(call(m, "RetireSelectionEngin", {3, 0, 0, 0}));
  EXPECT_EQ(selection(m, 0), (std::vector<u16>{1, 2, 4}));
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kSelected.offset), 0);
  // "DeselectionEngin" takes a unit out of its owner's list.
  EXPECT_EQ(*call(m, "DeselectionEngin", {2, 0, 0, 0}), unit(2));
  EXPECT_EQ(selection(m, 0), (std::vector<u16>{1, 4}));
  // Deselection empties the list and disarms the input.
  sw(m, mm::kSelectedStructures, 5);
  sw(m, mm::kInputMode, 3);
  sb(m, mm::kBoxSelection, 1);
  EXPECT_EQ(*call(m, "Deselection", {0, 0, 0, 0}), 0u);
  EXPECT_EQ(selection_count(m, 0), 0);
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kSelected.offset), 0);
  EXPECT_EQ(w(m, mm::kSelectedStructures), 0xFFFF);
  EXPECT_EQ(w(m, mm::kInputMode), 0);
  EXPECT_EQ(b(m, mm::kBoxSelection), 0);
  EXPECT_EQ(b(m, mm::kArmedValue), 0xFF);
  EXPECT_EQ(b(m, mm::kPanelRedraw), 1);
}

TEST(OrderSelection, PlayersWithoutASelectionListAreRefused) {
  // These routines take the player as their first value, and 4 is the first number without a list.
  // The error has to carry the caller's site, not an address inside the routine.
  for (const char* name : {"SelectionEngin", "Deselection", "DeSelectionGroupe", "SetDeplaceEnginSelect",
                           "SetMineEnginSelect", "EnginTravailSelectionne", "BatimentDeselectionner"}) {
    MemoriaJogo m = quiet_world();
    const auto r = call(m, name, {4, 0, 0, 0});
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().kind(), EngineError::Kind::UnportedCallee) << name;
    EXPECT_EQ(r.error().address(), kSite) << name;
  }
  MemoriaJogo m = quiet_world();
  put_unit(m, 1, 0, 0);
  // For these two the first value is the unit and the player comes second, so the refused number
  // moves to the second place.
  EXPECT_FALSE(call(m, "EnginAddSelection", {1, 4, 0, 0}));
  EXPECT_FALSE(call(m, "RetireSelectionEngin", {1, 5, 0, 0}));
}

// --- Structures ------------------------------------------------------------------------------

TEST(OrderStructures, AStructureIsSelectedByWhatItsBagHolds) {
  struct Case {
    const char* what;
    u8 type;
    u8 status;
    std::vector<u8> bag;  // unit types in the bag
    u8 owner;
    bool selected;
  };
  // Type 12 needs neither an occupant nor a status. For the others the bag decides: type 21 is
  // selected with a unit of type 0 or 9 inside, type 2 with type 0 but not 12, type 5 with type 9
  // but not 0. The mixed bag {9, 11} shows that one fitting unit is enough.
  const Case cases[] = {
      {"type 12 always", 12, 0, {}, 0, true},
      {"status 0", 2, 0, {9}, 0, false},
      {"type 21 with a soldier", 21, 1, {0}, 0, true},
      {"type 21 with a colonist only is not tried for colonists", 21, 1, {9, 11}, 0, true},
      {"type 21 with machines only", 21, 1, {11, 3, 25}, 0, false},
      {"type 2 with a soldier", 2, 1, {0}, 0, true},
      {"type 2 with a machine", 2, 1, {12}, 0, false},
      {"type 5 with a colonist", 5, 1, {9}, 0, true},
      {"type 5 with a soldier", 5, 1, {0}, 0, false},
      {"empty", 5, 1, {}, 0, false},
      {"a neutral structure has nobody to select it", 12, 1, {}, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = quiet_world();
    put_structure(m, 5, c.owner, c.type);
    sb(m, structure(5) + ov_core::structure::kStatus.offset, c.status);
    const u32 bag = structure(5) + ov_core::structure::kBag.offset;
    // The capacity is the number of places to look through. A place is a code byte and a value
    // word at the same index, and a place left at code 0 is empty, so both must be written for an
    // occupant to count.
    sw(m, bag + ov_core::bag::kCapacity.offset, 30);
    for (std::size_t i = 0; i < c.bag.size(); ++i) {
      const u16 u = static_cast<u16>(20 + i);
      put_unit(m, u, c.owner, c.bag[i]);
      sw(m, bag + ov_core::bag::kValues.offset + 2 * static_cast<u32>(i), u);
      sb(m, bag + ov_core::bag::kCodes.offset + static_cast<u32>(i), 1);
    }
    ASSERT_TRUE(call(m, "BatimentSelection", {5, 0, 0, 0}));
    // Owner 200 has no word in the selected structures, and an index from it would reach far past
    // them. For the neutral structure the test therefore asks only that the call succeeds.
    if (c.owner < 4) {
      EXPECT_EQ(w(m, mm::kSelectedStructures + 2 * c.owner), c.selected ? 5 : 0xFFFF);
    }
  }
}

TEST(OrderStructures, ABagCapacityAboveThirtyReadsOnlyTheBag) {
  MemoriaJogo m = quiet_world();
  put_structure(m, 5, 0, 5);
  const u32 bag = structure(5) + ov_core::structure::kBag.offset;
  sw(m, bag + ov_core::bag::kCapacity.offset, 40);
  // Past the thirty codes lies the bag's load word and the rest of the record.
  sb(m, bag + ov_core::bag::kCodes.offset + 30, 1);
  put_unit(m, 0, 0, 9);
  // With a capacity of 40 but only thirty places in the record, a scan that followed the capacity
  // would come to index 30 and find a code of 1 that looks like an occupant. The answer must be
  // false because the scan stops after the thirtieth place.
  EXPECT_FALSE(*ov_core::selection::bag_has(m, bag, 0));
}

TEST(OrderStructures, StructureIndicesPastTheTableAreRefused) {
  MemoriaJogo m = quiet_world();
  // 1000 lies past the structure table, while 300 is used as a valid number further down. The
  // refusal names the caller's site.
  const auto r = call(m, "BatimentSelection", {1000, 0, 0, 0});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().address(), kSite);
}

// --- Orders of units ------------------------------------------------------------------------

TEST(OrderUnits, AttackOrders) {
  struct Case {
    u8 type;
    u8 kind;
    u16 target;
    bool attacks;
  };
  // The attacker is unit 1. Kind 1 aims at a unit, and a unit may not attack itself, so target 1
  // is refused; kind 3 aims at a structure and kind 5 at a cell; kind 2 is not attacked by this
  // order. Types 5, 7 and 13 refuse whatever the target, while types 0 and 8 accept.
  const Case cases[] = {
      {0, 1, 7, true},  {0, 1, 1, false}, {0, 3, 2, true},   {0, 5, cell(3, 3), true}, {0, 2, 7, false},
      {5, 1, 7, false}, {7, 3, 2, false}, {13, 5, 9, false}, {8, 1, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " kind " << int{c.kind});
    MemoriaJogo m = quiet_world();
    put_unit(m, 1, 0, c.type);
    put_unit(m, 7, 2, 0);
    const auto r = call(m, "SetAttaqueEngin", {1, c.kind, c.target, 0});
    ASSERT_TRUE(r) << r.error().display();
    // A refused attack answers with the record's address just as an accepted one does, so callers
    // can only learn the outcome from the unit's state and target fields. A refusal must leave
    // both target fields at 0.
    EXPECT_EQ(*r, unit(1));
    EXPECT_EQ(b(m, unit(1) + ov_core::unit::kState.offset) == 1, c.attacks);
    EXPECT_EQ(b(m, unit(1) + ov_core::unit::kTargetKind.offset), c.attacks ? c.kind : 0);
    EXPECT_EQ(w(m, unit(1) + ov_core::unit::kTarget.offset), c.attacks ? c.target : 0);
  }
  // The same attack again answers 1 and changes nothing.
  MemoriaJogo m = quiet_world();
  put_unit(m, 1, 0, 0);
  ASSERT_TRUE(call(m, "SetAttaqueEngin", {1, 1, 7, 0}));
  // The 9 is a mark in a field that belongs to a running attack. It is still there after the
  // second call, which shows that a repeated order returns before it rewrites the unit and does
  // not restart the attack.
  sb(m, unit(1) + ov_core::unit::kAttackPhase.offset, 9);
  EXPECT_EQ(*call(m, "SetAttaqueEngin", {1, 1, 7, 0}), 1u);
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kAttackPhase.offset), 9);
}

TEST(OrderUnits, BuildOrdersFindTheWorkCellAndQueueWalls) {
  MemoriaJogo m = quiet_world();
  // Structure type 3: 4 x 3 cells, offset 0x202.
  sw(m, mm::kStructureTypes + ov_core::structure_type::kSize * 3 + ov_core::structure_type::kWidth.offset, 4);
  sw(m, mm::kStructureTypes + ov_core::structure_type::kSize * 3 + ov_core::structure_type::kHeight.offset, 3);
  put_unit(m, 1, 0, 7);
  ASSERT_TRUE(call(m, "SetEnginConstruitBatiment", {1, 3, cell(20, 20), 0}));
  // 20 + 2 - 1 - 2 = 19, 20 + 2 - 1 - 2 = 19.
  EXPECT_EQ(w(m, unit(1) + ov_core::unit::kWorkSite.offset), cell(19, 19));
  EXPECT_EQ(w(m, unit(1) + ov_core::unit::kDestination.offset), cell(19, 19));
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kState.offset), 11);
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kBuildType.offset), 3);
  // A wall keeps its cell; a second wall order only queues the cell, up to ten.
  put_unit(m, 2, 0, 7);
  ASSERT_TRUE(call(m, "SetEnginConstruitBatiment", {2, 9, cell(5, 5), 0}));
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kWorkSite.offset), cell(5, 5));
  // Twelve more cells are ordered, (6, 5) to (17, 5), and each call succeeds. The queue takes the
  // first ten; (16, 5) and (17, 5) are dropped without an error. The last entry kept is at +18,
  // the tenth word, and holds (15, 5).
  for (u32 i = 0; i < 12; ++i) ASSERT_TRUE(call(m, "SetEnginConstruitBatiment", {2, 9, cell(6 + i, 5), 0}));
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kQueued.offset), 10);
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kQueue.entry<0>().offset), cell(6, 5));
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kQueue.entry<0>().offset + 18), cell(15, 5));
  // The queued cells must not disturb the wall already being worked on.
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kWorkSite.offset), cell(5, 5));
  // A structure type past the type table is refused.
  put_unit(m, 3, 0, 7);
  EXPECT_FALSE(call(m, "SetEnginConstruitBatiment", {3, 22, cell(5, 5), 0}));
}

TEST(OrderUnits, SelectionLoops) {
  MemoriaJogo m = quiet_world();
  // Any value other than 0 would do: it lets the attack below show which units had their order
  // frame stamped.
  sd(m, mm::kFrameCounter, 77);
  put_unit(m, 1, 0, 7, cell(3, 3));
  put_unit(m, 2, 0, 0, cell(4, 3));
  put_unit(m, 3, 1, 6, cell(5, 3));  // another player's unit in the list
  put_unit(m, 4, 0, 6, cell(6, 3));
  sb(m, unit(4) + ov_core::unit::kState.offset, 0);  // dead
  // The list mixes a type 7 unit, a soldier, another player's unit and a dead one on purpose, so
  // that each loop shows whom it skips. The orders that follow run on the same world, so a state
  // checked later has to be read as the result of the order just before it.
  set_selection(m, 0, {1, 2, 3, 4});
  // Building: only type 7 takes the order.
  const auto built = call(m, "SetConstruitBatimentSelect", {0, 9, cell(8, 8), 0});
  ASSERT_TRUE(built) << built.error().display();
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kState.offset), 11);
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kState.offset), kAlive);
  // Mining: the cell below the given one; own units only.
  ASSERT_TRUE(call(m, "SetMineEnginSelect", {0, cell(8, 8), 0, 0}));
  EXPECT_EQ(w(m, unit(1) + ov_core::unit::kWorkSite.offset), cell(8, 9));
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kState.offset), 5);
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kState.offset), kAlive);
  // The depot goes to every living unit of the list, whoever owns it.
  ASSERT_TRUE(call(m, "SetDepotEnginSelect", {0, 0x1234, 0x5678, 0x1FF}));
  // The mode 0x1234 is cut to its low byte 0x34, the depot 0x5678 is stored whole, and the kind
  // 0x1FF is cut to 0xFF although its field is read as a word. Unit 3 belongs to player 1 and is
  // still changed; the dead unit 4 is not.
  for (u16 u : {u16{1}, u16{2}, u16{3}}) {
    EXPECT_EQ(b(m, unit(u) + ov_core::unit::kWorkMode.offset), 0x34);
    EXPECT_EQ(w(m, unit(u) + ov_core::unit::kDepot.offset), 0x5678);
    EXPECT_EQ(w(m, unit(u) + ov_core::unit::kResourceKind.offset), 0xFF);
  }
  EXPECT_EQ(w(m, unit(4) + ov_core::unit::kDepot.offset), 0);
  // Transport ignores the owner.
  ASSERT_TRUE(call(m, "SetTransporteEnginSelect", {0, cell(9, 9), 0, 0}));
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kState.offset), 18);
  // Attack stamps the frame.
  ASSERT_TRUE(call(m, "SetAttaqueEnginSelect", {0, 5, cell(9, 9), 0}));
  EXPECT_EQ(d(m, unit(2) + ov_core::unit::kOrderFrame.offset), 77u);
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kState.offset), 1);
  // Unlike the depot and transport orders, the attack checks the owner: player 1's unit gets no
  // stamp.
  EXPECT_EQ(d(m, unit(3) + ov_core::unit::kOrderFrame.offset), 0u);
  // Moving.
  ASSERT_TRUE(call(m, "SetDeplaceEnginSelect", {0, cell(12, 12), 0, 0}));
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kDestination.offset), cell(12, 12));
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kState.offset), 2);
}

// --- Voices ----------------------------------------------------------------------------------

TEST(OrderVoices, VolumeByDistanceToTheMiddleOfTheView) {
  // The view is 20 x 14 cells at (10, 10): its middle is (20, 17).
  struct Case {
    ov_core::i32 dx, dy;
    u32 volume;
  };
  // The steps follow the straight distance, and the cases sit on either side of each one. In dx*dx
  // + dy*dy, 145 gives 256 and 146 gives 180; 298 gives 180 and 305 gives 100; 596 gives 100 and
  // 601 gives silence. The last case shows that only the size of the offsets matters, not their
  // sign.
  const Case cases[] = {{0, 0, 256},  {12, 1, 256},  {11, 5, 180}, {17, 3, 180},
                        {17, 4, 100}, {20, 14, 100}, {24, 5, 0},   {-12, -1, 256}};
  MemoriaJogo m = quiet_world();
  for (const Case& c : cases) {
    const u16 at = cell(static_cast<u32>(20 + c.dx), static_cast<u32>(17 + c.dy));
    EXPECT_EQ(*ov_core::unit_voices::volume(m, at), c.volume) << c.dx << ", " << c.dy;
  }
  // A unit's voice is halved unless it is a selected unit of the local player.
  put_unit(m, 1, 3, 0, cell(20, 17));
  EXPECT_EQ(*ov_core::unit_voices::unit_volume(m, 1), 128u);
  sb(m, unit(1) + ov_core::unit::kSelected.offset, 1);
  EXPECT_EQ(*ov_core::unit_voices::unit_volume(m, 1), 256u);
  put_unit(m, 2, 0, 0, cell(20, 17));
  sb(m, unit(2) + ov_core::unit::kSelected.offset, 1);
  EXPECT_EQ(*ov_core::unit_voices::unit_volume(m, 2), 128u);
}

TEST(OrderVoices, OnlyDiscoveredUnitsOfTheLocalPlayersOrdersSpeak) {
  // Machines and type 10 alone give no voice.
  MemoriaJogo m = world();
  capture_sounds(m);
  put_unit(m, 1, 0, 11, cell(5, 5));
  put_unit(m, 2, 0, 10, cell(5, 5));
  ASSERT_TRUE(call(m, "SelectionEngin", {0, cell(0, 0), cell(9, 9), 0}));
  EXPECT_TRUE(sounds(m).empty());
  // A soldier answers, at the volume of its cell (selected, the local player's).
  put_unit(m, 3, 0, 0, cell(6, 6));
  ASSERT_TRUE(call(m, "SelectionEngin", {0, cell(0, 0), cell(9, 9), 0}));
  // One recorded call of eight numbers. The fifth is an address 260 bytes into the record of unit
  // 3, which ties the voice to the soldier and not to units 1 or 2 in the same box.
  const std::vector<std::array<u32, 8>> voice = {{0x440DE7, 1, 80, 0x800, unit(3) + 260, 0, 1, 100}};
  EXPECT_EQ(sounds(m), voice);
  // Undiscovered by the local player: silent.
  sb(m, kDiscovery + cell(6, 6), 0x10);
  ASSERT_TRUE(call(m, "SelectionEngin", {0, cell(0, 0), cell(9, 9), 0}));
  // The recorded sounds add up over the whole test, so finding the same single entry again means
  // that the last call added none. The check after the other player's box works the same way.
  EXPECT_EQ(sounds(m), voice);
  // Another player's box: silent.
  put_unit(m, 4, 1, 0, cell(7, 7));
  ASSERT_TRUE(call(m, "SelectionEngin", {1, cell(0, 0), cell(9, 9), 0}));
  EXPECT_EQ(sounds(m), voice);
}

}  // namespace

namespace {

TEST(OrderNames, EveryOrderRoutineIsAnswered) {
  const char* names[] = {
      "EnginAsk",
      "EnginInZone",
      "Deselection",
      "SelectionEngin",
      "SetAttaqueEngin",
      "SetRecolteEngin",
      "BatimentPosable",
      "DeselectionEngin",
      "SelectionAddEngin",
      "DeSelectionGroupe",
      "EnginAddSelection",
      "BatimentSelection",
      "SetTransporteEngin",
      "SetMineEnginSelect",
      "EnginSelectionnable",
      "SetDepotEnginSelect",
      "EnginGetCentreGroupe",
      "RetireSelectionEngin",
      "BatimentPeutAttaquer",
      "SetDechargeCaveEngin",
      "SetRamasseEnginSelect",
      "SetDeplaceEnginSelect",
      "SetRecolteEnginSelect",
      "SetAttaqueEnginSelect",
      "BatimentDeselectionner",
      "EnginTravailSelectionne",
      "SetTransporteEnginSelect",
      "BatimentInitAttaqueSelect",
      "SetEnginConstruitBatiment",
      "SetDechargeCaveEnginSelect",
      "SetConstruitBatimentSelect",
  };
  // The lookup goes through the shared registry under the Orders provider, so this also fails if
  // the routines exist but were never registered there.
  for (const char* name : names) {
    const auto answer = ov_core::frame::registry().find(ov_core::frame::Provider::Orders, name);
    EXPECT_NE(answer.routine, nullptr) << name;
  }
  // The loop catches a listed name that has no routine; this count catches a routine that is
  // missing from the list, so a new order routine has to be added above as well.
  EXPECT_EQ(orders::routines().routines.size(), std::size(names));
}

// --- Order slots -----------------------------------------------------------------------------

constexpr u32 kSlot0 = ov_test::kFixtureOrderSlots;

// Slots are 16 bytes apart, one per player: the tag word first, then four words. The rest of the
// slot is not written.
void put_order(MemoriaJogo& m, u32 player, u16 tag, std::array<u16, 4> words) {
  const u32 slot = kSlot0 + 16 * player;
  sw(m, slot, tag);
  for (u32 i = 0; i < 4; ++i) sw(m, slot + ov_core::order_slot::kWords.offset + 2 * i, words[i]);
}

// Reads the tag and the four words as one array, so a single comparison tells whether the order
// was cleared (all zero) or is still waiting as it was written.
std::array<u16, 5> slot_words(const MemoriaJogo& m, u32 player) {
  std::array<u16, 5> out{};
  for (u32 i = 0; i < 5; ++i) out[i] = w(m, kSlot0 + 16 * player + 2 * i);
  return out;
}

// One order and its expected outcome. The defaults describe an order that succeeds with no rules
// set, so a row gives the last fields only when it differs; error_address has meaning only when
// done is false.
struct TagCase {
  const char* what;
  u16 tag;
  std::array<u16, 4> words;
  u32 rules = 0;
  bool done = true;       // the slot is carried out and cleared
  u32 error_address = 0;  // otherwise the UnportedCallee's address
};

// Player 1 (not at the machine) with units 1 (soldier) and 2 (harvester)
// selected, structure 5 selected.
MemoriaJogo order_world() {
  MemoriaJogo m = quiet_world();
  ov_core::player::Runtime runtime;
  m.attach_runtime(runtime);
  put_unit(m, 1, 1, 0, cell(3, 3));
  put_unit(m, 2, 1, 6, cell(4, 3));
  put_unit(m, 3, 1, 14, cell(5, 3));
  sb(m, unit(3) + ov_core::unit::kState.offset, 0);  // a dead trapper
  put_unit(m, 6, 1, 0, cell(9, 9));
  set_selection(m, 1, {1, 2, 3});
  // The flags are set by hand to match the list for the two living units. The dead unit 3 stays in
  // the list without a flag, which the deselection tests depend on.
  sb(m, unit(1) + ov_core::unit::kSelected.offset, 1);
  sb(m, unit(2) + ov_core::unit::kSelected.offset, 1);
  put_structure(m, 5, 1, 12);
  sw(m, mm::kSelectedStructures + 2, 5);
  // The players' resource stocks, for the orders that pay or refund.
  EXPECT_TRUE(m.declare(mm::kPlayerStock, ov_core::Bytes(32 * 5, 0)));
  return m;
}

TEST(OrderSlots, EveryTagIsCarriedOutOrEndsAtItsHandler) {
  // Many rows are orders with nothing to act on, and those must succeed and clear the slot too.
  // Only an argument that cannot be resolved ends in an error: structure 1000 stops at the address
  // of the tag's own handler, and carrier 0xFFFF at a separate address.
  const TagCase cases[] = {
      {"no order", 0, {0, 0, 0, 0}},
      {"select a box", 1, {cell(0, 0), cell(9, 9), 0, 0}},
      {"select a structure", 2, {5, 0, 0, 0}},
      {"deselect", 3, {0, 0, 0, 0}},
      {"build", 4, {0x103, cell(7, 7), 0, 0}},
      {"move", 5, {cell(12, 12), 0, 0, 0}},
      {"mine", 6, {cell(12, 12), 1, 2, 3}},
      {"harvest", 7, {cell(12, 12), 1, 2, 3}},
      {"transport", 8, {cell(12, 12), 1, 2, 3}},
      {"unload a unit with nobody aboard", 9, {1, 1, 0, 0}},
      {"unload nobody's carrier", 9, {0xFFFF, 1, 0, 0}, 0, false, 0x4446DA},
      {"sell another player's structure", 10, {7, 0, 0, 0}},
      {"store a group", 11, {3, 0, 0, 0}},
      {"recall a group", 12, {3, 0, 0, 0}},
      {"menu of a player not at the machine", 13, {0, 0, 0, 0}},
      {"attack with a selected structure", 14, {1, 6, 0, 0}},
      {"upgrade a structure of a type that cannot be", 15, {0, 0, 0, 0}},
      {"board", 16, {1, 6, 0, 0}},
      {"neither board nor enter", 16, {2, 6, 0, 0}},
      {"enter", 16, {3, 5, 0, 0}},
      {"enter a structure past the table", 16, {3, 1000, 0, 0}, 0, false, handler(16)},
      {"recruit in a structure that does not recruit", 17, {4, 0, 0, 0}},
      {"pick up", 18, {cell(12, 12), 0, 0, 0}},
      {"unload at a cave", 19, {5, 1, 2, 3}},
      {"repair a target of kind 5", 20, {5, 0, 0, 0}},
      {"wounded enter with nobody wounded", 21, {5, 0, 0, 0}},
      {"cast with no caster selected", 22, {1, 1, 2, 0}},
      {"market: the order that does nothing", 30, {0, 0, 0, 0}},
      {"no trapper alive", 32, {cell(1, 1), 0, 0, 0}},
      {"release a housed unit of a type-12 structure", 33, {0, 0, 0, 0}},
      {"theft from structure 5", 34, {0, 5, 2, 0}},
      {"theft of a structure past the table", 34, {0, 1000, 2, 0}, 0, false, handler(34)},
      {"add a unit", 36, {6, 0, 0, 0}},
      {"fatigue", 37, {0, 0, 0, 0}},
      {"an alliance answer of a player to itself", 38, {1, 1, 0, 0}},
      {"nova of a structure without one ready", 39, {cell(3, 3), 0, 0, 0}},
      {"queue without the rule", 40, {cell(12, 12), 0, 0, 0}},
      {"queue under the rule", 40, {cell(12, 12), 0, 0, 0}, 2},
      {"no handler", 41, {1, 2, 3, 4}},
      {"no handler", 0xFFFF, {1, 2, 3, 4}},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << ": " << c.what);
    MemoriaJogo m = order_world();
    m.set_rules(c.rules);
    put_order(m, 1, c.tag, c.words);
    // Kept so that a refused order can be compared word for word: processing must not clear or
    // change a slot it could not carry out.
    const auto before = slot_words(m, 1);
    const auto r = orders::process(m, 1);
    if (!c.done) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind(), EngineError::Kind::UnportedCallee);
      EXPECT_EQ(r.error().address(), c.error_address) << r.error().display();
      EXPECT_EQ(slot_words(m, 1), before);
      continue;
    }
    ASSERT_TRUE(r) << r.error().display();
    // The answer is the address of the slot that was processed, here player 1's, 16 bytes past the
    // first.
    EXPECT_EQ(*r, kSlot0 + 16);
    EXPECT_EQ(slot_words(m, 1), (std::array<u16, 5>{}));
    // Every order but "no order" is logged with its handler.
    const auto& events = m.runtime()->events;
    std::size_t logged = 0;
    for (const auto& e : events) {
      if (e.kind() != ov_core::player::event_kind::kOrderSlot) continue;
      ++logged;
      EXPECT_EQ(e.site(), 0x45EDC0u);
      EXPECT_EQ(e.data(0), 1u);
      EXPECT_EQ(e.data(1), c.tag);
      // The logged values pack two slot words each, the lower one first. Selecting structure 5 has
      // tag 2 and first word 5, so it is logged as 2 | 5 << 16, which is 0x50002. The fourth word
      // stands alone in the next value but one.
      EXPECT_EQ(e.data(2), c.tag | u32{c.words[0]} << 16);
      EXPECT_EQ(e.data(3), c.words[1] | u32{c.words[2]} << 16);
      EXPECT_EQ(e.data(4), c.words[3]);
      // Only tags below 40 have an entry in the handler table. Tags 40, 41 and 0xFFFF are logged
      // with one common address, even though 40 can do something under its rule.
      EXPECT_EQ(e.data(5), c.tag < 40 ? handler(c.tag) : 0x45F2DEu);
    }
    EXPECT_EQ(logged, c.tag == 0 ? 0u : 1u);
  }
}

TEST(OrderSlots, WhatTheTagsDo) {
  {  // Selecting anything first drops the selected structure. Legacy
     // behaviour: deselecting walks the living units, so the dead unit 3 stays
     // in the list.
    MemoriaJogo m = order_world();
    put_order(m, 1, 1, {cell(3, 3), cell(3, 3), 0, 0});
    ASSERT_TRUE(orders::process(m, 1));
    // The list starts as {1, 2, 3}. Deselecting takes out the living 1 and 2, so 3 moves to the
    // front; the box around (3, 3) then adds unit 1 behind it.
    EXPECT_EQ(selection(m, 1), (std::vector<u16>{3, 1}));
    EXPECT_EQ(w(m, mm::kSelectedStructures + 2), 0xFFFF);
  }
  {  // Adding a unit drops the structure and keeps the units.
    MemoriaJogo m = order_world();
    put_order(m, 1, 36, {6, 0, 0, 0});
    ASSERT_TRUE(orders::process(m, 1));
    EXPECT_EQ(selection(m, 1), (std::vector<u16>{1, 2, 3, 6}));
    EXPECT_EQ(w(m, mm::kSelectedStructures + 2), 0xFFFF);
  }
  {  // Without a selected structure the selection attacks.
    MemoriaJogo m = order_world();
    sw(m, mm::kSelectedStructures + 2, 0xFFFF);
    // The kind 0x101 counts by its low byte, 1, so word 2 is a unit number. The target is one of
    // the player's own units, and the attack is accepted all the same.
    put_order(m, 1, 14, {0x101, 6, 0, 0});
    ASSERT_TRUE(orders::process(m, 1));
    EXPECT_EQ(ov_test::orders::b(m, unit(1) + ov_core::unit::kState.offset), 1);
    EXPECT_EQ(w(m, unit(1) + ov_core::unit::kTarget.offset), 6);
  }
  {  // Harvest, then the depot step.
    MemoriaJogo m = order_world();
    // One order does both steps: word 1 becomes the work site, and words 2 to 4 go on to the depot
    // order, which keeps only the low byte of the mode and of the resource kind but the whole
    // depot word.
    put_order(m, 1, 7, {cell(12, 12), 0x1FF, 0x2345, 0x1FF});
    ASSERT_TRUE(orders::process(m, 1));
    EXPECT_EQ(w(m, unit(2) + ov_core::unit::kWorkSite.offset), cell(12, 12));
    EXPECT_EQ(ov_test::orders::b(m, unit(2) + ov_core::unit::kWorkMode.offset), 0xFF);
    EXPECT_EQ(w(m, unit(2) + ov_core::unit::kDepot.offset), 0x2345);
    EXPECT_EQ(w(m, unit(2) + ov_core::unit::kResourceKind.offset), 0xFF);
  }
  {  // The group digit of word 1 stores and recalls a group.
    MemoriaJogo m = order_world();
    put_order(m, 1, 11, {0x104, 0, 0, 0});
    ASSERT_TRUE(orders::process(m, 1));
    EXPECT_EQ(ov_test::orders::b(m, unit(1) + ov_core::unit::kSelectionGroup.offset), 4);
    EXPECT_EQ(ov_test::orders::b(m, unit(6) + ov_core::unit::kSelectionGroup.offset), 0);
    // The selection is emptied between storing and recalling, so that units 1 and 2 can only come
    // back through their group number. Unit 3 is dead and is not removed, which is why it leads
    // the recalled list.
    put_order(m, 1, 3, {0, 0, 0, 0});
    ASSERT_TRUE(orders::process(m, 1));
    put_order(m, 1, 12, {4, 0, 0, 0});
    ASSERT_TRUE(orders::process(m, 1));
    EXPECT_EQ(selection(m, 1), (std::vector<u16>{3, 1, 2}));
  }
  {  // Boarding: the living own units of the selection head for the transport.
    MemoriaJogo m = order_world();
    put_unit(m, 7, 2, 0, cell(1, 2));
    // Units 3 (dead) and 7 (another player's) stand between the two that may board, so the loop
    // has to pass over them and go on instead of stopping.
    set_selection(m, 1, {1, 3, 7, 2});
    put_order(m, 1, 16, {1, 6, 0, 0});
    ASSERT_TRUE(orders::process(m, 1));
    for (u16 u : {u16{1}, u16{2}}) {
      EXPECT_EQ(ov_test::orders::b(m, unit(u) + ov_core::unit::kState.offset), 13);
      EXPECT_EQ(w(m, unit(u) + ov_core::unit::kDestination.offset), cell(9, 9));
      EXPECT_EQ(w(m, unit(u) + ov_core::unit::kTarget.offset), 6);
      // 0xFFFF says that the unit is heading for a carrier and not for a structure; the carrier's
      // number is in the target field.
      EXPECT_EQ(w(m, unit(u) + ov_core::unit::kTargetStructure.offset), 0xFFFF);
    }
    EXPECT_EQ(ov_test::orders::b(m, unit(7) + ov_core::unit::kState.offset), kAlive);
    EXPECT_EQ(ov_test::orders::b(m, unit(3) + ov_core::unit::kState.offset), 0);
  }
  {  // A legacy handler for the empty tag is not reproduced.
    MemoriaJogo m = order_world();
    // Replaces entry 0 of the handler table. Processing an empty slot then fails and names the
    // address it found there, so the entry is examined even when no order is waiting.
    sd(m, mm::kOrderHandlers, 0x45E777);
    const auto r = orders::process(m, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::unported_callee("ProcessInputGame tag", 0x45E777));
  }
  {  // Players above 3 have no selection to order.
    MemoriaJogo m = order_world();
    EXPECT_FALSE(orders::process(m, 4));
    // The player is taken from the low byte, so 0x100 is player 0, whose slot holds no order, and
    // the call succeeds.
    EXPECT_TRUE(orders::process(m, 0x100));
  }
}

}  // namespace

namespace {

// Under the modern path finder's rule a group move spreads the units'
// destinations round the target; without it they all head for the cell.
TEST(OrderSlots, AGroupMoveSpreadsUnderTheModernPathRule) {
  for (const u32 rules : {0u, 1u}) {
    MemoriaJogo m = quiet_world();
    m.set_rules(rules);
    put_unit(m, 1, 0, 0, cell(3, 3));
    put_unit(m, 2, 0, 0, cell(4, 3));
    put_unit(m, 3, 0, 0, cell(5, 3));
    set_selection(m, 0, {1, 2, 3});
    const auto r = call(m, "SetDeplaceEnginSelect", {0, cell(20, 20), 0, 0});
    ASSERT_TRUE(r) << r.error().display();
    std::vector<u16> targets;
    for (u16 u : {u16{1}, u16{2}, u16{3}}) targets.push_back(w(m, unit(u) + ov_core::unit::kDestination.offset));
    const auto same = std::count(targets.begin(), targets.end(), cell(20, 20));
    // With rule 1 exactly one of the three units keeps the cell (20, 20) itself and the other two
    // get cells of their own. With no rules all three share it.
    EXPECT_EQ(same, rules == 0 ? 3 : 1) << "rules " << rules;
  }
}

}  // namespace

namespace {

// --- Orders a slot carries out itself ----------------------------------------------------------

constexpr u32 kStockOf1 = mm::kPlayerStock + 32;  // player 1's counters

// A structure past the fixture's first records (whose numbers fit a byte).
void far_structure(MemoriaJogo& m, u16 s, u8 owner, u8 type, u16 at) {
  // The record's memory has to be declared before any field of it can be written. If this fails,
  // the macro leaves only this helper, and the calling test goes on.
  ASSERT_TRUE(m.declare(ov_test::orders::structure(s), ov_core::Bytes(ov_core::structure::kSize, 0)));
  put_structure(m, s, owner, type, at);
}

TEST(SlotOrders, ASaleRefundsHalfOfEachCostIntoBothCounters) {
  struct Case {
    const char* what;
    u8 owner;
    u8 type;
    bool sold;
    u8 flip;    // the effect counter afterwards
    u16 timer;  // +132 afterwards
  };
  // The status, the refund and the dismantling start are the same for each own structure. The type
  // changes only the side effects: type 9 leaves the effect counter at 0, and type 20 also sets
  // the timer word to 275.
  const Case cases[] = {
      {"an own structure", 1, 3, true, 20, 0},
      {"an own structure of type 20", 1, 20, true, 20, 275},
      {"an own structure of type 9", 1, 9, true, 0, 0},
      {"another player's structure", 2, 3, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = order_world();
    ASSERT_TRUE(m.declare(mm::kFlipCounter, ov_core::Bytes(1, 0)));
    far_structure(m, 300, c.owner, c.type, cell(6, 6));
    const u32 costs = mm::kStructureTypes + ov_core::structure_type::kSize * c.type;
    sw(m, costs + ov_core::structure_type::kCosts.entry<0>().offset, 7);  // odd costs lose their remainder
    sw(m, costs + ov_core::structure_type::kCosts.entry<1>().offset, 10);
    // Two costs go into four counters: the first into +8 and +10, the second into +16 and +18. A
    // cost of 7 gives back 3 and one of 10 gives back 5, so the sums are 103 and 105.
    for (const u32 at : {8u, 10u, 16u, 18u}) sw(m, kStockOf1 + at, 100);
    put_order(m, 1, 10, {300, 0, 0, 0});
    const auto r = orders::process(m, 1);
    ASSERT_TRUE(r) << r.error().display();
    const u32 s = ov_test::orders::structure(300);
    EXPECT_EQ(ov_test::orders::b(m, s + ov_core::structure::kStatus.offset), c.sold ? 3 : 1);
    EXPECT_EQ(ov_test::orders::b(m, s + ov_core::structure::kDismantleStart.offset), c.sold ? 1 : 0);
    EXPECT_EQ(ov_test::orders::b(m, mm::kFlipCounter), c.flip);
    EXPECT_EQ(w(m, s + ov_core::structure::kRuinPoints.offset), c.timer);
    for (const u32 at : {8u, 10u}) EXPECT_EQ(w(m, kStockOf1 + at), c.sold ? 103 : 100) << at;
    for (const u32 at : {16u, 18u}) EXPECT_EQ(w(m, kStockOf1 + at), c.sold ? 105 : 100) << at;
  }
}

// Two sale orders for one structure (two clicks in the sale mode) refund it
// once; an empty slot is not sold.
TEST(SlotOrders, AStructureIsSoldAndRefundedOnce) {
  for (const u8 status : {u8{1}, u8{0}}) {
    SCOPED_TRACE(+status);
    MemoriaJogo m = order_world();
    ASSERT_TRUE(m.declare(mm::kFlipCounter, ov_core::Bytes(1, 0)));
    far_structure(m, 300, 1, 3, cell(6, 6));
    const u32 s = ov_test::orders::structure(300);
    sb(m, s + ov_core::structure::kStatus.offset, status);
    // The word at +12 of the type's record is its first cost. Half of 8 is 4, so one refund brings
    // the counters from 100 to 104, and a second one would show as 108.
    sw(m, mm::kStructureTypes + ov_core::structure_type::kSize * 3 + 12, 8);
    for (const u32 at : {8u, 10u, 16u, 18u}) sw(m, kStockOf1 + at, 100);
    for (int i = 0; i < 2; ++i) {
      put_order(m, 1, 10, {300, 0, 0, 0});
      // The second order also succeeds and clears its slot. A repeated sale is ignored, not
      // refused, so the slot is free for the player's next order.
      const auto r = orders::process(m, 1);
      ASSERT_TRUE(r) << r.error().display();
    }
    EXPECT_EQ(ov_test::orders::b(m, s + ov_core::structure::kStatus.offset), status == 0 ? 0 : 3);
    for (const u32 at : {8u, 10u}) EXPECT_EQ(w(m, kStockOf1 + at), status == 0 ? 100 : 104) << at;
  }
}

TEST(SlotOrders, AnUpgradeTurnsASelectedType15StructureIntoType20) {
  for (const u8 type : {u8{15}, u8{14}}) {
    SCOPED_TRACE(+type);
    MemoriaJogo m = order_world();
    const u32 bag = mm::kPlayerBags + 2288 * 1;
    ASSERT_TRUE(m.declare(bag, ov_core::Bytes(104, 0)));
    far_structure(m, 300, 1, type, cell(6, 6));
    sw(m, mm::kSelectedStructures + 2, 300);
    put_order(m, 1, 15, {0, 0, 0, 0});
    const auto r = orders::process(m, 1);
    ASSERT_TRUE(r) << r.error().display();
    const u32 s = ov_test::orders::structure(300);
    // Type 14 takes the same order without an error and simply keeps its type, so success does not
    // mean that anything was upgraded.
    EXPECT_EQ(ov_test::orders::b(m, s + ov_core::structure::kType.offset), type == 15 ? 20 : type);
    EXPECT_EQ(w(m, s + ov_core::structure::kFlightDx.offset), type == 15 ? 20 : 0);
  }
}

// The repair target is the whole word 2: structure 300 and unit 260 are not
// cut to 44 and 4.
TEST(SlotOrders, RepairersHeadForTheWholeTargetNumber) {
  {
    MemoriaJogo m = order_world();
    far_structure(m, 300, 1, 3, cell(20, 21));
    // Word 1 says what word 2 counts: 3 makes it a structure here, and 1 makes it a unit in the
    // second block.
    put_order(m, 1, 20, {3, 300, 0, 0});
    const auto r = orders::process(m, 1);
    ASSERT_TRUE(r) << r.error().display();
    for (const u16 u : {u16{1}, u16{2}}) {
      EXPECT_EQ(ov_test::orders::b(m, unit(u) + ov_core::unit::kState.offset), 15) << u;
      EXPECT_EQ(w(m, unit(u) + ov_core::unit::kTargetStructure.offset), 300) << u;
      // The exact cell beside the structure is not pinned down; what matters is that the unit
      // walks to the same cell where it is going to work.
      EXPECT_EQ(w(m, unit(u) + ov_core::unit::kWorkSite.offset), w(m, unit(u) + ov_core::unit::kDestination.offset))
          << u;
    }
    EXPECT_EQ(ov_test::orders::b(m, unit(3) + ov_core::unit::kState.offset), 0) << "the dead unit stays";
  }
  {
    MemoriaJogo m = order_world();
    put_unit(m, 260, 1, 5, cell(30, 30));
    // The target stands at (30, 30) but is on its way to (31, 30). The repairers must be sent to
    // the next cell, or they would arrive where the unit no longer is.
    sw(m, unit(260) + ov_core::unit::kNextCell.offset, cell(31, 30));
    put_order(m, 1, 20, {1, 260, 0, 0});
    const auto r = orders::process(m, 1);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(w(m, unit(1) + ov_core::unit::kTargetStructure.offset), 260);
    EXPECT_EQ(w(m, unit(1) + ov_core::unit::kDestination.offset), cell(31, 30));
    EXPECT_EQ(w(m, unit(1) + ov_core::unit::kWorkSite.offset), cell(31, 30));
  }
}

TEST(SlotOrders, TrappersLayOrQueueTheirTrapCells) {
  MemoriaJogo m = order_world();
  put_unit(m, 8, 1, 14, cell(2, 2));
  put_unit(m, 9, 2, 14, cell(2, 3));  // another player's trapper in the list
  // Only unit 8 may react: 9 belongs to player 2 and 3 is dead, although all three are trappers
  // and in the list.
  set_selection(m, 1, {8, 9, 3});
  put_order(m, 1, 32, {cell(7, 7), 0, 0, 0});
  ASSERT_TRUE(orders::process(m, 1));
  EXPECT_EQ(ov_test::orders::b(m, unit(8) + ov_core::unit::kState.offset), 22);
  EXPECT_EQ(w(m, unit(8) + ov_core::unit::kDestination.offset), cell(7, 7));
  EXPECT_EQ(w(m, unit(8) + ov_core::unit::kWorkSite.offset), cell(7, 7));
  EXPECT_EQ(w(m, unit(8) + ov_core::unit::kQueued.offset), 0);
  EXPECT_NE(ov_test::orders::b(m, unit(9) + ov_core::unit::kState.offset), 22);

  // While laying, further cells queue up to ten; an eleventh is dropped.
  for (u16 k = 0; k < 11; ++k) {
    put_order(m, 1, 32, {static_cast<u16>(cell(8, 8) + k), 0, 0, 0});
    ASSERT_TRUE(orders::process(m, 1));
  }
  EXPECT_EQ(w(m, unit(8) + ov_core::unit::kQueued.offset), 10);
  EXPECT_EQ(w(m, unit(8) + ov_core::unit::kQueue.entry<0>().offset + 18), cell(8, 8) + 9);
  EXPECT_EQ(w(m, unit(8) + ov_core::unit::kWorkSite.offset), cell(7, 7));

  // The next trap takes the first queued cell and moves the others down.
  ASSERT_TRUE(ov_core::traps::next_trap(m, 8, unit(8)));
  EXPECT_EQ(w(m, unit(8) + ov_core::unit::kDestination.offset), cell(8, 8));
  EXPECT_EQ(w(m, unit(8) + ov_core::unit::kWorkSite.offset), cell(8, 8));
  EXPECT_EQ(w(m, unit(8) + ov_core::unit::kQueued.offset), 9);
  EXPECT_EQ(w(m, unit(8) + ov_core::unit::kQueue.entry<0>().offset), cell(8, 8) + 1);
}

TEST(SlotOrders, OnlyWoundedLivingUnitsAreSentIn) {
  MemoriaJogo m = order_world();
  far_structure(m, 300, 1, 19, cell(20, 20));
  // One point below full is already a wound, and exactly full is not. The predicate is checked by
  // itself first, so that a failure below points at the order and not at the test for wounds.
  sw(m, unit(2) + ov_core::unit::kHitPoints.offset, ov_test::orders::kFullHitPoints - 1);
  sw(m, unit(1) + ov_core::unit::kHitPoints.offset, ov_test::orders::kFullHitPoints);
  for (const u16 u : {u16{1}, u16{2}}) {
    const auto hurt = ov_core::core_routines::wounded(m, unit(u));
    ASSERT_TRUE(hurt);
    EXPECT_EQ(*hurt, u == 2) << u;
  }
  put_order(m, 1, 21, {300, 0, 0, 0});
  const auto r = orders::process(m, 1);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(w(m, unit(2) + ov_core::unit::kTargetStructure.offset), 300);
  EXPECT_NE(w(m, unit(1) + ov_core::unit::kTargetStructure.offset), 300);
}

TEST(SlotOrders, TheResourceCheckComparesTheThreeCountersInOrder) {
  struct Case {
    u16 a, b, c;
    bool enough;
  };
  for (const Case c :
       {Case{0, 0, 0, true}, Case{5, 6, 7, true}, Case{6, 6, 7, false}, Case{5, 7, 7, false}, Case{5, 6, 8, false}}) {
    MemoriaJogo m = order_world();
    // The three amounts are compared with the words at +10, +18 and +2, in that order. Having
    // exactly the amount is enough, as 5, 6, 7 shows, and each of the last three cases asks for
    // one more of a single resource and must fail.
    sw(m, kStockOf1 + 10, 5);
    sw(m, kStockOf1 + 18, 6);
    sw(m, kStockOf1 + 2, 7);
    const auto r = ov_core::core_routines::has_resources(m, 1, c.a, c.b, c.c);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.enough) << c.a << " " << c.b << " " << c.c;
  }
}

// A carrier told to unload puts its fighters down beside it; its crew stays
// aboard. What it puts down comes from word 2: 3 is nothing.
TEST(SlotOrders, ACarrierPutsItsFightersDownBesideIt) {
  namespace ux = ov_test::unit;
  namespace mx = ov_test::map;
  constexpr u16 kAt = ux::cell(3, 3);
  for (const u16 what : {u16{1}, u16{3}}) {
    SCOPED_TRACE(what);
    MemoriaJogo m = ux::world(8, 8);
    // Player 0's order slot and the handler table.
    ASSERT_TRUE(m.declare(kSlot0, ov_core::Bytes(16, 0)));
    ASSERT_TRUE(m.declare(mm::kOrderHandlers, ov_core::Bytes(4 * 40, 0)));
    // Processing finds the slots through this pointer. Entry 0 of the handler table must hold
    // kOrderNoHandler, since a different address there is reported as an error even before a real
    // order is read; the other entries get the addresses the fixture uses.
    mx::put32(m, mm::kOrderSlots, kSlot0);
    mx::put32(m, mm::kOrderHandlers, mm::kOrderNoHandler);
    for (u32 t = 1; t < 40; ++t) mx::put32(m, mm::kOrderHandlers + 4 * t, handler(t));
    // A vehicle (unit 0) with two fighters and its crew aboard.
    ux::set_unit(m, 0, 0, 12, kAlive);
    mx::put16(m, ux::field(0, ov_core::unit::kCell.offset), kAt);
    mx::put16(m, ux::field(0, 124), kAt);
    mx::put8(m, ux::field(0, 114), 1);
    mx::put32(m, ux::field(0, ov_core::unit::kSound.offset), 0xFFFFFFFF);
    // Enters the carrier on the collision map, so that its own cell is taken when the order looks
    // for places to put the fighters down.
    ASSERT_TRUE(ov_core::core_routines::set_unit_collision(m, 0, kAt));
    const u32 bag = ux::field(0, ov_core::unit::kBag.offset);
    // The bag's first word is the number aboard. It has to agree with the three places filled
    // below, and it is the word that shows afterwards how many have left.
    mx::put16(m, bag, 3);
    mx::put16(m, bag + ov_core::bag::kCapacity.offset, 6);
    const u8 types[] = {5, 0, 3};
    for (u32 i = 0; i < 3; ++i) {
      // State 14 marks a unit as aboard. Types 5 and 0 are the fighters, units 1 and 2; type 3 is
      // the crew, unit 3.
      ux::set_unit(m, i + 1, 0, types[i], 14);
      mx::put8(m, bag + ov_core::bag::kCodes.offset + i, 1);
      mx::put16(m, bag + ov_core::bag::kValues.offset + 2 * i, i + 1);
    }
    capture_sounds(m);  // the fighters put down are heard
    put_order(m, 0, 9, {0, what, 0, 0});
    const auto r = orders::process(m, 0);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(slot_words(m, 0), (std::array<u16, 5>{}));
    // With 1 the two fighters leave and the crew member is the one left. With 3 the order is still
    // carried out and its slot cleared, but nobody moves.
    EXPECT_EQ(mx::get16(m, bag), what == 1 ? 1 : 3);
    for (const u32 u : {1u, 2u}) {
      const u8 state = mx::get8(m, ux::field(u, ov_core::unit::kState.offset));
      if (what != 1) {
        EXPECT_EQ(state, 14) << u;
        continue;
      }
      EXPECT_NE(state, 14) << u;
      const u16 at = mx::get16(m, ux::field(u, ov_core::unit::kCell.offset));
      // The low and the high byte of a cell are its two coordinates, and each may differ by at
      // most one from the carrier's 3.
      EXPECT_LE(std::abs((at & 0xFF) - 3), 1) << u;
      EXPECT_LE(std::abs((at >> 8) - 3), 1) << u;
    }
    EXPECT_EQ(mx::get8(m, ux::field(3, ov_core::unit::kState.offset)), 14) << "the crew stays aboard";
  }
}

// The in-game menu order opens the menu through the image's screens, for the
// local player only; without screens it ends at its handler.
class MenuScreens final : public ov_core::state::Screens {
 public:
  // Mutable because the interface's method is const and still has to record for which player the
  // menu was opened.
  mutable std::vector<u32> menus;
  bool fail = false;
  ov_core::Result<bool> open_in_game_menu(MemoriaJogo&, u8 player) const override {
    // Fails before it records anything, so a failed opening leaves the list of menus empty.
    if (fail) return ov_core::unported("MenuInit", 0x4682BB);
    menus.push_back(player);
    return true;
  }
  ov_core::Status stop_sounds(MemoriaJogo&, u32) const override { return {}; }
};

TEST(SlotOrders, TheMenuOrderOpensTheImagesMenuForTheLocalPlayer) {
  struct Case {
    const char* what;
    bool with_screens;
    u8 local;
    bool fail;
    std::vector<u32> menus;
    u32 error_address;  // 0: carried out
  };
  // The order is always player 1's, so a local player of 3 means that someone else gave it. It is
  // then carried out without opening a menu, and for that no screens are needed; only the local
  // player's order depends on them.
  const Case cases[] = {
      {"the local player", true, 1, false, {1}, 0},
      {"a player not at the machine", true, 3, false, {}, 0},
      {"a menu that fails", true, 1, true, {}, 0x4682BB},
      {"no screens", false, 1, false, {}, handler(13)},
      {"no screens, a player not at the machine", false, 3, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto screens = std::make_shared<MenuScreens>();
    screens->fail = c.fail;
    MemoriaJogo m = order_world();
    if (c.with_screens) m.set_screens(screens);
    sb(m, mm::kLocalPlayer, c.local);
    put_order(m, 1, 13, {0, 0, 0, 0});
    const auto r = orders::process(m, 1);
    // Compared before the error check, because that branch leaves the iteration early and a
    // refused order must not have opened a menu either.
    EXPECT_EQ(screens->menus, c.menus);
    if (c.error_address != 0) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().address(), c.error_address);
      EXPECT_EQ(slot_words(m, 1)[0], 13) << "the order stays";
      continue;
    }
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(slot_words(m, 1), (std::array<u16, 5>{}));
  }
}

// The answer to an alliance proposal makes word 1's and word 2's players
// allies, each counting the other in its alliance mask.
TEST(SlotOrders, TheAllianceAnswerAlliesTheTwoPlayers) {
  MemoriaJogo m = order_world();
  ASSERT_TRUE(m.declare(mm::kAiStatus, ov_core::Bytes(16 * 4, 0)));
  ASSERT_TRUE(m.declare(mm::kSympathyEvents, ov_core::Bytes(16 * 20, 0)));
  sd(m, mm::kSympathyEvents + 16 * 16 + 12, 1000);  // the alliance's sympathy event counts without acting
  // Player 0 may already have allies in the fixture, so the old mask is kept and the order is
  // expected to add its bit without removing others.
  const u8 before0 = ov_test::orders::b(m, kAlliances + 6);
  // Both words count by their low byte: 0x102 is player 2 and 0x100 is player 0. Each mask gets
  // the other's bit, 1 << 0 for player 2 and 1 << 2 for player 0, at +6 of their 20-byte records.
  put_order(m, 1, 38, {0x102, 0x100, 0, 0});
  const auto r = orders::process(m, 1);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(ov_test::orders::b(m, kAlliances + 20 * 2 + 6), 0x01);
  EXPECT_EQ(ov_test::orders::b(m, kAlliances + 6), before0 | 0x04);
  // The count started at 0, and a single answer raises it to 2, still far below the 1000 set
  // above.
  EXPECT_EQ(d(m, mm::kSympathyEvents + 16 * 16 + 8), 2u);
}

}  // namespace

}  // namespace player_orders_test
