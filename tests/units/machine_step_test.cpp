/*
 * Checks the work done around a machine's state step: turning the turret, the checks after
 * reloading, and the choice of fatigue lane. The tests plant unit fields and table entries in a
 * fresh world, call one step, and compare the bytes written or the error returned. Table entries
 * are code addresses, and one the engine does not carry out comes back as an error naming it.
 */
#include "units/machine_step.hpp"

#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"
#include "support/stepping_fixture.hpp"

namespace machine_step_test {

namespace {

using ov_core::EngineError;
using namespace ov_test::stepping;
namespace sup = ov_core::machine_step;

using ov_test::unported;

u8 byte(const MemoriaJogo& m, u32 at) { return *m.u8(at); }

// The wanted turret direction goes into the kCharge field, beside the current one in
// kTurretDirection. The machine is unit 0, in state 7.
void put_turret(MemoriaJogo& m, u8 type, u8 from, u8 to, u8 delay, u8 counter) {
  put_unit(m, 0, 0, type, 7);
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kTurretDirection.offset, from));
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kCharge.offset, to));
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kTurnDelay.offset, delay));
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kTurretTurnCounter.offset, counter));
}

TEST(TurretTurn, StepsRoundTheRingOfThirtyTwoTheShorterWayAndHalfATurnDown) {
  struct Case {
    const char* what;
    u8 type, from, to, turret, counter;
  };
  // Directions run from 1 to 32. From 32 to 2 is two steps up against thirty down, so the turret
  // goes up and wraps to 1; from 8 to 24 is sixteen either way, and the tie goes down to 7.
  const Case cases[] = {
      {"up", 12, 4, 9, 5, 0},
      {"down", 15, 9, 4, 8, 0},
      {"32 up through 1", 12, 32, 2, 1, 0},
      {"1 down to 32", 15, 1, 30, 32, 0},
      {"half a turn steps down", 12, 8, 24, 7, 0},
      {"already there: the counter keeps", 12, 6, 6, 6, 2},
      {"type 11 has no turret", 11, 4, 9, 4, 2},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    // With delay 3 and counter 2 a single call is enough for a step: the counter reaches 3, the
    // turret moves and the counter returns to 0. Cases that do not turn keep the 2.
    put_turret(m, c.type, c.from, c.to, 3, 2);
    ASSERT_TRUE(sup::before_state(m, 0).has_value()) << c.what;
    EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kTurretDirection.offset), c.turret) << c.what;
    EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kTurretTurnCounter.offset), c.counter) << c.what;
  }
}

TEST(TurretTurn, WaitsItsDelayAndAZeroDelayWaitsForTheCounterToWrap) {
  MemoriaJogo m = world();
  put_turret(m, 12, 4, 9, 3, 0);
  // The first two calls only raise the counter to 2; the third reaches the delay and turns from 4
  // to 5.
  for (int f = 0; f < 2; ++f) ASSERT_TRUE(sup::rotate(m, 0).has_value());
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kTurretDirection.offset), 4);
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kTurretTurnCounter.offset), 2);
  ASSERT_TRUE(sup::rotate(m, 0).has_value());
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kTurretDirection.offset), 5);

  put_turret(m, 15, 4, 9, 0, 0);
  // The counter is raised before it is compared with the delay, so a delay of 0 is not met at
  // once. It counts 1 to 255 without a match, and the 256th call wraps the byte to 0 and turns.
  for (int f = 0; f < 255; ++f) ASSERT_TRUE(sup::rotate(m, 0).has_value());
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kTurretDirection.offset), 4);
  ASSERT_TRUE(sup::rotate(m, 0).has_value());
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kTurretDirection.offset), 5);
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kTurretTurnCounter.offset), 0);
}

// Writes the same lane into five consecutive 32-bit entries, so the tests need not work out which
// entry a type uses.
void plant_lanes(MemoriaJogo& m, u32 lane) {
  for (u32 t = 0; t < 5; ++t) ASSERT_TRUE(m.set_u32(ov_core::memory_map::kProgressionLanes + 4 * t, lane));
}

TEST(AfterReload, AnArrivedMachineStillHeardWithItsMarkSetIsRefused) {
  struct Case {
    const char* what;
    u8 type;
    u32 lane, sound;
    u16 destination;
    u8 mark;
    bool refused;
  };
  const EngineError release = unported("stage progression sound release", 0x48AAC0);
  // Refusal needs all three conditions: destination equal to cell 5, a sound other than
  // 0xFFFFFFFF, and a non-zero mark. The next three rows each break one of them.
  const Case cases[] = {
      {"arrived, heard, marked", 13, sup::kLane, 7, 5, 1, true}, {"mark clear", 13, sup::kLane, 7, 5, 0, false},
      {"no sound", 13, sup::kLane, 0xFFFFFFFF, 5, 1, false},     {"still moving", 13, sup::kLane, 7, 6, 1, false},
      {"types 20 to 24 go on", 22, 0, 7, 5, 1, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    plant_lanes(m, c.lane);
    put_unit(m, 0, 0, c.type, 7, 5);
    ASSERT_TRUE(m.set_u16(unit(0) + ov_core::unit::kCell.offset, 5));
    ASSERT_TRUE(m.set_u16(unit(0) + ov_core::unit::kDestination.offset, c.destination));
    ASSERT_TRUE(m.set_u32(unit(0) + ov_core::unit::kSound.offset, c.sound));
    ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kSoundMark.offset, c.mark));
    // after_reload takes the address of the unit's record, where before_state and rotate take its
    // index.
    const ov_core::Status got = sup::after_reload(m, unit(0), c.type);
    if (c.refused) {
      EXPECT_EQ(got.error(), release) << c.what;
    } else {
      EXPECT_TRUE(got.has_value()) << c.what;
    }
  }
}

TEST(AfterReload, LanesTheEngineDoesNotCarryOutAreNamed) {
  MemoriaJogo m = world();
  plant_lanes(m, 0x454600);
  put_unit(m, 0, 0, 11, 7);
  // Type 11 goes through the table, so the error carries the planted address. Types 16 and 9 are
  // refused with a different address, which does not come from the planted entries.
  EXPECT_EQ(sup::after_reload(m, unit(0), 11).error(), unported("stage progression sound switch", 0x454600));
  EXPECT_EQ(sup::after_reload(m, unit(0), 16).error(), unported("stage progression type lane", 0x4545B9));
  EXPECT_EQ(sup::after_reload(m, unit(0), 9).error(), unported("stage progression type lane", 0x4545B9));
}

TEST(FatigueLane, ReadsTheTypesLaneFromTheTable) {
  MemoriaJogo m = world();
  set_fatigue_lane(m, 12, kTires);
  set_fatigue_lane(m, 21, kNoFatigue);
  // An entry that is neither kTires nor kNoFatigue is reported with its own address instead of
  // being read as true or false.
  set_fatigue_lane(m, 14, 0x400000);
  EXPECT_EQ(sup::fatigue(m, 12), true);
  EXPECT_EQ(sup::fatigue(m, 21), false);
  EXPECT_EQ(sup::fatigue(m, 14).error(), unported("stage progression fatigue switch", 0x400000));
  // Types 3 and 16 give an error, not false, so a caller must check for failure before using the
  // answer.
  EXPECT_EQ(sup::fatigue(m, 3).error(), unported("stage progression fatigue lane", kNoFatigue));
  EXPECT_EQ(sup::fatigue(m, 16).error(), unported("stage progression fatigue lane", kNoFatigue));
}

}  // namespace

}  // namespace machine_step_test
