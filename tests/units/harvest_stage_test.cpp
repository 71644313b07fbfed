// The synthetic CD's MONDE11.ETA played with the player at the machine: every
// worker on the stage, whatever its kind of work, fills its bag and empties
// it again where it delivers, and what goes into structures raises the
// player's stock of each resource.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "frame/frame_tick.hpp"
#include "input/host_input.hpp"
#include "state/memory_map.hpp"
#include "testkit/stage_harvest.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/world.hpp"

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

constexpr u32 kFrames = 1200;

u16 bag_count(const MemoriaJogo& m, u32 slot) {
  const u32 r = *mm::unit_record(m, slot);
  return *m.u16(r + mm::kUnitBag + mm::kBagCount);
}

u16 stock(const MemoriaJogo& m, u32 resource) { return *m.u16(mm::kPlayerStock + 8 * resource + 2); }

TEST(HarvestStage, EveryWorkerFillsItsBagAndDeliversIt) {
  auto image = ov_test::synthetic_stage_harvest_image();
  ASSERT_TRUE(image.has_value()) << image.error().display();
  std::array<u16, 3> before{};
  for (u32 k = 0; k < 3; ++k) before[k] = stock(*image, k);
  auto world = ov_core::state::World::load_with_rules(std::move(*image), ov_core::state::Clock{0, 0, 30}, 0);
  ASSERT_TRUE(world.has_value()) << world.error().display();
  auto in = world->frame_step(1, ov_test::synthetic_frame_input(), ov_core::frame::legacy_phase());
  ASSERT_TRUE(in.has_value()) << in.error().display();

  // The input of a player who only watches.
  ov_core::host_input::Record watching;
  watching.flags = ov_core::host_input::kFlagSounds;
  constexpr u32 n = ov_test::kHarvestCampWorkers;
  std::vector<u16> last(n);
  std::vector<bool> filled(n, false), emptied(n, false);
  for (u32 i = 0; i < n; ++i) last[i] = bag_count(world->memory(), i);
  for (u32 f = 1; f <= kFrames; ++f) {
    for (const u32 phase : {2u, 3u}) {
      auto declared = ov_core::host_input::declare(phase, watching);
      ASSERT_TRUE(declared.has_value()) << declared.error().display();
      auto out = world->input_step(phase, *in, std::move(*declared));
      ASSERT_TRUE(out.has_value()) << "frame " << f << " phase " << phase << ": " << out.error().display();
      in = std::move(out);
    }
    for (u32 i = 0; i < n; ++i) {
      const u16 now = bag_count(world->memory(), i);
      filled[i] = filled[i] || now > last[i];
      emptied[i] = emptied[i] || now < last[i];
      last[i] = now;
    }
  }
  for (u32 i = 0; i < n; ++i) {
    EXPECT_TRUE(filled[i]) << "worker " << i << " never filled its bag";
    EXPECT_TRUE(emptied[i]) << "worker " << i << " never delivered";
  }
  for (u32 k = 0; k < 3; ++k) EXPECT_GT(stock(world->memory(), k), before[k]) << "resource " << k;
}

}  // namespace
