/*
 * Exercises the launch, flight and end of spell projectiles in a memory image that holds a table
 * of 100 records of 56 bytes. A cast takes its arguments in registers, charges the caster and
 * fills a free record; advance then carries that record one pass further per call, and a
 * fireball's arrival hurts units and launches explosions into the same table. Results are read
 * straight from record bytes, unit fields and the sight counters. Frame numbers are written into
 * the record directly, so a case can begin at the frame it needs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "combat/projectiles.hpp"
#include "common/session_addresses.hpp"
#include "spells/spell_image.hpp"
#include "spells/spell_projectile_lifecycle.hpp"
#include "spells/spell_projectiles.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/unit_record.hpp"

namespace spell_projectiles_test {

namespace {

using ov_core::EngineError;
using ov_core::state::Registers;
namespace spj = ov_core::spell_projectiles;
namespace lc = ov_core::spell_projectile_lifecycle;
using namespace spells_test;

// The caster goes in eax, the target cell in edx and the spell number in ecx. The other registers
// hold arbitrary marks, so comparing the whole set shows whether they come back unchanged.
Registers cast(u32 caster, u32 target, u32 spell) {
  Registers r;
  r.eax = caster;
  r.edx = target;
  r.ebx = 0xB0;
  r.ecx = spell;
  r.esi = 0x51;
  r.edi = 0x52;
  r.ebp = 0x53;
  r.esp = 0x6000;
  return r;
}

u8 sight(const MemoriaJogo& m, u32 player, u16 c) { return mf::get8(m, mf::counter(player, c)); }

// Every active record's type and origin cell, in slot order.
std::vector<std::pair<u32, u32>> records(const MemoriaJogo& m) {
  std::vector<std::pair<u32, u32>> out;
  for (u32 s = 0; s < 100; ++s) {
    // Byte 2 is nonzero while a record is in use. Free slots are skipped, so a position in the
    // result is not a slot number.
    if (mf::get8(m, projectile(s) + 2) != 0)
      out.emplace_back(mf::get8(m, projectile(s)), mf::get16(m, projectile(s) + 20));
  }
  return out;
}

TEST(SpellProjectiles, AFireballLeavesTheCasterForItsTargetCell) {
  MemoriaJogo m = world();
  ov_core::player::Runtime capture;
  capture.input.capture_sounds = true;
  m.attach_runtime(capture);
  put_unit(m, 1, 0, 4, 24, cell(4, 4));
  // The two cell fields now differ. The origin checked below is (4, 5), so the launch must read
  // this field and not kCell, which stays at (4, 4).
  mf::put16(m, unit(1) + ov_core::unit::kNextCell.offset, cell(4, 5));  // the cell it holds
  mf::put8(m, mf::discovery(0, cell(4, 4)), 0);
  mf::put8(m, unit(1) + ov_core::unit::kCharge.offset, 30);
  auto r = spj::cast(m, cast(1, cell(14, 5), 4));
  ASSERT_TRUE(r.has_value());
  const u32 p = projectile(0);
  EXPECT_EQ(mf::get8(m, p + 0), 29u);
  EXPECT_EQ(mf::get16(m, p + 20), cell(4, 5));
  EXPECT_EQ(mf::get16(m, p + 22), cell(14, 5));
  EXPECT_EQ(mf::get8(m, p + 31), 1u);
  EXPECT_EQ(mf::get16(m, p + 32), 1u);
  EXPECT_EQ(mf::get16(m, p + 26), 20u);
  EXPECT_EQ(mf::get16(m, p + 52), 336u);  // ten cells of 32 pixels east, to the target's centre
  // Spell 4 costs 5 + 4 = 9, and 30 - 9 = 21.
  EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kCharge.offset), 21u);
  // Starting from the input registers means that ebx, esi, edi and ebp must be preserved. Only
  // eax, edx and ecx carry leftovers of the work, and esp rises by 4 as on a return that pops its
  // address.
  Registers want = cast(1, cell(14, 5), 4);
  want.eax = mf::kUnits;
  want.edx = p;
  want.ecx = 276;
  want.esp = 0x6004;
  EXPECT_EQ(*r, want);
  const auto sounds = ov_core::player::fixture_sound_requests(m);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0][3], 4u * 0x10000 + 34 * 0x100);
}

TEST(SpellProjectiles, LegacySpellZeroLightsForPlayerZero) {
  // Whoever casts it, the light of spell 0 is added to player 0's sight.
  MemoriaJogo m = world();
  put_unit(m, 1, 2, 4, 24, cell(4, 4));
  mf::put8(m, unit(1) + ov_core::unit::kCharge.offset, 30);
  auto r = spj::cast(m, cast(1, cell(20, 20), 0));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->edx, 4u);  // spell 0's radius 3, plus 1
  EXPECT_EQ(mf::get8(m, projectile(0) + 0), 28u);
  EXPECT_EQ(mf::get16(m, projectile(0) + 20), cell(20, 20));
  EXPECT_EQ(mf::get16(m, projectile(0) + 32), 0u);
  EXPECT_EQ(sight(m, 0, cell(20, 20)), 1u);
  // With radius 3 the cell three columns east is still lit, while the one five columns east is
  // not.
  EXPECT_EQ(sight(m, 0, cell(23, 20)), 1u);
  EXPECT_EQ(sight(m, 0, cell(25, 20)), 0u);
  EXPECT_EQ(sight(m, 2, cell(20, 20)), 0u);
  EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kCharge.offset), 25u);
}

TEST(SpellProjectiles, AFullTableStartsNothingButTheSpellIsPaid) {
  MemoriaJogo m = world();
  put_unit(m, 1, 1, 4, 24, cell(4, 4));
  mf::put8(m, unit(1) + ov_core::unit::kCharge.offset, 30);
  // Setting the in-use byte of all 100 records leaves no free slot; their type bytes stay 0, which
  // is how the last check sees that nothing was written over record 0.
  for (u32 s = 0; s < 100; ++s) mf::put8(m, projectile(s) + 2, 1);
  auto r = spj::cast(m, cast(1, cell(20, 20), 4));
  ASSERT_TRUE(r.has_value());
  // The offset of the last record, 99 × 56 = 5544, is left in edx when the search runs out of
  // slots.
  EXPECT_EQ(r->edx, 5544u);
  EXPECT_EQ(mf::get8(m, unit(1) + ov_core::unit::kCharge.offset), 21u);
  EXPECT_EQ(mf::get8(m, projectile(0)), 0u);
}

TEST(SpellProjectiles, OtherSpellsAreRefused) {
  MemoriaJogo m = world();
  put_unit(m, 1, 1, 4, 24, cell(4, 4));
  // Spell 5 lies past the five that world() sets up, yet it gets the same refusal as 1, 2 and 3.
  for (u32 s : {1u, 2u, 3u, 5u}) {
    EXPECT_EQ(spj::cast(m, cast(1, 0, s)).error(),
              EngineError::unported_callee("SortilegeEffet requires independently ported spell body", 0x473510));
  }
}

TEST(SpellProjectileLifecycle, TheLightGoesOutWhenItsFrameReachesSpellZerosDuration) {
  MemoriaJogo m = world();
  put_unit(m, 1, 2, 4, 24, cell(4, 4));
  ASSERT_TRUE(spj::cast(m, cast(1, cell(20, 20), 0)).has_value());
  const u32 p = projectile(0);
  // Byte 24 is the animation frame. Spell 0 lasts 100 frames, so frame 99 must keep the light and
  // frame 100 must free the record and take its light back from player 0's sight.
  mf::put8(m, p + 24, 99);
  ASSERT_TRUE(lc::advance(m, p).has_value());
  EXPECT_EQ(mf::get8(m, p + 2), 1u);
  mf::put8(m, p + 24, 100);
  ASSERT_TRUE(lc::advance(m, p).has_value());
  EXPECT_EQ(mf::get8(m, p + 2), 0u);
  EXPECT_EQ(sight(m, 0, cell(20, 20)), 0u);
  EXPECT_EQ(sight(m, 0, cell(23, 20)), 0u);
}

TEST(SpellProjectileLifecycle, ALightLastingPastFrame255NeverGoesOut) {
  MemoriaJogo m = world();
  set_spell(m, 0, 3, 300, 5, 25);
  put_unit(m, 1, 2, 4, 24, cell(4, 4));
  ASSERT_TRUE(spj::cast(m, cast(1, cell(20, 20), 0)).has_value());
  // The frame is one byte and cannot reach 300. Running through all 256 values also passes 44, the
  // low byte of 300, so a duration cut to a byte would put the light out and fail the test.
  for (u32 frame = 0; frame < 256; ++frame) {
    mf::put8(m, projectile(0) + 24, frame);
    ASSERT_TRUE(lc::advance(m, projectile(0)).has_value());
  }
  EXPECT_EQ(mf::get8(m, projectile(0) + 2), 1u);
}

// The flight starts at the corner of the caster's cell and ends at the centre of the target's, 2 ×
// 32 + 16 = 80 pixels east and 16 south. The word at 52 counts the steps left, one per pixel along
// the longer axis. After ten steps the shorter axis has moved 10 × 16 / 80 = 2.
TEST(SpellProjectileLifecycle, AFireballFliesOneStepPerPassFromItsTwelfthFrame) {
  MemoriaJogo m = world();
  put_unit(m, 1, 1, 4, 24, cell(4, 4));
  ASSERT_TRUE(spj::cast(m, cast(1, cell(6, 4), 4)).has_value());
  const u32 p = projectile(0);
  EXPECT_EQ(mf::get16(m, p + 52), 80u);  // to the centre of the cell two east
  ASSERT_TRUE(lc::advance(m, p).has_value());
  EXPECT_EQ(mf::get16(m, p + 52), 80u);  // frame 0: still forming
  mf::put8(m, p + 24, 12);
  for (u32 k = 0; k < 10; ++k) ASSERT_TRUE(lc::advance(m, p).has_value());
  EXPECT_EQ(mf::get16(m, p + 52), 70u);
  EXPECT_EQ(mf::get8(m, p + 3), 10u);
  EXPECT_EQ(mf::get16(m, p + 12), 4u * 32 + 10);
  EXPECT_EQ(mf::get16(m, p + 14), 4u * 32 + 2);  // two of the ten steps were diagonal
}

TEST(SpellProjectileLifecycle, LegacyExplosionRowsAdvanceBy253Or254) {
  struct Case {
    const char* what;
    u16 target;
    std::vector<u16> cells;
  };
  // A cell number is row × 256 + column. After the cells of a row the position is one past the
  // last of them, and the step to the next row is 253, or 254 on the top row. For (10, 0) the row
  // ends at 12, and 12 + 254 = 266 is (10, 1). In column 0 only two cells are made per row, so (0,
  // 9) ends at 2306, and 2306 + 253 = 2559 is (255, 9).
  const Case cases[] = {
      {"inside the map",
       cell(10, 10),
       {cell(9, 9), cell(10, 9), cell(11, 9), cell(9, 10), cell(10, 10), cell(11, 10), cell(9, 11), cell(10, 11),
        cell(11, 11)}},
      // On the top row the next row starts one cell further on.
      {"top row", cell(10, 0), {cell(9, 0), cell(10, 0), cell(11, 0), cell(10, 1), cell(11, 1), cell(12, 1)}},
      // In column 0 two cells a row, each row one cell further back.
      {"left column", cell(0, 10), {cell(0, 9), cell(1, 9), cell(255, 9), cell(0, 10), cell(254, 10), cell(255, 10)}},
      {"top-left corner", cell(0, 0), {cell(0, 0), cell(1, 0), cell(0, 1), cell(1, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    mf::put32(m, ov_core::memory_map::kRandomSeed, 2);
    // The parent sits in the last slot so that the explosions fill the table from slot 0 and can
    // be checked by index. It stays active, hence the one extra record in the count.
    const u32 parent = projectile(99);
    mf::put8(m, parent + 2, 1);
    mf::put8(m, parent + 0, 29);
    mf::put16(m, parent + 22, c.target);
    mf::put8(m, parent + 31, 1);
    mf::put16(m, parent + 32, 7);
    ASSERT_TRUE(lc::explosions(m, parent).has_value());
    ASSERT_EQ(records(m).size(), c.cells.size() + 1);
    for (u32 k = 0; k < c.cells.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(mf::get16(m, projectile(k) + 20), c.cells[k]);
      EXPECT_EQ(mf::get16(m, projectile(k) + 22), c.target);
      EXPECT_EQ(mf::get16(m, projectile(k) + 32), 7u);
      const u32 kind = mf::get8(m, projectile(k));
      EXPECT_TRUE(kind >= 6 && kind <= 8);
    }
  }
}

TEST(SpellProjectileLifecycle, ANovaFollowUpStartsItsOwnFlight) {
  MemoriaJogo m = world();
  lc::Launch l;
  l.kind = 30;
  l.source = cell(4, 4);
  l.target = cell(4, 8);
  l.mode = 1;
  l.amount = 3;
  ASSERT_TRUE(lc::start_record(m, l).has_value());
  EXPECT_EQ(mf::get8(m, projectile(0)), 30u);
  EXPECT_EQ(mf::get16(m, projectile(0) + 26), 20u);
  // Four rows of 32 pixels plus 16 to the centre: 4 × 32 + 16 = 144.
  EXPECT_EQ(mf::get16(m, projectile(0) + 52), 144u);
  // An impact effect of a fast vehicle hit starts high.
  l.kind = 16;
  l.arc = 1;
  // Slot 0 still holds the first launch, so this one lands in slot 1.
  ASSERT_TRUE(lc::start_record(m, l).has_value());
  EXPECT_EQ(mf::get32(m, projectile(1) + 36), 12800u);
}

TEST(SpellProjectileLifecycle, AFireballArrivesHitsItsCellAndTheEightAroundAndExplodes) {
  MemoriaJogo m = world();
  // Five player records of 20 bytes fill the 100 bytes exactly; byte 1 of each is the player's
  // kind.
  if (!m.declare(0x2B00000, ov_core::Bytes(100, 0))) std::abort();
  mf::put32(m, ov_common::session_addresses::kPlayerRecords, 0x2B00000);  // player records: every player a computer
  for (u32 p = 0; p < 5; ++p) mf::put8(m, 0x2B00000 + 20 * p + 1, 2);
  mf::put16(m, ov_core::memory_map::kSpellProfile1, 50);
  put_unit(m, 1, 0, 4, 24, cell(4, 4));
  // A foot soldier of player 1 east of the target cell.
  put_unit(m, 2, 1, 9, 2, cell(7, 4));
  block(m, 2, cell(7, 4));
  mf::put16(m, unit(2) + ov_core::unit::kHitPoints.offset, 80);
  ASSERT_TRUE(spj::cast(m, cast(1, cell(6, 4), 4)).has_value());
  const u32 p = projectile(0);
  mf::put8(m, p + 24, 12);
  // The path is 80 steps long, so 80 passes bring the count to zero. The record is still in use
  // then: the hit belongs to the next pass, not to the one that takes the last step.
  for (u32 pass = 0; pass < 80; ++pass) ASSERT_TRUE(lc::advance(m, p).has_value());
  EXPECT_EQ(mf::get16(m, p + 52), 0u);
  EXPECT_EQ(mf::get8(m, p + 2), 1u);
  ASSERT_TRUE(lc::advance(m, p).has_value());  // arrived
  // The fireball's own slot is empty at the end although launches take the first free slot. It is
  // therefore freed only after the impact effect and the explosions have started; freeing it
  // earlier would let one of them take slot 0.
  EXPECT_EQ(mf::get8(m, p + 2), 0u);
  EXPECT_EQ(mf::get16(m, unit(2) + ov_core::unit::kHitPoints.offset), 30u);  // the spell's 50
  EXPECT_EQ(mf::get32(m, ov_core::memory_map::kAttackCounters + 4), 1u);     // player 0 attacked player 1 once
  // The soldier's impact effect, then nine explosions around the target.
  const auto made = records(m);
  ASSERT_EQ(made.size(), 10u);
  EXPECT_EQ(made[0], (std::pair<u32, u32>{14, cell(7, 4)}));
  EXPECT_EQ(made[1].second, cell(5, 3));
  EXPECT_EQ(made[9].second, cell(7, 5));
}

TEST(SpellProjectileLifecycle, RefusalsNameTheirCase) {
  MemoriaJogo m = world();
  mf::put8(m, projectile(0), 27);
  EXPECT_EQ(lc::advance(m, projectile(0)).error(),
            EngineError::unported_callee("ProjectileAvance selected spell type", 0x46EAF8));
  EXPECT_EQ(lc::extinguish(m, cell(3, 3), 2, 4).error(),
            EngineError::unported_callee("EteintTerrain owner outside declared player domain", 0x476E82));
  EXPECT_EQ(lc::damage(m, cell(3, 3), 3, 0, 29, false).error(),
            EngineError::unported_callee("Projectile impact unported damage mode", 0x450874));
  // The nova's hit is not a fireball's.
  mf::put8(m, projectile(0), 30);
  mf::put8(m, projectile(0) + 31, 3);
  // The impact of a record with 3 in byte 31 ends in the same refusal as the direct damage call
  // above.
  EXPECT_EQ(lc::impact(m, projectile(0)).error(),
            EngineError::unported_callee("Projectile impact unported damage mode", 0x450874));
}

}  // namespace

}  // namespace spell_projectiles_test
