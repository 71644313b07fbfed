#include "units/cargo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/map_fixture.hpp"
#include "support/results.hpp"
#include "support/unit_fixture.hpp"

namespace cargo_test {

namespace {

namespace cargo = ov_core::cargo;
namespace map = ov_test::map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u32 kSeed = ov_core::memory_map::kRandomSeed;

u16 cell(int x, int y) { return static_cast<u16>(x + 256 * y); }
u8 object(const MemoriaJogo& m, u16 c) { return map::get8(m, map::kClassMap + c); }
u8 amount(const MemoriaJogo& m, u16 c) { return map::get8(m, map::kObjectMap + c); }
void pile(MemoriaJogo& m, u16 c, u8 code, u8 n) {
  map::put8(m, map::kClassMap + c, code);
  map::put8(m, map::kObjectMap + c, n);
}

// The generator's next value, to choose seeds whose picks a case needs.
using ov_core::u64;
u32 next(u32 seed) { return static_cast<u32>((u64{seed} * 16807u) % 2147483647u); }

// The sacks of `code` on the five rings around (x, y), the centre left out.
u32 sacks_around(const MemoriaJogo& m, int x, int y, u8 code) {
  u32 n = 0;
  for (int dy = -5; dy <= 5; ++dy)
    for (int dx = -5; dx <= 5; ++dx)
      if ((dx != 0 || dy != 0) && object(m, cell(x + dx, y + dy)) == code) n += amount(m, cell(x + dx, y + dy));
  return n;
}

// Every cell of the five rings around (x, y) holds `code`.
void fill_rings(MemoriaJogo& m, int x, int y, u8 code) {
  for (int dy = -5; dy <= 5; ++dy)
    for (int dx = -5; dx <= 5; ++dx)
      if (x + dx >= 0 && y + dy >= 0) map::put8(m, map::kClassMap + cell(x + dx, y + dy), code);
}

TEST(SackCells, APileTakesSacksOfItsOwnKindUpTo31) {
  auto m = map::game_image();
  struct Case {
    u8 object;
    u8 amount;
    u8 code;
    bool accepts;
  };
  for (const Case c : {Case{0, 0, 66, true}, Case{66, 1, 67, false}, Case{67, 30, 67, true}, Case{67, 31, 67, false},
                       Case{68, 0, 68, true}, Case{40, 0, 66, false}}) {
    pile(m, cell(9, 9), c.object, c.amount);
    EXPECT_EQ(*cargo::accepts(m, cell(9, 9), c.code), c.accepts) << int{c.object} << " " << int{c.amount};
  }
}

TEST(SackCells, ADepositStartsOrRaisesAPileAndAnotherObjectSwallowsIt) {
  auto m = map::game_image();
  ASSERT_TRUE(cargo::deposit(m, cell(4, 4), 1).has_value());
  EXPECT_EQ(object(m, cell(4, 4)), 67u);
  EXPECT_EQ(amount(m, cell(4, 4)), 1u);
  pile(m, cell(5, 4), 68, 30);
  ASSERT_TRUE(cargo::deposit(m, cell(5, 4), 2).has_value());
  EXPECT_EQ(amount(m, cell(5, 4)), 31u);
  pile(m, cell(6, 4), 40, 3);
  ASSERT_TRUE(cargo::deposit(m, cell(6, 4), 2).has_value());
  EXPECT_EQ(object(m, cell(6, 4)), 40u);
  EXPECT_EQ(amount(m, cell(6, 4)), 3u);
}

// A full pile sends the 32nd sack to a cell around it.
TEST(SackCells, AFullPileSendsTheSackAround) {
  auto m = map::game_image();
  map::put32(m, kSeed, 2);
  pile(m, cell(20, 20), 66, 31);
  ASSERT_TRUE(cargo::deposit(m, cell(20, 20), 0).has_value());
  EXPECT_EQ(amount(m, cell(20, 20)), 31u);
  EXPECT_EQ(sacks_around(m, 20, 20, 66), 1u);
  EXPECT_NE(map::get32(m, kSeed), 2u);
}

// With no cell around a full pile, the sack is refused instead of landing on
// the "no cell" word (the map's last byte).
TEST(SackCells, ASackWithNowhereToGoIsRefused) {
  auto m = map::game_image();
  fill_rings(m, 30, 30, 12);
  pile(m, cell(30, 30), 67, 31);
  const auto out = cargo::deposit(m, cell(30, 30), 1);
  EXPECT_EQ(ov_test::shown(out), "SacDepot repeated-cell retry continuation at 0x476064");
  EXPECT_EQ(object(m, 0xFFFF), 0u);
  EXPECT_EQ(amount(m, 0xFFFF), 0u);
  EXPECT_EQ(ov_test::shown(cargo::deposit(m, 0xFFFF, 1)), "SacDepot without a free cell at 0x476064");
}

// The random pick on a ring: only (41, 40) accepts on ring 1; a first draw of
// 1 modulo 8 takes it, any other passes it over.
TEST(SackCells, ARandomPickTakesOrPassesOverAnAcceptingCell) {
  for (const bool taken : {true, false}) {
    auto m = map::game_image();
    fill_rings(m, 40, 40, 12);
    map::put8(m, map::kClassMap + cell(41, 40), 0);
    u32 seed = 5;
    while ((next(seed) % 8 == 1) != taken) ++seed;
    map::put32(m, kSeed, seed);
    const auto found = cargo::find_info(m, cell(40, 40), 66);
    ASSERT_TRUE(found.has_value());
    if (taken) {
      EXPECT_EQ(*found, (cargo::Found{cell(41, 40), false}));
    } else {
      EXPECT_EQ(*found, (cargo::Found{0xFFFF, true}));
    }
  }
  // Nothing accepting at all: no cell, nothing passed over.
  auto m = map::game_image();
  fill_rings(m, 40, 40, 12);
  EXPECT_EQ(*cargo::find_info(m, cell(40, 40), 66), (cargo::Found{0xFFFF, false}));
  // The cell itself first.
  EXPECT_EQ(*cargo::find_info(m, cell(90, 90), 66), (cargo::Found{cell(90, 90), false}));
}

TEST(SackCells, TheFreeCellSearchSkipsCellsOffTheGridAndBlockedOnes) {
  auto m = map::game_image();
  map::put8(m, map::unit_record(3) + ov_core::unit::kType.offset, 5);
  map::put8(m, map::unit_record(3) + ov_core::unit::kState.offset, 7);
  map::put16(m, map::unit_record(3) + ov_core::unit::kCell.offset, cell(60, 60));
  map::put16(m, map::unit_record(3) + ov_core::unit::kNextCell.offset, cell(60, 60));
  // From (0, 0): (0, 0) holds a tree, (1, 0) is blocked, (0, 1) is free.
  pile(m, cell(0, 0), 12, 0);
  map::put8(m, map::kCollisionMap + cell(1, 0), 1);
  EXPECT_EQ(*cargo::find_free(m, cell(0, 0), 66, 3), cell(0, 1));
  // Ring order around (10, 10): the top corners, then down the sides, the
  // left column's cell before the top row's.
  fill_rings(m, 10, 10, 12);
  for (const u16 c : {cell(10, 9), cell(9, 10)}) map::put8(m, map::kClassMap + c, 0);
  EXPECT_EQ(*cargo::find_free(m, cell(10, 10), 66, 3), cell(9, 10));
  map::put8(m, map::kClassMap + cell(11, 9), 0);
  EXPECT_EQ(*cargo::find_free(m, cell(10, 10), 66, 3), cell(11, 9));
  map::put8(m, map::kClassMap + cell(9, 9), 0);
  EXPECT_EQ(*cargo::find_free(m, cell(10, 10), 66, 3), cell(9, 9));
}

// Each ring of the free-cell search draws from the generator and never uses
// the value.
TEST(SackCells, TheFreeCellSearchDrawsOnceARingLegacyBehaviour) {
  auto m = map::game_image();
  fill_rings(m, 70, 70, 12);
  map::put8(m, map::kClassMap + cell(73, 71), 0);  // on ring 3
  map::put32(m, kSeed, 2);
  EXPECT_EQ(*cargo::find_free(m, cell(70, 70), 66, 3), cell(73, 71));
  EXPECT_EQ(map::get32(m, kSeed), next(next(next(2))));
}

constexpr u32 kBag = map::unit_record(2) + 10;

void bag(MemoriaJogo& m, std::vector<std::pair<u8, u16>> entries, u16 capacity = 6) {
  map::put16(m, kBag, static_cast<u32>(entries.size()));
  map::put16(m, kBag + 2, capacity);
  map::put16(m, kBag + 102, static_cast<u32>(entries.size()));
  for (u32 i = 0; i < entries.size(); ++i) {
    map::put8(m, kBag + 66 + i, entries[i].first);
    map::put16(m, kBag + 6 + 2 * i, entries[i].second);
  }
}

TEST(BagSlots, RemovingAnEntryBySlotMovesTheLaterOnesDown) {
  auto m = map::game_image();
  bag(m, {{2, 0}, {2, 1}, {1, 7}});
  const auto v = cargo::remove_index(m, kBag, 0);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, 0u);
  EXPECT_EQ(map::get16(m, kBag), 2u);
  EXPECT_EQ(map::get16(m, kBag + 102), 2u);
  EXPECT_EQ(map::get16(m, kBag + 6), 1u);
  EXPECT_EQ(map::get8(m, kBag + 67), 1u);
  EXPECT_EQ(map::get16(m, kBag + 8), 7u);
  EXPECT_EQ(map::get8(m, kBag + 68), 0u);
  EXPECT_EQ(map::get16(m, kBag + 10), 0u);
}

// A slot past the entries, or any slot of an empty bag, would take the count
// below zero: refused, nothing written.
TEST(BagSlots, ASlotOutsideTheEntriesIsRefused) {
  for (const u32 held : {0u, 2u}) {
    auto m = map::game_image();
    bag(m, std::vector<std::pair<u8, u16>>(held, {2, 1}));
    for (const u32 slot : {held, held + 5, 0xFFFFu}) {
      EXPECT_EQ(ov_test::shown(cargo::remove_index(m, kBag, slot)), "BagRetireIndice slot outside the bag at 0x4471b8");
      EXPECT_EQ(map::get16(m, kBag), held);
      EXPECT_EQ(map::get16(m, kBag + 102), held);
    }
  }
}

TEST(Cargo, ADeadCarriersResourcesBecomeSacksAroundIt) {
  auto m = map::game_image();
  map::put16(m, map::unit_record(2) + ov_core::unit::kCell.offset, cell(50, 50));
  bag(m, {{2, 2}, {2, 2}, {2, 0}});
  ASSERT_TRUE(cargo::drop_all(m, 2).has_value());
  EXPECT_EQ(map::get16(m, kBag), 0u);
  // The two of resource 2 pile up under it; the one of resource 0 goes around.
  EXPECT_EQ(object(m, cell(50, 50)), 68u);
  EXPECT_EQ(amount(m, cell(50, 50)), 2u);
  EXPECT_EQ(sacks_around(m, 50, 50, 66), 1u);
}

TEST(Cargo, AnEntryThatCannotBeDroppedStopsEmptyingTheBag) {
  auto m = map::game_image();
  map::put16(m, map::unit_record(2) + ov_core::unit::kCell.offset, cell(50, 50));
  bag(m, {{3, 4}});
  EXPECT_EQ(ov_test::shown(cargo::drop_all(m, 2)), "Death cargo no-removal retry continuation at 0x443dfc");
  // A resource with no accepting cell within five rings.
  fill_rings(m, 50, 50, 12);
  bag(m, {{2, 1}});
  EXPECT_EQ(ov_test::shown(cargo::drop_all(m, 2)), "Death cargo no-removal retry continuation at 0x443dfc");
  EXPECT_EQ(map::get16(m, kBag), 1u);
}

}  // namespace

namespace {

// Carrier 2 at (30, 30) holding units 20 and 21 (of type 5).
MemoriaJogo carrying(u8 carrier_type, u8 carrier_state, u8 owner = 1) {
  auto m = ov_test::unit::world();
  const u32 k = map::unit_record(2);
  map::put8(m, k + 0, owner);
  map::put8(m, k + 1, carrier_type);
  map::put8(m, k + 2, carrier_state);
  map::put16(m, k + 8, cell(30, 30));
  map::put16(m, k + 124, cell(30, 30));
  for (const u32 u : {20u, 21u}) {
    map::put8(m, map::unit_record(u) + ov_core::unit::kOwner.offset, owner);
    map::put8(m, map::unit_record(u) + ov_core::unit::kType.offset, 5);
    map::put8(m, map::unit_record(u) + ov_core::unit::kState.offset, 14);
    map::put16(m, map::unit_record(u) + ov_core::unit::kHitPoints.offset, 7);
  }
  bag(m, {{1, 20}, {1, 21}});
  return m;
}

TEST(Cargo, AReleasedUnitStandsIdleBesideItsCarrier) {
  auto m = carrying(5, 7);
  const auto out = cargo::release_carried(m, 2, 0, 20);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  const u32 r = map::unit_record(20);
  EXPECT_EQ(map::get8(m, r + ov_core::unit::kState.offset), 7u);
  const u16 at = map::get16(m, r + ov_core::unit::kCell.offset);
  EXPECT_NE(at, cell(30, 30));
  EXPECT_EQ(map::get16(m, r + ov_core::unit::kNextCell.offset), at);
  EXPECT_EQ(map::get16(m, r + ov_core::unit::kDestination.offset), at);
  EXPECT_EQ(map::get8(m, r + ov_core::unit::kPlaced.offset), 1u);
  EXPECT_EQ(map::get16(m, r + ov_core::unit::kHitPoints.offset), 7u);
  EXPECT_EQ(map::get16(m, kBag), 1u);
  EXPECT_EQ(map::get16(m, kBag + 6), 21u);
}

// A dying carrier's passengers get out with the larger half of their hit
// points, or are lost with it when marked so.
TEST(Cargo, ADyingCarriersPassengersGetOutHurtOrAreLost) {
  auto m = carrying(5, 4);
  ASSERT_TRUE(cargo::release_carried(m, 2, 0, 20).has_value());
  EXPECT_EQ(map::get16(m, map::unit_record(20) + ov_core::unit::kHitPoints.offset), 4u);
  EXPECT_EQ(map::get8(m, map::unit_record(20) + ov_core::unit::kState.offset), 7u);
  map::put8(m, map::unit_record(21) + ov_core::unit::kEffects.offset, 0x04);
  ASSERT_TRUE(cargo::release_carried(m, 2, 0, 21).has_value());
  EXPECT_EQ(map::get8(m, map::unit_record(21) + ov_core::unit::kState.offset), 0u);
  EXPECT_EQ(map::get16(m, map::unit_record(21) + ov_core::unit::kHitPoints.offset), 7u);
  EXPECT_EQ(map::get16(m, kBag), 0u);
}

}  // namespace

namespace {

// A vehicle keeps its owner while a troop is aboard; types 3, 11 to 17 and 25
// are no troops.
TEST(Cargo, AVehicleKeepsItsOwnerWhileATroopIsAboard) {
  auto m = carrying(12, 7);
  map::put8(m, map::unit_record(21) + ov_core::unit::kType.offset, 9);
  ASSERT_TRUE(cargo::release_carried(m, 2, 0, 20).has_value());
  EXPECT_EQ(map::get8(m, map::unit_record(2) + ov_core::unit::kOwner.offset), 1u);
}

// The last troop out (a unit of type 5): the vehicle goes to nobody, even with
// a unit of type 25 still aboard, and stands marked on the map again.
TEST(Cargo, AVehicleLeftWithoutTroopsGoesToNobody) {
  auto m = carrying(12, 7);
  map::put8(m, map::unit_record(21) + ov_core::unit::kType.offset, 25);
  const auto out = cargo::release_carried(m, 2, 0, 20);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  const u32 k = map::unit_record(2);
  EXPECT_EQ(map::get8(m, k + 0), 200u);
  EXPECT_EQ(map::get8(m, k + 114), 1u);
  EXPECT_EQ(map::get16(m, kBag), 1u);
  EXPECT_EQ(map::get16(m, kBag + 6), 21u);
  EXPECT_EQ(map::get8(m, map::unit_record(20) + ov_core::unit::kState.offset), 7u);
}

}  // namespace

}  // namespace cargo_test
