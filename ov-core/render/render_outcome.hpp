// What one drawn frame of the game screen reports back: what the drawing
// observed, where it stopped, and the effects it had on the legacy random
// sources, which the world takes over as its render receipt so that a frame
// drawn twice advances them once.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "util/bytes.hpp"

namespace ov_core::render {

// Render kinds as the outcome carries them: the HUD argument of the render
// call (0 or 1); 2 stands for no kind.
inline constexpr u8 kRenderKindNone = 2;

// One thing the drawing did: a memory write (kind 1) or a routine call
// (kind 2). 108 bytes as the host reads it.
struct Observation {
  u32 kind = 0;
  u32 address = 0;              // write: the legacy address; call: the routine's address
  std::array<char, 48> name{};  // NUL-padded label or routine name
  u32 count = 0;                // write: bytes written, 1..8; call: number of arguments
  std::array<u32, 8> args{};    // zero for writes
  std::array<u8, 8> old_bytes{};
  std::array<u8, 8> new_bytes{};

  friend bool operator==(const Observation&, const Observation&) = default;
};

// The drawing's effect on the runtime library's rand seed word.
struct RandEffect {
  u32 address = 0;
  u32 before = 0;
  u32 after = 0;

  friend bool operator==(const RandEffect&, const RandEffect&) = default;
};

// The result of one frame, fields in the order the host reads them.
struct Outcome {
  std::vector<Observation> observations;
  u32 stop_address = 0;  // meaningful only with a stop text
  std::optional<std::string> stop_text;
  std::optional<RandEffect> rand_effect;
  u32 consumed_text_probes = 0;
  u32 disposition = 0;  // 0 drawn, 1 skipped by the draw divisor, 2 stopped
  bool index_changed = false;
  u8 index_after = 0;   // the permutation index byte (memory_map::kPermutationIndex) after the frame
  u8 render_kind = 0;   // the HUD argument; kRenderKindNone for none
  u8 index_before = 0;  // the permutation index byte before the frame

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

}  // namespace ov_core::render
