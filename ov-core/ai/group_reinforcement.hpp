// Reinforcing a computer player's group: units move one by one from a source
// group into a destination group, the fitting living unit nearest to a
// reference cell first, until the destination is strong enough or full.
#pragma once

#include <span>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::group_reinforcement {

using memory::MemoriaJogo;
using state::Registers;

inline constexpr u32 kOperation = 0x47FCE9;  // "I_CompleteMilitairesDansGroupe"

// The operation's arguments: the rule's list, or the legacy argument block
// whose address is in eax.
struct Arguments {
  std::span<const u32> list;
  u32 block = 0;
  bool from_block = false;

  Result<u32> get(const MemoriaJogo& memory, u32 index) const;
};

// The sum of the strengths of the living members of `group`.
Result<u32> strength(MemoriaJogo& memory, u32 group);

// Moves units from group a0 into group a1 while a1's strength is below a2 and
// a1 has room, nearest to cell a3 first; the strength moved.
Result<u32> fill_arguments(MemoriaJogo& memory, const Arguments& arguments);

// The rule form: at least four arguments.
Result<u32> fill(MemoriaJogo& memory, std::span<const u32> arguments);

// The register form: eax holds the strength moved and esp has grown by 4; on
// failure the registers are not touched.
Result<Registers> fill_registers(MemoriaJogo& memory, Registers registers);

}  // namespace ov_core::group_reinforcement
