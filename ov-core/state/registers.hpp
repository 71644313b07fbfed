// Register records handed to legacy routines that the engine answers outside a
// call by name: the eight-word record of the module entries (behaviour chains,
// structures, the text table) and the seven-word record of the routine runner
// that the engine interface exports.
#pragma once

#include <array>

#include "util/bytes.hpp"

namespace ov_core::state {

// The legacy registers of a module entry, in the order of the argument words
// of a call by name (eax, edx, ebx, ecx) and of the host's sound event record.
// Code uses the names, never positions; esp rises by 4 when a routine returns.
struct Registers {
  u32 eax = 0;
  u32 edx = 0;
  u32 ebx = 0;
  u32 ecx = 0;
  u32 esi = 0;  // word 4
  u32 edi = 0;  // word 5
  u32 ebp = 0;  // word 6
  u32 esp = 0;

  friend bool operator==(const Registers&, const Registers&) = default;
};

static_assert(sizeof(Registers) == 32);

// The routine runner's record: seven words in the order the engine interface
// passes them (28 bytes). Word 0 is the legacy eax, which carries a routine's
// first argument and its result; word 3 carries the second argument. The
// runner's routines touch only these two and pass the others through.
struct RunnerRegisters {
  static constexpr std::size_t kCount = 7;
  std::array<u32, kCount> words{};

  u32& eax() noexcept { return words[0]; }
  u32 eax() const noexcept { return words[0]; }
  u32& word3() noexcept { return words[3]; }
  u32 word3() const noexcept { return words[3]; }

  friend bool operator==(const RunnerRegisters&, const RunnerRegisters&) = default;
};

static_assert(sizeof(RunnerRegisters) == 28);

}  // namespace ov_core::state
