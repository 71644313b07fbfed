// The game state a world keeps beside its memory image: the frame state of a
// running mission and the seeds of the legacy game's two random generators.
// The world inspects it after every commit and projects it into the working
// copy of each step.
#pragma once

#include <optional>
#include <utility>

#include "state/memory.hpp"
#include "state/mission_snapshot.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::state {

using memory::MemoriaJogo;

// --- Random generator seeds --------------------------------------------------------
constexpr u32 kRandSeedOffset = 12;  // rand's seed within the thread data

// What a projection must find in the image: where the rand seed lies and
// whether the image held a frame state when it was inspected.
struct GameShape {
  std::optional<u32> rand_seed_address;
  bool frame_state_present = false;

  friend bool operator==(const GameShape&, const GameShape&) = default;
};

struct Inspection;
struct LoadedState;

struct GameState {
  std::optional<mission_snapshot::FrameState> frame;
  std::optional<u32> park_miller_seed;  // at memory_map::kRandomSeed
  std::optional<u32> rand_seed;         // at the rand seed address

  // Reads the game state and its shape from an image. Missing regions make
  // the pieces absent; other read errors are returned.
  static Result<Inspection> inspect(const MemoriaJogo& memory);
  // Inspection that hands the image back with its state.
  static Result<LoadedState> load(MemoriaJogo image);
  // A copy of `image` with the frame state and the seeds written back. The
  // image must have the recorded shape, else ProjectionFieldMismatch.
  Result<MemoriaJogo> project(const MemoriaJogo& image, const GameShape& shape) const;
  // The same checks and writes on `image` itself (a copy being made, or an
  // image dropped on error). On a failed check nothing is written; a write
  // that fails may leave earlier ones in place.
  Status project_into(MemoriaJogo& image, const GameShape& shape) const;

  // Where the rand seed lies now, found as the in-place update does: the
  // thread-data pointer is read only when the getter word binds the seed.
  static Result<std::optional<u32>> find_rand_seed_address(const MemoriaJogo& memory);

  friend bool operator==(const GameState&, const GameState&) = default;

 private:
  // A projection first checks that the image has the recorded shape.
  Status check_shape(const MemoriaJogo& image, const GameShape& shape) const;
  // Then it writes the frame state and the seeds into the image.
  Status write_into(MemoriaJogo& image, const GameShape& shape) const;
};

struct Inspection {
  GameState state;
  GameShape shape;
};

struct LoadedState {
  MemoriaJogo image;
  GameState state;
  GameShape shape;
};

}  // namespace ov_core::state
