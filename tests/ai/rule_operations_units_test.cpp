// The rule operations on units, groups, sites and the map, the structure
// choices of the computer players, and the attack of a group on a structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <vector>

#include "ai/group_structure_attack.hpp"
#include "ai/raids.hpp"
#include "ai/rule_operations.hpp"
#include "ai/rule_operations_internal.hpp"
#include "ai/structure_with_room.hpp"
#include "state/bag_record.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/objective_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/fixture.hpp"
#include "support/map_fixture.hpp"

namespace rule_operations_units_test {

namespace {

namespace raid = ov_core::raids;

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::map;
namespace rules = ov_core::rule_operations;

constexpr u32 kFail = 0xFFFFFFFF;
using ov_test::cell;
constexpr u32 group_record(u32 g) { return 0x51A9E0 + 32 * g; }
constexpr u32 frame_record(u32 f) { return ov_core::memory_map::kInfluence + ov_core::influence_zone::kSize * f; }

using ov_test::unported;

void members(MemoriaJogo& m, u32 g, const std::vector<u16>& units) {
  put8(m, group_record(g) + ov_core::group::kInUse.offset, 1);
  put16(m, group_record(g) + ov_core::group::kFirstMember.offset, units.empty() ? 0xFFFF : units.front());
  put16(m, group_record(g) + ov_core::group::kMembers.offset, static_cast<u32>(units.size()));
  for (std::size_t i = 0; i < units.size(); ++i) {
    put16(m, unit_record(units[i]) + 264, i + 1 < units.size() ? units[i + 1] : 0xFFFF);
    put32(m, unit_record(units[i]) + 268, g);
  }
}

// A living unit of `type` and `owner`, standing on `at` (its home cell too).
void unit(MemoriaJogo& m, u16 u, u8 type, u8 owner, u32 at) {
  put8(m, unit_record(u), owner);
  put8(m, unit_record(u) + ov_core::unit::kType.offset, type);
  put8(m, unit_record(u) + ov_core::unit::kState.offset, 1);
  put16(m, unit_record(u) + ov_core::unit::kCell.offset, at);
  put16(m, unit_record(u) + ov_core::unit::kNextCell.offset, at);
  put16(m, kUnitMap + 2 * at, 0x4000u | (static_cast<u32>(u) << 3));
}

void structure(MemoriaJogo& m, u32 s, u32 type, u32 at, u8 owner) {
  plant_structure(m, s, type, at);
  put8(m, structure_record(s) + ov_core::structure::kOwner.offset, owner);
  put8(m, structure_record(s) + ov_core::structure::kStatus.offset, 1);
  put16(m, kUnitMap + 2 * at, 0x8000 | (s << 5));
}

// Influence frames all empty (their bounds inverted).
MemoriaJogo world() {
  MemoriaJogo m = game_image();
  put16(m, ov_core::memory_map::kMapWidth, 256);
  put16(m, ov_core::memory_map::kMapHeight, 256);
  for (u32 f = 0; f < 400; ++f) {
    put16(m, frame_record(f), 0xFFFF);
    put16(m, frame_record(f) + ov_core::influence_zone::kYMin.offset, 0xFFFF);
  }
  put16(m, ov_core::memory_map::kPathRequestUnit, 0xFFFF);
  return m;
}

u32 run(MemoriaJogo& m, u32 op, std::vector<u32> args, u8 player = 0) {
  auto value = rules::operation(m, op, args, player);
  EXPECT_TRUE(value.has_value()) << std::hex << op << ": " << value.error().display();
  return value.value_or(0xDEADBEEF);
}

TEST(AiRuleUnits, Strengths) {
  MemoriaJogo m = world();
  put32(m, ov_core::memory_map::kStrengths + 4 * 2, 10);
  put32(m, ov_core::memory_map::kStrengths + 4 * 6, 3);
  put32(m, ov_core::memory_map::kKindMasks + 4 * 2, 1u << 4);
  members(m, 7, {});
  EXPECT_EQ(run(m, 0x47FC58, {7, 4}), 0u);  // no member: 0, not a failure
  unit(m, 20, 2, 1, cell(10, 10));
  unit(m, 21, 6, 1, cell(11, 10));
  unit(m, 22, 2, 1, cell(12, 10));
  put8(m, unit_record(22) + ov_core::unit::kState.offset, 4);  // dying
  members(m, 7, {20, 21, 22});
  EXPECT_EQ(run(m, 0x47FC58, {7, 4 + 32}), 10u);
  EXPECT_EQ(run(m, 0x47FE4B, {1}), 13u);
  // In a zone: units whose home is the cell they stand on, of the group.
  EXPECT_EQ(run(m, 0x47FEAD, {cell(11, 11), 1, 7}), 13u);
  EXPECT_EQ(run(m, 0x47FEAD, {cell(11, 11), 0, 7}), 0u);
  EXPECT_EQ(run(m, 0x47FEAD, {cell(11, 10), kFail, 7}), 0u);
  put16(m, unit_record(21) + ov_core::unit::kNextCell.offset, cell(5, 5));
  EXPECT_EQ(run(m, 0x47FEAD, {cell(11, 10), 2, 7}), 10u);
  EXPECT_EQ(run(m, 0x47FEAD, {cell(11, 10), 2, 8}), 0u);
}

// The whole square scan, as the rule states it: every radius from 1 visits
// its whole square, columns outside, rows inside.
u32 square_scan(const MemoriaJogo& m, u32 centre) {
  std::vector<bool> framed(0x10000, false);
  for (u32 f = 0; f < 400; ++f) {
    if (f == 255) continue;
    for (u32 y = get16(m, frame_record(f) + ov_core::influence_zone::kYMin.offset);
         y <= std::min<u32>(get16(m, frame_record(f) + ov_core::influence_zone::kYMax.offset), 255); ++y) {
      for (u32 x = get16(m, frame_record(f));
           x <= std::min<u32>(get16(m, frame_record(f) + ov_core::influence_zone::kXMax.offset), 255); ++x) {
        framed[x + 256 * y] = true;
      }
    }
  }
  const int x = static_cast<int>(centre & 0xFF);
  const int y = static_cast<int>(centre >> 8);
  for (int k = 1; k <= 255; ++k) {
    for (int cx = x - k; cx <= x + k; ++cx) {
      for (int cy = y - k; cy <= y + k; ++cy) {
        if (cx < 0 || cx > 255 || cy < 0 || cy > 255) continue;
        const u32 c = static_cast<u32>(cx + 256 * cy);
        const u16 word = get16(m, kUnitMap + 2 * c);
        if ((word < 0x4000 || word > 0x7FFF) && framed[c]) return c;
      }
    }
  }
  return kFail;
}

void frame(MemoriaJogo& m, u32 f, u32 x0, u32 y0, u32 x1, u32 y1) {
  put16(m, frame_record(f), x0);
  put16(m, frame_record(f) + ov_core::influence_zone::kYMin.offset, y0);
  put16(m, frame_record(f) + ov_core::influence_zone::kXMax.offset, x1);
  put16(m, frame_record(f) + ov_core::influence_zone::kYMax.offset, y1);
}

TEST(AiRuleUnits, FreeCellNearFindsWhatTheWholeSquareScanFinds) {
  MemoriaJogo m = world();
  // Frame 255 is never a frame: a cell only it holds is refused.
  frame(m, 255, 10, 10, 12, 12);
  frame(m, 17, 30, 14, 30, 14);
  EXPECT_EQ(run(m, 0x4801A2, {cell(11, 11)}), cell(30, 14));
  // Frames on every side, cells taken by units, centres at the edges and
  // beyond the map's last row.
  frame(m, 3, 40, 0, 60, 2);
  frame(m, 9, 0, 40, 1, 255);
  frame(m, 399, 200, 200, 255, 255);
  u16 u = 0;
  for (u32 y = 0; y < 3; ++y) {
    for (u32 x = 40; x < 58; ++x) unit(m, u++, 1, 1, cell(x, y));
  }
  for (const u32 centre : std::initializer_list<u32>{cell(50, 1), cell(0, 0), cell(255, 0), cell(20, 100),
                                                     cell(128, 128), cell(255, 255), 0x1FF00u + 5, cell(58, 9)}) {
    EXPECT_EQ(run(m, 0x4801A2, {centre}), square_scan(m, centre)) << std::hex << centre;
  }
  for (const u32 f : {3u, 9u, 399u, 17u}) frame(m, f, 0xFFFF, 0xFFFF, 0, 0);
  EXPECT_EQ(run(m, 0x4801A2, {cell(11, 11)}), kFail);
}

TEST(AiRuleUnits, RingSearches) {
  MemoriaJogo m = world();
  // The nearest structure that is not the player's.
  structure(m, 3, 5, cell(20, 20), 1);
  structure(m, 4, 5, cell(22, 19), 2);
  EXPECT_EQ(run(m, 0x4801D2, {cell(20, 20), 0}, 2), 3u);
  EXPECT_EQ(run(m, 0x4801D2, {cell(20, 20), 0}, 1), kFail);  // radius 0: the centre only
  EXPECT_EQ(run(m, 0x4801D2, {cell(20, 20), 2}, 1), 4u);
  EXPECT_EQ(run(m, 0x4801D2, {cell(20, 20), kFail}, 2), kFail);
  // A centre far below the map reaches it with a ring wide enough.
  EXPECT_EQ(run(m, 0x4801D2, {0x7FFF0000u + cell(20, 20), 0x7FFFFFFF}, 2), 3u);
  EXPECT_EQ(run(m, 0x4801D2, {0x7FFF0000u + cell(20, 20), 0x7FFF00 - 300}, 2), kFail);
  // The nearest civilian of an owner: a type 8 next to the centre is no civilian.
  unit(m, 30, 8, 3, cell(51, 50));
  unit(m, 31, 9, 3, cell(54, 50));
  unit(m, 32, 9, 2, cell(52, 50));
  EXPECT_EQ(run(m, 0x4804A1, {3, cell(50, 50)}), cell(54, 50));
  unit(m, 33, 26, 3, cell(50, 48));
  EXPECT_EQ(run(m, 0x4804A1, {3, cell(50, 50)}), cell(50, 48));
  EXPECT_EQ(run(m, 0x4804A1, {1, cell(50, 50)}), kFail);
}

TEST(AiRuleUnits, SacksNearCaves) {
  MemoriaJogo m = world();
  structure(m, 6, 3, cell(80, 80), 1);
  put8(m, kClassMap + cell(82, 81), 66);
  put32(m, ov_core::memory_map::kSackSearchRadius, 3);
  EXPECT_EQ(run(m, 0x4819D7, {}, 1), cell(82, 81));
  EXPECT_EQ(run(m, 0x4819D7, {}, 2), kFail);
  put32(m, ov_core::memory_map::kSackSearchRadius, 2);  // ring 1 only
  EXPECT_EQ(run(m, 0x4819D7, {}, 1), kFail);
  put32(m, ov_core::memory_map::kSackSearchRadius, kFail);
  EXPECT_EQ(run(m, 0x4819D7, {}, 1), cell(82, 81));
  put16(m, kUnitMap + 2 * cell(82, 81), 9);  // another passability region
  EXPECT_EQ(run(m, 0x4819D7, {}, 1), kFail);
  // A bound of 1 examines no cell: the class map may even be gone.
  put32(m, ov_core::memory_map::kSackSearchRadius, 1);
  put32(m, ov_core::memory_map::kClassMap, 0x7000000);
  EXPECT_EQ(run(m, 0x4819D7, {}, 1), kFail);
}

// A cell in no mine has no flag among the twenty: forbidding or restoring
// it writes nothing (the flag would lie 64 KiB past the table).
TEST(AiRuleUnits, MineFlagsOnlyForCellsOfAMine) {
  MemoriaJogo m = world();
  put16(m, ov_core::memory_map::kMines + 4 * 4, cell(30, 30));
  put16(m, 0x509956 + 4 * 4, 77);
  EXPECT_EQ(run(m, 0x481BE8, {cell(31, 31)}), 1u);
  EXPECT_EQ(get8(m, ov_core::memory_map::kMineFlags + 4), 1u);
  EXPECT_EQ(run(m, 0x481BCF, {cell(30, 31)}), 77u);
  EXPECT_EQ(run(m, 0x481C03, {0x10000 + cell(30, 30)}), 1u);
  EXPECT_EQ(get8(m, ov_core::memory_map::kMineFlags + 4), 0u);
  m.begin();
  EXPECT_EQ(run(m, 0x481BE8, {cell(40, 40)}), 1u);
  EXPECT_EQ(run(m, 0x481C03, {cell(40, 40)}), 1u);
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
}

TEST(AiRuleUnits, GroupOrders) {
  MemoriaJogo m = world();
  for (u16 u = 40; u < 44; ++u) unit(m, u, 5, 1, cell(60 + u, 60));
  put8(m, unit_record(40) + ov_core::unit::kState.offset, 0);
  put8(m, unit_record(41) + ov_core::unit::kState.offset, 4);
  put8(m, unit_record(42) + ov_core::unit::kState.offset, 5);
  members(m, 9, {40, 41, 42, 43});
  put16(m, group_record(9) + ov_core::group::kActivity.offset, 0x33);
  // Gathering: members empty, dying or working get no order; the activity stays.
  EXPECT_EQ(run(m, 0x482085, {cell(70, 70), 0x10006, 9}), 1u);
  EXPECT_EQ(get8(m, unit_record(43) + ov_core::unit::kState.offset), 5u);
  EXPECT_EQ(get16(m, unit_record(43) + ov_core::unit::kWorkSite.offset), cell(70, 70));
  EXPECT_EQ(get8(m, unit_record(43) + ov_core::unit::kWorkMode.offset), 1u);
  EXPECT_EQ(get16(m, unit_record(43) + ov_core::unit::kDepot.offset), 6u);
  EXPECT_EQ(get16(m, unit_record(43) + ov_core::unit::kResourceKind.offset), 1u);
  for (const u32 u : {40u, 41u, 42u}) EXPECT_EQ(get8(m, unit_record(u) + ov_core::unit::kWorkMode.offset), 0u) << u;
  EXPECT_EQ(get16(m, group_record(9) + ov_core::group::kActivity.offset), 0x33u);
  // Carrying sacks sets the activity.
  put8(m, unit_record(43) + ov_core::unit::kState.offset, 1);
  EXPECT_EQ(run(m, 0x4821F0, {cell(71, 70), 8, 9}), 1u);
  EXPECT_EQ(get8(m, unit_record(43) + ov_core::unit::kWorkMode.offset), 2u);
  EXPECT_EQ(get16(m, unit_record(43) + ov_core::unit::kResourceKind.offset), 0u);
  EXPECT_EQ(get16(m, group_record(9) + ov_core::group::kActivity.offset), 5u);
  // Capacity, behaviour, everyone fed.
  EXPECT_EQ(run(m, 0x482010, {9, 0x10005}), 1u);
  EXPECT_EQ(get16(m, group_record(9) + ov_core::group::kCapacity.offset), 5u);
  EXPECT_EQ(run(m, 0x4897A5, {9, 0x102}), 1u);
  EXPECT_EQ(get8(m, group_record(9) + ov_core::group::kBehaviour.offset), 2u);
  put16(m, unit_record(43) + ov_core::unit::kFoodRefill.offset, 900);
  put16(m, unit_record(43) + ov_core::unit::kHungerCounter.offset, 12);
  EXPECT_EQ(run(m, 0x482501, {9}), 1u);
  EXPECT_EQ(get16(m, unit_record(43) + ov_core::unit::kFood.offset), 900u);
  EXPECT_EQ(get16(m, unit_record(43) + ov_core::unit::kHungerCounter.offset), 0u);
  // A group past the table is refused before anything is written.
  EXPECT_EQ(rules::operation(m, 0x482010, std::vector<u32>{100, 5}, 0).error(),
            unported("AI rule group outside the group table", 0x482010));
  // Completing a group: a full one fails; otherwise units come through the transfers.
  put16(m, group_record(9) + ov_core::group::kCapacity.offset, 4);
  EXPECT_EQ(run(m, 0x481C75, {9, 5}), kFail);
  // Two places free and three fitting units in the pool: two come over.
  put16(m, group_record(9) + ov_core::group::kCapacity.offset, 6);
  for (u16 u = 60; u < 63; ++u) unit(m, u, 5, 1, cell(u, 70));
  members(m, 3, {60, 61, 62});
  put32(m, group_record(3), 0xFFFFFFFF);
  put32(m, raid::chain_head(0, 0), 3);
  EXPECT_EQ(run(m, 0x481C75, {9, 5}), 1u);
  EXPECT_EQ(get16(m, group_record(9) + ov_core::group::kMembers.offset), 6u);
  EXPECT_EQ(get16(m, group_record(3) + ov_core::group::kMembers.offset), 1u);
}

TEST(AiRuleUnits, PickingUpAndAttachingToAWarList) {
  MemoriaJogo m = world();
  unit(m, 70, 5, 1, cell(20, 20));
  members(m, 4, {70});
  // Every living member walks to pick up at the cell; the group's activity becomes 6.
  EXPECT_EQ(run(m, 0x4822AB, {cell(25, 22), 4}), 1u);
  EXPECT_EQ(get8(m, unit_record(70) + ov_core::unit::kState.offset), 16u);
  EXPECT_EQ(get16(m, unit_record(70) + ov_core::unit::kDestination.offset), cell(25, 22));
  EXPECT_EQ(get16(m, unit_record(70) + ov_core::unit::kWorkSite.offset), cell(25, 22));
  EXPECT_EQ(get16(m, group_record(4) + ov_core::group::kActivity.offset), 6u);
  // No war list of the player covers the cell: a failure, and the group keeps its war list word.
  put32(m, group_record(4) + ov_core::group::kWarList.offset, 0xFFFFFFFF);
  EXPECT_EQ(run(m, 0x47FFA4, {cell(25, 22), 4}), kFail);
  EXPECT_EQ(get32(m, group_record(4) + ov_core::group::kWarList.offset), 0xFFFFFFFFu);
}

TEST(AiRuleUnits, FastestTransferNeverMovesAStandingUnit) {
  MemoriaJogo m = world();
  for (u16 u = 50; u < 54; ++u) unit(m, u, 7, 1, cell(u, 5));
  put32(m, ov_core::memory_map::kKindMasks + 4 * 7, 1u << 3);
  put8(m, group_record(1) + ov_core::group::kKind.offset, 3);
  members(m, 1, {});
  members(m, 2, {50, 51});
  EXPECT_EQ(run(m, 0x482433, {1, 2}), kFail);  // both of speed 0
  members(m, 2, {50, 51, 52, 53});
  put8(m, unit_record(51) + ov_core::unit::kSpeed.offset, 4);
  put8(m, unit_record(52) + ov_core::unit::kSpeed.offset, 9);
  put8(m, unit_record(53) + ov_core::unit::kSpeed.offset, 9);  // as fast: the earlier one stays chosen
  EXPECT_EQ(run(m, 0x482433, {1, 2}), 1u);
  EXPECT_EQ(get16(m, group_record(1) + ov_core::group::kFirstMember.offset), 52u);
  EXPECT_EQ(get16(m, group_record(1) + ov_core::group::kMembers.offset), 1u);
  EXPECT_EQ(get16(m, group_record(2) + ov_core::group::kMembers.offset), 3u);
  EXPECT_EQ(get16(m, unit_record(51) + ov_core::unit::kNextMember.offset), 53u);
  // A unit type that does not serve the destination's kind is never taken.
  put32(m, ov_core::memory_map::kKindMasks + 4 * 7, 1u << 2);
  EXPECT_EQ(run(m, 0x482433, {1, 2}), kFail);
}

// Structures of type `type` owned by player 2, one per cell.
void targets(MemoriaJogo& m, u32 first, u32 type, std::vector<u32> cells) {
  for (u32 i = 0; i < cells.size(); ++i) structure(m, first + i, type, cells[i], 2);
}

// List 1: categories 4 then 0; category 4 holds types 3 and 6, category 0 type 9.
MemoriaJogo attack_world() {
  MemoriaJogo m = world();
  put32(m, ov_core::memory_map::kTargetLists + 24 * 1, 4);
  put32(m, ov_core::memory_map::kTargetLists + 24 * 1 + 4, 0);
  put32(m, ov_core::memory_map::kTargetCategories + 24 * 4, 2);
  put32(m, ov_core::memory_map::kTargetCategories + 24 * 4 + 4, 3);
  put32(m, ov_core::memory_map::kTargetCategories + 24 * 4 + 8, 6);
  put32(m, ov_core::memory_map::kTargetCategories, 1);
  put32(m, ov_core::memory_map::kTargetCategories + 4, 9);
  put32(m, ov_core::memory_map::kRandomSeed, 1);
  return m;
}

TEST(AiRuleAttack, TargetsByCategoryTypeAndDistance) {
  MemoriaJogo m = attack_world();
  EXPECT_EQ(run(m, 0x480AED, {2, 1, cell(0, 0)}), kFail);  // nothing of the list stands
  // Four caves and nothing else: a cave after all.
  targets(m, 10, 3, {cell(10, 0), cell(20, 0), cell(30, 0), cell(5, 0)});
  EXPECT_EQ(run(m, 0x480AED, {2, 1, cell(0, 0)}), 13u);
  // With something else of the list standing, the caves are refused at every draw.
  targets(m, 20, 6, {cell(90, 90), cell(60, 60)});
  EXPECT_EQ(run(m, 0x480AED, {2, 1, cell(0, 0)}), 21u);
  // Two of the chosen type as near: the later one.
  targets(m, 22, 6, {cell(60, 60)});
  EXPECT_EQ(run(m, 0x480AED, {2, 1, cell(0, 0)}), 22u);
  // A category with nothing standing is passed over without a draw.
  MemoriaJogo n = attack_world();
  targets(n, 30, 9, {cell(7, 7)});
  const u32 seed = get32(n, ov_core::memory_map::kRandomSeed);
  EXPECT_EQ(run(n, 0x480AED, {2, 1, cell(0, 0)}), 30u);
  EXPECT_EQ(rules::building_count(n, 9, 0x102).value(), 1u);
  EXPECT_NE(get32(n, ov_core::memory_map::kRandomSeed), seed);  // one draw, in category 0
}

TEST(AiRuleAttack, MalformedListsStop) {
  MemoriaJogo m = attack_world();
  for (u32 i = 0; i < 6; ++i) put32(m, ov_core::memory_map::kTargetLists + 24 * 2 + 4 * i, 12);
  EXPECT_EQ(rules::operation(m, 0x480AED, std::vector<u32>{2, 2, 0}, 0).error(),
            unported("I_DonneBatimentAAttaquer category outside local counters", 0x480B31));
  put32(m, ov_core::memory_map::kTargetCategories + 24 * 4, 10001);
  EXPECT_EQ(rules::operation(m, 0x480AED, std::vector<u32>{2, 1, 0}, 0).error(),
            unported("I_DonneBatimentAAttaquer malformed type table", 0x480B49));
  MemoriaJogo n = attack_world();
  for (u32 i = 0; i < 10000; ++i) put32(n, ov_core::memory_map::kTargetLists + 4 * i, 1 + i % 9);
  EXPECT_EQ(rules::operation(n, 0x480AED, std::vector<u32>{2, 0, 0}, 0).error(),
            unported("I_DonneBatimentAAttaquer unterminated priorities", 0x480B0A));
}

void hold(MemoriaJogo& m, u32 s, std::vector<u16> units, u16 capacity) {
  const u32 bag = structure_record(s) + 12;
  put16(m, bag + ov_core::bag::kCapacity.offset, capacity);
  for (u32 i = 0; i < units.size(); ++i) {
    put8(m, bag + ov_core::bag::kCodes.entry<0>().offset + i, 1);
    put16(m, bag + ov_core::bag::kValues.entry<0>().offset + 2 * i, units[i]);
  }
  put16(m, bag, static_cast<u32>(units.size()));
  put16(m, bag + ov_core::bag::kLoad.offset, static_cast<u32>(units.size()));
}

TEST(AiRuleRoom, StructureWithRoomForOneMoreUnit) {
  MemoriaJogo m = world();
  for (u16 u = 0; u < 10; ++u) unit(m, u, u < 2 ? 9 : 3, 1, cell(u, 200));  // 0, 1 count; 2 to 9 do not
  put32(m, ov_core::memory_map::kRoomListCount, 2);
  put32(m, ov_core::memory_map::kRoomList, 4);
  put32(m, 0x4985D4, 2);
  structure(m, 5, 2, cell(10, 10), 1);
  structure(m, 6, 2, cell(20, 10), 1);
  structure(m, 7, 2, cell(30, 10), 1);
  structure(m, 8, 4, cell(40, 10), 1);
  structure(m, 9, 2, cell(50, 10), 2);
  hold(m, 5, {0, 2, 3}, 5);  // one counted unit
  hold(m, 6, {1, 4, 5}, 5);  // as few: the lower index stays
  hold(m, 7, {}, 1);
  hold(m, 8, {6, 7, 8}, 3);                                                  // full
  hold(m, 9, {}, 5);                                                         // another player's
  put16(m, structure_record(7) + ov_core::structure::kBag.offset + 102, 1);  // its one place taken
  EXPECT_EQ(run(m, 0x480951, {}, 1), 5u);
  hold(m, 8, {6, 7}, 3);
  EXPECT_EQ(ov_core::structure_with_room::not_full(m, 1).value(), 8u);  // the list names type 4 first
  put32(m, ov_core::memory_map::kRoomList, 7);
  put32(m, 0x4985D4, 8);
  EXPECT_EQ(run(m, 0x480951, {}, 1), kFail);
  put32(m, 0x4985D4, 22);
  EXPECT_EQ(rules::operation(m, 0x480951, std::vector<u32>{}, 1).error(),
            unported("I_DonneBatimentPasPlein list type outside the stack arrays", 0x480A0C));
}

TEST(AiRuleAttack, GroupAttacksAStructure) {
  MemoriaJogo m = world();
  unit(m, 60, 1, 1, cell(9, 9));
  unit(m, 61, 1, 1, cell(8, 9));
  put8(m, unit_record(61) + ov_core::unit::kState.offset, 4);
  members(m, 4, {60, 61});
  EXPECT_EQ(ov_core::group_structure_attack::from_arguments(m, std::vector<u32>{12}).error(),
            unported("V_AttaquerBatiment missing operands", 0x4822ED));
  EXPECT_EQ(ov_core::group_structure_attack::from_arguments(m, std::vector<u32>{0x10000 + 12, 4}).value(), 1u);
  EXPECT_EQ(get8(m, unit_record(60) + ov_core::unit::kState.offset), 1u);
  EXPECT_EQ(get8(m, unit_record(60) + ov_core::unit::kTargetKind.offset), 3u);  // a structure
  EXPECT_EQ(get16(m, unit_record(60) + ov_core::unit::kTarget.offset), 12u);
  EXPECT_NE(get16(m, unit_record(61) + ov_core::unit::kTarget.offset), 12u);
  // No living member: no order, still 1.
  put8(m, unit_record(60) + ov_core::unit::kState.offset, 0);
  m.begin();
  EXPECT_EQ(ov_core::group_structure_attack::from_arguments(m, std::vector<u32>{13, 4}).value(), 1u);
  EXPECT_EQ(get16(m, unit_record(60) + ov_core::unit::kTarget.offset), 12u);
  m.rollback();
}

}  // namespace

}  // namespace rule_operations_units_test
