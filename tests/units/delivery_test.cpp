#include <gtest/gtest.h>

#include <optional>

#include "state/memory_map.hpp"
#include "support/unit_fixture.hpp"
#include "units/delivery.hpp"

namespace delivery_test {

namespace {

namespace td = ov_core::delivery;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u16 kUnit = 4;
constexpr u16 kDepot = 6;  // a structure of player 1
constexpr u32 kPathOwner = ov_core::memory_map::kPathRequestUnit;
constexpr u32 kStock = ov_core::memory_map::kPlayerStock;          // + 32 p + 8 k, two counters
constexpr u32 kCaves = ov_core::memory_map::kPlayerBuildCounters;  // + 6 p: cave count, then the room of a cave

namespace f {
constexpr u32 kState = 2;
constexpr u32 kCell = 8;
constexpr u32 kCount = 10;
constexpr u32 kCapacity = 12;
constexpr u32 kValues = 16;
constexpr u32 kCodes = 76;
constexpr u32 kLoad = 112;
constexpr u32 kPlaced = 114;
constexpr u32 kHome = 124;
constexpr u32 kDestination = 126;
constexpr u32 kDepotField = 128;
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
u32 depot_at(u32 offset) { return map::structure_record(kDepot) + offset; }

// A unit of player 1 (player 0 sits at this machine) standing on (10, 10) in
// state `state`, at delivery step `step`, with room for `capacity` units of
// resource `kind`, delivering to the drop cell (20, 20) (work mode 1).
MemoriaJogo carrier(u8 type, u8 state, u8 step, u16 capacity, u16 kind = 1) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, kUnit, 1, type, state);
  for (const u32 o : {f::kCell, f::kHome, f::kDestination, f::kSite}) map::put16(m, at(o), fx::cell(10, 10));
  map::put16(m, at(f::kCapacity), capacity);
  map::put8(m, at(f::kStep), step);
  map::put8(m, at(f::kSight), 2);
  map::put8(m, at(f::kPlaced), 1);
  map::put8(m, at(f::kMode), 1);
  map::put16(m, at(f::kKind), kind);
  map::put16(m, at(f::kDepotField), fx::cell(20, 20));
  map::put16(m, at(f::kTarget), 0xFFFF);
  map::put16(m, kPathOwner, 0xFFFF);
  return m;
}

// Delivers to structure kDepot (a standing type-2 structure of player 1 at
// (30, 30)) instead; player 1 has one cave with room for 100.
void to_structure(MemoriaJogo& m) {
  map::put8(m, at(f::kMode), 2);
  map::put16(m, at(f::kDepotField), kDepot);
  map::put16(m, at(f::kTarget), kDepot);
  map::plant_structure(m, kDepot, 2, fx::cell(30, 30));
  map::plant_structure_type(m, 2, 1, 1);
  map::put8(m, depot_at(4), 1);
  map::put8(m, depot_at(5), 5);
  map::put16(m, kCaves + 6, 1);
  map::put16(m, kCaves + 6 + 2, 100);
}

void carry(MemoriaJogo& m, u16 kind, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    const u16 count = map::get16(m, at(f::kCount));
    map::put8(m, at(f::kCodes + count), 2);
    map::put16(m, at(f::kValues + 2 * count), kind);
    map::put16(m, at(f::kCount), count + 1);
    map::put16(m, at(f::kLoad), count + 1);
  }
}

void sacks(MemoriaJogo& m, u16 cell, u8 code, u8 amount) {
  map::put8(m, map::kClassMap + cell, code);
  map::put8(m, map::kObjectMap + cell, amount);
}

template <typename Step>
void run(MemoriaJogo& m, Step step) {
  const auto out = step(m, kUnit);
  ASSERT_TRUE(out.has_value()) << out.error().display();
}

// A sack is taken only off a pile of sacks: the last one empties the cell; a
// cell holding no sack (an empty one, a field, a mine whose miner count sits
// in the same layer) stays exactly as it was and gives nothing.
TEST(TransportDelivery, TakingASackLeavesEveryCellWithoutSacksAlone) {
  struct Case {
    u8 code;
    u8 amount;
    u8 kind;
    u8 code_after;
    u8 amount_after;
  };
  for (const Case c :
       {Case{67, 3, 1, 67, 2}, Case{68, 1, 2, 0, 0}, Case{0, 0, td::kNoSack, 0, 0}, Case{40, 0, td::kNoSack, 40, 0},
        Case{0, 2, td::kNoSack, 0, 2}, Case{66, 0, td::kNoSack, 66, 0}}) {
    MemoriaJogo m = fx::world();
    sacks(m, fx::cell(5, 5), c.code, c.amount);
    const auto k = td::take_sack(m, fx::cell(5, 5));
    ASSERT_TRUE(k.has_value()) << k.error().display();
    EXPECT_EQ(*k, c.kind) << int{c.code} << " " << int{c.amount};
    EXPECT_EQ(map::get8(m, map::kClassMap + fx::cell(5, 5)), c.code_after) << int{c.code};
    EXPECT_EQ(map::get8(m, map::kObjectMap + fx::cell(5, 5)), c.amount_after) << int{c.code};
  }
}

// A worker whose bag is full when its pick-up timer runs out takes nothing
// more and heads for its drop cell.
TEST(TransportDelivery, AFullWorkerHeadsForItsDropCell) {
  auto m = carrier(6, 18, 1, 2, 0);
  carry(m, 0, 2);
  sacks(m, fx::cell(10, 10), 66, 4);
  map::put8(m, at(f::kPathState), 3);
  run(m, td::deliver);
  EXPECT_EQ(map::get8(m, map::kObjectMap + fx::cell(10, 10)), 4);
  EXPECT_EQ(map::get8(m, at(f::kStep)), 2);
  EXPECT_EQ(map::get16(m, at(f::kDestination)), fx::cell(20, 20));
  EXPECT_EQ(map::get8(m, at(f::kPathState)), 0);
}

// Picking up: one sack off the pile under the worker, then back to step 0
// toward the next sack found around it; on a cell whose pile another unit
// took meanwhile the worker gains nothing and, with no sack left around,
// heads for its drop cell.
TEST(TransportDelivery, AWorkerPicksUpOnlyWhatLiesUnderIt) {
  struct Case {
    u8 amount;
    u16 held;
    u8 step;
    u16 destination;
  };
  for (const Case c : {Case{2, 1, 0, fx::cell(10, 10)}, Case{0, 0, 2, fx::cell(20, 20)}}) {
    auto m = carrier(6, 18, 1, 3, 0);
    if (c.amount != 0) sacks(m, fx::cell(10, 10), 66, c.amount);
    map::put8(m, at(f::kTimer), 1);
    run(m, td::deliver);
    EXPECT_EQ(map::get16(m, at(f::kCount)), c.held) << int{c.amount};
    EXPECT_EQ(map::get8(m, at(f::kStep)), c.step) << int{c.amount};
    EXPECT_EQ(map::get16(m, at(f::kDestination)), c.destination) << int{c.amount};
    EXPECT_EQ(map::get8(m, map::kClassMap + fx::cell(10, 10)), c.amount != 0 ? 66 : 0) << int{c.amount};
  }
}

// Legacy behaviour kept: an empty worker whose nearest sack around its work
// site is the pile on its own drop cell stays where it is, unloading nothing
// every ten ticks; a sack anywhere else sends it back to work.
TEST(TransportDelivery, LegacyAnEmptyWorkerFindingItsOwnDropPileStaysPut) {
  struct Case {
    u16 pile;
    u8 step;
    u16 destination;
  };
  for (const Case c : {Case{fx::cell(12, 10), 3, fx::cell(10, 10)}, Case{fx::cell(10, 12), 0, fx::cell(10, 12)}}) {
    auto m = carrier(6, 18, 3, 2, 0);
    map::put16(m, at(f::kDepotField), fx::cell(12, 10));
    sacks(m, c.pile, 66, 3);
    map::put8(m, at(f::kTimer), 1);
    run(m, td::deliver);
    EXPECT_EQ(map::get8(m, at(f::kStep)), c.step) << c.pile;
    EXPECT_EQ(map::get8(m, at(f::kTimer)), 10) << c.pile;
    EXPECT_EQ(map::get8(m, at(f::kState)), 18) << c.pile;
    EXPECT_EQ(map::get16(m, at(f::kDestination)), c.destination) << c.pile;
  }
}

// At a destination four cells straight from the drop cell (squared distance
// 16) the worker unloads there; four columns and a row away (17) it is sent
// on to the drop cell.
TEST(TransportDelivery, AWorkerUnloadsWithinSixteenOfItsDropCell) {
  struct Case {
    u16 at_cell;
    u8 step;
    u8 timer;
    u16 destination;
  };
  for (const Case c :
       {Case{fx::cell(16, 20), 3, 10, fx::cell(16, 20)}, Case{fx::cell(16, 21), 2, 0, fx::cell(20, 20)}}) {
    auto m = carrier(6, 18, 2, 2, 0);
    carry(m, 0, 1);
    map::put16(m, at(f::kCell), c.at_cell);
    map::put16(m, at(f::kDestination), c.at_cell);
    run(m, td::deliver);
    EXPECT_EQ(map::get8(m, at(f::kStep)), c.step) << c.at_cell;
    EXPECT_EQ(map::get8(m, at(f::kTimer)), c.timer) << c.at_cell;
    EXPECT_EQ(map::get16(m, at(f::kDestination)), c.destination) << c.at_cell;
  }
}

// Legacy behaviour kept: a timer of 0 on entry to a timed step wraps to 255,
// so the unit waits 255 ticks and nothing else happens.
TEST(TransportDelivery, LegacyATimerAtZeroWaitsTwoHundredFiftyFiveTicks) {
  auto m = carrier(6, 18, 3, 2, 0);
  carry(m, 0, 2);
  run(m, td::deliver);
  EXPECT_EQ(map::get8(m, at(f::kTimer)), 255);
  EXPECT_EQ(map::get16(m, at(f::kCount)), 2);
  EXPECT_EQ(map::get8(m, map::kClassMap + fx::cell(10, 10)), 0);
}

// Unloading at a structure: one unit a step into the owner's stock (the
// second counter, as far as the caves hold it); an empty worker without a
// work site goes idle.
TEST(TransportDelivery, AWorkerUnloadsIntoTheStockOneUnitAStepThenIdles) {
  auto m = carrier(6, 18, 3, 3, 2);
  to_structure(m);
  carry(m, 2, 2);
  map::put16(m, at(f::kSite), 0xFFFF);
  map::put16(m, kStock + 32 + 16 + 2, 40);
  for (const u32 expected : {41u, 42u}) {
    map::put8(m, at(f::kTimer), 1);
    run(m, td::deliver);
    EXPECT_EQ(map::get16(m, kStock + 32 + 16 + 2), expected);
    EXPECT_EQ(map::get8(m, at(f::kTimer)), 10);
  }
  EXPECT_EQ(map::get16(m, at(f::kCount)), 0);
  map::put8(m, at(f::kTimer), 1);
  run(m, td::deliver);
  EXPECT_EQ(map::get8(m, at(f::kState)), 7);
}

// Delivering to a structure that is being destroyed or changed hands, the
// unit gives up: off to its destination, no longer delivering.
TEST(TransportDelivery, ALostDepotEndsTheDelivery) {
  struct Case {
    u8 status;
    u8 owner;
    bool gives_up;
  };
  for (const Case c : {Case{5, 1, false}, Case{3, 1, true}, Case{5, 2, true}}) {
    auto m = carrier(6, 18, 2, 2, 0);
    to_structure(m);
    map::put8(m, depot_at(5), c.status);
    map::put8(m, depot_at(4), c.owner);
    map::put16(m, at(f::kDestination), fx::cell(12, 12));
    const auto gave_up = td::lost_depot(m, kUnit);
    ASSERT_TRUE(gave_up.has_value()) << gave_up.error().display();
    EXPECT_EQ(*gave_up, c.gives_up) << int{c.status} << " " << int{c.owner};
    EXPECT_EQ(map::get8(m, at(f::kMode)), c.gives_up ? 0 : 2);
    EXPECT_EQ(map::get16(m, at(f::kDepotField)), c.gives_up ? 0xFFFF : kDepot);
    EXPECT_EQ(map::get8(m, at(f::kState)), c.gives_up ? 2 : 18);
  }
}

// A depot or target structure that names no structure slot (0xFFFF) is
// refused before its status is read past the structure table.
TEST(TransportDelivery, ADepotPastTheStructureTableIsRefused) {
  auto m = carrier(6, 18, 2, 2, 0);
  to_structure(m);
  map::put16(m, at(f::kDepotField), 0xFFFF);
  const auto out = td::deliver(m, kUnit);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().display(), "CalculTransporteEngin structure outside the structure table at 0x455d26");
}

// Heavy transports: full outside work mode 2 one stays where it is (step 1);
// in work mode 2 it claims the structure and heads for the dock, two columns
// right of and a row above its central cell.
TEST(TransportDelivery, AFullHeavyTransportDocksOnlyAtAStructure) {
  auto m = carrier(12, 18, 1, 2, 1);
  map::put8(m, at(f::kMode), 0);
  carry(m, 1, 2);
  run(m, td::deliver);
  EXPECT_EQ(map::get8(m, at(f::kStep)), 1);
  EXPECT_EQ(map::get16(m, at(f::kDestination)), fx::cell(10, 10));

  to_structure(m);
  map::plant_structure_type(m, 2, 3, 3);
  run(m, td::deliver);
  EXPECT_EQ(map::get8(m, depot_at(116)), 1);
  EXPECT_EQ(map::get8(m, at(f::kStep)), 2);
  EXPECT_EQ(map::get16(m, at(f::kDestination)), fx::cell(33, 30));
}

// Docked and facing direction 9, a heavy transport opens the structure's door
// and waits for its entrance to open wide (frame 15) before unloading.
TEST(TransportDelivery, AHeavyTransportWaitsForTheDoorToOpenWide) {
  auto m = carrier(12, 18, 3, 2, 1);
  to_structure(m);
  carry(m, 1, 2);
  map::put8(m, at(f::kWanted), 9);
  map::put8(m, at(f::kFacing), 9);
  map::put8(m, depot_at(118), 7);
  run(m, td::deliver);
  EXPECT_EQ(map::get8(m, depot_at(117)), 1);
  EXPECT_EQ(map::get8(m, at(f::kStep)), 3);
  map::put8(m, depot_at(118), 15);
  run(m, td::deliver);
  EXPECT_EQ(map::get8(m, at(f::kStep)), 4);
  EXPECT_EQ(map::get8(m, at(f::kTimer)), 50);
}

// Outside work mode 2 a heavy transport's unloading loses one unit of its
// load and drops the rest of that kind as sacks where it stands.
TEST(TransportDelivery, AHeavyTransportOutsideAStructureLosesOneAndDropsTheRest) {
  auto m = carrier(12, 18, 4, 3, 1);
  map::put8(m, at(f::kMode), 0);
  carry(m, 1, 3);
  map::put8(m, at(f::kTimer), 1);
  run(m, td::deliver);
  EXPECT_EQ(map::get16(m, at(f::kCount)), 0);
  EXPECT_EQ(map::get8(m, map::kClassMap + fx::cell(10, 10)), 67);
  EXPECT_EQ(map::get8(m, map::kObjectMap + fx::cell(10, 10)), 2);
  EXPECT_EQ(map::get8(m, at(f::kTimer)), 10);
}

// A cave transport loads its owner's stock a unit at a time; an owner who
// cannot pay leaves the timer at 0, so the next try comes 255 ticks later. A
// bag whose capacity word says more than its thirty slots counts as full.
TEST(TransportDelivery, ACaveTransportLoadsWhatItsOwnerCanPay) {
  struct Case {
    u16 stock;
    u16 held;
    u16 capacity;
    u16 count_after;
    u8 timer_after;
    u8 step_after;
  };
  for (const Case c : {Case{5, 0, 2, 1, 10, 1}, Case{0, 0, 2, 0, 0, 1}, Case{5, 30, 40, 30, 1, 2}}) {
    auto m = carrier(9, 20, 1, c.capacity, 1);
    map::put16(m, kStock + 32 + 8, c.stock);
    map::put16(m, kStock + 32 + 8 + 2, c.stock);
    carry(m, 1, c.held);
    map::put8(m, at(f::kTimer), 1);
    run(m, td::cave_unload);
    EXPECT_EQ(map::get16(m, at(f::kCount)), c.count_after) << c.stock << " " << c.held;
    EXPECT_EQ(map::get8(m, at(f::kTimer)), c.timer_after) << c.stock << " " << c.held;
    EXPECT_EQ(map::get8(m, at(f::kStep)), c.step_after) << c.stock << " " << c.held;
    if (c.held == 0 && c.stock != 0) {
      EXPECT_EQ(map::get16(m, kStock + 32 + 8 + 2), c.stock - 1);
      EXPECT_EQ(map::get8(m, at(f::kCodes)), 2);
      EXPECT_EQ(map::get16(m, at(f::kValues)), 1);
    }
  }
}

// A unit unloading at a cave whose cave falls to another player gives up:
// off to its destination without a target, depot or work mode.
TEST(TransportDelivery, AnUnloadingUnitGivesUpWhenItsCaveChangesHands) {
  auto m = carrier(9, 20, 1, 2, 1);
  to_structure(m);
  map::put8(m, depot_at(4), 2);
  map::put16(m, at(f::kDestination), fx::cell(12, 12));
  run(m, td::unload_at_cave);
  EXPECT_EQ(map::get16(m, at(f::kTarget)), 0xFFFF);
  EXPECT_EQ(map::get16(m, at(f::kDepotField)), 0xFFFF);
  EXPECT_EQ(map::get8(m, at(f::kMode)), 0);
  EXPECT_EQ(map::get8(m, at(f::kState)), 2);
  EXPECT_EQ(map::get16(m, at(f::kDestination)), fx::cell(12, 12));
}

// Releasing the path request stores the same four words whatever order the
// kind asks for, and only for the unit that owns the request.
TEST(TransportDelivery, ReleasingThePathRequestLeavesTheSameMemoryForEveryKind) {
  auto base = carrier(6, 18, 0, 2);
  map::put16(base, kPathOwner, kUnit);
  map::put8(base, ov_core::memory_map::kPathRequestA, 1);
  map::put8(base, ov_core::memory_map::kPathRequestB, 1);
  map::put32(base, ov_core::memory_map::kPathRequestWord, 0x1234);
  std::optional<MemoriaJogo> first;
  for (const u8 kind : {u8{0}, u8{1}, u8{2}}) {
    auto m = base;
    ASSERT_TRUE(td::release_inline(m, kUnit, kind).has_value());
    EXPECT_EQ(map::get16(m, kPathOwner), 0xFFFF);
    if (first)
      EXPECT_TRUE(*first == m) << int{kind};
    else
      first = m;
  }
  auto other = base;
  ASSERT_TRUE(td::release_inline(other, kUnit + 1, 0).has_value());
  EXPECT_TRUE(other == base);
}

}  // namespace

}  // namespace delivery_test
