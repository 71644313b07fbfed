#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movement/legacy_path.hpp"
#include "movement/unblocking.hpp"
#include "movement/unit_movement.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/ascii_map.hpp"

namespace unblocking_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mv = ov_core::unit_movement;
namespace fp = ov_core::legacy_path;
namespace cu = ov_core::unblocking;
namespace ascii = ov_test::ascii;
namespace map = ov_test::map;

u32 rec(u32 unit) { return map::unit_record(unit); }

// The blocked unit 0 (owner 1) on A heading for D; unit 1 on B.
ascii::Scene blocked(std::vector<std::string> rows, u8 other_owner, char other_destination = 0) {
  ascii::Scene s = ascii::draw(std::move(rows),
                               {{'A', 0, 18, 1, 2, 9, 0, 'D'}, {'B', 1, 18, other_owner, 2, 9, 0, other_destination}});
  map::put8(s.memory, rec(0) + ov_core::unit::kTimer.offset, 9);
  map::put8(s.memory, rec(0) + ov_core::unit::kPathState.offset, 4);
  map::put16(s.memory, ov_core::memory_map::kFoundUnit, 0x1234);
  return s;
}

void restarted(const MemoriaJogo& m) {
  EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kTimer.offset), 0u);
  EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kPathState.offset), 1u);
}

TEST(Unblock, LeavesOtherOwnersAndMovingUnitsWhereTheyStand) {
  struct Case {
    u8 owner;
    char destination;  // 0: the unit stands on its own destination
  };
  for (const Case k : {Case{2, 0}, Case{1, 'E'}}) {
    ascii::Scene s = blocked({"....E", ".AB.D", "....."}, k.owner, k.destination);
    auto r = cu::unblock(s.memory, 0);
    ASSERT_TRUE(r.has_value()) << r.error().name();
    EXPECT_FALSE(*r);
    restarted(s.memory);
    EXPECT_EQ(map::get16(s.memory, rec(1) + ov_core::unit::kDestination.offset),
              k.destination ? s.cell('E') : s.cell('B'));
  }
}

TEST(Unblock, ThirdTryLooksStraightAheadAgainAsLegacyBehaviour) {
  // The idle unit stands south-east (clockwise) of the blocked unit: never looked at.
  ascii::Scene s = blocked({".....", ".A..D", "..B.."}, 1);
  auto r = cu::unblock(s.memory, 0);
  ASSERT_TRUE(r.has_value()) << r.error().name();
  EXPECT_FALSE(*r);
  // Nothing found: the scratch word holds what the last try saw (nobody).
  EXPECT_EQ(map::get16(s.memory, ov_core::memory_map::kFoundUnit), mv::kNoUnit);
  restarted(s.memory);
}

TEST(Unblock, AnIdleUnitOfTheSameOwnerIsToldToStepAside) {
  // Straight ahead, then counter-clockwise: the idle unit is sent to the first
  // free cell of the block around it, row by row from the top left.
  struct Case {
    std::vector<std::string> rows;
    u16 found_last;  // the unit the third try saw
  };
  const Case cases[] = {
      {{".....", ".AB.D", "....."}, 1},
      {{"..B..", ".A..D", "....."}, mv::kNoUnit},
  };
  for (const Case& k : cases) {
    ascii::Scene s = blocked(k.rows, 1);
    auto r = cu::unblock(s.memory, 0);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_TRUE(*r);
    EXPECT_EQ(map::get16(s.memory, rec(1) + ov_core::unit::kDestination.offset), 0x0001u);
    EXPECT_EQ(map::get16(s.memory, ov_core::memory_map::kFreeCell), 0x0001u);
    EXPECT_EQ(map::get16(s.memory, ov_core::memory_map::kFoundUnit), k.found_last);
    restarted(s.memory);
  }
}

TEST(UnblockFreeNeighbor, BlockOrderAndMapEdges) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    u8 flying;
    char expected;  // the mark of the cell found; 0 for none
  };
  const Case cases[] = {
      {"first free cell in reading order", {"##.", "#A.", "..."}, 0, 'x'},
      {"at column 0 the block holds the unit's own cell", {"###", "A##", "###"}, 0, 'A'},
      {"nothing free", {"###", "#A#", "###"}, 0, 0},
      {"a flyer tests the air layer", {"%#.", "#A.", "..."}, 1, 'y'},
      {"cells past the map's last row and column are skipped", {"##", "#A"}, 0, 0},
  };
  for (const Case& k : cases) {
    ascii::Scene s = ascii::draw(k.rows, {{'A', 0, k.flying != 0 ? u8{17} : u8{5}, 1, 7, 9, k.flying}});
    const u16 a = s.cell('A');
    u16 want = fp::kNoCell;
    if (k.expected == 'A') want = a;
    // 'x': the third cell of the top row; 'y': the second of the top row.
    const u32 x0 = (a & 0xFFu) == 0 ? 0 : (a & 0xFFu) - 1;
    const u32 y0 = (a >> 8) == 0 ? 0 : (a >> 8) - 1;
    if (k.expected == 'x') want = static_cast<u16>(x0 + 2 + 256 * y0);
    if (k.expected == 'y') want = static_cast<u16>(x0 + 1 + 256 * y0);
    auto r = cu::free_neighbor(s.memory, a, 0);
    ASSERT_TRUE(r.has_value()) << k.what << ": " << r.error().display();
    EXPECT_EQ(*r, want) << k.what;
  }
}

TEST(Unblock, UnitsPastTheTableAreRefused) {
  MemoriaJogo m = map::game_image();
  auto r = cu::unblock(m, 800);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), EngineError::Kind::UnportedCallee);
}

TEST(Displace, APathFinderFailureWithNobodyToMoveGivesUpTheMove) {
  ascii::Scene s = blocked({".....", ".A#BD", "....."}, 2);
  MemoriaJogo& m = s.memory;
  map::put8(m, rec(0) + ov_core::unit::kPathState.offset, mv::path_state::kAnswering);
  map::put8(m, ov_core::memory_map::kDone, 1);
  map::put8(m, ov_core::memory_map::kPathRequestB, 0);
  map::put8(m, ov_core::memory_map::kPathStatus, fp::status::kApart);
  map::put16(m, rec(0) + ov_core::unit::kNextCell.offset, s.cell('A'));
  ASSERT_TRUE(mv::displace(m, 0).has_value());
  EXPECT_EQ(map::get16(m, rec(0) + ov_core::unit::kDestination.offset), s.cell('A'));
  EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kPathState.offset), mv::path_state::kDirect);
  // An enclosed unit waits instead.
  map::put8(m, rec(0) + ov_core::unit::kPathState.offset, mv::path_state::kAnswering);
  map::put8(m, ov_core::memory_map::kPathStatus, fp::status::kEnclosed);
  ASSERT_TRUE(mv::displace(m, 0).has_value());
  EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kPathState.offset), mv::path_state::kWaiting);
}

}  // namespace

}  // namespace unblocking_test
