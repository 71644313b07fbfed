// A computer player's group attacks a structure: every living member is
// ordered to attack it.
#pragma once

#include <span>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::group_structure_attack {

using memory::MemoriaJogo;

inline constexpr u32 kOperation = 0x4822ED;  // "V_AttaquerBatiment"

// Arguments (target structure, group); fewer than two are refused. Answers 1.
Result<u32> from_arguments(MemoriaJogo& memory, std::span<const u32> arguments);

// The register form: the target is the u16 at eax, the group the u32 at
// eax + 4; eax = 1 and esp grows by 4.
Result<state::Registers> attack_registers(MemoriaJogo& memory, state::Registers registers);

}  // namespace ov_core::group_structure_attack
