// A provider's table of legacy routines answered by name: each entry gives the
// routine's name, how many argument words it reads and the function that does
// it. The routine registry (frame/routine_registry.hpp) finds names in them.
// Routines that take and leave a whole register record (the legacy callers
// that read more than eax back) have rows of their own: a name and the
// function that runs it on the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/result.hpp"

namespace ov_core::frame {

using RoutineArgs = std::span<const u32>;
using Routine = Result<u32> (*)(memory::MemoriaJogo&, RoutineArgs);

struct NamedRoutine {
  std::string_view name;
  std::size_t args;  // argument words the routine reads
  Routine routine;
};

// A routine run on a register record: it takes the registers as the caller
// leaves them and gives back the registers as the routine leaves them.
using RegisterRoutine = Result<state::Registers> (*)(memory::MemoriaJogo&, const state::Registers&);

struct RegisterRow {
  std::string_view name;
  RegisterRoutine routine;
};

// Whether two texts of `n` bytes are the same. Routine names are short, so
// they are compared in overlapping 8- or 4-byte loads instead of a library call.
inline bool same_text(const char* a, const char* b, std::size_t n) noexcept {
  auto load8 = [](const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  auto load4 = [](const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (load8(a + i) != load8(b + i)) return false;
    }
    return load8(a + n - 8) == load8(b + n - 8);
  }
  if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Whether two routine names are the same bytes.
inline bool same_name(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && same_text(a.data(), b.data(), a.size());
}

// The entry of `table` whose name matches exactly, or null.
inline const NamedRoutine* find_routine(std::span<const NamedRoutine> table, std::string_view name) noexcept {
  for (const NamedRoutine& e : table) {
    if (same_name(e.name, name)) return &e;
  }
  return nullptr;
}

// The row of `table` whose name matches exactly, or null.
inline const RegisterRow* find_row(std::span<const RegisterRow> table, std::string_view name) noexcept {
  for (const RegisterRow& r : table) {
    if (same_name(r.name, name)) return &r;
  }
  return nullptr;
}

}  // namespace ov_core::frame
