/*
 * Checks the order to unload at a structure, first for one unit and then for a player's selection.
 * A world is built in memory, the order is given, and the unit records are read back: state 20,
 * step and path cleared, and the structure's work cell as both site and destination. The caller
 * passes in a site address, which a refusal carries back. The unit's voice depends on who the
 * local player is, so the tests switch that player between orders.
 */
#include "units/eating.hpp"

#include <gtest/gtest.h>

#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/orders_fixture.hpp"

namespace eating_test {

namespace {

using namespace ov_test::orders;
namespace mm = ov_core::memory_map;
namespace restore = ov_core::eating;

constexpr u32 kSite = 0x401000;

TEST(CaveUnload, AUnitGoesToUnloadAtTheStructure) {
  MemoriaJogo m = world();
  put_structure(m, 5, 0, 3, cell(10, 10));
  put_unit(m, 1, 0, 5, cell(2, 2));
  sb(m, unit(1) + ov_core::unit::kWorkStep.offset, 4);
  sb(m, unit(1) + ov_core::unit::kPathState.offset, 9);
  const auto r = restore::unload(m, 1, 5, kSite);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, unit(1));
  const u16 work = static_cast<u16>(*ov_core::core_routines::building_cell(m, 5));
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kState.offset), 20);
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kWorkStep.offset), 0);
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kPathState.offset), 0);
  EXPECT_EQ(w(m, unit(1) + ov_core::unit::kWorkSite.offset), work);
  EXPECT_EQ(w(m, unit(1) + ov_core::unit::kDestination.offset), work);
  EXPECT_EQ(w(m, unit(1) + ov_core::unit::kTargetStructure.offset), 5);
  // Index 1000 lies past the structure table, so the order is refused.
  const auto past = restore::unload(m, 1, 1000, kSite);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().address(), kSite);
}

TEST(CaveUnload, TheSelectionUnloadsAndItsFirstLivingUnitAnswers) {
  MemoriaJogo m = world();
  sb(m, mm::kLocalPlayer, 3);
  put_structure(m, 5, 1, 3, cell(10, 10));
  put_unit(m, 1, 1, 5);
  sb(m, unit(1) + ov_core::unit::kState.offset, 0);  // dead
  put_unit(m, 2, 1, 5);
  put_unit(m, 3, 1, 6);
  set_selection(m, 1, {1, 2, 3});
  ASSERT_TRUE(restore::select_unload(m, 1, 5, kSite));
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kState.offset), 0);
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kState.offset), 20);
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kState.offset), 20);
  // For the local player the first living unit answers with voice 15.
  capture_sounds(m);
  sb(m, mm::kLocalPlayer, 1);
  ASSERT_TRUE(restore::select_unload(m, 1, 5, kSite));
  ASSERT_EQ(sounds(m).size(), 1u);
  // Type 5 above voice 15 gives 0x50F00. Unit 3, of type 6, would give 0x60F00, and the address in
  // the next entry rules out the dead unit 1.
  EXPECT_EQ(sounds(m)[0][3], 0x50F00u);
  EXPECT_EQ(sounds(m)[0][4], unit(2) + 260);
  // A count above the list reads only the list; players above 3 have none.
  sw(m, mm::kSelectionLists + 512, 600);
  sb(m, mm::kLocalPlayer, 3);
  EXPECT_TRUE(restore::select_unload(m, 1, 5, kSite));
  EXPECT_FALSE(restore::select_unload(m, 4, 5, kSite));
}

}  // namespace

}  // namespace eating_test
