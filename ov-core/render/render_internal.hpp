// Small helpers the drawers share: the signed reading of a 16-bit register
// value and the legacy routines more than one drawer stops at.
#pragma once

#include "util/bytes.hpp"

namespace ov_core::render {

// A 16-bit register value read as signed, as the legacy drawers pass screen
// coordinates.
inline i32 s16(i64 v) { return static_cast<i16>(static_cast<u16>(v)); }

// The shadow paste, where the primitives report what they do not reproduce.
inline constexpr u32 kPasteOmbreCmp = 0x45B796;
// The unit drawer.
inline constexpr u32 kAffEngin = 0x41591F;
// A building's construction or damage level (divides by its maximum health).
inline constexpr u32 kDamageLevel = 0x41A93B;

}  // namespace ov_core::render
