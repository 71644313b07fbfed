// The synthetic CD as a battlefield: the start-up image carries the constants
// a ranged unit's aim reads.
#include <gtest/gtest.h>

#include "combat/ai_attack_aim.hpp"
#include "combat/chain_attack.hpp"
#include "state/memory_map.hpp"
#include "testkit/stage_file.hpp"

namespace {

using ov_core::u16;
using ov_core::u32;
namespace aim = ov_core::ai_attack_aim;
namespace mm = ov_core::memory_map;

TEST(BattleStage, TheStartUpImageHoldsTheBearingConstants) {
  const auto image = ov_test::mission_ready_image();
  EXPECT_EQ(*aim::read_double(image, mm::kBearingFull), 360.0);
  EXPECT_EQ(*aim::read_double(image, mm::kBearingHalf), 180.0);
  EXPECT_EQ(*aim::read_double(image, mm::kBearingCentre), 0.5);
  EXPECT_EQ(*aim::read_double(image, mm::kBearingWrap), -360.0);
  // Aiming on the image gives the attack state's own bearings, on 8 and 32
  // sectors, all round a cell.
  const u16 from = ov_test::cell_of(100, 100);
  for (u32 y = 90; y <= 110; ++y) {
    for (u32 x = 90; x <= 110; ++x) {
      for (const u32 n : {8u, 32u}) {
        const u16 to = ov_test::cell_of(x, y);
        EXPECT_EQ(*aim::angle(image, from, to, n), ov_core::chain_attack::angle(from, to, n))
            << x << "," << y << "/" << n;
      }
    }
  }
}

}  // namespace
