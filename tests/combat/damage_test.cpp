#include "combat/damage.hpp"

#include <gtest/gtest.h>

#include "combat/battle_fixture.hpp"
#include "combat/hit_common.hpp"
#include "services/core_routines.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"

namespace damage_test {

namespace {

using namespace ov_test::battle;
namespace damage = ov_core::damage;
using ov_core::EngineError;

constexpr u16 kShooter = 1;
constexpr u16 kTarget = 2;

// A spearman (type 2) of player 1 next to a footman (type 0) of player 0.
MemoriaJogo duel(u8 attack, u8 defence) {
  MemoriaJogo m = field();
  put_unit(m, kShooter, 1, 2, cell(10, 10));
  put_unit(m, kTarget, 0, 0, cell(11, 10));
  set_damage(m, 2, 0, attack);
  sb(m, unit(kTarget) + 246, defence);
  return m;
}

TEST(Damage, TheBlowIsTheTableLessTheDefenceAndAtLeastOne) {
  struct Case {
    u8 attack;
    u8 defence;
    u8 flags;  // bit 3: armour
    u16 hit_points_after;
  };
  const Case cases[] = {
      {50, 10, 0, 60},  {10, 12, 0, 99},  // below the defence: one point
      {12, 12, 0, 100},                   // equal: nothing
      {12, 12, 8, 101},                   // equal with armour: one point gained
      {50, 10, 8, 61},                    // armour takes one point off
  };
  for (const Case& c : cases) {
    MemoriaJogo m = duel(c.attack, c.defence);
    sb(m, unit(kTarget) + ov_core::unit::kEffects.offset, c.flags);
    ASSERT_TRUE(damage::consume_mode(m, kTarget, kShooter, 1));
    EXPECT_EQ(w(m, unit(kTarget) + ov_core::unit::kHitPoints.offset), c.hit_points_after)
        << int(c.attack) << " " << int(c.defence);
  }
}

// Legacy behaviour kept: the blow is a byte whose bit 7 counts as negative, so
// an attack value of 200 against a defence of 10 (190) takes one point.
TEST(Damage, LegacyBlowOf200AgainstDefence10TakesOnePoint) {
  MemoriaJogo m = duel(200, 10);
  ASSERT_TRUE(damage::consume_mode(m, kTarget, kShooter, 1));
  EXPECT_EQ(w(m, unit(kTarget) + ov_core::unit::kHitPoints.offset), 99);
}

TEST(Damage, AUnitAtFiveHitPointsDiesOfFiveAndKeepsOneOfFour) {
  for (const u8 blow : {u8{5}, u8{4}}) {
    MemoriaJogo m = duel(blow, 0);
    sw(m, unit(kTarget) + ov_core::unit::kHitPoints.offset, 5);
    ASSERT_TRUE(damage::consume_mode(m, kTarget, kShooter, 1));
    if (blow == 5) {
      EXPECT_EQ(w(m, unit(kTarget) + ov_core::unit::kHitPoints.offset), 0);
      EXPECT_EQ(b(m, unit(kTarget) + ov_core::unit::kState.offset), 4);
      // The killer rises to level 1 with an attack bonus.
      EXPECT_EQ(b(m, unit(kShooter) + ov_core::unit::kExperience.offset) >> 5, 1);
      EXPECT_EQ(b(m, unit(kShooter) + 247), 1);
    } else {
      EXPECT_EQ(w(m, unit(kTarget) + ov_core::unit::kHitPoints.offset), 1);
      EXPECT_EQ(b(m, unit(kTarget) + ov_core::unit::kState.offset), 7);
    }
  }
}

TEST(Damage, OfTwoGroundUnitsOnTheCellTheHigherSlotIsHit) {
  MemoriaJogo m = duel(30, 0);
  put_unit(m, 5, 0, 0, cell(11, 10));
  ASSERT_TRUE(damage::impact_mode(m, cell(11, 10), 1, kShooter, false));
  EXPECT_EQ(w(m, unit(kTarget) + ov_core::unit::kHitPoints.offset), 100);
  EXPECT_EQ(w(m, unit(5) + ov_core::unit::kHitPoints.offset), 70);
  // The footman's hit shows effect 14 on the cell, and the attack is counted.
  EXPECT_EQ(in_flight(m), (std::vector<Flying>{{14, cell(11, 10), cell(11, 10)}}));
  EXPECT_EQ(d(m, mm::kAttackCounters + 20 * 1 + 4 * 0), 1u);
}

TEST(Damage, AGroundHitOnAStructureCellGoesToTheStructureAFlyingOneToFlyers) {
  MemoriaJogo m = duel(30, 0);
  put_unit(m, 6, 0, 17, cell(12, 10));
  put_structure(m, 3, 0, 2, cell(12, 10));
  set_damage(m, 2, 26, 40);
  sb(m, unit(6) + 171, 50);
  ASSERT_TRUE(damage::impact_mode(m, cell(12, 10), 1, kShooter, false));
  EXPECT_EQ(w(m, structure(3) + ov_core::structure::kDamage.offset), 40);
  EXPECT_EQ(w(m, unit(6) + ov_core::unit::kHitPoints.offset), 100);
  set_damage(m, 2, 17, 25);
  ASSERT_TRUE(damage::impact_mode(m, cell(12, 10), 1, kShooter, true));
  EXPECT_EQ(w(m, structure(3) + ov_core::structure::kDamage.offset), 40);
  EXPECT_EQ(w(m, unit(6) + ov_core::unit::kHitPoints.offset), 75);
}

TEST(Damage, TheLocalPlayerIsAlertedAtMostOnceEvery200Frames) {
  MemoriaJogo m = duel(1, 0);
  const auto alerts = [&m] {
    int n = 0;
    for (const auto& s : sounds(m)) n += s[0] == 0x4510B1 ? 1 : 0;
    return n;
  };
  for (const u32 frame : {1000u, 1199u, 1200u}) {
    sd(m, mm::kFrameCounter, frame);
    ASSERT_TRUE(damage::impact_mode(m, cell(11, 10), 1, kShooter, false));
  }
  EXPECT_EQ(alerts(), 2);
  EXPECT_EQ(d(m, mm::kLastAttackTick), 1200u);
  EXPECT_EQ(w(m, mm::kLastAttackCell), cell(11, 10));
}

TEST(Damage, AttackingAnAllyEndsTheAllianceBothWays) {
  MemoriaJogo m = duel(1, 0);
  ally(m, 0, 1);
  ally(m, 1, 0);
  sb(m, mm::kLocalPlayer, 3);  // no message box for a watching player
  const auto r = damage::impact_mode(m, cell(11, 10), 1, kShooter, false);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(b(m, ov_test::stepping::kPlayers + ov_core::alliance::kAllies.offset) & 2, 0);
  EXPECT_EQ(b(m, ov_test::stepping::kPlayers + 20 + ov_core::alliance::kAllies.offset) & 1, 0);
}

TEST(Damage, AHumanPlayersUnitStrikesBackOnlyWhenIdleOrOrderedLongAgo) {
  struct Case {
    u8 state;
    u32 ordered;
    bool strikes;
  };
  const Case cases[] = {{2, 900, false}, {2, 700, true}, {7, 999, true}};
  for (const Case& c : cases) {
    MemoriaJogo m = duel(1, 0);
    sd(m, mm::kFrameCounter, 1000);
    sb(m, unit(kTarget) + ov_core::unit::kState.offset, c.state);
    sd(m, unit(kTarget) + 272, c.ordered);
    ASSERT_TRUE(damage::react(m, kTarget, kShooter, 1));
    EXPECT_EQ(b(m, unit(kTarget) + ov_core::unit::kState.offset) == 1 && w(m, unit(kTarget) + 184) == kShooter,
              c.strikes)
        << int(c.state) << " " << c.ordered;
  }
}

TEST(Damage, AHumanPlayersHitWorkerRunsToItsCave) {
  MemoriaJogo m = duel(1, 0);
  set_player_type(m, 0, 1);
  sb(m, unit(kTarget) + ov_core::unit::kState.offset, 5);
  put_structure(m, 7, 0, 3, cell(40, 40));
  ASSERT_TRUE(damage::react(m, kTarget, kShooter, 1));
  EXPECT_EQ(w(m, unit(kTarget) + 126), *ov_core::core_routines::building_cell(m, 7));
  EXPECT_EQ(b(m, unit(kTarget) + ov_core::unit::kState.offset), 2);
}

TEST(Damage, AnAttackerIndexOutsideItsTableIsRefusedBeforeAnyWrite) {
  MemoriaJogo m = duel(30, 0);
  m.begin();
  EXPECT_EQ(damage::impact_mode(m, cell(11, 10), 1, 0xFFFF, false).error(),
            EngineError::unported_callee("InfligeDegat attacker outside unit table", 0x450874));
  EXPECT_EQ(damage::impact_mode(m, cell(11, 10), 3, 1000, false).error(),
            EngineError::unported_callee("InfligeDegat attacker outside structure table", 0x450874));
  EXPECT_EQ(damage::consume_mode(m, 0xFFFF, kShooter, 1).error(),
            EngineError::unported_callee("EnginInfligeDegat target outside unit table", 0x4503B8));
  EXPECT_EQ(damage::consume_mode(m, kTarget, 0xFFFF, 8).error(),
            EngineError::unported_callee("EnginInfligeDegat attacker outside unit table", 0x4503B8));
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
}

TEST(Damage, OtherModesAndTheFixtureWordAreRefused) {
  MemoriaJogo m = duel(30, 0);
  EXPECT_EQ(damage::impact_mode(m, cell(11, 10), 2, kShooter, false).error(),
            EngineError::unported_callee("InfligeDegat damage mode", 0x450874));
  ov_core::state::Registers r;
  r.eax = kTarget;
  r.edx = kShooter;
  r.ecx = 2;
  EXPECT_EQ(damage::consume_registers(m, r).error(), EngineError::unported_callee("Damage fixture mode", 0x450874));
  r.ecx = 1;
  r.esp = 100;
  const auto out = damage::consume_registers(m, r);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ(out->esp, 104u);
  EXPECT_EQ(w(m, unit(kTarget) + ov_core::unit::kHitPoints.offset), 70);
}

TEST(HitVictim, AHitFindsOnlyTheUnitsCoveringItsCellWithATableWholeOrCut) {
  // One ground unit of `type` standing on `at` and entering `entering`, the
  // hit at `target`: a small unit covers its two cells, a large one (type 11)
  // also their west, north-west and north neighbours, wrapping over a row's
  // end at the map's edge. The same answer with the unit table in one region
  // and cut in two before the unit (read field by field).
  constexpr u16 kUnit = 300;
  struct Case {
    const char* what;
    u16 target;
    u8 type;
    u16 at;
    u16 entering;
    bool hit;
  };
  const Case cases[] = {
      {"small on the cell", cell(20, 20), 0, cell(20, 20), cell(5, 5), true},
      {"small entering the cell", cell(20, 20), 0, cell(5, 5), cell(20, 20), true},
      {"small east of the cell", cell(20, 20), 0, cell(21, 20), cell(21, 20), false},
      {"large east of the cell", cell(20, 20), 11, cell(21, 20), cell(5, 5), true},
      {"large south of the cell", cell(20, 20), 11, cell(20, 21), cell(5, 5), true},
      {"large south-east of the cell", cell(20, 20), 11, cell(21, 21), cell(5, 5), true},
      {"large entering south-east of the cell", cell(20, 20), 11, cell(5, 5), cell(21, 21), true},
      {"large two cells east", cell(20, 20), 11, cell(22, 20), cell(22, 21), false},
      {"large south-west of the cell", cell(20, 20), 11, cell(19, 21), cell(19, 21), false},
      {"large west of the cell", cell(20, 20), 11, cell(19, 20), cell(19, 20), false},
      {"large on the map's first cell", cell(0, 0), 11, cell(1, 1), cell(1, 1), true},
      {"large wrapping from column 0 to the row above's end", cell(255, 0), 11, cell(0, 1), cell(0, 1), true},
      {"large on the map's last cell", cell(255, 255), 11, cell(255, 255), cell(255, 255), true},
      {"small far below the map's last cell", cell(255, 255), 0, cell(0, 0), cell(0, 0), false},
  };
  for (const bool cut : {false, true}) {
    for (const Case& c : cases) {
      MemoriaJogo m = field();
      put_unit(m, kUnit, 0, c.type, c.at);
      sw(m, unit(kUnit) + ov_core::unit::kNextCell.offset, c.entering);
      if (cut) ov_test::split_region(m, unit(kUnit));
      const auto found = ov_core::hit_common::victim(m, c.target, 1);
      ASSERT_TRUE(found) << c.what << " " << cut << ": " << found.error().display();
      EXPECT_EQ(*found, c.hit ? kUnit : 0xFFFF) << c.what << " " << cut;
    }
  }
}

TEST(HitVictim, AUnitOfATypeOutsideTheDomainIsRefusedWhereverItStands) {
  // Near the hit or far from it, whole table or cut: the search stops at it.
  for (const bool cut : {false, true}) {
    for (const u16 at : {cell(20, 20), cell(200, 3)}) {
      MemoriaJogo m = field();
      put_unit(m, 300, 0, 26, at);
      if (cut) ov_test::split_region(m, unit(300));
      EXPECT_EQ(ov_core::hit_common::victim(m, cell(20, 20), 1).error(),
                EngineError::unported_callee("EnginOccupeCase type outside domain", 0x44246E))
          << at << " " << cut;
    }
  }
}

TEST(HitVictim, ASlotNotOnTheMapIsPassedOverWhateverItsTypeAndCells) {
  // A free slot (state 0), a unit in state 4 or one taken off the map, on the
  // hit cell or entering it, of a known type or one outside the domain: none
  // is hit and none is refused; the unit behind it on the cell still is.
  struct Case {
    const char* what;
    u8 state;
    u8 placed;
  };
  const Case cases[] = {{"free slot", 0, 1}, {"state 4", 4, 1}, {"off the map", 7, 0}};
  for (const bool cut : {false, true}) {
    for (const Case& c : cases) {
      for (const u8 type : {u8{0}, u8{11}, u8{26}, u8{255}}) {
        for (const bool entering : {false, true}) {
          MemoriaJogo m = field();
          put_unit(m, 300, 0, type, entering ? cell(5, 5) : cell(20, 20), c.state);
          if (entering) sw(m, unit(300) + ov_core::unit::kNextCell.offset, cell(20, 20));
          sb(m, unit(300) + ov_core::unit::kPlaced.offset, c.placed);
          put_unit(m, 100, 0, 0, cell(20, 20));
          if (cut) ov_test::split_region(m, unit(300));
          const auto found = ov_core::hit_common::victim(m, cell(20, 20), 1);
          ASSERT_TRUE(found) << c.what << " " << int(type) << " " << entering << " " << cut << ": "
                             << found.error().display();
          EXPECT_EQ(*found, 100) << c.what << " " << int(type) << " " << entering << " " << cut;
        }
      }
    }
  }
}

TEST(HitVictim, TheFirstFlyingUnitOnTheCellElseTheLastGroundOneIsHit) {
  // Flying units (height not 0) are asked about for class 2, ground ones
  // for class 1; among those covering the cell the first flying one stops
  // the search, ground ones are passed for later ones.
  MemoriaJogo m = field();
  for (const u16 u : {u16{10}, u16{200}, u16{410}, u16{700}}) put_unit(m, u, 0, 0, cell(30, 30));
  sb(m, unit(200) + ov_core::unit::kAltitude.offset, 50);
  sb(m, unit(700) + ov_core::unit::kAltitude.offset, 50);
  // A unit of a type outside the domain after the first flying one is never reached.
  put_unit(m, 750, 0, 26, cell(30, 30));
  const auto flying = ov_core::hit_common::victim(m, cell(30, 30), 2);
  ASSERT_TRUE(flying) << flying.error().display();
  EXPECT_EQ(*flying, 200);
  sb(m, unit(750) + ov_core::unit::kState.offset, 0);
  const auto ground = ov_core::hit_common::victim(m, cell(30, 30), 1);
  ASSERT_TRUE(ground) << ground.error().display();
  EXPECT_EQ(*ground, 410);
}

}  // namespace

}  // namespace damage_test
