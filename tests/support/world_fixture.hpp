// Worlds for tests and benchmarks of the world's steps: a frame phase built
// from a function, so that a test decides what a step writes, declares,
// removes and whether it fails, and an image of start-up size holding a
// mission's frame state.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/main_loop.hpp"
#include "mission/mission_boot.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"
#include "world/world.hpp"

namespace ov_test {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

// The start-up-sized image: the executable's 2 MiB from 0x400000, the unit
// table and the thread data as host blocks, and further small host blocks.
inline constexpr u32 kStartupExecutable = ov_core::mission_boot::kImageBase;
inline constexpr u32 kStartupExecutableBytes = 0x200000;
inline constexpr u32 kStartupUnitTable = 0x5000000;
inline constexpr u32 kStartupThreadData = 0x3400000;
inline constexpr u32 kStartupHostBlocks = 0x7000000;  // 64 KiB apart
inline constexpr u32 kStartupHostBlockStride = 0x10000;

// An image of `blocks` regions in all (the 2 MiB region, the unit table, the
// thread data, and small host blocks for the rest) whose game state has a
// frame state and both random seeds.
ov_core::memory::MemoriaJogo startup_image(std::size_t blocks = 880);

// A frame phase that runs a test's function.
class FnPhase final : public ov_core::frame::PhaseRunner {
 public:
  using Fn = std::function<ov_core::Result<ov_core::frame::PhaseResult>(ov_core::memory::MemoriaJogo&, u32,
                                                                        ov_core::frame::FrameInput)>;
  explicit FnPhase(Fn fn) : fn_(std::move(fn)) {}
  ov_core::Result<ov_core::frame::PhaseResult> run(ov_core::memory::MemoriaJogo& image, u32 phase,
                                                   ov_core::frame::FrameInput input) const override {
    ++calls_;
    return fn_(image, phase, input);
  }
  int calls() const noexcept { return calls_; }

 private:
  Fn fn_;
  mutable int calls_ = 0;
};

// A phase result that hands the input back with no events.
ov_core::frame::PhaseResult passed(ov_core::frame::FrameInput input);

// Everything a step may change in a world, taken at one moment.
struct WorldSnapshot {
  ov_core::memory::MemoriaJogo image;
  ov_core::state::GameState state;
  ov_core::state::GameShape shape;
  std::vector<ov_core::frame::FrameEvent> frame_events;
  std::vector<ov_core::player::PlayerEvent> player_events;
  ov_core::memory::MemoriaJogo freed;
  ov_core::world::Clock clock;
  ov_core::u64 revision = 0;
  std::pair<u32, u32> mouse;
  ov_core::order_queue::OrderQueue queue;
  u32 last_phase = 0;
  u32 mode = 0;
  u32 rules = 0;
  std::optional<ov_core::u64> stage_start;
  bool baseline = false;
  bool record_all = false;
  bool in_transaction = false;
  std::size_t undo_entries = 0;
  bool attached_runtime = false;
};

WorldSnapshot snapshot(const ov_core::world::World& world);

// What differs between two snapshots, the image's first differing legacy
// address included; empty when they agree.
std::string difference(const WorldSnapshot& a, const WorldSnapshot& b);

// The first place where two images differ ("" when equal).
std::string image_difference(const ov_core::memory::MemoriaJogo& a, const ov_core::memory::MemoriaJogo& b);

}  // namespace ov_test
