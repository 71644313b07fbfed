// What the world benchmarks share: a world with the input of its next tick,
// and the size of an image.
#pragma once

#include <cstddef>

#include "frame/tick_routines.hpp"
#include "state/memory.hpp"
#include "world/world.hpp"

namespace ov_bench {

// A world after its start phase, with the input of the tick it steps next.
struct Started {
  ov_core::world::World world;
  ov_core::frame::FrameInput input;
};

// The bytes an image's blocks hold.
inline std::size_t total_bytes(const ov_core::memory::MemoriaJogo& image) {
  std::size_t n = 0;
  for (const auto& [base, bytes] : image.blocks()) n += bytes.size();
  return n;
}

}  // namespace ov_bench
