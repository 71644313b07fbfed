/*
 * Checks how a blocked unit gets help from a neighbour, on small drawn maps where unit 0 stands on
 * A and unit 1 on B. Each scene is seeded with marker values, then unblock or displace runs on its
 * memory, and the unit records and global words are read back. An unblock that moves nobody
 * succeeds with false and restarts the unit's path request, while an error marks a step the engine
 * refuses to carry out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movement/frame_movement.hpp"
#include "movement/frame_path.hpp"
#include "state/memory_map.hpp"
#include "support/ascii_map.hpp"
#include "movement/chain_unblock.hpp"

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mv = ov_core::frame_movement;
namespace fp = ov_core::frame_path;
namespace cu = ov_core::chain_unblock;
namespace ascii = ov_test::ascii;
namespace map = ov_test::map;

u32 rec(u32 unit) { return map::unit_record(unit); }

// The blocked unit 0 (owner 1) on A heading for D; unit 1 on B.
ascii::Scene blocked(std::vector<std::string> rows, u8 other_owner, char other_destination = 0) {
  ascii::Scene s = ascii::draw(std::move(rows),
                               {{'A', 0, 18, 1, 2, 9, 0, 'D'}, {'B', 1, 18, other_owner, 2, 9, 0, other_destination}});
  // The wait of 9 and path state of 4 differ from the 0 and 1 that restarted() expects, so those
  // checks pass only if the call wrote both bytes. The found-unit word is seeded for the same
  // reason.
  map::put8(s.memory, rec(0) + mv::field::kWait, 9);
  map::put8(s.memory, rec(0) + mv::field::kPathState, 4);
  map::put16(s.memory, ov_core::memory_map::kFoundUnit, 0x1234);
  return s;
}

void restarted(const MemoriaJogo& m) {
  EXPECT_EQ(map::get8(m, rec(0) + mv::field::kWait), 0u);
  EXPECT_EQ(map::get8(m, rec(0) + mv::field::kPathState), 1u);
}

TEST(Unblock, LeavesOtherOwnersAndMovingUnitsWhereTheyStand) {
  struct Case {
    u8 owner;
    char destination;  // 0: the unit stands on its own destination
  };
  // Either condition alone rules unit 1 out: the first case has a foreign owner but stands idle,
  // the second shares the owner but is heading for E.
  for (const Case k : {Case{2, 0}, Case{1, 'E'}}) {
    ascii::Scene s = blocked({"....E", ".AB.D", "....."}, k.owner, k.destination);
    auto r = cu::unblock(s.memory, 0);
    ASSERT_TRUE(r.has_value()) << r.error().name();
    EXPECT_FALSE(*r);
    restarted(s.memory);
    EXPECT_EQ(map::get16(s.memory, rec(1) + mv::field::kDestination), k.destination ? s.cell('E') : s.cell('B'));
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
  // Straight ahead and counter-clockwise both reach the free-cell search,
  // whose passage tests are not part of the engine yet.
  for (const char* row0 : {".....", "..B.."}) {
    // Exactly one B is drawn per pass: at (2, 1), due east of A, or at (2, 0), north-east of it.
    std::vector<std::string> rows = {row0, row0[2] == 'B' ? ".A..D" : ".AB.D", "....."};
    ascii::Scene s = blocked(rows, 1);
    auto r = cu::unblock(s.memory, 0);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().name(), "chain_search::passable_layer");
    // The found unit is stored before the search fails, so the word holds 1 despite the error.
    EXPECT_EQ(map::get16(s.memory, ov_core::memory_map::kFoundUnit), 1u);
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
  map::put8(m, rec(0) + mv::field::kPathState, mv::path_state::kAnswering);
  map::put8(m, ov_core::memory_map::kDone, 1);
  // Done set with this byte at 0 presents a finished search that found no route.
  map::put8(m, ov_core::memory_map::kPathRequestB, 0);
  map::put8(m, ov_core::memory_map::kPathStatus, fp::status::kApart);
  map::put16(m, rec(0) + mv::field::kNext, s.cell('A'));
  ASSERT_TRUE(mv::displace(m, 0).has_value());
  EXPECT_EQ(map::get16(m, rec(0) + mv::field::kDestination), s.cell('A'));
  EXPECT_EQ(map::get8(m, rec(0) + mv::field::kPathState), mv::path_state::kDirect);
  // An enclosed unit waits instead.
  map::put8(m, rec(0) + mv::field::kPathState, mv::path_state::kAnswering);
  // This second call runs on the memory the first one left, so the destination is already A's own
  // cell.
  map::put8(m, ov_core::memory_map::kPathStatus, fp::status::kEnclosed);
  ASSERT_TRUE(mv::displace(m, 0).has_value());
  EXPECT_EQ(map::get8(m, rec(0) + mv::field::kPathState), mv::path_state::kWaiting);
}

}  // namespace
