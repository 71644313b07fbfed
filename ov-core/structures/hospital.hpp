// Hospitals (type 19): while colonists staff one, every 75th frame each
// wounded unit lodged there regains a hit point, paid for in resource 1 by the
// hospital's owner. A patient fully healed, or whose owner could not pay, is
// discharged beside the hospital.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::hospital {

// Where the hospital reports what it refuses.
namespace site {
inline constexpr u32 kType = 0x42803C;      // "Hospital structure type"
inline constexpr u32 kDivision = 0x41B46B;  // "Hospi stock indicator division"
inline constexpr u32 kLevel = 0x41B44E;     // the cave stock level after a charge
}  // namespace site

inline constexpr u32 kPeriod = 75;  // frames between two treatments

// One step of hospital `s`: the patients are treated while it is staffed. A
// structure of another type is refused.
Status next(memory::MemoriaJogo& memory, u16 s);

// One treatment of every patient in the hospital's bag, on frames that are a
// multiple of the period.
Status triage(memory::MemoriaJogo& memory, u16 s);

// Heals `unit` by one hit point and charges the owner of `s` one unit of
// resource 1 when the amount due for the unit's health rises; an owner without
// it is marked as unable to pay.
Status heal_cost(memory::MemoriaJogo& memory, u16 s, u16 unit);

}  // namespace ov_core::hospital
