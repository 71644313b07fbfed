#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/unit_fixture.hpp"
#include "units/harvest.hpp"

namespace harvest_cycle_test {

namespace {

namespace work = ov_core::harvest;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u16 kUnit = 4;
constexpr u32 kFrameCounter = ov_core::memory_map::kFrameCounter;
constexpr u32 kMines = ov_core::memory_map::kMines;

namespace f {
constexpr u32 kCell = 8;
constexpr u32 kCount = 10;
constexpr u32 kCapacity = 12;
constexpr u32 kHome = 124;
constexpr u32 kDestination = 126;
constexpr u32 kDepot = 128;
constexpr u32 kMode = 130;
constexpr u32 kKind = 132;
constexpr u32 kPathState = 136;
constexpr u32 kStep = 137;
constexpr u32 kTimer = 139;
constexpr u32 kWanted = 144;
constexpr u32 kFacing = 145;
constexpr u32 kSight = 187;
constexpr u32 kSite = 178;
constexpr u32 kTarget = 192;
}  // namespace f

u32 at(u32 offset) { return fx::field(kUnit, offset); }

// A worker of player 1 (player 0 sits at this machine: no voices) standing on
// (10, 10), in the work state, at delivery step `step`, with room for
// `capacity` units.
MemoriaJogo worker(u8 type, u8 step, u16 capacity) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, kUnit, 1, type, 5);
  for (const u32 o : {f::kCell, f::kHome, f::kDestination, f::kSite}) map::put16(m, at(o), fx::cell(10, 10));
  map::put16(m, at(f::kCapacity), capacity);
  map::put8(m, at(f::kStep), step);
  map::put8(m, at(f::kSight), 2);
  map::put8(m, at(f::kMode), 1);
  map::put16(m, at(f::kDepot), fx::cell(20, 20));
  return m;
}

void run(MemoriaJogo& m) {
  const auto out = work::work(m, kUnit);
  ASSERT_TRUE(out.has_value()) << out.error().display();
}

// Not on mine terrain, a miner at its work site heads for its depot, but only
// on a frame that is a multiple of 32.
TEST(HarvestCycle, AMinerOffMineTerrainHeadsHomeEvery32Frames) {
  auto m = worker(7, 0, 2);
  map::put32(m, kFrameCounter, 33);
  run(m);
  EXPECT_EQ(map::get16(m, at(f::kDestination)), fx::cell(10, 10));
  map::put32(m, kFrameCounter, 64);
  map::put8(m, at(f::kPathState), 3);
  run(m);
  EXPECT_EQ(map::get16(m, at(f::kDestination)), fx::cell(20, 20));
  EXPECT_EQ(map::get8(m, at(f::kPathState)), 0);
  EXPECT_EQ(map::get8(m, at(f::kStep)), 0);
}

// The last unit of a mine is still dug; the next dig finds nothing and the
// miner comes out, idle, with its partial load.
TEST(HarvestCycle, AMinerDigsTheLastUnitThenComesOutIdle) {
  auto m = worker(7, 1, 3);
  map::put16(m, kMines, fx::cell(10, 10));
  map::put16(m, kMines + 2, 1);
  map::put8(m, map::kObjectMap + fx::cell(10, 10), 1);  // one miner inside
  map::put8(m, map::kObjectMap + fx::cell(11, 10), 1);
  map::put8(m, at(f::kTimer), 1);
  run(m);
  EXPECT_EQ(map::get16(m, at(f::kCount)), 1);
  EXPECT_EQ(map::get8(m, at(f::kTimer)), 50);
  EXPECT_EQ(map::get16(m, kMines + 2), 0);
  EXPECT_EQ(map::get16(m, map::kTileLayer + 2 * fx::cell(10, 10)), 475);
  EXPECT_EQ(map::get16(m, map::kTileLayer + 2 * fx::cell(11, 10)), 476);
  map::put8(m, at(f::kTimer), 1);
  run(m);
  EXPECT_EQ(map::get8(m, at(2)), 7);           // idle
  EXPECT_EQ(map::get8(m, at(114)), 1);         // back on the map
  EXPECT_EQ(map::get16(m, at(f::kCount)), 1);  // with its load
  EXPECT_EQ(map::get8(m, map::kObjectMap + fx::cell(10, 10)), 0);
  EXPECT_EQ(map::get8(m, map::counter(1, fx::cell(11, 10))), 1);
}

// The owner's bonus 7 doubles a harvest while the bag has room for it.
TEST(HarvestCycle, AFieldWorkerWithTheHarvestBonusTakesTwoUnits) {
  struct Case {
    u8 bonus;
    u16 capacity;
    u16 held;
  };
  for (const Case c : {Case{0, 3, 1}, Case{1, 3, 2}, Case{1, 1, 1}}) {
    auto m = worker(5, 1, c.capacity);
    map::put8(m, ov_core::memory_map::kBonusTable + 468 * 1 + 18 * 5 + 12, c.bonus);
    map::put8(m, map::kClassMap + fx::cell(10, 10), 40);
    map::put8(m, at(f::kTimer), 1);
    run(m);
    EXPECT_EQ(map::get16(m, at(f::kCount)), c.held) << int{c.bonus} << " " << c.capacity;
    EXPECT_EQ(map::get8(m, map::kClassMap + fx::cell(10, 10)), 0);
  }
}

// Four cells from the depot cell (squared distance 16) a miner walks on to
// it; a type-13 worker there whose depot cell is blocked waits.
TEST(HarvestCycle, FourCellsFromTheDepotAMinerWalksOnAndAHarvesterWaits) {
  auto m = worker(7, 3, 2);
  map::put16(m, at(f::kDepot), fx::cell(14, 10));
  run(m);
  EXPECT_EQ(map::get16(m, at(f::kDestination)), fx::cell(14, 10));
  EXPECT_EQ(map::get8(m, at(f::kStep)), 3);

  auto h = worker(13, 2, 2);
  map::put16(h, at(f::kDepot), fx::cell(14, 10));
  for (const u16 c : {fx::cell(13, 9), fx::cell(14, 9), fx::cell(13, 10), fx::cell(14, 10)}) {
    map::put8(h, map::kCollisionMap + c, 1);
  }
  run(h);
  EXPECT_EQ(map::get16(h, at(f::kDestination)), fx::cell(10, 10));
  EXPECT_EQ(map::get8(h, at(f::kStep)), 2);
  EXPECT_EQ(map::get16(h, at(f::kDepot)), fx::cell(14, 10));
  // Three cells away it unloads where it stands.
  map::put16(h, at(f::kDepot), fx::cell(13, 10));
  run(h);
  EXPECT_EQ(map::get8(h, at(f::kStep)), 4);
  EXPECT_EQ(map::get16(h, at(f::kDepot)), fx::cell(10, 10));
}

// At a structure's door a type-13 worker faces direction 9, opens the door and
// unloads only once the door reports open (frame 15).
TEST(HarvestCycle, AHarvesterUnloadsOnlyThroughAnOpenDoor) {
  auto m = worker(13, 3, 2);
  map::put8(m, at(f::kMode), 2);
  map::put16(m, at(f::kTarget), 6);
  map::put8(m, at(f::kWanted), 9);
  map::put8(m, at(f::kFacing), 9);
  const u32 s = map::structure_record(6);
  map::put8(m, s + ov_core::structure::kDoorFrame.offset, 7);
  run(m);
  EXPECT_EQ(map::get8(m, s + ov_core::structure::kDoorDirection.offset), 1);
  EXPECT_EQ(map::get8(m, at(f::kStep)), 3);
  map::put8(m, s + ov_core::structure::kDoorFrame.offset, 15);
  run(m);
  EXPECT_EQ(map::get8(m, at(f::kStep)), 4);
}

// A unit picks up only the sacks its type carries.
TEST(HarvestCycle, PickingUpTakesOnlyTheSacksTheTypeCarries) {
  struct Case {
    u8 type;
    u8 left;
    u8 state;
    u16 held;
  };
  for (const Case c : {Case{5, 3, 7, 0}, Case{6, 2, 16, 1}, Case{7, 3, 7, 0}}) {
    auto m = worker(c.type, 0, 4);
    map::put8(m, at(2), 16);
    map::put8(m, map::kClassMap + fx::cell(10, 10), 66);
    map::put8(m, map::kObjectMap + fx::cell(10, 10), 3);
    const auto out = work::pickup(m, kUnit);
    ASSERT_TRUE(out.has_value()) << out.error().display();
    EXPECT_EQ(map::get8(m, map::kObjectMap + fx::cell(10, 10)), c.left) << int{c.type};
    EXPECT_EQ(map::get8(m, at(2)), c.state) << int{c.type};
    EXPECT_EQ(map::get16(m, at(f::kCount)), c.held) << int{c.type};
    EXPECT_EQ(map::get16(m, at(f::kSite)), c.state == 7 ? 0xFFFF : fx::cell(10, 10)) << int{c.type};
  }
}

// A load put down at a drop cell by a unit in state 17 becomes sacks there.
TEST(HarvestCycle, ADroppedLoadBecomesSacksAndTheUnitGoesHome) {
  auto m = worker(5, 0, 4);
  map::put8(m, at(2), 17);
  map::put8(m, at(f::kMode), 2);
  map::put16(m, at(f::kKind), 1);
  map::put16(m, at(f::kHome), fx::cell(3, 3));
  map::put16(m, at(f::kCount), 2);
  map::put16(m, at(112), 2);
  for (const u32 i : {0u, 1u}) {
    map::put8(m, at(76 + i), 2);
    map::put16(m, at(16 + 2 * i), 1);
  }
  const auto out = work::pickup(m, kUnit);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  EXPECT_EQ(map::get8(m, map::kClassMap + fx::cell(10, 10)), 67);
  EXPECT_EQ(map::get8(m, map::kObjectMap + fx::cell(10, 10)), 2);
  EXPECT_EQ(map::get16(m, at(f::kCount)), 0);
  EXPECT_EQ(map::get16(m, at(f::kDestination)), fx::cell(3, 3));
  EXPECT_EQ(map::get8(m, at(f::kMode)), 0);
}

// At a drop cell (work mode 1) the unit hands its load's kind to the
// unloading routines, which put down only held units of that type: a bag of
// resources stays as it is, and the unit still goes home.
TEST(HarvestCycle, AtADropCellTheLoadGoesToTheUnloadingRoutinesAndTheUnitGoesHome) {
  auto m = worker(5, 0, 4);
  map::put8(m, at(2), 17);
  map::put8(m, at(f::kMode), 1);
  map::put16(m, at(f::kKind), 1);
  map::put16(m, at(f::kHome), fx::cell(3, 3));
  map::put16(m, at(f::kCount), 2);
  map::put16(m, at(112), 2);
  for (const u32 i : {0u, 1u}) {
    map::put8(m, at(76 + i), 2);
    map::put16(m, at(16 + 2 * i), 1);
  }
  const auto out = work::pickup(m, kUnit);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  EXPECT_EQ(map::get16(m, at(f::kCount)), 2);
  EXPECT_EQ(map::get16(m, at(f::kDestination)), fx::cell(3, 3));
  EXPECT_EQ(map::get8(m, at(f::kMode)), 0);
  EXPECT_EQ(map::get16(m, at(f::kSite)), 0xFFFF);
}

}  // namespace

}  // namespace harvest_cycle_test
