#include "combat/damage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "combat/battle_fixture.hpp"
#include "combat/hit_common.hpp"
#include "combat/projectiles.hpp"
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
using ov_core::i32;

constexpr u16 kShooter = 1;
constexpr u16 kTarget = 2;

// A spearman (type 2) of player 1 next to a footman (type 0) of player 0.
MemoriaJogo duel(u8 attack, u8 defence) {
  MemoriaJogo m = field();
  put_unit(m, kShooter, 1, 2, cell(10, 10));
  put_unit(m, kTarget, 0, 0, cell(11, 10));
  set_damage(m, 2, 0, attack);
  sb(m, unit(kTarget) + ov_core::unit::kDefenceBonus.offset, defence);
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
      EXPECT_EQ(b(m, unit(kShooter) + ov_core::unit::kAttackBonus.offset), 1);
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
  sb(m, unit(6) + ov_core::unit::kAltitude.offset, 50);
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
    sd(m, unit(kTarget) + ov_core::unit::kOrderFrame.offset, c.ordered);
    ASSERT_TRUE(damage::react(m, kTarget, kShooter, 1));
    EXPECT_EQ(b(m, unit(kTarget) + ov_core::unit::kState.offset) == 1 &&
                  w(m, unit(kTarget) + ov_core::unit::kTarget.offset) == kShooter,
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
  EXPECT_EQ(w(m, unit(kTarget) + ov_core::unit::kDestination.offset), *ov_core::core_routines::building_cell(m, 7));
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

// victim()'s answer, or its refusal, as one comparable text.
std::string answer(const ov_core::Result<u16>& found) {
  return found ? std::to_string(*found) : found.error().display();
}

// Two corners and the middle of the map: the blocks an area shot hits there
// (its cell and the existing neighbours), from their lowest cell to their
// highest.
struct Block {
  u16 first;
  u16 last;
};
constexpr Block kBlocks[] = {
    {cell(19, 19), cell(21, 21)},
    {cell(0, 0), cell(1, 1)},
    {cell(254, 254), cell(255, 255)},
};

// Units around a block: on its cells, entering them, a large unit covering
// its last cell from 0x101 after it and one just beyond, one entering its
// first cell from the cell before, a flying and a ground unit on one cell,
// units off the map, dying or in state 14 on its cells, one far away on the
// rows the block spans.
void around(MemoriaJogo& m, Block k) {
  const auto at = [&](i32 offset) { return static_cast<u16>(i32{k.first} + offset); };
  const i32 span = k.last - k.first;
  put_unit(m, 300, 0, 0, at(span / 2));
  put_unit(m, 310, 0, 11, static_cast<u16>(k.last + 0x101));
  put_unit(m, 311, 1, 11, static_cast<u16>(k.last + 0x102));
  put_unit(m, 320, 0, 0, at(-1));
  sw(m, unit(320) + ov_core::unit::kNextCell.offset, k.first);
  put_unit(m, 321, 0, 0, at(-1));
  put_unit(m, 100, 1, 17, at(1));
  sb(m, unit(100) + ov_core::unit::kAltitude.offset, 50);
  put_unit(m, 400, 0, 2, at(1));
  put_unit(m, 330, 0, 0, at(span));
  sb(m, unit(330) + ov_core::unit::kPlaced.offset, 0);
  put_unit(m, 331, 0, 0, at(span - 1), 4);
  put_unit(m, 332, 0, 11, at(span - 2), 14);
  put_unit(m, 340, 1, 0, static_cast<u16>((k.first & 0xFF00u) | ((k.first + 128u) & 0xFFu)));
  put_unit(m, 799, 1, 11, at(span / 2 + 0x100));
}

// Every cell of the block asked of one gathering of its units, for both
// classes, answers as the whole table does (the same unit or refusal).
void expect_block_answers_as_whole_table(MemoriaJogo& m, Block k, ov_core::hit_common::Nearby& nearby,
                                         const std::string& what) {
  for (u32 c = k.first; c <= k.last; ++c) {
    for (const u32 cls : {1u, 2u}) {
      const u16 at = static_cast<u16>(c);
      EXPECT_EQ(answer(ov_core::hit_common::victim(m, at, cls, nearby)),
                answer(ov_core::hit_common::victim(m, at, cls)))
          << what << ": cell " << c << " class " << cls;
    }
  }
}

TEST(HitVictim, TheUnitsGatheredForABlockAnswerEachOfItsCellsAsTheWholeTable) {
  // Units around the block alone, then with a unit of a type outside the
  // domain far away (every cell refused but where a flying unit stops the
  // search first), then on the block behind a flying unit; the table whole
  // or cut in two (read field by field).
  struct Case {
    const char* what;
    u16 stranger;  // the slot of a unit of type 26, 0xFFFF none
    bool far;
  };
  const Case cases[] = {{"units around", 0xFFFF, false},
                        {"and a type outside the domain far away", 600, true},
                        {"and a type outside the domain on the block", 50, false}};
  for (const Block k : kBlocks) {
    for (const Case& c : cases) {
      for (const bool cut : {false, true}) {
        MemoriaJogo m = field();
        around(m, k);
        if (c.stranger != 0xFFFF) put_unit(m, c.stranger, 0, 26, c.far ? cell(128, 128) : k.last);
        if (cut) ov_test::split_region(m, unit(500));
        ov_core::hit_common::Nearby nearby(k.first, k.last);
        expect_block_answers_as_whole_table(m, k, nearby, std::string(c.what) + (cut ? " cut" : ""));
      }
    }
  }
}

TEST(HitVictim, AfterAWriteTheBlocksUnitsAreGatheredAgain) {
  // Between two hits of one block the image changes as a landing hit may
  // change it; the units gathered before are forgotten, and every cell then
  // answers as the whole table does, which is not as it did before.
  const Block k = kBlocks[0];
  struct Case {
    const char* what;
    std::function<void(MemoriaJogo&)> change;
  };
  const Case cases[] = {
      {"a unit moved in from far away",
       [&](MemoriaJogo& m) { sw(m, unit(500) + ov_core::unit::kCell.offset, k.last); }},
      {"a unit far away entering the block",
       [&](MemoriaJogo& m) { sw(m, unit(500) + ov_core::unit::kNextCell.offset, k.first); }},
      {"a unit made in a free slot", [&](MemoriaJogo& m) { put_unit(m, 650, 1, 0, static_cast<u16>(k.first + 2)); }},
      {"the unit entering the block killed",
       [&](MemoriaJogo& m) { sb(m, unit(320) + ov_core::unit::kState.offset, 0); }},
      {"a unit off the map placed again", [&](MemoriaJogo& m) { sb(m, unit(330) + ov_core::unit::kPlaced.offset, 1); }},
      {"a unit far away changed to a type outside the domain",
       [&](MemoriaJogo& m) { sb(m, unit(500) + ov_core::unit::kType.offset, 26); }},
      {"a unit far away grown to a large type next to the block",
       [&](MemoriaJogo& m) {
         sw(m, unit(500) + ov_core::unit::kCell.offset, static_cast<u16>(k.last + 1));
         sw(m, unit(500) + ov_core::unit::kNextCell.offset, static_cast<u16>(k.last + 1));
         sb(m, unit(500) + ov_core::unit::kType.offset, 11);
       }},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = field();
    around(m, k);
    put_unit(m, 500, 1, 0, cell(128, 128));
    ov_core::hit_common::Nearby nearby(k.first, k.last);
    std::vector<std::string> before;
    for (u32 at = k.first; at <= k.last; ++at) {
      before.push_back(answer(ov_core::hit_common::victim(m, static_cast<u16>(at), 1, nearby)));
    }
    c.change(m);
    nearby.forget();
    expect_block_answers_as_whole_table(m, k, nearby, c.what);
    std::vector<std::string> after;
    for (u32 at = k.first; at <= k.last; ++at) {
      after.push_back(answer(ov_core::hit_common::victim(m, static_cast<u16>(at), 1)));
    }
    EXPECT_NE(before, after) << c.what;
  }
}

// The damage function of the game with another address: an area shot's hits
// through it ask the whole unit table every time.
ov_core::Result<u32> whole_table_hit(MemoriaJogo& m, u16 cell, u8 mode, u16 amount, bool flag) {
  return ov_core::projectiles::hit_cell(m, cell, mode, amount, flag);
}

// Every entry of the undo log: kind, address, length and the old bytes.
std::vector<std::tuple<int, u32, u32, std::vector<u8>>> undo_entries(const MemoriaJogo& m) {
  std::vector<std::tuple<int, u32, u32, std::vector<u8>>> out;
  for (const auto& e : m.undo_log()) {
    const auto old = m.undo_bytes(e);
    out.emplace_back(static_cast<int>(e.kind), e.address, e.length, std::vector<u8>(old.begin(), old.end()));
  }
  return out;
}

TEST(AreaHits, AnAreaShotsHitsLandAsWhenEachAsksTheWholeTable) {
  // An area shot of unit kShooter lands on `target`: the same image, the
  // same writes in the same order and the same answer as hits asking the
  // whole table each, where hits land and write between the block's cells
  // (the units `struck` lose hit points).
  const u16 target = cell(40, 40);
  struct Case {
    const char* what;
    std::function<void(MemoriaJogo&)> set;
    bool arc;
    std::vector<u16> struck;
  };
  const Case cases[] = {
      {"nothing around", [](MemoriaJogo&) {}, false, {}},
      {"the target killed, its shooter on the next cell rising a level and hit there",
       [&](MemoriaJogo& m) {
         put_unit(m, kTarget, 0, 0, target);
         sw(m, unit(kTarget) + ov_core::unit::kHitPoints.offset, 5);
         put_unit(m, kShooter, 1, 2, static_cast<u16>(target + 1));
         sb(m, unit(kShooter) + ov_core::unit::kExperience.offset, 0x40);
       },
       false,
       {kTarget, kShooter}},
      {"units on several cells, a flyer over the target, a large unit on three",
       [&](MemoriaJogo& m) {
         put_unit(m, kShooter, 1, 2, cell(30, 30));
         put_unit(m, 7, 0, 17, target);
         sb(m, unit(7) + ov_core::unit::kAltitude.offset, 50);
         put_unit(m, 8, 0, 0, target);
         put_unit(m, 9, 0, 11, static_cast<u16>(target + 257));
         put_unit(m, 10, 0, 0, static_cast<u16>(target - 255));
       },
       true,
       {7, 9, 10}},
      {"a structure on a neighbour cell",
       [&](MemoriaJogo& m) {
         put_unit(m, kShooter, 1, 2, cell(30, 30));
         put_structure(m, 3, 0, 2, static_cast<u16>(target - 1));
         put_unit(m, 8, 0, 0, static_cast<u16>(target + 1));
       },
       false,
       {8}},
      {"a unit of a type outside the domain, reached after the flyer over the target is hit",
       [&](MemoriaJogo& m) {
         put_unit(m, kShooter, 1, 2, cell(30, 30));
         put_unit(m, 7, 0, 17, target);
         sb(m, unit(7) + ov_core::unit::kAltitude.offset, 50);
         put_unit(m, 9, 0, 26, cell(100, 100));
       },
       true,
       {7}},
  };
  for (const Case& c : cases) {
    MemoriaJogo gathered = field();
    for (u8 t = 0; t < 26; ++t) {
      set_damage(gathered, 2, t, 30);
      set_damage(gathered, 0, t, 30);
    }
    c.set(gathered);
    ov_core::projectiles::Launch shot;
    shot.kind = 20;
    shot.source = cell(30, 30);
    shot.target = target;
    shot.mode = 1;
    shot.amount = kShooter;
    shot.arc = c.arc ? 1 : 0;
    ASSERT_TRUE(ov_core::projectiles::set(gathered, 99, shot)) << c.what;
    MemoriaJogo whole = gathered;
    gathered.begin();
    whole.begin();
    const auto landed = ov_core::projectiles::area_arrival(gathered, projectile(99));
    const auto expected = ov_core::projectiles::area_arrival(whole, projectile(99), whole_table_hit);
    ASSERT_EQ(landed.has_value(), expected.has_value()) << c.what;
    if (!landed) {
      EXPECT_EQ(landed.error(), expected.error()) << c.what;
    }
    EXPECT_TRUE(gathered == whole) << c.what;
    EXPECT_EQ(undo_entries(gathered), undo_entries(whole)) << c.what;
    for (const u16 u : c.struck) {
      EXPECT_LT(w(gathered, unit(u) + ov_core::unit::kHitPoints.offset), 100) << c.what << " " << u;
    }
  }
}

}  // namespace

}  // namespace damage_test
