// Dissolving a computer player's group that has done its job: its fighting
// units strengthen the player's reserve up to a threshold that grows with the
// structures built, the other members go back to the pool, and the group is
// deleted.
#pragma once

#include <span>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::group_dissolution {

using memory::MemoriaJogo;
using state::Registers;

inline constexpr u32 kDispose = 0x481CB8;
inline constexpr u32 kGroupStrength = 0x48752F;  // "iagWarComputeGroupStrength"

// "V_MiseADisposition" on group a0 of `player`: 1.
Result<u32> dispose(MemoriaJogo& memory, std::span<const u32> arguments, u8 player);
// The register form: group at [eax], player at [eax + 28].
Result<Registers> dispose_registers(MemoriaJogo& memory, Registers registers);
// "iagWarComputeGroupStrength": the strength of the group's members that are
// neither empty slots nor dying.
Result<u32> strength(MemoriaJogo& memory, u32 group);

}  // namespace ov_core::group_dissolution
