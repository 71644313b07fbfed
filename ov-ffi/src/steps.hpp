// What the step, projection and save exports share: the host input record
// checked and turned into a declared input, and an image packed into the
// memory projection buffer.
#pragma once

#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "state/player.hpp"

namespace ostvar_engine {

// The host's record for a step of this phase, checked as the input step
// checks it; InvalidArgument for any rule it breaks.
AbiResult<ov_core::player::DeclaredInput> declared_input(u32 phase, const OvHostInput& host);

// The memory projection buffer of an image: u32 region count, then per
// region (ascending base) u32 base, u32 length and the bytes, written over
// `out` (its capacity serves again).
Outcome pack(const ov_core::memory::MemoriaJogo& image, ov_core::Bytes& out);
AbiResult<ov_core::Bytes> pack(const ov_core::memory::MemoriaJogo& image);

}  // namespace ostvar_engine
