/*
 * Casts each spell on small hand-built worlds and checks the unit records, visual records, sound
 * requests and registers it leaves. Casting enters either directly, through `cast_armor` and
 * `sp::cast`, or through `cast_from_attack`, which takes target and spell from the caster's
 * record. The later tests take the duplication spell apart: finding a free place, creating a unit
 * and lodging a crew in a carrier's bag. Refusals are checked by error value and, in several
 * tests, by comparing memory, so a refused action must stop before its first write.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spells/spell_duplication.hpp"
#include "spells/spell_effects.hpp"
#include "spells/spell_image.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/unit_record.hpp"

namespace spell_casting_test {

namespace {

using ov_core::EngineError;
using ov_core::state::Registers;
namespace se = ov_core::spell_effects;
namespace sp = ov_core::spell_duplication;
using namespace spells_test;

// Caster, target and spell travel in eax, edx and ecx. The other registers get distinct filler
// values, so comparing the whole record reveals one that was changed by mistake. A routine that
// returns pops its 4-byte return address, which is why tests starting from esp 0x3000 expect
// 0x3004.
Registers spell_regs(u32 caster, u32 target, u32 spell) {
  Registers r;
  r.eax = caster;
  r.edx = target;
  r.ebx = 0x0B0B;
  r.ecx = spell;
  r.esi = 0x1234;
  r.edi = 0x5678;
  r.ebp = 0x9ABC;
  r.esp = 0x3000;
  return r;
}

// Must run before the cast: the tests that read `fixture_sound_requests` afterwards depend on this
// runtime being attached to the same memory.
void capture_sounds(MemoriaJogo& m) {
  ov_core::player::Runtime capture;
  capture.input.capture_sounds = true;
  m.attach_runtime(capture);
}

// Paints collision bit 0 where a picture shows '#'; the picture's top-left
// lies on `origin`. Returns the cell marked '*', if any.
u16 paint(MemoriaJogo& m, u16 origin, const std::vector<std::string>& rows) {
  // 0xFFFF stands for a picture without a '*'; with several, the last in reading order wins.
  // Characters other than '#' leave the map as it was, so the 'T' in later pictures only shows the
  // centre to the reader.
  u16 marked = 0xFFFF;
  for (u32 y = 0; y < rows.size(); ++y) {
    for (u32 x = 0; x < rows[y].size(); ++x) {
      const u16 c = static_cast<u16>(origin + x + 256 * y);
      if (rows[y][x] == '#') mf::put8(m, mf::kCollisionMap + c, 1);
      if (rows[y][x] == '*') marked = c;
    }
  }
  return marked;
}

// --- Effect marks and mana --------------------------------------------------------------------

TEST(SpellEffects, AMarkSetsTheEffectBitAndItsTimer) {
  for (u32 k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    MemoriaJogo m = world();
    put_unit(m, 3, 0, 9, 7, cell(4, 4));
    mf::put8(m, unit(3) + ov_core::unit::kEffects.offset, 0x80);
    // The high bits of eax and ecx are junk on purpose: 0xAA0003 must still select unit 3, and
    // 0x3300 + k must still select spell k. The flag 0x80 set above has to survive, so for k = 2
    // the effects byte becomes 0x84 and the third timer 102.
    Registers in = spell_regs(0xAA0003, 0x77, 0x3300 + k);
    auto r = se::set_effect(m, in);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(mf::get8(m, unit(3) + ov_core::unit::kEffects.offset), 0x80u | (1u << k));
    EXPECT_EQ(mf::get32(m, unit(3) + ov_core::unit::kEffectTimers.entry<0>().offset + 4 * k), 100u + k);
    Registers want = in;
    want.eax = k;
    want.ecx = 100 + k;
    want.esp = 0x3004;
    EXPECT_EQ(*r, want);
  }
}

TEST(SpellEffects, AnEffectPastTheFiveTimersIsRefusedAndTheUnitKept) {
  MemoriaJogo m = world();
  put_unit(m, 3, 0, 9, 7, cell(4, 4));
  mf::put8(m, unit(3) + ov_core::unit::kSpell.offset, 4);
  const MemoriaJogo before = m;
  // The unit's own spell field holds 4, which would be valid, but the number in ecx decides and 5
  // has no timer. Comparing the full memory shows that neither the flag nor a timer was written
  // first.
  auto r = se::set_effect(m, spell_regs(3, 0, 5));
  EXPECT_EQ(r.error(), EngineError::unported_callee("SortilegeEffet effect outside the five effect timers", 0x473510));
  EXPECT_TRUE(m == before);
}

TEST(SpellEffects, LegacyManaWrapsBelowZero) {
  // The game never checks the caster's charge: 3 less a cost of 5 leaves 254.
  MemoriaJogo m = world();
  put_unit(m, 1, 0, 4, 24, cell(4, 4));
  mf::put8(m, unit(1) + ov_core::unit::kCharge.offset, 3);
  ASSERT_TRUE(se::debit_mana(m, 1, 0).has_value());
  EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kCharge.offset), 254u);
}

// --- Armour ----------------------------------------------------------------------------------

TEST(SpellEffects, ArmourMarksTheTargetAndChargesTheCaster) {
  struct Case {
    const char* what;
    u8 caster_owner;
    bool discovered;
    u32 waiting;
    u32 edx;  // 0: the caster's record, 1: its sound word, 2: the voice block, 3: the target
  };
  const Case cases[] = {
      {"another player's caster", 1, true, 70, 3},
      {"local caster out of sight", 0, false, 70, 0},
      {"local caster in sight, waiting 70", 0, true, 70, 1},
      {"local caster in sight, waiting 19", 0, true, 19, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    capture_sounds(m);
    put_unit(m, 1, c.caster_owner, 4, 24, cell(4, 4));
    mf::put8(m, unit(1) + ov_core::unit::kCharge.offset, 20);
    put_unit(m, 2, 0, 9, 7, cell(5, 4));
    if (c.discovered) mf::put8(m, mf::discovery(0, cell(4, 4)), 0);
    mf::put32(m, ov_core::memory_map::kSoundWaitingMax, c.waiting);
    auto r = se::cast_armor(m, spell_regs(1, 2, 3));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(mf::get8(m, unit(2) + ov_core::unit::kEffects.offset), 1u << 3);
    EXPECT_EQ(mf::get32(m, unit(2) + ov_core::unit::kEffectTimers.entry<3>().offset), 103u);
    EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kCharge.offset), 12u);
    // On return edx holds whatever the path taken used last, so the expected value depends on the
    // case. Another player's caster leaves the target number 2 in place, while the three local
    // cases end on an address. The other registers agree in all four cases.
    const u32 edx[] = {unit(1), unit(1) + 260, ov_core::memory_map::kSoundBankP, 2};
    Registers want = spell_regs(1, 2, 3);
    want.eax = mf::kUnits;
    want.edx = edx[c.edx];
    want.ecx = 276;
    want.esp = 0x3004;
    EXPECT_EQ(*r, want);
    // The local caster speaks phrase 33 when the player sees it.
    const auto sounds = ov_core::player::fixture_sound_requests(m);
    EXPECT_EQ(sounds.size(), c.caster_owner == 0 && c.discovered ? 1u : 0u);
    if (!sounds.empty()) {
      // The fourth word of the request packs the phrase number into its second byte: 4 * 0x10000 +
      // 33 * 0x100 is 0x42100.
      EXPECT_EQ(sounds[0][3], 4u * 0x10000 + 33 * 0x100);
    }
  }
}

TEST(SpellEffects, TheAttackStepCallsArmourWithTheCastersTargetAndSpell) {
  MemoriaJogo m = world();
  put_unit(m, 1, 1, 4, 24, cell(4, 4));
  mf::put16(m, unit(1) + ov_core::unit::kTarget.offset, 2);
  mf::put8(m, unit(1) + ov_core::unit::kSpell.offset, 3);
  put_unit(m, 2, 1, 9, 7, cell(5, 4));
  Registers in;
  in.esi = unit(1);
  in.edi = 0xFFFF0001;
  in.ebx = 0xBB;
  in.esp = 0x4000;
  // esi addresses the caster's record and the low half of edi holds its number, so 0xFFFF0001 must
  // come back as 1 in ebp. The stack pointer is expected unchanged, unlike after a direct
  // `cast_armor` call, because this step is part of a larger routine and pops no return address.
  auto r = se::cast_from_attack(m, 3, in);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(mf::get8(m, unit(2) + ov_core::unit::kEffects.offset), 1u << 3);
  EXPECT_EQ(r->edx, 2u);
  EXPECT_EQ(r->ebp, 1u);
  EXPECT_EQ(r->ebx, 0xBBu);
  EXPECT_EQ(r->esp, 0x4000u);
  // A caster whose spell is not armour is refused.
  mf::put8(m, unit(1) + ov_core::unit::kSpell.offset, 2);
  // The spell argument is still 3 while the record now says 2, so the step must compare the two
  // rather than trust its argument.
  EXPECT_EQ(se::cast_from_attack(m, 3, in).error(),
            EngineError::unported_callee("SortilegeEffet requires independently ported spell body", 0x473510));
}

TEST(SpellEffects, TheAttackStepCastsTheCastersSpellByItsNumber) {
  struct Case {
    u8 spell;
    u16 target;  // the caster's attack target: a unit, a cell for spells 0 and 4
    u8 effects;  // the effect flags of unit 2 after the cast
    u8 record;   // the type of the record in projectile slot 0, 0 for none
  };
  // Unit 2 stands in every world, even when the target is a cell; its effects byte must then stay
  // 0. A record type of 0 means that slot 0 was left empty, as armour has no visual record. Spell
  // 2 is exercised by the duplication tests below.
  const Case cases[] = {
      {0, cell(6, 4), 0, 28},  // the light stands on its cell
      {1, 2, 1u << 1, 31},     // the mark and its visual record
      {3, 2, 1u << 3, 0},      // the armour
      {4, cell(6, 4), 0, 29},  // the fireball
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spell);
    MemoriaJogo m = world();
    put_unit(m, 1, 1, 4, 24, cell(4, 4));
    mf::put8(m, unit(1) + ov_core::unit::kCharge.offset, 50);
    mf::put16(m, unit(1) + ov_core::unit::kTarget.offset, c.target);
    mf::put8(m, unit(1) + ov_core::unit::kSpell.offset, c.spell);
    put_unit(m, 2, 1, 9, 7, cell(5, 4));
    Registers in;
    in.esi = unit(1);
    in.edi = 1;
    in.esp = 0x4000;
    auto r = se::cast_from_attack(m, c.spell, in);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->esp, 0x4000u);
    EXPECT_EQ(mf::get8(m, unit(2) + ov_core::unit::kEffects.offset), c.effects);
    EXPECT_EQ(mf::get8(m, projectile(0) + 0), c.record);
    EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kCharge.offset),
              50u - (5u + c.spell));  // the caster pays the spell's cost
  }
  // No spell past 4: nothing is cast.
  MemoriaJogo m = world();
  put_unit(m, 1, 1, 4, 24, cell(4, 4));
  Registers in;
  in.esi = unit(1);
  in.edi = 1;
  // Recording starts after the caster is placed, so `changes` would list only writes made by the
  // cast. An empty list proves that spell 5 was refused before touching memory, and the rollback
  // closes the recording.
  m.begin();
  EXPECT_EQ(se::cast_from_attack(m, 5, in).error(), EngineError::unported_callee("SortilegeEffet", 0x473510));
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
}

// --- Spells 1 and 2 ---------------------------------------------------------------------------

TEST(SpellRemaining, SpellOneMarksTheTargetShowsItsRecordAndCharges) {
  MemoriaJogo m = world();
  put_unit(m, 1, 1, 4, 24, cell(4, 4));
  mf::put8(m, unit(1) + ov_core::unit::kCharge.offset, 50);
  put_unit(m, 2, 0, 9, 7, cell(9, 8));
  mf::put8(m, projectile(0) + 2, 1);  // slot 0 in use
  // Only the low byte of ecx selects the spell, so 0xFF01 casts spell 1. Unlike armour, this path
  // gives back every register as it came, apart from the popped return address.
  const Registers in = spell_regs(1, 2, 0xFF01);
  auto r = sp::cast(m, in);
  ASSERT_TRUE(r.has_value());
  Registers want = in;
  want.esp = 0x3004;
  EXPECT_EQ(*r, want);
  EXPECT_EQ(mf::get8(m, unit(2) + ov_core::unit::kEffects.offset), 2u);
  EXPECT_EQ(mf::get32(m, unit(2) + ov_core::unit::kEffectTimers.entry<1>().offset), 101u);
  EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kCharge.offset), 44u);
  // The visual record in the first free slot.
  EXPECT_EQ(mf::get8(m, projectile(1) + 0), 31u);
  EXPECT_EQ(mf::get8(m, projectile(1) + 2), 1u);
  EXPECT_EQ(mf::get16(m, projectile(1) + 20), cell(9, 8));
  EXPECT_EQ(mf::get16(m, projectile(1) + 22), cell(9, 8));
  // The position is also kept in fine units, 32 to a cell: cell (9, 8) gives 288 and 256.
  EXPECT_EQ(mf::get16(m, projectile(1) + 12), 9u * 32);
  EXPECT_EQ(mf::get16(m, projectile(1) + 14), 8u * 32);
  EXPECT_EQ(mf::get16(m, projectile(1) + 26), 12u);
}

TEST(SpellRemaining, OtherSpellNumbersAreRefused) {
  MemoriaJogo m = world();
  put_unit(m, 1, 1, 4, 24, cell(4, 4));
  // 0x103 has 3 as its low byte, so it is refused like a plain 3. Spells 0, 3 and 4 are cast
  // through `spell_effects` instead.
  for (u32 s : {0u, 3u, 4u, 0x103u}) {
    EXPECT_EQ(sp::cast(m, spell_regs(1, 2, s)).error(),
              EngineError::unported_callee("SortilegeEffet remaining spell domain", 0x473510));
  }
}

TEST(SpellRemaining, SpellTwoDuplicatesTheTargetBesideIt) {
  MemoriaJogo m = world();
  put_unit(m, 1, 1, 4, 24, cell(4, 4));
  mf::put8(m, unit(1) + ov_core::unit::kCharge.offset, 50);
  put_unit(m, 2, 1, 9, 7, cell(10, 10));
  block(m, 2, cell(10, 10));
  mf::put16(m, unit(2) + ov_core::unit::kHitPoints.offset, 37);
  mf::put8(m, ov_core::memory_map::kUnitTypes + 50 * 9 + 42, 3);  // sight radius of type 9
  // The copy takes the target's owner, type and current 37 hit points, but not its position: from
  // (10, 10) the search tries (9, 9) first and finds it free. The new unit carries the mark of
  // effect 2 and starts without an attack target, and the caster pays 7 of its 50.
  auto r = sp::cast(m, spell_regs(1, 2, 2));
  ASSERT_TRUE(r.has_value());
  // Unit 0 is the first empty slot; ring 1 starts at the north-west cell.
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kState.offset), 7u);
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kOwner.offset), 1u);
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kType.offset), 9u);
  EXPECT_EQ(mf::get16(m, unit(0) + ov_core::unit::kCell.offset), cell(9, 9));
  EXPECT_EQ(mf::get16(m, unit(0) + ov_core::unit::kHitPoints.offset), 37u);
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kPlaced.offset), 1u);  // on the map
  EXPECT_EQ(mf::get8(m, mf::kCollisionMap + cell(9, 9)) & 1u, 1u);
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kEffects.offset), 1u << 2);
  EXPECT_EQ(mf::get16(m, unit(0) + ov_core::unit::kTarget.offset), 0xFFFFu);
  EXPECT_EQ(mf::get8(m, projectile(0) + 0), 32u);
  EXPECT_EQ(mf::get16(m, projectile(0) + 20), cell(9, 9));
  EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kCharge.offset), 43u);
}

TEST(SpellRemaining, SpellTwoWithoutAPlaceOnlySpeaks) {
  MemoriaJogo m = world();
  capture_sounds(m);
  put_unit(m, 1, 0, 4, 24, cell(4, 4));
  mf::put8(m, mf::discovery(0, cell(4, 4)), 0);
  mf::put8(m, unit(1) + ov_core::unit::kCharge.offset, 50);
  put_unit(m, 2, 1, 9, 7, cell(20, 20));
  // The wall runs from (15, 15) to (25, 25), five full rings around the target at (20, 20), which
  // is enough to make the search give up. With no place there must be no copy, no visual record
  // and no charge, only phrase 32 from the local caster, whose cell is in sight.
  paint(m, cell(15, 15), std::vector<std::string>(11, std::string(11, '#')));
  auto r = sp::cast(m, spell_regs(1, 2, 2));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kCharge.offset), 50u);
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kState.offset), 0u);
  EXPECT_EQ(mf::get8(m, projectile(0) + 2), 0u);
  const auto sounds = ov_core::player::fixture_sound_requests(m);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0][3], 4u * 0x10000 + 32 * 0x100);
}

TEST(SpellRemaining, SpellTwoOnACrewedVehicleMakesTheVehicleAndItsCrew) {
  MemoriaJogo m = world();
  put_unit(m, 1, 1, 4, 24, cell(4, 4));
  put_unit(m, 2, 1, 12, 7, cell(20, 20));
  mf::put16(m, unit(2) + ov_core::unit::kHitPoints.offset, 90);
  // The duplicate is built in two creations, the vehicle first and then a soldier of type 9 who is
  // lodged in it. The order matters for the owner: the vehicle starts as nobody's (200) and
  // becomes player 1's only when the crew boards.
  auto r = sp::cast(m, spell_regs(1, 2, 2));
  ASSERT_TRUE(r.has_value());
  // Unit 0 is the vehicle, unit 3 its crew (slots 1 and 2 are taken).
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kType.offset), 12u);
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kOwner.offset), 1u);  // made nobody's, then the crew's owner's
  EXPECT_EQ(mf::get8(m, unit(3) + ov_core::unit::kType.offset), 9u);
  EXPECT_EQ(mf::get8(m, unit(3) + ov_core::unit::kState.offset), 14u);
  EXPECT_EQ(mf::get16(m, unit(0) + ov_core::unit::kBag.offset), 1u);  // one passenger
  // The first bag value is the number of the lodged unit, 3, and the state 14 checked above marks
  // that unit as being inside a carrier rather than on the map.
  EXPECT_EQ(mf::get16(m, unit(0) + ov_core::unit::kBag.offset + ov_core::bag::kValues.offset), 3u);
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kBag.offset + ov_core::bag::kCodes.offset), 1u);
  EXPECT_EQ(mf::get16(m, unit(0) + ov_core::unit::kHitPoints.offset), 90u);
  EXPECT_EQ(mf::get16(m, unit(3) + ov_core::unit::kHitPoints.offset), 90u);
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kEffects.offset), 1u << 2);
  EXPECT_EQ(mf::get8(m, unit(3) + ov_core::unit::kEffects.offset), 1u << 2);
}

TEST(SpellRemaining, SpellTwoOnAnUncrewedVehicleLeavesItNobodys) {
  for (u8 type : {u8{13}, u8{14}}) {
    SCOPED_TRACE(type);
    MemoriaJogo m = world();
    put_unit(m, 1, 1, 4, 24, cell(4, 4));
    put_unit(m, 2, 1, type, 7, cell(20, 20));
    // Types 13 and 14 get no crew, so nothing moves the copy from owner 200 to the caster's
    // player, and slot 3, the next free one, must still be empty.
    ASSERT_TRUE(sp::cast(m, spell_regs(1, 2, 2)).has_value());
    EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kType.offset), type);
    EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kOwner.offset), 200u);
    EXPECT_EQ(mf::get8(m, unit(3) + ov_core::unit::kState.offset), 0u);
  }
}

TEST(SpellRemaining, SpellTwoWithEveryUnitSlotTakenMakesNothingAndCostsNothing) {
  MemoriaJogo m = world();
  put_unit(m, 1, 1, 4, 24, cell(4, 4));
  mf::put8(m, unit(1) + ov_core::unit::kCharge.offset, 50);
  put_unit(m, 2, 1, 9, 7, cell(20, 20));
  fill_slots(m, 0, 800);
  // The snapshot is taken after the slots are filled. Comparing all memory therefore covers the
  // caster's charge and the projectile slots as well as the units.
  const MemoriaJogo before = m;
  ASSERT_TRUE(sp::cast(m, spell_regs(1, 2, 2)).has_value());
  EXPECT_TRUE(m == before);
}

TEST(SpellRemaining, SpellTwoOnAVehicleWithNoSlotForItsCrewMakesTheVehicleAlone) {
  MemoriaJogo m = world();
  put_unit(m, 1, 1, 4, 24, cell(4, 4));
  mf::put8(m, unit(1) + ov_core::unit::kCharge.offset, 50);
  put_unit(m, 2, 1, 15, 7, cell(20, 20));
  // Filling from slot 3 up leaves slot 0 as the only free one, since 1 and 2 hold the caster and
  // the target. The vehicle takes it and the crew finds none, so the bag stays empty and the owner
  // stays 200, yet the full cost of 7 is still paid.
  fill_slots(m, 3, 800);
  ASSERT_TRUE(sp::cast(m, spell_regs(1, 2, 2)).has_value());
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kType.offset), 15u);
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kOwner.offset), 200u);
  EXPECT_EQ(mf::get16(m, unit(0) + ov_core::unit::kBag.offset), 0u);
  EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kCharge.offset), 43u);
}

// --- The free place ----------------------------------------------------------------------------

TEST(SpellRemaining, TheFreePlaceFollowsTheRingOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> picture;  // 5 × 5 around the centre (12, 12)
  };
  // Each picture blocks the places of the earlier cases and marks the next one expected. The
  // top-left character is cell (10, 10), so the first '*' is (11, 11). Ring 1 tries the corners of
  // the north row, then west and east, then north, and the south row last. The final picture fills
  // both side columns of ring 2 and still expects its north row to be tried.
  const Case cases[] = {
      {"north-west first", {".....", ".*...", "..T..", ".....", "....."}},
      {"then north-east", {".....", ".#.*.", "..T..", ".....", "....."}},
      {"then west", {".....", ".#.#.", ".*T..", ".....", "....."}},
      {"then east", {".....", ".#.#.", ".#T*.", ".....", "....."}},
      {"then north", {".....", ".#*#.", ".#T#.", ".....", "....."}},
      {"then south", {".....", ".###.", ".#T#.", "..*..", "....."}},
      {"then south-west", {".....", ".###.", ".#T#.", ".*#..", "....."}},
      {"then south-east", {".....", ".###.", ".#T#.", ".##*.", "....."}},
      {"then ring 2, north-west corner", {"*....", ".###.", ".#T#.", ".###.", "....."}},
      {"ring 2 north row after both columns", {"##*.#", "#####", "##T##", "#####", "#####"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    put_unit(m, 2, 0, 9, 7, cell(12, 12));
    const u16 want = paint(m, cell(10, 10), c.picture);
    EXPECT_EQ(sp::find_place(m, cell(12, 12), 2).value(), want);
  }
}

// A large unit covers its own cell and those to the west, north and north-west. In column or row 0
// that block would leave the map, or wrap into a neighbouring row, because cells are packed as x +
// 256 * y.
TEST(SpellRemaining, ALargeUnitNeverTakesColumnOrRowZero) {
  MemoriaJogo m = world();
  put_unit(m, 2, 0, 12, 7, cell(0, 0));
  // Ring 1 offers (1, 0) and (0, 1) before (1, 1): only (1, 1) may hold the block.
  EXPECT_EQ(sp::find_place(m, cell(0, 0), 2).value(), cell(1, 1));
  put_unit(m, 3, 0, 9, 7, cell(0, 0));
  // The foot soldier fills a single cell, so from the same centre it may take the first offer, (1,
  // 0).
  EXPECT_EQ(sp::find_place(m, cell(0, 0), 3).value(), cell(1, 0));
}

TEST(SpellRemaining, AVehicleMayStandOnAnotherPlayersFootSoldier) {
  MemoriaJogo m = world();
  put_unit(m, 2, 0, 12, 7, cell(12, 12));
  // The wall reaches five rings out from (12, 12), so the collision bit alone would rule out every
  // place. A result can only come from looking at who occupies the blocked cells. For (11, 11)
  // these are the three soldiers at (10, 10), (11, 10) and (10, 11), plus a cell of the moving
  // vehicle itself.
  paint(m, cell(7, 7), std::vector<std::string>(11, std::string(11, '#')));
  // The only foot soldier of another player stands under the north-west block.
  put_unit(m, 5, 1, 2, 7, cell(10, 10));
  block(m, 5, cell(10, 10));
  put_unit(m, 6, 1, 2, 7, cell(11, 10));
  block(m, 6, cell(11, 10));
  put_unit(m, 7, 1, 2, 7, cell(10, 11));
  block(m, 7, cell(10, 11));
  // The vehicle's own cells pass; the fourth cell of the block is its own.
  EXPECT_EQ(sp::find_place(m, cell(12, 12), 2).value(), cell(11, 11));
}

// --- Making and lodging units -------------------------------------------------------------------

TEST(SpellRemaining, ACapacityPastTheBagsThirtyEntriesIsRefusedWithTheBagUnchanged) {
  MemoriaJogo m = world();
  set_bonus(m, 1, 17, kCapacityBonus, 25);  // 6 + 25 = 31
  // The 104 bytes of the bag are filled with a pattern that a cleared or half-built bag would
  // break, so the refusal has to come before the first bag write.
  for (u32 k = 0; k < 104; ++k) mf::put8(m, unit(0) + ov_core::unit::kBag.offset + k, 0xEE);
  auto r = sp::create(m, cell(3, 3), 17, 1);
  EXPECT_EQ(r.error(), EngineError::unported_callee("SortilegeEffet duplicate bag capacity", 0x473510));
  for (u32 k = 0; k < 104; ++k) EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kBag.offset + k), 0xEEu);
  // Thirty entries are made.
  set_bonus(m, 1, 17, kCapacityBonus, 24);
  ASSERT_EQ(sp::create(m, cell(3, 3), 17, 1).value(), 0u);
  EXPECT_EQ(mf::get16(m, unit(0) + ov_core::unit::kBag.offset + ov_core::bag::kCapacity.offset), 30u);
  // Both places held 0xEE before. Byte 95 and the word at 102, which ends the 104-byte bag, now
  // read zero, so creation clears the old contents right to the end.
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kBag.offset + 66 + 29), 0u);
  EXPECT_EQ(mf::get16(m, unit(0) + ov_core::unit::kBag.offset + 102), 0u);
}

TEST(SpellRemaining, ANewCasterStartsWithItsCharge) {
  MemoriaJogo m = world();
  // With a bonus of 30 for player 2 and type 4 the new caster holds 40, so its charge is a base of
  // 10 plus the bonus of its owner.
  set_bonus(m, 2, 4, kChargeBonus, 30);
  ASSERT_EQ(sp::create(m, cell(3, 3), 4, 2).value(), 0u);
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kCharge.offset), 40u);
  EXPECT_EQ(mf::get8(m, unit(0) + ov_core::unit::kState.offset), 7u);
  EXPECT_EQ(mf::get16(m, unit(0) + ov_core::unit::kHitPoints.offset), 100u);
  EXPECT_EQ(mf::get32(m, unit(0) + ov_core::unit::kSound.offset), 0xFFFFFFFFu);
}

TEST(SpellRemaining, LodgingTakesTheNextBagEntry) {
  struct Case {
    const char* what;
    u8 carrier_type;
    u8 carrier_owner;
    u16 count;
    u16 capacity;
    u8 lodged;
  };
  // Each refusal breaks a different condition: carrier type, room, owner, and the fixed size of
  // the bag. In the last case 30 is below the stated capacity of 40, but the bag has space for
  // thirty entries, so a further one would run past its arrays.
  const Case cases[] = {
      {"own carrier with room", 11, 1, 2, 5, 1},
      {"not a carrier", 9, 1, 0, 5, 0},
      {"full carrier", 11, 1, 5, 5, 0},
      {"another player's carrier", 11, 2, 0, 5, 0},
      {"a bag at thirty entries, whatever its capacity", 16, 1, 30, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    put_unit(m, 1, c.carrier_owner, c.carrier_type, 7, cell(3, 3));
    mf::put16(m, unit(1) + ov_core::unit::kBag.offset, c.count);
    mf::put16(m, unit(1) + ov_core::unit::kBag.offset + ov_core::bag::kCapacity.offset, c.capacity);
    put_unit(m, 2, 1, 9, 7, cell(3, 4));
    const MemoriaJogo before = m;
    EXPECT_EQ(sp::lodge_unit(m, 1, 2).value(), c.lodged);
    if (c.lodged == 0) {
      EXPECT_TRUE(m == before);
      continue;
    }
    // The old count is the index of the new entry: with 2 aboard, the value goes to byte offset 4
    // of the values and the code to offset 2 of the codes, and the count becomes 3. The load grows
    // by 1 from zero, as the world was set up with a count but no load.
    EXPECT_EQ(mf::get16(m, unit(1) + ov_core::unit::kBag.offset), c.count + 1u);
    EXPECT_EQ(mf::get16(m, unit(1) + ov_core::unit::kBag.offset + ov_core::bag::kValues.offset + 2 * c.count), 2u);
    EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kBag.offset + ov_core::bag::kCodes.offset + c.count), 1u);
    EXPECT_EQ(mf::get16(m, unit(1) + ov_core::unit::kBag.offset + ov_core::bag::kLoad.offset), 1u);
    EXPECT_EQ(mf::get8(m, unit(2) + ov_core::unit::kState.offset), 14u);
  }
}

TEST(SpellRemaining, ANobodysCarrierJoinsItsPassengersPlayer) {
  MemoriaJogo m = world();
  put_unit(m, 1, 200, 13, 7, cell(3, 3));
  // Room is judged by the capacity stored in the bag, before the carrier changes hands. Player 2's
  // bonus of 2 does not help while the stored value is 0. Once it is 1 the passenger boards, the
  // carrier becomes player 2's, and the capacity is worked out again for the new owner as 5 + 2 =
  // 7.
  mf::put16(m, unit(1) + ov_core::unit::kBag.offset + ov_core::bag::kCapacity.offset, 0);
  set_bonus(m, 2, 13, kCapacityBonus, 2);
  put_unit(m, 2, 2, 9, 7, cell(3, 4));
  EXPECT_EQ(sp::lodge_unit(m, 1, 2).value(), 0u);  // no room in a bag of capacity 0
  mf::put16(m, unit(1) + ov_core::unit::kBag.offset + ov_core::bag::kCapacity.offset, 1);
  EXPECT_EQ(sp::lodge_unit(m, 1, 2).value(), 1u);
  EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kOwner.offset), 2u);
  EXPECT_EQ(mf::get16(m, unit(1) + ov_core::unit::kBag.offset + ov_core::bag::kCapacity.offset),
            5u + 2u);  // type 13 carries 5
}

}  // namespace

}  // namespace spell_casting_test
