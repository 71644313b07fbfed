/*
 * Pins the byte layout that the state headers give to the game's records, by comparing their
 * constants with literal numbers written out here. No image is built and no record is read: the
 * constants alone are under test. The first test checks each listed record's total size and that
 * the field named for it ends within that size; the second checks the offset and width of chosen
 * fields. A field that moves while still fitting its record gets past the first test, so a field
 * whose exact place matters needs a row in the second.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/bag_record.hpp"
#include "state/balloon_record.hpp"
#include "state/cave_counters_record.hpp"
#include "state/damage_list_record.hpp"
#include "state/flc_header_record.hpp"
#include "state/group_record.hpp"
#include "state/item_info_record.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/message_row_record.hpp"
#include "state/mine_record.hpp"
#include "state/objective_record.hpp"
#include "state/player_records.hpp"
#include "state/projectile_record.hpp"
#include "state/raid_records.hpp"
#include "state/research_records.hpp"
#include "state/screen_records.hpp"
#include "state/selection_list_record.hpp"
#include "state/spell_type_record.hpp"
#include "state/spot_record.hpp"
#include "state/sprite_bank_record.hpp"
#include "state/structure_record.hpp"
#include "state/sympathy_event_record.hpp"
#include "state/transfer_row_record.hpp"
#include "state/unit_record.hpp"
#include "state/war_list_record.hpp"

namespace record_layout_test {

namespace {

using ov_core::u32;
namespace unit = ov_core::unit;
namespace structure = ov_core::structure;

// Pairs each record's size with the end of the field named as its last, so widening that field
// past the record fails even when the size constant is unchanged. A new field placed after it is
// not covered until the row names the new one instead.
TEST(RecordLayout, LastFieldsEndInsideTheirRecords) {
  struct Case {
    const char* record;
    // One past the field's last byte, counted from the start of the record: the unit type's
    // reload, two bytes at 48, ends at 50.
    u32 last_end;
    u32 size;
    // A literal that does not come from the headers; checking a constant against itself would
    // prove nothing.
    u32 expected_size;
  };
  // The structure type's name is given by a plain offset and a length, so its end is summed here,
  // while the other rows ask the field descriptor for end().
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
      {"AI status", ov_core::ai_status::kIdle.end(), ov_core::ai_status::kSize, 16},
      {"AI group lists", ov_core::ai_groups::kWaiting.end(), ov_core::ai_groups::kSize, 96},
      {"AI build", ov_core::ai_build::kTotalBuilt.end(), ov_core::ai_build::kSize, 124},
      {"AI resources", ov_core::ai_resources::kFirstDepot.end(), ov_core::ai_resources::kSize, 168},
      {"AI war", ov_core::ai_war::kUnitTypeFlags.end(), ov_core::ai_war::kSize, 4420},
      {"AI task", ov_core::ai_task::kWoken.end(), ov_core::ai_task::kSize, 96},
      {"task list", ov_core::task_list::kRecords.end(), ov_core::task_list::kSize, 16},
      {"AI rule", ov_core::ai_rule::kImmediate.end(), ov_core::ai_rule::kSize, 20},
      {"target category", ov_core::target_category::kTypes.end(), ov_core::target_category::kSize, 24},
      {"spot", ov_core::spot::kLastRaid.end(), ov_core::spot::kSize, 12},
      {"raid action", ov_core::raid_action::kCode.end(), ov_core::raid_action::kSize, 16},
      {"message row", ov_core::message_row::kStructureOffset.end(), ov_core::message_row::kSize, 12},
      {"transfer row", ov_core::transfer_row::kMinimum.end(), ov_core::transfer_row::kSize, 4},
      {"spell type", ov_core::spell_type::kSquaredRange.end(), ov_core::spell_type::kSize, 46},
      {"selection list", ov_core::selection_list::kUnits.end(), ov_core::selection_list::kSize, 512},
      {"action icon", ov_core::action_icon::kValue.end(), ov_core::action_icon::kSize, 6},
      {"zone", ov_core::zone::kBottom.end(), ov_core::zone::kSize, 16},
      {"raindrop", ov_core::raindrop::kPhase.end(), ov_core::raindrop::kSize, 6},
      {"mine", ov_core::mine::kCapacity.end(), ov_core::mine::kSize, 4},
      {"balloon", ov_core::balloon::kColumn.end(), ov_core::balloon::kSize, 8},
      {"war list", ov_core::war_list::kCount.end(), ov_core::war_list::kSize, 272},
      {"war list entry", ov_core::war_entry::kThreat.end(), ov_core::war_entry::kSize, 8},
      {"damage list", ov_core::damage_list::kAgainstStructure.end(), ov_core::damage_list::kSize, 27},
      {"sympathy event", ov_core::sympathy_event::kThreshold.end(), ov_core::sympathy_event::kSize, 16},
      {"market item", ov_core::item_info::kItem.end(), ov_core::item_info::kSize, 6},
      {"research item", ov_core::research_item::kValue.end(), ov_core::research_item::kSize, 12},
      {"player research", ov_core::player_research::kProgressHigh.end(), ov_core::player_research::kSize, 16},
      {"unit bonus", ov_core::unit_bonus::kCapacity.end(), ov_core::unit_bonus::kSize, 18},
      {"cave counters", ov_core::cave_counters::kByte4.end(), ov_core::cave_counters::kSize, 6},
      {"message box", ov_core::message_box::kMovie.end(), ov_core::message_box::kSize, 518},
      {"movie header", ov_core::flc_header::kSpeed.end(), ov_core::flc_header::kSize, 128},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names every row
  // that is off.
  for (const Case& c : cases) {
    // The size is held to the exact number because, where records stand in a row, it is also the
    // step from one to the next: a bag size other than 104 would shift every bag after the first.
    EXPECT_EQ(c.size, c.expected_size) << c.record;
    // At most, not equal, because a record may carry bytes after its last named field. The movie
    // header's speed is four bytes at 16, so it ends at 20 in a record of 128.
    EXPECT_LE(c.last_end, c.size) << c.record;
  }
  // The bags inside the records end where the next field begins.
  EXPECT_EQ(unit::kBag.end(), 114u);
  // A bag of 104 bytes that ends at 116 begins at 12, which is the base the cave tests add to
  // reach the bag's slots and codes.
  EXPECT_EQ(structure::kBag.end(), 116u);
  // 2288 is 22 bags of 104 bytes, with no gap between them and no spare bytes at the end.
  EXPECT_EQ(ov_core::offer_bags::kSize, 2288u);
  // Bag 8 begins at 8 × 104 = 832, so the index counts from zero.
  EXPECT_EQ(ov_core::offer_bags::of(8).offset, 832u);
  // A war list's 32 entries fill it from offset 16.
  EXPECT_EQ(ov_core::war_list::kEntries, 16u);
  // 16 + 32 × 8 = 272, the whole war list, with entries of 8 bytes. More entries or wider ones
  // need a larger list as well, or the last entries would run past its end.
  EXPECT_EQ(ov_core::war_list::kMaxEntries, 32u);
}

// Checks start and width together, since a wrong width at the right offset would still take in a
// neighbour's bytes or leave out some of the field's own. Only the rows listed are covered, so a
// field without one can move unnoticed as long as its record's size holds.
TEST(RecordLayout, FieldsWhereTheGameKeepsThem) {
  struct Case {
    const char* field;
    u32 offset;
    // The width of one element, not of a whole array: the bag's codes count as 1 here, although
    // the bag has a code byte for each of its thirty slots.
    u32 size;
    // Counted in bytes from the start of the field's own record, not from an address in the image.
    u32 expected_offset;
    u32 expected_size;
  };
  // Fields may overlap: the action icon's sprite and kind is four bytes at 0 and its kind is two
  // bytes at 2, so the kind is the second half of the wider field and the two must move together.
  // Offsets need not be multiples of the width either: the AI status thresholds are four bytes at
  // 5, running to 8, and the idle byte follows at 9.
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
      {"AI status idle", ov_core::ai_status::kIdle.offset, ov_core::ai_status::kIdle.kSize, 9, 1},
      {"AI status thresholds", ov_core::ai_status::kThresholdWord.offset, ov_core::ai_status::kThresholdWord.kSize, 5,
       4},
      {"AI group lists waiting", ov_core::ai_groups::kWaiting.offset, ov_core::ai_groups::kWaiting.kSize, 80, 4},
      {"AI build total", ov_core::ai_build::kTotalBuilt.offset, ov_core::ai_build::kTotalBuilt.kSize, 108, 4},
      {"AI build under construction", ov_core::ai_build::kUnderConstruction.offset,
       ov_core::ai_build::kUnderConstruction.kSize, 44, 2},
      {"AI resources field 2 cell", ov_core::ai_resources::field_cell(2).offset,
       ov_core::ai_resources::field_cell(2).kSize, 104, 4},
      {"AI resources cave slots", ov_core::ai_resources::kCaveSlots.offset, ov_core::ai_resources::kCaveSlots.kSize,
       140, 2},
      {"AI war unit type flags", ov_core::ai_war::kUnitTypeFlags.offset, ov_core::ai_war::kUnitTypeFlags.kSize, 4392,
       1},
      {"war list radius", ov_core::war_list::kRadius.offset, ov_core::war_list::kRadius.kSize, 12, 2},
      {"AI task kind", ov_core::ai_task::kKind.offset, ov_core::ai_task::kKind.kSize, 90, 2},
      {"AI task wait kind", ov_core::ai_task::kWaitKind.offset, ov_core::ai_task::kWaitKind.kSize, 93, 1},
      {"task list count", ov_core::task_list::kCount.offset, ov_core::task_list::kCount.kSize, 4, 4},
      {"AI rule failure", ov_core::ai_rule::kFailure.offset, ov_core::ai_rule::kFailure.kSize, 12, 4},
      {"spot group", ov_core::spot::kGroup.offset, ov_core::spot::kGroup.kSize, 6, 1},
      {"rule arguments player", ov_core::rule_arguments::kPlayer.offset, ov_core::rule_arguments::kPlayer.kSize, 28, 4},
      {"target category types", ov_core::target_category::kTypes.offset, ov_core::target_category::kTypes.kSize, 4, 4},
      {"loaded sprite bank entries", ov_core::loaded_sprite_bank::kEntries.offset,
       ov_core::loaded_sprite_bank::kEntries.kSize, 4, 4},
      {"loaded sprite pixels", ov_core::loaded_sprite::kPixels.offset, ov_core::loaded_sprite::kPixels.kSize, 8, 4},
      {"raid action code", ov_core::raid_action::kCode.offset, ov_core::raid_action::kCode.kSize, 14, 2},
      {"message row city kind", ov_core::message_row::kCityKind.offset, ov_core::message_row::kCityKind.kSize, 8, 1},
      {"spell mana cost", ov_core::spell_type::kManaCost.offset, ov_core::spell_type::kManaCost.kSize, 12, 1},
      {"spell first cost", ov_core::spell_type::kCostResource1.offset, ov_core::spell_type::kCostResource1.kSize, 8, 2},
      {"selection list first unit", ov_core::selection_list::kUnits.offset, ov_core::selection_list::kUnits.kSize, 2,
       2},
      {"action icon kind", ov_core::action_icon::kKind.offset, ov_core::action_icon::kKind.kSize, 2, 2},
      {"action icon sprite and kind", ov_core::action_icon::kSpriteAndKind.offset,
       ov_core::action_icon::kSpriteAndKind.kSize, 0, 4},
      {"zone right", ov_core::zone::kRight.offset, ov_core::zone::kRight.kSize, 8, 4},
      {"raindrop phase", ov_core::raindrop::kPhase.offset, ov_core::raindrop::kPhase.kSize, 4, 1},
      {"message box timer", ov_core::message_box::kTimer.offset, ov_core::message_box::kTimer.kSize, 260, 2},
      {"flc frame count", ov_core::flc_header::kFrames.offset, ov_core::flc_header::kFrames.kSize, 6, 2},
      {"balloon unit", ov_core::balloon::kUnit.offset, ov_core::balloon::kUnit.kSize, 4, 2},
      {"war list centre", ov_core::war_list::kCentre.offset, ov_core::war_list::kCentre.kSize, 4, 4},
      {"war list count", ov_core::war_list::kCount.offset, ov_core::war_list::kCount.kSize, 14, 2},
      {"war entry force", ov_core::war_entry::kForce.offset, ov_core::war_entry::kForce.kSize, 2, 2},
      {"damage against structure", ov_core::damage_list::kAgainstStructure.offset,
       ov_core::damage_list::kAgainstStructure.kSize, 26, 1},
      {"sympathy event count", ov_core::sympathy_event::kCount.offset, ov_core::sympathy_event::kCount.kSize, 8, 4},
      {"market item tick", ov_core::item_info::kTick.offset, ov_core::item_info::kTick.kSize, 4, 1},
      {"research item kind", ov_core::research_item::kKind.offset, ov_core::research_item::kKind.kSize, 6, 1},
      {"research item cost", ov_core::research_item::kCost.offset, ov_core::research_item::kCost.kSize, 0, 4},
      {"player research branch", ov_core::player_research::kBranch.offset, ov_core::player_research::kBranch.kSize, 4,
       1},
      {"unit bonus capacity", ov_core::unit_bonus::kCapacity.offset, ov_core::unit_bonus::kCapacity.kSize, 11, 1},
      {"cave counters capacity", ov_core::cave_counters::kCapacity.offset, ov_core::cave_counters::kCapacity.kSize, 2,
       2},
      {"message box movie", ov_core::message_box::kMovie.offset, ov_core::message_box::kMovie.kSize, 262, 1},
      {"movie header speed", ov_core::flc_header::kSpeed.offset, ov_core::flc_header::kSpeed.kSize, 16, 4},
      {"spot period", ov_core::spot::kPeriod.offset, ov_core::spot::kPeriod.kSize, 4, 2},
      {"spot last raid", ov_core::spot::kLastRaid.offset, ov_core::spot::kLastRaid.kSize, 8, 4},
      {"structure order parameter and phase", structure::kOrderParameterAndPhase.offset,
       structure::kOrderParameterAndPhase.kSize, 124, 4},
  };
  for (const Case& c : cases) {
    // Offset and width are checked apart, so a failure tells whether the field moved or changed
    // its size.
    EXPECT_EQ(c.offset, c.expected_offset) << c.field;
    // For the damage list, offset 26 and width 1 end at 27, which is also the record's size, so
    // that field has no room to widen.
    EXPECT_EQ(c.size, c.expected_size) << c.field;
  }
  // The memory map's plain offsets are the same fields.
  EXPECT_EQ(ov_core::unit::kQueued.offset, 216u);
  // 272 is four bytes short of the structure's size of 276, so the field can be at most four bytes
  // wide.
  EXPECT_EQ(ov_core::structure::kLit.offset, 272u);
  // The entry number is a template argument, so it must be known at compile time. This checks how
  // an entry number turns into an offset, not just where the array starts.
  EXPECT_EQ(ov_core::unit_type::kCosts.entry<1>().offset, 4u);
}

}  // namespace

}  // namespace record_layout_test
