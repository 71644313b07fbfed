// Helpers shared by the movement sources.
#pragma once

#include <string_view>

#include "movement/unit_movement.hpp"

namespace ov_core::unit_movement {

// The record address of `unit`; an index past the unit table is refused with
// the routine's name, since writes through it would land outside the table.
Result<u32> record(const MemoriaJogo& memory, u16 unit, std::string_view routine, u32 address);
// Collision class of a unit by its flying byte: 2 airborne, 1 on the ground.
u8 collision_class(u8 flying) noexcept;

}  // namespace ov_core::unit_movement
