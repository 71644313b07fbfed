// A provider's table of legacy routines answered by name: each entry gives the
// routine's name, how many argument words it reads and the function that does
// it. Providers keep their tables in the order their names are compared.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "state/memory.hpp"
#include "util/fatal.hpp"
#include "util/result.hpp"

namespace ov_core::frame {

using RoutineArgs = std::span<const u32>;
using Routine = Result<u32> (*)(memory::MemoriaJogo&, RoutineArgs);

struct NamedRoutine {
  std::string_view name;
  std::size_t args;  // argument words the routine reads
  Routine routine;
};

// The entry whose name matches exactly, or null.
template <std::size_t N>
constexpr const NamedRoutine* find_routine(const NamedRoutine (&table)[N], std::string_view name) noexcept {
  for (const NamedRoutine& e : table) {
    if (e.name.size() == name.size() && e.name == name) return &e;
  }
  return nullptr;
}

// Runs an entry; an argument list shorter than the routine reads is a
// programming error of the caller.
inline Result<u32> call_routine(const NamedRoutine& entry, memory::MemoriaJogo& memory, RoutineArgs args) {
  if (args.size() < entry.args) fatal("argument list shorter than the routine reads");
  return entry.routine(memory, args);
}

}  // namespace ov_core::frame
