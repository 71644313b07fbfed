#include <gtest/gtest.h>

#include <cstdint>

#include "state/bag_record.hpp"
#include "state/balloon_record.hpp"
#include "state/cave_counters_record.hpp"
#include "state/flc_header_record.hpp"
#include "state/group_record.hpp"
#include "state/item_info_record.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/objective_record.hpp"
#include "state/player_records.hpp"
#include "state/projectile_record.hpp"
#include "state/research_records.hpp"
#include "state/spot_record.hpp"
#include "state/structure_record.hpp"
#include "state/sympathy_event_record.hpp"
#include "state/unit_record.hpp"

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
      {"balloon", ov_core::balloon::kColumn.end(), ov_core::balloon::kSize, 8},
      {"sympathy event", ov_core::sympathy_event::kThreshold.end(), ov_core::sympathy_event::kSize, 16},
      {"market item", ov_core::item_info::kItem.end(), ov_core::item_info::kSize, 6},
      {"research item", ov_core::research_item::kValue.end(), ov_core::research_item::kSize, 12},
      {"player research", ov_core::player_research::kProgressHigh.end(), ov_core::player_research::kSize, 16},
      {"unit bonus", ov_core::unit_bonus::kCapacity.end(), ov_core::unit_bonus::kSize, 18},
      {"cave counters", ov_core::cave_counters::kByte4.end(), ov_core::cave_counters::kSize, 6},
      {"message box", ov_core::message_box::kMovie.end(), ov_core::message_box::kSize, 518},
      {"movie header", ov_core::flc_header::kSpeed.end(), ov_core::flc_header::kSize, 128},
      {"spot", ov_core::spot::kLastRaid.end(), ov_core::spot::kSize, 12},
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
      {"balloon unit", ov_core::balloon::kUnit.offset, ov_core::balloon::kUnit.kSize, 4, 2},
      {"sympathy event count", ov_core::sympathy_event::kCount.offset, ov_core::sympathy_event::kCount.kSize, 8, 4},
      {"market item tick", ov_core::item_info::kTick.offset, ov_core::item_info::kTick.kSize, 4, 1},
      {"research item kind", ov_core::research_item::kKind.offset, ov_core::research_item::kKind.kSize, 6, 1},
      {"research item cost", ov_core::research_item::kCost.offset, ov_core::research_item::kCost.kSize, 0, 4},
      {"player research branch", ov_core::player_research::kBranch.offset, ov_core::player_research::kBranch.kSize, 4,
       1},
      {"unit bonus capacity", ov_core::unit_bonus::kCapacity.offset, ov_core::unit_bonus::kCapacity.kSize, 11, 1},
      {"cave counters capacity", ov_core::cave_counters::kCapacity.offset, ov_core::cave_counters::kCapacity.kSize, 2,
       2},
      {"message box timer", ov_core::message_box::kTimer.offset, ov_core::message_box::kTimer.kSize, 260, 2},
      {"message box movie", ov_core::message_box::kMovie.offset, ov_core::message_box::kMovie.kSize, 262, 1},
      {"movie header speed", ov_core::flc_header::kSpeed.offset, ov_core::flc_header::kSpeed.kSize, 16, 4},
      {"spot period", ov_core::spot::kPeriod.offset, ov_core::spot::kPeriod.kSize, 4, 2},
      {"spot last raid", ov_core::spot::kLastRaid.offset, ov_core::spot::kLastRaid.kSize, 8, 4},
      {"structure order parameter and phase", structure::kOrderParameterAndPhase.offset,
       structure::kOrderParameterAndPhase.kSize, 124, 4},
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
