// What the structure loop's rule (structure_loop.cpp) and its fast path
// (structure_loop_fast.cpp) share: which structures are counted for their
// owner, and the status of one being taken down.
#pragma once

#include "state/codes.hpp"
#include "util/bytes.hpp"

namespace ov_core::structure_step::detail {

// The status of a structure being taken down.
inline constexpr u8 kTakenDown = 3;

// Whether a structure of type `type` counts for its owner: walls, gates
// and crystals do not.
constexpr bool counted(u8 type) {
  const StructureType t = as_structure_type(type);
  return t != StructureType::Wall && t != StructureType::Gate && t != StructureType::Crystal;
}

}  // namespace ov_core::structure_step::detail
