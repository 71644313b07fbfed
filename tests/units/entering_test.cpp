/*
 * Checks the orders that send units into a structure: entry_cell picks the door cell for a unit,
 * set_enter writes the destination, target and state for one unit, and select_enter does so for a
 * player's selection and lets a unit answer. The later walking step is not run here, so the tests
 * look at the fields an order leaves behind.
 */
#include "units/entering.hpp"

#include <gtest/gtest.h>

#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/orders_fixture.hpp"

namespace entering_test {

namespace {

using namespace ov_test::orders;
namespace mm = ov_core::memory_map;
namespace entry = ov_core::entering;

// Call site handed to the routines. It comes back as the address of an error, which the refusal at
// the end of the last test relies on.
constexpr u32 kSite = 0x401000;

TEST(EntryOrders, DoorCellsOfHangarsAndWorkshops) {
  MemoriaJogo m = world();
  put_structure(m, 5, 0, 8, 0x1010);
  put_unit(m, 1, 0, 12);
  put_unit(m, 2, 0, 9);
  // The high byte of a cell is its row and the low byte its column: from 0x1010, the type-12
  // unit's door is 4 rows down and 3 columns right, and the type-9 unit's is 3 and 3. The mask
  // drops the upper half of the returned value, which is not part of the cell.
  EXPECT_EQ(*entry::entry_cell(m, 5, 1, kSite) & 0xFFFF, 0x1413u);
  EXPECT_EQ(*entry::entry_cell(m, 5, 2, kSite) & 0xFFFF, 0x1313u);
  put_structure(m, 6, 0, 14, 0x1010);
  EXPECT_EQ(*entry::entry_cell(m, 6, 1, kSite) & 0xFFFF, 0x1412u);
  put_structure(m, 7, 0, 2, 0x1010);
  // No door cell for a barracks: the whole 32-bit value is zero here, so it is compared without a
  // mask.
  EXPECT_EQ(*entry::entry_cell(m, 7, 1, kSite), 0u);
}

TEST(EntryOrders, HowAUnitGoesIn) {
  struct Case {
    const char* what;
    u8 structure_type;
    u8 status;
    u8 unit_type;
    // Chooses the expected destination: the door cell when true, otherwise the structure's
    // building cell. The door does not settle the state, since a workshop entered by its door
    // still gives 13 where a hangar gives 21.
    bool door;
    u8 state;
  };
  const Case cases[] = {
      {"a vehicle into a hangar by its door", 8, 1, 12, true, 21},
      {"a colonist into a hangar: plain entry", 8, 1, 9, false, 13},
      {"a vehicle into a workshop by its door", 14, 1, 11, true, 13},
      {"a vehicle into a workshop taking one in: plain entry", 14, 4, 11, false, 13},
      {"a soldier into a barracks", 2, 1, 0, false, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    put_structure(m, 5, 0, c.structure_type, 0x1010);
    sb(m, structure(5) + ov_core::structure::kStatus.offset, c.status);
    put_unit(m, 1, 0, c.unit_type, cell(2, 2));
    ASSERT_TRUE(entry::set_enter(m, 1, 5, kSite));
    // The expected cells come from the same helpers, so this checks which one the order uses. The
    // door offsets themselves are fixed by the test above.
    const u16 expected = c.door ? static_cast<u16>(*entry::entry_cell(m, 5, 1, kSite))
                                : static_cast<u16>(*ov_core::core_routines::building_cell(m, 5));
    EXPECT_EQ(w(m, unit(1) + ov_core::unit::kDestination.offset), expected);
    EXPECT_EQ(w(m, unit(1) + ov_core::unit::kWorkSite.offset), c.door ? expected : 0);
    EXPECT_EQ(w(m, unit(1) + ov_core::unit::kTargetStructure.offset), 5);
    EXPECT_EQ(b(m, unit(1) + ov_core::unit::kState.offset), c.state);
  }
}

TEST(EntryOrders, ASelectionGoesInAndOnlyTheLocalPlayerHearsIt) {
  MemoriaJogo m = world();
  // The order is player 1's, so with local player 3 it is someone else's order.
  sb(m, mm::kLocalPlayer, 3);
  put_structure(m, 5, 1, 2, 0x1010);
  put_unit(m, 1, 1, 0);
  sb(m, unit(1) + ov_core::unit::kState.offset, 4);  // dying
  put_unit(m, 2, 1, 0);
  put_unit(m, 3, 1, 1);
  set_selection(m, 1, {1, 2, 3});
  ASSERT_TRUE(entry::select_enter(m, 1, 5, kSite));
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kState.offset), 4);
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kState.offset), 13);
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kState.offset), 13);
  // For the local player the first living unit answers (voice 10 here).
  capture_sounds(m);
  // Recording started after the first order, so the single sound below belongs to this second one,
  // although two living units obey.
  sb(m, mm::kLocalPlayer, 1);
  ASSERT_TRUE(entry::select_enter(m, 1, 5, kSite));
  ASSERT_EQ(sounds(m).size(), 1u);
  // The voice number sits above the low byte: 10 × 256 = 0xA00. The sound belongs to unit 2, since
  // unit 1 is listed first but is dying.
  EXPECT_EQ(sounds(m)[0][3], 0xA00u);
  EXPECT_EQ(sounds(m)[0][4], unit(2) + 260);
  // A structure past the table and a player above 3 are refused.
  EXPECT_EQ(entry::select_enter(m, 1, 1000, kSite).error().address(), kSite);
  EXPECT_FALSE(entry::select_enter(m, 4, 5, kSite));
}

}  // namespace

}  // namespace entering_test
