#include <gtest/gtest.h>

#include <cstdint>

#include "state/bag_record.hpp"
#include "state/damage_list_record.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/objective_record.hpp"
#include "state/player_records.hpp"
#include "state/projectile_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "state/war_list_record.hpp"

namespace record_layout_test {

namespace {

using ov_core::u32;
namespace unit = ov_core::unit;
namespace structure = ov_core::structure;

TEST(RecordLayout, LastFieldsEndInsideTheirRecords) {
  struct Case {
    const char* record;
    u32 last_end;
    u32 size;
    u32 expected_size;
  };
  const Case cases[] = {
      {"unit", unit::kOrderFrame.end(), unit::kSize, 276},
      {"structure", structure::kLit.end(), structure::kSize, 276},
      {"projectile", ov_core::projectile::kStepsLeft.end(), ov_core::projectile::kSize, 56},
      {"group", ov_core::group::kMessages.end(), ov_core::group::kSize, 32},
      {"alliance", ov_core::alliance::kSympathies.end(), ov_core::alliance::kSize, 20},
      {"stock slot", ov_core::stock::kRolling.end(), ov_core::stock::kSlotSize, 8},
      {"unit type", ov_core::unit_type::kReload.end(), ov_core::unit_type::kSize, 50},
      {"structure type", ov_core::structure_type::kName + ov_core::structure_type::kNameSize,
       ov_core::structure_type::kSize, 52},
      {"bag", ov_core::bag::kLoad.end(), ov_core::bag::kSize, 104},
      {"objective", ov_core::objective::kZones.end(), ov_core::objective::kSize, 10},
      {"war list", ov_core::war_list::kCount.end(), ov_core::war_list::kSize, 272},
      {"war list entry", ov_core::war_entry::kThreat.end(), ov_core::war_entry::kSize, 8},
      {"damage list", ov_core::damage_list::kAgainstStructure.end(), ov_core::damage_list::kSize, 27},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.size, c.expected_size) << c.record;
    EXPECT_LE(c.last_end, c.size) << c.record;
  }
  // The bags inside the records end where the next field begins.
  EXPECT_EQ(unit::kBag.end(), 114u);
  EXPECT_EQ(structure::kBag.end(), 116u);
  EXPECT_EQ(ov_core::offer_bags::kSize, 2288u);
  EXPECT_EQ(ov_core::offer_bags::of(8).offset, 832u);
  // A war list's 32 entries fill it from offset 16.
  EXPECT_EQ(ov_core::war_list::kEntries, 16u);
  EXPECT_EQ(ov_core::war_list::kMaxEntries, 32u);
}

TEST(RecordLayout, FieldsWhereTheGameKeepsThem) {
  struct Case {
    const char* field;
    u32 offset;
    u32 size;
    u32 expected_offset;
    u32 expected_size;
  };
  const Case cases[] = {
      {"unit destination", unit::kDestination.offset, unit::kDestination.kSize, 126, 2},
      {"unit work step", unit::kWorkStep.offset, unit::kWorkStep.kSize, 137, 1},
      {"unit group", unit::kGroup.offset, unit::kGroup.kSize, 268, 4},
      {"structure order progress", structure::kOrderProgress.offset, structure::kOrderProgress.kSize, 140, 4},
      {"projectile target", ov_core::projectile::kTarget.offset, ov_core::projectile::kTarget.kSize, 22, 2},
      {"group first member", ov_core::group::kFirstMember.offset, ov_core::group::kFirstMember.kSize, 16, 2},
      {"stock amount", ov_core::stock::kAmount.offset, ov_core::stock::kAmount.kSize, 2, 2},
      {"stock reserve", ov_core::stock::kReserve.offset, ov_core::stock::kReserve.kSize, 0, 2},
      {"bag codes", ov_core::bag::kCodes.offset, ov_core::bag::kCodes.kSize, 66, 1},
      {"unit type reload", ov_core::unit_type::kReload.offset, ov_core::unit_type::kReload.kSize, 48, 2},
      {"objective parameter", ov_core::objective::kParam.offset, ov_core::objective::kParam.kSize, 2, 2},
      {"war list centre", ov_core::war_list::kCentre.offset, ov_core::war_list::kCentre.kSize, 4, 4},
      {"war list count", ov_core::war_list::kCount.offset, ov_core::war_list::kCount.kSize, 14, 2},
      {"war entry force", ov_core::war_entry::kForce.offset, ov_core::war_entry::kForce.kSize, 2, 2},
      {"damage against structure", ov_core::damage_list::kAgainstStructure.offset,
       ov_core::damage_list::kAgainstStructure.kSize, 26, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.offset, c.expected_offset) << c.field;
    EXPECT_EQ(c.size, c.expected_size) << c.field;
  }
  // The memory map's plain offsets are the same fields.
  EXPECT_EQ(ov_core::memory_map::kUnitQueuedWorks, 216u);
  EXPECT_EQ(ov_core::memory_map::kStructureLit, 272u);
  EXPECT_EQ(ov_core::memory_map::kUnitTypeSacks, 4u);
}

}  // namespace

}  // namespace record_layout_test
