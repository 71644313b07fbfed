// Calls of legacy routines by name. The game tick, the providers and the
// behaviour handlers reach every reproduced legacy routine by its legacy name:
// `frame::call` answers a few names itself, routes some to the provider that
// owns them and sends every other name down the chain of providers; the
// routine registry (frame/routine_registry.hpp) holds that order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::frame {

// Runs the legacy routine `name` (exact bytes, case-sensitive) with its
// argument words (eax, edx, ebx, ecx first) and returns the legacy eax. A name
// nobody answers ends in the UnportedCallee of the last provider that saw it.
Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::span<const u32> args);
inline Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::initializer_list<u32> args) {
  return call(mem, name, std::span<const u32>(args.begin(), args.size()));
}

}  // namespace ov_core::frame
