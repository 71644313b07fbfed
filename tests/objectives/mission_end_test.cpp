// The mission end test on the synthetic CD's start state: objectives of each
// kind, the win flag and the defeat when the local player has no unit left,
// the zone lookups, and the count of foreign owners in missions 8 and 13.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/session_addresses.hpp"
#include "frame/call_by_name.hpp"
#include "objectives/mission_end.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/objective_record.hpp"
#include "state/structure_record.hpp"
#include "testkit/stage_file.hpp"

namespace mission_end_test {

namespace {

namespace fm = ov_core::mission_end;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// Used both as the argument of the test and as the index into the per-player tables the cases
// fill, so the two always agree.
constexpr u32 kPlayer = 1;

u32 objective(u32 i) { return ov_core::memory_map::kMissionEnds + ov_core::objective::kSize * i; }
u32 zone_at(u32 z) { return ov_core::memory_map::kInfluence + fm::kZoneSize * z; }
u32 structure(u32 s) { return ov_core::memory_map::kStructureTable + ov_core::structure::kSize * s; }

// Record layout: kind byte at 0, parameter word at 2, three zone words at 4, 6 and 8. A failed
// ASSERT in a void helper like this one leaves only the helper; the calling test is marked failed
// but runs on.
void set_objective(MemoriaJogo& m, u32 i, u8 kind, u16 param, std::array<u16, 3> zones = {0, 0, 0}) {
  ASSERT_TRUE(m.set_u8(objective(i), kind));
  ASSERT_TRUE(m.set_u16(objective(i) + 2, param));
  for (u32 k = 0; k < 3; ++k) ASSERT_TRUE(m.set_u16(objective(i) + 4 + 2 * k, zones[k]));
}

// Corners are inclusive cell coordinates, x before y. A first corner greater than the second makes
// a zone that holds no cell.
void set_zone(MemoriaJogo& m, u32 z, u16 x0, u16 y0, u16 x1, u16 y1) {
  ASSERT_TRUE(m.set_u16(zone_at(z), x0));
  ASSERT_TRUE(m.set_u16(zone_at(z) + 2, y0));
  ASSERT_TRUE(m.set_u16(zone_at(z) + 4, x1));
  ASSERT_TRUE(m.set_u16(zone_at(z) + 6, y1));
}

// A structure whose cell (as "BatimentGetCase" answers it) is the given one.
void set_structure(MemoriaJogo& m, u32 s, u8 owner, u8 type, u8 x, u8 y) {
  ASSERT_TRUE(m.set_u8(structure(s) + ov_core::structure::kStatus.offset, 5));
  ASSERT_TRUE(m.set_u8(structure(s) + ov_core::structure::kOwner.offset, owner));
  ASSERT_TRUE(m.set_u8(structure(s) + ov_core::structure::kType.offset, type));
  const u32 want = u32{x} + 256u * y;
  ASSERT_TRUE(m.set_u16(structure(s) + ov_core::structure::kCell.offset, static_cast<u16>(want)));
  // The cell answered may differ from the cell stored, so the wanted cell is stored first and the
  // answer read back to measure the shift. Status, owner and type are written before this so that
  // the probe sees the finished record.
  const u32 cell = ov_core::core_routines::building_cell(m, s).value() & 0xFFFF;
  // Stores want - (cell - want), which cancels the shift. If 2600 were stored and 2599 answered,
  // 2601 would go in and 2600 come out. This holds only while the shift does not depend on the
  // stored cell, which the last check confirms.
  ASSERT_TRUE(m.set_u16(structure(s) + ov_core::structure::kCell.offset, static_cast<u16>(want + want - cell)));
  ASSERT_EQ(ov_core::core_routines::building_cell(m, s).value() & 0xFFFF, u32{x} + 256u * y);
}

// Every objective empty but the first (kind 6 to 254 are ignored), the local
// player alive with units, zone 0 the west of the map and zone 1 the east.
MemoriaJogo image(u8 mission = 4) {
  MemoriaJogo m = ov_test::mission_ready_image(mission);
  for (u32 i = 0; i < 10; ++i) set_objective(m, i, 200, 0);
  // x0 = 1 lies beyond x1 = 0, so no cell can fall inside; the two zones set next then split the
  // map at column 32.
  for (u32 z = 0; z < fm::kZoneCount; ++z) set_zone(m, z, 1, 1, 0, 0);  // empty
  set_zone(m, 0, 0, 0, 31, 255);
  set_zone(m, 1, 32, 0, 255, 255);
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns one. The count must not be zero, or the cases would end in defeat.
  EXPECT_TRUE(m.set_u16(ov_core::memory_map::kLocalLivingUnits, 3));
  EXPECT_TRUE(m.write(ov_core::memory_map::kMissionEndFlags, ov_core::Bytes(10, 0)));
  EXPECT_TRUE(m.set_u8(ov_core::memory_map::kWinFlag, 0));
  return m;
}

u32 test(MemoriaJogo& m) {
  const auto r = fm::test(m, kPlayer);
  // The error is only read when the check fails, since the streamed part is not evaluated
  // otherwise. The fallback 0xDEAD equals neither 0 nor 1, so the caller's comparison fails as
  // well.
  EXPECT_TRUE(r) << r.error().display();
  return r ? *r : 0xDEAD;
}

u8 flag(const MemoriaJogo& m, u32 i) { return m.u8(ov_core::memory_map::kMissionEndFlags + i).value(); }
u8 won(const MemoriaJogo& m) { return m.u8(ov_core::memory_map::kWinFlag).value(); }

TEST(MissionEnd, DispatcherAnswersTestFinDeMission) {
  MemoriaJogo m = image();
  set_objective(m, 0, 3, 0);  // no inventions needed
  const std::array<u32, 1> args = {kPlayer};
  const auto r = ov_core::frame::call(m, "TestFinDeMission", args);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, 1u);
  EXPECT_EQ(won(m), 1);
}

TEST(MissionEnd, ResourceAndInventionObjectives) {
  MemoriaJogo m = image();
  // Each player has 32 bytes of stocks, 8 per resource, with the amount in the word at offset 2.
  // For player 1 and resource 1 that is 32 + 10 bytes past the base.
  const u32 stocks = 0x4E2EA8 + 32 * kPlayer;
  ASSERT_TRUE(m.set_u16(stocks + 8 * 1 + 2, 40));  // resource 1 is asked through kind 0
  // The stock is exactly the 40 asked for, so this also pins that reaching the amount is enough.
  set_objective(m, 0, 0, 40);
  set_objective(m, 1, 3, 2);
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kInventionCount + kPlayer, 1));
  EXPECT_EQ(test(m), 0u) << "one invention short";
  EXPECT_EQ(flag(m, 0), 1);
  EXPECT_EQ(flag(m, 1), 0);
  EXPECT_EQ(won(m), 0);
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kInventionCount + kPlayer, 2));
  EXPECT_EQ(test(m), 1u);
  EXPECT_EQ(won(m), 1);
  // One below the 40 required: an objective's flag is worked out again on each test and can fall
  // back to 0.
  ASSERT_TRUE(m.set_u16(stocks + 8 * 1 + 2, 39));
  EXPECT_EQ(test(m), 0u) << "the win flag stays, the test says the mission goes on";
  EXPECT_EQ(flag(m, 0), 0);
  EXPECT_EQ(won(m), 1);
}

TEST(MissionEnd, EmptyObjectiveListNeverWinsButCanLose) {
  MemoriaJogo m = image();
  set_objective(m, 0, 255, 0);
  EXPECT_EQ(test(m), 0u);
  EXPECT_EQ(won(m), 0);
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kLocalLivingUnits, 0));
  // The result 1 means the mission is over, not that it is won; only the win flag tells victory
  // from defeat.
  EXPECT_EQ(test(m), 1u);
  EXPECT_EQ(won(m), 0);
  // 255 after the first record is ignored.
  MemoriaJogo later = image();
  set_objective(later, 0, 3, 0);
  set_objective(later, 1, 255, 0);
  EXPECT_EQ(test(later), 1u);
}

TEST(MissionEnd, AllMetWithoutUnitsIsADefeat) {
  MemoriaJogo m = image();
  set_objective(m, 0, 3, 0);
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kLocalLivingUnits, 0));
  EXPECT_EQ(test(m), 1u);
  EXPECT_EQ(won(m), 0);
  EXPECT_EQ(flag(m, 0), 1);
}

TEST(MissionEnd, StructureObjectiveFollowsTheLastStructureOfItsType) {
  MemoriaJogo m = image();
  // For kind 4 the parameter is the structure type. All three zone words are the same, so only
  // zone 1 satisfies it.
  set_objective(m, 0, 4, 7, {1, 1, 1});
  set_structure(m, 10, kPlayer, 7, 40, 10);  // in zone 1
  set_structure(m, 20, kPlayer, 7, 5, 10);   // in zone 0
  set_structure(m, 30, 2, 7, 5, 10);         // another player's
  EXPECT_EQ(test(m), 0u) << "the higher-numbered structure stands outside";
  EXPECT_EQ(flag(m, 0), 0);
  // Structure 30 still stands in zone 0 with a higher number, so success here also shows that
  // other owners' structures are passed over.
  set_structure(m, 20, kPlayer, 7, 50, 10);
  EXPECT_EQ(test(m), 1u);
  EXPECT_EQ(flag(m, 0), 1);
  // A zone word of 255 matches any zone.
  set_objective(m, 0, 4, 7, {3, 255, 4});
  // Column 5 lies in zone 0, which is neither 3 nor 4, so only the 255 entry can match.
  set_structure(m, 20, kPlayer, 7, 5, 10);
  EXPECT_EQ(test(m), 1u);
}

TEST(MissionEnd, AllianceObjective) {
  MemoriaJogo m = image();
  set_objective(m, 0, 5, 0);
  const u32 records = m.u32(ov_common::session_addresses::kPlayerRecords).value();
  // The player records are reached through a pointer, 20 bytes each; byte 6 is a mask with one bit
  // per allied player.
  ASSERT_TRUE(m.set_u8(records + 20 * kPlayer + 6, 1 << 2));  // allied with 2
  // Clears what the start image holds for the four players, so that only the counts set below can
  // decide.
  for (u32 q = 0; q < 4; ++q) {
    ASSERT_TRUE(m.set_u16(ov_core::memory_map::kUnitsPerOwner + 2 * q, 0));
    ASSERT_TRUE(m.set_u32(ov_core::memory_map::kStructuresByOwner + 4 * q, 0));
  }
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kUnitsPerOwner + 2 * 2, 5));
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kUnitsPerOwner + 2 * 4, 9));  // the monsters do not count
  EXPECT_EQ(test(m), 1u);
  // One structure keeps a player in the game even with no units, so both tables have to be empty
  // for a player who is no ally.
  ASSERT_TRUE(m.set_u32(ov_core::memory_map::kStructuresByOwner + 4 * 3, 1));
  EXPECT_EQ(test(m), 0u) << "player 3 still has a structure and is no ally";
  EXPECT_EQ(flag(m, 0), 0);
}

TEST(MissionEnd, MissionSixIsWonWhenZoneZerosCornerIsLit) {
  MemoriaJogo m = image(6);
  set_objective(m, 0, 3, 50);  // not met, flag kept
  set_zone(m, 0, 3, 4, 31, 255);
  // The table holds one pointer per player to a map of one byte per cell; the corner (3, 4) is
  // byte 3 + 256 * 4 = 1027.
  const u32 light = m.u32(ov_core::memory_map::kLightMaps + 4 * kPlayer).value();
  ASSERT_TRUE(m.set_u8(light + 3 + 256 * 4, 0xFF));  // hidden
  EXPECT_EQ(test(m), 0u);
  ASSERT_TRUE(m.set_u8(light + 3 + 256 * 4, 0));
  const auto r = fm::test(m, kPlayer);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_NE(*r, 0u);
  EXPECT_EQ(won(m), 1);
  // The win came from the lit corner alone; the unmet objective is not marked as reached.
  EXPECT_EQ(flag(m, 0), 0);
}

TEST(MissionEnd, MissionsEightAndThirteenCountForeignOwners) {
  for (const u8 mission : {u8{8}, u8{13}}) {
    MemoriaJogo m = image(mission);
    set_objective(m, 0, 4, 7, {1, 1, 1});
    set_structure(m, 10, kPlayer, 7, 40, 10);
    set_structure(m, 11, 0, 7, 41, 20);
    set_structure(m, 12, 3, 7, 42, 30);
    set_structure(m, 13, 3, 7, 43, 30);
    set_structure(m, 14, 2, 7, 5, 30);     // outside the zone
    set_structure(m, 15, 200, 7, 44, 30);  // nobody's
    // Owners are counted once each: in zone 1 stand owner 0 and, twice, owner 3, which makes 2.
    // The local player, the structure in zone 0 and owner 200 add nothing.
    EXPECT_EQ(test(m), 1u);
    EXPECT_EQ(m.u8(ov_core::memory_map::kMission9Variant).value(), 2) << int{mission};
    // An owner past the four players is refused.
    set_structure(m, 16, 4, 7, 45, 30);
    // Owner 4 is the first index past the players 0 to 3, and the test answers with an error
    // instead of a count.
    const auto r = fm::test(m, kPlayer);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::unported_callee("TestFinDeMission owner array", 0x458AA8));
  }
  // Won without a structure objective that matched.
  MemoriaJogo m = image(8);
  // This objective is met, so the win is reached, but no kind 4 objective has supplied a record
  // for the owner count.
  set_objective(m, 0, 3, 0);
  const auto r = fm::test(m, kPlayer);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::unported_callee("TestFinDeMission uninitialized record", 0x4589DC));
}

TEST(MissionZones, LookupSkipsZone255AndMatchesLists) {
  MemoriaJogo m = image();
  // Zones 0 and 1 together cover the whole map and would claim the cells looked up below, so both
  // are emptied first.
  set_zone(m, 0, 1, 1, 0, 0);
  set_zone(m, 1, 1, 1, 0, 0);
  set_zone(m, 255, 0, 0, 255, 255);
  // A number above 255 shows that the search carries on past the skipped zone.
  set_zone(m, 300, 10, 10, 12, 12);
  // Row 12 is the zone's last row and still belongs to it; column 13 in the next lookup is one
  // past its edge.
  EXPECT_EQ(fm::zone(m, static_cast<u16>(11 + 256 * 12)).value(), 300);
  EXPECT_EQ(fm::zone(m, static_cast<u16>(13 + 256 * 12)).value(), 255) << "no zone, zone 255 itself never found";
  set_objective(m, 0, 4, 0, {7, 8, 9});
  EXPECT_TRUE(fm::zone_matches(m, objective(0), 9).value());
  // 255 is a wildcard only as an entry in the objective's list, not as the zone asked about.
  EXPECT_FALSE(fm::zone_matches(m, objective(0), 255).value());
  set_objective(m, 0, 4, 0, {7, 255, 9});
  EXPECT_TRUE(fm::zone_matches(m, objective(0), 255).value());
  EXPECT_TRUE(fm::zone_matches(m, objective(0), 100).value());
}

TEST(MissionEnd, FlagsAreWrittenOnlyWhenTheyChange) {
  MemoriaJogo m = image();
  set_objective(m, 0, 3, 0);
  ASSERT_EQ(test(m), 1u);
  // Recording starts after the first test has set the objective and win flags, so a repeated write
  // of the same values would show up in the changes.
  m.begin();
  ASSERT_EQ(test(m), 1u);
  const auto changes = m.changes();
  EXPECT_TRUE(changes.empty()) << "a second identical test writes nothing";
  m.rollback();
}

}  // namespace

}  // namespace mission_end_test
