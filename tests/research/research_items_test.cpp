// Research on the synthetic CD's start state: the rebuild at mission start from
// the stored branch levels, completing an item, the unit and structure bonus
// arithmetic, and the refusal of items that point past their tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "economy/economy_routines.hpp"
#include "mission/mission_load.hpp"
#include "research/research_items.hpp"
#include "services/message_boxes.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/research_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/world_fixture.hpp"
#include "testkit/stage_file.hpp"

namespace research_items_test {

namespace {

namespace mr = ov_core::research_items;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// The initialisers below read in this order. A sub-kind of 1 unlocks the unit type in target, 3 a
// structure type and 4 a spell, so {1, 1, 0, 3, 18, 0} unlocks structure type 18. A kind of 255
// ends the branch.
struct Item {
  u8 appearance, mission, kind, sub_kind, target, value;
};

// Writes six fields and leaves the rest of the item's bytes as they were. A failed ASSERT returns
// from this helper alone: the test is marked failed, but its body runs on.
void put(MemoriaJogo& m, u32 branch, u32 index, const Item& it) {
  const u32 at = mr::item(branch, index);
  ASSERT_TRUE(m.set_u8(at + ov_core::research_item::kAppearance.offset, it.appearance));
  ASSERT_TRUE(m.set_u8(at + ov_core::research_item::kMission.offset, it.mission));
  ASSERT_TRUE(m.set_u8(at + ov_core::research_item::kKind.offset, it.kind));
  ASSERT_TRUE(m.set_u8(at + ov_core::research_item::kSubKind.offset, it.sub_kind));
  ASSERT_TRUE(m.set_u8(at + ov_core::research_item::kTarget.offset, it.target));
  ASSERT_TRUE(m.set_u8(at + ov_core::research_item::kValue.offset, it.value));
}

// The start state with every branch empty (each item ends its branch), local
// player 0.
MemoriaJogo image(u8 mission = 1) {
  MemoriaJogo m = ov_test::mission_ready_image(mission);
  for (u32 b = 0; b < 4; ++b) {
    // With the end mark in every slot, a test plants just the items it needs and the slot after
    // them still closes the branch.
    for (u32 k = 0; k < 30; ++k) put(m, b, k, {0, 0, 255, 0, 0, 0});
  }
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(m.set_u8(ov_core::memory_map::kLocalPlayer, 0));
  return m;
}

// One byte per unit type, 26 to a player. Keep t below 26: type 26 of player 0 would read type 0
// of player 1.
u8 unit_tech(const MemoriaJogo& m, u32 p, u32 t) {
  return m.u8(ov_core::memory_map::kUnitTechnology + 26 * p + t).value();
}
// The level counts from the branch's start and doubles as the index of the next item: at level 1,
// item 0 is behind and item 1 is the one completed next.
u8 level(const MemoriaJogo& m, u32 p, u32 b) { return m.u8(mr::research(p) + b).value(); }

namespace mb = ov_core::message_boxes;
// What a message meets when bind_events has not run on the image. Tests also lean on it the other
// way round: a call that succeeds on an unbound image has posted nothing.
const EngineError kNoEventsName = EngineError::unported_callee(
    "MessageBoxSet EVENTS filename 0x509094 not bound (bytes-only EVENTS entry; bind the EVENTS host)", 0x469A68);

// The events text, bound as the game binds it.
void bind_events(MemoriaJogo& m, const std::string& ini) {
  // The text goes to the message boxes and the file's name is written into the image separately.
  // The name is what kNoEventsName reports as not bound, so both steps are needed.
  ASSERT_TRUE(mb::install_events(m, ov_core::Bytes(ini.begin(), ini.end())));
  const std::string name = "EVENTS.INI";
  ASSERT_TRUE(m.write(ov_core::memory_map::kEventsFileName, ov_core::Bytes(name.begin(), name.end() + 1)));
}

// The defaulted comparison covers all four fields, so a single EXPECT_EQ checks a whole message
// box entry.
struct Message {
  u32 kind, number;
  std::string text, movie;
  friend bool operator==(const Message&, const Message&) = default;
};

// Reads up to the first zero byte with no limit on length, so the address must hold a terminated
// string.
std::string c_string(const MemoriaJogo& m, u32 at) {
  std::string s;
  for (; m.u8(at).value() != 0; ++at) s.push_back(static_cast<char>(m.u8(at).value()));
  return s;
}

// Message box entry k.
Message message(const MemoriaJogo& m, u32 k) {
  // Entries lie back to back, kSize bytes apart, and k is not checked here. The kind is read as a
  // byte and the number as 16 bits.
  const u32 e = ov_core::memory_map::kMessageBoxes + ov_core::message_box::kSize * k;
  return {m.u8(e + ov_core::message_box::kKind.offset).value(), m.u16(e + ov_core::message_box::kNumber.offset).value(),
          c_string(m, e + ov_core::message_box::kText.offset), c_string(m, e + ov_core::message_box::kMovie.offset)};
}

// --- Rebuild at mission start -------------------------------------------------------------

TEST(Recalculate, StoredLevelAboveThirtyFails) {
  // A branch has 30 items, so 30 is a finished branch and the highest level accepted. Both sides
  // of the limit are tried on the same image, where the stored byte is all that the test changes.
  MemoriaJogo m = image();
  // Stored levels are addressed as 16 * player + branch, so this is player 2, branch 1.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kStoredResearch + 16 * 2 + 1, 30));
  EXPECT_TRUE(mr::recalculate(m));
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kStoredResearch + 16 * 2 + 1, 31));
  const auto r = mr::recalculate(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::unported_callee("RechercheCalculNew stored level", 0x4715A7));
}

// A stored level of 1 re-applies item 0 and stops before item 1. Appearance 100 keeps mission 1
// from granting either item, so type 4 can come from the stored level alone. No events text is
// bound, so an announcement would make the call fail. Player 1 has no stored level and gains
// nothing.
TEST(Recalculate, StoredLevelsReapplyTheirItemsSilently) {
  MemoriaJogo m = image();
  put(m, 0, 0, {100, 1, 0, 1, 4, 0});  // unit type 4, only researched
  put(m, 0, 1, {100, 1, 0, 1, 6, 0});  // not reached
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kStoredResearch + 16 * 0 + 0, 1));
  ASSERT_TRUE(mr::recalculate(m)) << "no announcement while re-applying";
  EXPECT_EQ(unit_tech(m, 0, 4), 1);
  EXPECT_EQ(unit_tech(m, 0, 6), 0);
  EXPECT_EQ(unit_tech(m, 1, 4), 0);
  EXPECT_EQ(level(m, 0, 0), 1);
}

// In mission 5 an item is granted when its appearance is at most 5, and the walk ends at the first
// item whose mission is above 5. Appearances 3 and 2 pass and 9 is skipped. Item 3 has mission 6
// and stops the walk, so item 4 is not given although its own numbers would pass.
TEST(Recalculate, MissionGrantsItemsUpToTheFirstLaterItem) {
  MemoriaJogo m = image(5);
  put(m, 1, 0, {3, 1, 0, 1, 4, 0});  // granted from mission 3
  put(m, 1, 1, {9, 1, 0, 1, 5, 0});  // not yet granted: skipped, branch goes on
  put(m, 1, 2, {2, 2, 0, 1, 6, 0});  // granted
  put(m, 1, 3, {1, 6, 0, 1, 7, 0});  // exists from mission 6: ends the branch
  put(m, 1, 4, {1, 1, 0, 1, 8, 0});  // never reached
  // A non-zero count is planted so that the check at the end can see the rebuild clear it.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kInventionCount + 2, 9));
  ASSERT_TRUE(mr::recalculate(m));
  for (u32 p = 0; p < 4; ++p) {
    EXPECT_EQ(unit_tech(m, p, 4), 1) << p;
    EXPECT_EQ(unit_tech(m, p, 5), 0) << p;
    EXPECT_EQ(unit_tech(m, p, 6), 1) << p;
    EXPECT_EQ(unit_tech(m, p, 7), 0) << p;
    EXPECT_EQ(unit_tech(m, p, 8), 0) << p;
    // The level follows the last granted index, 2 + 1 = 3, and not the number of items granted,
    // which is two. It therefore also covers item 1, which was skipped and whose unit type stays
    // locked.
    EXPECT_EQ(level(m, p, 1), 3) << "raised to the granted item's index + 1";
  }
  EXPECT_EQ(m.u8(ov_core::memory_map::kInventionCount + 2).value(), 0);
}

// The item exists from mission 1, so the branch walk does reach it. Its appearance of 100 is still
// above mission 25, which leaves both the technology and the level at 0.
TEST(Recalculate, NeverGrantedItemsAreNotGivenAtMissionStart) {
  MemoriaJogo m = image(25);
  put(m, 2, 0, {100, 1, 0, 1, 4, 0});
  ASSERT_TRUE(mr::recalculate(m));
  EXPECT_EQ(unit_tech(m, 0, 4), 0);
  EXPECT_EQ(level(m, 0, 2), 0);
}

// --- Completing an item ---------------------------------------------------------------------

TEST(Complete, RaisesTheLevelAndClearsProgress) {
  MemoriaJogo m = image();
  put(m, 3, 0, {1, 1, 0, 1, 9, 0});
  put(m, 3, 1, {1, 1, 0, 3, 18, 0});  // structure type 18: unit types 16 and 17
  // The item to complete is found in two steps: the record names the current branch, 3, and that
  // branch's level, 1, is the index of the item within it. Player 2 is not the local player, so no
  // events text is needed.
  ASSERT_TRUE(m.set_u8(mr::research(2) + ov_core::player_research::kBranch.offset, 3));
  ASSERT_TRUE(m.set_u8(mr::research(2) + 3, 1));
  // The two 32-bit fields at +8 and +12 and the player's 16-bit counter, at 2 * 2 = 4, get
  // non-zero values so that their clearing shows.
  ASSERT_TRUE(m.set_u32(mr::research(2) + 8, 5));
  ASSERT_TRUE(m.set_u32(mr::research(2) + 12, 6));
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kResearchCounter + 4, 77));
  ASSERT_TRUE(mr::complete(m, 2));
  EXPECT_EQ(level(m, 2, 3), 2);
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureTechnology + 22 * 2 + 18).value(), 1);
  EXPECT_EQ(unit_tech(m, 2, 16), 1);
  EXPECT_EQ(unit_tech(m, 2, 17), 1);
  EXPECT_EQ(unit_tech(m, 2, 9), 0) << "item 0 is not applied again";
  EXPECT_EQ(m.u32(mr::research(2) + 8).value(), 0u);
  EXPECT_EQ(m.u32(mr::research(2) + 12).value(), 0u);
  EXPECT_EQ(m.u16(ov_core::memory_map::kResearchCounter + 4).value(), 0);
}

// Players 0 and 1 both stand at level 0 of branch 1, so they complete the same item and differ
// just in who is local. Each outcome starts from the same prepared state, the first two on clones.
TEST(Complete, OnlyTheLocalPlayerIsToldAboutResearchedItems) {
  MemoriaJogo m = image();
  put(m, 1, 0, {100, 1, 0, 1, 4, 0});
  ASSERT_TRUE(m.set_u8(mr::research(0) + ov_core::player_research::kBranch.offset, 1));
  ASSERT_TRUE(m.set_u8(mr::research(1) + ov_core::player_research::kBranch.offset, 1));
  // The local player's announcement: message 100 (branch 1, item 0), kind 10,
  // with its text and movie from the events text.
  MemoriaJogo local = m.clone();
  // Bound in this clone alone. The original image stays unbound, so player 1's success on it
  // further down shows that no message was attempted for another player.
  bind_events(local, "[TEXTE]\r\n100=Descoberta\r\n[EVENEMENT]\r\n100=DESC.FLC\r\n");
  const auto told = mr::complete(local, 0);
  ASSERT_TRUE(told) << told.error().display();
  EXPECT_EQ(message(local, 0), (Message{10, 100, "Descoberta", "DESC.FLC"}));
  EXPECT_EQ(local.u16(ov_core::memory_map::kMessageBoxWrite).value(), 1u);
  EXPECT_EQ(unit_tech(local, 0, 4), 1);
  // Without the events text the message boxes refuse, with their own text.
  MemoriaJogo unbound = m.clone();
  const auto refused = mr::complete(unbound, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kNoEventsName);
  // Another player is not told.
  ASSERT_TRUE(mr::complete(m, 1));
  EXPECT_EQ(unit_tech(m, 1, 4), 1);
  EXPECT_EQ(m.u16(ov_core::memory_map::kMessageBoxWrite).value(), 0u);
}

// Each case goes one past a limit: player 4 of 0 to 3, branch 4 of 0 to 3, and level 30, whose
// item index would follow the last item, 29.
TEST(Complete, RefusesWhatLiesPastTheResearchTables) {
  struct Case {
    u8 player, branch, level;
  };
  for (const Case c : {Case{4, 0, 0}, Case{0, 4, 0}, Case{0, 1, 30}, Case{0, 3, 30}}) {
    MemoriaJogo m = image();
    // Player 4 has no record to prepare, and byte 4 of a record is not a branch level, so those
    // writes are left out rather than made over other data.
    if (c.player < 4) {
      ASSERT_TRUE(m.set_u8(mr::research(c.player) + ov_core::player_research::kBranch.offset, c.branch));
      if (c.branch < 4) {
        ASSERT_TRUE(m.set_u8(mr::research(c.player) + c.branch, c.level));
      }
    }
    // Taken after the preparation, so the comparison below shows what complete itself wrote, which
    // must be nothing.
    const MemoriaJogo before = m.clone();
    const auto r = mr::complete(m, c.player);
    ASSERT_FALSE(r) << int{c.player} << " " << int{c.branch};
    // The refusals carry different texts and addresses, so an empty error is built just to compare
    // the kind.
    EXPECT_EQ(r.error().kind(), EngineError::unported_callee("", 0).kind());
    EXPECT_EQ(ov_test::image_difference(m, before), "");
  }
}

// --- Bonuses ------------------------------------------------------------------------------------

u32 entry(u32 p, u32 t) { return mr::unit_bonus_entry(p, t); }

TEST(UnitBonus, ArithmeticByKind) {
  MemoriaJogo m = image();
  // Bonuses of kinds 0 and 3 are worked out from the type's own record, so known base values are
  // planted first. Division drops the remainder: 231 / 10 gives 23.
  const u32 type7 = ov_core::memory_map::unit_type_record(7);
  ASSERT_TRUE(m.set_u16(type7 + 46, 33));  // fatigue
  ASSERT_TRUE(m.set_u16(type7 + 48, 50));  // reload time
  ASSERT_TRUE(mr::unit_bonus(m, 1, 7, 0, 7));
  EXPECT_EQ(m.u16(entry(1, 7)).value(), 23) << "7 x 33 / 10";
  ASSERT_TRUE(mr::unit_bonus(m, 1, 7, 3, 20));
  EXPECT_EQ(m.u16(entry(1, 7) + ov_core::unit_bonus::kReload.offset).value(), 25) << "50 - 500 / 20";
  // 4 - 10 is -6, which a byte holds as 256 - 6 = 250.
  ASSERT_TRUE(mr::unit_bonus(m, 1, 7, 12, 4));
  EXPECT_EQ(m.u8(entry(1, 7) + ov_core::unit_bonus::kCharge.offset).value(), 250) << "4 - 10 kept to a byte";
  ASSERT_TRUE(mr::unit_bonus(m, 1, 7, 10, 9));
  EXPECT_EQ(m.u8(entry(1, 7) + ov_core::unit_bonus::kKind10.offset).value(), 9);
  const MemoriaJogo before = m.clone();
  ASSERT_TRUE(mr::unit_bonus(m, 1, 7, 13, 9)) << "kinds above 12 do nothing";
  EXPECT_EQ(ov_test::image_difference(m, before), "");
  // Kind 3 divides by the bonus value, so a value of 0 is refused with an error instead of being
  // divided by.
  const auto zero = mr::unit_bonus(m, 1, 7, 3, 0);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error(), EngineError::unported_callee("BonusSetEngin recharge division", 0x428A67));
}

// The writer and the reader of bonus kinds 7 and 8 disagree, as they do in the
// legacy game: a kind-7 bonus lands in kind 1's byte, where the reader finds it
// as kind 1 and not as kind 7; a kind-8 bonus is written but never read.
TEST(UnitBonus, KindsSevenAndEightAreWrittenWhereTheReaderDoesNotLook) {
  MemoriaJogo m = image();
  // Cleared first, so that the 0 read back for kind 7 is known to come from this field.
  ASSERT_TRUE(m.set_u8(entry(1, 7) + ov_core::unit_bonus::kKind7.offset, 0));
  ASSERT_TRUE(mr::unit_bonus(m, 1, 7, 7, 5));
  EXPECT_EQ(m.u8(entry(1, 7) + ov_core::unit_bonus::kCapacity.offset).value(), 5);
  // The last argument, 77, is what the reader returns for a kind without a field. Getting 5 here
  // and 0 for kind 7 shows that those two were read from the table.
  EXPECT_EQ(ov_core::economy::bonus(m, 1, 7, 1, 77).value(), 5u) << "read as the carrying bonus";
  EXPECT_EQ(ov_core::economy::bonus(m, 1, 7, 7, 77).value(), 0u) << "kind 7 is read at +12";
  ASSERT_TRUE(mr::unit_bonus(m, 1, 7, 8, 6));
  EXPECT_EQ(m.u8(entry(1, 7) + ov_core::unit_bonus::kKind8.offset).value(), 6);
  EXPECT_EQ(ov_core::economy::bonus(m, 1, 7, 8, 77).value(), 77u) << "kind 8 has no field to read";
}

// Target 30 stands for all unit types, yet kind 1 writes just types 12, 13 and 15. The capacity of
// 99 is planted to show which units are recalculated: player 2's type 13 becomes 5 + 4 = 9, its
// type 5 falls to 1 without a bonus, and player 1's unit keeps 99.
TEST(UnitBonus, CarryingBonusForAllTypesReachesOnlyItsThreeTypes) {
  MemoriaJogo m = image();
  // Two living units of player 2 (types 13 and 5) and one of player 1.
  const auto unit = [&](u32 i, u8 owner, u8 type) {
    const u32 u = ov_core::memory_map::unit_record(m, i).value();
    ASSERT_TRUE(m.set_u8(u + ov_core::unit::kOwner.offset, owner));
    ASSERT_TRUE(m.set_u8(u + ov_core::unit::kType.offset, type));
    ASSERT_TRUE(m.set_u8(u + ov_core::unit::kState.offset, 7));
    ASSERT_TRUE(m.set_u16(u + ov_core::unit::kBag.offset + ov_core::bag::kCapacity.offset, 99));
  };
  unit(3, 2, 13);
  unit(4, 2, 5);
  unit(5, 1, 13);
  ASSERT_TRUE(mr::unit_bonus(m, 2, 30, 1, 4));
  for (u32 t = 0; t < 26; ++t) {
    const bool carrier = t == 12 || t == 13 || t == 15;
    EXPECT_EQ(m.u8(entry(2, t) + ov_core::unit_bonus::kCapacity.offset).value(), carrier ? 4 : 0) << t;
  }
  EXPECT_EQ(m.u16(ov_core::memory_map::unit_record(m, 3).value() + 12).value(), 5 + 4);
  EXPECT_EQ(m.u16(ov_core::memory_map::unit_record(m, 4).value() + 12).value(), 1);
  EXPECT_EQ(m.u16(ov_core::memory_map::unit_record(m, 5).value() + 12).value(), 99) << "another player's unit";
}

// The kind decides the table: kind 1 writes the carrying byte of a unit type, kind 6 the structure
// entries, two bytes for each of 22 types and so 44 to a player. Target 30 reaches all structure
// types under kind 6 but does nothing under kind 1, unlike unit_bonus.
TEST(StructureBonus, WritesTheCarryingByteOrTheStructureEntries) {
  MemoriaJogo m = image();
  ASSERT_TRUE(mr::structure_bonus(m, 3, 13, 1, 6));
  EXPECT_EQ(m.u8(entry(3, 13) + ov_core::unit_bonus::kCapacity.offset).value(), 6);
  MemoriaJogo before = m.clone();
  ASSERT_TRUE(mr::structure_bonus(m, 3, 30, 1, 6)) << "target 30 writes nothing";
  EXPECT_EQ(ov_test::image_difference(m, before), "");
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kStructureBonus + 44 * 3 + 2 * 5, 0x1200));
  ASSERT_TRUE(mr::structure_bonus(m, 3, 5, 6, 7));
  EXPECT_EQ(m.u16(ov_core::memory_map::kStructureBonus + 44 * 3 + 2 * 5).value(), 0x1207) << "only the low byte";
  ASSERT_TRUE(mr::structure_bonus(m, 3, 30, 6, 8));
  for (u32 s = 0; s < 22; ++s) EXPECT_EQ(m.u8(ov_core::memory_map::kStructureBonus + 44 * 3 + 2 * s).value(), 8) << s;
  // Player 2's last entry lies directly before player 3's first, so a write starting one entry too
  // early would show here.
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureBonus + 44 * 2 + 2 * 21).value(), 0) << "player 2 untouched";
}

// Items whose target or player would index past their table are refused
// before anything is written.
TEST(Research, RefusesEntriesPastTheirTables) {
  struct Case {
    std::string what;
    std::function<ov_core::Status(MemoriaJogo&)> run;
  };
  // Types 26 and 22, spell 5 and player 4 are each the first index past their table. In the last
  // case the item itself is valid, so the player alone causes the refusal.
  const std::vector<Case> cases = {
      {"unit bonus kind 2 for all types", [](MemoriaJogo& m) { return mr::unit_bonus(m, 0, 30, 2, 1); }},
      {"unit bonus kind 7 for all types", [](MemoriaJogo& m) { return mr::unit_bonus(m, 0, 30, 7, 1); }},
      {"unit bonus kind 12 for all types", [](MemoriaJogo& m) { return mr::unit_bonus(m, 0, 30, 12, 1); }},
      {"unit bonus for unit type 26", [](MemoriaJogo& m) { return mr::unit_bonus(m, 0, 26, 0, 1); }},
      {"unit bonus for player 4", [](MemoriaJogo& m) { return mr::unit_bonus(m, 4, 3, 0, 1); }},
      {"carrying bonus for unit type 29", [](MemoriaJogo& m) { return mr::structure_bonus(m, 0, 29, 1, 1); }},
      {"structure bonus for type 22", [](MemoriaJogo& m) { return mr::structure_bonus(m, 0, 22, 6, 1); }},
      {"structure bonus for player 4", [](MemoriaJogo& m) { return mr::structure_bonus(m, 4, 30, 6, 1); }},
      {"unit technology for type 26",
       [](MemoriaJogo& m) {
         put(m, 0, 0, {1, 1, 0, 1, 26, 0});
         return mr::effect(m, 0, 0, 0, false);
       }},
      {"structure technology for type 22",
       [](MemoriaJogo& m) {
         put(m, 0, 0, {1, 1, 0, 3, 22, 0});
         return mr::effect(m, 0, 0, 0, false);
       }},
      {"spell 5",
       [](MemoriaJogo& m) {
         put(m, 0, 0, {1, 1, 0, 4, 5, 0});
         return mr::effect(m, 0, 0, 0, false);
       }},
      {"an item of player 4",
       [](MemoriaJogo& m) {
         put(m, 0, 0, {1, 1, 0, 1, 3, 0});
         return mr::effect(m, 4, 0, 0, false);
       }},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    // Copied before the case runs, because some cases plant their item inside the call. Those
    // twelve bytes are put back from this copy before the images are compared.
    MemoriaJogo before = m.clone();
    const auto r = c.run(m);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().kind(), EngineError::unported_callee("", 0).kind()) << c.what;
    // Only the planted item differs.
    for (u32 b = 0; b < 12; ++b) ASSERT_TRUE(m.set_u8(mr::item(0, 0) + b, before.u8(mr::item(0, 0) + b).value()));
    EXPECT_EQ(ov_test::image_difference(m, before), "") << c.what;
  }
}

// All four items sit in branch 0 and are applied to player 1 by index, so the offsets checked
// below are one player's stride, 26, 22, 5 or 44, plus the entry. The last item would write 9 to
// structure type 4, at 44 + 2 * 4, and that byte must stay 0.
TEST(Effect, TechnologyItemsUnlockTheirTypesAndTheirCompanions) {
  MemoriaJogo m = image();
  put(m, 0, 0, {1, 1, 0, 1, 13, 0});  // unit type 13: structure type 5 too
  put(m, 0, 1, {1, 1, 0, 3, 16, 0});  // structure type 16: unit type 10
  put(m, 0, 2, {1, 1, 0, 4, 2, 0});   // spell 2
  put(m, 0, 3, {1, 1, 2, 2, 4, 9});   // structure bonus of another sub-kind: nothing
  for (u32 k = 0; k < 4; ++k) ASSERT_TRUE(mr::effect(m, 1, k, 0, false)) << k;
  EXPECT_EQ(unit_tech(m, 1, 13), 1);
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureTechnology + 22 + 5).value(), 1);
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureTechnology + 22 + 16).value(), 1);
  EXPECT_EQ(unit_tech(m, 1, 10), 1);
  EXPECT_EQ(m.u8(ov_core::memory_map::kOfferedSpells + 5 + 2).value(), 1);
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureBonus + 44 + 8).value(), 0);
}

// Rebuilding the bags of a player's cave refreshes the player's cave stock
// level first: ((stock kept above stock held) / caves x 7) / capacity.
TEST(StructureTechnology, ACaveRefreshesItsOwnersStockLevel) {
  namespace map = ov_core::memory_map;
  constexpr u32 kCaves = 0x4DFB2C + 6;  // player 1: count, capacity, level
  MemoriaJogo m = image();
  // The last slot is used and first checked to be free, so the planted cave replaces no structure
  // of the start state.
  const u32 s = map::structure_record(map::kStructureSlots - 1).value();
  ASSERT_EQ(m.get(s, ov_core::structure::kStatus).value(), 0u);
  ASSERT_TRUE(m.put(s, ov_core::structure::kStatus, 1));
  ASSERT_TRUE(m.put(s, ov_core::structure::kOwner, 1));
  ASSERT_TRUE(m.put(s, ov_core::structure::kType, 3));
  ASSERT_TRUE(m.set_u16(kCaves, 2));
  ASSERT_TRUE(m.set_u16(kCaves + 2, 50));
  ASSERT_TRUE(m.set_u8(kCaves + 4, 0));
  // Each resource takes 8 bytes, so 8 and 10 are resource 1's held and kept stock, 16 and 18
  // resource 2's. The shortfalls are 90 - 20 = 70 and 35 - 5 = 30, together 100. Shared between 2
  // caves that is 50, times 7 is 350, and over the capacity of 50 the level is 7.
  const u32 stock = 0x4E2EA8 + 32 * 1;  // resources 1 and 2: held +0, kept +2
  for (const auto& [at, v] : std::vector<std::pair<u32, u16>>{{8, 20}, {10, 90}, {16, 5}, {18, 35}})
    ASSERT_TRUE(m.set_u16(stock + at, v));
  // Cloned once everything is planted and before the rebuild, so the refused run differs from the
  // good one in its capacity alone.
  MemoriaJogo zero = m.clone();
  ASSERT_TRUE(mr::structure_technology(m));
  EXPECT_EQ(m.u8(kCaves + 4).value(), 7u);  // (100 / 2 x 7) / 50
  // A capacity of 0 is refused by the stock level, with its own text.
  ASSERT_TRUE(zero.set_u16(kCaves + 2, 0));
  EXPECT_EQ(mr::structure_technology(zero).error(),
            EngineError::unported_callee("cave stock indicator division", 0x41CE92));
}

}  // namespace

}  // namespace research_items_test
