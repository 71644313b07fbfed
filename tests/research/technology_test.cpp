/*
 * Checks the routines that reset, grant and look up technologies, research levels and unit
 * bonuses, by running them on a built memory image and reading the tables back. A test plants
 * bytes in a fresh image, passes its arguments in registers, and calls the routine through its
 * name or directly. Successful calls are judged by the changed tables and by the registers, where
 * esp must come back 4 higher as after a return. Refusals are compared as whole errors, text and
 * address together, and several tests also require that a refused call left memory untouched.
 */
#include "research/technology.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "common/session_addresses.hpp"
#include "frame/call_by_name.hpp"
#include "research/research_items.hpp"
#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/fixture.hpp"

namespace technology_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u64;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;
using ov_core::technology::Extended;
namespace tech = ov_core::technology;

// A technology routine by its legacy name, as a dispatcher finds it among the rows.
ov_core::Result<Registers> by_name(MemoriaJogo& mem, std::string_view name, const Registers& in) {
  // The lookup yields null for a name that has no row. That becomes an error here instead of a
  // call through a null pointer, and UnknownNamesAreRefused depends on it.
  const ov_core::frame::RegisterRow* row = ov_core::frame::find_row(tech::register_routines(), name);
  if (row == nullptr) return ov_core::unported(tech::kUnknownRoutine, ov_core::research_items::kRecalculateAddress);
  return row->routine(mem, in);
}

// Player records (22 offer bags of 104 bytes each) in a host block, with the
// table of their addresses beside them.
constexpr u32 kRecords = 0x3000000;
// 22 * 104 = 2288 bytes per player. The offsets used below are whole bags: 728 is bag 7, 832 is
// bag 8 and 1456 is bag 14.
constexpr u32 kRecordSize = 22 * 104;
constexpr u32 kRecordTable = 0x3010000;

// Offer bags are reached through two pointers: the word at kBagBlockTable gives the address table,
// and its entry p gives player p's records. Both must be set before a routine rebuilds an offer.
// The first region runs from 0x496000 to 0x520000 and holds the fixed-address tables the tests
// write.
MemoriaJogo game_image() {
  MemoriaJogo mem = ov_test::image_with({{0x496000, 0x8A000}, {kRecords, 4 * kRecordSize}, {kRecordTable, 16}});
  EXPECT_TRUE(mem.set_u32(ov_core::memory_map::kBagBlockTable, kRecordTable));
  for (u32 p = 0; p < 4; ++p) EXPECT_TRUE(mem.set_u32(kRecordTable + 4 * p, kRecords + kRecordSize * p));
  return mem;
}

// The registers that carry no argument get distinct values, so a routine that swaps or spoils one
// shows up in a whole-register comparison. With esp at 0x1000, a completed call answers 0x1004.
Registers regs(u32 eax = 0, u32 edx = 0, u32 ebx = 0, u32 ecx = 0) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = ebx;
  r.ecx = ecx;
  r.esi = 0x44;
  r.edi = 0x55;
  r.ebp = 0x66;
  r.esp = 0x1000;
  return r;
}

// Bytes +4 to +8 of a 12-byte item. From mission grant the item is given automatically, from
// mission open it can be reached, and marker 255 ends the branch. In these tests kind 1 grants the
// unit type in value, kind 3 a structure type and kind 4 a spell.
struct Invention {
  u8 grant, open, marker, kind, value;
};

// The cost word at +0 is not written. A failing ASSERT leaves this helper but not the test that
// called it, so the test would run on with a half-written item.
void put(MemoriaJogo& mem, u32 branch, u32 index, Invention inv) {
  const u32 a = 0x50817C + 360 * branch + 12 * index;
  ASSERT_TRUE(mem.set_u8(a + 4, inv.grant));
  ASSERT_TRUE(mem.set_u8(a + 5, inv.open));
  ASSERT_TRUE(mem.set_u8(a + 6, inv.marker));
  ASSERT_TRUE(mem.set_u8(a + 7, inv.kind));
  ASSERT_TRUE(mem.set_u8(a + 8, inv.value));
}

// Puts an end marker in the first item of the four branches. A branch without one is walked to its
// thirtieth item and then refused, so tests call this before they fill in the branches they need.
void end_all_branches(MemoriaJogo& mem) {
  for (u32 b = 0; b < 4; ++b) put(mem, b, 0, {100, 0, 255, 0, 0});
}

// One byte per unit type, 26 to a player, so player 2's type 5 is byte 57. The result is
// dereferenced unchecked: the address must lie inside the image.
u8 unit_flag(const MemoriaJogo& mem, u32 p, u32 t) {
  return *mem.u8(ov_core::memory_map::kUnitTechnology + 26 * p + t);
}
u8 structure_flag(const MemoriaJogo& mem, u32 p, u32 t) {
  return *mem.u8(ov_core::memory_map::kStructureTechnology + 22 * p + t);
}
// The first four bytes of a 16-byte research record are the levels. A level counts the inventions
// already passed in that branch, so it is also the index of the next one.
u8 level(const MemoriaJogo& mem, u32 p, u32 b) { return *mem.u8(ov_core::memory_map::kResearch + 16 * p + b); }

// --- RechercheGetEtat --------------------------------------------------------------

TEST(RechercheGetEtat, ConvertsTheResearchStateToExtendedExactly) {
  struct Case {
    double value;
    Extended expected;
  };
  // Extended keeps the leading 1 that a double leaves out, and its exponent bias is 16383 instead
  // of 1023. So 0.75 = 1.5 * 2^-1 has exponent 16382 and mantissa 0xC000000000000000. The largest
  // double has 53 one bits, which leaves 11 zero bits at the bottom. The smallest subnormal,
  // 2^-1074, becomes an ordinary number with exponent 16383 - 1074 = 15309.
  const Case cases[] = {
      {1.0, {16383, 0x8000000000000000ULL}},
      {-2.0, {0x8000 | 16384, 0x8000000000000000ULL}},
      {0.75, {16382, 0xC000000000000000ULL}},
      {0.0, {0, 0}},
      {-0.0, {0x8000, 0}},
      {std::numeric_limits<double>::denorm_min(), {15309, 0x8000000000000000ULL}},
      {std::bit_cast<double>(u64{0x000C000000000000}), {15360, 0xC000000000000000ULL}},
      {std::numeric_limits<double>::max(), {16383 + 1023, 0xFFFFFFFFFFFFF800ULL}},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = game_image();
    // The state is the double at +8 of the record, low word first. Offset 32 is two records on, so
    // these two writes set player 2's state.
    ASSERT_TRUE(mem.set_u32(0x5080FC + 32, static_cast<u32>(std::bit_cast<u64>(c.value))));
    ASSERT_TRUE(mem.set_u32(0x5080FC + 36, static_cast<u32>(std::bit_cast<u64>(c.value) >> 32)));
    // The low byte of 0xAB02 selects player 2 and the rest is ignored. The routine leaves the
    // record offset 16 * 2 = 32 in eax.
    const auto r = tech::research_state(mem, regs(0xAB02, 7));
    ASSERT_TRUE(r) << c.value;
    EXPECT_EQ(r->value, c.expected) << c.value;
    EXPECT_EQ(r->regs.eax, 32u);
    EXPECT_EQ(r->regs.edx, 7u);
    EXPECT_EQ(r->regs.esp, 0x1004u);
  }
}

TEST(RechercheGetEtat, NonFiniteStateIsRefused) {
  // Both infinities and a NaN: an exponent field of all ones is what the routine turns down. Here
  // eax is 0, so the bits go into player 0's record.
  for (const u64 bits : {u64{0x7FF0000000000000}, u64{0xFFF0000000000000}, u64{0x7FF8000000000001}}) {
    MemoriaJogo mem = game_image();
    ASSERT_TRUE(mem.set_u32(0x5080FC, static_cast<u32>(bits)));
    ASSERT_TRUE(mem.set_u32(0x5080FC + 4, static_cast<u32>(bits >> 32)));
    EXPECT_EQ(tech::research_state(mem, regs()).error(),
              EngineError::unported_callee("RechercheGetEtat nonfinite value", 0x4717AA));
  }
}

// --- BonusReset ------------------------------------------------------------------------

TEST(BonusReset, ClearsTheBonusFieldsAndKeepsTheUnreadBytes) {
  MemoriaJogo mem = game_image();
  // Fills the four players' bonuses and one further 18-byte record with 0xAA. A skipped byte then
  // differs from a cleared one, and a loop running one record too far is caught.
  ASSERT_TRUE(mem.write(0x4DFBA0, Bytes(4 * 468 + 18, 0xAA)));
  const auto r = by_name(mem, "BonusReset", regs(9, 8, 7, 6));
  ASSERT_TRUE(r);
  Registers expected = regs(4, 8, 7, 6);
  expected.esp = 0x1004;
  EXPECT_EQ(*r, expected);
  for (u32 p = 0; p < 4; ++p) {
    for (u32 t = 0; t < 26; ++t) {
      const u32 rec = 0x4DFBA0 + 468 * p + 18 * t;
      for (u32 off = 0; off < 18; ++off) {
        // Bytes 3, 7, 15, 16 and 17 of a record must survive the reset, and the other 13 must
        // become zero. Clearing the table as a single block would fail here.
        const bool kept = off == 3 || off == 7 || off == 15 || off == 16 || off == 17;
        EXPECT_EQ(*mem.u8(rec + off), kept ? 0xAA : 0) << p << " " << t << " +" << off;
      }
    }
  }
  // Nothing past the four players.
  EXPECT_EQ(*mem.u8(ov_core::memory_map::kBonusTable + 4 * 468), 0xAA);
}

// --- RechercheCalculNew -------------------------------------------------------------

// Branch 0: unit type 4 from mission 3, structure type 2 from mission 5, then
// an invention out of reach before mission 6. Branch 1: never granted.
void research_tree(MemoriaJogo& mem) {
  // Ending the four branches first leaves 2 and 3 empty; the lines below then overwrite the
  // markers of branches 0 and 1 and close both with a marker of their own.
  end_all_branches(mem);
  put(mem, 0, 0, {3, 1, 0, 1, 4});
  put(mem, 0, 1, {5, 2, 0, 3, 2});
  put(mem, 0, 2, {6, 6, 0, 1, 9});
  put(mem, 0, 3, {0, 0, 255, 0, 0});
  put(mem, 1, 0, {100, 0, 0, 1, 5});
  put(mem, 1, 1, {0, 0, 255, 0, 0});
}

// At mission 5 the walk of branch 0 grants items 0 (3 <= 5) and 1 (5 <= 5), then stops at item 2,
// which opens at 6. The level ends at 2 for the four players.
TEST(RechercheCalculNew, GrantsWhatTheMissionMakesAutomaticAfterAReset) {
  MemoriaJogo mem = game_image();
  research_tree(mem);
  ASSERT_TRUE(mem.set_u8(ov_common::session_addresses::kStageNumber, 5));
  // Stale state that the reset must clear.
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kUnitTechnology + 9, 1));
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kStructureTechnology + 22 * 3 + 5, 1));
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kKnownSpells + 2, 1));
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kOfferedSpells + 19, 1));
  ASSERT_TRUE(mem.set_u16(ov_core::memory_map::kBonusTable + 4, 300));
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kInventionCount + 1, 3));
  // The saved research state replaces the current one.
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kStoredResearch + 16 * 2 + 4, 3));
  // Player 2's current branch is 1 and the stored one 3. Reading 3 at the end shows that the
  // stored record was copied over the current one.
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kResearch + 16 * 2 + 4, 1));

  const Registers in = regs(0, 0x11, 0x22, 0x33);
  const auto r = by_name(mem, "RechercheCalculNew", in);
  ASSERT_TRUE(r) << r.error().display();
  Registers expected = in;
  expected.eax = 4;
  expected.esp = in.esp + 4;
  EXPECT_EQ(*r, expected);

  for (u32 p = 0; p < 4; ++p) {
    EXPECT_EQ(level(mem, p, 0), 2) << p;
    // Item 0 of branch 1 is open from mission 0, but its grant mission of 100 is not reached, so
    // the level stays 0 and unit type 5 stays unset.
    EXPECT_EQ(level(mem, p, 1), 0) << p;
    EXPECT_EQ(unit_flag(mem, p, 4), 1) << p;
    EXPECT_EQ(unit_flag(mem, p, 9), 0) << p;
    EXPECT_EQ(unit_flag(mem, p, 5), 0) << p;
    EXPECT_EQ(structure_flag(mem, p, 2), 1) << p;
    EXPECT_EQ(structure_flag(mem, p, 5), 0) << p;
    EXPECT_EQ(*mem.u8(ov_core::memory_map::kInventionCount + p), 0) << p;
    // The structure grant rebuilt the player's offer of structure types.
    const u32 bag = kRecords + kRecordSize * p + 728;
    // The bag holds one entry, structure type 2 with code 3. Its capacity of 22 equals the number
    // of structure types.
    EXPECT_EQ(*mem.u16(bag), 1);
    EXPECT_EQ(*mem.u16(bag + ov_core::bag::kCapacity.offset), 22);
    EXPECT_EQ(*mem.u16(bag + ov_core::bag::kValues.offset), 2);
    EXPECT_EQ(*mem.u8(bag + ov_core::bag::kCodes.offset), 3);
  }
  EXPECT_EQ(*mem.u8(ov_core::memory_map::kKnownSpells + 2), 0);
  EXPECT_EQ(*mem.u8(ov_core::memory_map::kOfferedSpells + 19), 0);
  EXPECT_EQ(*mem.u16(ov_core::memory_map::kBonusTable + 4), 0);
  EXPECT_EQ(*mem.u8(ov_core::memory_map::kResearch + 16 * 2 + 4), 3);
}

TEST(RechercheCalculNew, StopsABranchAtTheFirstInventionNotYetOpen) {
  MemoriaJogo mem = game_image();
  research_tree(mem);
  ASSERT_TRUE(mem.set_u8(ov_common::session_addresses::kStageNumber,
                         1));  // invention 0 is open but granted only from mission 3
  ASSERT_TRUE(by_name(mem, "RechercheCalculNew", regs()));
  for (u32 p = 0; p < 4; ++p) {
    EXPECT_EQ(level(mem, p, 0), 0);
    EXPECT_EQ(unit_flag(mem, p, 4), 0);
  }
}

// At mission 0 nothing in the tree is automatic, since the earliest grant is mission 3. Player 1's
// unit type 4 can therefore come just from the stored level of 1, and player 0 serves as the
// control.
TEST(RechercheCalculNew, ReappliesTheInventionsAPlayerHolds) {
  MemoriaJogo mem = game_image();
  research_tree(mem);
  ASSERT_TRUE(mem.set_u8(ov_common::session_addresses::kStageNumber, 0));
  ASSERT_TRUE(
      mem.set_u8(ov_core::memory_map::kStoredResearch + 16 * 1 + 0, 1));  // player 1 holds invention 0 of branch 0
  ASSERT_TRUE(by_name(mem, "RechercheCalculNew", regs()));
  EXPECT_EQ(unit_flag(mem, 1, 4), 1);
  EXPECT_EQ(unit_flag(mem, 0, 4), 0);
  EXPECT_EQ(level(mem, 1, 0), 1);
}

TEST(RechercheCalculNew, RefusesCorruptResearchData) {
  {
    // A stored level of 31: the first 30 inventions (branch ends, skipped) are
    // walked, then the 31st is refused.
    MemoriaJogo mem = game_image();
    end_all_branches(mem);
    // Thirty items fill branch 2 exactly, and the next address is item 0 of branch 3. A walk that
    // trusted a stored level of 31 would read another branch's item as its own.
    for (u32 i = 0; i < 30; ++i) put(mem, 2, i, {100, 0, 255, 0, 0});
    ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kStoredResearch + 16 * 3 + 2, 31));
    EXPECT_EQ(by_name(mem, "RechercheCalculNew", regs()).error(),
              EngineError::unported_callee("RechercheCalculNew stored level", 0x4715A7));
  }
  {
    // Thirty inventions without an end marker.
    MemoriaJogo mem = game_image();
    end_all_branches(mem);
    // With marker 0 throughout and a grant mission of 100, the walk finds neither an end nor a
    // grant. It must give up after 30 items instead of running into branch 2.
    for (u32 i = 0; i < 30; ++i) put(mem, 1, i, {100, 0, 0, 1, 4});
    EXPECT_EQ(by_name(mem, "RechercheCalculNew", regs()).error(),
              EngineError::unported_callee("RechercheCalculNew unterminated branch", 0x471632));
  }
  {
    // A stored level of exactly 30 is whole.
    MemoriaJogo mem = game_image();
    end_all_branches(mem);
    for (u32 i = 0; i < 30; ++i) put(mem, 2, i, {100, 0, 255, 0, 0});
    // The other side of the limit from the level of 31: item indexes 0 to 29 still lie within the
    // branch, so 30 is accepted.
    ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kStoredResearch + 2, 30));
    EXPECT_TRUE(by_name(mem, "RechercheCalculNew", regs()));
  }
}

TEST(RechercheCalculNew, InventionsOfTheMissionResearchAreAppliedByIt) {
  // Unit type 11 and markers other than 0 belong to the mission research.
  for (const Invention inv : {Invention{0, 0, 0, 1, 11}, Invention{0, 0, 7, 1, 4}, Invention{0, 0, 0, 2, 4}}) {
    MemoriaJogo mem = game_image();
    end_all_branches(mem);
    put(mem, 0, 0, inv);
    put(mem, 0, 1, {0, 0, 255, 0, 0});
    EXPECT_TRUE(by_name(mem, "RechercheCalculNew", regs()));
  }
  // A spell granted at mission start: the mission research offers it.
  MemoriaJogo mem = game_image();
  end_all_branches(mem);
  put(mem, 0, 0, {0, 0, 0, 4, 2});
  put(mem, 0, 1, {0, 0, 255, 0, 0});
  ASSERT_TRUE(by_name(mem, "RechercheCalculNew", regs()));
  // Offered spells take five bytes per player, so spell 2 of player 3 is byte 17. No player holds
  // the item beforehand; the four get it from its grant mission of 0.
  for (u32 p = 0; p < 4; ++p) EXPECT_EQ(mem.u8(ov_core::memory_map::kOfferedSpells + 5 * p + 2).value(), 1) << p;
}

// --- Helpers reached by name on the way -------------------------------------------

TEST(Technology, EnginSetTechnologieRebuildsTheOfferBags) {
  MemoriaJogo mem = game_image();
  // Types 2 and 7 must both land in the offer at +728 with code 3. Type 20 must not: that offer
  // counts two entries, while the bag at +1456 holds a single one, value 6 with code 7.
  for (const u32 t : {2u, 7u, 20u}) ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kStructureTechnology + 22 * 1 + t, 1));
  const auto r = by_name(mem, "EnginSetTechnologie", regs(1));
  ASSERT_TRUE(r);
  const u32 rec = kRecords + kRecordSize;
  EXPECT_EQ(r->eax, rec + 832);
  const u32 offer = rec + 728;
  EXPECT_EQ(*mem.u16(offer), 2);
  EXPECT_EQ(*mem.u16(offer + 2), 22);
  EXPECT_EQ(*mem.u16(offer + 102), 2);
  // A bag keeps its count at +0, its capacity at +2, 16-bit values from +6 and one code byte per
  // entry from +66. The 60 bytes between values and codes are room for 30 entries.
  EXPECT_EQ(*mem.u16(offer + 6), 2);
  EXPECT_EQ(*mem.u16(offer + 8), 7);
  EXPECT_EQ(*mem.u8(offer + 66), 3);
  EXPECT_EQ(*mem.u8(offer + 67), 3);
  EXPECT_EQ(*mem.u16(rec + 1456), 1);
  EXPECT_EQ(*mem.u16(rec + 1456 + 6), 6);
  EXPECT_EQ(*mem.u8(rec + 1456 + 66), 7);
  EXPECT_EQ(*mem.u16(rec + 832), 4);
  // This bag holds the values 0 to 3 in order, though the test set no flag for them. Its address
  // is also what the routine leaves in eax.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(*mem.u16(rec + 832 + 6 + 2 * i), i);

  EXPECT_EQ(by_name(mem, "EnginSetTechnologie", regs(4)).error(),
            EngineError::unported_callee("EnginSetTechnologie protected player", 0x4411F9));
}

TEST(Technology, NetworkGameNeverOffersStructureTypes8And12) {
  MemoriaJogo mem = game_image();
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kNetworkByte, 1));
  // Type 9 is the control: its flag is set like those of 8 and 12, and it must be the one entry
  // left in the offer.
  for (const u32 t : {8u, 9u, 12u}) ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kStructureTechnology + t, 1));
  ASSERT_TRUE(by_name(mem, "EnginSetTechnologie", regs(0)));
  EXPECT_EQ(*mem.u16(kRecords + 728), 1);
  EXPECT_EQ(*mem.u16(kRecords + 728 + 6), 9);
}

TEST(Technology, TheMissionNumberKeepsTheUpperHalfOfEaxAndRoutinesRaiseEsp) {
  MemoriaJogo mem = game_image();
  ASSERT_TRUE(mem.set_u8(ov_common::session_addresses::kStageNumber, 9));
  // The routines read the mission number as the core routine answers it.
  EXPECT_EQ(*ov_core::core_routines::mission_get_num(mem, 0xABCD1234), 0xABCD0009u);
  // The same answer as a call by name with eax as its first word.
  for (const u32 eax : {0u, 0xFFu, 0x10000u, 0xABCD1234u}) {
    // The answer replaces the low 16 bits: 0x10000 gives 0x10009 and 0xFF gives 9. Comparing with
    // the call by name keeps the direct function and the named route in step.
    const u32 word[1] = {eax};
    EXPECT_EQ(*ov_core::core_routines::mission_get_num(mem, eax), *ov_core::frame::call(mem, "MissionGetNum", word));
  }
  const auto b = tech::reset_bonuses(mem, regs());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->esp, 0x1004u);
}

TEST(Technology, UnknownNamesAreRefused) {
  MemoriaJogo mem = game_image();
  // Near misses of real names: one letter cut, one added, or a different case. They show that the
  // lookup compares whole names and respects case, so a prefix does not match.
  for (const char* name : {"TypeEnginEstRealisabl", "IaRechercheAjusteX", "RechercheGetNiveaU",
                           "BatimentSetTechnologie", "bonusReset", "BonusResetX", ""}) {
    EXPECT_EQ(by_name(mem, name, regs()).error(),
              EngineError::unported_callee("unknown S1 technology routine", 0x47150F))
        << name;
  }
}

TEST(Technology, RecruitableFlagsOutsideTheirTablesAreRefused) {
  struct Case {
    const char* name;
    u32 player, type;
    const char* text;
  };
  // First values past each limit: player 4, unit type 26 and structure type 22. The player goes in
  // eax and the type in ecx. Unchecked, type 26 of player 0 would be the flag of type 0 of player
  // 1.
  const Case cases[] = {
      {"SetTroupeRecrutable", 4, 5, "SetTroupeRecrutable outside the unit type table"},
      {"SetTroupeRecrutable", 0, 26, "SetTroupeRecrutable outside the unit type table"},
      {"SetBatimentRecrutable", 4, 5, "SetBatimentRecrutable outside the structure type table"},
      {"SetBatimentRecrutable", 0, 22, "SetBatimentRecrutable outside the structure type table"},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = game_image();
    const MemoriaJogo before = mem;
    EXPECT_EQ(by_name(mem, c.name, regs(c.player, 0, 0, c.type)).error(),
              EngineError::unported_callee(c.text, 0x47150F))
        << c.name << " " << c.player << " " << c.type;
    // The check must come before the write: a refused call that had already set a flag would fail
    // here.
    EXPECT_EQ(mem, before);
  }
}

TEST(TechnologyBags, ThirtyFirstEntryIsRefused) {
  MemoriaJogo mem = game_image();
  // The capacity of 40 is larger than the 30 entries the bag has room for, so the refusal below
  // comes from the layout and not from a full bag. A 31st value would be written at 6 + 60 = 66,
  // on the first code byte.
  ASSERT_TRUE(tech::bag_init(mem, kRecords, 40));
  for (u16 i = 0; i < 30; ++i) EXPECT_EQ(*tech::bag_take(mem, kRecords, 1, i), i);
  const MemoriaJogo before = mem;
  EXPECT_EQ(tech::bag_take(mem, kRecords, 1, 99).error(),
            EngineError::unported_callee("BagPrend protected count", 0x447483));
  EXPECT_EQ(mem, before);
}

}  // namespace

namespace {

TEST(Technology, TechnologieResetClearsEveryFlagAndKeepsTheOtherRegisters) {
  MemoriaJogo mem = game_image();
  for (u32 p = 0; p < 4; ++p) {
    // The loops cover 4 * 26 = 104 unit flags, 4 * 22 = 88 structure flags and 4 * 5 = 20 bytes in
    // each spell table. The values 9 planted at offsets 104 and 88 sit directly behind the two
    // flag tables.
    for (u32 t = 0; t < 26; ++t) ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kUnitTechnology + 26 * p + t, 1));
    for (u32 t = 0; t < 22; ++t) ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kStructureTechnology + 22 * p + t, 1));
    for (u32 s = 0; s < 5; ++s) {
      ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kKnownSpells + 5 * p + s, 1));
      ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kOfferedSpells + 5 * p + s, 1));
    }
  }
  // The bytes around the tables are not touched.
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kUnitTechnology + 104, 9));
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kStructureTechnology + 88, 9));
  const Registers in = regs(0x77, 0x11, 0x22, 0x33);
  const auto r = by_name(mem, "TechnologieReset", in);
  ASSERT_TRUE(r) << r.error().display();
  Registers expected = in;
  // The routine ends with eax at 5 whatever came in, here 0x77, so callers cannot expect eax to
  // survive.
  expected.eax = 5;
  expected.esp = in.esp + 4;
  EXPECT_EQ(*r, expected);
  for (u32 p = 0; p < 4; ++p) {
    for (u32 t = 0; t < 26; ++t) EXPECT_EQ(unit_flag(mem, p, t), 0);
    for (u32 t = 0; t < 22; ++t) EXPECT_EQ(structure_flag(mem, p, t), 0);
    for (u32 s = 0; s < 5; ++s) {
      EXPECT_EQ(*mem.u8(ov_core::memory_map::kKnownSpells + 5 * p + s), 0);
      EXPECT_EQ(*mem.u8(ov_core::memory_map::kOfferedSpells + 5 * p + s), 0);
    }
  }
  EXPECT_EQ(*mem.u8(ov_core::memory_map::kUnitTechnology + 104), 9);
  EXPECT_EQ(*mem.u8(ov_core::memory_map::kStructureTechnology + 88), 9);
}

TEST(Technology, BatimentInitTechnologieRefreshesACavesStockLevelFirst) {
  // Player 1 owns a cave whose capacity is 0: the stock level's division is
  // refused at the technology's own site before the structure's offer.
  MemoriaJogo mem = game_image();
  // Structure records are 276 bytes long, which puts structure 5 at offset 1380. Status, owner and
  // type are set next so that the routine takes it for player 1's cave.
  const u32 s = 0x49A0C8 + 276 * 5;
  ASSERT_TRUE(mem.set_u8(s + ov_core::structure::kStatus.offset, 1));
  ASSERT_TRUE(mem.set_u8(s + ov_core::structure::kOwner.offset, 1));
  ASSERT_TRUE(mem.set_u8(s + ov_core::structure::kType.offset, 3));
  ASSERT_TRUE(mem.set_u16(ov_core::memory_map::kPlayerBuildCounters + 6, 1));
  EXPECT_EQ(by_name(mem, "BatimentInitTechnologie", regs()).error(),
            EngineError::unported_callee("cave stock indicator division", 0x41CE92));
}

}  // namespace

namespace {

// Takes raw bits instead of a double, so that a test controls the exact pattern, sign and
// subnormals included. The low word goes to the lower address, 8 bytes into the player's 16-byte
// record.
void set_state(MemoriaJogo& mem, u32 player, u64 bits) {
  ASSERT_TRUE(mem.set_u32(0x5080FC + 16 * player, static_cast<u32>(bits)));
  ASSERT_TRUE(mem.set_u32(0x5080FC + 16 * player + 4, static_cast<u32>(bits >> 32)));
}

TEST(RechercheGetEtat, SubnormalStateIsNormalisedByItsLeadingZeros) {
  // A subnormal state's raw 52-bit fraction f has s leading zeros in 64 bits:
  // the mantissa is f << s and the exponent 15372 - s.
  struct Case {
    u64 fraction;
    u32 s;
  };
  // Worked through: 1 << 14 has 49 leading zeros, so its exponent is 15372 - 49 = 15323, which is
  // 16383 - 1060. The two cases with bit 51 set both shift by 12 and share exponent 15360,
  // differing in the mantissa alone.
  const Case cases[] = {
      {1, 63},                      // the smallest: 2^-1074
      {u64{1} << 14, 49},           // 2^-1060
      {0x0000000000012345ULL, 47},  // an odd pattern
      {0x0008000000000000ULL, 12},  // 2^-1023, the top fraction bit
      {0x000FFFFFFFFFFFFFULL, 12},  // the largest subnormal
  };
  for (const bool negative : {false, true}) {
    for (const Case& c : cases) {
      MemoriaJogo mem = game_image();
      const u64 bits = c.fraction | (negative ? u64{1} << 63 : 0);
      set_state(mem, 1, bits);
      const auto r = tech::research_state(mem, regs(1));
      ASSERT_TRUE(r) << r.error().display();
      const Extended e = r->value;
      // The sign sits in bit 15 above the 15-bit exponent, so it is masked off here and checked by
      // itself on the next line.
      EXPECT_EQ(e.sign_exponent & 0x7FFF, 15372 - c.s) << std::hex << c.fraction;
      EXPECT_EQ(e.sign_exponent >> 15, negative ? 1 : 0);
      EXPECT_EQ(e.mantissa, c.fraction << c.s);
      EXPECT_EQ(e.mantissa >> 63, 1u) << "explicit top bit";
      // The extended value is the state itself: mantissa * 2^(exp - 16383 - 63).
      const double back = std::ldexp(static_cast<double>(e.mantissa), (e.sign_exponent & 0x7FFF) - 16383 - 63);
      // No rounding enters the round trip: the mantissa has at most 52 significant bits, so it
      // converts to a double exactly, and the scaled result is the subnormal the test started
      // from.
      EXPECT_EQ(negative ? -back : back, std::bit_cast<double>(bits));
    }
  }
}

TEST(RechercheGetEtat, PlayersOutsideTheResearchRecordsAreRefused) {
  MemoriaJogo mem = game_image();
  // The low bytes are 4, 0xFF and 4 again. In 0x1204 the upper bits must not hide that the player
  // number is out of range.
  for (const u32 eax : {4u, 0xFFu, 0x1204u}) {
    const MemoriaJogo before = mem;
    EXPECT_EQ(tech::research_state(mem, regs(eax)).error(),
              EngineError::unported_callee("RechercheGetEtat outside the research records", 0x47150F));
    EXPECT_EQ(mem, before);
  }
  // Only the low byte names the player.
  EXPECT_TRUE(tech::research_state(mem, regs(0x1203)));
}

TEST(Technology, QueriesAnswerTheirTablesAndKeepTheOtherRegisters) {
  MemoriaJogo mem = game_image();
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kUnitTechnology + 26 * 2 + 5, 1));  // player 2 may produce unit type 5
  ASSERT_TRUE(
      mem.set_u8(ov_core::memory_map::kStructureTechnology + 22 * 3 + 8, 1));  // player 3 may build types 8 and 9
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kStructureTechnology + 22 * 3 + 9, 1));
  ASSERT_TRUE(
      mem.set_u32(ov_core::memory_map::kInventions + 360 * 2 + 12 * 7, 0x12345678));  // cost of invention 7 of branch 2
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kResearch + 16 * 1 + 3, 6));            // player 1: level 6 in branch 3
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kResearch + 16 * 1 + 4, 2));            // researching branch 2
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kInventionCount + 3, 11));              // player 3 made 11 inventions
  struct Case {
    const char* name;
    u8 network;
    u32 eax, ecx;
    u32 want_eax, want_ecx;
  };
  // Upper bits in the inputs are noise to be ignored: 0xFF02 is player 2 and 0xAA05 type 5. Type
  // queries leave the player's table offset in ecx, 26 * 2 = 52 or 22 * 3 = 66. In a network game
  // type 8 is answered with 0 and ecx still holds 8. The cost query leaves the invention number in
  // ecx, and the research queries leave ecx whole.
  const Case cases[] = {
      {"TypeEnginEstRealisable", 0, 0xFF02, 0xAA05, 1, 52},
      {"TypeEnginEstRealisable", 0, 2, 4, 0, 52},
      {"TypeEnginEstRealisable", 0, 1, 5, 0, 26},
      {"TypeBatimentEstRealisable", 0, 3, 8, 1, 66},
      {"TypeBatimentEstRealisable", 1, 3, 8, 0, 8},
      {"TypeBatimentEstRealisable", 1, 3, 9, 1, 66},
      {"InventionGetCout", 0, 0x10007, 0x20002, 0x12345678, 7},
      {"RechercheGetNiveau", 0, 0x301, 0x10003, 6, 0x10003},
      {"RechercheGetNiveau", 0, 1, 2, 0, 2},
      {"RechercheGetBranche", 0, 0x7701, 9, 2, 9},
      {"RechercheGetNbInvention", 0, 3, 9, 11, 9},
      {"RechercheGetNbInvention", 0, 0, 9, 0, 9},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kNetworkByte, c.network));
    // Copied after the network byte is set, so the comparison at the end shows that the query
    // itself writes nothing.
    const MemoriaJogo before = mem;
    const Registers in = regs(c.eax, 0x11, 0x22, c.ecx);
    const auto r = by_name(mem, c.name, in);
    ASSERT_TRUE(r) << c.name << ": " << r.error().display();
    Registers want = in;
    want.eax = c.want_eax;
    want.ecx = c.want_ecx;
    want.esp = in.esp + 4;
    EXPECT_EQ(*r, want) << c.name << " eax " << c.eax << " ecx " << c.ecx;
    EXPECT_EQ(mem, before) << c.name;
  }
}

TEST(Technology, QueriesOutsideTheirTablesAreRefused) {
  struct Case {
    const char* name;
    u32 eax, ecx;
    const char* text;
  };
  // Limits are 4 players, 26 unit types, 22 structure types, 30 inventions and 4 branches.
  // InventionGetCout takes the invention in eax and the branch in ecx, so its two cases are 30 and
  // 4 in that order.
  const Case cases[] = {
      {"TypeEnginEstRealisable", 4, 0, "TypeEnginEstRealisable outside the unit type table"},
      {"TypeEnginEstRealisable", 0, 26, "TypeEnginEstRealisable outside the unit type table"},
      {"TypeBatimentEstRealisable", 4, 0, "TypeBatimentEstRealisable outside the structure type table"},
      {"TypeBatimentEstRealisable", 0, 22, "TypeBatimentEstRealisable outside the structure type table"},
      {"InventionGetCout", 30, 0, "InventionGetCout outside the invention table"},
      {"InventionGetCout", 0, 4, "InventionGetCout outside the invention table"},
      {"RechercheGetNiveau", 4, 0, "RechercheGetNiveau outside the research records"},
      {"RechercheGetNiveau", 0, 4, "RechercheGetNiveau outside the research records"},
      {"RechercheGetBranche", 0xFF, 0, "RechercheGetBranche outside the research records"},
      {"RechercheGetNbInvention", 4, 0, "RechercheGetNbInvention outside the research records"},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = game_image();
    EXPECT_EQ(by_name(mem, c.name, regs(c.eax, 0, 0, c.ecx)).error(), EngineError::unported_callee(c.text, 0x47150F))
        << c.name << " " << c.eax << " " << c.ecx;
  }
}

// Players 0..3 of the given types (1 human, 2 computer) in alliance records
// placed at the end of the image.
void set_player_types(MemoriaJogo& mem, std::array<u8, 4> types) {
  // Leaves 0x1000 bytes before the image ends at 0x520000, ample for four 20-byte records. The
  // type is byte 1 of a record, and the routine finds the records through the pointer set here.
  constexpr u32 kAlliances = 0x51F000;
  ASSERT_TRUE(mem.set_u32(ov_common::session_addresses::kPlayerRecords, kAlliances));
  for (u32 p = 0; p < 4; ++p) ASSERT_TRUE(mem.set_u8(kAlliances + 20 * p + 1, types[p]));
}

TEST(IaRechercheAjuste, OnlyAComputerPlayerFromMissionThreeOnNeedsTheCatchUp) {
  struct Case {
    std::array<u8, 4> types;
    u8 mission;
    bool refused;
  };
  // Both conditions are needed for a refusal: a type 2 among players 1 to 3, and a mission of at
  // least 3. Missions 2 and 3 with the same players mark the boundary.
  const Case cases[] = {
      {{1, 1, 1, 1}, 0, false}, {{1, 1, 1, 1}, 3, false}, {{2, 1, 1, 1}, 9, false},  // player 0 never counts
      {{1, 2, 1, 1}, 2, false}, {{1, 1, 1, 2}, 0, false}, {{1, 2, 1, 1}, 3, true},  {{1, 1, 1, 2}, 12, true},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = game_image();
    set_player_types(mem, c.types);
    ASSERT_TRUE(mem.set_u8(ov_common::session_addresses::kStageNumber, c.mission));
    const MemoriaJogo before = mem;
    const Registers in = regs(0x77, 0x11, 0x22, 0x33);
    const auto r = by_name(mem, "IaRechercheAjuste", in);
    if (c.refused) {
      EXPECT_EQ(r.error(), EngineError::unported_callee("IaRechercheAjuste AI research catch-up", 0x47FAD9))
          << int{c.mission};
      continue;
    }
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(mem, before) << int{c.mission};
    // Registers are compared one by one because eax and ebp are left open: the test makes no
    // promise about their values after the call.
    EXPECT_EQ(r->edx, in.edx);
    EXPECT_EQ(r->ebx, in.ebx);
    EXPECT_EQ(r->ecx, in.ecx);
    EXPECT_EQ(r->esi, in.esi);
    EXPECT_EQ(r->edi, in.edi);
    EXPECT_EQ(r->esp, in.esp + 4);
  }
}

TEST(InventionSetEffet, AUnitTypeReachesTheOfferOfEveryStructureThatProducesIt) {
  // Player 1 owns a type-2 structure (it offers unit types 5, 6 and 7); an
  // invention of unit type 6 puts type 6 in that structure's offer.
  MemoriaJogo mem = game_image();
  const u32 s = 0x49A0C8 + 276 * 3;
  ASSERT_TRUE(mem.set_u8(s + ov_core::structure::kStatus.offset, 1));
  ASSERT_TRUE(mem.set_u8(s + ov_core::structure::kOwner.offset, 1));
  ASSERT_TRUE(mem.set_u8(s + ov_core::structure::kType.offset, 2));
  // The grant mission of 100 plays no part: the effect is applied directly for the player in eax
  // and the item in ecx. The branch is 0, as are edx and ebx.
  put(mem, 0, 2, {100, 0, 0, 1, 6});
  const Registers in = regs(1, 0, 0, 2);
  const auto r = by_name(mem, "InventionSetEffet", in);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(unit_flag(mem, 1, 6), 1);
  // Bag 2 of player 1, in a block at a fixed address rather than in the host records that
  // game_image sets up. The index equals the structure type, 2, and the stride of 2288 is again 22
  // bags of 104 bytes.
  const u32 bag = 0x4DD6E8 + 2288 * 1 + 104 * 2;
  EXPECT_EQ(*mem.u16(bag + ov_core::bag::kCount.offset), 1);     // one entry
  EXPECT_EQ(*mem.u16(bag + ov_core::bag::kCapacity.offset), 4);  // capacity of the type
  EXPECT_EQ(*mem.u16(bag + ov_core::bag::kValues.offset), 6);    // unit type 6
  // 6 * 257 = 0x0606: the unit type ends up in both low bytes of eax.
  EXPECT_EQ(r->eax, 6u * 257);
  EXPECT_EQ(r->edx, 6u);
  EXPECT_EQ(r->esi, in.esi);
  EXPECT_EQ(r->edi, in.edi);
}

}  // namespace

}  // namespace technology_test
