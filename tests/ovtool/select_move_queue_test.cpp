// The repository's select, move, queue and cancel script played through the
// engine's input step on the walking stage under the order-queue rule: the
// units it sends walk their destination and then the two queued ones, one
// after the other, and every unit ends idle on its destination, away from
// where the same frames without the script leave it.

#include "committed_script.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "input/host_input.hpp"
#include "mission/play_start.hpp"
#include "state/memory_map.hpp"
#include "support/cells.hpp"
#include "testkit/stage_move.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace select_move_queue_test {

namespace {

using ov_core::u16;
using ov_core::u32;

constexpr u32 kFrames = 600;
constexpr u32 kOrderQueueRule = 2;

using ov_test::cell;
// Where the script's clicks send the box's units: a plain move, then two
// destinations queued with Shift held; and where it sends the unit it picks.
constexpr u16 kMoved = cell(13, 9);
constexpr u16 kFirstQueued = cell(19, 4);
constexpr u16 kSecondQueued = cell(22, 13);
constexpr u16 kPickedMove = cell(11, 11);
constexpr u16 kPicked = 0;                    // the unit the click at frame 20 picks
constexpr u16 kQueuedUnits[] = {1, 2, 4, 6};  // the box's other units
constexpr u32 kQueuedBy = 16;                 // the frame of the second queued click
constexpr u32 kPickMovedBy = 24;              // the frame of the picked unit's move

struct UnitEnd {
  u32 state = 0;
  u32 cell = 0;
  u32 destination = 0;
};

struct Played {
  std::vector<UnitEnd> ends;               // each stage unit at the last frame
  std::map<u16, std::vector<u16>> queued;  // the queue after frame kQueuedBy
  std::map<u16, std::vector<u16>> queued_after_pick;
  std::map<u16, std::vector<u16>> destinations;  // each unit's destinations, as they changed
  bool queue_empty_at_end = false;
};

std::map<u16, std::vector<u16>> queue_of(const ov_core::world::World& world) {
  std::map<u16, std::vector<u16>> out;
  for (const auto& [unit, waypoints] : world.order_queue().entries()) {
    out[unit] = {waypoints.cells.begin(), waypoints.cells.end()};
  }
  return out;
}

// Plays `kFrames` frames, with the script's input when there is one.
Played play(const ovtool::InputScript* script) {
  Played run;
  auto image = ov_test::synthetic_stage_move_image();
  EXPECT_TRUE(image) << image.error().display();
  if (!image) return run;
  auto world = ov_core::play_start::world(std::move(*image), {kOrderQueueRule, 0, 1});
  EXPECT_TRUE(world) << world.error().display();
  if (!world) return run;
  const auto orders = ov_test::synthetic_stage_move_orders();
  auto input = ov_core::play_start::host_input();
  for (u32 frame = 0; frame <= kFrames; ++frame) {
    for (const u32 phase : frame == 0 ? std::vector<u32>{1} : std::vector<u32>{2, 3}) {
      if (script != nullptr && phase != 1) {
        const ovtool::FrameHostInput given = script->at(frame);
        auto declared = ov_core::host_input::declare(phase, given.record(phase, script->capture_flags()));
        EXPECT_TRUE(declared) << "frame " << frame << ": " << declared.error().display();
        if (!declared) return run;
        const auto out = world->input_step(phase, input, std::move(*declared));
        EXPECT_TRUE(out) << "frame " << frame << ": " << out.error().display();
        if (!out) return run;
        input = *out;
      } else {
        const auto out = world->frame_step(phase, input, ov_core::tick_routines::legacy_phase());
        EXPECT_TRUE(out) << "frame " << frame << ": " << out.error().display();
        if (!out) return run;
        input = *out;
      }
    }
    if (frame == kQueuedBy) run.queued = queue_of(*world);
    if (frame == kPickMovedBy) run.queued_after_pick = queue_of(*world);
    for (const ov_test::MoveOrder& o : orders) {
      const auto u = ov_core::memory_map::unit_record(world->memory(), o.slot);
      EXPECT_TRUE(u);
      if (!u) return run;
      const u16 d = world->memory().u16(*u + 126).value_or(0);
      std::vector<u16>& seen = run.destinations[o.slot];
      if (seen.empty() || seen.back() != d) seen.push_back(d);
    }
  }
  for (const ov_test::MoveOrder& o : orders) {
    const auto u = ov_core::memory_map::unit_record(world->memory(), o.slot);
    EXPECT_TRUE(u);
    if (!u) return {};
    const auto& mem = world->memory();
    run.ends.push_back({mem.u8(*u + 2).value_or(0), mem.u16(*u + 8).value_or(0), mem.u16(*u + 126).value_or(0)});
  }
  run.queue_empty_at_end = world->order_queue().empty();
  return run;
}

u32 distance(u32 a, u32 b) {
  const int dx = static_cast<int>(a % 256) - static_cast<int>(b % 256);
  const int dy = static_cast<int>(a / 256) - static_cast<int>(b / 256);
  return static_cast<u32>(std::max(std::abs(dx), std::abs(dy)));
}

TEST(SelectMoveQueueScript, SentUnitsEndIdleOnTheirDestinations) {
  const ovtool::InputScript script = ov_test::committed_script("select-move-queue.txt");
  const Played plain = play(nullptr);
  const Played played = play(&script);
  ASSERT_EQ(played.ends.size(), ov_test::synthetic_stage_move_orders().size());
  ASSERT_EQ(plain.ends.size(), played.ends.size());
  u32 sent = 0;
  for (std::size_t i = 0; i < played.ends.size(); ++i) {
    EXPECT_EQ(played.ends[i].state, 7u) << "unit " << i << " is idle";
    EXPECT_EQ(played.ends[i].cell, played.ends[i].destination) << "unit " << i << " stands on its destination";
    if (played.ends[i].cell != plain.ends[i].cell) ++sent;
  }
  EXPECT_GE(sent, 2u) << "units the script sent elsewhere";
  EXPECT_EQ(played.ends[kPicked].cell, kPickedMove) << "the picked unit went where its own click sent it";
}

TEST(SelectMoveQueueScript, QueuedDestinationsAreWalkedOneAfterTheOther) {
  const ovtool::InputScript script = ov_test::committed_script("select-move-queue.txt");
  const Played played = play(&script);
  ASSERT_FALSE(played.ends.empty());

  // The two Shift clicks queued both cells for every unit of the box, which
  // were all still walking to the first click's cell.
  const std::vector<u16> both = {kFirstQueued, kSecondQueued};
  std::map<u16, std::vector<u16>> expected;
  for (const u16 u : kQueuedUnits) expected[u] = both;
  expected[kPicked] = both;
  EXPECT_EQ(played.queued, expected);
  // The picked unit's own move dropped what it had queued.
  expected.erase(kPicked);
  EXPECT_EQ(played.queued_after_pick, expected);

  for (const u16 u : kQueuedUnits) {
    SCOPED_TRACE(testing::Message() << "unit " << u);
    const std::vector<u16>& d = played.destinations.at(u);
    const auto moved = std::find(d.begin(), d.end(), kMoved);
    const auto first = std::find(moved, d.end(), kFirstQueued);
    const auto second = std::find(first, d.end(), kSecondQueued);
    EXPECT_NE(moved, d.end()) << "sent by the click";
    EXPECT_NE(first, d.end()) << "then to the first queued cell";
    EXPECT_NE(second, d.end()) << "then to the second";
    // Four units cannot all stand on one cell: each stops on it or beside it.
    EXPECT_LE(distance(played.ends[u].cell, kSecondQueued), 1u);
  }
  EXPECT_TRUE(played.queue_empty_at_end);
}

}  // namespace

}  // namespace select_move_queue_test
