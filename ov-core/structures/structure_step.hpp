// A structure's step of the frame: the game's own table gives each structure
// type the legacy routine that steps it (production, caves, dwellings,
// research, turrets, gates, support structures, hospitals, learning); this
// module runs the behaviour of that routine.
#pragma once

#include <span>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_step {

using memory::MemoriaJogo;

// A place in the frame's structure loop ("CalculBatimentNextEtape"), where a
// zero divisor of its frame count stops it and where the dismantling refuses a
// structure outside the table or of no type.
inline constexpr u32 kLoopSite = 0x4281E5;

// The legacy step that returns at once: a structure whose type the table
// gives it is not stepped.
inline constexpr u32 kIdleStep = 0x4281C0;

// One row of the structure step table: a legacy step routine and what it does
// for structure `structure` of type `type`.
struct Step {
  u32 address;
  Status (*run)(MemoriaJogo& memory, u16 structure, u8 type);
};
// The steps the engine knows, one row each.
std::span<const Step> steps();

// "BatimentNextEtape": the step the game's table gives the structure's type
// (types 1 to 21; any other type has no step). A step no row knows is refused,
// "BatimentNextEtape type 3" for a structure of type 3, "BatimentNextEtape type
// switch" for any other, at the step's address.
Status next(MemoriaJogo& memory, u32 structure);
// The same for a caller that has just read the structure's type byte: the
// record is not looked up again.
Status next(MemoriaJogo& memory, u32 structure, u8 type);
// The same for a caller that has also read the table's entry for the type
// (`type` 1 to 21, `target` the u32 the table holds for it).
Status next_at(MemoriaJogo& memory, u32 structure, u8 type, u32 target);

}  // namespace ov_core::structure_step
