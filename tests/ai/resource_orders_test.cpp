/*
 * Checks the orders that send a whole group of units to harvest, mine or unload. Each case builds
 * a memory image in which group 3 holds four units in different states, runs an order on it and
 * reads the unit records and the pending path request back from the same image. Harvesting and
 * mining share one routine and differ by a flag, while the shuttle order has its own. The last
 * case covers input that ends an order early: an empty group, a short argument list and a member
 * chain that loops.
 */
#include "ai/resource_orders.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "services/core_routines.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"
#include "support/map_fixture.hpp"

namespace resource_orders_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::map;
namespace ro = ov_core::resource_orders;

constexpr u32 kGroup = 3;
constexpr u32 group_record(u32 g) { return 0x51A9E0 + 32 * g; }

using ov_test::unported;

// Group `g` with its members chained in order.
void members(MemoriaJogo& m, u32 g, const std::vector<u16>& units) {
  put8(m, group_record(g) + ov_core::group::kInUse.offset, 1);
  // 0xFFFF ends a chain, both here for a group without members and in the link of the last unit.
  // With {10, 11} the group points to 10, 10 links to 11, and 11 holds 0xFFFF.
  put16(m, group_record(g) + ov_core::group::kFirstMember.offset, units.empty() ? 0xFFFF : units.front());
  put16(m, group_record(g) + ov_core::group::kMembers.offset, static_cast<u32>(units.size()));
  for (std::size_t i = 0; i < units.size(); ++i) {
    put16(m, unit_record(units[i]) + 264, i + 1 < units.size() ? units[i + 1] : 0xFFFF);
    put32(m, unit_record(units[i]) + 268, g);
  }
}

// Members 10 (working), 11 (standing), 12 (empty slot) and 13 (dying); no
// path request pending.
MemoriaJogo world() {
  MemoriaJogo m = game_image();
  members(m, kGroup, {10, 11, 12, 13});
  put8(m, unit_record(10) + ov_core::unit::kState.offset, 5);
  put8(m, unit_record(11) + ov_core::unit::kState.offset, 1);
  put8(m, unit_record(12) + ov_core::unit::kState.offset, 0);
  put8(m, unit_record(13) + ov_core::unit::kState.offset, 4);
  for (const u32 u : {10u, 11u, 12u, 13u}) put16(m, unit_record(u) + ov_core::unit::kCell.offset, 0x0808);
  put16(m, ov_core::memory_map::kPathRequestUnit, 0xFFFF);
  return m;
}

// Any op other than kShuttle goes to issue, where only kMine sets the flag. A failed order is
// reported here and yields 0, so the caller's comparison with 1 fails too instead of the test
// stopping on a missing value.
u32 run(MemoriaJogo& m, u32 op, std::vector<u32> args) {
  auto r = op == ro::kShuttle ? ro::shuttle(m, args) : ro::issue(m, args, op == ro::kMine);
  EXPECT_TRUE(r.has_value()) << r.error().display();
  return r.value_or(0);
}

TEST(AiResourceOrders, HarvestOrdersSkipWorkingEmptyAndDyingMembers) {
  MemoriaJogo m = world();
  // The first two arguments carry bits above the low 16 to show that these are dropped: 0x12030 is
  // stored as cell 0x2030 and 0x10007 as depot 7.
  EXPECT_EQ(run(m, ro::kHarvest, {0x10000 + 0x2030, 0x10007, kGroup}), 1u);
  EXPECT_EQ(get8(m, unit_record(11) + ov_core::unit::kState.offset), 5u);
  EXPECT_EQ(get16(m, unit_record(11) + ov_core::unit::kDestination.offset), 0x2030u);
  EXPECT_EQ(get16(m, unit_record(11) + ov_core::unit::kWorkSite.offset), 0x2030u);
  EXPECT_EQ(get8(m, unit_record(11) + ov_core::unit::kWorkMode.offset), 2u);
  EXPECT_EQ(get16(m, unit_record(11) + ov_core::unit::kDepot.offset), 7u);
  EXPECT_EQ(get16(m, unit_record(11) + ov_core::unit::kResourceKind.offset), 1u);
  // A destination and work mode still at 0 show that the order wrote neither field for the members
  // it passes over.
  for (const u32 u : {10u, 12u, 13u}) {
    EXPECT_EQ(get8(m, unit_record(u) + ov_core::unit::kWorkMode.offset), 0u) << u;
    EXPECT_EQ(get16(m, unit_record(u) + ov_core::unit::kDestination.offset), 0u) << u;
  }
}

TEST(AiResourceOrders, MinersStandOneRowBelowTheMine) {
  MemoriaJogo m = world();
  // The leftover 9s make the zeros expected below meaningful: the order itself has to reset both
  // fields.
  put8(m, unit_record(11) + ov_core::unit::kWorkStep.offset, 9);
  put8(m, unit_record(11) + ov_core::unit::kPathState.offset, 9);
  EXPECT_EQ(run(m, ro::kMine, {0x1020, 7, kGroup}), 1u);
  // A cell keeps its row in the high byte, so one row down adds 0x100: 0x1020 becomes 0x1120. The
  // work site moves along with the destination.
  EXPECT_EQ(get16(m, unit_record(11) + ov_core::unit::kDestination.offset), 0x1120u);
  EXPECT_EQ(get16(m, unit_record(11) + ov_core::unit::kWorkSite.offset), 0x1120u);
  EXPECT_EQ(get8(m, unit_record(11) + ov_core::unit::kState.offset), 5u);
  EXPECT_EQ(get8(m, unit_record(11) + ov_core::unit::kPathState.offset), 0u);
  EXPECT_EQ(get8(m, unit_record(11) + ov_core::unit::kWorkStep.offset), 0u);
  EXPECT_EQ(get8(m, unit_record(11) + ov_core::unit::kWorkMode.offset), 2u);
  EXPECT_EQ(get16(m, unit_record(11) + ov_core::unit::kResourceKind.offset), 2u);
  EXPECT_EQ(get16(m, unit_record(10) + ov_core::unit::kDestination.offset), 0u);
}

TEST(AiResourceOrders, UnloadOrderReachesWorkingMembersAndReleasesOnlyTheirPathRequest) {
  MemoriaJogo m = world();
  plant_structure_type(m, 3, 2, 2);
  plant_structure(m, 40, 3, 0x3050);
  // The unit fields compared with this cell are 16 bits wide, so the upper half is cut off first.
  const u32 c = ov_core::core_routines::building_cell(m, 40).value() & 0xFFFF;
  // Unit 99 is not a member of the group, so its request has to survive the order.
  put16(m, ov_core::memory_map::kPathRequestUnit, 99);
  put8(m, ov_core::memory_map::kPathRequestA, 1);
  EXPECT_EQ(run(m, ro::kShuttle, {40, 8, kGroup}), 1u);
  EXPECT_EQ(get16(m, ov_core::memory_map::kPathRequestUnit), 99u);
  EXPECT_EQ(get8(m, ov_core::memory_map::kPathRequestA), 1u);
  // Member 10 is in state 5, which a harvest order skips; the unload order takes it as well as
  // member 11.
  for (const u32 u : {10u, 11u}) {
    EXPECT_EQ(get8(m, unit_record(u) + ov_core::unit::kState.offset), 20u) << u;
    EXPECT_EQ(get16(m, unit_record(u) + ov_core::unit::kWorkSite.offset), c) << u;
    EXPECT_EQ(get16(m, unit_record(u) + ov_core::unit::kDestination.offset), c) << u;
    EXPECT_EQ(get16(m, unit_record(u) + ov_core::unit::kTargetStructure.offset), 40u) << u;
    EXPECT_EQ(get8(m, unit_record(u) + ov_core::unit::kWorkMode.offset), 2u) << u;
    EXPECT_EQ(get16(m, unit_record(u) + ov_core::unit::kDepot.offset), 8u) << u;
    EXPECT_EQ(get16(m, unit_record(u) + ov_core::unit::kResourceKind.offset), 1u) << u;
  }
  for (const u32 u : {12u, 13u}) EXPECT_NE(get8(m, unit_record(u) + ov_core::unit::kState.offset), 20u) << u;
  // A member that owns the pending request lets it go.
  put16(m, ov_core::memory_map::kPathRequestUnit, 11);
  put32(m, ov_core::memory_map::kPathRequestWord, 5);
  // Both members are already in state 20 from the first run, and the order still handles them. All
  // three request fields must be cleared together.
  EXPECT_EQ(run(m, ro::kShuttle, {40, 8, kGroup}), 1u);
  EXPECT_EQ(get16(m, ov_core::memory_map::kPathRequestUnit), 0xFFFFu);
  EXPECT_EQ(get8(m, ov_core::memory_map::kPathRequestA), 0u);
  EXPECT_EQ(get32(m, ov_core::memory_map::kPathRequestWord), 0u);
}

TEST(AiResourceOrders, EmptyGroupsShortArgumentsAndEndlessChains) {
  MemoriaJogo m = world();
  members(m, 5, {});
  // A group without members counts as a success, not as a failed order.
  for (const u32 op : {ro::kHarvest, ro::kMine, ro::kShuttle}) EXPECT_EQ(run(m, op, {0x1020, 7, 5}), 1u);
  EXPECT_EQ(get8(m, unit_record(11) + ov_core::unit::kState.offset), 1u);
  // The flag also picks the address in the error: 0x482020 for harvesting, 0x48213C for mining.
  EXPECT_EQ(ro::issue(m, std::vector<u32>{1, 2}, false).error(),
            unported("resource group order missing arguments", 0x482020));
  EXPECT_EQ(ro::issue(m, std::vector<u32>{1, 2}, true).error(),
            unported("resource group order missing arguments", 0x48213C));
  EXPECT_EQ(ro::shuttle(m, std::vector<u32>{1, 2}).error(),
            unported("shuttle group order missing arguments", 0x4820E7));
  put16(m, unit_record(13) + ov_core::unit::kNextMember.offset, 12);  // 12 → 13 → 12 ...
  // The walk now goes 10, 11, 12, 13, 12 and meets no 0xFFFF, so it has to end with an error
  // instead of running on.
  EXPECT_EQ(ro::issue(m, std::vector<u32>{1, 2, kGroup}, true).error(),
            unported("resource order nonprogress group", 0x48213C));
  EXPECT_EQ(ro::shuttle(m, std::vector<u32>{1, 2, kGroup}).error(),
            unported("shuttle order nonprogress group", 0x4820E7));
}

}  // namespace

}  // namespace resource_orders_test
