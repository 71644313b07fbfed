// The synthetic CD's MONDE11.ETA played with the player at the machine: every
// worker on the stage, whatever its kind of work, fills its bag and empties
// it again where it delivers, and what goes into structures raises the
// player's stock of each resource; the workers whose food runs out go to
// eat, are fed and go back to the work they left.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "frame/tick_routines.hpp"
#include "input/host_input.hpp"
#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "testkit/stage_harvest.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace harvest_stage_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

constexpr u32 kFrames = 1200;
constexpr u8 kEating = 19;  // the state of a unit going to eat or eating

u32 record(const MemoriaJogo& m, u32 slot) { return *mm::unit_record(m, slot); }
u16 bag_count(const MemoriaJogo& m, u32 slot) {
  return *m.get(record(m, slot) + ov_core::unit::kBag.offset, ov_core::bag::kCount);
}
u8 state(const MemoriaJogo& m, u32 slot) { return *m.get(record(m, slot), ov_core::unit::kState); }
u16 food(const MemoriaJogo& m, u32 slot) { return *m.u16(record(m, slot) + ov_core::unit::kFood.offset); }

u16 stock(const MemoriaJogo& m, u32 resource) { return *m.u16(mm::kPlayerStock + 8 * resource + 2); }

// What each worker did over the run.
struct Worker {
  bool filled = false, emptied = false;
  bool short_of_food = false;  // its reserve was low at the start
  bool went_to_eat = false;
  std::optional<std::string> came_back;  // how it left the meal: "" fed and back at its work, else what was wrong
};

struct Played {
  std::string error;
  std::array<u16, 3> before{}, after{};
  std::vector<Worker> workers;
};

Played failed(std::string why) {
  Played p;
  p.error = std::move(why);
  return p;
}

Played play() {
  Played run;
  auto image = ov_test::synthetic_stage_harvest_image();
  if (!image) return failed(image.error().display());
  for (u32 k = 0; k < 3; ++k) run.before[k] = stock(*image, k);
  auto world = ov_core::world::World::load_with_rules(std::move(*image), ov_core::world::Clock{0, 0, 30}, 0);
  if (!world) return failed(world.error().display());
  auto in = world->frame_step(1, ov_test::synthetic_frame_input(), ov_core::tick_routines::legacy_phase());
  if (!in) return failed(in.error().display());

  // The input of a player who only watches.
  ov_core::host_input::Record watching;
  watching.flags = ov_core::host_input::kFlagSounds;
  constexpr u32 n = ov_test::kHarvestCampWorkers;
  run.workers.resize(n);
  std::vector<u16> last(n);
  std::vector<u8> last_state(n);
  for (u32 i = 0; i < n; ++i) {
    last[i] = bag_count(world->memory(), i);
    last_state[i] = state(world->memory(), i);
    run.workers[i].short_of_food = food(world->memory(), i) < 4;
  }
  for (u32 f = 1; f <= kFrames; ++f) {
    for (const u32 phase : {2u, 3u}) {
      auto declared = ov_core::host_input::declare(phase, watching);
      if (!declared) return failed(declared.error().display());
      auto out = world->input_step(phase, *in, std::move(*declared));
      if (!out)
        return failed("frame " + std::to_string(f) + " phase " + std::to_string(phase) + ": " + out.error().display());
      in = std::move(out);
    }
    const MemoriaJogo& m = world->memory();
    for (u32 i = 0; i < n; ++i) {
      Worker& w = run.workers[i];
      const u16 now = bag_count(m, i);
      w.filled = w.filled || now > last[i];
      w.emptied = w.emptied || now < last[i];
      last[i] = now;
      const u8 s = state(m, i);
      if (s == kEating) w.went_to_eat = true;
      if (last_state[i] == kEating && s != kEating && !w.came_back) {
        const u16 saved = *m.u16(record(m, i) + ov_core::unit::kSavedState.offset);
        const u16 refill = *m.u16(record(m, i) + ov_core::unit::kFoodRefill.offset);
        std::string wrong;
        if (food(m, i) != refill) wrong += "not fed; ";
        if (s != saved) wrong += "state " + std::to_string(s) + " instead of " + std::to_string(saved);
        w.came_back = wrong;
      }
      last_state[i] = s;
    }
  }
  for (u32 k = 0; k < 3; ++k) run.after[k] = stock(world->memory(), k);
  return run;
}

const Played& played() {
  static const Played run = play();
  return run;
}

TEST(HarvestStage, EveryWorkerFillsItsBagAndDeliversIt) {
  const Played& run = played();
  ASSERT_EQ(run.error, "");
  for (u32 i = 0; i < run.workers.size(); ++i) {
    EXPECT_TRUE(run.workers[i].filled) << "worker " << i << " never filled its bag";
    EXPECT_TRUE(run.workers[i].emptied) << "worker " << i << " never delivered";
  }
  for (u32 k = 0; k < 3; ++k) EXPECT_GT(run.after[k], run.before[k]) << "resource " << k;
}

TEST(HarvestStage, WorkersShortOfFoodEatAndGoBackToTheirWork) {
  const Played& run = played();
  ASSERT_EQ(run.error, "");
  u32 short_of_food = 0;
  for (u32 i = 0; i < run.workers.size(); ++i) {
    const Worker& w = run.workers[i];
    EXPECT_EQ(w.went_to_eat, w.short_of_food) << "worker " << i;
    if (!w.short_of_food) continue;
    ++short_of_food;
    ASSERT_TRUE(w.came_back.has_value()) << "worker " << i << " never finished its meal";
    EXPECT_EQ(*w.came_back, "") << "worker " << i;
  }
  EXPECT_GT(short_of_food, 0u);
}

}  // namespace

}  // namespace harvest_stage_test
