// The attack of a unit on a structure, top layer: the shot itself. When the
// aiming layer (structure_attack_aim) reaches the frame where the shot leaves,
// the unit strikes the structure's cell or launches its projectile (with the
// impact that follows it for some types), and the animation cycle ends with
// the next shot of the burst or back in aiming. This is the whole attack step
// of a unit whose target is a structure.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_attack_shot {

using memory::MemoriaJogo;

// One attack step of a unit whose target is a structure ("CalculAttaqueEngin"
// for target kind 3).
Status approach(MemoriaJogo& memory, u16 unit);
// The shot at the frame the aiming layer hands over.
Status shot(MemoriaJogo& memory, u16 unit, u32 record);

}  // namespace ov_core::structure_attack_shot
