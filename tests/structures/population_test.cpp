/*
 * Runs the growth step of a dwelling on a memory image and checks when a new colonist appears in
 * its bag. home() builds the image, a test then adjusts the bonus byte or the bag's capacity,
 * pop::step or pop::cheat runs, and the bag and the delivery counter are read back. The counter
 * carries over between steps: growth sets it to 0, while a step that cannot grow leaves it as it
 * was.
 */
#include "structures/population.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/production.hpp"
#include "support/entry_fixture.hpp"

namespace population_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace pop = ov_core::population;

constexpr u16 kHome = 14;
constexpr u8 kOwner = 2;

u32 deliveries() { return structure(kHome) + ov_core::structure::kDeliveries.offset; }
// Each player has a block of 468 bytes. For player 2 the byte lies 468 × 2 + 164 = 1,100 past the
// start of the table.
u32 growth_bonus(u32 p) { return mm::kBonusTable + 468 * p + 18 * 9 + 2; }

// A dwelling of `type` for player 2 holding units of the given types (units
// 40, 41, ...) with `delivered` deliveries counted.
MemoriaJogo home(u8 type, const std::vector<u8>& lodged, u16 delivered) {
  MemoriaJogo m = world();
  put_structure(m, kHome, kOwner, type, cell(30, 30));
  for (u16 k = 0; k < lodged.size(); ++k) {
    put_unit(m, static_cast<u16>(40 + k), kOwner, lodged[k], cell(31, 31), 14);
    hold(m, structure_bag(kHome), static_cast<u16>(40 + k), 1);
  }
  sw(m, deliveries(), delivered);
  return m;
}

TEST(Habitation, GrowsWhenStaffedAndDeliveredTo) {
  struct Case {
    const char* what;
    u8 type;
    std::vector<u8> lodged;
    u16 delivered;
    u8 bonus;
    bool grows;
  };
  // With bonus 0 five deliveries are needed, and each bonus point takes one off, so bonus 2 needs
  // three. Bonus 7 exceeds the five and must behave like bonus 5, not wrap below zero.
  const Case cases[] = {
      {"colonist, five deliveries", 4, {9}, 5, 0, true},
      {"colonist, four deliveries", 4, {9}, 4, 0, false},
      {"nobody lodged", 4, {}, 5, 0, false},
      {"only a worker", 4, {5}, 5, 0, false},
      {"type 2 with a worker (a troop)", 2, {5}, 5, 0, true},
      {"type 21 with a vehicle only", 21, {12}, 5, 0, false},
      {"type 21 with a worker", 21, {5}, 5, 0, true},
      {"bonus 2: three deliveries", 4, {9}, 3, 2, true},
      {"bonus 5: no delivery needed", 4, {9}, 0, 5, true},
      {"bonus 7: no delivery needed", 4, {9}, 0, 7, true},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = home(c.type, c.lodged, c.delivered);
    sb(m, growth_bonus(kOwner), c.bonus);
    ASSERT_TRUE(pop::step(m, kHome)) << c.what;
    const std::vector<u16> bag = held(m, structure_bag(kHome));
    EXPECT_EQ(bag.size(), c.lodged.size() + (c.grows ? 1 : 0)) << c.what;
    if (!c.grows) {
      EXPECT_EQ(w(m, deliveries()), c.delivered) << c.what;
      continue;
    }
    // The newcomer is a colonist of the owner, lodged off the map.
    EXPECT_EQ(w(m, deliveries()), 0) << c.what;
    // The newcomer goes behind the units already lodged, so it is the last entry of the bag.
    const u16 u = bag.back();
    EXPECT_EQ(b(m, unit(u) + ov_core::unit::kType.offset), 9) << c.what;
    EXPECT_EQ(b(m, unit(u) + ov_core::unit::kOwner.offset), kOwner) << c.what;
  }
}

TEST(Habitation, AFullBagKeepsItsDeliveriesForLater) {
  MemoriaJogo m = home(4, {9}, 5);
  sw(m, structure_bag(kHome) + ov_core::bag::kCapacity.offset, 1);
  ASSERT_TRUE(pop::step(m, kHome));
  EXPECT_EQ(held(m, structure_bag(kHome)).size(), 1u);
  EXPECT_EQ(w(m, deliveries()), 5);
  // Room again: the colonist comes at once.
  sw(m, structure_bag(kHome) + ov_core::bag::kCapacity.offset, 10);
  ASSERT_TRUE(pop::step(m, kHome));
  EXPECT_EQ(held(m, structure_bag(kHome)).size(), 2u);
  EXPECT_EQ(w(m, deliveries()), 0);
}

TEST(Habitation, TheComputerPlayersGrowWithoutDeliveries) {
  // Nobody lodged and no deliveries: either one stops step(), yet cheat() still adds a unit and
  // returns 1.
  MemoriaJogo m = home(4, {}, 0);
  const auto made = pop::cheat(m, kHome, kOwner);
  ASSERT_TRUE(made.has_value()) << made.error().display();
  EXPECT_EQ(*made, 1u);
  EXPECT_EQ(held(m, structure_bag(kHome)).size(), 1u);
  // A full bag refuses.
  sw(m, structure_bag(kHome) + ov_core::bag::kCapacity.offset, 1);
  // The refusal is a successful result holding 0xFFFFFFFF, not an error, and it must leave the
  // whole image untouched.
  const MemoriaJogo before = m;
  const auto refused = pop::cheat(m, kHome, kOwner);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, 0xFFFFFFFFu);
  EXPECT_EQ(m, before);
}

}  // namespace

}  // namespace population_test
