// Learning structures (type 6): the colonists lodged in one teach its owner a
// spell. A learning order gains progress at a rate set by the staff; once
// complete the spell is known and the owner's spell bag and offer bag are
// refilled. While staffed, the structure's four animation counters run.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::learning {

// Where the learning step reports what it refuses.
namespace site {
inline constexpr u32 kDivision = 0x425F81;  // "CalculTroupe learning capacity division"
}  // namespace site

// The four animation counters of a learning structure (u16 words of the order
// block) and the value after which each starts again from 0.
struct Counter {
  u32 offset;
  u16 top;
};
inline constexpr Counter kCounters[] = {{124, 500}, {128, 250}, {130, 360}, {126, 160}};

// One step of learning structure `s`: nothing without colonists; else the
// learning order advances (and ends with the spell known) and the animation
// counters move. A structure of another type is refused.
Status next(memory::MemoriaJogo& memory, u16 s);

}  // namespace ov_core::learning
