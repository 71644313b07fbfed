// The synthetic mission MONDE02, whose player 1 is a computer player: its
// turns run the kernels and the tasks they post to their end.
#include <gtest/gtest.h>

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

TEST(AiKernelsOnTheSyntheticCd, TheComputerPlayersTurnsRunTheKernelsAndTheirTasks) {
  auto image = stage_image();
  ASSERT_TRUE(image.has_value()) << image.error().display();
  auto& m = *image;
  ASSERT_EQ(m.u32(ov_core::memory_map::kFrameCounter).value(), 0u);
  const auto turn = ov_core::frame_ai::turn(m, 1, 2);
  ASSERT_TRUE(turn.has_value()) << turn.error().display();
  // The resource kernel copied the stocks; every task posted ran to its end.
  const auto stocks = ov_core::ai_kernels::resources(m, 1, false).value();
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(m.u32(0x51BA3C + 168 + 4 * k).value(), stocks[k]) << k;
  EXPECT_EQ(m.u32(ov_core::frame_ai::solver_context(1)).value(), 0xFFFFFFFFu);
  EXPECT_EQ(m.u32(ov_core::memory_map::kLiveTasks).value(), 0u);
  // The synthetic CD lets the player build no structure yet: nothing was ordered.
  EXPECT_EQ(m.u32(ov_core::memory_map::kFreeTasks).value(), 0u);
  EXPECT_EQ(m.u16(ov_core::memory_map::kTasks + 90).value(), 0u);
  // Allowed structure type 5, the next city run orders it, and the task ends at
  // once on the CD's rules.
  ASSERT_TRUE(m.set_u8(0x4DFAD4 + 22 + 5, 1));
  ASSERT_TRUE(m.set_u32(ov_core::memory_map::kFrameCounter, 2000));
  ASSERT_TRUE(ov_core::frame_ai::turn(m, 1, 2));
  EXPECT_EQ(m.u32(ov_core::memory_map::kLiveTasks).value(), 0u);
  EXPECT_EQ(m.u16(ov_core::memory_map::kTasks + 90).value(), 1u);  // task 0: kind 1
  EXPECT_EQ(m.u32(ov_core::memory_map::kTasks + 24).value(), 5u);  // register 1: the type
  EXPECT_EQ(m.u8(ov_core::memory_map::kTasks + 92).value(), 1u);   // player 1
}

}  // namespace
