// Nova launchers (structure type 20): once housed, one grows to the size its
// type gives, then offers its owner a unit type and a spell; once started it
// runs a progression of steps, each paid in resources 1 and 2 when the owner
// can afford it, that ends in the ready state from which the nova is launched.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::nova_launcher {

// Where this module reports what it refuses.
namespace site {
inline constexpr u32 kStep = 0x427DA4;
inline constexpr u32 kDivision = 0x42647D;  // "Nova progression tick division"
inline constexpr u32 kLevel = 0x426526;     // the cave stock level after a paid step
}  // namespace site

// One step of type-20 structure `s`.
Status next(memory::MemoriaJogo& memory, u16 s);

}  // namespace ov_core::nova_launcher
