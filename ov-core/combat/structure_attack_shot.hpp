// The attack of a unit on a structure, top layer: the shot itself. When the
// aiming layer hands over the shot, the unit strikes the structure's cell,
// launches its projectile (with the impact that follows it for some types),
// and the animation cycle ends with the next shot of the burst or back in aiming.
#pragma once

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_attack_shot {

using memory::MemoriaJogo;

// One attack step of a unit whose target is a structure.
Status approach(MemoriaJogo& memory, u16 unit);
// The register form of `approach` (eax the unit; esp + 4 on success).
Result<state::Registers> entry(MemoriaJogo& memory, const state::Registers& registers);
// The attack state, as the unit step runs it.
Status state1(MemoriaJogo& memory, u16 unit, u32 record);
// The shot at the frame the aiming layer hands over.
Status shot(MemoriaJogo& memory, u16 unit, u32 record);

}  // namespace ov_core::structure_attack_shot
