// The attack of a unit on a structure, first layer: the attack phases, the
// approach until the structure is in range with a clear line of fire, and the
// cell the unit aims at. Where aiming or firing must follow, the step says so
// and the aiming layer (structure_attack_aim) takes over.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::structure_attack {

using memory::MemoriaJogo;

// Where an attack step of this layer leaves the unit.
enum class Handover : u8 {
  Done,    // the step is over
  Aim,     // in range with a clear line of fire: the unit stops and aims
  Firing,  // attack phase 1: the attack animation runs
};

// One attack step of a unit whose target is a structure. A unit whose target
// is not a structure is refused ("CalculAttaqueEngin building mode").
Result<Handover> approach(MemoriaJogo& memory, u16 unit);

// "EnginAPortee" for the unit's structure target.
Result<bool> in_range(MemoriaJogo& memory, u16 unit);
// Whether no mountain stands between the unit's home cell and the structure.
Result<bool> clear_line(MemoriaJogo& memory, u32 record);
// The cell the unit attacks.
Result<u16> target(MemoriaJogo& memory, u32 record);
// The first cell of structure `s`'s solid footprint on or around `cell`, in
// reading order; 0xFFFF when none.
Result<u16> adjacent_cell(MemoriaJogo& memory, u16 s, u16 cell);
// Sends the unit to `cell` unless it is going there already.
Status destination(MemoriaJogo& memory, u16 unit, u32 record, u16 cell);
// Whether the unit faces the cell it attacks.
Result<bool> faces_target(MemoriaJogo& memory, u32 record);

}  // namespace ov_core::structure_attack
