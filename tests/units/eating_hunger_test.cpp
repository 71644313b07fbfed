// Hungry units: the meal at a food sack or a cave, the checks of the work the
// unit left, the way back to it, and the sacks taken off the map.
#include <gtest/gtest.h>

#include <initializer_list>

#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/entry_fixture.hpp"
#include "support/map_fixture.hpp"
#include "units/eating.hpp"
#include "units/hunger.hpp"

namespace eating_hunger_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace restore = ov_core::eating;
namespace fatigue = ov_core::hunger;
using ov_core::EngineError;

constexpr u16 kUnit = 4;
constexpr u8 kFieldWorker = 5;
constexpr u8 kSack = 67;
// The two cells differ in column and row, so a destination of kWork after the meal shows that the
// saved destination was read, not that the unit stayed where it stood.
constexpr u16 kAt = cell(10, 10);
constexpr u16 kWork = cell(30, 12);

u8 state(const MemoriaJogo& m, u16 u) { return b(m, unit(u) + ov_core::unit::kState.offset); }
u8 object(const MemoriaJogo& m, u16 at) { return b(m, ov_test::map::kClassMap + at); }
u8 sacks(const MemoriaJogo& m, u16 at) { return b(m, ov_test::map::kObjectMap + at); }
// Sets both layers as given, with no check that they agree, so a test can build a sack code with
// amount 0, or an amount under an object that is no sack.
void pile(MemoriaJogo& m, u16 at, u8 code, u8 amount) {
  sb(m, ov_test::map::kClassMap + at, code);
  sb(m, ov_test::map::kObjectMap + at, amount);
}
// Writes 0 for player 0 at the cell. The tests that expect a sound from the unit at kAt call this
// first.
void discovered(MemoriaJogo& m, u16 at) { sb(m, ov_test::map::discovery(0, at), 0); }
// Both stock words get the same amount because a cave meal takes one from both: 5 and 5 become 4
// and 4.
void food(MemoriaJogo& m, u32 p, u16 amount) {
  sw(m, stock(p, 1, 0), amount);
  sw(m, stock(p, 1, 1), amount);
}

// A field worker of player 0 standing at kAt in state 19, its saved state
// `saved` and saved destination kWork, going to eat at `eating` (a food sack on
// its destination kAt when 0xFFFF), its food reserve empty, refilled to 6.
MemoriaJogo hungry(u16 saved, u16 eating = 0xFFFF, u8 type = kFieldWorker) {
  // The refill of 6 and the counter of 40 make a meal visible: food goes from 0 to 6 and the
  // counter from 40 to 0. The counter is also kept away from 1, the value at which an unfed unit
  // is heard, so a test of that sound sets its own.
  MemoriaJogo m = world();
  put_unit(m, kUnit, 0, type, kAt, 19);
  sw(m, unit(kUnit) + ov_core::unit::kSavedState.offset, saved);
  sw(m, unit(kUnit) + ov_core::unit::kSavedDestination.offset, kWork);
  sw(m, unit(kUnit) + ov_core::unit::kEatingStructure.offset, eating);
  sw(m, unit(kUnit) + ov_core::unit::kFoodRefill.offset, 6);
  sw(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset, 40);
  return m;
}

// --- Sacks taken off the map -------------------------------------------------------------------

TEST(RetireFood, OneSackIsTakenAndTheLastClearsTheCell) {
  struct Case {
    u8 code;
    u8 amount;
    u16 result;
    u8 amount_after;
    u8 code_after;
  };
  const u16 at = cell(7, 9);
  // The result keeps row 9, drops column 7 and ORs in the sack code minus 66, so code 68 gives
  // cell(0, 9) | 2. An empty pile adds nothing for its code: its result equals that of a taken 66,
  // and a caller cannot tell the two apart by it.
  const Case cases[] = {
      {66, 3, cell(0, 9) | 0, 2, 66},
      {67, 2, cell(0, 9) | 1, 1, 67},
      {68, 1, cell(0, 9) | 2, 0, 0},
      {67, 0, cell(0, 9), 0, 0},  // an empty pile goes
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    pile(m, at, c.code, c.amount);
    const auto got = restore::retire_food(m, at);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.result) << int{c.code} << " " << int{c.amount};
    EXPECT_EQ(sacks(m, at), c.amount_after);
    EXPECT_EQ(object(m, at), c.code_after);
  }
}

// Codes 65 and 69 sit just outside the sack range 66 to 68, so a range check widened by one at
// either end fails here. The call still succeeds and returns the bare cell(0, 9); success
// therefore does not mean that a sack was taken.
TEST(RetireFood, ACellWithoutSacksKeepsItsObjectAndItsAnimationCount) {
  // Under any other object the amount layer counts the object's animation:
  // taking a "sack" there would wipe a field, a tree or a wall off the map.
  for (const u8 code : {u8{0}, u8{40}, u8{65}, u8{69}, u8{200}}) {
    MemoriaJogo m = world();
    pile(m, cell(7, 9), code, 1);
    const auto got = restore::retire_food(m, cell(7, 9));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, cell(0, 9)) << int{code};
    EXPECT_EQ(object(m, cell(7, 9)), code);
    EXPECT_EQ(sacks(m, cell(7, 9)), 1);
  }
}

// --- The meal ------------------------------------------------------------------------------

TEST(Meal, AtAFoodSackTheUnitEatsOneAndGoesBackToWhereItWasGoing) {
  MemoriaJogo m = hungry(2);
  // Two sacks are laid so that one is left: the cell must keep code 67 while the amount goes from
  // 2 to 1. With a single sack the meal would clear the cell as well.
  pile(m, kAt, kSack, 2);
  discovered(m, kAt);
  ASSERT_TRUE(restore::hunger(m, kUnit));
  EXPECT_EQ(sacks(m, kAt), 1);
  EXPECT_EQ(object(m, kAt), kSack);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), 6);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset), 0);
  EXPECT_EQ(state(m, kUnit), 2);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), kWork);
  const auto heard = sounds(m);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0][0], 0x455660u);
  // This entry holds the unit's type from bit 16 up, so type 5 gives 0x50000. The low half is 0
  // for a meal, while the unit that goes back unfed has 0x0C00 there.
  EXPECT_EQ(heard[0][3], u32{kFieldWorker} << 16);
}

TEST(Meal, AtItsOwnersCaveTheUnitEatsWhileThePlayerHoldsFood) {
  MemoriaJogo m = hungry(2, 3);
  // No sack is laid, so the food has to come from the stock. The unit's eating structure is index
  // 3, and standing next to it must be enough to eat.
  put_structure(m, 3, 0, 3, cell(11, 9));  // (10, 10) is beside it
  food(m, 0, 5);
  ASSERT_TRUE(restore::hunger(m, kUnit));
  EXPECT_EQ(w(m, stock(0, 1, 0)), 4);
  EXPECT_EQ(w(m, stock(0, 1, 1)), 4);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), 6);
  EXPECT_EQ(state(m, kUnit), 2);
}

TEST(Meal, AtAnEmptyCaveOrAnotherPlayersTheUnitGoesBackUnfed) {
  struct Case {
    const char* what;
    u8 cave_owner;
    u8 cave_type;
    u16 food;
  };
  // Each row breaks one condition. Both players get the same food, so in the second row the cave's
  // owner decides and not an empty stock; in the third, owner and food are right and type 4
  // instead of 3 decides. With no sack on the map to fall back on, the unit returns to its saved
  // work.
  const Case cases[] = {
      {"no food", 0, 3, 0},
      {"another player's cave", 1, 3, 5},
      {"not a cave", 0, 4, 5},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = hungry(2, 3);
    put_structure(m, 3, c.cave_owner, c.cave_type, cell(11, 9));
    food(m, 0, c.food);
    food(m, 1, c.food);
    ASSERT_TRUE(restore::hunger(m, kUnit)) << c.what;
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), 0) << c.what;
    EXPECT_EQ(state(m, kUnit), 2) << c.what;
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), kWork) << c.what;
    EXPECT_EQ(w(m, stock(0, 1, 1)), c.food) << c.what;
  }
}

TEST(Meal, WhenItsSackIsGoneTheUnitLooksForAnotherInSightOfHome) {
  MemoriaJogo m = hungry(2);
  // The search is centred on this cell, not on the unit's own. With radius 3 around (20, 20), the
  // sack at (22, 21) is 2 columns and 1 row off and is chosen. The one at (11, 10) is 9 columns
  // and 10 rows off, though it touches the unit; a search around kCell would pick it.
  sw(m, unit(kUnit) + ov_core::unit::kNextCell.offset, cell(20, 20));
  sb(m, unit(kUnit) + ov_core::unit::kSightRadius.offset, 3);
  pile(m, cell(22, 21), kSack, 1);  // in sight of home
  pile(m, cell(11, 10), kSack, 1);  // beside the unit, out of sight of home
  ASSERT_TRUE(restore::hunger(m, kUnit));
  EXPECT_EQ(state(m, kUnit), 19);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(22, 21));
  // The path starts afresh for the new destination. Finding a sack is not yet a meal: the reserve
  // stays 0 and the state 19, and the unit eats in a later call, once it has arrived.
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPathState.offset), 0);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kEatingStructure.offset), 0xFFFF);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), 0);
}

TEST(Meal, WithNoSackInSightTheUnitGoesBackUnfedAndTheLocalPlayerHearsItOnce) {
  // At counter 1 the unit is heard, at 2 it is not, although it goes back in the same way. For
  // type 5 the expected entry is 0x0C00 | 0x50000, which is 0x50C00.
  for (const u16 counter : {u16{1}, u16{2}}) {
    MemoriaJogo m = hungry(2);
    discovered(m, kAt);
    sw(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset, counter);
    ASSERT_TRUE(restore::hunger(m, kUnit));
    EXPECT_EQ(state(m, kUnit), 2);
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), kWork);
    const auto heard = sounds(m);
    ASSERT_EQ(heard.size(), counter == 1 ? 1u : 0u);
    if (counter == 1) {
      EXPECT_EQ(heard[0][3], 0x0C00u | (u32{kFieldWorker} << 16));
    }
  }
}

TEST(Meal, LegacyAUnitAtAnEmptyCaveKeepsTheCaveWhenItFindsASack) {
  // The cave stays the unit's eating place: next frame it is still beside it,
  // so it stays there, sent again toward the sack each frame, until the
  // player has food again.
  MemoriaJogo m = hungry(2, 3);
  put_structure(m, 3, 0, 3, cell(11, 9));
  sb(m, unit(kUnit) + ov_core::unit::kSightRadius.offset, 5);
  pile(m, cell(12, 14), kSack, 1);
  // hunger sets the state and the destination but does not move the unit, so its cell stays kAt
  // through the three calls. Because the eating structure is still 3, the call after the food
  // arrives feeds the unit at the cave instead of sending it to the sack, and the stock goes from
  // 1 to 0.
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(restore::hunger(m, kUnit));
    EXPECT_EQ(state(m, kUnit), 19);
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(12, 14));
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kEatingStructure.offset), 3);
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kCell.offset), kAt);
  }
  food(m, 0, 1);
  ASSERT_TRUE(restore::hunger(m, kUnit));
  EXPECT_EQ(state(m, kUnit), 2);
  EXPECT_EQ(w(m, stock(0, 1, 1)), 0);
}

TEST(Meal, AUnitStillOnItsWayOrHeldDoesNotEat) {
  MemoriaJogo m = hungry(2);
  pile(m, kAt, kSack, 1);
  // The cell already names the place of the sack, but an x offset of 1 means that the step into it
  // is not finished. The call must succeed and leave sack, state and food as they are, or units
  // would eat before they arrive.
  sb(m, unit(kUnit) + ov_core::unit::kOffsetX.offset, 1);
  ASSERT_TRUE(restore::hunger(m, kUnit));
  EXPECT_EQ(sacks(m, kAt), 1);
  EXPECT_EQ(state(m, kUnit), 19);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), 0);
}

// --- The checks of the work left ------------------------------------------------------------

TEST(SavedWork, AGoneTargetIsGivenUpAndTheUnitWalksOnUnfed) {
  struct Case {
    const char* what;
    u16 saved;
    u8 type;
    u8 structure_owner;
    u8 structure_status;
  };
  // Status 3 is destroyed and 5 is standing; owner 200 is nobody. The rows with status 5 fail on
  // ownership alone, and that rule changes with the saved state and the type: in state 23 the
  // unit's own structure and nobody's are turned down, in state 13 a field worker may not go to
  // another player's, and type 10 may not go to its own or to nobody's.
  const Case cases[] = {
      {"11, destroyed", 11, kFieldWorker, 0, 3}, {"21, destroyed", 21, kFieldWorker, 0, 3},
      {"15, miner, destroyed", 15, 7, 0, 3},     {"23, nobody's", 23, kFieldWorker, 200, 5},
      {"23, destroyed", 23, kFieldWorker, 1, 3}, {"23, its own", 23, kFieldWorker, 0, 5},
      {"13, destroyed", 13, kFieldWorker, 0, 3}, {"13, another player's", 13, kFieldWorker, 1, 5},
      {"13, envoy to its own", 13, 10, 0, 5},    {"13, envoy to nobody's", 13, 10, 200, 5},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = hungry(c.saved, 0xFFFF, c.type);
    pile(m, kAt, kSack, 1);
    put_structure(m, 6, c.structure_owner, 4, cell(40, 40), c.structure_status);
    sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, 6);
    sw(m, unit(kUnit) + ov_core::unit::kDestination.offset, kAt);
    ASSERT_TRUE(restore::hunger(m, kUnit)) << c.what;
    // The sack lies under the unit, so nothing but the saved work keeps it from eating. An amount
    // still at 1 shows that the work is checked before the meal; with the order turned round, a
    // sack would be spent on work that is then given up.
    EXPECT_EQ(sacks(m, kAt), 1) << c.what;
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), 0) << c.what;
    // Sent on to its destination, with no target structure left.
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset), 0xFFFF) << c.what;
    EXPECT_EQ(state(m, kUnit), 2) << c.what;
  }
}

TEST(SavedWork, AStandingTargetLetsTheUnitEat) {
  struct Case {
    const char* what;
    u16 saved;
    u8 type;
    u8 structure_owner;
  };
  // These rows are the counterparts of the refusals above. In state 13, type 10 eats when the
  // owner is 1, type 9 when it is 200 and a field worker when it is 0; in state 23 a field worker
  // eats when the owner is 1.
  const Case cases[] = {
      {"11", 11, kFieldWorker, 1},
      {"23, another player's", 23, kFieldWorker, 1},
      {"13, its own", 13, kFieldWorker, 0},
      {"13, colonist to nobody's", 13, 9, 200},
      {"13, envoy to another player's", 13, 10, 1},
      {"15, miner", 15, 7, 0},
      {"20, its own cave", 20, kFieldWorker, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = hungry(c.saved, 0xFFFF, c.type);
    pile(m, kAt, kSack, 1);
    // The status is left to the default of put_structure, which has to be a standing one, or these
    // cases would turn into refusals.
    put_structure(m, 6, c.structure_owner, 4, cell(40, 40));
    sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, 6);
    const auto r = restore::hunger(m, kUnit);
    // The way back may fail further on (an entry into another player's
    // structure is not this test's business); the meal is.
    EXPECT_EQ(sacks(m, kAt), 0) << c.what << (r ? "" : r.error().display());
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), 6) << c.what;
  }
}

TEST(SavedWork, AWorkerWhoseDepotFellGivesItUpAndOneWhoseDepotStandsEats) {
  struct Case {
    u16 saved;
    u8 depot_owner;
    u8 depot_status;
    bool eats;
  };
  // The depot must both stand and belong to the unit's player. If it does, the unit eats and
  // resumes state 5 or 18 with depot 7 and mode 2 intact. If not, the depot becomes 0xFFFF and the
  // mode 0 together, so that no mode is left pointing at a lost depot.
  const Case cases[] = {
      {5, 0, 5, true}, {5, 0, 3, false}, {5, 1, 5, false}, {18, 0, 5, true}, {18, 0, 3, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = hungry(c.saved);
    pile(m, kAt, kSack, 1);
    put_structure(m, 7, c.depot_owner, 4, cell(44, 40), c.depot_status);
    sb(m, unit(kUnit) + ov_core::unit::kWorkMode.offset, 2);
    sw(m, unit(kUnit) + ov_core::unit::kDepot.offset, 7);
    // States 5 and 18 resume at the work site, so the rows that eat need one to go back to.
    sw(m, unit(kUnit) + ov_core::unit::kWorkSite.offset, kWork);
    ASSERT_TRUE(restore::hunger(m, kUnit)) << c.saved;
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), c.eats ? 6 : 0) << c.saved;
    EXPECT_EQ(state(m, kUnit), c.eats ? c.saved : 2) << c.saved;
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDepot.offset), c.eats ? 7 : 0xFFFF) << c.saved;
    EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kWorkMode.offset), c.eats ? 2 : 0) << c.saved;
  }
}

TEST(SavedWork, AnUnloaderWhoseCaveOrDepotWasLostIsRefused) {
  struct Case {
    const char* what;
    u8 cave_owner;
    u8 cave_status;
    u8 mode;
    u8 depot_status;
    u32 site;
  };
  // Each row spoils one structure and leaves the other standing. The depot row uses mode 2, the
  // mode that goes with a depot, and the cave rows use 0. Unlike the lost work above, this is
  // answered with an error and not by giving up the target. The whole error is compared, so the
  // site tells the depot check from the cave check; the two cave rows share one site.
  const Case cases[] = {
      {"cave destroyed", 0, 3, 0, 5, 0x454DDD},
      {"cave taken", 1, 5, 0, 5, 0x454DDD},
      {"depot destroyed", 0, 5, 2, 3, 0x454EF8},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = hungry(20);
    pile(m, kAt, kSack, 1);
    put_structure(m, 6, c.cave_owner, 3, cell(40, 40), c.cave_status);
    put_structure(m, 7, 0, 4, cell(44, 40), c.depot_status);
    sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, 6);
    sb(m, unit(kUnit) + ov_core::unit::kWorkMode.offset, c.mode);
    sw(m, unit(kUnit) + ov_core::unit::kDepot.offset, 7);
    EXPECT_EQ(restore::hunger(m, kUnit).error(), EngineError::unported_callee("EstadoFome", c.site)) << c.what;
  }
}

TEST(SavedWork, AGathererWithoutALivingUnitToTendGivesItUp) {
  // For type 6 in state 15 the target field holds a unit index, not a structure index. Slot 9 is
  // within the table but empty, and 0xFFFF names no unit; both must lead to giving up the work
  // before the meal, with the sack untouched.
  for (const u16 tended : {u16{9}, u16{0xFFFF}}) {
    MemoriaJogo m = hungry(15, 0xFFFF, 6);
    pile(m, kAt, kSack, 1);
    sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, tended);  // the unit it tends; unit 9 is an empty slot
    ASSERT_TRUE(restore::hunger(m, kUnit));
    EXPECT_EQ(sacks(m, kAt), 1);
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset), 0xFFFF);
  }
}

TEST(SavedWork, StructuresAndUnitsPastTheirTablesAreRefused) {
  // The two indices sit in different fields: 1000 in the target structure for state 11, 800 in the
  // target for state 13. Both have to be refused before they are turned into a record address,
  // which would lie past the table.
  MemoriaJogo m = hungry(11);
  sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, 1000);
  EXPECT_EQ(restore::hunger(m, kUnit).error().kind(), EngineError::Kind::UnportedCallee);
  MemoriaJogo n = hungry(13);
  sw(n, unit(kUnit) + ov_core::unit::kTarget.offset, 800);
  EXPECT_EQ(restore::hunger(n, kUnit).error().kind(), EngineError::Kind::UnportedCallee);
}

// --- The way back ----------------------------------------------------------------------------

TEST(WayBack, EachSavedStateIsTakenUpAgain) {
  struct Case {
    u16 saved;
    u8 state;
    u16 destination;
  };
  // Three different cells tell the three sources apart: kWork is the saved destination, (33, 33)
  // the work site and (5, 5) the home. States 3 and 7 come back as plain state 2, while 16 and 18
  // keep their number. restore is called directly, so no meal and no check of the work comes
  // first.
  const Case cases[] = {
      {2, 2, kWork},          {3, 2, kWork},       {7, 2, kWork},
      {16, 16, cell(33, 33)},                      // back to its work site
      {18, 18, cell(33, 33)}, {0, 2, cell(5, 5)},  // the others are sent home
      {9, 2, cell(5, 5)},     {22, 2, cell(5, 5)}, {30, 2, cell(5, 5)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = hungry(c.saved);
    sw(m, unit(kUnit) + ov_core::unit::kWorkSite.offset, cell(33, 33));
    sw(m, unit(kUnit) + ov_core::unit::kNextCell.offset, cell(5, 5));
    sb(m, unit(kUnit) + ov_core::unit::kWorkStep.offset, 4);
    ASSERT_TRUE(restore::restore(m, kUnit)) << c.saved;
    EXPECT_EQ(state(m, kUnit), c.state) << c.saved;
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), c.destination) << c.saved;
    EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPathState.offset), 0) << c.saved;
    // The step was set to 4 beforehand to make the reset visible: the work starts again at step 0,
    // yet its site has to survive.
    if (c.saved == 16 || c.saved == 18) {
      EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kWorkStep.offset), 0);
      EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kWorkSite.offset), cell(33, 33));
    }
  }
}

TEST(WayBack, AHarvesterKeepsItsDepotAndResourceAcrossTheReset) {
  // The work site, depot, mode and resource have to be read before the work fields are reset and
  // written back after it, or the harvester would return to state 5 with nothing to do.
  MemoriaJogo m = hungry(5);
  sw(m, unit(kUnit) + ov_core::unit::kWorkSite.offset, cell(33, 33));
  sw(m, unit(kUnit) + ov_core::unit::kDepot.offset, 7);
  sb(m, unit(kUnit) + ov_core::unit::kWorkMode.offset, 2);
  sw(m, unit(kUnit) + ov_core::unit::kResourceKind.offset, 0x0501);  // only the low byte is kept
  sb(m, unit(kUnit) + ov_core::unit::kWorkStep.offset, 4);
  ASSERT_TRUE(restore::restore(m, kUnit));
  EXPECT_EQ(state(m, kUnit), 5);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(33, 33));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kWorkSite.offset), cell(33, 33));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDepot.offset), 7);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kWorkMode.offset), 2);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kResourceKind.offset), 1);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kWorkStep.offset), 0);
}

TEST(WayBack, LegacyAPickerSavedInStateSeventeenStaysHungryWithItsDepotRewritten) {
  // Only the work fields change: the state byte stays 19, so the unit goes on
  // eating the sacks around it.
  MemoriaJogo m = hungry(17);
  // The word moves to the depot field uncut, unlike the harvester's resource: 0x0102 arrives as
  // 0x0102 and the resource field is left at 0.
  sw(m, unit(kUnit) + ov_core::unit::kResourceKind.offset, 0x0102);
  ASSERT_TRUE(restore::restore(m, kUnit));
  EXPECT_EQ(state(m, kUnit), 19);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kWorkMode.offset), 2);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDepot.offset), 0x0102);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kResourceKind.offset), 0);
}

TEST(WayBack, AnUnloaderGoesBackToItsCaveKeepingItsDepot) {
  MemoriaJogo m = hungry(20);
  put_structure(m, 6, 0, 3, cell(40, 40));
  // This test places no structure 7, yet the depot index is carried over: whether a depot still
  // stands is checked in hunger, before the way back. The destination (41, 41) comes from the cave
  // at (40, 40), not from the saved destination, and the resource is cut to its low byte, 0x0102
  // to 2.
  sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, 6);
  sw(m, unit(kUnit) + ov_core::unit::kDepot.offset, 7);
  sb(m, unit(kUnit) + ov_core::unit::kWorkMode.offset, 2);
  sw(m, unit(kUnit) + ov_core::unit::kResourceKind.offset, 0x0102);
  ASSERT_TRUE(restore::restore(m, kUnit));
  EXPECT_EQ(state(m, kUnit), 20);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(41, 41));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDepot.offset), 7);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kWorkMode.offset), 2);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kResourceKind.offset), 2);
}

TEST(WayBack, TendersGoBackToWhatTheyTend) {
  // A gatherer to the unit it tends, at that unit's home.
  MemoriaJogo m = hungry(15, 0xFFFF, 6);
  put_unit(m, 9, 0, 1, cell(12, 30));
  // The home is one row away from the cell where unit 9 stands, so a destination of (12, 31) shows
  // that the home was used and not the current cell (12, 30).
  sw(m, unit(9) + ov_core::unit::kNextCell.offset, cell(12, 31));
  sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, 9);
  ASSERT_TRUE(restore::restore(m, kUnit));
  EXPECT_EQ(state(m, kUnit), 15);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(12, 31));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kWorkSite.offset), cell(12, 31));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset), 9);
  // A miner to the structure it repairs.
  MemoriaJogo n = hungry(11, 0xFFFF, 7);
  put_structure(n, 6, 0, 4, cell(40, 40));
  // The saved state is 11 but the miner comes back in 15: with a structure to work on, the state
  // follows from the type and the target and is not copied from the saved one.
  sw(n, unit(kUnit) + ov_core::unit::kTargetStructure.offset, 6);
  ASSERT_TRUE(restore::restore(n, kUnit));
  EXPECT_EQ(state(n, kUnit), 15);
  EXPECT_EQ(w(n, unit(kUnit) + ov_core::unit::kDestination.offset), cell(41, 41));
  EXPECT_EQ(w(n, unit(kUnit) + ov_core::unit::kTargetStructure.offset), 6);
  // Another type: nothing.
  MemoriaJogo o = hungry(15);
  // For type 5, saved state 15 leads nowhere: the call succeeds and the unit stays in 19, so
  // success alone does not prove that a unit has left the hungry state.
  ASSERT_TRUE(restore::restore(o, kUnit));
  EXPECT_EQ(state(o, kUnit), 19);
}

TEST(WayBack, AMinerWithoutAStructureIsOrderedToBuildAgain) {
  MemoriaJogo m = hungry(15, 0xFFFF, 7);
  sb(m, unit(kUnit) + ov_core::unit::kBuildType.offset, 3);  // 3 × 3, entry offset 0x202
  // This is the cell the miner stands on to work, not the cell of the structure. The order for the
  // structure has to allow for the entry offset, so that the work site and the destination both
  // come out as (20, 20) again.
  sw(m, unit(kUnit) + ov_core::unit::kWorkSite.offset, cell(20, 20));
  ASSERT_TRUE(restore::restore(m, kUnit));
  // The structure is placed so that the miner works from the same cell again.
  EXPECT_EQ(state(m, kUnit), 11);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kBuildType.offset), 3);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kWorkSite.offset), cell(20, 20));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(20, 20));
  sb(m, unit(kUnit) + ov_core::unit::kBuildType.offset, 22);
  // The first call left the unit in state 11, so the hungry state is put back by hand before the
  // second try. Build type 22 must end in an error and not in an order.
  sb(m, unit(kUnit) + ov_core::unit::kState.offset, 19);
  EXPECT_EQ(restore::restore(m, kUnit).error().kind(), EngineError::Kind::UnportedCallee);
}

TEST(WayBack, ACasterTakesUpItsSpellAttackUnlessItWasAimedAtItself) {
  struct Case {
    u8 type;
    u8 kind;
    u16 target;
    bool attacks;
  };
  // An attack is resumed for type 4 with target kind 1 or 5. With kind 1 the target is a unit
  // index, so kUnit means the caster itself and is turned down; with kind 5 the value 0x1234
  // passes through unchanged.
  const Case cases[] = {
      {4, 1, 9, true},  {4, 5, 0x1234, true},        {4, 1, kUnit, false},  // itself
      {4, 3, 9, false}, {kFieldWorker, 1, 9, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = hungry(24, 0xFFFF, c.type);
    sb(m, unit(kUnit) + ov_core::unit::kSpell.offset, 2);
    sb(m, unit(kUnit) + ov_core::unit::kTargetKind.offset, c.kind);
    sw(m, unit(kUnit) + ov_core::unit::kTarget.offset, c.target);
    // Phase 6 has to come back as 0, so that the attack starts from its beginning, while the
    // spell, the target kind and the target must survive the same reset.
    sb(m, unit(kUnit) + ov_core::unit::kAttackPhase.offset, 6);
    ASSERT_TRUE(restore::restore(m, kUnit)) << int{c.kind};
    EXPECT_EQ(state(m, kUnit) == 24, c.attacks) << int{c.kind};
    if (!c.attacks) continue;
    EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kSpell.offset), 2);
    EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kAttackPhase.offset), 0);
    EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kTargetKind.offset), c.kind);
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kTarget.offset), c.target);
  }
}

// --- The whole cycle --------------------------------------------------------------------------

TEST(HungerCycle, AHungryWorkerGoesToASackEatsAndGoesBackToItsWork) {
  // The unit is built by hand and not with hungry(), because set has to save the state and choose
  // the sack itself. The sack lies 4 columns and 2 rows from the unit.
  MemoriaJogo m = world();
  put_unit(m, kUnit, 0, kFieldWorker, kAt, 16);
  sw(m, unit(kUnit) + ov_core::unit::kFoodRefill.offset, 6);
  sw(m, unit(kUnit) + ov_core::unit::kWorkSite.offset, kWork);
  sw(m, unit(kUnit) + ov_core::unit::kDestination.offset, kWork);
  pile(m, cell(14, 12), kSack, 3);
  ASSERT_TRUE(fatigue::set(m, kUnit));
  ASSERT_EQ(state(m, kUnit), 19);
  ASSERT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(14, 12));
  // It arrives.
  sw(m, unit(kUnit) + ov_core::unit::kCell.offset, cell(14, 12));
  ASSERT_TRUE(restore::hunger(m, kUnit));
  EXPECT_EQ(sacks(m, cell(14, 12)), 2);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), 6);
  EXPECT_EQ(state(m, kUnit), 16);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), kWork);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kWorkSite.offset), kWork);
}

}  // namespace

}  // namespace eating_hunger_test
