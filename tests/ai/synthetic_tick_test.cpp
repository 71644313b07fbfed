// The synthetic mission MONDE01 in play: the game ticks run the same way in
// every execution mode, through the monsters' raids and task list.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/mission_ini.hpp"
#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "mission/mission_entry.hpp"
#include "mission/mission_load.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "testkit/synthetic_cd.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "util/sha256.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace synthetic_tick_test {

namespace {

using ov_core::u32;
namespace me = ov_core::mission_entry;

// The stage loaded on the synthetic CD's start-up image, put into play.
ov_core::Result<ov_core::memory::MemoriaJogo> stage_image() {
  const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  // The name must stay alive while the view passed to `parse` points into its characters, hence a
  // named string instead of a temporary.
  const std::string name = "MONDE01.ETA";
  const auto stage = ov_core::stage_name::Stage::parse(
      ov_core::ByteView(reinterpret_cast<const ov_core::u8*>(name.data()), name.size()));
  if (!stage) return ov_core::Unexpected(stage.error());
  // The start-up image has to exist first, since the steps after it write into it. Each failing
  // step returns its error at once, so the caller gets either a complete stage or the first error.
  OV_ASSIGN(ov_core::memory::MemoriaJogo image, ov_core::mission_boot::startup(cd.files(), {}));
  OV_TRY(me::stage_research(image, stage->mission));
  OV_TRY(me::bind_host(image, 0));
  OV_TRY(image.set_u8(ov_core::memory_map::kMissionNumber, stage->mission));
  OV_TRY(me::stage_variant(image, *stage));
  const auto ini = ov_core::mission_ini::MissionIni::parse(cd.monstre);
  OV_TRY(ov_core::mission_load::load(image, cd.monde01, ini));
  // Written after the load, so whatever mode the load leaves there is replaced by play.
  OV_TRY(image.set_u8(ov_core::memory_map::kGameMode, ov_core::game_mode::kPlay));
  return image;
}

// A phase that fails adds no digest, so the number of digests tells how far the run came before
// `error` was set.
struct TickRun {
  std::vector<std::string> digests;  // per completed phase
  std::optional<ov_core::EngineError> error;
};

// Each block's address goes in ahead of its bytes, so the same bytes at another address give
// another digest.
std::string digest(const ov_core::memory::MemoriaJogo& mem) {
  std::string all;
  for (const auto& [address, bytes] : mem.blocks()) {
    all += std::to_string(address) + ":";
    all.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return ov_core::sha256::hex_of(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(all.data()), all.size()));
}

TickRun run(u32 mode, u32 frames) {
  TickRun r;
  auto image = stage_image();
  EXPECT_TRUE(image.has_value()) << image.error().display();
  // EXPECT_TRUE does not leave the function, so this return keeps `*image` from being read when
  // the load failed.
  if (!image) return r;
  auto world = ov_core::world::World::load(std::move(*image), ov_core::world::Clock{0, 0, 30});
  EXPECT_TRUE(world.has_value());
  EXPECT_TRUE(world->set_execution_mode(mode).has_value());
  auto in = ov_test::synthetic_frame_input();
  // Phase 1 runs once, then phases 2 and 3 for each frame: three frames give 1, 2, 3, 2, 3, 2, 3.
  std::vector<u32> phases = {1};
  for (u32 f = 0; f < frames; ++f) phases.insert(phases.end(), {2, 3});
  for (const u32 p : phases) {
    const auto out = world->frame_step(p, in, ov_core::tick_routines::legacy_phase());
    // An error ends the run but does not fail the test here, because the caller compares it
    // between modes.
    if (!out) {
      r.error = out.error();
      break;
    }
    in = *out;
    r.digests.push_back(digest(world->memory()));
  }
  return r;
}

TEST(SyntheticMissionTick, MonsterTurnsRunAlikeInEveryMode) {
  const TickRun first = run(0, 3);
  for (const u32 mode : {1u, 2u}) {
    const TickRun other = run(mode, 3);
    // Digests are compared phase by phase, so modes that differ midway and end alike still fail.
    EXPECT_EQ(other.digests, first.digests) << mode;
    EXPECT_EQ(other.error, first.error) << mode;
  }
  // The monsters' raids and task list pass: a stop, if any, lies beyond them
  // in a routine not built yet.
  if (first.error) {
    const std::string text = first.error->display();
    for (const char* ai : {"AvanceMonstre", "iaSolver", "raid", "task provider", "ConstruitGroupeMonstre"}) {
      EXPECT_EQ(text.find(ai), std::string::npos) << text;
    }
  }
}

}  // namespace

}  // namespace synthetic_tick_test
