// The temple's dials over the view while the player's trade waits for its
// delivery: the market CD's trade played as a player plays it (the trader
// sent into the other player's trading post, the market screen opened, three
// soldiers offered, the deal submitted), beside a temple of the player's that
// counts its paid steps. Once the deal is accepted the minimap is hidden
// (Tab) and the temple picked out, and the frame is drawn with its panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/input_codes.hpp"
#include "input/host_input.hpp"
#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/stage_drawing.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_trade_temple.hpp"
#include "world/render_request.hpp"
#include "world/world.hpp"

namespace trade_dials_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
namespace mm = ov_core::memory_map;
namespace hi = ov_core::host_input;
using ov_common::code;
using ov_common::VirtualKey;
using ov_common::WindowMessage;

constexpr u8 kOpened = 1, kNegotiating = 3, kDelivery = 4;
constexpr u8 kPaying = 1;  // the temple's progression: counting its paid steps
constexpr u32 kDialShadow = 7788, kDialFace = 7755;

// A click at (x, y), a key pressed and let go: what one frame's messages hold.
struct Step {
  enum Kind { Click, Key } kind;
  u32 x = 0, y = 0;
};

// The player: clicks and keys due at their frames, scheduled from what the
// frames before showed.
class Player {
 public:
  void at(u32 frame, Step s) { due_[frame].push_back(s); }

  hi::Record record(u32 frame, u32 phase) {
    messages_.clear();
    hi::Record r;
    r.flags = hi::kFlagSounds | hi::kFlagCursor;
    const auto it = due_.find(frame);
    if (phase == 2 && it != due_.end()) {
      for (const Step& s : it->second) {
        if (s.kind == Step::Key) {
          messages_.push_back({code(WindowMessage::KeyDown), s.x, 0});
          messages_.push_back({code(WindowMessage::KeyUp), s.x, 0});
          continue;
        }
        x_ = s.x;
        y_ = s.y;
        const u32 at = (s.y << 16) | s.x;
        messages_.push_back({code(WindowMessage::MouseMove), 0, at});
        messages_.push_back({code(WindowMessage::LeftDown), 1, at});
        messages_.push_back({code(WindowMessage::LeftUp), 0, at});
      }
      r.messages = messages_.data();
      r.message_count = static_cast<u32>(messages_.size());
    }
    r.x = x_;
    r.y = y_;
    return r;
  }

 private:
  std::map<u32, std::vector<Step>> due_;
  std::vector<ov_core::player::InputMessage> messages_;
  u32 x_ = 400, y_ = 300;
};

u8 byte_at(const ov_core::memory::MemoriaJogo& m, u32 at) { return m.u8(at).value_or(0xEE); }

}  // namespace

// With the minimap hidden, the research dial lies beside the corner the
// recruitment dial takes; while the trade waits for its delivery the panel's
// own offset is not there, and the dial lies one dial's width along, as it
// does beside the minimap: the frame is drawn whole.
TEST(TradeDials, ATemplesResearchDialIsDrawnWhileTheTradeWaitsForItsDeliveryWithTheMinimapHidden) {
  auto image = ov_test::synthetic_stage_trade_temple_image();
  ASSERT_TRUE(image) << image.error().display();
  Player player;
  // The trader picked out and sent into player 1's trading post.
  player.at(2, {Step::Click, 400, 208});
  player.at(5, {Step::Click, 464, 208});
  const u32 temple = *mm::structure_record(ov_test::kTradeTemple);
  std::optional<ov_core::memory::MemoriaJogo> reached;
  u8 last_state = 0;
  bool hidden_asked = false;
  const auto seen = [&](u32 f, const ov_core::memory::MemoriaJogo& m) {
    if (reached) return;
    const u8 state = byte_at(m, mm::kTradeState);
    if (state != last_state) {
      last_state = state;
      if (state == kOpened) player.at(f + 2, {Step::Click, 60, 528});  // the market button
      if (state == kNegotiating) {
        // Three soldiers from the upper unit list into the offer, then submitted.
        for (const u32 d : {10u, 14u, 18u}) player.at(f + d, {Step::Click, 187, 113});
        player.at(f + 30, {Step::Click, 343, 57});
      }
      if (state == kDelivery && !hidden_asked) {
        hidden_asked = true;
        player.at(f + 2, {Step::Key, code(VirtualKey::Tab), 0});
        constexpr u32 kAt = 32 * ov_test::kTradeTempleX + 16, kAtY = 32 * ov_test::kTradeTempleY + 16;
        player.at(f + 4, {Step::Click, kAt, kAtY});
      }
    }
    if (state == kDelivery && byte_at(m, mm::kMinimapShown) == 0 &&
        m.u16(mm::kSelectedStructures).value_or(0xFFFF) == ov_test::kTradeTemple &&
        m.get(temple, ov_core::structure::kProgressionState).value_or(0) == kPaying) {
      reached = m.clone();
    }
  };
  const ov_test::StageRun run = ov_test::play_stage(
      std::move(*image), 900, [&](u32 f, u32 phase) { return player.record(f, phase); }, seen);
  ASSERT_FALSE(run.error) << *run.error;
  ASSERT_TRUE(reached) << "trade state " << int{last_state} << ", the delivery, the minimap hidden and the temple "
                       << "picked out while it counts its steps";

  auto world = ov_core::world::World::load(*reached, ov_core::world::Clock{0, 0, 30});
  ASSERT_TRUE(world) << world.error().display();
  ov_core::render_request::Slot slot{ov_test::synthetic_renderer(), std::nullopt};
  const auto drawn = ov_core::render_request::draw(*world, slot, world->revision(), 1);
  ASSERT_TRUE(drawn) << drawn.error().debug();
  EXPECT_EQ(drawn->outcome.disposition, 0u) << drawn->outcome.stop_text.value_or("");
  // The research dial at the view's top: its shadow and a face, one dial's
  // width from the corner (the view has no margin here).
  ASSERT_EQ(byte_at(*reached, mm::kViewMargin), 0);
  const u32 width = slot.current.assets().sprite(kDialShadow).value()->width;
  const auto& seen_calls = drawn->outcome.observations;
  const auto at_dial = [&](const ov_core::render::Observation& o, u32 lo, u32 hi_id) {
    return o.kind == 2 && o.args.size() > 2 && o.args[2] >= lo && o.args[2] <= hi_id &&
           static_cast<ov_core::i32>(o.args[0]) == static_cast<ov_core::i32>(width) && o.args[1] == 0;
  };
  EXPECT_TRUE(std::any_of(seen_calls.begin(), seen_calls.end(),
                          [&](const auto& o) { return at_dial(o, kDialShadow, kDialShadow); }));
  EXPECT_TRUE(std::any_of(seen_calls.begin(), seen_calls.end(),
                          [&](const auto& o) { return at_dial(o, kDialFace, kDialFace + 32); }));
}

}  // namespace trade_dials_test
