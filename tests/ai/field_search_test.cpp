#include "ai/field_search.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/cells.hpp"
#include "support/fixture.hpp"
#include "support/map_fixture.hpp"

namespace field_search_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::map;
namespace fs = ov_core::field_search;

constexpr u32 kFail = 0xFFFFFFFF;
using ov_test::cell;
constexpr u32 fields(u32 p) { return 0x51BA3C + 168 * p + 84; }
constexpr u32 used(u32 p) { return 0x51BA3C + 168 * p + 136; }

using ov_test::unported;

// A 256 × 256 map in one passability region, an empty field list of five
// entries for every player, counts of potatoes within one cell, and fields
// worth having above 0 potatoes.
MemoriaJogo world() {
  MemoriaJogo m = game_image();
  put16(m, ov_core::memory_map::kMapWidth, 256);
  put16(m, ov_core::memory_map::kMapHeight, 256);
  put32(m, ov_core::memory_map::kFieldListSize, 5);
  for (u32 p = 0; p < 4; ++p) {
    for (u32 k = 0; k < 5; ++k) {
      put32(m, fields(p) + 8 * k, kFail);
      put32(m, fields(p) + 8 * k + 4, kFail);
    }
  }
  put32(m, ov_core::memory_map::kFieldSearchRadius, 3);
  put32(m, ov_core::memory_map::kMineSearchRadius, 3);
  put32(m, ov_core::memory_map::kPotatoRadius, 1);
  put32(m, ov_core::memory_map::kPotatoThreshold, 0);
  return m;
}

void object(MemoriaJogo& m, u32 c, u8 code) { put8(m, kClassMap + c, code); }
void own(MemoriaJogo& m, u32 s, u32 type, u32 at, u32 owner) {
  plant_structure(m, s, type, at);
  put8(m, structure_record(s) + ov_core::structure::kOwner.offset, owner);
}
// Another passability region for the cell.
void wall_off(MemoriaJogo& m, u32 c) { put16(m, kUnitMap + 2 * c, 7); }

template <class T>
T value(ov_core::Result<T> r) {
  EXPECT_TRUE(r.has_value()) << r.error().display();
  return r.has_value() ? *r : T{};
}

TEST(AiFieldSearch, PotatoesAroundACell) {
  MemoriaJogo m = world();
  for (u32 x = 9; x <= 11; ++x) {
    for (u32 y = 9; y <= 11; ++y) object(m, cell(x, y), 30);
  }
  object(m, cell(12, 10), 40);  // outside the square of radius 1
  EXPECT_EQ(value(fs::potatoes(m, cell(10, 10), 1)), 18u);
  object(m, cell(9, 9), 28);
  object(m, cell(11, 11), 53);
  EXPECT_EQ(value(fs::potatoes(m, cell(10, 10), 1)), 14u);
  // At the corner the square is clipped; a negative radius counts nothing.
  object(m, cell(0, 0), 52);
  object(m, cell(1, 1), 29);
  EXPECT_EQ(value(fs::potatoes(m, cell(0, 0), 1)), 25u);
  EXPECT_EQ(value(fs::potatoes(m, cell(10, 10), kFail)), 0u);
  // The count radius is a setting.
  put32(m, ov_core::memory_map::kPotatoRadius, 0);
  EXPECT_EQ(value(fs::field_value(m, cell(10, 10))), 2u);
  // Loop bounds that would overflow stop the count.
  EXPECT_EQ(fs::potatoes(m, cell(10, 10), 0x7FFFFFF5).error(),
            unported("GetNbrPatatesRayon overflowing loop bounds", 0x48905C));
}

TEST(AiFieldSearch, WorkersPerField) {
  MemoriaJogo m = world();
  struct Case {
    u32 potatoes, per_worker, workers;
  };
  for (const Case c : {Case{25, 10, 2}, Case{static_cast<u32>(-25), 10, static_cast<u32>(-2)}, Case{9, 10, 0}}) {
    put32(m, ov_core::memory_map::kPotatoThreshold, c.per_worker);
    EXPECT_EQ(value(fs::max_workers(m, c.potatoes)), c.workers);
  }
  const auto fault = unported("I_DonneMaxExploitantsDansChamp x86 signed division fault", 0x481815);
  put32(m, ov_core::memory_map::kPotatoThreshold, 0);
  EXPECT_EQ(fs::max_workers(m, 25).error(), fault);
  put32(m, ov_core::memory_map::kPotatoThreshold, kFail);
  EXPECT_EQ(fs::max_workers(m, 0x80000000).error(), fault);
}

TEST(AiFieldSearch, NearestCaveAndNearestReachableStructure) {
  MemoriaJogo m = world();
  EXPECT_EQ(value(fs::nearest_cave(m, cell(50, 50), 1)), kFail);
  own(m, 4, 3, cell(47, 50), 1);
  own(m, 6, 3, cell(53, 50), 1);  // as near as 4: the later one
  own(m, 8, 3, cell(51, 50), 2);  // another player's
  EXPECT_EQ(value(fs::nearest_cave(m, cell(50, 50), 1)), 6u);
  // Only structures reachable from the cell count.
  own(m, 9, 5, cell(51, 51), 1);
  own(m, 10, 5, cell(60, 60), 1);
  EXPECT_EQ(value(fs::nearest_building(m, cell(50, 50), 0x105, 1)), 9u);
  wall_off(m, cell(51, 51));
  EXPECT_EQ(value(fs::nearest_building(m, cell(50, 50), 5, 1)), 10u);
  wall_off(m, cell(60, 60));
  EXPECT_EQ(value(fs::nearest_building(m, cell(50, 50), 5, 1)), kFail);
}

TEST(AiFieldSearch, ExploitedFieldListRefusesAFieldWhenFull) {
  MemoriaJogo m = world();
  EXPECT_EQ(value(fs::set_exploited(m, cell(3, 4), 17, 2)), 1u);
  EXPECT_EQ(get32(m, fields(2)), 17u);
  EXPECT_EQ(get32(m, fields(2) + 4), cell(3, 4));
  EXPECT_EQ(get32(m, used(2)), 1u);
  EXPECT_EQ(value(fs::field_of_group(m, 17, 2)), cell(3, 4));
  EXPECT_EQ(value(fs::field_of_group(m, 18, 2)), kFail);
  // Entered once: the group is not updated.
  EXPECT_EQ(value(fs::set_exploited(m, cell(3, 4), 19, 2)), 1u);
  EXPECT_EQ(get32(m, fields(2)), 17u);
  EXPECT_EQ(get32(m, used(2)), 1u);
  // A full list takes nothing and says so.
  for (u32 k = 1; k < 5; ++k) EXPECT_EQ(value(fs::set_exploited(m, cell(10 + k, 4), k, 2)), 1u);
  EXPECT_EQ(value(fs::list_full(m, 2)), true);
  m.begin();
  EXPECT_EQ(value(fs::set_exploited(m, cell(20, 4), 9, 2)), kFail);
  EXPECT_TRUE(m.changes().empty());
  EXPECT_EQ(value(fs::set_exploited(m, cell(11, 4), 9, 2)), 1u);  // already in: still 1
  m.rollback();
  // Out of the list; a cell not in it changes nothing.
  EXPECT_EQ(value(fs::clear_exploited(m, cell(3, 4), 2)), 1u);
  EXPECT_EQ(get32(m, fields(2)), kFail);
  EXPECT_EQ(get32(m, fields(2) + 4), kFail);
  EXPECT_EQ(get32(m, used(2)), 4u);
  EXPECT_EQ(value(fs::list_full(m, 2)), false);
  EXPECT_EQ(value(fs::clear_exploited(m, cell(3, 4), 2)), 1u);
  EXPECT_EQ(get32(m, used(2)), 4u);
  // The exploited mine and its group.
  EXPECT_EQ(value(fs::set_mine(m, 3, 44, 1)), 1u);
  EXPECT_EQ(value(fs::mine_of_group(m, 44, 1)), 3u);
  EXPECT_EQ(value(fs::mine_of_group(m, 45, 1)), kFail);
}

// The monsters have no resource record (the search settings follow the
// fourth), and a list longer than the record's five entries would reach its
// mine words: both are refused before anything is written.
TEST(AiFieldSearch, ListsOutsideTheResourceRecordsAreRefused) {
  MemoriaJogo m = world();
  EXPECT_EQ(fs::set_exploited(m, cell(3, 4), 1, 4).error(),
            unported("AI resource record of a player without one", 0x485D7B));
  EXPECT_EQ(fs::set_mine(m, 3, 44, 4).error(), unported("AI resource record of a player without one", 0x485E98));
  put32(m, ov_core::memory_map::kFieldListSize, 6);
  EXPECT_EQ(fs::set_exploited(m, cell(3, 4), 1, 0).error(),
            unported("exploited field list longer than its record", 0x485D7B));
  EXPECT_EQ(fs::search(m, 0).error(), unported("exploited field list longer than its record", 0x481426));
  EXPECT_EQ(get32(m, fields(0) + 4), kFail);
  EXPECT_EQ(get32(m, ov_core::memory_map::kFieldSearchRadius),
            3u);  // the settings after the fourth record are untouched
}

// A farm at (50, 50) with three reachable caves at square distances 400, 225
// and 1600 (in index order), each with an empty field below it and potatoes
// below that.
MemoriaJogo farm() {
  MemoriaJogo m = world();
  own(m, 1, 2, cell(50, 50), 0);
  own(m, 2, 3, cell(70, 50), 0);
  own(m, 3, 3, cell(35, 50), 0);
  own(m, 5, 3, cell(50, 90), 0);
  for (const u32 c : {cell(70, 51), cell(35, 51), cell(50, 91)}) {
    object(m, c, 28);
    object(m, c + 256, 30);
  }
  return m;
}

TEST(AiFieldSearch, FieldSearchVisitsTheCavesInItsOwnOrder) {
  MemoriaJogo m = farm();
  // The second cave first, then the third, then the first (not nearest first).
  EXPECT_EQ(value(fs::search(m, 0)), cell(35, 51));
  EXPECT_EQ(value(fs::set_exploited(m, cell(35, 51), 1, 0)), 1u);
  EXPECT_EQ(value(fs::search(m, 0)), cell(50, 91));
  EXPECT_EQ(value(fs::set_exploited(m, cell(50, 91), 2, 0)), 1u);
  EXPECT_EQ(value(fs::search(m, 0)), cell(70, 51));
  // A field without enough potatoes, or out of reach of its cave, is passed over.
  put32(m, ov_core::memory_map::kPotatoThreshold, 30);
  EXPECT_EQ(value(fs::search(m, 0)), kFail);
  put32(m, ov_core::memory_map::kPotatoThreshold, 0);
  wall_off(m, cell(70, 51));
  EXPECT_EQ(value(fs::search(m, 0)), kFail);
  // Another player has no farm.
  EXPECT_EQ(value(fs::search(m, 1)), kFail);
}

TEST(AiFieldSearch, MoreThanAHundredReachableCavesStopTheSearch) {
  MemoriaJogo m = world();
  own(m, 0, 2, cell(10, 10), 0);
  for (u32 s = 1; s <= 101; ++s) own(m, s, 3, cell(s, 100), 0);
  EXPECT_EQ(fs::search(m, 0).error(), unported("I_ChercheChampNonExploite native local array overflow", 0x4814E3));
  wall_off(m, cell(101, 100));
  put32(m, ov_core::memory_map::kFieldSearchRadius, 0);
  EXPECT_EQ(value(fs::search(m, 0)), kFail);
}

TEST(AiFieldSearch, MineSearch) {
  MemoriaJogo m = world();
  own(m, 3, 3, cell(40, 40), 1);
  const u32 mine = cell(41, 37);  // its lower row (41, 38) and (42, 38) lies on ring 2
  put16(m, ov_core::memory_map::kMines + 4 * 2, mine);
  put16(m, 0x509956 + 4 * 2, 50);
  EXPECT_EQ(value(fs::search_mine(m, 1)), mine);
  // Taken, exhausted, or with its lower row out of reach: passed over.
  put8(m, ov_core::memory_map::kMineFlags + 2, 1);
  EXPECT_EQ(value(fs::search_mine(m, 1)), kFail);
  put8(m, ov_core::memory_map::kMineFlags + 2, 0);
  put16(m, 0x509956 + 4 * 2, 0);
  EXPECT_EQ(value(fs::search_mine(m, 1)), kFail);
  put16(m, 0x509956 + 4 * 2, 50);
  wall_off(m, mine + 256);
  wall_off(m, mine + 257);
  EXPECT_EQ(value(fs::search_mine(m, 1)), kFail);
  // Beyond the ring bound.
  put16(m, kUnitMap + 2 * (mine + 256), 0);
  put16(m, kUnitMap + 2 * (mine + 257), 0);
  put32(m, ov_core::memory_map::kMineSearchRadius, 2);
  EXPECT_EQ(value(fs::search_mine(m, 1)), kFail);
}

TEST(AiFieldSearch, RingBoundsAreClamped) {
  for (const auto& [setting, bound] :
       std::vector<std::pair<u32, u32>>{{0, 2}, {2, 2}, {3, 3}, {255, 255}, {256, 256}, {kFail, 256}}) {
    EXPECT_EQ(fs::ring_bound(setting), bound) << setting;
  }
}

}  // namespace

}  // namespace field_search_test
