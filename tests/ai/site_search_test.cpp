// Free and blocked building sites of the computer players, and the structure on a cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/blocked_site.hpp"
#include "ai/free_site.hpp"
#include "ai/structure_on_cell.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/cells.hpp"
#include "support/fixture.hpp"
#include "support/map_fixture.hpp"
#include "support/results.hpp"

namespace site_search_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;
using namespace ov_test::map;
namespace free_site = ov_core::free_site;
namespace blocked_site = ov_core::blocked_site;
namespace structure_on_cell = ov_core::structure_on_cell;

constexpr u32 kFail = 0xFFFFFFFF;
constexpr u32 kHouse = 5;  // a 2 × 2 structure type
constexpr u32 kFlat = 7;   // a type without a footprint
constexpr u32 kGate = 12;
constexpr u8 kWall = 90;
constexpr u32 kScratch = 0x522F00;  // free words of the legacy data area
using ov_test::cell;

using ov_test::unported;

template <class T>
T value(ov_core::Result<T> r) {
  EXPECT_TRUE(r.has_value()) << r.error().display();
  return r.has_value() ? *r : T{};
}

// Buildable ground on the top-left 64 × 64 cells and no ghost site yet.
MemoriaJogo world() {
  MemoriaJogo m = game_image();
  put16(m, ov_core::memory_map::kMapWidth, 256);
  put16(m, ov_core::memory_map::kMapHeight, 256);
  plant_structure_type(m, kHouse, 2, 2);
  plant_structure_type(m, kGate, 1, 1);
  for (u32 y = 0; y < 64; ++y) {
    for (u32 x = 0; x < 64; ++x) put16(m, kTileLayer + 2 * cell(x, y), 350);
  }
  put8(m, ov_core::memory_map::kWallCode, kWall);
  put8(m, ov_core::memory_map::kGateCode, kWall + 1);  // the object byte of a gate
  return m;
}

void site(MemoriaJogo& m, u32 i, u32 at, u32 mask = 0, u8 owner = 255) {
  if (get16(m, ov_core::memory_map::kGhostCount) <= i) put16(m, ov_core::memory_map::kGhostCount, i + 1);
  put16(m, ov_core::memory_map::kGhostCells + 2 * i, at);
  put32(m, ov_core::memory_map::kGhostMasks + 4 * i, mask);
  put8(m, ov_core::memory_map::kGhostOwners + i, owner);
}

// A standing structure of `owner` covering its footprint on the unit map;
// every cell of its footprint solid unless told otherwise.
void stand(MemoriaJogo& m, u32 s, u32 type, u32 at, u8 owner, bool solid = true) {
  plant_structure(m, s, type, at);
  put8(m, structure_record(s) + ov_core::structure::kOwner.offset, owner);
  put8(m, structure_record(s) + ov_core::structure::kStatus.offset, 1);
  const u32 w = get16(m, structure_type(type));
  const u32 h = get16(m, structure_type(type) + 2);
  for (u32 r = 0; r < h; ++r) {
    for (u32 c = 0; c < w; ++c) {
      put16(m, kUnitMap + 2 * (at + c + 256 * r), 0x8000 | (s << 5) | (r * w + c));
      put8(m, ov_core::memory_map::kStructureFootprints[type] + r * w + c, solid ? 1 : 0);
    }
  }
}

TEST(FreeSite, CandidateSites) {
  MemoriaJogo m = world();
  site(m, 0, 0xFFFF);                      // removed
  site(m, 1, cell(10, 10), 1u << kHouse);  // not offered to houses
  site(m, 2, cell(20, 20));
  site(m, 3, cell(30, 30));
  EXPECT_EQ(value(free_site::next_free(m, 0, kHouse)), 2u);
  EXPECT_EQ(value(free_site::next_free(m, 0, kHouse + 32)), 2u);  // the bit of the type modulo 32
  EXPECT_EQ(value(free_site::next_free(m, 0, kGate)), 1u);
  EXPECT_EQ(value(free_site::next_free(m, 3, kHouse)), 3u);
  EXPECT_EQ(value(free_site::next_free(m, 4, kHouse)), 0xFFFFu);
  // A site whose cell a standing structure covers is no candidate.
  stand(m, 9, kHouse, cell(19, 19), 1);
  EXPECT_EQ(value(free_site::next_free(m, 0, kHouse)), 3u);
  EXPECT_EQ(value(free_site::central_cell(m, 3, kHouse)), cell(31, 31));
}

TEST(FreeSite, NearestFreeBuildableSite) {
  MemoriaJogo m = world();
  EXPECT_EQ(value(free_site::find(m, kHouse, cell(0, 0))), kFail);
  site(m, 0, cell(10, 20));
  site(m, 1, cell(30, 20));
  site(m, 2, cell(20, 21), 0, 2);  // nearest, but owned by a player
  // Equally far from (20, 20): the later site's central cell.
  EXPECT_EQ(value(free_site::find(m, kHouse, cell(20, 20))), cell(31, 21));
  EXPECT_EQ(value(free_site::find(m, kHouse, cell(19, 20))), cell(11, 21));
  // A footprint cell off the buildable ground, or claimed by a structure's
  // solid cell, passes the site over; a structure's open cell does not.
  put16(m, kTileLayer + 2 * cell(31, 21), 421);
  EXPECT_EQ(value(free_site::find(m, kHouse, cell(20, 20))), cell(11, 21));
  put16(m, kTileLayer + 2 * cell(31, 21), 420);
  stand(m, 8, kHouse, cell(31, 21), 3, false);
  EXPECT_EQ(value(free_site::find(m, kHouse, cell(20, 20))), cell(31, 21));
  stand(m, 8, kHouse, cell(31, 21), 3, true);
  EXPECT_EQ(value(free_site::find(m, kHouse, cell(20, 20))), cell(11, 21));
  // A type without a footprint takes any free candidate site.
  put16(m, kTileLayer + 2 * cell(30, 20), 0);
  EXPECT_EQ(value(free_site::find(m, kFlat, cell(20, 20))), cell(30, 20));
  // The point read through an address, and the register form.
  put32(m, kScratch, cell(19, 20));
  EXPECT_EQ(value(free_site::search(m, kHouse, free_site::Point::address, kScratch)), cell(11, 21));
}

// The covering walk of each site reads the structure table only as far as the
// first structure on the site: an unreadable record fails the search at the
// first site whose walk reaches it, with the error of that read.
TEST(FreeSite, AnUnreadableStructureRecordFailsTheSitesWhoseWalkReachesIt) {
  struct Case {
    u32 slot;    // whose status cannot be read
    u32 second;  // the structure on the second site
    bool fails;
  };
  for (const Case c : {Case{5, 4, false}, Case{5, 8, true}, Case{2, 4, true}, Case{999, 8, false}}) {
    MemoriaJogo m = world();
    site(m, 0, cell(10, 10));
    site(m, 1, cell(20, 20));
    stand(m, 3, kHouse, cell(10, 10), 1);
    stand(m, c.second, kHouse, cell(20, 20), 1);
    punch_hole(m, structure_record(c.slot) + 5, 1);
    const std::string error = EngineError::undeclared_access(structure_record(c.slot) + 5, 1).display();
    EXPECT_EQ(ov_test::shown(free_site::find(m, kHouse, cell(0, 0))), c.fails ? error : "ok") << c.slot;
    EXPECT_EQ(ov_test::shown(free_site::next_free(m, 0, kHouse)), c.fails ? error : "ok") << c.slot;
    if (!c.fails) {
      EXPECT_EQ(value(free_site::find(m, kHouse, cell(0, 0))), kFail) << c.slot;
    }
  }
}

TEST(FreeSite, GatesStandOnWallsThatTakeAGate) {
  MemoriaJogo m = world();
  site(m, 0, cell(10, 10));
  for (const u32 x : {9u, 10u, 11u}) put8(m, kClassMap + cell(x, 10), kWall);
  EXPECT_EQ(value(free_site::find(m, kGate, cell(0, 0))), cell(10, 10));
  EXPECT_EQ(value(blocked_site::occupied_cell(m, kGate, cell(10, 10), 1)), 0xFFFFu);
  put8(m, kClassMap + cell(11, 10), 0);  // no wall on the right: no gate fits
  EXPECT_EQ(value(free_site::find(m, kGate, cell(0, 0))), kFail);
  EXPECT_EQ(value(blocked_site::occupied_cell(m, kGate, cell(10, 10), 1)), cell(10, 10));
  put8(m, kClassMap + cell(10, 10), 0);
  EXPECT_EQ(value(blocked_site::occupied_cell(m, kGate, cell(10, 10), 1)), cell(10, 10));
}

TEST(BlockedSite, FootprintsBlockedByForeignStructures) {
  MemoriaJogo m = world();
  EXPECT_EQ(value(blocked_site::occupied_cell(m, kFlat, cell(10, 10), 1)), 0xFFFFu);
  stand(m, 4, kHouse, cell(10, 10), 1);
  EXPECT_EQ(value(blocked_site::occupied_cell(m, kHouse, cell(11, 11), 1)), 0xFFFFu);  // the player's own
  stand(m, 5, kGate, cell(11, 11), 200);
  EXPECT_EQ(value(blocked_site::occupied_cell(m, kHouse, cell(11, 11), 1)), cell(11, 11));  // a neutral one
  stand(m, 5, kGate, cell(11, 10), 2);
  EXPECT_EQ(value(blocked_site::occupied_cell(m, kHouse, cell(11, 11), 1)), cell(11, 10));
}

TEST(BlockedSite, NearestBlockedSite) {
  MemoriaJogo m = world();
  site(m, 0, cell(10, 20));
  site(m, 1, cell(30, 20));
  EXPECT_EQ(value(blocked_site::search(m, kHouse, cell(20, 20), 1)), kFail);
  // Both sites blocked by another player's structures, equally far: the later one's.
  stand(m, 6, kGate, cell(11, 21), 2);
  stand(m, 7, kGate, cell(31, 20), 3);
  EXPECT_EQ(value(blocked_site::search(m, kHouse, cell(20, 20), 1)), cell(31, 20));
  EXPECT_EQ(value(blocked_site::search(m, kHouse, cell(12, 20), 1)), cell(11, 21));
  // The register form: type, reference cell and, in the block, the player.
  const u32 block = kScratch;
  put32(m, block, kHouse);
  put32(m, block + 4, cell(12, 20));
  put32(m, block + 28, 2);
  Registers in;
  in.eax = block;
  in.esp = 0x200;
  const Registers out = value(blocked_site::search_registers(m, in));
  EXPECT_EQ(out.eax, cell(31, 20));  // player 2's own structure no longer blocks
  EXPECT_EQ(out.esp, 0x204u);
}

TEST(StructureOnCell, StructureOnACell) {
  MemoriaJogo m = world();
  stand(m, 12, kHouse, cell(40, 40), 1);
  EXPECT_EQ(value(structure_on_cell::from_arguments(m, std::vector<u32>{0x10000 + cell(41, 41)})), 12u);
  EXPECT_EQ(value(structure_on_cell::on_cell(m, cell(42, 41))), kFail);
  EXPECT_EQ(structure_on_cell::from_arguments(m, std::vector<u32>{}).error(),
            unported("I_DonneBatimentSurCase missing cell", 0x480ACE));
  const u32 block = kScratch;
  put32(m, block, 0xFFFF0000 | cell(40, 41));
  Registers in;
  in.eax = block;
  const Registers out = value(structure_on_cell::on_cell_registers(m, in));
  EXPECT_EQ(out.eax, 12u);
  EXPECT_EQ(out.esp, 4u);
}

}  // namespace

}  // namespace site_search_test
