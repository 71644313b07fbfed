// The synthetic mission MONDE02, whose player 1 is a computer player: its
// turns run the kernels and the tasks they post, which give its units orders.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ai/ai_kernels.hpp"
#include "ai/frame_ai.hpp"
#include "data/mission_ini.hpp"
#include "frame/frame.hpp"
#include "frame/frame_tick.hpp"
#include "mission/mission_entry.hpp"
#include "mission/mission_load.hpp"
#include "state/memory_map.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/census.hpp"

namespace {

using ov_core::u32;
namespace me = ov_core::mission_entry;

ov_core::Result<ov_core::memory::MemoriaJogo> stage_image() {
  const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  const std::string name = "MONDE02.ETA";
  const auto stage =
      me::Stage::parse(ov_core::ByteView(reinterpret_cast<const ov_core::u8*>(name.data()), name.size()));
  if (!stage) return ov_core::Unexpected(stage.error());
  OV_ASSIGN(ov_core::memory::MemoriaJogo image, ov_core::mission_boot::startup(cd.files(), {}));
  OV_TRY(me::stage_research(image, stage->mission));
  OV_TRY(me::bind_host(image, 0));
  OV_TRY(image.set_u8(ov_core::memory_map::kMissionNumber, stage->mission));
  OV_TRY(me::stage_variant(image, *stage));
  const auto ini = ov_core::mission_ini::MissionIni::parse(cd.monstre);
  OV_TRY(ov_core::mission_load::load(image, cd.monde02, ini));
  OV_TRY(image.set_u8(ov_core::memory_map::kGameMode, ov_core::frame::loop::kModePlay));
  return image;
}

TEST(AiKernelsOnTheSyntheticCd, TheFirstTurnsOrderTheCaveOnAGhostSiteAndTheRepairOfTheBarracks) {
  namespace mm = ov_core::memory_map;
  auto image = stage_image();
  ASSERT_TRUE(image.has_value()) << image.error().display();
  auto& m = *image;
  ASSERT_EQ(m.u32(mm::kFrameCounter).value(), 0u);
  const auto turn = ov_core::frame_ai::turn(m, 1, 2);
  ASSERT_TRUE(turn.has_value()) << turn.error().display();
  // The resource kernel copied the stocks.
  const auto stocks = ov_core::ai_kernels::resources(m, 1, false).value();
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(m.u32(0x51BA3C + 168 + 4 * k).value(), stocks[k]) << k;
  // The city kernel posted the repair of the damaged barracks (structure 11)
  // and the first structure of the build order, a cave (type 3); both wait
  // their two turns.
  EXPECT_EQ(m.u32(mm::kLiveTasks).value(), 2u);
  EXPECT_EQ(m.u16(mm::kTasks + 90).value(), 2u);       // task 0: kind 2
  EXPECT_EQ(m.u32(mm::kTasks + 24).value(), 11u);      // register 1: the structure
  EXPECT_EQ(m.u16(mm::kTasks + 96 + 90).value(), 1u);  // task 1: kind 1
  EXPECT_EQ(m.u32(mm::kTasks + 96 + 24).value(), 3u);  // register 1: the type
  const auto before = ov_core::census::take(m);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->players[1].units_by_state, (std::map<ov_core::u8, u32>{{7, 9}, {14, 1}}));
  // Two turns later a builder repairs the barracks and two go to build the
  // cave on a ghost site the player has reserved.
  for (u32 frame : {1u, 2u}) {
    ASSERT_TRUE(m.set_u32(mm::kFrameCounter, frame));
    ASSERT_TRUE(ov_core::frame_ai::turn(m, 1, 2));
  }
  const auto after = ov_core::census::take(m);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->players[1].units_by_state, (std::map<ov_core::u8, u32>{{7, 6}, {11, 2}, {14, 1}, {15, 1}}));
  u32 reserved = 0;
  for (u32 i = 0; i < m.u16(mm::kGhostCount).value(); ++i) reserved += m.u8(mm::kGhostOwners + i).value() == 1 ? 1u : 0u;
  EXPECT_EQ(reserved, 1u);
}

}  // namespace
