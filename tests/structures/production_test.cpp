/*
 * Checks how a structure turns staff into order progress, opens its door and sends the finished
 * unit out, and how a hangar takes units in and lets them go. The tests write a structure, its bag
 * and its order block into a memory image, run one routine per frame and read the fields back.
 * Control passes between routines through that order block: progress reaching its target sets the
 * door direction, an open door lets the flight start, and the phase number picks the next part of
 * the flight. Phases below 128 are launches or arrivals, and those from 128 on are hangar
 * departures. Resetting the order block ends a flight and frees the structure for the next one.
 */
#include "structures/production.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/entry_fixture.hpp"
#include "support/map_fixture.hpp"
#include "units/bags.hpp"

namespace production_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace blc = ov_core::production;
using ov_core::EngineError;
using ov_core::i16;

constexpr u16 kS = 7;             // the structure under test
constexpr u16 kCrew = 20;         // first colonist index
constexpr u32 kSites = 0x494000;  // the rate factors live below the fixture's data area

// Adds 0x1000 zeroed bytes at kSites to the shared world, so that the production factor has memory
// behind it. A failed declaration aborts, because gtest's fatal assertions cannot be used in a
// function that returns a value.
MemoriaJogo image() {
  MemoriaJogo m = world();
  if (auto r = m.declare(kSites, ov_core::Bytes(0x1000, 0)); !r) std::abort();
  return m;
}

// Stores the double as two 32-bit halves, the low half first, which is the little-endian layout of
// a 64-bit value.
void put_f64(MemoriaJogo& m, u32 address, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  sd(m, address, static_cast<u32>(bits));
  sd(m, address + 4, static_cast<u32>(bits >> 32));
}

// A structure of `type` owned by player 1 at (10, 10) with `staff` colonists.
void staffed(MemoriaJogo& m, u8 type, u32 staff) {
  put_structure(m, kS, 1, type, cell(10, 10));
  for (u32 k = 0; k < staff; ++k) {
    put_unit(m, static_cast<u16>(kCrew + k), 1, blc::kColonist, cell(11, 11), 14);
    hold(m, structure_bag(kS), static_cast<u16>(kCrew + k), 1);
  }
}

// Sets the unit type, the claim flag and the progress, and leaves the phase, the order unit and
// the door alone. A progress of 0 means an order that has not started, so a test that wants
// movement must pass at least 1.
void order_of(MemoriaJogo& m, u8 unit_type, u32 progress) {
  sb(m, structure(kS) + ov_core::structure::kOrderType.offset, unit_type);
  sb(m, structure(kS) + ov_core::structure::kClaim.offset, 1);
  sd(m, structure(kS) + ov_core::structure::kOrderProgress.offset, progress);
}

// next() picks its work by structure type. A type it has no branch for must come back as an error
// naming the call, not as a step that quietly does nothing.
TEST(ProductionStep, RefusesTypesItDoesNotServe) {
  for (const u8 type : {u8{1}, u8{3}, u8{14}, u8{17}, u8{18}, u8{20}}) {
    MemoriaJogo m = image();
    staffed(m, type, 1);
    EXPECT_EQ(blc::next(m, kS).error(), EngineError::unported_callee("Building loop completion type", 0x426910))
        << int{type};
  }
  // A staffed hospital is cared for by its own step; an empty one does nothing here.
  MemoriaJogo m = image();
  staffed(m, 19, 1);
  EXPECT_EQ(blc::next(m, kS).error(), EngineError::unported_callee("BatimentSoignePerso", 0x424C2E));
  MemoriaJogo empty = image();
  staffed(empty, 19, 0);
  const MemoriaJogo before = empty;
  ASSERT_TRUE(blc::next(empty, kS));
  EXPECT_EQ(empty, before);
}

TEST(ProductionStep, AnUnstaffedWorkshopOnlyMovesItsDoor) {
  MemoriaJogo m = image();
  // No staff means no progress, but the door still runs: direction 1 takes the frame from 0 to 1
  // while the progress stays at 500.
  staffed(m, 5, 0);
  order_of(m, 12, 500);
  sb(m, structure(kS) + ov_core::structure::kDoorDirection.offset, 1);
  ASSERT_TRUE(blc::next(m, kS));
  EXPECT_EQ(d(m, structure(kS) + ov_core::structure::kOrderProgress.offset), 500u);
  EXPECT_EQ(b(m, structure(kS) + ov_core::structure::kDoorFrame.offset), 1);
}

TEST(ProductionStep, ProgressPerFrameFollowsStaffDivisorAndFactor) {
  struct Case {
    const char* what;
    u32 staff;
    u8 divisor;
    double factor;
    u32 gained;
  };
  // The gain is 100 plus the truncated share staff / divisor × factor. Two of four with factor 10
  // give 5, so 105; three of two with factor 7 give 10.5, cut to 10, so 110. A divisor of 0 skips
  // the share instead of dividing, and a factor that does not fit an integer adds nothing.
  const Case cases[] = {
      {"no divisor: exactly 100", 3, 0, 50.0, 100},
      {"two of four staff, factor 10", 2, 4, 10.0, 105},
      {"three of two, factor 7: trunc 10.5", 3, 2, 7.0, 110},
      {"factor out of the 32-bit range", 1, 1, 1e12, 100},
      {"factor not a number", 1, 1, std::numeric_limits<double>::quiet_NaN(), 100},
      // Legacy: a negative share keeps only its low 16 bits.
      {"negative share wraps to 16 bits", 1, 1, -2.0, 100 + 0xFFFE},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    staffed(m, 5, c.staff);
    sb(m, mm::kProductionDivisor, c.divisor);
    put_f64(m, mm::kProductionFactor, c.factor);
    // Starts at 7 rather than 0, since an order at 0 waits and would gain nothing.
    order_of(m, 12, 7);  // needs 100 × 10
    ASSERT_TRUE(blc::order_step(m, kS)) << c.what;
    EXPECT_EQ(d(m, structure(kS) + ov_core::structure::kOrderProgress.offset), 7 + c.gained) << c.what;
    // The order is ready at 100 × 10.
    EXPECT_EQ(b(m, structure(kS) + ov_core::structure::kDoorDirection.offset), 7 + c.gained >= 1000 ? 1 : 0) << c.what;
  }
}

TEST(ProductionStep, AnOrderThatHasNotStartedWaits) {
  MemoriaJogo m = image();
  staffed(m, 5, 2);
  order_of(m, 12, 0);
  // The whole image is compared, so a stray write to the door or the phase would show up as well
  // as a change in progress.
  const MemoriaJogo before = m;
  ASSERT_TRUE(blc::order_step(m, kS));
  EXPECT_EQ(m, before);
}

TEST(ProductionStep, AReadyUnitOpensTheDoorThenFliesOut) {
  MemoriaJogo m = image();
  staffed(m, 5, 1);
  // Recruitment time 0: the target is 0 and the door opens at once.
  sw(m, mm::unit_type_record(13) + ov_core::unit_type::kRecruitTime.offset, 0);
  order_of(m, 13, 1);
  // Progress 1 is already past the target of 0, so the step adds no progress and only turns the
  // door towards open.
  ASSERT_TRUE(blc::order_step(m, kS));
  EXPECT_EQ(d(m, structure(kS) + ov_core::structure::kOrderProgress.offset), 1u);
  EXPECT_EQ(b(m, structure(kS) + ov_core::structure::kDoorDirection.offset), 1);
  // The door takes seven door steps (every other half-frame for this type).
  for (u32 frame = 0; frame < 7; ++frame) {
    // The counter runs 0, 2, ... 12, so each of the seven calls falls on a half-frame on which
    // this door moves, and the frame goes from 0 to 7.
    sd(m, mm::kFrameCounter2, 2 * frame);
    ASSERT_TRUE(blc::next(m, kS));
  }
  EXPECT_EQ(b(m, structure(kS) + ov_core::structure::kDoorFrame.offset), 7);
  // Then the launch begins: the new unit is made.
  ASSERT_TRUE(blc::next(m, kS));
  EXPECT_EQ(w(m, structure(kS) + ov_core::structure::kOrderPhase.offset), 1);
  EXPECT_NE(w(m, structure(kS) + ov_core::structure::kOrderUnit.offset), 0xFFFF);
}

TEST(ProductionStep, AnOrderWithoutAUnitTypeIsRefused) {
  MemoriaJogo m = image();
  staffed(m, 5, 1);
  // 255 is the value reset_order() leaves in the order type. A claimed order that still carries it
  // has no recruitment time to look up, so the step fails before it uses the number as a type.
  order_of(m, 255, 10);
  EXPECT_EQ(blc::order_step(m, kS).error(),
            EngineError::unported_callee("Structure order step unit type", blc::site::kOrderStep));
}

TEST(ProductionStep, TheEconomyProducesAtAStaffedType15) {
  MemoriaJogo m = image();
  // The same order is run with and without staff. One colonist is enough to raise the progress
  // above 5, and an empty structure keeps it at 5 without an error.
  staffed(m, 15, 1);
  order_of(m, 12, 5);
  ASSERT_TRUE(blc::next(m, kS));
  // Only the direction of the change is checked here; the exact gain per step is covered by the
  // divisor and factor cases.
  EXPECT_GT(d(m, structure(kS) + ov_core::structure::kOrderProgress.offset), 5u);
  MemoriaJogo idle = image();
  staffed(idle, 15, 0);
  order_of(idle, 12, 5);
  ASSERT_TRUE(blc::next(idle, kS));
  EXPECT_EQ(d(idle, structure(kS) + ov_core::structure::kOrderProgress.offset), 5u);
}

// --- Hangars -------------------------------------------------------------------------------

TEST(Hangar, TheFirstColonistStaysAndTheNextUnitLeaves) {
  struct Case {
    const char* what;
    std::vector<u8> types;  // units held, in bag order
    u16 leaving;            // index into `types`, 0xFFFF none
  };
  // The first colonist in bag order stays behind as staff, and the first other unit leaves,
  // whatever its type. In {9, 12, 9} index 0 is kept and index 1 goes; in {12, 9} the vehicle goes
  // at once, although the colonist comes after it.
  const Case cases[] = {
      {"one colonist: nobody leaves", {9}, 0xFFFF},
      {"two colonists: the second", {9, 9}, 1},
      {"a vehicle after the colonist", {9, 12, 9}, 1},
      {"a vehicle before the colonist", {12, 9}, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    put_structure(m, kS, 2, 8, cell(20, 20));
    for (u16 k = 0; k < c.types.size(); ++k) {
      put_unit(m, static_cast<u16>(kCrew + k), 2, c.types[k], cell(21, 21), 14);
      hold(m, structure_bag(kS), static_cast<u16>(kCrew + k), 1);
    }
    ASSERT_TRUE(blc::arrival(m, kS)) << c.what;
    const u32 rec = structure(kS);
    // With only the keeper in the bag nothing is claimed, and the door entry stays at 0xFFFF, the
    // mark for no unit.
    if (c.leaving == 0xFFFF) {
      EXPECT_EQ(b(m, rec + ov_core::structure::kClaim.offset), 0) << c.what;
      EXPECT_EQ(w(m, rec + ov_core::structure::kAtDoor.offset), 0xFFFF) << c.what;
      continue;
    }
    // Choosing a unit prepares its departure. Phase 128 starts the leaving sequence, and -85 is
    // the depth from which hangar_leave() will raise it. Both the wanted and the current direction
    // are set to 13, so the unit has no turn left to make.
    const u16 u = static_cast<u16>(kCrew + c.leaving);
    EXPECT_EQ(w(m, rec + ov_core::structure::kAtDoor.offset), u) << c.what;
    EXPECT_EQ(b(m, rec + ov_core::structure::kStatus.offset), 4) << c.what;
    EXPECT_EQ(b(m, rec + ov_core::structure::kClaim.offset), 1) << c.what;
    EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 128) << c.what;
    EXPECT_EQ(static_cast<i16>(w(m, rec + ov_core::structure::kFlightDy.offset)), -85) << c.what;
    EXPECT_EQ(b(m, rec + ov_core::structure::kOrderType.offset), c.types[c.leaving]) << c.what;
    EXPECT_EQ(b(m, unit(u) + ov_core::unit::kWantedDirection.offset), 13) << c.what;
    EXPECT_EQ(b(m, unit(u) + ov_core::unit::kDirection.offset), 13) << c.what;
  }
}

TEST(Hangar, NothingLeavesWhileTradingOrWhileAFlightRuns) {
  // Each pass tests one of the two guards by itself: 0xFFFF leaves the door free and sets the
  // trade byte instead, while 5 puts a unit at the door and leaves the trade byte alone. Two
  // colonists are held, so without the guard the second one would leave.
  for (const u32 at_door : {0xFFFFu, 5u}) {
    MemoriaJogo m = image();
    put_structure(m, kS, 2, 8, cell(20, 20));
    for (u16 k = 0; k < 2; ++k) {
      put_unit(m, static_cast<u16>(kCrew + k), 2, 9, cell(21, 21), 14);
      hold(m, structure_bag(kS), static_cast<u16>(kCrew + k), 1);
    }
    sw(m, structure(kS) + ov_core::structure::kAtDoor.offset, at_door);
    if (at_door == 0xFFFF) sb(m, mm::kTradeState + 2, 1);
    const MemoriaJogo before = m;
    ASSERT_TRUE(blc::arrival(m, kS));
    EXPECT_EQ(m, before) << at_door;
  }
}

TEST(Hangar, LegacyUnitZeroAtTheDoorCountsAsNoFlight) {
  MemoriaJogo m = image();
  put_structure(m, kS, 2, 8, cell(20, 20));
  for (u16 k = 0; k < 2; ++k) {
    put_unit(m, static_cast<u16>(kCrew + k), 2, 9, cell(21, 21), 14);
    hold(m, structure_bag(kS), static_cast<u16>(kCrew + k), 1);
  }
  // Index 0 is a valid unit number, yet arrival() treats it like 0xFFFF and overwrites it. The
  // second colonist, kCrew + 1, takes its place at the door.
  sw(m, structure(kS) + ov_core::structure::kAtDoor.offset, 0);
  ASSERT_TRUE(blc::arrival(m, kS));
  EXPECT_EQ(w(m, structure(kS) + ov_core::structure::kAtDoor.offset), kCrew + 1);
}

TEST(Hangar, AStaffedHangarPublishesItselfAndRunsItsFlights) {
  MemoriaJogo m = image();
  // Four lists of ten 16-bit entries, 20 bytes a player. 0xFFFF marks a free entry; a zero would
  // read as structure 0, so the lists have to be filled before a hangar can enter itself.
  for (u32 p = 0; p < 4; ++p)
    for (u32 k = 0; k < 10; ++k) sw(m, mm::kHangarLists + 20 * p + 2 * k, 0xFFFF);
  staffed(m, 8, 1);
  ASSERT_TRUE(blc::next(m, kS));
  // The hangar belongs to player 1 and is the first to enter, so it lands in the first entry of
  // list 1.
  EXPECT_EQ(w(m, mm::kHangarLists + 20 * 1), kS);
  // A flight under way: arrival phases below 128, departures from 128; each
  // first opens the door.
  put_unit(m, 3, 1, 12, cell(30, 30), 14);
  sw(m, structure(kS) + ov_core::structure::kAtDoor.offset, 3);
  sb(m, structure(kS) + ov_core::structure::kClaim.offset, 1);
  ASSERT_TRUE(blc::next(m, kS));
  EXPECT_EQ(b(m, structure(kS) + ov_core::structure::kDoorDirection.offset), 1);
  EXPECT_EQ(w(m, structure(kS) + ov_core::structure::kOrderPhase.offset), 0);
  // The direction is cleared again so that the next check proves the departure opens the door
  // itself, and does not just find it left open by the arrival.
  sb(m, structure(kS) + ov_core::structure::kDoorDirection.offset, 0);
  sw(m, structure(kS) + ov_core::structure::kOrderPhase.offset, 128);
  ASSERT_TRUE(blc::next(m, kS));
  EXPECT_EQ(b(m, structure(kS) + ov_core::structure::kDoorDirection.offset), 1);
  EXPECT_EQ(w(m, structure(kS) + ov_core::structure::kOrderPhase.offset), 128);
  // An unstaffed hangar does nothing at all.
  MemoriaJogo idle = image();
  staffed(idle, 8, 0);
  // Nothing is written, so an unstaffed hangar does not enter itself in its owner's list either.
  const MemoriaJogo before = idle;
  ASSERT_TRUE(blc::next(idle, kS));
  EXPECT_EQ(idle, before);
}

TEST(Hangar, AFullListLeavesTheEleventhHangarOut) {
  MemoriaJogo m = image();
  for (u32 k = 0; k < 10; ++k) sw(m, mm::kHangarLists + 20 * 3 + 2 * k, 0xFFFF);
  // Structures 0 to 9 take the ten entries of player 3's list. The eleventh gets false, which is a
  // normal result and not an error, and must not overwrite the list or what follows it.
  for (u16 s = 0; s < 10; ++s) EXPECT_TRUE(*blc::publish_hangar(m, 3, s));
  const MemoriaJogo before = m;
  EXPECT_FALSE(*blc::publish_hangar(m, 3, 10));
  EXPECT_EQ(m, before);
  // No list past player 3.
  EXPECT_EQ(blc::publish_hangar(m, 200, 1).error(),
            EngineError::unported_callee("Hangar list owner above 3", blc::site::kOrderStep));
}

// --- Shared order routines -----------------------------------------------------------------

TEST(OrderReset, ClearsTheOrderBlockButKeepsWhatItMust) {
  // reset_order() takes the address of the record, not the structure index. The cases separate its
  // two exceptions: a status of 4 becomes 5 while 3 stays 3, and type 20 keeps its horizontal
  // flight offset where type 5 has it cleared.
  struct Case {
    u8 type;
    u8 status;
    i16 dx_after;
    u8 status_after;
  };
  for (const Case c : {Case{5, 4, 0, 5}, Case{20, 4, 33, 5}, Case{5, 3, 0, 3}}) {
    MemoriaJogo m = image();
    put_structure(m, kS, 1, c.type, cell(5, 5), c.status);
    const u32 rec = structure(kS);
    order_of(m, 12, 900);
    sw(m, rec + ov_core::structure::kDeliveries.offset, 4);
    sw(m, rec + ov_core::structure::kOrderParameter.offset, 8);
    sw(m, rec + ov_core::structure::kOrderPhase.offset, 2);
    sw(m, rec + ov_core::structure::kOrderUnit.offset, 3);
    sw(m, rec + ov_core::structure::kFlightDx.offset, 33);
    ASSERT_TRUE(blc::reset_order(m, rec));
    // The cleared fields do not share one empty value. Deliveries and the order unit go to 0xFFFF,
    // the order type goes to 255, and the parameter, phase, claim and progress go to 0.
    EXPECT_EQ(w(m, rec + ov_core::structure::kDeliveries.offset), 0xFFFF);
    EXPECT_EQ(b(m, rec + ov_core::structure::kOrderType.offset), 255);
    EXPECT_EQ(w(m, rec + ov_core::structure::kOrderParameter.offset), 0);
    EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 0);
    EXPECT_EQ(w(m, rec + ov_core::structure::kOrderUnit.offset), 0xFFFF);
    EXPECT_EQ(b(m, rec + ov_core::structure::kClaim.offset), 0);
    EXPECT_EQ(d(m, rec + ov_core::structure::kOrderProgress.offset), 0u);
    EXPECT_EQ(static_cast<i16>(w(m, rec + ov_core::structure::kFlightDx.offset)), c.dx_after) << int{c.type};
    EXPECT_EQ(b(m, rec + ov_core::structure::kStatus.offset), c.status_after);
  }
}

TEST(OrderReset, DoorTestsAndPhaseStep) {
  MemoriaJogo m = image();
  put_structure(m, kS, 1, 5, cell(5, 5));
  const u32 rec = structure(kS);
  struct Case {
    u8 frame, direction;
    bool open, shut;
  };
  // A door counts as open only at frame 7 with direction 1, and as shut only at frame 0 with
  // direction 0. At frame 7 with direction 0 it has begun to close and is neither, so code waiting
  // on one test must not take its failure for the other.
  for (const Case c : {Case{7, 1, true, false}, Case{7, 0, false, false}, Case{0, 0, false, true},
                       Case{0, 1, false, false}, Case{3, 1, false, false}}) {
    sb(m, rec + ov_core::structure::kDoorFrame.offset, c.frame);
    sb(m, rec + ov_core::structure::kDoorDirection.offset, c.direction);
    EXPECT_EQ(*blc::door_open(m, rec), c.open);
    EXPECT_EQ(*blc::door_shut(m, rec), c.shut);
  }
  // The phase is a 16-bit counter that wraps: one step from 0xFFFF gives 0.
  sw(m, rec + ov_core::structure::kOrderPhase.offset, 0xFFFF);
  ASSERT_TRUE(blc::step(m, rec));
  EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 0);
}

TEST(ExitClearing, OnlyAnIdleUnitOfTheSameOwnerStepsAside) {
  struct Case {
    const char* what;
    u8 owner;
    bool walking;
    bool moved;
  };
  const Case cases[] = {
      {"idle, same owner", 1, false, true},
      {"idle, another owner", 2, false, false},
      {"walking, same owner", 1, true, false},
  };
  // free_cell() looks up who stands on the cell, stores that unit in kFoundUnit, and orders it
  // away if it may move. The unit is named there even when it stays, so kFoundUnit tells whether
  // the cell is taken, not whether it is being cleared.
  const u16 exit = cell(12, 14);
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    put_unit(m, 3, 1, 12, cell(30, 30), 14);  // the unit that wants out
    put_unit(m, 4, c.owner, 1, exit);
    if (c.walking) sw(m, unit(4) + ov_core::unit::kDestination.offset, cell(40, 40));
    sb(m, unit(4) + ov_core::unit::kPlaced.offset, 1);
    ASSERT_TRUE(blc::free_cell(m, exit, 3)) << c.what;
    EXPECT_EQ(w(m, mm::kFoundUnit), 4) << c.what;
    const u16 to = w(m, unit(4) + ov_core::unit::kDestination.offset);
    // A unit that steps aside goes to state 2 with the cell from kFreeCell as its destination. It
    // has only been sent off at this point, so the caller still has to wait for the cell to empty.
    if (c.moved) {
      EXPECT_EQ(b(m, unit(4) + ov_core::unit::kState.offset), 2) << c.what;
      EXPECT_EQ(to, w(m, mm::kFreeCell)) << c.what;
      EXPECT_NE(to, exit) << c.what;
    } else {
      // A refused unit keeps state 7, and the call still succeeds.
      EXPECT_EQ(b(m, unit(4) + ov_core::unit::kState.offset), 7) << c.what;
    }
  }
  // Nobody on the cell.
  MemoriaJogo m = image();
  put_unit(m, 3, 1, 12, cell(30, 30), 14);
  // 0xFFFF in kFoundUnit is how a caller sees that the exit is clear.
  ASSERT_TRUE(blc::free_cell(m, exit, 3));
  EXPECT_EQ(w(m, mm::kFoundUnit), 0xFFFF);
}

// --- Flights ------------------------------------------------------------------------------

// A workshop of player 1 with `staff` colonists whose finished order for a unit
// of `type` has its door open: the launch runs from phase 0.
MemoriaJogo launch_ready(u8 type, u32 staff) {
  MemoriaJogo m = image();
  staffed(m, 5, staff);
  // 1,000 is the target of 100 × 10 for an order that takes 10, so the order is complete. Frame 7
  // with direction 1 below is exactly what door_open() asks for.
  order_of(m, type, 1000);
  sb(m, structure(kS) + ov_core::structure::kDoorFrame.offset, 7);
  sb(m, structure(kS) + ov_core::structure::kDoorDirection.offset, 1);
  return m;
}

TEST(Launch, TheNewUnitClimbsGlidesAndTakesAColonistAsPilot) {
  MemoriaJogo m = launch_ready(12, 2);
  const u32 rec = structure(kS);
  // Phase 0 makes the unit and records its index in the order block. Until the hand-over it stays
  // off the map, and only that index ties it to the workshop.
  ASSERT_TRUE(blc::trajectory(m, kS));
  const u16 u = w(m, rec + ov_core::structure::kOrderUnit.offset);
  // Stops the test if no unit was made, before 0xFFFF is used to form a record address.
  ASSERT_LT(u, 800);
  EXPECT_EQ(b(m, unit(u) + ov_core::unit::kType.offset), 12);
  EXPECT_EQ(b(m, unit(u) + ov_core::unit::kState.offset), ov_core::to_u8(ov_core::UnitState::OffMap));
  EXPECT_EQ(b(m, unit(u) + ov_core::unit::kDirection.offset), 12);
  EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 1);
  // Type 12 climbs two by two to 82, then glides to 134.
  u32 frames = 0;
  // The limit of 200 frames keeps a phase that never ends from hanging the test; the frame count
  // below then fails instead.
  while (w(m, rec + ov_core::structure::kOrderPhase.offset) == 1 && frames < 200) {
    ASSERT_TRUE(blc::trajectory(m, kS));
    ++frames;
  }
  // Both offsets rise by 2 a frame, so 82 takes 41 frames, and one more frame moves the phase on.
  EXPECT_EQ(frames, 42u);
  EXPECT_EQ(static_cast<i16>(w(m, rec + ov_core::structure::kFlightDx.offset)), 82);
  EXPECT_EQ(static_cast<i16>(w(m, rec + ov_core::structure::kFlightDy.offset)), 82);
  frames = 0;
  while (w(m, rec + ov_core::structure::kOrderPhase.offset) == 2 && frames < 200) {
    ASSERT_TRUE(blc::trajectory(m, kS));
    ++frames;
  }
  // The glide covers 134 - 82 = 52 in 26 frames, two a frame. Unlike the climb, it ends in the
  // same frame that reaches the goal.
  EXPECT_EQ(frames, 26u);
  EXPECT_EQ(w(m, rec + ov_core::structure::kFlightDy.offset), 134);
  // The hand-over: the first colonist boards, the unit is on the map, the
  // workshop keeps its other colonist and its owner.
  ASSERT_TRUE(blc::trajectory(m, kS));
  // The pilot is the first colonist in bag order, so kCrew moves to the unit's own bag and kCrew +
  // 1 stays. With staff left, the workshop still belongs to player 1.
  EXPECT_EQ(held(m, unit_bag(u)), std::vector<u16>{kCrew});
  EXPECT_EQ(held(m, structure_bag(kS)), std::vector<u16>{kCrew + 1});
  EXPECT_NE(b(m, unit(u) + ov_core::unit::kState.offset), ov_core::to_u8(ov_core::UnitState::OffMap));
  EXPECT_EQ(b(m, rec + ov_core::structure::kOwner.offset), 1);
  EXPECT_EQ(b(m, rec + ov_core::structure::kClaim.offset), 0);
  EXPECT_EQ(b(m, rec + ov_core::structure::kDoorDirection.offset), 0);
  EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 0);
  // The flight offsets go with the order.
  EXPECT_EQ(w(m, rec + ov_core::structure::kFlightDy.offset), 0);
}

TEST(Launch, TheLastColonistLeavesTheWorkshopToNobody) {
  MemoriaJogo m = launch_ready(11, 1);
  const u32 rec = structure(kS);
  // Marks the workshop as the one player 1 has selected, to show that losing the owner also drops
  // the selection.
  sw(m, mm::kSelectedStructures + 2 * 1, kS);
  // Runs phases 0 to 2 until the hand-over is due; the single call after the loop performs it.
  for (u32 frame = 0; frame < 200 && w(m, rec + ov_core::structure::kOrderPhase.offset) != 3; ++frame)
    ASSERT_TRUE(blc::trajectory(m, kS));
  ASSERT_TRUE(blc::trajectory(m, kS));
  // The only colonist has become the pilot, so the bag is empty and the owner turns to 200, the
  // value for nobody.
  EXPECT_EQ(b(m, rec + ov_core::structure::kOwner.offset), 200);
  EXPECT_EQ(w(m, mm::kSelectedStructures + 2 * 1), 0xFFFF);
  EXPECT_TRUE(held(m, structure_bag(kS)).empty());
}

// Legacy: only an idle unit of the flying unit's own owner steps aside, and a
// machine belongs to nobody until its pilot boards: the workshop owner's own
// units keep the launch waiting.
TEST(Launch, ABlockedExitCellHoldsTheClimb) {
  struct Case {
    const char* what;
    bool same_owner_as_machine;
    bool moved;
  };
  for (const Case c : {Case{"idle unit of the machine's owner", true, true},
                       Case{"idle unit of the workshop's owner", false, false}}) {
    MemoriaJogo m = launch_ready(13, 2);
    // The first call makes the machine, so its owner can be read before a unit is put in its way.
    ASSERT_TRUE(blc::trajectory(m, kS)) << c.what;
    const u16 machine = w(m, structure(kS) + ov_core::structure::kOrderUnit.offset);
    const u8 owner = c.same_owner_as_machine ? b(m, unit(machine) + ov_core::unit::kOwner.offset) : u8{1};
    // Keeps the two cases distinct: if the machine already belonged to player 1, both would place
    // a unit of the same owner.
    ASSERT_NE(b(m, unit(machine) + ov_core::unit::kOwner.offset), 1);
    const auto exit = blc::exit_cell(m, kS);
    ASSERT_TRUE(exit.has_value());
    put_unit(m, 4, owner, 1, *exit);
    sb(m, unit(4) + ov_core::unit::kPlaced.offset, 1);
    // The unit is marked on the exit cell.
    sb(m, ov_test::map::kCollisionMap + *exit, 1);
    // A map entry holds the unit index from bit 3 up, together with the 0x4000 flag, so unit 4
    // gives 0x4000 | 32 = 0x4020. The collision map has one byte a cell and the unit map two,
    // hence the different offsets.
    sw(m, ov_test::map::kUnitMap + 2 * *exit, 0x4000 | (4 << 3));
    ASSERT_TRUE(blc::trajectory(m, kS)) << c.what;
    // The climb waits in both cases. Even a unit that agrees to move still stands on the cell in
    // this frame, so the offset stays 0 and the phase stays 1.
    EXPECT_EQ(w(m, structure(kS) + ov_core::structure::kFlightDx.offset), 0) << c.what;
    EXPECT_EQ(w(m, structure(kS) + ov_core::structure::kOrderPhase.offset), 1) << c.what;
    EXPECT_EQ(w(m, unit(4) + ov_core::unit::kDestination.offset) != *exit, c.moved) << c.what;
  }
}

TEST(Launch, RefusesAUnitTypeWithoutAFlightAndAMissingPilot) {
  MemoriaJogo m = launch_ready(9, 1);
  // Setting the phase and the order unit by hand skips phase 0, so each failure comes from the
  // flight itself and not from making the unit.
  sw(m, structure(kS) + ov_core::structure::kOrderPhase.offset, 1);
  sw(m, structure(kS) + ov_core::structure::kOrderUnit.offset, 5);
  EXPECT_EQ(blc::trajectory(m, kS).error(),
            EngineError::unported_callee("CalculTrajectoire kind outside the 0x422884 table", 0x42292D));
  // Phase 3 needs a colonist to take over the unit. With an empty bag it must fail rather than
  // hand over a unit without a pilot.
  MemoriaJogo crewless = launch_ready(12, 0);
  put_unit(crewless, 5, 1, 12, cell(30, 30), 14);
  sw(crewless, structure(kS) + ov_core::structure::kOrderUnit.offset, 5);
  sw(crewless, structure(kS) + ov_core::structure::kOrderPhase.offset, 3);
  EXPECT_EQ(blc::trajectory(crewless, kS).error(),
            EngineError::unported_callee("CalculTrajectoire with no pilot in the Bag", 0x422AFB));
  // An order unit 0xFFFF names no unit to fly.
  MemoriaJogo lost = launch_ready(12, 1);
  sw(lost, structure(kS) + ov_core::structure::kOrderPhase.offset, 1);
  sw(lost, structure(kS) + ov_core::structure::kOrderUnit.offset, 0xFFFF);
  EXPECT_EQ(blc::trajectory(lost, kS).error(), EngineError::unported_callee("Structure flight unit index", 0x42292D));
}

// A hangar of player 1 holding a colonist and unit 3 of `type` at its door.
MemoriaJogo hangar_with(u8 type, u16 phase, i16 dy, u8 speed) {
  MemoriaJogo m = image();
  staffed(m, 8, 1);
  // Unit 3 is named at the door but is not put in the bag. That suits an arrival, which is still
  // outside; a departure test has to add it to the bag itself.
  put_unit(m, 3, 1, type, cell(30, 30), 14);
  sb(m, unit(3) + ov_core::unit::kSpeed.offset, speed);
  // Four frames with a delay of 1 make the animation advance one frame on each call, so the frame
  // number counts the calls modulo 4.
  sb(m, unit(3) + ov_core::unit::kFrameCount.offset, 4);
  sb(m, unit(3) + ov_core::unit::kFrameDelay.offset, 1);
  const u32 rec = structure(kS);
  sb(m, rec + ov_core::structure::kClaim.offset, 1);
  sw(m, rec + ov_core::structure::kAtDoor.offset, 3);
  sw(m, rec + ov_core::structure::kOrderPhase.offset, phase);
  sw(m, rec + ov_core::structure::kFlightDy.offset, static_cast<u16>(dy));
  return m;
}

TEST(HangarFlight, ADepartureRisesFromBelowAndSetsTheUnitOnItsEntryCell) {
  MemoriaJogo m = hangar_with(12, 128, -85, 5);
  hold(m, structure_bag(kS), 3, 1);
  const u32 rec = structure(kS);
  // With the door shut the call only asks for it to open, and the phase stays at 128 until the
  // door is open.
  ASSERT_TRUE(blc::hangar_leave(m, kS));
  EXPECT_EQ(b(m, rec + ov_core::structure::kDoorDirection.offset), 1);
  EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 128);
  // The door frame is set by hand in place of the door steps, so only the flight's own calls are
  // counted.
  sb(m, rec + ov_core::structure::kDoorFrame.offset, 7);
  ASSERT_TRUE(blc::hangar_leave(m, kS));
  EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 129);
  // 5 a frame from -85: 17 frames to 0, the unit animating as it rises.
  for (int k = 0; k < 17; ++k) ASSERT_TRUE(blc::hangar_leave(m, kS));
  EXPECT_EQ(w(m, rec + ov_core::structure::kFlightDy.offset), 0);
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kFrame.offset), 17 % 4);
  // At height 0 the next call takes the unit out of the bag, puts it on the map and starts closing
  // the door. From the origin (10, 10) the entry cell is (13, 14).
  ASSERT_TRUE(blc::hangar_leave(m, kS));
  EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 130);
  EXPECT_EQ(b(m, rec + ov_core::structure::kDoorDirection.offset), 0);
  EXPECT_EQ(held(m, structure_bag(kS)), std::vector<u16>{kCrew});
  // Vehicles leave three right and four down of the origin.
  EXPECT_EQ(w(m, unit(3) + ov_core::unit::kCell.offset), cell(13, 14));
  // Once the door is shut the order block is cleared.
  ASSERT_TRUE(blc::hangar_leave(m, kS));
  EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 130);
  // Phase 130 only waits for the door. Clearing the order earlier would free the hangar for
  // another flight while the door is still moving.
  sb(m, rec + ov_core::structure::kDoorFrame.offset, 0);
  ASSERT_TRUE(blc::hangar_leave(m, kS));
  EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 0);
  EXPECT_EQ(w(m, rec + ov_core::structure::kAtDoor.offset), 0xFFFF);
  EXPECT_EQ(b(m, rec + ov_core::structure::kClaim.offset), 0);
  EXPECT_EQ(b(m, rec + ov_core::structure::kStatus.offset), 5);
}

TEST(HangarFlight, AnArrivalSinksToItsDepthThenIsLodged) {
  struct Case {
    u8 type;
    i16 depth;
  };
  for (const Case c : {Case{12, -85}, Case{3, -85}, Case{5, -52}}) {
    MemoriaJogo m = hangar_with(c.type, 1, 0, 4);
    const u32 rec = structure(kS);
    sb(m, rec + ov_core::structure::kDoorFrame.offset, 7);
    sb(m, rec + ov_core::structure::kDoorDirection.offset, 1);
    int frames = 0;
    while (w(m, rec + ov_core::structure::kOrderPhase.offset) == 1 && frames < 100) {
      ASSERT_TRUE(blc::hangar_enter(m, kS)) << int{c.type};
      ++frames;
    }
    // Down by 4 until at or below the depth, then one frame to close.
    EXPECT_EQ(frames, (-c.depth + 3) / 4 + 1) << int{c.type};
    EXPECT_LE(static_cast<i16>(w(m, rec + ov_core::structure::kFlightDy.offset)), c.depth) << int{c.type};
    EXPECT_EQ(b(m, rec + ov_core::structure::kDoorDirection.offset), 0) << int{c.type};
  }
}

TEST(HangarFlight, NothingHappensWithoutAUnitAtTheDoor) {
  // Phase 0 goes to the arrival and 128 to the departure. The claim flag is still set in both, so
  // it is the empty door entry alone that stops them.
  for (const u16 phase : {u16{0}, u16{128}}) {
    MemoriaJogo m = hangar_with(12, phase, 0, 4);
    sw(m, structure(kS) + ov_core::structure::kAtDoor.offset, 0xFFFF);
    const MemoriaJogo before = m;
    ASSERT_TRUE(phase == 0 ? blc::hangar_enter(m, kS) : blc::hangar_leave(m, kS));
    EXPECT_EQ(m, before) << phase;
  }
}

TEST(FlightAnimation, CountsFramesExceptForBalloonsAndTypesWithoutFrames) {
  struct Case {
    u8 type;
    u8 tick;
    u8 ticks;
    u8 frame_after;
    u8 tick_after;
  };
  // Legacy: a delay of 0 counts as 255 ticks.
  for (const Case c : {Case{12, 0, 3, 0, 1}, Case{12, 2, 3, 1, 0}, Case{12, 255, 0, 1, 0}, Case{16, 2, 3, 0, 2},
                       Case{26, 2, 3, 0, 2}}) {
    MemoriaJogo m = image();
    put_unit(m, 3, 1, c.type, cell(30, 30), 14);
    sb(m, unit(3) + ov_core::unit::kFrameCount.offset, 4);
    sb(m, unit(3) + ov_core::unit::kFrameDelay.offset, c.ticks);
    sb(m, unit(3) + ov_core::unit::kFrameTick.offset, c.tick);
    ASSERT_TRUE(blc::flight_anim(m, 3)) << int{c.type};
    EXPECT_EQ(b(m, unit(3) + ov_core::unit::kFrame.offset), c.frame_after) << int{c.type} << " " << int{c.tick};
    EXPECT_EQ(b(m, unit(3) + ov_core::unit::kFrameTick.offset), c.tick_after) << int{c.type} << " " << int{c.tick};
  }
  MemoriaJogo m = image();
  put_unit(m, 3, 1, 12, cell(30, 30), 14);
  // The frame count is left at 0 and the delay of 1 makes the frame advance at once. Wrapping the
  // frame would then divide by zero, so the routine reports an error instead.
  sb(m, unit(3) + ov_core::unit::kFrameDelay.offset, 1);
  EXPECT_EQ(blc::flight_anim(m, 3).error(), EngineError::unported_callee("AnimDeplaceEngin division", 0x4480F9));
}

// The staff of a structure: the colonists its bag holds, counted as the bag
// routine counts them (held units only, looked up by type, up to the bag's
// capacity and never past its thirty slots), with the same failure when a
// held unit cannot be looked up.
TEST(ProductionStep, ScientistsAreTheColonistsTheBagRoutineCounts) {
  namespace code = ov_core::bags::code;
  struct Entry {
    u16 value;
    u8 code;
  };
  struct Case {
    const char* name;
    u16 capacity;
    std::vector<Entry> entries;
    u16 expected;
  };
  // Here kColonist is a unit index, while blc::kColonist is the unit type. The resource case below
  // relies on the difference: its value equals the type number, but its code marks it as something
  // other than a unit.
  constexpr u16 kColonist = kCrew;     // a colonist
  constexpr u16 kSoldier = kCrew + 1;  // a unit of another type
  const std::vector<Case> cases = {
      {"empty", 10, {}, 0},
      {"colonists among others", 10, {{kColonist, code::kUnit}, {kSoldier, code::kUnit}, {kColonist, code::kUnit}}, 2},
      {"a resource of the colonists' number is no unit", 10, {{blc::kColonist, code::kResource}}, 0},
      {"slots past the capacity are not read",
       2,
       {{kSoldier, code::kUnit}, {kColonist, code::kUnit}, {kColonist, code::kUnit}},
       1},
      {"a capacity above thirty reads thirty slots", 40, std::vector<Entry>(30, {kColonist, code::kUnit}), 30},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    put_structure(m, kS, 1, 20, cell(10, 10));
    put_unit(m, kColonist, 1, blc::kColonist, cell(11, 11), 14);
    put_unit(m, kSoldier, 1, 3, cell(11, 12), 14);
    // The unit a thirty-first slot would name (its value's bytes are the
    // first two codes, both a held unit's) is a colonist too.
    put_unit(m, 0x0101, 1, blc::kColonist, cell(11, 13), 14);
    for (const Entry& e : c.entries) hold(m, structure_bag(kS), e.value, e.code);
    // The capacity is written after the entries, so a bag can hold three entries and declare two
    // places. Then only the soldier and the first colonist are read, which gives 1.
    sw(m, structure_bag(kS) + ov_core::bag::kCapacity.offset, c.capacity);
    // Past the thirtieth code lies the bag's first spare byte: a held
    // unit's code there must not count.
    sb(m, structure_bag(kS) + ov_core::bag::kCodes.offset + ov_core::bag::kEntries, code::kUnit);
    const auto staff = blc::scientists(m, kS);
    ASSERT_TRUE(staff) << c.name;
    // Thirty is the limit even with a capacity of 40. This differs from colonists_in_bag(), which
    // follows a capacity of 31 into the byte past the last code and counts 31.
    EXPECT_EQ(*staff, c.expected) << c.name;
    EXPECT_EQ(u32{*staff}, *ov_core::bags::contains(m, structure_bag(kS), blc::kColonist, code::kUnit)) << c.name;
  }
  // A held unit whose record lies past the image fails as the bag routine does.
  MemoriaJogo m = image();
  put_structure(m, kS, 1, 20, cell(10, 10));
  put_unit(m, kColonist, 1, blc::kColonist, cell(11, 11), 14);
  hold(m, structure_bag(kS), kColonist, code::kUnit);
  // The valid colonist comes first, so the count has already reached 1 when the lookup of 0xFFFE
  // fails. The failure must replace that partial count, not end the count early.
  hold(m, structure_bag(kS), 0xFFFE, code::kUnit);
  const auto expected = ov_core::bags::contains(m, structure_bag(kS), blc::kColonist, code::kUnit);
  ASSERT_FALSE(expected);
  const auto staff = blc::scientists(m, kS);
  ASSERT_FALSE(staff);
  EXPECT_EQ(staff.error(), expected.error());
}

}  // namespace

}  // namespace production_test
