// Mission loading on the synthetic CD's start state: the per-mission reset,
// the mission file name, the unit block, the load tail with its technology
// bags and inhabited-structure tests, and the market reset.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "economy/market.hpp"
#include "mission/mission_boot.hpp"
#include "mission/mission_load.hpp"
#include "mission/mission_tail.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/results.hpp"
#include "testkit/monstre_ini.hpp"
#include "testkit/stage_file.hpp"

namespace mission_load_test {

namespace {

namespace ml = ov_core::mission_load;
namespace mt = ov_core::mission_tail;
namespace tb = ov_core::technology_bags;
namespace market = ov_core::market;
using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_test::cell_of;

// Several tables are reached through an address kept in the image itself. This reads the u32 at
// slot, and callers add their own offset to the result, so slot is where the address is stored and
// not the table's start.
u32 ptr(const MemoriaJogo& m, u32 slot) { return m.u32(slot).value(); }
// Unit records are looked up through the image, unlike structure_record, which works from the
// index alone. The tests below use slots 0 to 799.
u32 unit_at(const MemoriaJogo& m, u32 i) { return ov_core::memory_map::unit_record(m, i).value(); }

// --- Reset ------------------------------------------------------------------------------

TEST(MissionReset, ClearsEveryPerMissionTable) {
  MemoriaJogo m = ov_test::mission_ready_image();
  // Slot 5 gets a non-zero state, which makes it occupied, so reset must bring its state, hit
  // points and bag count back to 0. Slot 6 keeps state 0 and shows the opposite case.
  const u32 unit = unit_at(m, 5);
  ASSERT_TRUE(m.put(unit, ov_core::unit::kState, 7));
  ASSERT_TRUE(m.put(unit, ov_core::unit::kHitPoints, 77));
  ASSERT_TRUE(m.set_u16(unit + ov_core::unit::kBag.offset, 3));
  ASSERT_TRUE(m.put(unit_at(m, 6), ov_core::unit::kExperience, 9));          // empty slot: left alone
  ASSERT_TRUE(m.set_u32(ov_core::memory_map::kActionIcons + 6 * 3, 12345));  // a changed action icon
  // Cleared first, so that the 1 expected after the reset can only have been written by reset
  // itself.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kEventPending, 0));
  // Two bytes of the same structure record are dirtied because reset does not wipe the record
  // whole: +144 must go back to 0 while the type at +8 must keep its 7.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::structure_record(999).value() + 144, 1));
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::structure_record(999).value() + 8, 7));  // type: not reset
  // High entries are chosen in each table so that a loop ending too early is noticed: record 99 of
  // 56 bytes here, box 255 of 518 bytes and mine 19 of 4 bytes below.
  ASSERT_TRUE(m.set_u8(ptr(m, 0x5080F0) + 56 * 99 + 2, 1));
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kMessageBoxes + 518 * 255, 4));
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kMines + 4 * 19, 0x1234));
  // The seed has to be read before the reset, because reset advances it. The loop at the end
  // replays the draws from this value.
  const u32 seed = m.u32(ov_core::memory_map::kRandomSeed).value();

  // gtest evaluates the streamed message only when the assertion fails, so a passing run calls
  // reset once. A second successful call would draw from the generator again and break the seed
  // comparison below.
  ASSERT_TRUE(ml::reset(m)) << ov_test::shown(ml::reset(m));

  EXPECT_EQ(m.u16(ov_core::memory_map::kOtherLiving).value(), 0xFFFF);
  EXPECT_EQ(m.u8(ov_core::memory_map::kEventPending).value(), 1) << "a changed action icon leaves an event pending";
  // All ten icons must hold the same value, including icon 3, which was changed to 12345 above.
  for (u32 k = 0; k < 10; ++k) EXPECT_EQ(m.u32(ov_core::memory_map::kActionIcons + 6 * k).value(), 76209u);
  EXPECT_EQ(m.get(unit, ov_core::unit::kState).value(), 0);
  EXPECT_EQ(m.get(unit, ov_core::unit::kHitPoints).value(), 0);
  EXPECT_EQ(m.u16(unit + ov_core::unit::kBag.offset).value(), 0);
  EXPECT_EQ(m.get(unit_at(m, 6), ov_core::unit::kExperience).value(), 9);
  EXPECT_EQ(m.u8(ov_core::memory_map::structure_record(999).value() + 144).value(), 0);
  EXPECT_EQ(m.u8(ov_core::memory_map::structure_record(999).value() + 8).value(), 7);
  // This word is filled with 200 and not cleared. It is the same +132 word that the habitable test
  // below expects to see rewritten.
  EXPECT_EQ(m.u16(ov_core::memory_map::structure_record(0).value() + 132).value(), 200);
  EXPECT_EQ(m.u8(ptr(m, 0x5080F0) + 56 * 99 + 2).value(), 0);
  EXPECT_EQ(m.u8(ov_core::memory_map::kMessageBoxes + 518 * 255).value(), 0);
  EXPECT_EQ(m.u16(ov_core::memory_map::kMines + 4 * 19).value(), 0);
  // Offset 8 * 3 + 4 is the second u32 of the 8-byte entry 3, and its cleared value is all ones,
  // so a plain zero fill of this table would fail here.
  EXPECT_EQ(m.u32(ov_core::memory_map::kBalloons + 8 * 3 + 4).value(), 0xFFFFFFFFu);
  // The slot at +12 is the fourth u32 counted from 0x507D88. It holds the address of the table
  // whose byte 500 is checked.
  EXPECT_EQ(m.u8(ptr(m, 0x507D88 + 12) + 500).value(), 0x1F);
  // Offset 128 * 128 - 1 = 16383 is the last cell of a 128 by 128 layer, so the fill with 2 must
  // reach the end.
  EXPECT_EQ(m.u8(ptr(m, 0x507D5C) + 128 * 128 - 1).value(), 2);
  // One draw per cell: the object map holds the draws AND 3.
  u32 s = seed;
  const u32 objects = ptr(m, ov_core::memory_map::kObjectMap);
  // The generator is stepped for each cell, but only the first 64 cells and the last one are
  // compared. The last cell still depends on all the draws before it, so a skipped or repeated
  // draw shows up there.
  for (u32 i = 0; i < ml::kMapCells; ++i) {
    s = ov_core::mission_boot::random_step(s);
    if (i < 64 || i == ml::kMapCells - 1) {
      ASSERT_EQ(m.u8(objects + i).value(), s & 3) << "cell " << i;
    }
  }
  // The stored seed must equal the state after exactly kMapCells steps. Any extra draw by reset,
  // before or after filling the map, would leave a different seed.
  EXPECT_EQ(m.u32(ov_core::memory_map::kRandomSeed).value(), s);
}

// --- Mission file name -------------------------------------------------------------------

struct NameCase {
  const char* label;
  u8 mission;
  // Index of the variant letter, read for mission 9 only: 2 gives the letter C.
  u8 mission9_variant;
  std::array<int, 3> sympathies;  // low bytes toward player 0 of players 1, 2, 3
  const char* expected;
};

TEST(MissionName, DigitsVariantsAndSuffix) {
  // For missions 10, 12 and 17 the lowest sympathy picks the letter, and a tie goes to the earlier
  // one, so 40, 40, 40 gives A. Only the first value is capped: 120, 95, 91 becomes 90, 95, 91 and
  // gives A, where an uncapped 120 would have given C.
  const NameCase cases[] = {
      {"mission 1", 1, 0, {0, 0, 0}, "\\World\\monde01.ETA"},
      {"mission 25", 25, 0, {0, 0, 0}, "\\World\\monde25.ETA"},
      {"mission 9, variant C", 9, 2, {0, 0, 0}, "\\World\\monde09C.ETA"},
      {"mission 10, a' = b = c", 10, 0, {40, 40, 40}, "\\World\\monde10A.ETA"},
      {"mission 10, c one below a' and b", 10, 0, {40, 40, 39}, "\\World\\monde10C.ETA"},
      {"mission 12, b below a'", 12, 0, {40, 30, 35}, "\\World\\monde12B.ETA"},
      {"mission 17, a above 90 counts as 90", 17, 0, {120, 95, 91}, "\\World\\monde17A.ETA"},
      {"mission 17, sympathy -20 is signed", 17, 0, {50, 50, -20}, "\\World\\monde17C.ETA"},
  };
  for (const NameCase& c : cases) {
    // A fresh image for each case keeps the variant byte and the sympathies of one case out of the
    // next.
    MemoriaJogo m = ov_test::mission_ready_image();
    ASSERT_TRUE(m.set_u8(ov_core::memory_map::kMission9Variant, c.mission9_variant));
    const u32 records = ptr(m, ov_core::memory_map::kPlayerRecordsCurrent);
    for (u32 p = 1; p <= 3; ++p) {
      // The mask stores only the low byte, so -20 becomes 0x00EC. The name code must sign-extend
      // that byte itself: read as 236 it would not be the lowest of 50, 50 and 236, and the
      // expected C would not come out.
      ASSERT_TRUE(m.set_u16(records + 20 * p + 12, static_cast<u16>(c.sympathies[p - 1] & 0xFF)));
    }
    const auto name = ml::mission_name(m, c.mission);
    ASSERT_TRUE(name) << c.label << ": " << name.error().display();
    EXPECT_EQ(*name, c.expected) << c.label;
  }
}

TEST(MissionName, RefusesABadPrefixAndVariantByte) {
  MemoriaJogo m = ov_test::mission_ready_image();
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kMission9Variant, 4));
  // Refusals are compared as complete text, routine name and address included, so rewording an
  // error or moving its address breaks these tests. A success is shown as "ok".
  EXPECT_EQ(ov_test::shown(ml::mission_name(m, 9)), "MakeMissionName variant table at 0x46c243");
  EXPECT_EQ(ov_test::shown(ml::mission_name(m, 8)), "ok") << "only mission 9 reads the variant byte";
  // Writing a terminator at index 13 damages the prefix for good in this image. The load check
  // further down relies on that damage still being there.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kNamePrefix + 13, 0));  // 13 characters
  EXPECT_EQ(ov_test::shown(ml::mission_name(m, 1)), "MakeMissionName prefix at 0x46c1b8");
  // MissionLoad checks the name before anything else.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kMissionNumber, 1));
  // The whole image is copied so that the comparison after the failed load proves that nothing was
  // written. If the name were checked after the reset, the image would already have changed when
  // the error came back.
  const MemoriaJogo before = m;
  EXPECT_EQ(ov_test::shown(ml::load(m, std::nullopt, {})), "MakeMissionName prefix at 0x46c1b8");
  EXPECT_TRUE(m == before);
}

TEST(MissionLoad, WithoutStageOnlyResets) {
  MemoriaJogo m = ov_test::mission_ready_image();
  // A non-zero value is planted so that the 0 expected below must come from the load.
  ASSERT_TRUE(m.set_u32(ov_core::memory_map::kWord4E1D1C, 7));
  const auto r = ml::load(m, std::nullopt, {});
  ASSERT_TRUE(r) << r.error().display();
  // The result has two layers: the outer one says whether the load succeeded, the inner optional
  // whether a stage was read. Loading with no stage is a success with an empty optional, and the
  // 0xFFFF below is the mark that reset leaves.
  EXPECT_FALSE(r->has_value());
  EXPECT_EQ(m.u32(ov_core::memory_map::kWord4E1D1C).value(), 0u);
  EXPECT_EQ(m.u16(ov_core::memory_map::kOtherLiving).value(), 0xFFFF);
}

// --- Reader ---------------------------------------------------------------------------------

TEST(StageReader, FailsAtTheEndAndKeepsItsCursor) {
  MemoriaJogo m = ov_test::mission_ready_image();
  // Five bytes are enough for each case: the word takes two and leaves three, so reading or
  // skipping four must fail, and reading three then empties the reader.
  const Bytes bytes = {1, 2, 3, 4, 5};
  ml::Reader r(bytes);
  EXPECT_EQ(r.word().value(), 0x0201);
  EXPECT_EQ(ov_test::shown(r.read(m, 0x4E1D1C, 4)), "MissionLoad truncated ETA at 0x458461");
  // A failed read must not move the cursor. It stays at 2, which is why the later read of three
  // bytes still finds 3, 4 and 5.
  EXPECT_EQ(r.cursor(), 2u);
  EXPECT_EQ(ov_test::shown(r.skip(4)), "MissionLoad truncated ETA at 0x458461");
  ASSERT_TRUE(r.read(m, 0x4E1D1C, 3));
  // Only three bytes were written, so the mask leaves out the fourth, which still holds what the
  // image had there. The bytes 3, 4, 5 read as a little-endian number give 0x050403.
  EXPECT_EQ(m.u32(ov_core::memory_map::kWord4E1D1C).value() & 0xFFFFFF, 0x050403u);
  EXPECT_EQ(r.remaining(), 0u);
}

// --- Unit block --------------------------------------------------------------------------------

// The unit block alone: u16 count, u16 size, then the entries.
Bytes unit_block(const std::vector<std::pair<u16, Bytes>>& entries, u16 size = 784,
                 std::optional<u16> count = std::nullopt) {
  Bytes out;
  // A given count replaces the true number of entries, which lets a test announce more units than
  // the block holds.
  ov_core::le::append_u16(out, count ? *count : static_cast<u16>(entries.size()));
  ov_core::le::append_u16(out, size);
  for (const auto& [slot, record] : entries) {
    ov_core::le::append_u16(out, slot);
    // In the file a record is split: its first 140 bytes, then 512 bytes that do not belong to it,
    // then the rest. Record byte 200 therefore sits 2 + 512 + 200 = 714 bytes into the entry. The
    // filler 0xCC makes a wrong split visible, and the record must have at least 140 bytes.
    out.insert(out.end(), record.begin(), record.begin() + 140);
    out.insert(out.end(), 512, 0xCC);
    out.insert(out.end(), record.begin() + 140, record.end());
  }
  return out;
}

TEST(LoadEngin, StateZeroEntriesAreCopiedWithoutSetUp) {
  MemoriaJogo m = ov_test::mission_ready_image();
  ASSERT_TRUE(ml::reset(m));
  // The last argument is the state. With 0 the entry is copied as it stands, and the type set-up
  // that would fill in hit points is skipped.
  Bytes a = ov_test::stage_unit_record(1, 3, cell_of(5, 5), 0);
  // Both entries carry 9 at +189 while slots 0 and 1 are given 7, so the checks below can tell
  // which slot had the byte cleared.
  a[189] = 9;
  a[200] = 0x5A;  // a byte from the second part of the entry
  Bytes b = ov_test::stage_unit_record(2, 4, cell_of(6, 5), 0);
  b[189] = 9;
  // Listed out of slot order: entry 0 goes to slot 799, entry 1 to slot 3.
  ASSERT_TRUE(m.set_u8(unit_at(m, 0) + 189, 7));
  ASSERT_TRUE(m.set_u8(unit_at(m, 1) + 189, 7));
  const Bytes block = unit_block({{799, a}, {3, b}});
  ml::Reader r(block);
  const auto n = ml::units(m, r);
  ASSERT_TRUE(n) << n.error().display();
  EXPECT_EQ(*n, 2);
  // The cursor at the end of the block shows that the 512 bytes between the two parts of each
  // entry were consumed as well.
  EXPECT_EQ(r.cursor(), block.size());
  EXPECT_EQ(m.u8(unit_at(m, 799) + 1).value(), 3);
  EXPECT_EQ(m.u8(unit_at(m, 799) + 200).value(), 0x5A);
  EXPECT_EQ(m.get(unit_at(m, 799), ov_core::unit::kHitPoints).value(), 0) << "no type set-up for state 0";
  // Legacy behaviour: +189 is cleared in the slot at the entry's position in
  // the file (slots 0 and 1), not in the entry's own slot.
  EXPECT_EQ(m.u8(unit_at(m, 0) + 189).value(), 0);
  EXPECT_EQ(m.u8(unit_at(m, 1) + 189).value(), 0);
  EXPECT_EQ(m.u8(unit_at(m, 799) + 189).value(), 9);
  EXPECT_EQ(m.u8(unit_at(m, 3) + 189).value(), 9);
  EXPECT_EQ(m.u16(0x508B28).value(), 0);
  // The value is four bytes of 0x32, so each of the four holds 50.
  EXPECT_EQ(m.u32(ov_core::memory_map::kTheftChance).value(), 0x32323232u);
}

TEST(LoadEngin, RefusesBadHeadsAndIndices) {
  // State 0 keeps the type set-up out of these cases, so an error can only come from the head, the
  // slot index or the length.
  const Bytes idle = ov_test::stage_unit_record(0, 0, cell_of(5, 5), 0);
  struct Case {
    const char* label;
    Bytes block;
    const char* error;
  };
  // The oversized count comes with no entries, so the header error also shows that the head is
  // checked before any entry is read; otherwise the block would be reported as truncated. In the
  // last case the first entry is complete and the reader runs out at the second one's slot number.
  const Case cases[] = {
      {"801 units", unit_block({}, 784, 801), "LoadEngin header at 0x46acca"},
      {"entry size 783", unit_block({}, 783), "LoadEngin header at 0x46acca"},
      {"count 0 still needs size 784", unit_block({}, 0), "LoadEngin header at 0x46acca"},
      {"slot 800", unit_block({{800, idle}}), "LoadEngin index at 0x46ad24"},
      {"slot 0xFFFF", unit_block({{0xFFFF, idle}}), "LoadEngin index at 0x46ad24"},
      {"one entry short", unit_block({{1, idle}}, 784, 2), "MissionLoad truncated ETA at 0x458461"},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = ov_test::mission_ready_image();
    ml::Reader r(c.block);
    EXPECT_EQ(ov_test::shown(ml::units(m, r)), c.error) << c.label;
  }
  // Slot 799 and a count of 800 are accepted.
  MemoriaJogo m = ov_test::mission_ready_image();
  std::vector<std::pair<u16, Bytes>> many;
  // The slots run downwards, so entry 0 goes to slot 799 and entry 799 to slot 0. Both ends of the
  // index range are accepted in one block of the largest allowed count.
  for (u16 i = 0; i < 800; ++i) many.emplace_back(static_cast<u16>(799 - i), idle);
  const Bytes block = unit_block(many);
  ml::Reader r(block);
  EXPECT_EQ(ov_test::shown(ml::units(m, r)), "ok");
}

TEST(LoadEngin, SetsUpLiveUnitsWithTheirCharacteristics) {
  MemoriaJogo m = ov_test::mission_ready_image();
  ASSERT_TRUE(ml::reset(m));
  Bytes dirty = ov_test::stage_unit_record(1, 0, cell_of(5, 5));
  // These two fields are set in the stage record on purpose: the set-up must overwrite them with 0
  // and not keep what the file says.
  dirty[245] = 9;  // sight bonus
  dirty[220] = 6;  // effect flags
  // Each entry covers one rule. Owner 2 with type 16 must become 0, owner 1 with type 22 must
  // become 4, types 4 and 14 receive different charges, and the last entry has state 14 in place
  // of the default live state.
  const Bytes block = unit_block({{0, dirty},
                                  {1, ov_test::stage_unit_record(2, 16, cell_of(7, 5))},
                                  {2, ov_test::stage_unit_record(1, 22, cell_of(9, 5))},
                                  {3, ov_test::stage_unit_record(0, 4, cell_of(11, 5))},
                                  {4, ov_test::stage_unit_record(3, 14, cell_of(13, 5))},
                                  {5, ov_test::stage_unit_record(0, 9, cell_of(15, 5), 14)}});
  ml::Reader r(block);
  ASSERT_EQ(ov_test::shown(ml::units(m, r)), "ok");
  const u32 t0 = ov_core::memory_map::unit_type_record(0);
  const u32 u0 = unit_at(m, 0);
  EXPECT_EQ(m.get(u0, ov_core::unit::kHitPoints).value(), 100);
  // Sight and range are compared with the low byte of the type's value only, while reload is
  // compared whole.
  EXPECT_EQ(m.get(u0, ov_core::unit::kSightRadius).value(), m.get(t0, ov_core::unit_type::kSightRadius).value() & 0xFF);
  EXPECT_EQ(m.get(u0, ov_core::unit::kRange).value(), m.get(t0, ov_core::unit_type::kRange).value() & 0xFF);
  EXPECT_EQ(m.get(u0, ov_core::unit::kReload).value(), m.get(t0, ov_core::unit_type::kReload).value());
  EXPECT_EQ(m.u8(u0 + 152).value(), 2) << "speed from the characteristics table";
  EXPECT_EQ(m.get(u0, ov_core::unit::kSightBonus).value(), 0);
  EXPECT_EQ(m.get(u0, ov_core::unit::kEffects).value(), 0);
  EXPECT_EQ(m.get(u0, ov_core::unit::kSelectionGroup).value(), 255);
  EXPECT_EQ(m.get(u0, ov_core::unit::kSound).value(), 0xFFFFFFFFu);
  EXPECT_EQ(m.get(u0, ov_core::unit::kGroup).value(), 0xFFFFFFFFu);
  EXPECT_EQ(m.get(u0, ov_core::unit::kOrderFrame).value(), 0u);
  EXPECT_EQ(m.get(u0, ov_core::unit::kOwner).value(), 1);
  // By type: 16 belongs to player 0, 20 to 24 to the monsters, 4 and 14 get
  // their +218 value.
  EXPECT_EQ(m.get(unit_at(m, 1), ov_core::unit::kOwner).value(), 0);
  EXPECT_EQ(m.get(unit_at(m, 1), ov_core::unit::kCharge).value(), 0);
  EXPECT_EQ(m.get(unit_at(m, 2), ov_core::unit::kOwner).value(), 4);
  EXPECT_EQ(m.get(unit_at(m, 3), ov_core::unit::kCharge).value(), 10);
  EXPECT_EQ(m.get(unit_at(m, 4), ov_core::unit::kCharge).value(), 0);
  // Type 14 has its charge set but keeps the owner from the file, unlike types 16 and 22 above.
  EXPECT_EQ(m.get(unit_at(m, 4), ov_core::unit::kOwner).value(), 3);
  EXPECT_EQ(m.get(unit_at(m, 5), ov_core::unit::kPlaced).value(), 0) << "state 14 is off the map";
  EXPECT_EQ(m.get(unit_at(m, 0), ov_core::unit::kPlaced).value(), 1);

  // A type of 26 or more is refused after the characteristics were written.
  MemoriaJogo bad = ov_test::mission_ready_image();
  // Slot 7 is a valid index and the head is correct, so only the type can cause the refusal. Type
  // 25 is the last one accepted.
  const Bytes odd = unit_block({{7, ov_test::stage_unit_record(0, 26, cell_of(5, 5))}});
  ml::Reader rb(odd);
  EXPECT_EQ(ov_test::shown(ml::units(bad, rb)), "LoadEngin type at 0x46adad");
}

// --- Load tail ---------------------------------------------------------------------------------

TEST(MissionTail, TechnologyBagsFollowTheTable) {
  MemoriaJogo m = ov_test::mission_ready_image();
  const u32 p = 2;
  // Each player has a row of 26 flags, one per unit type. Player 2 is given types 1 and 8 only,
  // and these are the values expected in the bag of structure type 1.
  for (u32 t = 0; t < 26; ++t)
    ASSERT_TRUE(m.set_u8(ov_core::memory_map::kUnitTechnology + 26 * p + t, t == 1 || t == 8 ? 1 : 0));
  // All five spells are offered, but 1 and 3 are already known. The bag of structure type 6 must
  // therefore list 0, 2 and 4.
  for (u32 s = 0; s < 5; ++s) ASSERT_TRUE(m.set_u8(ov_core::memory_map::kOfferedSpells + 5 * p + s, 1));
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kKnownSpells + 5 * p + 1, 1));
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kKnownSpells + 5 * p + 3, 1));

  struct Case {
    u8 type;
    bool type20_available;
    u16 capacity;
    std::vector<std::pair<u8, u16>> entries;
  };
  // An entry is a code and a value: code 6 carries a unit type, and the spells use code 4. Types
  // 2, 3 and 15 can end up with an empty bag and still get their capacity, so the capacity does
  // not depend on what is available.
  const Case cases[] = {
      {1, false, 4, {{6, 1}, {6, 8}}},
      {2, false, 4, {}},
      {3, false, 3, {}},
      {6, false, 5, {{4, 0}, {4, 2}, {4, 4}}},
      {15, false, 2, {}},
      {15, true, 2, {{3, 20}}},
      {20, false, 2, {{4, 5}}},
  };
  for (const Case& c : cases) {
    // The flag is written for each case, off as well as on, because the cases share one image.
    // Type 15 appears twice to show that its only entry depends on this flag.
    ASSERT_TRUE(m.set_u8(ov_core::memory_map::kStructureTechnology + 22 * p + 20, c.type20_available ? 1 : 0));
    const u32 bag = tb::technology_bag(p, c.type);
    // A count left over from an earlier fill must be replaced. If entries were appended to it,
    // type 1 would end with 11 entries where 2 are expected.
    ASSERT_TRUE(m.set_u16(bag, 9));  // stale count
    ASSERT_TRUE(tb::technology(m, p, c.type));
    EXPECT_EQ(m.get(bag, ov_core::bag::kCapacity).value(), c.capacity) << int{c.type};
    ASSERT_EQ(m.get(bag, ov_core::bag::kCount).value(), c.entries.size()) << int{c.type};
    // The load equals the number of entries, so each entry adds 1 to it.
    EXPECT_EQ(m.get(bag, ov_core::bag::kLoad).value(), c.entries.size());
    for (u32 i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(m.u8(bag + ov_core::bag::kCodes.offset + i).value(), c.entries[i].first)
          << int{c.type} << " entry " << i;
      // Codes are single bytes and values are u16, in two parallel arrays, so entry i is at +i in
      // the first and at +2 * i in the second.
      EXPECT_EQ(m.u16(bag + ov_core::bag::kValues.offset + 2 * i).value(), c.entries[i].second)
          << int{c.type} << " entry " << i;
    }
  }
  // Player 4 and structure type 7 change nothing.
  const MemoriaJogo before = m;
  ASSERT_TRUE(tb::technology(m, 4, 1));
  ASSERT_TRUE(tb::technology(m, p, 7));
  EXPECT_TRUE(m == before);
}

// A structure slot planted with the given bag (capacity, then (code, value)
// in places 0, 1, ...) and no count.
void plant_bag(MemoriaJogo& m, u32 s, u8 type, u16 capacity, const std::vector<std::pair<u8, u16>>& entries) {
  // A fatal assertion in this helper ends only the helper. The calling test goes on, possibly with
  // a half-written slot, but is still reported as failed.
  const u32 rec = ov_core::memory_map::structure_record(s).value();
  ASSERT_TRUE(m.put(rec, ov_core::structure::kType, type));
  // Any non-zero status marks the slot as used for these tests. The counting test below sets it
  // back to 0 to make a slot empty.
  ASSERT_TRUE(m.put(rec, ov_core::structure::kStatus, 5));
  // The count stays 0 even when entries are planted, so a test that finds an occupant proves that
  // the capacity is walked and not the count.
  ASSERT_TRUE(m.set_u16(rec + ov_core::structure::kBag.offset + ov_core::bag::kCount.offset, 0));
  ASSERT_TRUE(m.set_u16(rec + ov_core::structure::kBag.offset + ov_core::bag::kCapacity.offset, capacity));
  // The tests reuse the same slot, so the codes of all 30 places are cleared first. Old values may
  // remain, because a place with code 0 is not read as an occupant. Callers must pass no more than
  // 30 entries.
  for (u32 i = 0; i < 30; ++i)
    ASSERT_TRUE(m.set_u8(rec + ov_core::structure::kBag.offset + ov_core::bag::kCodes.offset + i, 0));
  for (u32 i = 0; i < entries.size(); ++i) {
    ASSERT_TRUE(m.set_u8(rec + ov_core::structure::kBag.offset + ov_core::bag::kCodes.offset + i, entries[i].first));
    ASSERT_TRUE(
        m.set_u16(rec + ov_core::structure::kBag.offset + ov_core::bag::kValues.offset + 2 * i, entries[i].second));
  }
}

TEST(MissionTail, InhabitedWalksTheCapacityAndChecksIndices) {
  MemoriaJogo m = ov_test::mission_ready_image();
  // The byte at +1 is the unit's type. Units 10, 11 and 12 get types 9, 12 and 0, which the cases
  // below refer to by unit index.
  ASSERT_TRUE(m.set_u8(unit_at(m, 10) + 1, 9));
  ASSERT_TRUE(m.set_u8(unit_at(m, 11) + 1, 12));
  ASSERT_TRUE(m.set_u8(unit_at(m, 12) + 1, 0));
  struct Case {
    const char* label;
    u8 type;
    u16 capacity;
    std::vector<std::pair<u8, u16>> entries;
    const char* expected;  // "true", "false" or the error
  };
  // A place counts when its code is 1 and its unit's type suits the structure. In the two-unit
  // house the type 12 unit is passed over and the walk goes on to the type 0 unit, which does not
  // count in structure type 5. The bounds are 30 places and unit 799, and going past either is an
  // error, not false.
  const Case cases[] = {
      {"count 0, capacity 3, a type-9 unit", 1, 3, {{1, 10}}, "true"},
      {"capacity 0 hides the unit", 1, 0, {{1, 10}}, "false"},
      {"code 2 is no occupant", 1, 3, {{2, 10}}, "false"},
      {"type 12 unit in a house", 2, 2, {{1, 11}}, "false"},
      {"type 0 unit in a house", 2, 2, {{1, 11}, {1, 12}}, "true"},
      {"type 0 unit elsewhere", 5, 2, {{1, 12}}, "false"},
      {"capacity 31", 1, 31, {}, "BatimentEstHabiter Bag capacity at 0x41a5b8"},
      {"unit 800", 1, 1, {{1, 800}}, "BatimentEstHabiter unit index at 0x44724a"},
      {"unit 0xFFFF", 1, 1, {{1, 0xFFFF}}, "BatimentEstHabiter unit index at 0x44724a"},
  };
  for (const Case& c : cases) {
    plant_bag(m, 40, c.type, c.capacity, c.entries);
    const auto r = mt::inhabited(m, 40);
    // The three outcomes, true, false and an error, are turned into text so that one expected
    // column can hold them all.
    EXPECT_EQ(r ? (*r ? "true" : "false") : r.error().display(), c.expected) << c.label;
  }
}

TEST(MissionTail, HabitableWallsGetTheirWordWithoutSight) {
  MemoriaJogo m = ov_test::mission_ready_image();
  for (const u8 type : std::array<u8, 3>{9, 12, 17}) {
    plant_bag(m, 41, type, 0, {});
    ASSERT_TRUE(m.put(ov_core::memory_map::structure_record(41).value(), ov_core::structure::kOwner, 1));
    // The word is zeroed in each round, so that the 200 must be written again for each type and
    // cannot be left from the round before.
    ASSERT_TRUE(m.set_u16(ov_core::memory_map::structure_record(41).value() + 132, 0));
    // The expected image is a copy with only the +132 word changed. Comparing whole images
    // afterwards catches any other write, wherever it lands.
    MemoriaJogo expected = m;
    ASSERT_TRUE(expected.set_u16(ov_core::memory_map::structure_record(41).value() + 132, 200));
    ASSERT_TRUE(mt::habitable(m, 41)) << int{type};
    EXPECT_TRUE(m == expected) << "only +132 changes: no technology row, no sight disc";
  }
  // Type 22 is just past the last structure type, 21, and is refused with an error.
  plant_bag(m, 41, 22, 0, {});
  EXPECT_EQ(ov_test::shown(mt::habitable(m, 41)), "BatimentHabitable type at 0x41cd62");
}

TEST(MissionTail, CountsStructuresAndRestoresRelations) {
  MemoriaJogo m = ov_test::mission_ready_image();
  ASSERT_TRUE(ml::reset(m));
  // Each pair is owner, then type, for slots 100 to 105. Slot 103 has owner 200, which is no
  // player, so its type 22 goes unnoticed until the end of the test, where player 2 becomes its
  // owner.
  const std::array<std::pair<u8, u8>, 6> planted = {{{0, 3}, {0, 3}, {1, 18}, {200, 22}, {3, 21}, {0, 5}}};
  for (u32 s = 0; s < planted.size(); ++s) {
    plant_bag(m, 100 + s, planted[s].second, 0, {});
    ASSERT_TRUE(
        m.put(ov_core::memory_map::structure_record(100 + s).value(), ov_core::structure::kOwner, planted[s].first));
  }
  ASSERT_TRUE(m.put(ov_core::memory_map::structure_record(105).value(), ov_core::structure::kStatus,
                    0));  // an empty slot is not counted
  // The tail must copy the stored player records over the current ones. Marks are placed in two
  // different records, the second in the last word of player 3's 20 bytes, so that a copy cut
  // short is noticed.
  const u32 stored = ptr(m, ov_core::memory_map::kPlayerRecordsStored);
  ASSERT_TRUE(m.set_u8(stored + 20 * 2 + 6, 0x0B));
  ASSERT_TRUE(m.set_u16(stored + 20 * 3 + 18, 0xFFEC));
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kBestUnits + 38, 0x1234));

  ASSERT_TRUE(mt::load_tail(m)) << ov_test::shown(mt::load_tail(m));

  // The counts form rows of 22 bytes, one row per player and one byte per structure type. Offset 3
  // is player 0's type 3, and 66 + 21 is type 21 in the row of player 3.
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureHeader + 3).value(), 2);
  // Slot 105 has type 5 but status 0, so the count for that type stays at 0.
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureHeader + 5).value(), 0);
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureHeader + 22 + 18).value(), 1);
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureHeader + 66 + 21).value(), 1);
  EXPECT_EQ(m.u16(ov_core::memory_map::kPlayerBuildCounters).value(), 2);
  EXPECT_EQ(m.u8(ov_core::memory_map::kType18Counts + 1).value(), 1);
  const u32 current = ptr(m, ov_core::memory_map::kPlayerRecordsCurrent);
  EXPECT_EQ(m.u8(current + 20 * 2 + 6).value(), 0x0B);
  EXPECT_EQ(m.u16(current + 20 * 3 + 18).value(), 0xFFEC);
  EXPECT_EQ(m.u16(ov_core::memory_map::kStoredBestUnits + 38).value(), 0x1234);

  // The same type-22 structure owned by a player fails the tail.
  ASSERT_TRUE(m.put(ov_core::memory_map::structure_record(103).value(), ov_core::structure::kOwner, 2));
  EXPECT_EQ(ov_test::shown(mt::load_tail(m)), "BatimentInitCave type at 0x4191bf");
}

TEST(MissionTail, StructureCountsAreBytesThatWrap) {
  // Legacy behaviour: the per-type count is a byte, so 257 type-3 structures
  // of one player count as 1, and the u16 cave count copies that byte.
  MemoriaJogo m = ov_test::mission_ready_image();
  ASSERT_TRUE(ml::reset(m));
  // A byte holds 256 values, so structure 256 brings the count back to 0 and structure 257 makes
  // it 1.
  for (u32 s = 0; s < 257; ++s) {
    plant_bag(m, s, 3, 0, {});
    ASSERT_TRUE(m.put(ov_core::memory_map::structure_record(s).value(), ov_core::structure::kOwner, 1));
  }
  ASSERT_TRUE(mt::load_tail(m)) << ov_test::shown(mt::load_tail(m));
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureHeader + 22 + 3).value(), 1);
  // Player 1's counters start 6 bytes in. The field is wide enough for 257, so the 1 shows that
  // the wrapped byte was copied and the structures were not counted afresh.
  EXPECT_EQ(m.u16(ov_core::memory_map::kPlayerBuildCounters + 6).value(), 1);
}

TEST(MissionTail, MarketReset) {
  MemoriaJogo m = ov_test::mission_ready_image();
  for (u32 p = 0; p < 4; ++p) {
    // Non-zero values are planted for all four players, so the zeros checked for these two fields
    // must come from the reset.
    ASSERT_TRUE(m.set_u8(ov_core::memory_map::kTradeState + p, 3));
    ASSERT_TRUE(m.set_u16(ov_core::memory_map::kMarketCount + 2 * p, 17));
  }
  ASSERT_TRUE(mt::market_reset(m));
  for (u32 p = 0; p < 4; ++p) {
    EXPECT_EQ(m.u8(ov_core::memory_map::kTradeState + p).value(), 0);
    EXPECT_EQ(m.u16(ov_core::memory_map::kAcceptance + 2 * p).value(), 0);
    // The reset value is 255 because 0 is itself a player number.
    EXPECT_EQ(m.u8(ov_core::memory_map::kContactPlayer + p).value(), 255);
    // This flag starts at 1, unlike the zeros around it, so clearing the whole market area would
    // not be a correct reset.
    EXPECT_EQ(m.u8(ov_core::memory_map::kSubmitted + p).value(), 1);
    EXPECT_EQ(m.u8(ov_core::memory_map::kOwnContact + p).value(), 0);
    EXPECT_EQ(m.u16(ov_core::memory_map::kProposalCount + 2 * p).value(), 0);
    EXPECT_EQ(m.u16(ov_core::memory_map::kMarketCount + 2 * p).value(), 0);
  }
}

// --- MissionLoad of whole stages ------------------------------------------------------------

namespace full {

ov_core::mission_ini::MissionIni monsters() {
  return ov_core::mission_ini::MissionIni::parse(ov_core::ByteView(ov_test::monstre_ini(ov_test::sample_monsters())));
}

// MissionLoad of the stage on the synthetic CD's start state; fails the test
// on an error.
MemoriaJogo loaded(const Bytes& stage, ml::Loaded* out = nullptr) {
  // The checks here are EXPECT because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one. After a failed load the image is still returned, in the
  // state the load left it.
  MemoriaJogo m = ov_test::mission_ready_image();
  const auto r = ml::load(m, ov_core::ByteView(stage), monsters());
  EXPECT_TRUE(r) << (r ? "" : r.error().display());
  // The first test is for success, the second for a stage having been read. If either is missing,
  // the caller's structure stays as it was.
  if (r && *r && out != nullptr) *out = **r;
  return m;
}

TEST(MissionLoadStage, ReadsEveryBlockIntoTheImage) {
  ov_test::StageFile s = ov_test::synthetic_stage();
  // Two players get different view origins, so the 5 and 6 checked below prove that the local
  // player's entry was chosen.
  s.view_origin(0, 5, 6).view_origin(1, 40, 41);
  const Bytes bytes = s.bytes();
  ml::Loaded info;
  const MemoriaJogo m = loaded(bytes, &info);
  EXPECT_EQ(info.structures, 6);
  EXPECT_EQ(info.units, 7);
  // With nothing after the last block, the load must consume the stage to its final byte.
  EXPECT_EQ(info.consumed, bytes.size());
  // Map size and the local player's view origin.
  EXPECT_EQ(m.u16(ov_core::memory_map::kMapWidth).value(), 64);
  EXPECT_EQ(m.u16(ov_core::memory_map::kMapHeight).value(), 64);
  EXPECT_EQ(m.u16(ov_core::memory_map::kOriginX).value(), 5);
  EXPECT_EQ(m.u16(ov_core::memory_map::kOriginY).value(), 6);
  // Layers: the ridge, its tiles, and the sack cells (class 54 -> 66, object 1).
  EXPECT_EQ(m.u8(ptr(m, ov_core::memory_map::kCollisionMap) + cell_of(30, 25)).value(), 1);
  // Terrain words take two bytes per cell, so the cell index is doubled here, while the collision,
  // class and object layers use it directly.
  EXPECT_EQ(m.u16(ptr(m, ov_core::memory_map::kTerrainWords) + 2 * cell_of(30, 25)).value(), 3);
  EXPECT_EQ(m.u8(ptr(m, ov_core::memory_map::kClassMap) + cell_of(41, 40)).value(), 66);
  EXPECT_EQ(m.u8(ptr(m, ov_core::memory_map::kObjectMap) + cell_of(41, 40)).value(), 1);
  // Starting resources: kind 1 of player 0, both amounts.
  const u32 entry = ov_core::memory_map::kPlayerStock + 8;
  // Stock entries are 8 bytes and each player has 32, so +8 is kind 1 of player 0 and 32 + 16 + 2
  // is the second word of kind 2 of player 1.
  EXPECT_EQ(m.u16(entry).value(), 500);
  EXPECT_EQ(m.u16(entry + ov_core::stock::kAmount.offset).value(), 500);
  EXPECT_EQ(m.u16(ov_core::memory_map::kPlayerStock + 32 + 2).value(), 250) << "kind 0 of player 1";
  EXPECT_EQ(m.u16(ov_core::memory_map::kPlayerStock + 32 + 16 + 2).value(), 350) << "kind 2 of player 1";
  // Structures in their slots.
  EXPECT_EQ(m.get(ov_core::memory_map::structure_record(3).value(), ov_core::structure::kType).value(), 16);
  EXPECT_EQ(m.get(ov_core::memory_map::structure_record(3).value(), ov_core::structure::kCell).value(), cell_of(12, 4));
  EXPECT_EQ(m.get(ov_core::memory_map::structure_record(11).value(), ov_core::structure::kOwner).value(), 1);
  // Structures are stored by the slot number in the stage and not packed together, so unused
  // numbers between them stay empty.
  EXPECT_EQ(m.get(ov_core::memory_map::structure_record(4).value(), ov_core::structure::kStatus).value(), 0)
      << "slot 4 is not in the stage";
  // Units with their characteristics set up.
  const u32 u0 = unit_at(m, 0);
  const u32 type0 = ov_core::memory_map::unit_type_record(0);
  EXPECT_EQ(m.get(u0, ov_core::unit::kType).value(), 0);
  EXPECT_EQ(m.get(u0, ov_core::unit::kHitPoints).value(), 100);
  EXPECT_EQ(m.get(u0, ov_core::unit::kSightRadius).value(),
            m.get(type0, ov_core::unit_type::kSightRadius).value() & 0xFF);
  EXPECT_EQ(m.get(u0, ov_core::unit::kRange).value(), m.get(type0, ov_core::unit_type::kRange).value() & 0xFF);
  EXPECT_EQ(m.get(u0, ov_core::unit::kReload).value(), m.get(type0, ov_core::unit_type::kReload).value());
  EXPECT_EQ(m.u8(u0 + 152).value(), 2) << "speed from the characteristics table";
  EXPECT_EQ(m.get(u0, ov_core::unit::kSound).value(), 0xFFFFFFFFu);
  EXPECT_EQ(m.get(u0, ov_core::unit::kGroup).value(), 0xFFFFFFFFu);
  EXPECT_EQ(m.get(u0, ov_core::unit::kPlaced).value(), 1);
  EXPECT_EQ(m.get(unit_at(m, 6), ov_core::unit::kPlaced).value(), 0) << "the housed unit (state 14) is off the map";
  EXPECT_EQ(m.get(unit_at(m, 7), ov_core::unit::kState).value(), 0) << "no computer unit in MONDE01";
  // Mines, the tail's structure counts, the market.
  EXPECT_EQ(m.u16(ov_core::memory_map::kMines).value(), cell_of(20, 20));
  // Offset 16 in player 0's row counts the type 16 structure checked in slot 3 above.
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureHeader + 16).value(), 1);
  EXPECT_EQ(m.u8(ov_core::memory_map::kStructureHeader + 22 + 2).value(), 1);
  // Both houses are present, but only the one with an occupant goes through the set-up that fills
  // the technology bag. Its capacity of 4 is the one the bag test above expects for type 2.
  EXPECT_EQ(m.get(tb::technology_bag(0, 2), ov_core::bag::kCapacity).value(), 4) << "the inhabited house was set up";
  EXPECT_EQ(m.get(tb::technology_bag(1, 2), ov_core::bag::kCapacity).value(), 0) << "the empty house was not";
  EXPECT_EQ(m.u8(ov_core::memory_map::kContactPlayer + 3).value(), 255);
  EXPECT_EQ(m.u32(ov_core::memory_map::kWord4E1D1C).value(), 0u);
}

TEST(MissionLoadStage, SameFilesGiveTheSameImage) {
  const Bytes stage = ov_test::synthetic_stage_live().bytes();
  const MemoriaJogo a = loaded(stage);
  const MemoriaJogo b = loaded(stage);
  EXPECT_TRUE(a == b);
  // Without this check the comparison above would also pass if the load changed nothing at all.
  EXPECT_FALSE(a == ov_test::mission_ready_image());
  // Another player's view origin and bytes after the last block change nothing.
  ov_test::StageFile other = ov_test::synthetic_stage_live();
  other.view_origin(2, 11, 12).trailer(Bytes(100, 0x77));
  ml::Loaded info;
  EXPECT_TRUE(loaded(other.bytes(), &info) == a);
  // The consumed size must match the stage without the 100 extra bytes, which shows that the load
  // stops after its last block.
  EXPECT_EQ(info.consumed, stage.size());
}

TEST(MissionLoadStage, AComputerPlayerWithoutLivingUnitsStartsEliminated) {
  const MemoriaJogo lonely = loaded(ov_test::synthetic_stage().bytes());
  const MemoriaJogo alive = loaded(ov_test::synthetic_stage_live().bytes());
  // Status records are 16 bytes each, so player 1's starts at 0x51A9A0. The two stages are
  // compared on this byte, and the test asks only whether it is zero, not for an exact value.
  constexpr u32 kEliminated = 0x51A990 + 16 * 1;  // AI status record of player 1, +0
  EXPECT_NE(lonely.u8(kEliminated).value(), 0);
  EXPECT_EQ(alive.u8(kEliminated).value(), 0);
}

TEST(MissionLoadStage, AnEmptyUnitBlockLeavesEverySlotEmpty) {
  ov_test::StageFile s;
  // One structure is planted and no unit is added, so the unit block has a count of 0. The load
  // must accept that and leave the slots as reset made them.
  s.structure(0, ov_test::stage_structure_record(0, 1, cell_of(4, 4)));
  const MemoriaJogo m = loaded(s.bytes());
  for (u32 i = 0; i < 800; ++i) ASSERT_EQ(m.get(unit_at(m, i), ov_core::unit::kState).value(), 0) << i;
}

}  // namespace full

}  // namespace

}  // namespace mission_load_test
