// The repository's spells script played through the engine's input step on
// the spells stage: the school picked out learns spell 1 and then spell 4
// from its page, each paid for in the first two of its costs; the caster
// picked out chooses spell 1 on its page and casts it at player 2's soldier,
// then spell 4 at a cell, paying mana for each; the right button ends the
// casting mode.
#include "committed_script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_spells.hpp"

namespace spells_stage_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

constexpr u32 kFrames = 300;

// What the test follows frame by frame.
struct Seen {
  u16 mode = 0;
  u8 chosen = 0;
  std::vector<bool> known;
  u16 first_stock = 0, second_stock = 0;
  u8 learnt = 0;  // the spell the school is learning
  u8 state = 0, mana = 0, spell = 0, kind = 0;
  u16 target = 0;
  u8 victim_effects = 0;
};

Seen look(const MemoriaJogo& m) {
  const u32 caster = mm::unit_record(m, ov_test::kSpellsCaster).value_or(0);
  const u32 victim = mm::unit_record(m, ov_test::kSpellsVictim).value_or(0);
  const u32 school = mm::structure_record(ov_test::kSpellsSchool).value_or(0);
  Seen s;
  s.mode = m.u16(mm::kInputMode).value_or(0xDEAD);
  s.chosen = m.u8(mm::kChosenSpell).value_or(0);
  for (u32 k = 0; k < 5; ++k) s.known.push_back(m.u8(mm::kKnownSpells + k).value_or(0) != 0);
  s.first_stock = m.u16(mm::kPlayerStock + 10).value_or(0);
  s.second_stock = m.u16(mm::kPlayerStock + 18).value_or(0);
  s.learnt = m.u8(school + ov_core::structure::kOrderType.offset).value_or(0);
  s.state = m.get(caster, ov_core::unit::kState).value_or(0);
  s.mana = m.u8(caster + ov_core::unit::kCharge.offset).value_or(0);
  s.spell = m.u8(caster + ov_core::unit::kSpell.offset).value_or(0);
  s.kind = m.u8(caster + ov_core::unit::kTargetKind.offset).value_or(0);
  s.target = m.u16(caster + ov_core::unit::kTarget.offset).value_or(0);
  s.victim_effects = m.get(victim, ov_core::unit::kEffects).value_or(0);
  return s;
}

TEST(SpellsStage, TheSchoolLearnsAndTheCasterCastsThroughThePanel) {
  const ovtool::InputScript script = ov_test::committed_script("spells.txt");
  auto image = ov_test::synthetic_stage_spells_image();
  ASSERT_TRUE(image) << image.error().display();
  const Seen start = look(*image);
  std::vector<Seen> seen(kFrames + 1);
  seen[0] = start;
  // A frame's host record points into its lists, which are kept here.
  std::vector<ovtool::FrameHostInput> given;
  for (u32 f = 0; f <= kFrames; ++f) given.push_back(script.at(f));
  const ov_test::StageRun run = ov_test::play_stage(
      std::move(*image), kFrames,
      [&](u32 frame, u32 phase) { return given[frame].record(phase, script.capture_flags()); },
      [&seen](u32 frame, const MemoriaJogo& m) { seen[frame] = look(m); });
  ASSERT_FALSE(run.error) << *run.error;

  // Nothing known at the start; the caster has mana for two casts (1 each).
  EXPECT_EQ(start.known, std::vector<bool>(5, false));
  ASSERT_GE(start.mana, 2);

  // The school's first icon (spell 1) orders the learning: its first two
  // costs paid (3 and 5 on the synthetic CD), learnt some frames later.
  EXPECT_EQ(seen[5].learnt, 1);
  EXPECT_EQ(seen[5].first_stock, start.first_stock - 3);
  EXPECT_EQ(seen[5].second_stock, start.second_stock - 5);
  EXPECT_TRUE(seen[17].known[1]);
  // Then spell 4 took the first icon's place.
  EXPECT_EQ(seen[18].learnt, 4);
  EXPECT_EQ(seen[18].first_stock, start.first_stock - 6);
  EXPECT_EQ(seen[18].second_stock, start.second_stock - 10);
  EXPECT_TRUE(seen[31].known[4]);

  // The caster's first icon arms the cast of spell 1; the click on the
  // soldier sends the caster to cast it there.
  EXPECT_EQ(seen[35].mode, 5);
  EXPECT_EQ(seen[35].chosen, 1);
  EXPECT_EQ(seen[38].state, 24);
  EXPECT_EQ(seen[38].spell, 1);
  EXPECT_EQ(seen[38].kind, 1);
  EXPECT_EQ(seen[38].target, ov_test::kSpellsVictim);
  // It casts: the mana is spent and the soldier bears the spell's mark.
  EXPECT_EQ(seen[99].state, 7);
  EXPECT_EQ(seen[99].mana, start.mana - 1);
  bool marked = false;
  for (u32 f = 38; f < 100; ++f) marked = marked || (seen[f].victim_effects & 0x02) != 0;
  EXPECT_TRUE(marked);

  // The second icon arms spell 4, cast at the clicked cell.
  EXPECT_EQ(seen[101].mode, 5);
  EXPECT_EQ(seen[101].chosen, 4);
  EXPECT_EQ(seen[104].state, 24);
  EXPECT_EQ(seen[104].spell, 4);
  EXPECT_EQ(seen[104].kind, 5);
  EXPECT_EQ(seen[104].target, ov_test::kSpellsTargetCell);
  // The right button ends the casting mode; the cast goes on.
  EXPECT_EQ(seen[106].mode, 0);
  EXPECT_EQ(seen[kFrames].state, 7);
  EXPECT_EQ(seen[kFrames].mana, start.mana - 2);
  EXPECT_EQ(seen[kFrames].known, (std::vector<bool>{false, true, false, false, true}));
}

}  // namespace

}  // namespace spells_stage_test
