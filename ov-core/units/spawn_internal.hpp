// Helpers shared by the parts of the spawn provider.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_core::spawn {

// The record of unit `index` for a routine that writes to it: refused with
// UnportedCallee `routine` when the index lies outside the 800-unit table.
Result<u32> unit_for_write(const memory::MemoriaJogo& memory, u32 index, std::string_view routine);

}  // namespace ov_core::spawn
