/*
 * Checks how units tire, eat and starve, on memory images built afresh for each case. The tests
 * start with the two searches, for a food sack around a cell and for the owner's nearest cave,
 * then cover the order to go and eat, which tries them in that sequence and saves what the unit
 * was doing. After that come starvation and the per-frame count, which eats from the unit's
 * reserve at a threshold and starves the unit when the reserve is empty. The tests also fix what a
 * failure looks like, by punching holes in the memory and checking the address that the error
 * names.
 */
#include "units/hunger.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/entry_fixture.hpp"
#include "support/fixture.hpp"
#include "support/map_fixture.hpp"
#include "units/spy.hpp"

namespace hunger_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace fatigue = ov_core::hunger;
namespace hx = ov_test::map;
using ov_core::EngineError;

constexpr u16 kUnit = 4;
constexpr u8 kFieldWorker = 5;
constexpr u8 kSack = 67;

u8 state(const MemoriaJogo& m, u16 u) { return b(m, unit(u) + ov_core::unit::kState.offset); }
void object(MemoriaJogo& m, u16 at, u8 code) { sb(m, ov_test::map::kClassMap + at, code); }
void closed(MemoriaJogo& m, u16 at) { sb(m, ov_test::map::kCollisionMap + at, 1); }
// Zero is the value that marks a cell as discovered for player 0, the local player. The tests that
// expect a sound mark the unit's cell this way first.
void discovered(MemoriaJogo& m, u16 at) { sb(m, ov_test::map::discovery(0, at), 0); }
// Resource 1 is food. Both words of its stock entry get the same amount, so a test does not depend
// on which of them the code reads.
void food(MemoriaJogo& m, u32 p, u16 amount) {
  sw(m, stock(p, 1, 0), amount);
  sw(m, stock(p, 1, 1), amount);
}

// --- The search for a free food sack ----------------------------------------------------------

TEST(FreeVeget, RingByRingTheFirstSackTheUnitMayEnterIsFound) {
  struct Case {
    const char* what;
    u16 centre;
    std::initializer_list<u16> sacks;
    std::initializer_list<u16> closed_cells;
    u32 radius;
    u16 expected;
  };
  // Rings are squares around the centre, so radius 3 reaches the corner (13, 13) but not (14, 10),
  // four columns away. Cases with two sacks fix the order inside a ring by naming the one that
  // must win, often listed second so that the order of writing cannot decide. 0xFFFF means that
  // nothing was found.
  const u16 c = cell(10, 10);
  const Case cases[] = {
      {"on its own cell first", c, {cell(11, 10), c}, {}, 3, c},
      {"its own cell even with a radius of 0", c, {c}, {}, 0, c},
      {"a radius of 0 looks no further", c, {cell(11, 10)}, {}, 0, 0xFFFF},
      {"the top-left corner before the top-right one", c, {cell(11, 9), cell(9, 9)}, {}, 3, cell(9, 9)},
      {"a corner before the sides", c, {cell(9, 10), cell(11, 9)}, {}, 3, cell(11, 9)},
      // Step i = 0 of ring 1: left (9, 10), right (11, 10), top (10, 9), bottom (10, 11).
      {"the right side before the top row", c, {cell(10, 9), cell(11, 10)}, {}, 3, cell(11, 10)},
      {"the top row before the bottom row", c, {cell(10, 11), cell(10, 9)}, {}, 3, cell(10, 9)},
      {"an inner ring before an outer one", c, {cell(8, 8), cell(11, 11)}, {}, 3, cell(11, 11)},
      {"a closed cell is passed over", c, {cell(9, 9), cell(11, 11)}, {cell(9, 9)}, 3, cell(11, 11)},
      {"a sack beyond the radius is not found", c, {cell(14, 10)}, {}, 3, 0xFFFF},
      // At the map's corner the rings go on past the cells off the map.
      {"off the map is skipped", cell(0, 0), {cell(2, 1)}, {}, 2, cell(2, 1)},
      {"at the far edge too", cell(63, 63), {cell(61, 63)}, {}, 5, cell(61, 63)},
      // Rings that hold no sack are passed over; the nearest one holding a
      // sack is searched in order, up to the last ring's corners.
      {"the last ring's bottom-right corner", c, {cell(13, 13)}, {}, 3, cell(13, 13)},
      {"a lone sack low on the left side", c, {cell(7, 12)}, {}, 3, cell(7, 12)},
      {"a closed nearer sack, the next ring's one", c, {cell(10, 11), cell(12, 8)}, {cell(10, 11)}, 3, cell(12, 8)},
      {"past the map's edge to the last ring", cell(1, 1), {cell(6, 0)}, {}, 5, cell(6, 0)},
      {"the map's top row beyond the radius", cell(1, 1), {cell(7, 0)}, {}, 5, 0xFFFF},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = world();
    // The unit stands far from the searched centre on purpose: the search starts from the cell it
    // is given, and the unit number only says who must be able to enter the sack's cell.
    put_unit(m, kUnit, 0, kFieldWorker, cell(30, 30));
    for (const u16 s : k.sacks) object(m, s, kSack);
    for (const u16 s : k.closed_cells) closed(m, s);
    const auto got = fatigue::free_veget(m, k.centre, k.radius, kSack, kSack, kUnit);
    ASSERT_TRUE(got) << k.what << ": " << got.error().display();
    EXPECT_EQ(*got, k.expected) << k.what;
  }
}

TEST(FreeVeget, ARangeOfCodesIsAcceptedAndTooLargeARadiusRefused) {
  MemoriaJogo m = world();
  put_unit(m, kUnit, 0, kFieldWorker, cell(30, 30));
  object(m, cell(12, 10), 68);
  // Both ends of the range count: 66 to 68 accepts the sack of code 68, and 66 to 67 does not.
  EXPECT_EQ(*fatigue::free_veget(m, cell(10, 10), 4, 66, 68, kUnit), cell(12, 10));
  EXPECT_EQ(*fatigue::free_veget(m, cell(10, 10), 4, 66, 67, kUnit), 0xFFFF);
  // A range whose low code is above its high one holds no code.
  EXPECT_EQ(*fatigue::free_veget(m, cell(10, 10), 4, 69, 67, kUnit), 0xFFFF);
  // Only the low 16 bits of the radius count.
  EXPECT_EQ(*fatigue::free_veget(m, cell(10, 10), 0x10004, 66, 68, kUnit), cell(12, 10));
  // A radius this large gives an error instead of 0xFFFF, so a caller can tell a refused search
  // from one that found nothing.
  EXPECT_EQ(fatigue::free_veget(m, cell(10, 10), 0x7FFF, 66, 68, kUnit).error(),
            EngineError::unported_callee("ChercheVegetLibre radius", 0x477BF0));
}

// --- The nearest cave -------------------------------------------------------------------------

TEST(NearestCave, TheClosestOwnCaveWithinFortyCellsLowestIndexFirst) {
  MemoriaJogo m = world();
  // 3 × 3 caves; the reference cell is the centre of each.
  put_structure(m, 2, 0, 3, cell(20, 9));     // centre (21, 10): 11 columns east
  put_structure(m, 5, 0, 3, cell(0, 9));      // centre (1, 10): 9 columns west
  put_structure(m, 6, 0, 3, cell(18, 9));     // centre (19, 10): 9 columns east, equal to 5
  put_structure(m, 1, 1, 3, cell(10, 9));     // another player's, on the spot
  put_structure(m, 3, 0, 4, cell(10, 9));     // not a cave
  put_structure(m, 4, 0, 3, cell(10, 9), 0);  // a cave of status 0, on the spot
  // The damage, between the status and the type, plays no part.
  sw(m, structure(5) + ov_core::structure::kDamage.offset, 0xFFFF);
  // From (10, 10), caves 5 and 6 are both at squared distance 81 and cave 2 is at 121; the tie
  // goes to the lower index, 5. Structures 1, 3 and 4 are nearer, but fail on owner, type and
  // status in turn. A player without a cave gets 0xFFFF.
  EXPECT_EQ(*fatigue::nearby(m, cell(10, 10), 0), 5);
  EXPECT_EQ(*fatigue::nearby(m, cell(10, 10), 1), 1);
  EXPECT_EQ(*fatigue::nearby(m, cell(10, 10), 2), 0xFFFF);
  // A squared distance of 1600 (40 cells) is out of reach, 39 cells are not.
  MemoriaJogo far = world();
  put_structure(far, 7, 0, 3, cell(49, 9));  // centre (50, 10)
  EXPECT_EQ(*fatigue::nearby(far, cell(10, 10), 0), 0xFFFF);
  // One column nearer, the squared distance is 39 × 39 = 1521, below the limit of 1600, which is
  // itself excluded.
  EXPECT_EQ(*fatigue::nearby(far, cell(11, 10), 0), 7);
}

// The searches read the class map and the structure table in one view when
// each lies in one region; with a hole they read field by field: the same
// answers, and a failure at the first byte of the hole they reach.
TEST(SearchesWithHoles, AHoleOutsideWhatIsReadChangesNothingOneInsideFailsThere) {
  struct Case {
    const char* what;
    u32 hole;
    bool fails;
  };
  // Structure 3 is never set up, but it comes before cave 5 in the table. The scan has to read its
  // status to pass over it, so a hole there stops the search before the cave is reached.
  const u32 cave_status = mm::kStructureTable + ov_core::structure::kSize * 3 + ov_core::structure::kStatus.offset;
  const Case veget_cases[] = {
      {"class map hole far off", ov_test::map::kClassMap + cell(40, 40), false},
      // Ring 1 reads (9, 9), (11, 9), (9, 10), then (11, 10).
      {"class map hole on the ring", ov_test::map::kClassMap + cell(11, 10), true},
      {"class map hole on the sack itself", ov_test::map::kClassMap + cell(12, 10), true},
  };
  for (const Case& c : veget_cases) {
    MemoriaJogo m = world();
    put_unit(m, kUnit, 0, kFieldWorker, cell(30, 30));
    object(m, cell(12, 10), kSack);
    // The hole comes after the sack is written, because in the last case it removes that very
    // byte. With the sack on ring 2, the search reads through ring 1 first and so meets the hole
    // at (11, 10) before it can succeed.
    hx::punch_hole(m, c.hole, 1);
    const auto got = fatigue::free_veget(m, cell(10, 10), 3, kSack, kSack, kUnit);
    if (c.fails) {
      ASSERT_FALSE(got) << c.what;
      // The error must name the one missing byte, not the start or the size of a larger view, so
      // that both ways of reading report the same failure.
      EXPECT_EQ(got.error(), EngineError::undeclared_access(c.hole, 1)) << c.what;
    } else {
      ASSERT_TRUE(got) << c.what << ": " << got.error().display();
      EXPECT_EQ(*got, cell(12, 10)) << c.what;
    }
  }
  const Case cave_cases[] = {
      {"structure table hole in bytes not read", cave_status + 40, false},
      {"structure table hole on a status", cave_status, true},
  };
  for (const Case& c : cave_cases) {
    MemoriaJogo m = world();
    put_structure(m, 5, 0, 3, cell(0, 9));  // a cave centred on (1, 10)
    hx::punch_hole(m, c.hole, 1);
    const auto got = fatigue::nearby(m, cell(10, 10), 0);
    if (c.fails) {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error(), EngineError::undeclared_access(c.hole, 1)) << c.what;
    } else {
      ASSERT_TRUE(got) << c.what << ": " << got.error().display();
      EXPECT_EQ(*got, 5) << c.what;
    }
  }
}

// --- Going to eat ----------------------------------------------------------------------------

// A field worker of player 0 at (10, 10) on its way to (30, 10), its food reserve empty.
MemoriaJogo hungry_worker() {
  MemoriaJogo m = world();
  put_unit(m, kUnit, 0, kFieldWorker, cell(10, 10), 2);
  sw(m, unit(kUnit) + ov_core::unit::kDestination.offset, cell(30, 10));
  sb(m, unit(kUnit) + ov_core::unit::kPathState.offset, 3);
  // The path state of 3 and this 0x1234 are markers: a successful order must replace them with 0
  // and with a structure number or 0xFFFF, and a refused one must leave the path state alone.
  sw(m, unit(kUnit) + ov_core::unit::kEatingStructure.offset, 0x1234);
  return m;
}

TEST(GoingToEat, AFoodSackNearTheUnitComesFirst) {
  MemoriaJogo m = hungry_worker();
  object(m, cell(25, 12), kSack);  // within 20 cells
  object(m, cell(31, 10), kSack);  // beyond
  put_structure(m, 2, 0, 3, cell(11, 11));
  food(m, 0, 50);
  // The cave at (11, 11) is much closer and there is food in stock, yet the sack is chosen. The
  // old state 2 and the destination (30, 10) go into the saved fields, so that the unit can return
  // to its work after the meal; 0xFFFF as eating structure means that it eats from a sack.
  ASSERT_TRUE(fatigue::set(m, kUnit));
  EXPECT_EQ(state(m, kUnit), 19);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(25, 12));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kEatingStructure.offset), 0xFFFF);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPathState.offset), 0);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kSavedState.offset), 2);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kSavedDestination.offset), cell(30, 10));
}

TEST(GoingToEat, WithoutASackTheUnitGoesToItsOwnersCaveWhileThereIsFood) {
  MemoriaJogo m = hungry_worker();
  put_structure(m, 2, 0, 3, cell(14, 14));
  // Three is the smallest stock that sends a unit to a cave; the next test shows that 2 is
  // refused. The destination is the centre of the 3 × 3 cave, (15, 15) for a corner at (14, 14).
  food(m, 0, 3);
  ASSERT_TRUE(fatigue::set(m, kUnit));
  EXPECT_EQ(state(m, kUnit), 19);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kEatingStructure.offset), 2);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(15, 15));
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPathState.offset), 0);
}

TEST(GoingToEat, WithNothingToEatTheUnitKeepsItsStateButItsSavedStateIsWritten) {
  struct Case {
    const char* what;
    u16 food;
    bool cave;
  };
  const Case cases[] = {
      {"fewer than 3 food", 2, true},
      {"no cave in reach", 50, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = hungry_worker();
    if (c.cave) put_structure(m, 2, 0, 3, cell(14, 14));
    food(m, 0, c.food);
    // The 9s make the write visible: the saved fields end up as state 2 and cell (30, 10) even
    // though the unit goes nowhere. Fresh saved fields therefore do not prove that a unit is on
    // its way to eat; only state 19 does.
    sw(m, unit(kUnit) + ov_core::unit::kSavedState.offset, 9);
    sw(m, unit(kUnit) + ov_core::unit::kSavedDestination.offset, 9);
    ASSERT_TRUE(fatigue::set(m, kUnit)) << c.what;
    EXPECT_EQ(state(m, kUnit), 2) << c.what;
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(30, 10)) << c.what;
    EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPathState.offset), 3) << c.what;
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kSavedState.offset), 2) << c.what;
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kSavedDestination.offset), cell(30, 10)) << c.what;
  }
}

TEST(GoingToEat, TheLocalPlayerHearsAUnitWithNoCaveOnceAPeriod) {
  for (const u16 counter : {u16{1}, u16{2}}) {
    MemoriaJogo m = hungry_worker();
    discovered(m, cell(10, 10));
    food(m, 0, 50);
    // With food in stock but no cave, the counter decides whether the player is told: a sound is
    // queued at 1 and none at 2. The order can thus be tried on many frames without repeating the
    // warning.
    sw(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset, counter);
    ASSERT_TRUE(fatigue::set(m, kUnit));
    const auto heard = sounds(m);
    if (counter != 1) {
      EXPECT_TRUE(heard.empty());
      continue;
    }
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0][0], 0x44B33Du);
    EXPECT_EQ(heard[0][2], 0x50u);
    // The unit's type goes in the upper half of this word, so a field worker of type 5 gives
    // 0x00050C00.
    EXPECT_EQ(heard[0][3], 0x0C00u | (u32{kFieldWorker} << 16));
    EXPECT_EQ(heard[0][4], unit(kUnit) + 260);
  }
}

TEST(GoingToEat, AFedUnitOrOneAlreadyGoingIsLeftAloneAndUnitsPastTheTableAreRefused) {
  MemoriaJogo m = hungry_worker();
  object(m, cell(11, 10), kSack);
  // A reserve of 4 is enough to leave the unit alone. This exit and the one for state 19 come
  // before anything is saved, unlike a failed search, so the saved state stays 0 in both.
  sw(m, unit(kUnit) + ov_core::unit::kFood.offset, 4);
  ASSERT_TRUE(fatigue::set(m, kUnit));
  EXPECT_EQ(state(m, kUnit), 2);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kSavedState.offset), 0);
  sw(m, unit(kUnit) + ov_core::unit::kFood.offset, 0);
  sb(m, unit(kUnit) + ov_core::unit::kState.offset, 19);
  ASSERT_TRUE(fatigue::set(m, kUnit));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(30, 10));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kSavedState.offset), 0);
  EXPECT_EQ(fatigue::set(m, 800).error(), EngineError::unported_callee("EnginSetFatigue unit", 0x453B8B));
  // Only the low 16 bits name the unit.
  sb(m, unit(kUnit) + ov_core::unit::kState.offset, 2);
  // 0x10004 cut to 16 bits is unit 4. Its state had to be put back to 2 first, since a unit in
  // state 19 is skipped and the call would have shown nothing.
  ASSERT_TRUE(fatigue::set(m, 0x10000u + kUnit));
  EXPECT_EQ(state(m, kUnit), 19);
}

TEST(GoingToEat, ThePlayersOrderSendsTheSelectedUnitsThatTireToEat) {
  MemoriaJogo m = hungry_worker();
  object(m, cell(12, 10), kSack);
  put_unit(m, 5, 0, 12, cell(20, 20), 2);            // a machine: machines do not tire
  put_unit(m, 6, 1, kFieldWorker, cell(12, 12), 2);  // another player's
  // All three units are in player 0's selection and within 20 cells of the sack, so units 5 and 6
  // are left out for their type and their owner, not for want of food.
  ov_test::set_selection(m, 0, {kUnit, 5, 6});
  ASSERT_TRUE(ov_core::spy::fatigue_select(m, 0, 0x401000));
  EXPECT_EQ(state(m, kUnit), 19);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(12, 10));
  EXPECT_EQ(state(m, 5), 2);
  EXPECT_EQ(state(m, 6), 2);
}

// --- Starving ----------------------------------------------------------------------------------

TEST(Starving, AUnitWithNothingToEatLosesTwentyHitPointsOrDies) {
  struct Case {
    u16 hp;
    u16 hp_after;
    u8 state_after;
    u16 counter_after;
  };
  const Case cases[] = {
      {100, 80, 7, kHungerPeriod / 2},
      {21, 1, 7, kHungerPeriod / 2},
      {20, 0, 4, kHungerPeriod},  // dying: the counter is left
      {3, 0, 4, kHungerPeriod},
  };
  // A loss of 20 kills at 20 hit points or fewer, and the total stops at 0 rather than wrapping:
  // 21 leaves 1, while 20 and 3 both give 0 and state 4. A survivor's counter goes back to half
  // the period, not to 0, so the next loss comes sooner than a fed unit's next meal.
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    put_unit(m, kUnit, 1, kFieldWorker, cell(10, 10));
    sw(m, unit(kUnit) + ov_core::unit::kHitPoints.offset, c.hp);
    sw(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset, kHungerPeriod);
    ASSERT_TRUE(fatigue::starve(m, kUnit, kHungerPeriod)) << c.hp;
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHitPoints.offset), c.hp_after) << c.hp;
    EXPECT_EQ(state(m, kUnit), c.state_after) << c.hp;
    EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset), c.counter_after) << c.hp;
  }
}

TEST(Starving, FoodTheUnitCarriesIsEatenFirst) {
  MemoriaJogo m = world();
  put_unit(m, kUnit, 1, kFieldWorker, cell(10, 10));
  hold(m, unit_bag(kUnit), 2, 2);  // a unit of resource 2
  hold(m, unit_bag(kUnit), 1, 2);  // a unit of food
  hold(m, unit_bag(kUnit), 1, 2);
  sw(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset, kHungerPeriod);
  sw(m, unit(kUnit) + ov_core::unit::kFoodRefill.offset, 3);
  // One of the two food units is consumed and the unit of resource 2 is passed over, leaving {2,
  // 1}. A meal from the bag counts as a full one: the reserve rises to the refill amount of 3, the
  // counter restarts at 0 and no hit points are lost.
  ASSERT_TRUE(fatigue::starve(m, kUnit, kHungerPeriod));
  EXPECT_EQ(held(m, unit_bag(kUnit)), (std::vector<u16>{2, 1}));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset), 0);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), 3);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHitPoints.offset), kFullHitPoints);
}

TEST(Starving, TheWarningIsHeardOnlyForTheLocalPlayersUnitsAtTheEndOfThePeriod) {
  struct Case {
    const char* what;
    u8 owner;
    u8 type;
    u16 counter;
    bool heard;
  };
  const Case cases[] = {
      {"a local field worker", 0, kFieldWorker, kHungerPeriod, true},
      {"another player's unit", 1, kFieldWorker, kHungerPeriod, false},
      {"type 0", 0, 0, kHungerPeriod, false},
      {"type 3", 0, 3, kHungerPeriod, false},
      {"type 10", 0, 10, kHungerPeriod, false},
      {"type 25", 0, 25, kHungerPeriod, false},
      {"a counter past the period", 0, kFieldWorker, kHungerPeriod + 1, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    put_unit(m, kUnit, c.owner, c.type, cell(10, 10));
    // The cell is discovered in every case, so a silent one is silent because of its owner, type
    // or counter. The counter must equal the period exactly: one past it, the unit starves without
    // a warning.
    discovered(m, cell(10, 10));
    sw(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset, c.counter);
    // Set beforehand so that the last check can see the warning clear it.
    sb(m, unit(kUnit) + ov_core::unit::kSoundMark.offset, 1);
    ASSERT_TRUE(fatigue::starve(m, kUnit, kHungerPeriod)) << c.what;
    const auto heard = sounds(m);
    ASSERT_EQ(heard.size(), c.heard ? 1u : 0u) << c.what;
    if (!c.heard) continue;
    EXPECT_EQ(heard[0][0], 0x452E2Au);
    EXPECT_EQ(heard[0][3], 0x0C00u | (u32{c.type} << 16));
    EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kSoundMark.offset), 0);
  }
}

// One frame of the hunger count ("CalculFatigue") of unit `unit`: its answer.
u32 count(MemoriaJogo& m, u32 unit) {
  const ov_core::Result<u32> r = fatigue::tick(m, unit);
  EXPECT_TRUE(r.has_value()) << (r ? std::string() : r.error().display());
  // After a failed expectation the helper still has to return something; this value matches no
  // count the tests expect, so a failure cannot pass for an answer.
  return r ? *r : 0xDEADBEEF;
}

TEST(HungerCount, UnplacedAndMachineUnitsDoNotTire) {
  MemoriaJogo m = hx::game_image();
  hx::put16(m, hx::unit_record(4) + ov_core::unit::kHungerCounter.offset, 9);
  // For an unplaced unit the answer is its record's offset in the table with the low byte cleared:
  // 276 × 4 = 1104 = 0x450, which gives 0x400. Only that zero low byte says no. Placed units of
  // types 11 to 17 answer 1, and in both cases the counter stays at 9.
  EXPECT_EQ(count(m, 4), (276u * 4u) & 0x1FFFF00u);
  EXPECT_EQ(hx::get16(m, hx::unit_record(4) + ov_core::unit::kHungerCounter.offset), 9);
  hx::put8(m, hx::unit_record(4) + ov_core::unit::kPlaced.offset, 1);
  for (u32 t = 11; t <= 17; ++t) {
    hx::put8(m, hx::unit_record(4) + ov_core::unit::kType.offset, t);
    EXPECT_EQ(count(m, 4), 1u);
    EXPECT_EQ(hx::get16(m, hx::unit_record(4) + ov_core::unit::kHungerCounter.offset), 9);
  }
}

TEST(HungerCount, CountsUpToTheThresholdThenEats) {
  // Threshold = type base 10 + owner's bonus 3 + the unit's extra 2 = 15.
  struct Case {
    u16 counter, energy;
    u32 result;
    u16 counter_after, energy_after;
  };
  const Case cases[] = {
      {0, 4, 3, 1, 4},                          // below the threshold: the bonus comes back
      {13, 4, 3, 14, 4}, {14, 4, 4, 0, 3},      // reaches it: one unit of food eaten, the old count comes back
      {20, 1, 1, 0, 0},  {0xFFFF, 2, 3, 0, 2},  // the counter wraps to 0, below the threshold
  };
  // The counter rises before it is compared: 13 becomes 14 and stays below 15, while 14 becomes
  // 15, which resets it and takes one food. From 0xFFFF it wraps to 0 and nothing is eaten. A
  // result of 3 here is the owner's bonus; when food is eaten the result is the reserve before the
  // meal, so eating the last unit answers 1 and does not starve the unit on that frame.
  for (const Case& c : cases) {
    MemoriaJogo m = hx::game_image();
    const u32 u = hx::unit_record(6);
    hx::put8(m, u + ov_core::unit::kOwner.offset, 1);
    hx::put8(m, u + ov_core::unit::kType.offset, 5);
    hx::put8(m, u + ov_core::unit::kPlaced.offset, 1);
    hx::put8(m, u + ov_core::unit::kHungerBonus.offset, 2);
    hx::put16(m, u + ov_core::unit::kHungerCounter.offset, c.counter);
    hx::put16(m, u + ov_core::unit::kFood.offset, c.energy);
    hx::put16(m, mm::kUnitTypes + 50 * 5 + 46, 10);
    // Bonus records take 468 bytes per owner and 18 per unit type, so owner 1's type 5 is at
    // offset 468 + 90 = 558. Type records take 50 bytes, with the period at byte 46.
    hx::put16(m, mm::kBonusTable + 468 * 1 + 18 * 5, 3);  // the owner's fatigue bonus of type 5
    EXPECT_EQ(count(m, 6), c.result) << c.counter;
    EXPECT_EQ(hx::get16(m, u + ov_core::unit::kHungerCounter.offset), c.counter_after) << c.counter;
    EXPECT_EQ(hx::get16(m, u + ov_core::unit::kFood.offset), c.energy_after) << c.counter;
  }
}

TEST(HungerCount, TheThresholdIsReadAlikeWhereverTheProgramDataLies) {
  // The type's period (10) and the owner's fatigue bonus (3) in one region,
  // in two, and with either missing: the same count, or the error of the
  // first read that fails (the bonus is read first; owners 4 and 200 have
  // none and read none).
  constexpr u32 kPeriod = mm::kUnitTypes + 50 * 5 + 46;
  struct Case {
    const char* what;
    u8 owner;
    u32 hole;  // 0: none
    u32 result;
    // The result and this counter are compared only when the read succeeds. The failing cases are
    // checked for the error and for a counter still at 10 instead.
    u16 counter_after;
    std::optional<u32> failing;  // the address whose read fails
  };
  const u32 bonus = mm::kBonusTable + 468 * 1 + 18 * 5;
  // Where a fifth owner's bonus would lie. Owner 4 must neither add the 7 stored there nor fail
  // when the word is missing: its threshold is the bare period, 10.
  const u32 monsters = mm::kBonusTable + 468 * 4 + 18 * 5;
  const Case cases[] = {
      {"one region", 1, 0, 3, 11, std::nullopt},  // 11 below 10 + 3: the bonus comes back
      {"split between them", 1, mm::kUnitTypes + 50 * 26, 3, 11, std::nullopt},
      {"no bonus", 1, bonus, 0, 0, bonus},
      {"no period", 1, kPeriod, 0, 0, kPeriod},
      {"owner 4, no bonus record", 4, monsters, 4, 0, std::nullopt},  // 11 reaches 10: food eaten
      {"owner 200, no period", 200, kPeriod, 0, 0, kPeriod},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = hx::game_image();
    const u32 u = hx::unit_record(6);
    hx::put8(m, u + ov_core::unit::kOwner.offset, c.owner);
    hx::put8(m, u + ov_core::unit::kType.offset, 5);
    hx::put8(m, u + ov_core::unit::kPlaced.offset, 1);
    hx::put16(m, u + ov_core::unit::kHungerCounter.offset, 10);
    hx::put16(m, u + ov_core::unit::kFood.offset, 4);
    hx::put16(m, kPeriod, 10);
    hx::put16(m, bonus, 3);
    hx::put16(m, monsters, 7);  // never read: the monsters have no bonus
    // Punched last, since the writes above touch some of the same words. The hole just past the 26
    // type records removes nothing that is read; it only splits the data into two regions, and the
    // count must come out the same.
    if (c.hole != 0) hx::punch_hole(m, c.hole, 2);
    const ov_core::Result<u32> r = fatigue::tick(m, 6);
    if (c.failing) {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error(), EngineError::undeclared_access(*c.failing, 2)) << c.what;
      // Both reads come before the first write, so a failed tick leaves the unit as it was and
      // does not lose or gain a frame of hunger.
      EXPECT_EQ(hx::get16(m, u + ov_core::unit::kHungerCounter.offset), 10) << c.what;  // nothing written
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().display();
    EXPECT_EQ(*r, c.result) << c.what;
    EXPECT_EQ(hx::get16(m, u + ov_core::unit::kHungerCounter.offset), c.counter_after) << c.what;
  }
}

TEST(HungerCount, NoFoodLeftStarvesTheUnit) {
  MemoriaJogo m = hx::game_image();
  const u32 u = hx::unit_record(6);
  hx::put8(m, u + ov_core::unit::kOwner.offset, 1);
  hx::put8(m, u + ov_core::unit::kType.offset, 5);
  hx::put8(m, u + ov_core::unit::kPlaced.offset, 1);
  // The counter goes from 30 to 31, well past the threshold of 10, with no food in reserve or in
  // the bag. The answer is the empty reserve, 0, and the counter restarts at 10 / 2 = 5, so five
  // more ticks bring it back to the threshold.
  hx::put16(m, u + ov_core::unit::kHungerCounter.offset, 30);
  hx::put16(m, u + ov_core::unit::kHitPoints.offset, 100);
  hx::put16(m, mm::kUnitTypes + 50 * 5 + 46, 10);
  // 20 hit points lost, and the next tick after half a period.
  EXPECT_EQ(count(m, 6), 0u);
  EXPECT_EQ(hx::get16(m, u + ov_core::unit::kHitPoints.offset), 80);
  EXPECT_EQ(hx::get16(m, u + ov_core::unit::kHungerCounter.offset), 5);
}

}  // namespace

}  // namespace hunger_test
