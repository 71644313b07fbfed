// Putting down what a carrier holds when it is told to: every troop aboard,
// one unit of a given type, or a move order that sends a unit to put down a
// resource (on the nearest pile of its kind, or on an empty cell).
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::unloading {

using memory::MemoriaJogo;

// Where the unload loop gives up.
inline constexpr u32 kUnloadLoop = 0x4446DA;
// Passes of the unload loop before it gives up.
inline constexpr u32 kUnloadPasses = 1000;

// Whether the bag of the unit record at `unit_record` holds a troop (a held
// unit of a type other than 3, 11 to 17 and 25), reading every slot up to the
// bag's capacity (at most thirty), not only its count.
Result<bool> has_troop(const MemoriaJogo& memory, u32 unit_record);

// The sight refresh of a unit put down (by its record's address).
Status sight(MemoriaJogo& memory, u32 unit_record);

// Takes one unit of `type` out of the carrier and puts it down next to it; a
// vehicle (types 11 to 16) left without a troop goes to nobody.
Status retire_type(MemoriaJogo& memory, u16 carrier, u8 type);

// "SetEnginDepose" for units: puts every troop down.
Status unload_all(MemoriaJogo& memory, u16 carrier);

// "SetEnginDepose": `what` 1 puts the units down, 2 sends the unit to put down
// resource `kind`; anything else does nothing.
Status depose(MemoriaJogo& memory, u16 unit, u32 what, u32 kind);

}  // namespace ov_core::unloading
