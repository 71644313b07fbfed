/*
 * Checks how a unit is put to rest and how a turning unit reaches that state. Each test builds its
 * own world, plants a unit whose state is the last argument of put_unit, and reads the state byte
 * back after the step. The path request is a single record shared by all units, so resting may
 * clear it only for its owner.
 */
#include "units/idle.hpp"

#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/stepping_fixture.hpp"

namespace idle_test {

namespace {

using namespace ov_test::stepping;
namespace park = ov_core::idle;
namespace mm = ov_core::memory_map;

// Fills all four fields with values that differ from the released ones (0xFFFF, 0, 0, 0), so that
// a field left untouched shows up.
void hold_path_request(MemoriaJogo& m, u16 owner) {
  ASSERT_TRUE(m.set_u16(mm::kPathRequestUnit, owner));
  ASSERT_TRUE(m.set_u8(mm::kPathRequestA, 1));
  ASSERT_TRUE(m.set_u8(mm::kPathRequestB, 1));
  ASSERT_TRUE(m.set_u32(mm::kPathRequestWord, 0x1234));
}

TEST(Idle, ALivingUnitRestsAndLetsGoOfThePathRequestItHolds) {
  MemoriaJogo m = world();
  put_unit(m, 3, 0, 1, 6);
  hold_path_request(m, 3);
  ASSERT_TRUE(park::rest(m, 3).has_value());
  EXPECT_EQ(*m.u8(unit(3) + ov_core::unit::kState.offset), park::kResting);
  EXPECT_EQ(*m.u16(mm::kPathRequestUnit), 0xFFFF);
  EXPECT_EQ(*m.u8(mm::kPathRequestA), 0);
  EXPECT_EQ(*m.u8(mm::kPathRequestB), 0);
  EXPECT_EQ(*m.u32(mm::kPathRequestWord), 0u);

  // Another unit's request stays.
  put_unit(m, 4, 0, 1, 6);
  // The first rest cleared the request, so it is planted again for unit 3 before unit 4 rests in
  // the same world.
  hold_path_request(m, 3);
  ASSERT_TRUE(park::rest(m, 4).has_value());
  EXPECT_EQ(*m.u8(unit(4) + ov_core::unit::kState.offset), park::kResting);
  EXPECT_EQ(*m.u16(mm::kPathRequestUnit), 3);
  EXPECT_EQ(*m.u32(mm::kPathRequestWord), 0x1234u);
}

TEST(Idle, ADeadUnitChangesNothingNotEvenThePathRequest) {
  // States 0 and 4 both count as dead: the call succeeds but writes nothing.
  for (const u8 dead : {u8{0}, u8{4}}) {
    MemoriaJogo m = world();
    put_unit(m, 3, 0, 1, dead);
    hold_path_request(m, 3);
    ASSERT_TRUE(park::rest(m, 3).has_value());
    EXPECT_EQ(*m.u8(unit(3) + ov_core::unit::kState.offset), dead);
    EXPECT_EQ(*m.u16(mm::kPathRequestUnit), 3);
    EXPECT_EQ(*m.u8(mm::kPathRequestA), 1);
  }
}

TEST(StateThree, TurnsUntilFacingTheWantedDirectionThenIdles) {
  MemoriaJogo m = world();
  put_unit(m, 2, 0, 1, 3);
  ASSERT_TRUE(m.set_u8(unit(2) + ov_core::unit::kDirection.offset, 1));
  ASSERT_TRUE(m.set_u8(unit(2) + ov_core::unit::kWantedDirection.offset, 5));
  ASSERT_TRUE(m.set_u8(unit(2) + ov_core::unit::kTurnDelay.offset, 1));  // one frame per turn step
  int frames = 0;
  // The bound of 20 ends the loop if the unit never leaves state 3; the frame count below then
  // fails.
  while (*m.u8(unit(2) + ov_core::unit::kState.offset) == 3 && frames < 20) {
    const ov_core::Status s = park::turn_then_rest(m, 2);
    ASSERT_TRUE(s.has_value()) << s.error().display();
    ++frames;
  }
  EXPECT_EQ(*m.u8(unit(2) + ov_core::unit::kDirection.offset), 5);
  EXPECT_EQ(*m.u8(unit(2) + ov_core::unit::kState.offset), park::kResting);
  EXPECT_EQ(frames, 5);  // four turn steps, then the idle step
}

}  // namespace

}  // namespace idle_test
