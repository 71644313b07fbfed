#include "state/game_state.hpp"
#include "state/memory_map.hpp"

namespace ov_core::state {

namespace {

// The rand seed's address when the getter word binds it and the thread-data
// pointer is present; P + 12 wrapping to zero binds nothing.
std::optional<u32> bound_seed_address(std::optional<u32> getter, std::optional<u32> thread_data) {
  if (getter != memory_map::kThreadGetterValue || !thread_data) return std::nullopt;
  const u32 address = *thread_data + kRandSeedOffset;  // modulo 2^32
  if (address == 0) return std::nullopt;
  return address;
}

}  // namespace

Result<std::optional<u32>> GameState::find_rand_seed_address(const MemoriaJogo& memory) {
  OV_ASSIGN(const std::optional<u32> getter, memory.optional_u32(memory_map::kThreadGetter));
  if (getter != memory_map::kThreadGetterValue) return std::optional<u32>();
  OV_ASSIGN(const std::optional<u32> thread_data, memory.optional_u32(memory_map::kThreadDataPointer));
  return bound_seed_address(getter, thread_data);
}

Result<Inspection> GameState::inspect(const MemoriaJogo& memory) {
  Inspection out;
  // The Park-Miller seed.
  OV_ASSIGN(out.state.park_miller_seed, memory.optional_u32(memory_map::kRandomSeed));
  // The getter word and the thread-data pointer.
  OV_ASSIGN(const std::optional<u32> getter, memory.optional_u32(memory_map::kThreadGetter));
  OV_ASSIGN(const std::optional<u32> thread_data, memory.optional_u32(memory_map::kThreadDataPointer));
  // The rand seed, when bound.
  out.shape.rand_seed_address = bound_seed_address(getter, thread_data);
  if (out.shape.rand_seed_address) {
    OV_ASSIGN(out.state.rand_seed, memory.optional_u32(*out.shape.rand_seed_address));
  }
  // The frame state.
  OV_ASSIGN(out.state.frame, mission_snapshot::FrameState::load(memory));
  out.shape.frame_state_present = out.state.frame.has_value();
  return out;
}

Result<LoadedState> GameState::load(MemoriaJogo image) {
  OV_ASSIGN(Inspection inspection, inspect(image));
  return LoadedState{std::move(image), std::move(inspection.state), inspection.shape};
}

Result<MemoriaJogo> GameState::project(const MemoriaJogo& image, const GameShape& shape) const {
  OV_TRY(check_shape(image, shape));
  MemoriaJogo out = image.clone();
  OV_TRY(write_into(out, shape));
  return out;
}

Status GameState::project_into(MemoriaJogo& image, const GameShape& shape) const {
  OV_TRY(check_shape(image, shape));
  return write_into(image, shape);
}

Status GameState::check_shape(const MemoriaJogo& image, const GameShape& shape) const {
  // The Park-Miller seed is where the image has one.
  OV_ASSIGN(const std::optional<u32> park_miller_here, image.optional_u32(memory_map::kRandomSeed));
  if (park_miller_here.has_value() != park_miller_seed.has_value()) {
    return fail(EngineError::projection_field_mismatch(memory_map::kRandomSeed));
  }
  // So is the rand seed.
  if (shape.rand_seed_address) {
    OV_ASSIGN(const std::optional<u32> rand_here, image.optional_u32(*shape.rand_seed_address));
    if (rand_here.has_value() != rand_seed.has_value()) {
      return fail(EngineError::projection_field_mismatch(*shape.rand_seed_address));
    }
  } else if (rand_seed) {
    return fail(EngineError::projection_field_mismatch(memory_map::kThreadDataPointer));
  }
  // The frame state is present as recorded.
  if (frame.has_value() != shape.frame_state_present) {
    return fail(EngineError::projection_field_mismatch(memory_map::kUnitTablePtr));
  }
  return {};
}

Status GameState::write_into(MemoriaJogo& image, const GameShape& shape) const {
  // Everything written in.
  if (frame) OV_TRY(frame->project(image));
  if (park_miller_seed) OV_TRY(image.set_u32(memory_map::kRandomSeed, *park_miller_seed));
  if (rand_seed) OV_TRY(image.set_u32(*shape.rand_seed_address, *rand_seed));
  return {};
}

}  // namespace ov_core::state
