/*
 * Asks questions about a player's selection and about structures against small hand-built game
 * memories, and compares the answers. A Scene describes player 0's units, one structure and one
 * target unit; build writes it into a fresh world, and pages::leaf, pages::enter_structure or
 * pages::built then reads that memory. Leaf questions go by name with three numbers, while
 * entering is tested as a table of selections against structure types and owners. Refusals have
 * their own tests, because they come back as errors and not as an answer of 0.
 */
#include "input/selection_questions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/memory_map.hpp"
#include "state/selection_list_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/orders_fixture.hpp"

namespace selection_questions_test {

namespace {

using namespace ov_test::orders;
namespace mm = ov_core::memory_map;
namespace pages = ov_core::player_input::pages;
using ov_core::EngineError;

// A unit of player 0's selection.
struct Sel {
  u8 type;
  bool alive = true;
  u16 hp = kFullHitPoints;
  u8 value = 0;    // +218
  // Bit 0x04 is the one the mirror question looks at: 0x04 alone answers 1, while 0xFB, every
  // other bit set, answers 0.
  u8 effects = 0;  // +220
};

// The structure asked about (index 3) and the unit aimed at (index 40).
struct Scene {
  // A unit's position here is also its unit index, so a selection must stay below 41 units or it
  // would run into the target at index 40.
  std::vector<Sel> selection;
  u8 structure_type = 2;
  // In the cases 200 stands for a neutral owner, 2 for an enemy of player 0, and 0 for the
  // player's own structure.
  u8 structure_owner = 0;
  u8 no_sale = 0;
  u8 target_type = 0;
};

constexpr u16 kStructure = 3;
constexpr u16 kTarget = 40;

// The scene's hit points, charge and effects are written after put_unit, so they are the values
// that stand whatever put_unit stored.
MemoriaJogo build(const Scene& s) {
  MemoriaJogo m = world();
  std::vector<u16> units;
  for (std::size_t i = 0; i < s.selection.size(); ++i) {
    const Sel& x = s.selection[i];
    const u16 u = static_cast<u16>(i);
    put_unit(m, u, 0, x.type);
    // State 4 is how a unit counts as dead here; it stays in the list, so the walks have to skip
    // it themselves.
    if (!x.alive) sb(m, unit(u) + ov_core::unit::kState.offset, 4);
    sw(m, unit(u) + ov_core::unit::kHitPoints.offset, x.hp);
    sb(m, unit(u) + ov_core::unit::kCharge.offset, x.value);
    sb(m, unit(u) + ov_core::unit::kEffects.offset, x.effects);
    units.push_back(u);
  }
  const u32 base = mm::kSelectionLists;
  // Player 0's list is a count word followed by one word per unit: with two units the count is at
  // base, unit 0 at base + 2 and unit 1 at base + 4.
  sw(m, base, static_cast<u16>(units.size()));
  for (std::size_t i = 0; i < units.size(); ++i) sw(m, base + 2 + 2 * static_cast<u32>(i), units[i]);
  put_structure(m, kStructure, s.structure_owner, s.structure_type);
  sb(m, structure(kStructure) + ov_core::structure::kClaim.offset, s.no_sale);
  put_unit(m, kTarget, 2, s.target_type);
  // Cell (5, 1) holds structure 37; cell (6, 1) a unit.
  sw(m, kUnitMap + 2 * cell(5, 1), static_cast<u16>(0x8000 | (37 << 5)));
  // The top bits tell the two kinds of cell word apart: a structure is 0x8000 with its index from
  // bit 5, so 37 gives 0x84A0, and a unit is 0x4000 with its index from bit 3, so 9 gives 0x4048.
  sw(m, kUnitMap + 2 * cell(6, 1), static_cast<u16>(0x4000 | (9 << 3)));
  return m;
}

struct LeafCase {
  const char* name;
  Scene scene;
  // Their meaning depends on the name: BatimentEstDepot takes the structure in a,
  // EnginSelectPeutDeposer the player in a and the structure in b, and EnginSelectPeutAttaquer the
  // player in a, a target kind in b (1 with a unit, 3 with a structure) and its index in c.
  u32 a, b, c;
  u32 expected;
};

// Questions about the whole selection do not agree on an empty one: EnginSelectPeuventTransporter
// answers 1, but EnginSelectEstEngin and EnginSelectEstTroupe answer 0.
TEST(SelectionLeaf, AnswersEachNameFromTheSelectionAndTheStructure) {
  const Sel wounded{0, true, 50};
  // Scenes are filled by position, so inserting a field in Scene or Sel shifts these rows. {{}, 2,
  // 0, 0, 17} is an empty selection, structure type 2, owner 0, no_sale 0 and target type 17;
  // {{{5}, {0}}} is two selected units with the other fields at their defaults.
  const LeafCase cases[] = {
      // Alliances: equal low bytes are allies whatever the value; player 5 has no record.
      {"PlayerEstAllie", {}, 0x107, 0x207, 0, 1},
      {"PlayerEstAllie", {}, 0, 1, 0, 1},
      {"PlayerEstAllie", {}, 1, 0, 0, 0},
      {"PlayerEstAllie", {}, 5, 0, 0, 0},
      {"PlayerEstAllie", {}, 0, 5, 0, 0},
      // Structures.
      {"BatimentEstDepot", {{}, 3}, kStructure, 0, 0, 1},
      {"BatimentEstDepot", {{}, 4}, kStructure, 0, 0, 1},
      {"BatimentEstDepot", {{}, 5}, kStructure, 0, 0, 0},
      {"BatimentEstNeutre", {{}, 2, 200}, kStructure, 0, 0, 1},
      {"BatimentEstNeutre", {{}, 2, 2}, kStructure, 0, 0, 0},
      {"BatimentEstEnnemi", {{}, 2, 200}, kStructure, 0, 0, 0},
      {"BatimentEstEnnemi", {{}, 2, 2}, kStructure, 0, 0, 1},
      // The owner's view of the player counts: 0 counts 1 as an ally, 1 does not count 0.
      {"BatimentEstEnnemi", {{}, 2, 0}, kStructure, 1, 0, 0},
      {"BatimentEstEnnemi", {{}, 2, 1}, kStructure, 0, 0, 1},
      {"BatimentEstEnnemi", {{}, 2, 0}, kStructure, 0, 0, 0},
      {"BatimentPeutSeVendre", {{}, 17}, kStructure, 0, 0, 0},
      {"BatimentPeutSeVendre", {{}, 2}, kStructure, 0, 0, 1},
      {"BatimentPeutSeVendre", {{}, 2, 0, 1}, kStructure, 0, 0, 0},
      {"ChercheIndiceBatiment", {}, cell(5, 1), 0, 0, 37},
      {"ChercheIndiceBatiment", {}, cell(6, 1), 0, 0, 0xFFFF},
      {"ChercheIndiceBatiment", {}, 0x10000 + cell(5, 1), 0, 0, 37},
      // An empty selection.
      {"EnginSelectPeuventTransporter", {}, 0, 0, 0, 1},
      {"EnginSelectContientMiroir", {}, 0, 0, 0, 0},
      {"EnginSelectEstBlesse", {}, 0, 0, 0, 0},
      {"EnginSelectEstEngin", {}, 0, 0, 0, 0},
      {"EnginSelectEstTroupe", {}, 0, 0, 0, 0},
      {"EnginSelectPeutAttaquer", {}, 0, 3, kStructure, 1},
      {"EnginSelectPeutAttaquer", {{}, 2, 0, 0, 17}, 0, 1, kTarget, 0},
      {"EnginSelectPeutAttaquer", {{}, 2, 0, 0, 10}, 0, 1, kTarget, 1},
      // Selections: dead units are skipped by every walk.
      {"EnginSelectPeuventTransporter", {{{5}, {6}, {7}, {13}}}, 0, 0, 0, 1},
      {"EnginSelectPeuventTransporter", {{{5}, {0}}}, 0, 0, 0, 0},
      {"EnginSelectPeuventTransporter", {{{5}, {0, false}}}, 0, 0, 0, 1},
      {"EnginSelectEstEngin", {{{11}, {17}}}, 0, 0, 0, 1},
      {"EnginSelectEstEngin", {{{11}, {0}}}, 0, 0, 0, 0},
      {"EnginSelectEstEngin", {{{11}, {0, false}}}, 0, 0, 0, 1},
      {"EnginSelectEstTroupe", {{{0}, {1}, {24}}}, 0, 0, 0, 1},
      {"EnginSelectEstTroupe", {{{0}, {3}}}, 0, 0, 0, 0},
      {"EnginSelectEstTroupe", {{{0}, {25}}}, 0, 0, 0, 0},
      {"EnginSelectEstBlesse", {{{0}, wounded}}, 0, 0, 0, 1},
      {"EnginSelectEstBlesse", {{{0}, {0, false, 50}}}, 0, 0, 0, 0},
      {"EnginSelectContientMiroir", {{{0}, {1, true, kFullHitPoints, 0, 0x04}}}, 0, 0, 0, 1},
      {"EnginSelectContientMiroir", {{{0}, {1, true, kFullHitPoints, 0, 0xFB}}}, 0, 0, 0, 0},
      // Unloading: depots of type 3 take carriers, of type 4 only type 5.
      {"EnginSelectPeutDeposer", {{{5}, {13}}, 3}, 0, kStructure, 0, 1},
      {"EnginSelectPeutDeposer", {{{5}, {6}}, 4}, 0, kStructure, 0, 0},
      {"EnginSelectPeutDeposer", {{{5}}, 4}, 0, kStructure, 0, 1},
      {"EnginSelectPeutDeposer", {{{5}}, 5}, 0, kStructure, 0, 0},
      {"EnginSelectPeutDeposer", {{}, 3}, 0, kStructure, 0, 0},
      // Attacking.
      {"EnginSelectPeutAttaquer", {{{2}}, 2, 0, 0, 16}, 0, 1, kTarget, 1},
      {"EnginSelectPeutAttaquer", {{{8}}, 2, 0, 0, 16}, 0, 1, kTarget, 1},
      {"EnginSelectPeutAttaquer", {{{0}}, 2, 0, 0, 16}, 0, 1, kTarget, 0},
      {"EnginSelectPeutAttaquer", {{{0}}, 2, 0, 0, 10}, 0, 1, kTarget, 0},
      {"EnginSelectPeutAttaquer", {{{0}, {5}}}, 0, 3, kStructure, 0},
      {"EnginSelectPeutAttaquer", {{{0}, {5, false}}}, 0, 3, kStructure, 1},
      {"EnginSelectPeutAttaquer", {{{16}}}, 0, 3, kStructure, 0},
      {"EnginSelectPeutAttaquer", {{{16, true, kFullHitPoints, 2}}}, 0, 3, kStructure, 1},
      {"EnginSelectPeutAttaquer", {{{5}}}, 0, 5, 0, 1},
  };
  for (const LeafCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " (" << c.a << ", " << c.b << ", " << c.c << ")");
    MemoriaJogo m = build(c.scene);
    const auto r = pages::leaf(m, c.name, c.a, c.b, c.c);
    // This has to stop the test, since a refusal leaves no value for the next line to read.
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(SelectionLeaf, RefusesNamesItDoesNotKnow) {
  // Near misses such as an added X or a trailing space show that the whole name must match, not
  // just its beginning.
  for (const char* name : {"BatimentEstXyzw", "EnginSelectPeutAttaquerX", "Foo", "", "PlayerEstAllie "}) {
    MemoriaJogo m = build({});
    const auto r = pages::leaf(m, name, 0, 0, 0);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), EngineError::unported_callee("unported input selection leaf", 0x472355));
  }
}

// A count word above the list's 255 entries would read the next player's
// list as units of this one.
TEST(SelectionLeaf, ACountAboveTheListReadsOnlyTheList) {
  // Unit 0 is a carrier and unit 1, of player 1, is not. Reading entry 255 would fetch player 1's
  // count word, 1, as a unit index and turn the answer to 0.
  MemoriaJogo m = world();
  put_unit(m, 0, 0, 5);
  put_unit(m, 1, 1, 0);
  const u32 list = mm::kSelectionLists;
  sw(m, list, 300);
  // All 255 entries name unit 0, so a walk that stays inside the list meets only a carrier.
  for (u32 i = 0; i < 255; ++i) sw(m, list + ov_core::selection_list::kUnits.entry<0>().offset + 2 * i, 0);
  set_selection(m, 1, {1});  // player 1's count word, 1, sits where entry 255 would be
  const auto r = pages::leaf(m, "EnginSelectPeuventTransporter", 0, 0, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 1u);
}

TEST(SelectionLeaf, PlayersAboveThreeAndStructuresPastTheTableAreRefused) {
  MemoriaJogo m = build({{{5}}});
  for (u32 player : {4u, 5u, 200u}) {
    const auto r = pages::leaf(m, "EnginSelectEstEngin", player, 0, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::unported_callee("selection list of a player above 3", 0x472355));
  }
  // Only the low byte picks the player: 0x100 is player 0, whose single type 5 unit gives 1,
  // although the full number is above 3.
  const auto low_byte = pages::leaf(m, "EnginSelectPeuventTransporter", 0x100, 0, 0);
  ASSERT_TRUE(low_byte);
  EXPECT_EQ(*low_byte, 1u);
  // 0xFFFF is also what ChercheIndiceBatiment answers for a cell without a structure, so handing
  // that answer on ends in a refusal.
  for (u32 s : {1000u, 0xFFFFu}) {
    const auto r = pages::leaf(m, "BatimentEstDepot", s, 0, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), EngineError::Kind::UnportedCallee);
  }
}

struct EnterCase {
  const char* what;
  Scene scene;
  bool expected;
};

// The mirror row uses an own type 8, which otherwise admits any selection, so the effect bit alone
// makes it false. One unit can also decide for the group: a machine among soldiers bars type 21,
// and one wounded unit opens type 19.
TEST(SelectionEnter, FollowsOwnerColonistsAndStructureType) {
  const Sel colonist{9};
  const Sel soldier{0};
  const EnterCase cases[] = {
      {"colonists into a neutral structure", {{colonist}, 2, 200}, true},
      {"colonists into a neutral type 9", {{colonist}, 9, 200}, false},
      {"colonists into their own type 9", {{colonist}, 9, 0}, false},
      {"colonists into an enemy structure", {{colonist}, 2, 2}, false},
      {"a mirror enters nothing", {{{0, true, kFullHitPoints, 0, 0x04}}, 8, 0}, false},
      {"own type 8 admits any selection", {{{11}}, 8, 0}, true},
      {"own type 8 admits colonists", {{colonist}, 8, 0}, true},
      {"enemy type 8", {{soldier}, 8, 2}, false},
      {"enemy type 16 and type-10 units", {{{10}}, 16, 2}, true},
      {"enemy type 16 and soldiers", {{soldier}, 16, 2}, false},
      {"own type 21 without machines", {{soldier}, 21, 0}, true},
      {"own type 21 with a machine", {{soldier, {11}}, 21, 0}, false},
      {"own type 2 and troops", {{soldier}, 2, 0}, true},
      {"own type 2 and a non-troop", {{{3}}, 2, 0}, false},
      {"own type 19 and wounded troops", {{soldier, {1, true, 3}}, 19, 0}, true},
      {"own type 19 and healthy troops", {{soldier}, 19, 0}, false},
      {"own type 18 and type-16 units", {{{16}}, 18, 0}, true},
      {"own type 18 and troops", {{soldier}, 18, 0}, false},
      {"own type 14 and machines with work left", {{{11, true, kFullHitPoints, 3}}, 14, 0}, true},
      {"own type 14 and worn machines", {{{11, true, kFullHitPoints, 5}}, 14, 0}, false},
      {"own type 14 and wounded machines", {{{11, true, 10, 5}}, 14, 0}, true},
      {"own type 14 and troops", {{soldier}, 14, 0}, false},
      {"own type 5", {{soldier}, 5, 0}, false},
  };
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = build(c.scene);
    const auto r = pages::enter_structure(m, 0, kStructure);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(SelectionEnter, BuiltComparesTheProgressWithTheType) {
  MemoriaJogo m = build({});
  // The factor 2 is the type build gives the structure by default; if Scene's default changes,
  // this writes the full progress of another type.
  sw(m, mm::kStructureTypes + ov_core::structure_type::kSize * 2 + ov_core::structure_type::kFullProgress.offset, 400);
  sw(m, structure(kStructure) + ov_core::structure::kProgress.offset, 399);
  EXPECT_FALSE(*pages::built(m, kStructure));
  // Progress equal to the type's full progress already counts as built: 399 of 400 is not, 400 is.
  sw(m, structure(kStructure) + ov_core::structure::kProgress.offset, 400);
  EXPECT_TRUE(*pages::built(m, kStructure));
}

}  // namespace

}  // namespace selection_questions_test
