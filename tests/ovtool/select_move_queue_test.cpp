// The repository's select, move and cancel script played through the
// engine's input step on the walking stage under the order-queue rule: every
// unit it sends ends idle on its destination, away from where the same frames
// without the script leave it.

#include "../../tools/ovtool/input_script.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/host_input.hpp"
#include "mission/play_start.hpp"
#include "state/memory_map.hpp"
#include "testkit/stage_move.hpp"
#include "world/world.hpp"

namespace {

using ov_core::u32;

constexpr u32 kFrames = 600;
constexpr u32 kOrderQueueRule = 2;

struct UnitEnd {
  u32 state = 0;
  u32 cell = 0;
  u32 destination = 0;
};

// Plays `kFrames` frames, with the script's input when there is one, and
// returns each stage unit's end.
std::vector<UnitEnd> play(const ovtool::InputScript* script) {
  std::vector<UnitEnd> ends;
  auto image = ov_test::synthetic_stage_move_image();
  EXPECT_TRUE(image) << image.error().display();
  if (!image) return ends;
  auto world = ov_core::play_start::world(std::move(*image), {kOrderQueueRule, 0, 1});
  EXPECT_TRUE(world) << world.error().display();
  if (!world) return ends;
  auto input = ov_core::play_start::host_input();
  for (u32 frame = 0; frame <= kFrames; ++frame) {
    for (const u32 phase : frame == 0 ? std::vector<u32>{1} : std::vector<u32>{2, 3}) {
      if (script != nullptr && phase != 1) {
        const ovtool::FrameHostInput given = script->at(frame);
        auto declared = ov_core::host_input::declare(phase, given.record(phase, script->capture_flags()));
        EXPECT_TRUE(declared) << "frame " << frame << ": " << declared.error().display();
        if (!declared) return ends;
        const auto out = world->input_step(phase, input, std::move(*declared));
        EXPECT_TRUE(out) << "frame " << frame << ": " << out.error().display();
        if (!out) return ends;
        input = *out;
      } else {
        const auto out = world->frame_step(phase, input, ov_core::frame::legacy_phase());
        EXPECT_TRUE(out) << "frame " << frame << ": " << out.error().display();
        if (!out) return ends;
        input = *out;
      }
    }
  }
  for (const ov_test::MoveOrder& o : ov_test::synthetic_stage_move_orders()) {
    const auto u = ov_core::memory_map::unit_record(world->memory(), o.slot);
    EXPECT_TRUE(u);
    if (!u) return {};
    const auto& mem = world->memory();
    ends.push_back({mem.u8(*u + 2).value_or(0), mem.u16(*u + 8).value_or(0), mem.u16(*u + 126).value_or(0)});
  }
  return ends;
}

TEST(SelectMoveQueueScript, SentUnitsEndIdleOnTheirDestinations) {
  std::ifstream file(std::string(OV_SOURCE_DIR) + "/scripts/input/select-move-queue.txt");
  ASSERT_TRUE(file) << "the script file";
  std::stringstream text;
  text << file.rdbuf();
  const auto script = ovtool::parse_input_script(text.str());
  ASSERT_TRUE(script) << "line " << script.error().line << ": " << script.error().text;

  const std::vector<UnitEnd> plain = play(nullptr);
  const std::vector<UnitEnd> played = play(&*script);
  ASSERT_EQ(played.size(), ov_test::synthetic_stage_move_orders().size());
  ASSERT_EQ(plain.size(), played.size());
  u32 sent = 0;
  for (std::size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(played[i].state, 7u) << "unit " << i << " is idle";
    EXPECT_EQ(played[i].cell, played[i].destination) << "unit " << i << " stands on its destination";
    if (played[i].cell != plain[i].cell) ++sent;
  }
  EXPECT_GE(sent, 2u) << "units the script sent elsewhere";
}

}  // namespace
