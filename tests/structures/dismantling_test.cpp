#include "structures/dismantling.hpp"

#include <gtest/gtest.h>

#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/footprints.hpp"
#include "support/entry_fixture.hpp"
#include "support/map_fixture.hpp"
#include "support/routine_dispatch.hpp"
#include "support/unit_fixture.hpp"

namespace dismantling_test {

namespace {

using namespace ov_test::entry;
namespace bd = ov_core::dismantling;
namespace mm = ov_core::memory_map;
namespace map = ov_test::map;

constexpr u16 kOrigin = cell(10, 10);  // every structure's top-left cell here

// Structure 3 of `owner` and `type` taken down (status 3), its first step
// already run, with `ruin` points left.
MemoriaJogo down(u8 type, u16 ruin, u8 owner = 0) {
  MemoriaJogo m = world();
  put_structure(m, 3, owner, type, kOrigin, 3);
  sw(m, structure(3) + ov_core::structure::kRuinPoints.offset, ruin);
  return m;
}
u8 object(const MemoriaJogo& m, u32 c) { return b(m, map::kClassMap + c); }
u16 terrain(const MemoriaJogo& m, u32 c) { return w(m, map::kTileLayer + 2u * c); }

TEST(Dismantle, OccupantsLeaveOneAStepWithHalfTheirHitPointsRoundedUp) {
  MemoriaJogo m = down(1, 200);
  // Two colonists in the dwelling, with 7 hit points each.
  for (const u16 u : {u16{5}, u16{6}}) {
    put_unit(m, u, 0, 9, 0, 14);
    sw(m, unit(u) + ov_core::unit::kHitPoints.offset, 7);
    sb(m, unit(u) + ov_core::unit::kPlaced.offset, 0);
    hold(m, structure_bag(3), u, 1);
  }
  // Two steps let them out; the ruin is untouched until they are.
  for (const std::size_t left : {1u, 0u}) {
    ASSERT_TRUE(bd::dismantle(m, 3)) << left;
    EXPECT_EQ(held(m, structure_bag(3)).size(), left);
    EXPECT_EQ(w(m, structure(3) + ov_core::structure::kRuinPoints.offset), 200) << left;
  }
  EXPECT_EQ(w(m, unit(5) + ov_core::unit::kHitPoints.offset), 4);
  EXPECT_EQ(w(m, unit(6) + ov_core::unit::kHitPoints.offset), 4);
  // Then the ruin wears down.
  sd(m, mm::kRandomSeed, 2);
  for (int step = 0; step < 8 && w(m, structure(3) + ov_core::structure::kRuinPoints.offset) == 200; ++step)
    ASSERT_TRUE(bd::dismantle(m, 3));
  EXPECT_LT(w(m, structure(3) + ov_core::structure::kRuinPoints.offset), 200);
}

TEST(Dismantle, RuinPointsAtOrBelowTheDrawGoToZeroWithoutSmokeAndTheNextStepRemoves) {
  MemoriaJogo m = down(2, 20);
  // From seed 2 the draw is 33,614: a wear of 33614 % 25 + 8 = 22.
  sd(m, mm::kRandomSeed, 2);
  ASSERT_TRUE(bd::dismantle(m, 3));
  EXPECT_EQ(w(m, structure(3) + ov_core::structure::kRuinPoints.offset), 0);
  for (u32 row = 0; row < 4; ++row) {
    for (u32 column = 0; column < 6; ++column) EXPECT_EQ(object(m, kOrigin + 256 * row + column), 0);
  }
  EXPECT_EQ(b(m, structure(3) + ov_core::structure::kStatus.offset), 3);
  ASSERT_TRUE(bd::dismantle(m, 3));
  EXPECT_EQ(b(m, structure(3) + ov_core::structure::kStatus.offset), 0);
}

TEST(Dismantle, WallsAndGatesAreRemovedInTheirFirstStep) {
  for (const u8 type : {u8{9}, u8{12}}) {
    MemoriaJogo m = down(type, 150);
    sb(m, structure(3) + ov_core::structure::kDismantleStart.offset, 1);
    ASSERT_TRUE(bd::dismantle(m, 3)) << int{type};
    EXPECT_EQ(b(m, structure(3) + ov_core::structure::kStatus.offset), 0) << int{type};
    EXPECT_EQ(b(m, structure(3) + ov_core::structure::kDismantleStart.offset), 0) << int{type};
  }
}

TEST(Dismantle, RemovalResetsTheRecordSelectionAndLitMarksAndLeavesRubble) {
  MemoriaJogo m = down(1, 0, 2);
  sw(m, structure(3) + ov_core::structure::kProgress.offset, 300);
  sw(m, mm::kSelectedStructures + 2 * 2, 3);
  // An object already on the footprint stays.
  sb(m, map::kClassMap + kOrigin + 1, 40);
  ASSERT_TRUE(bd::dismantle(m, 3));
  const u32 r = structure(3);
  EXPECT_EQ(b(m, r + ov_core::structure::kStatus.offset), 0);
  EXPECT_EQ(w(m, r + ov_core::structure::kProgress.offset), 0);
  EXPECT_EQ(b(m, r), 0xFF);
  EXPECT_EQ(b(m, r + ov_core::structure::kOrderType.offset), 0xFF);
  EXPECT_EQ(w(m, r + ov_core::structure::kDeliveries.offset), 0xFFFF);
  EXPECT_EQ(b(m, mm::kDismantledOwner), 2);
  EXPECT_EQ(w(m, mm::kSelectedStructures + 2 * 2), 0xFFFF);
  EXPECT_EQ(object(m, kOrigin + 1), 40);
  // Every other footprint cell took a rubble object (12 to 22) or a rubble tile (413 to 420).
  for (u32 row = 0; row < 3; ++row) {
    for (u32 column = 0; column < 3; ++column) {
      const u16 c = static_cast<u16>(kOrigin + 256 * row + column);
      if (c == kOrigin + 1) continue;
      const u8 o = object(m, c);
      const u16 t = terrain(m, c);
      EXPECT_TRUE((o >= 12 && o <= 22) || (o == 0 && t >= 413 && t <= 420)) << row << "," << column;
    }
  }
}

// Only players 0 to 3 have a selected structure: the word after player 3's
// belongs to another table and is never taken for a fifth player's selection.
TEST(Dismantle, AMonsterStructureLeavesTheWordAfterTheSelectionsAlone) {
  MemoriaJogo m = down(1, 0, 4);
  sw(m, mm::kSelectedStructures + 2 * 4, 3);
  ASSERT_TRUE(bd::dismantle(m, 3));
  EXPECT_EQ(b(m, structure(3) + ov_core::structure::kStatus.offset), 0);
  EXPECT_EQ(b(m, mm::kDismantledOwner), 4);
  EXPECT_EQ(w(m, mm::kSelectedStructures + 2 * 4), 3);
}

TEST(Dismantle, AStructureOutsideTheTableIsRefused) {
  MemoriaJogo m = world();
  EXPECT_FALSE(bd::dismantle(m, 1000));
  EXPECT_FALSE(bd::dismantle(m, 0xFFFF));
}

TEST(Dismantle, TheRoutineDispatcherLaysTheSameSmokeByName) {
  MemoriaJogo direct = down(2, 35);
  ASSERT_TRUE(bd::smoke(direct, 3));
  MemoriaJogo by_name = down(2, 35);
  ov_core::routine_dispatch::Registers in;
  in.eax = 3;
  in.esp = 0x1000;
  const auto out = ov_core::routine_dispatch::entry(by_name, "BatimentGenereFumee:effects", in);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->esp, 0x1004u);
  for (const u16 offset : {u16{513}, u16{515}, u16{770}, u16{260}}) {
    EXPECT_EQ(object(by_name, kOrigin + offset), object(direct, kOrigin + offset)) << offset;
  }
}

TEST(Dismantle, SmokeOfABarracksAtThirtyFivePoints) {
  MemoriaJogo m = down(2, 35);
  // +515 is taken by the second puff, so the fourth finds it occupied.
  ASSERT_TRUE(bd::smoke(m, 3));
  struct Puff {
    u16 offset;
    u8 object;
  };
  for (const Puff p : {Puff{513, 60}, Puff{515, 61}, Puff{770, 60}, Puff{260, 63}}) {
    EXPECT_EQ(object(m, kOrigin + p.offset), p.object) << p.offset;
  }
  // Smoke clears the sack amount of the cell it lands on, and never covers an object.
  MemoriaJogo again = down(2, 35);
  sb(again, map::kObjectMap + kOrigin + 513, 7);
  sb(again, map::kClassMap + kOrigin + 770, 44);
  ASSERT_TRUE(bd::smoke(again, 3));
  EXPECT_EQ(b(again, map::kObjectMap + kOrigin + 513), 0);
  EXPECT_EQ(object(again, kOrigin + 770), 44);
}

TEST(Dismantle, TheFirstStepOpensTheSolidCellsAndTheOwnerHearsIt) {
  MemoriaJogo m = down(1, 200);
  sb(m, structure(3) + ov_core::structure::kDismantleStart.offset, 1);
  for (u32 row = 0; row < 3; ++row) {
    for (u32 column = 0; column < 3; ++column) sb(m, map::kCollisionMap + kOrigin + 256 * row + column, 3);
  }
  ASSERT_TRUE(bd::dismantle(m, 3));
  for (u32 row = 0; row < 3; ++row) {
    for (u32 column = 0; column < 3; ++column) EXPECT_EQ(b(m, map::kCollisionMap + kOrigin + 256 * row + column), 2);
  }
  const auto heard = sounds(m);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0][0], bd::kSoundSite);
  EXPECT_EQ(heard[0][2], 66u);
  EXPECT_EQ(heard[0][3], (1u << 16) | 0x500u);
}

TEST(PlacedStructure, ResetTerrainGivesBackOnlyTheCellsStillMarkedAsItsOwn) {
  MemoriaJogo m = world();
  put_structure(m, 3, 0, 1, kOrigin);
  put_structure(m, 4, 0, 1, cell(13, 10));
  // The type's footprint mask, as the type record names it.
  sd(m, mm::kStructureTypes + ov_core::structure_type::kSize * 1 + 8, ov_core::memory_map::kStructureFootprints[1]);
  const auto placed = ov_core::footprints::place(m, 3);
  ASSERT_TRUE(placed) << placed.error().display();
  ASSERT_TRUE(ov_core::footprints::place(m, 4));
  // The two touch: one network.
  const u8 shared = b(m, ov_test::unit::kNetworkMap + cell(12, 10));
  EXPECT_NE(shared, 0);
  EXPECT_EQ(b(m, ov_test::unit::kNetworkMap + cell(13, 10)), shared);
  // A cell whose word another owner took is left as it is.
  sw(m, map::kUnitMap + 2u * cell(10, 12), 0x4123);
  ASSERT_TRUE(ov_core::footprints::reset_terrain(m, 3));
  for (u32 row = 0; row < 3; ++row) {
    for (u32 column = 0; column < 3; ++column) {
      const u16 c = static_cast<u16>(kOrigin + 256 * row + column);
      EXPECT_EQ(w(m, map::kUnitMap + 2u * c), c == cell(10, 12) ? 0x4123 : 0) << row << "," << column;
      if (c != cell(10, 12)) {
        EXPECT_EQ(b(m, ov_test::unit::kNetworkMap + c), 0) << row << "," << column;
      }
    }
  }
  // The other structure keeps a network of its own.
  const u8 left = b(m, ov_test::unit::kNetworkMap + cell(13, 10));
  EXPECT_NE(left, 0);
  EXPECT_EQ(b(m, ov_test::unit::kNetworkMap + cell(15, 12)), left);
  EXPECT_EQ(w(m, map::kUnitMap + 2u * cell(13, 10)), 0x8000u | (4u * 32u));
}

}  // namespace

}  // namespace dismantling_test
