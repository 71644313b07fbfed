// The arrival and work states, the balloon step and the small per-unit
// routines of the unit provider.
#include <gtest/gtest.h>

#include <vector>

#include "frame/call_by_name.hpp"
#include "state/balloon_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"
#include "support/map_fixture.hpp"
#include "support/stepping_fixture.hpp"
#include "support/unit_fixture.hpp"
#include "units/unit_step.hpp"

namespace unit_handlers_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace st = ov_test::stepping;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
namespace units = ov_core::unit_step;
namespace uf = ov_core::unit;

using ov_test::unported;

// The path finder's pending request.
constexpr u32 kPathOwner = ov_core::memory_map::kPathRequestUnit;
// A free request has owner 0xFFFF with both flags and the word at 0, and path_free accepts nothing
// less.
constexpr u32 kPathFlagA = ov_core::memory_map::kPathRequestA;
constexpr u32 kPathFlagB = ov_core::memory_map::kPathRequestB;
constexpr u32 kPathWord = ov_core::memory_map::kPathRequestWord;

// Each player's balloon record takes 8 bytes, so player 2's lies at 0x4E1A24. The player is not
// range-checked here; callers must keep it below 4.
constexpr u32 balloon(u32 player) { return 0x4E1A14 + 8 * player; }

// A failed ASSERT_TRUE leaves only this helper, not the test that called it, so the test would run
// on with the old value in place.
void set8(MemoriaJogo& m, u32 at, u32 v) { ASSERT_TRUE(m.set_u8(at, static_cast<u8>(v))); }
void set16(MemoriaJogo& m, u32 at, u32 v) { ASSERT_TRUE(m.set_u16(at, static_cast<u16>(v))); }
// The read is dereferenced without a check, so the address must lie in a declared region.
u8 byte(const MemoriaJogo& m, u32 at) { return *m.u8(at); }
u16 word(const MemoriaJogo& m, u32 at) { return *m.u16(at); }

// A path request held by unit `holder`.
void hold_path(MemoriaJogo& m, u32 holder) {
  // Every field gets a value that differs from its released one, so a release that misses a field
  // shows up in path_free.
  set16(m, kPathOwner, holder);
  set8(m, kPathFlagA, 1);
  set8(m, kPathFlagB, 1);
  ASSERT_TRUE(m.set_u32(kPathWord, 0x1234));
}

// Unit 0 is a real unit number, which is why the free owner is 0xFFFF and not 0.
bool path_free(const MemoriaJogo& m) {
  return word(m, kPathOwner) == 0xFFFF && byte(m, kPathFlagA) == 0 && byte(m, kPathFlagB) == 0 &&
         *m.u32(kPathWord) == 0;
}

// --- Arrival ------------------------------------------------------------------------------------

TEST(Arrival, AtItsDestinationAndFacingItsHeadingTheUnitComesToRest) {
  struct Case {
    const char* what;
    u8 state;
    u8 state_after;
  };
  // All three cases take the standing pose, but only state 2 becomes 7. States 0 and 4 must
  // survive, or an arrival would revive an empty slot or a dying unit.
  const Case cases[] = {
      {"a live unit goes idle", 2, 7},
      {"an empty slot takes the pose only", 0, 0},
      {"a dying unit takes the pose only", 4, 4},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = st::world();
    st::put_unit(m, 3, 1, 2, c.state, st::cell(5, 5));
    // Rest needs both matches: destination equal to the cell, and wanted direction equal to the
    // direction. If either fails, arrival walks or turns instead.
    set16(m, st::unit(3) + uf::kDestination.offset, st::cell(5, 5));
    set8(m, st::unit(3) + uf::kWantedDirection.offset, 3);
    set8(m, st::unit(3) + uf::kDirection.offset, 3);
    // Starting at frame 1 makes the write of pose 7 visible.
    set8(m, st::unit(3) + uf::kFrame.offset, 1);
    EXPECT_EQ(units::arrival(m, 3), 0u) << c.what;
    EXPECT_EQ(byte(m, st::unit(3) + uf::kState.offset), c.state_after) << c.what;
    EXPECT_EQ(byte(m, st::unit(3) + uf::kFrame.offset), 7) << c.what;  // type 2's standing pose
  }
}

// Not there yet it walks on, there but facing elsewhere it turns: exactly the
// movement provider's step for the unit, whatever that answers.
TEST(Arrival, WalkingAndTurningAreTheMovementProvidersSteps) {
  // The first destination is one cell east, so the unit has to walk; the second is its own cell,
  // so only its heading is left to settle.
  for (const u16 destination : {st::cell(6, 5), st::cell(5, 5)}) {
    MemoriaJogo m = st::world();
    st::put_unit(m, 3, 1, 2, 2, st::cell(5, 5));
    set16(m, st::unit(3) + uf::kDestination.offset, destination);
    set8(m, st::unit(3) + uf::kDirection.offset, 4);
    const auto direct = units::arrival(m, 3);
    // The first world has already been stepped, so the named provider needs a second one planted
    // with exactly the same values.
    MemoriaJogo by_name = st::world();
    st::put_unit(by_name, 3, 1, 2, 2, st::cell(5, 5));
    set16(by_name, st::unit(3) + uf::kDestination.offset, destination);
    set8(by_name, st::unit(3) + uf::kDirection.offset, 4);
    const std::vector<u32> args = {3};
    const auto step =
        ov_core::frame::call(by_name, destination == st::cell(5, 5) ? "RotateEngin" : "DeplaceEngin", args);
    // The provider may refuse the step. Both paths must then refuse alike, and the records are
    // compared in either case.
    EXPECT_EQ(direct.has_value(), step.has_value());
    if (!direct) {
      EXPECT_EQ(direct.error(), step.error());
    }
    // Comparing 276 bytes from the start of the record catches a difference in any field there,
    // not just in position or direction.
    EXPECT_EQ(*m.read_copy(st::unit(3), 276), *by_name.read_copy(st::unit(3), 276));
  }
}

// The unit is planted already at rest on its destination, so one arrival call takes it to idle,
// and the release is part of that change.
TEST(Arrival, GoingIdleReleasesThePathRequestOnlyWhenTheUnitHoldsIt) {
  MemoriaJogo mine = st::world();
  st::put_unit(mine, 3, 1, 2, 2);
  hold_path(mine, 3);
  ASSERT_EQ(units::arrival(mine, 3), 0u);
  EXPECT_TRUE(path_free(mine));

  MemoriaJogo other = st::world();
  st::put_unit(other, 3, 1, 2, 2);
  // Unit 4 holds the request while unit 3 arrives. Clearing it here would drop another unit's
  // pending path, so owner, flag and word must all stay.
  hold_path(other, 4);
  ASSERT_EQ(units::arrival(other, 3), 0u);
  EXPECT_EQ(word(other, kPathOwner), 4);
  EXPECT_EQ(byte(other, kPathFlagA), 1);
  EXPECT_EQ(*other.u32(kPathWord), 0x1234u);
}

TEST(Arrival, WithoutAStandingPoseTheAnimationRunsOnAndACountOfZeroIsRefused) {
  struct Case {
    u8 frame;
    u8 count;
    ov_core::Result<u32> result;
    u8 frame_after;
  };
  // The next frame is (frame + 1) modulo the count: 1 of 4 gives 2, and 3 of 4 gives 0. A count of
  // 0 has no remainder, so it is refused and the frame stays at 2.
  const Case cases[] = {
      {1, 4, 0u, 2},
      {3, 4, 0u, 0},  // wraps
      {2, 0, ov_core::fail(unported("EnginNextEtape arrival animation divide by zero", 0x45643A)), 2},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = st::world();
    st::put_unit(m, 0, 1, 26, 2);  // no standing pose past type 25
    set8(m, st::unit(0) + uf::kFrame.offset, c.frame);
    set8(m, st::unit(0) + uf::kFrameCount.offset, c.count);
    EXPECT_EQ(units::arrival(m, 0), c.result) << int{c.count};
    EXPECT_EQ(byte(m, st::unit(0) + uf::kFrame.offset), c.frame_after);
    // The state stays 2 even when the animation advances: without a standing pose the unit does
    // not go idle.
    EXPECT_EQ(byte(m, st::unit(0) + uf::kState.offset), 2);
  }
}

TEST(Arrival, IsReachedFromTheStateSwitchWithoutAPlayerRuntime) {
  MemoriaJogo m = st::world();
  // State 2 is pointed at the arrival target. The switch answers 0x454CCD, not arrival's own 0, so
  // the idle state 7 is what proves that arrival ran.
  st::set_state_target(m, 2, 0x4563DA);
  st::put_unit(m, 1, 0, 2, 2);
  EXPECT_EQ(units::switch_state(m, 1, st::unit(1)), 0x454CCDu);
  EXPECT_EQ(byte(m, st::unit(1) + uf::kState.offset), 7);
}

// --- Work state ---------------------------------------------------------------------------------

constexpr u32 kWorker = 2;
constexpr u32 kStructure = 7;

// A worker of owner 1 and `type` at (10, 10), inside structure 7 of `owner`
// in `status`, off the map (collision flag 0), sent home to (20, 12).
MemoriaJogo worker_world(u8 type, u8 structure_owner, u8 status) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, kWorker, 1, type, 5);
  map::put16(m, fx::field(kWorker, uf::kCell.offset), fx::cell(10, 10));
  map::put16(m, fx::field(kWorker, uf::kDestination.offset), fx::cell(20, 12));
  // Mode 2 places the worker inside the structure named by its depot field; this is the mode in
  // which the structure's owner and status matter.
  map::put8(m, fx::field(kWorker, uf::kWorkMode.offset), 2);
  map::put16(m, fx::field(kWorker, uf::kDepot.offset), kStructure);
  // Radius and bonus add up to the sight radius of 2 that the tests measure around the cell.
  map::put8(m, fx::field(kWorker, uf::kSightRadius.offset), 1);
  map::put8(m, fx::field(kWorker, uf::kSightBonus.offset), 1);
  map::put8(m, map::structure_record(kStructure) + ov_core::structure::kOwner.offset, structure_owner);
  map::put8(m, map::structure_record(kStructure) + ov_core::structure::kStatus.offset, status);
  return m;
}

TEST(WorkState, AWorkerOnTheMapOrInAStandingStructureOfItsOwnerHarvests) {
  struct Case {
    const char* what;
    u8 mode;
    u8 structure_owner;
    u8 status;
  };
  // In the case without a work mode the structure is both foreign and dismantled, yet the worker
  // harvests: outside mode 2 such a loss does not send it away.
  const Case cases[] = {
      {"works on the map", 1, 1, 1},
      {"no work mode", 0, 3, 3},
      {"inside its own structure", 2, 1, 1},
      {"its structure merely damaged", 2, 1, 2},
  };
  // The worker's bag has no room: its harvest step starts harvesting.
  for (const Case& c : cases) {
    MemoriaJogo m = worker_world(5, c.structure_owner, c.status);
    map::put8(m, fx::field(kWorker, uf::kWorkMode.offset), c.mode);
    const auto out = units::work(m, kWorker);
    ASSERT_TRUE(out.has_value()) << c.what << ": " << out.error().display();
    // Byte 137 is the harvest step; 1 means harvesting has started. The unchanged mode shows that
    // the worker was not turned out.
    EXPECT_EQ(map::get8(m, fx::field(kWorker, 137)), 1) << c.what;
    EXPECT_EQ(map::get8(m, fx::field(kWorker, uf::kWorkMode.offset)), c.mode) << c.what;
  }
}

TEST(WorkState, AWorkerOfALostStructureComesOutSeesAndIsSentToItsDestination) {
  for (const u8 status : {u8{3}, u8{1}}) {  // dismantled, or taken by player 2
    // Status 3 keeps the worker's own player as owner and status 1 gives the structure to player
    // 2, so each loss is tested apart from the other.
    MemoriaJogo m = worker_world(5, status == 3 ? 1 : 2, status);
    ASSERT_EQ(units::work(m, kWorker), 0u) << int{status};
    EXPECT_EQ(map::get8(m, fx::field(kWorker, uf::kPlaced.offset)), 1);
    EXPECT_NE(map::get8(m, map::kCollisionMap + fx::cell(10, 10)), 0);
    // Sight radius 2, discovered to radius 5.
    EXPECT_EQ(map::get8(m, map::counter(1, fx::cell(12, 10))), 1);
    // Column 12 is two cells from the worker and is counted for player 1; column 13 is three away
    // and is not.
    EXPECT_EQ(map::get8(m, map::counter(1, fx::cell(13, 10))), 0);
    // A discovered cell reads 0. Column 15 is five cells away and uncovered, column 16 is six away
    // and still hidden.
    EXPECT_EQ(map::get8(m, map::discovery(1, fx::cell(15, 10))), 0);
    EXPECT_NE(map::get8(m, map::discovery(1, fx::cell(16, 10))), 0);
    // Cell (10, 10) appears at column 20, row 20 of the minimap, two pixels per cell, in rows of
    // 128 bytes.
    EXPECT_EQ(map::get8(m, fx::layer_a(20 * 128 + 20)), fx::marker(1));
    // A move order to its destination; it works nowhere any more.
    EXPECT_EQ(map::get8(m, fx::field(kWorker, uf::kState.offset)), 2);
    EXPECT_EQ(map::get16(m, fx::field(kWorker, uf::kDestination.offset)), fx::cell(20, 12));
    EXPECT_EQ(map::get8(m, fx::field(kWorker, uf::kWorkMode.offset)), 0);
    // The depot is cleared to 0xFFFF along with the work mode, so the worker no longer points at
    // the lost structure.
    EXPECT_EQ(map::get16(m, fx::field(kWorker, uf::kDepot.offset)), 0xFFFF);
  }
}

TEST(WorkState, AWorkerAlreadyOnTheMapIsOnlySentOn) {
  MemoriaJogo m = worker_world(5, 1, 3);
  // Only the flag is set, without collision marks, sight or minimap marker. The zeros below
  // therefore prove that the steps for coming out are skipped for a worker already placed.
  map::put8(m, fx::field(kWorker, uf::kPlaced.offset), 1);
  ASSERT_EQ(units::work(m, kWorker), 0u);
  EXPECT_EQ(map::get8(m, map::kCollisionMap + fx::cell(10, 10)), 0);
  EXPECT_EQ(map::get8(m, map::counter(1, fx::cell(10, 10))), 0);
  EXPECT_EQ(map::get8(m, fx::layer_a(20 * 128 + 20)), 0);
  EXPECT_EQ(map::get8(m, fx::field(kWorker, uf::kState.offset)), 2);
  EXPECT_EQ(map::get16(m, fx::field(kWorker, uf::kDepot.offset)), 0xFFFF);
}

TEST(WorkState, AMonsterWorkerComesOutWithoutSightButOnTheMinimap) {
  MemoriaJogo m = worker_world(5, 1, 3);
  // Byte 0 of the record is the owner. Owner 4 has no sight counters, so none of the four players'
  // counters may rise, while the minimap still shows its marker.
  map::put8(m, fx::field(kWorker, 0), 4);
  ASSERT_EQ(units::work(m, kWorker), 0u);
  for (u32 p = 0; p < 4; ++p) EXPECT_EQ(map::get8(m, map::counter(p, fx::cell(10, 10))), 0) << p;
  EXPECT_EQ(map::get8(m, fx::layer_a(20 * 128 + 20)), fx::marker(4));
}

// A miner first leaves its mine: the mine counts one miner fewer inside.
TEST(WorkState, AMinerComesOutOfItsMine) {
  MemoriaJogo miner = worker_world(7, 1, 3);
  map::put16(miner, ov_core::memory_map::kMines + 4 * 6, fx::cell(9, 9));  // mine 6 covers (9, 9) to (10, 10)
  // Field 178 holds the cell being worked. (10, 10) lies inside mine 6, which is how the miner's
  // mine is found.
  map::put16(miner, fx::field(kWorker, 178), fx::cell(10, 10));
  // The count of miners inside is kept on the object map. Starting from 2 shows that one miner is
  // taken off and the count is not simply cleared.
  map::put8(miner, map::kObjectMap + fx::cell(9, 9), 2);
  map::put8(miner, map::kObjectMap + fx::cell(10, 9), 2);
  ASSERT_EQ(units::work(miner, kWorker), 0u);
  EXPECT_EQ(map::get8(miner, map::kObjectMap + fx::cell(9, 9)), 1);
  EXPECT_EQ(map::get8(miner, map::kObjectMap + fx::cell(10, 9)), 1);
  EXPECT_EQ(map::get8(miner, fx::field(kWorker, uf::kPlaced.offset)), 1);
  EXPECT_EQ(map::get8(miner, fx::field(kWorker, uf::kState.offset)), 2);
}

TEST(WorkState, RefusalsName) {
  MemoriaJogo nowhere = worker_world(5, 1, 3);
  // 0xFFFF means no structure. Mode 2 still has to look the structure up, so the missing index is
  // refused instead of being read past the table.
  map::put16(nowhere, fx::field(kWorker, uf::kDepot.offset), 0xFFFF);
  EXPECT_EQ(units::work(nowhere, kWorker).error(),
            unported("EnginNextEtape work structure outside structure table", 0x456600));

  MemoriaJogo far = worker_world(5, 1, 3);
  map::put8(far, fx::field(kWorker, uf::kSightRadius.offset), 20);  // 21 + 2 past the sight domain
  // Only the kind of this refusal is checked, not its name.
  EXPECT_EQ(units::work(far, kWorker).error().kind(), EngineError::Kind::UnportedCallee);
}

// --- Balloon step -------------------------------------------------------------------------------

constexpr u32 kBalloonUnit = 9;

// The balloon is a unit of type 17, idle in state 7. Where it is about to enter and where its
// player wants it are set separately, because the step decides by comparing the two.
MemoriaJogo balloon_world(u8 owner, u16 entering, u16 destination) {
  MemoriaJogo m = st::world();
  st::put_unit(m, kBalloonUnit, owner, 17, 7, st::cell(40, 40));
  EXPECT_TRUE(m.set_u16(st::unit(kBalloonUnit) + ov_core::unit::kNextCell.offset, entering));
  // Owners from 4 up have no record, so their destination goes to player 0's and the write stays
  // inside the table.
  EXPECT_TRUE(m.set_u16(balloon(owner < 4 ? owner : 0) + ov_core::balloon::kColumn.offset, destination));
  return m;
}

TEST(BalloonStep, ABusyBalloonRecordLeavesTheBalloonAlone) {
  MemoriaJogo m = balloon_world(2, st::cell(40, 40), st::cell(9, 9));
  // A non-zero first word marks the record as busy. The step then answers 0 before touching the
  // state or the path request.
  set16(m, balloon(2), 1);
  hold_path(m, kBalloonUnit);
  ASSERT_EQ(units::balloon_step(m, kBalloonUnit), 0u);
  EXPECT_EQ(byte(m, st::unit(kBalloonUnit) + uf::kState.offset), 7);
  EXPECT_EQ(word(m, kPathOwner), kBalloonUnit);
}

TEST(BalloonStep, OnTheWayTheBalloonIsOrderedToItsPlayersDestination) {
  // The balloon is entering (40, 41), not (9, 9), so it is still under way and gets a fresh move
  // order, which also frees its pending path.
  MemoriaJogo m = balloon_world(2, st::cell(40, 41), st::cell(9, 9));
  hold_path(m, kBalloonUnit);
  ASSERT_EQ(units::balloon_step(m, kBalloonUnit), 0u);
  EXPECT_TRUE(path_free(m));
  EXPECT_EQ(word(m, st::unit(kBalloonUnit) + uf::kDestination.offset), st::cell(9, 9));
  // The move order rewrites the in-flight state 30 the step set first.
  EXPECT_EQ(byte(m, st::unit(kBalloonUnit) + uf::kState.offset), 2);
  // The record keeps its unit number while the balloon flies; landing sets it to 0xFFFF.
  EXPECT_EQ(word(m, balloon(2) + ov_core::balloon::kUnit.offset), 0);
}

// The balloon world with what taking a unit off the map touches: the collision
// map, a 64 × 64 map and the minimap with its mark layers.
MemoriaJogo landing_world(u16 entering) {
  MemoriaJogo m = balloon_world(1, entering, st::cell(9, 9));
  constexpr u32 kCollisionLayer = 0x3340000;
  constexpr u32 kMinimap = 0x3350000;  // three 128 × 128 layers
  // One byte per cell of a 256 × 256 grid, whatever the size of the map in play.
  EXPECT_TRUE(m.declare(kCollisionLayer, ov_core::Bytes(0x10000, 0)));
  EXPECT_TRUE(m.declare(kMinimap, ov_core::Bytes(3 * 0x4000, 0)));
  EXPECT_TRUE(m.set_u32(ov_core::memory_map::kCollisionMap, kCollisionLayer));
  // The three layer pointers lie 4 bytes apart, and each layer takes 0x4000 bytes, so they start
  // at 0x3350000, 0x3354000 and 0x3358000.
  for (u32 layer = 0; layer < 3; ++layer)
    EXPECT_TRUE(m.set_u32(ov_core::memory_map::kMinimapTerrain + 4 * layer, kMinimap + 0x4000 * layer));
  EXPECT_TRUE(m.set_u16(ov_core::memory_map::kMapWidth, 64));
  EXPECT_TRUE(m.set_u16(ov_core::memory_map::kMapHeight, 64));
  EXPECT_TRUE(m.set_u16(ov_core::memory_map::kMinimapWidth, 128));
  EXPECT_TRUE(m.set_u16(ov_core::memory_map::kMinimapHeight, 128));
  // The balloon must count as placed, or the landing would have nothing to take off the map.
  EXPECT_TRUE(m.set_u8(st::unit(kBalloonUnit) + ov_core::unit::kPlaced.offset, 1));
  return m;
}

TEST(BalloonStep, AtItsDestinationTheBalloonLandsAndLeavesTheMap) {
  MemoriaJogo m = landing_world(st::cell(9, 9));
  ASSERT_EQ(units::balloon_step(m, kBalloonUnit), 0u);
  // State 0 empties the unit slot. The player's record must let go of the unit too, or it would
  // name an empty slot.
  EXPECT_EQ(byte(m, st::unit(kBalloonUnit) + uf::kState.offset), 0);
  EXPECT_EQ(byte(m, st::unit(kBalloonUnit) + ov_core::unit::kPlaced.offset), 0);  // off the collision maps
  EXPECT_EQ(word(m, balloon(1) + ov_core::balloon::kUnit.offset), 0xFFFF);
}

TEST(BalloonStep, AnEnteringCellInTheTopRowLandsAnywhereLegacyBehaviour) {
  // Only entering cells above 255 count as "still on the way".
  MemoriaJogo m = landing_world(st::cell(200, 0));
  ASSERT_EQ(units::balloon_step(m, kBalloonUnit), 0u);
  EXPECT_EQ(byte(m, st::unit(kBalloonUnit) + uf::kState.offset), 0);
  EXPECT_EQ(word(m, balloon(1) + ov_core::balloon::kUnit.offset), 0xFFFF);
}

TEST(BalloonStep, AnOwnerWithoutABalloonRecordIsRefused) {
  for (const u8 owner : {u8{4}, u8{200}}) {
    MemoriaJogo m = balloon_world(owner, st::cell(40, 41), st::cell(9, 9));
    EXPECT_EQ(units::balloon_step(m, kBalloonUnit).error(),
              unported("EnginNextEtape balloon owner outside balloon table", 0x45442C))
        << int{owner};
    // The refusal comes before the state is changed.
    EXPECT_EQ(byte(m, st::unit(kBalloonUnit) + uf::kState.offset), 7);
  }
}

// --- Alliance and the path request --------------------------------------------------------------

TEST(Alliance, OwnMasksDecideBetweenPlayersAndOwnersAboveFourAreNobodysAllies) {
  MemoriaJogo m = st::world();
  // Player records are 20 bytes long with the alliance mask at byte 6, one bit per player: 0x04 is
  // bit 2, player 2.
  set8(m, st::kPlayers + 20 * 1 + 6, 0x04);  // player 1 counts player 2 as allied
  set8(m, st::kPlayers + 20 * 4 + 6, 0x01);  // monsters count player 0
  struct Case {
    u32 a, b;
    bool allied;
  };
  // Equal owners are allied without a mask, even 200. Different owners need the first one's mask,
  // so 200 gets nothing either way round. 0x102 is cut to 2 and then equals the other owner.
  const Case cases[] = {
      {1, 2, true},    {2, 1, false},  // one-sided
      {4, 0, true},    {0, 4, false},   {3, 3, true},     {200, 200, true},
      {200, 1, false}, {1, 200, false}, {0x102, 2, true},  // low bytes only
  };
  for (const Case& c : cases) EXPECT_EQ(units::allied(m, c.a, c.b), c.allied) << c.a << " " << c.b;
}

TEST(ReleaseSelection, FreesOnlyTheRequestTheUnitHolds) {
  MemoriaJogo m = st::world();
  hold_path(m, 5);
  ASSERT_EQ(units::release_selection(m, 6), 0u);
  EXPECT_EQ(word(m, kPathOwner), 5);
  EXPECT_EQ(byte(m, kPathFlagA), 1);
  // 0x10005 cut to 16 bits is 5, the holder, so the request is freed.
  ASSERT_EQ(units::release_selection(m, 0x10005), 0u);  // compared on the low 16 bits
  EXPECT_TRUE(path_free(m));
}

}  // namespace

}  // namespace unit_handlers_test
