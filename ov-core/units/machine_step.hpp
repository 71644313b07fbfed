// What the unit step does around a unit's state switch: the turret of unit
// types 12 and 15 turns one step toward where it is wanted, and a machine that
// has reloaded goes on along the lane its type reads from the executable's
// own table.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::machine_step {

using memory::MemoriaJogo;

// The one lane of the progression table that the engine carries out.
inline constexpr u32 kLane = 0x4545AB;
// Fatigue lanes of the fatigue table: the type tires, or it does not.
inline constexpr u32 kTires = 0x454851;
inline constexpr u32 kNeverTires = 0x454869;

// Taken for a unit just before its state switch: the turret of types 12 and 15
// turns; other types do nothing.
Status before_state(MemoriaJogo& memory, u32 unit);
// One turret turn of a type 12 or 15 unit: after `turn delay` frames the turret
// direction (1..32) steps toward the turret's wanted direction.
Status rotate(MemoriaJogo& memory, u32 unit);
// After the reload step of a unit of type 11 to 15 or 20 to 24, `record` being
// the unit record's address.
Status after_reload(MemoriaJogo& memory, u32 record, u8 type);
// Whether unit type `type` takes the fatigue step.
Result<bool> fatigue(MemoriaJogo& memory, u8 type);

}  // namespace ov_core::machine_step
