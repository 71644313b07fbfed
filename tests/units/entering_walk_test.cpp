/*
 * Checks the last part of an entry, when a unit reaches its target and walk_in or walk_in_by_door
 * decides what becomes of it: lodged, taken aboard, mended, sent on or left idle. Each call is one
 * step, so entries that wait for a door or an altitude need several calls with the fields moved on
 * in between. Lodging a worker passes its load to the stock, so stock_intake::credit is tested
 * here as well, with its caps, dropped sacks and refusals. State 14 marks a unit inside, 7 an idle
 * one and 13 one still on its way in.
 */
#include <gtest/gtest.h>

#include "economy/stock_intake.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/entry_fixture.hpp"
#include "units/entering.hpp"

namespace entering_walk_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace entry = ov_core::entering;
using ov_core::EngineError;

constexpr u16 kUnit = 3;
constexpr u16 kPlace = 5;  // the structure
constexpr u16 kOrigin = cell(20, 20);
constexpr u16 kCentre = cell(21, 21);  // reference cell of a 3 × 3 structure at kOrigin

u8 state(const MemoriaJogo& m, u16 u) { return b(m, unit(u) + ov_core::unit::kState.offset); }

// A unit of player 0 in state 13 next to structure kPlace, bound for it.
MemoriaJogo arriving(u8 unit_type, u8 structure_owner, u8 structure_type, u8 unit_owner = 0) {
  // Column 19 touches the structure's left edge at column 20, so the unit is already beside it and
  // a single walk_in decides the entry. Tests that need it further off move it afterwards.
  MemoriaJogo m = world();
  put_structure(m, kPlace, structure_owner, structure_type, kOrigin);
  put_unit(m, kUnit, unit_owner, unit_type, cell(19, 21), 13);
  sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, kPlace);
  sw(m, unit(kUnit) + ov_core::unit::kDestination.offset, kCentre);
  return m;
}

TEST(EntryArrival, AWorkerIsLodgedUnloadsIntoTheStockAndBecomesAColonist) {
  MemoriaJogo m = arriving(0, 0, 5);
  // Two caves of 50 give room for 100, so nothing of the load is dropped and the counters show the
  // whole delivery.
  caves(m, 0, 2, 50);
  // Resource 2 lies on both sides of resource 1, so the unload has to empty the bag entry by
  // entry, and both entries of resource 2 must be counted.
  hold(m, unit_bag(kUnit), 2, 2);
  hold(m, unit_bag(kUnit), 1, 2);
  hold(m, unit_bag(kUnit), 2, 2);
  ASSERT_TRUE(entry::walk_in(m, kUnit, unit(kUnit)));
  // Resource 2 twice, then resource 1, into the second counters.
  EXPECT_EQ(w(m, stock(0, 2, 1)), 2);
  EXPECT_EQ(w(m, stock(0, 1, 1)), 1);
  EXPECT_EQ(w(m, stock(0, 2, 0)), 0);
  // Lodged, a colonist with an empty bag, inside on the reference cell, off the map.
  EXPECT_EQ(held(m, structure_bag(kPlace)), std::vector<u16>{kUnit});
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kType.offset), 9);
  EXPECT_EQ(w(m, unit_bag(kUnit) + ov_core::bag::kCount.offset), 0);
  // The capacity goes to 0 with the change to a colonist. The unload has to come before that
  // change, while the bag still has its entries.
  EXPECT_EQ(w(m, unit_bag(kUnit) + ov_core::bag::kCapacity.offset), 0);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kSightRadius.offset), 5);
  EXPECT_EQ(state(m, kUnit), 14);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kCell.offset), kCentre);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kNextCell.offset), kCentre);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPlaced.offset), 0);
}

TEST(EntryArrival, WhoGoesInAndWhoIsSentOnAPlainMove) {
  struct Case {
    const char* what;
    u8 unit_type;
    u8 structure_owner;
    u8 structure_type;
    u8 status;
    bool lodged;
  };
  const Case cases[] = {
      {"a worker into its own structure", 0, 0, 5, 5, true},
      {"a worker into another player's structure", 0, 1, 5, 5, false},
      {"a worker into nobody's structure", 0, 200, 5, 5, false},
      {"a colonist into a dismantled structure", 9, 0, 5, 3, false},
      {"an envoy into its own trading post", 10, 0, 16, 5, false},
      {"an envoy into nobody's structure", 10, 200, 5, 5, false},
      {"an envoy into its own structure", 10, 0, 5, 5, true},
      {"a hospital keeps a worker's type", 0, 0, 19, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = arriving(c.unit_type, c.structure_owner, c.structure_type);
    sb(m, structure(kPlace) + ov_core::structure::kStatus.offset, c.status);
    // A healthy worker has no place in a hospital, so without the wound this row would fail for a
    // reason other than the type.
    if (c.structure_type == 19) sw(m, unit(kUnit) + ov_core::unit::kHitPoints.offset, 50);  // a patient
    ASSERT_TRUE(entry::walk_in(m, kUnit, unit(kUnit)));
    if (c.lodged) {
      EXPECT_EQ(state(m, kUnit), 14);
      EXPECT_EQ(held(m, structure_bag(kPlace)), std::vector<u16>{kUnit});
      // Elsewhere lodging turns the unit into type 9, the envoy of type 10 included.
      EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kType.offset), c.structure_type == 19 ? c.unit_type : 9);
    } else {
      // A plain move to where it was going, the target forgotten.
      EXPECT_EQ(state(m, kUnit), 2);
      // 0xFFFF stands for no target. The destination is kept, so the unit walks on to the
      // structure's centre without trying to enter again.
      EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset), 0xFFFF);
      EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), kCentre);
      EXPECT_TRUE(held(m, structure_bag(kPlace)).empty());
    }
  }
}

TEST(EntryArrival, AColonistTakesOverAStructureNobodyOwns) {
  MemoriaJogo m = arriving(9, 200, 5);
  ASSERT_TRUE(entry::walk_in(m, kUnit, unit(kUnit)));
  // Owner 200 means nobody. The owner becomes the colonist's player, and the colonist is lodged in
  // the same step.
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kOwner.offset), 0);
  EXPECT_EQ(held(m, structure_bag(kPlace)), std::vector<u16>{kUnit});
  EXPECT_EQ(state(m, kUnit), 14);
  // The local player hears its new structure.
  ASSERT_FALSE(sounds(m).empty());
  // Other sounds may come before it, so the last one is taken. The check above keeps back() from
  // being called on an empty list.
  const auto heard = sounds(m).back();
  EXPECT_EQ(heard[0], 0x41FAEBu);
  EXPECT_EQ(heard[2], 66u);
  EXPECT_EQ(heard[3], 0x52700u);  // structure type 5
  EXPECT_EQ(heard[4], structure(kPlace) + ov_core::structure::kSound.offset);
  EXPECT_EQ(heard[6], 1u);  // with a volume
}

TEST(EntryArrival, AUnitNotYetBesideTheStructureWalksOn) {
  MemoriaJogo m = arriving(0, 0, 5);
  sw(m, unit(kUnit) + ov_core::unit::kCell.offset, cell(10, 10));
  sw(m, unit(kUnit) + ov_core::unit::kNextCell.offset, cell(10, 10));
  // Cell, next cell and destination are equal, so the unit has finished its walk but is not beside
  // its target. It must get the centre as its new destination and keep state 13, or it would stand
  // there for good.
  sw(m, unit(kUnit) + ov_core::unit::kDestination.offset, cell(10, 10));  // arrived somewhere else: re-aimed
  const auto r = entry::walk_in(m, kUnit, unit(kUnit));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(state(m, kUnit), 13);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), kCentre);
  EXPECT_TRUE(held(m, structure_bag(kPlace)).empty());
}

TEST(EntryArrival, AFullStructureLeavesTheUnitIdle) {
  MemoriaJogo m = arriving(9, 0, 5);
  // One place, already taken by unit 7. The 7 expected as a state below is the idle state and has
  // nothing to do with that number.
  sw(m, structure_bag(kPlace) + ov_core::bag::kCapacity.offset, 1);
  put_unit(m, 7, 0, 9, cell(1, 1), 14);
  hold(m, structure_bag(kPlace), 7, 1);
  ASSERT_TRUE(entry::walk_in(m, kUnit, unit(kUnit)));
  EXPECT_EQ(state(m, kUnit), 7);
  EXPECT_EQ(held(m, structure_bag(kPlace)), std::vector<u16>{7});
}

TEST(EntryArrival, AnEnvoyProposingToAnAllyEndsBothAlliancesAndIsSpent) {
  MemoriaJogo m = arriving(10, 1, 2);
  sb(m, mm::kLocalPlayer, 3);
  // Each player record is 20 bytes long, and bit n of its byte 6 means allied with player n: 0x02
  // is bit 1, 0x01 is bit 0. Both directions are set because the proposal must clear both.
  sb(m, kPlayerRecords + 20 * 0 + 6, 0x02);  // 0 allied with 1
  sb(m, kPlayerRecords + 20 * 1 + 6, 0x01);  // 1 allied with 0
  // Names the unit as the one with a path request, so that the test can see the request withdrawn
  // when the unit is spent. A request left behind would point at a unit no longer in play.
  sw(m, mm::kPathRequestUnit, kUnit);
  ASSERT_TRUE(entry::walk_in(m, kUnit, unit(kUnit)));
  EXPECT_EQ(b(m, kPlayerRecords + 20 * 0 + 6), 0);
  EXPECT_EQ(b(m, kPlayerRecords + 20 * 1 + 6), 0);
  EXPECT_EQ(state(m, kUnit), 0);
  EXPECT_EQ(w(m, mm::kPathRequestUnit), 0xFFFF);
  // The barracks takes nobody in for it.
  EXPECT_TRUE(held(m, structure_bag(kPlace)).empty());
}

TEST(EntryArrival, AHangarTakesAUnitInThroughItsDoor) {
  MemoriaJogo m = world();
  put_structure(m, kPlace, 0, 8, kOrigin);
  // Four rows down and three columns right of the origin, the door of a hangar for a type-12 unit:
  // (20, 20) gives (23, 24). Position and work site must both be this cell for the unit to count
  // as standing at the door.
  const u16 door = static_cast<u16>(kOrigin + 0x403);
  put_unit(m, kUnit, 0, 12, door, 21);
  sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, kPlace);
  sw(m, unit(kUnit) + ov_core::unit::kWorkSite.offset, door);
  sb(m, unit(kUnit) + ov_core::unit::kDirection.offset, 5);
  // Waits while the door is in use, then while it opens.
  sb(m, structure(kPlace) + ov_core::structure::kClaim.offset, 1);
  ASSERT_TRUE(entry::walk_in_by_door(m, kUnit, unit(kUnit)));
  // A claimed door is not touched: its direction stays 0 and the unit waits in state 21.
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kDoorDirection.offset), 0);
  sb(m, structure(kPlace) + ov_core::structure::kClaim.offset, 0);
  ASSERT_TRUE(entry::walk_in_by_door(m, kUnit, unit(kUnit)));
  // With the claim gone, this step only starts the opening. The unit does not go in until the door
  // frame is far enough.
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kDoorDirection.offset), 1);
  EXPECT_EQ(state(m, kUnit), 21);
  // Puts the door at frame 7 by hand, as the animation is not run here. The next step lets the
  // unit in.
  sb(m, structure(kPlace) + ov_core::structure::kDoorFrame.offset, 7);
  ASSERT_TRUE(entry::walk_in_by_door(m, kUnit, unit(kUnit)));
  EXPECT_EQ(state(m, kUnit), 14);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kCell.offset), kCentre);
  // The hangar is now busy with the newcomer: status 4, the claim taken again so that the next
  // unit waits, and the unit's number and type 12 recorded.
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kStatus.offset), 4);
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kClaim.offset), 1);
  EXPECT_EQ(w(m, structure(kPlace) + ov_core::structure::kAtDoor.offset), kUnit);
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kOrderType.offset), 12);
}

TEST(EntryArrival, AFullHangarSendsTheUnitAtItsDoorIdle) {
  MemoriaJogo m = world();
  put_structure(m, kPlace, 0, 8, kOrigin);
  const u16 door = static_cast<u16>(kOrigin + 0x403);
  put_unit(m, kUnit, 0, 12, door, 21);
  sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, kPlace);
  sw(m, unit(kUnit) + ov_core::unit::kWorkSite.offset, door);
  sb(m, unit(kUnit) + ov_core::unit::kDirection.offset, 5);
  // The door is open from the start, so the first step reaches the question of room.
  sb(m, structure(kPlace) + ov_core::structure::kDoorFrame.offset, 7);
  for (u16 i = 0; i < 6; ++i) hold(m, structure_bag(kPlace), static_cast<u16>(100 + i), 1);  // 6 > 10 / 2
  ASSERT_TRUE(entry::walk_in_by_door(m, kUnit, unit(kUnit)));
  EXPECT_EQ(state(m, kUnit), 7);
  // Not the 4 of a hangar taking a unit in: the refusal leaves the structure out of it.
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kStatus.offset), 5);
}

TEST(EntryArrival, AType16UnitSinksBesideItsPlantAndIsMendedOrClimbsBack) {
  MemoriaJogo m = arriving(16, 0, 18);
  const u16 beside = static_cast<u16>(kCentre + 1);
  sw(m, unit(kUnit) + ov_core::unit::kCell.offset, beside);
  // Cell and destination agree, so the unit has arrived and starts to sink instead of walking on.
  sw(m, unit(kUnit) + ov_core::unit::kDestination.offset, beside);
  sb(m, unit(kUnit) + ov_core::unit::kDirection.offset, 5);
  sb(m, unit(kUnit) + ov_core::unit::kAltitude.offset, 3);
  sb(m, unit(kUnit) + ov_core::unit::kCharge.offset, 2);  // bombs to load: something to do
  // Sinks a step on even frames only.
  for (const u32 frame : {2u, 3u, 4u}) {
    sd(m, mm::kFrameCounter, frame);
    ASSERT_TRUE(entry::walk_in(m, kUnit, unit(kUnit)));
  }
  // Frames 2 and 4 each take one off and frame 3 none: 3, 2, 2, 1.
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kAltitude.offset), 1);
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kRepairFlag.offset), 1);
  // Mending has begun in the same step that brought the unit down to 1. Progress is counted in
  // hundredths of a hit point, so an undamaged unit starts at the full value and only the bombs
  // remain.
  EXPECT_EQ(d(m, structure(kPlace) + ov_core::structure::kOrderProgress.offset), 100u * kFullHitPoints);
  EXPECT_EQ(state(m, kUnit), 13);
  // Mended and loaded: climbs back to 50 on even frames, then idles.
  sb(m, unit(kUnit) + ov_core::unit::kCharge.offset, 5);
  sb(m, unit(kUnit) + ov_core::unit::kAltitude.offset, 49);
  sd(m, mm::kFrameCounter, 6);
  ASSERT_TRUE(entry::walk_in(m, kUnit, unit(kUnit)));
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kAltitude.offset), 50);
  EXPECT_EQ(state(m, kUnit), 13);
  // The frame is still 6. Reaching 50 and going idle take separate steps, so the state was still
  // 13 after the climb.
  ASSERT_TRUE(entry::walk_in(m, kUnit, unit(kUnit)));
  EXPECT_EQ(state(m, kUnit), 7);
}

TEST(EntryArrival, AUnitBesideItsCarrierGoesAboard) {
  MemoriaJogo m = world();
  put_unit(m, kUnit, 0, 0, cell(5, 5), 13);
  put_unit(m, 9, 0, 12, cell(6, 5));
  sw(m, unit_bag(9) + ov_core::bag::kCapacity.offset, 4);
  // A carrier is a unit, so it is named in kTarget and not in kTargetStructure.
  sw(m, unit(kUnit) + ov_core::unit::kTarget.offset, 9);
  ASSERT_TRUE(entry::walk_in(m, kUnit, unit(kUnit)));
  EXPECT_EQ(held(m, unit_bag(9)), std::vector<u16>{kUnit});
  EXPECT_EQ(state(m, kUnit), 14);
  // The passenger takes over the carrier's cell and is no longer placed on the map.
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kCell.offset), cell(6, 5));
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPlaced.offset), 0);
  // A full carrier leaves the next one idle.
  put_unit(m, 4, 0, 0, cell(5, 6), 13);
  // The one passenger aboard now fills the carrier, so unit 4 finds no room although it stands
  // beside it.
  sw(m, unit_bag(9) + ov_core::bag::kCapacity.offset, 1);
  sw(m, unit(4) + ov_core::unit::kTarget.offset, 9);
  ASSERT_TRUE(entry::walk_in(m, 4, unit(4)));
  EXPECT_EQ(state(m, 4), 7);
}

TEST(EntryArrival, AUnitBoardingAnotherPlayersCarrierIsSentOnAPlainMove) {
  MemoriaJogo m = world();
  put_unit(m, kUnit, 0, 0, cell(5, 5), 13);
  // Differs from the carrier's cell (6, 6), so the test can tell that the old destination is kept
  // and not replaced by the carrier's position.
  sw(m, unit(kUnit) + ov_core::unit::kDestination.offset, cell(8, 8));
  put_unit(m, 9, 1, 12, cell(6, 6));
  sw(m, unit(kUnit) + ov_core::unit::kTarget.offset, 9);
  ASSERT_TRUE(entry::walk_in(m, kUnit, unit(kUnit)));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kTarget.offset), 0xFFFF);
  EXPECT_EQ(state(m, kUnit), 2);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(8, 8));
  // A cleared path state goes with the new plain move, which needs a path of its own.
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPathState.offset), 0);
}

TEST(EntryArrival, TargetsPastTheTablesAreRefused) {
  MemoriaJogo m = arriving(0, 0, 5);
  sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, 1000);
  EXPECT_EQ(entry::walk_in(m, kUnit, unit(kUnit)).error().kind(), EngineError::Kind::UnportedCallee);
  // 0xFFFF means no structure, so the step turns to the unit target. 0xFFFE is not that mark and
  // is taken as a number, one far past the table.
  sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, 0xFFFF);
  sw(m, unit(kUnit) + ov_core::unit::kTarget.offset, 0xFFFE);
  EXPECT_EQ(entry::walk_in(m, kUnit, unit(kUnit)).error().kind(), EngineError::Kind::UnportedCallee);
  EXPECT_EQ(entry::walk_in_by_door(m, 0xFFFF, 0).error().kind(), EngineError::Kind::UnportedCallee);
}

// --- Stock ------------------------------------------------------------------------------------

TEST(EntryStock, CreditsFillTheCavesUpToTheirRoomAndTheCounterToItsCap) {
  struct Case {
    const char* what;
    u16 caves;
    u16 capacity;
    u16 held;  // resource 1, second counter (the first stays 0)
    u16 amount;
    u16 counter;  // resource 1's second counter after
    // The expected levels agree with counter × 7 / room, rounded down: 50 × 7 / 100 gives 3, 100 ×
    // 7 / 100 gives 7 and 9999 × 7 / 12000 gives 5. Without caves there is no room to divide by
    // and the level is 0.
    u8 level;
  };
  const Case cases[] = {
      {"room for all of it", 2, 50, 40, 10, 50, 3},
      {"95 held, room 100: 5 in, 5 over", 2, 50, 95, 10, 100, 7},
      {"no caves: nothing counted", 0, 50, 40, 10, 40, 0},
      {"the counter stops at 9999", 2, 6000, 9995, 10, 9999, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    put_structure(m, kPlace, 0, 5, kOrigin);
    caves(m, 0, c.caves, c.capacity);
    sw(m, stock(0, 1, 1), c.held);
    // In the second row 100 - 95 = 5 units fit and the other 5 are not counted. In the last row
    // the caves would take all 10, but 9995 + 10 passes the cap of 9999.
    ASSERT_TRUE(ov_core::stock_intake::credit(m, 1, c.amount, 0, kPlace));
    EXPECT_EQ(w(m, stock(0, 1, 1)), c.counter);
    EXPECT_EQ(b(m, mm::kCaveLevel), c.level);
  }
}

TEST(EntryStock, WhatTheCavesCannotHoldIsDroppedBesideBarracksAndStoresOrLost) {
  struct Case {
    const char* what;
    u8 structure_type;
    u16 caves;
    u8 resource;
    // High byte rows, low byte columns: 0x303 is three down and three right. At a store, resources
    // 1 and 2 have different cells.
    u16 drop;  // offset of the drop cell from the origin; 0 lost
    u8 sacks;
  };
  const Case cases[] = {
      {"95 held, room 100, at a barracks: 5 dropped", 2, 2, 1, 0x303, 5},
      {"no caves, at a store, food", 3, 0, 1, 0x202, 10},
      {"no caves, at a store, ore", 3, 0, 2, 0x003, 10},
      {"no caves, elsewhere: lost", 5, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    put_structure(m, kPlace, 0, c.structure_type, kOrigin);
    caves(m, 0, c.caves, 50);
    // Matters to the barracks row alone, where 5 of the 10 units fit and 5 become sacks. In the
    // rows without caves the full amount of 10 is left over.
    sw(m, stock(0, 1, 1), 95);
    ASSERT_TRUE(ov_core::stock_intake::credit(m, c.resource, 10, 0, kPlace));
    // Nothing is dropped in this row, so there is no cell to look at and the credit just has to
    // succeed.
    if (c.drop == 0) continue;
    const u16 at = static_cast<u16>(kOrigin + c.drop);
    EXPECT_EQ(b(m, 0x2300000 + at), 66 + c.resource);  // the sack's object code
    EXPECT_EQ(b(m, 0x2400000 + at), c.sacks);          // piled on the cell
  }
}

TEST(EntryStock, ABagWhoseEntriesLiePastItsCountEndsTheUnloadInsteadOfLooping) {
  // "BagContient" scans to the capacity and finds the entry; "BagRetire"
  // scans to the count and never takes it out.
  MemoriaJogo m = arriving(0, 0, 5);
  // The entry is written straight into the bag, leaving the count as it was; hold is avoided
  // because the test needs an entry that the count does not cover.
  sb(m, unit_bag(kUnit) + ov_core::bag::kCodes.offset, 2);
  sw(m, unit_bag(kUnit) + ov_core::bag::kValues.offset, 2);
  // The unload repeats while the bag seems to contain something, so an entry that is never removed
  // would keep it going. The error is what ends it.
  const auto r = entry::lodge(m, kPlace, kUnit);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            EngineError::unported_callee("BatimentLogeEngin unload of a bag that keeps its entries", 0x41FAEB));
}

TEST(EntryStock, AWrappedExcessDropsNoMoreSacksThanFitAroundTheDropCell) {
  // Three caves of 30,000: the room, 90,000, is taken in 16 bits (24,464) and
  // the excess of 30,000 units wraps to 5,536, more than the cells around the
  // barracks hold.
  MemoriaJogo m = world();
  put_structure(m, kPlace, 0, 2, kOrigin);
  // 90,000 - 65,536 = 24,464 is the room used, and 30,000 - 24,464 = 5,536 units are left to drop.
  caves(m, 0, 3, 30000);
  const auto r = ov_core::stock_intake::credit(m, 1, 30000, 0, kPlace);
  u32 sacks = 0;
  // Adds up the sacks over the whole map, so one dropped far from the barracks would be counted
  // too. The limit of 11 × 11 × 31 = 3,751 lies below the 5,536 asked for.
  for (u32 c = 0; c < 0x10000; ++c) sacks += b(m, 0x2400000 + c);
  EXPECT_LE(sacks, 11u * 11u * 31u);
  // Once no cell around takes a sack, the deposit refuses and the step ends.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), EngineError::Kind::UnportedCallee);
  // The stock is credited before the sacks are dropped, and the failure does not take it back. A
  // caller that gets this error finds the counter already changed.
  EXPECT_EQ(w(m, stock(0, 1, 1)), 9999);  // 24,464 counted, capped
}

TEST(EntryStock, CreditRefusals) {
  MemoriaJogo m = world();
  put_structure(m, kPlace, 0, 5, kOrigin);
  // One cave of capacity 0 gives a room of 0 to divide by. This differs from having no caves at
  // all, which the table above accepts.
  caves(m, 0, 1, 0);
  const auto r = ov_core::stock_intake::credit(m, 1, 1, 0, kPlace);
  EXPECT_EQ(r.error(), EngineError::unported_callee("BatimentAjouteMatiere capacity division", 0x423501));
  // A real capacity again, so that the refusals below come from the player, the resource and the
  // structure and not from the division.
  caves(m, 0, 1, 10);
  EXPECT_EQ(ov_core::stock_intake::credit(m, 1, 1, 4, kPlace).error().kind(), EngineError::Kind::UnportedCallee);
  EXPECT_EQ(ov_core::stock_intake::credit(m, 4, 1, 0, kPlace).error().kind(), EngineError::Kind::UnportedCallee);
  EXPECT_EQ(ov_core::stock_intake::credit(m, 1, 1, 0, 0xFFFF).error().kind(), EngineError::Kind::UnportedCallee);
}

TEST(EntryStock, ADepotCountsItsDeliveriesUpToFive) {
  MemoriaJogo m = world();
  put_structure(m, kPlace, 0, 4, kOrigin);
  // Seven deliveries of 3 units end at 5, so calls are counted and not units, and the count stops
  // there.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(ov_core::stock_intake::credit(m, 2, 3, 0, kPlace));
  EXPECT_EQ(w(m, structure(kPlace) + ov_core::structure::kDeliveries.offset), 5);
}

TEST(EntryStock, MendingStartsAtTheUnitsHitPointsWithItsCostMark) {
  MemoriaJogo m = world();
  put_structure(m, kPlace, 2, 14, kOrigin);
  put_unit(m, kUnit, 2, 12, cell(1, 1));
  sw(m, mm::unit_type_record(12) + ov_core::unit_type::kCosts.offset, 300);
  sw(m, unit(kUnit) + ov_core::unit::kHitPoints.offset, 37);
  ASSERT_TRUE(entry::repair_start(m, kPlace, kUnit));
  // 37 hit points × 100, so mending goes on from the unit's present condition and not from zero.
  EXPECT_EQ(d(m, structure(kPlace) + ov_core::structure::kOrderProgress.offset), 3700u);
  // (300 / 2) × 3700 / 10000
  EXPECT_EQ(w(m, mm::kRepairCostMarks + 2 * 2), 55);
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kStatus.offset), 4);
  EXPECT_EQ(w(m, structure(kPlace) + ov_core::structure::kAtDoor.offset), kUnit);
  // Nobody's structure has no cost mark.
  sb(m, structure(kPlace) + ov_core::structure::kOwner.offset, 200);
  EXPECT_EQ(entry::repair_start(m, kPlace, kUnit).error().kind(), EngineError::Kind::UnportedCallee);
}

TEST(EntryStock, AColonistKeepsNoMoreHitPointsThanItsType) {
  MemoriaJogo m = world();
  put_unit(m, kUnit, 0, 13, cell(1, 1));
  // Set below what the unit has as type 13, so the change of type has to lower its hit points to
  // 60.
  sw(m, mm::unit_type_record(9) + ov_core::unit_type::kFullHitPoints.offset, 60);
  // Gives the bag a load and a code, so that the zeros checked at the end show it was emptied.
  hold(m, unit_bag(kUnit), 2, 2);
  ASSERT_TRUE(entry::reset_type(m, kUnit));
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kType.offset), 9);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHitPoints.offset), 60);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kByte157.offset), 255);
  EXPECT_EQ(w(m, unit_bag(kUnit) + ov_core::bag::kLoad.offset), 0);
  EXPECT_EQ(b(m, unit_bag(kUnit) + ov_core::bag::kCodes.offset), 0);
}

TEST(EntryStock, ARetiredUnitLeavesTheMapAndItsSight) {
  MemoriaJogo m = world();
  put_unit(m, kUnit, 1, 0, cell(30, 30));
  sb(m, unit(kUnit) + ov_core::unit::kPlaced.offset, 1);
  // Sight is kept as one byte per cell in a 0x10000-byte layer per player, here player 1's. The
  // byte counts the discs over the cell, so retiring the unit has to take its own away, 1 to 0;
  // otherwise the cell would stay seen.
  sb(m, 0x2700000 + 0x10000 * 1 + cell(30, 30), 1);  // one sight disc over the cell
  ASSERT_TRUE(entry::retire(m, kUnit));
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPlaced.offset), 0);
  EXPECT_EQ(b(m, 0x2700000 + 0x10000 * 1 + cell(30, 30)), 0);
}

}  // namespace

}  // namespace entering_walk_test
