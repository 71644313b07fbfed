// Small helpers the drawers share: the signed reading of a 16-bit register
// value, and the legacy drawing routines' addresses.
#pragma once

#include "render/drawer_addresses.hpp"
#include "util/bytes.hpp"

namespace ov_core::render {

// A 16-bit register value read as signed, as the legacy drawers pass screen
// coordinates.
inline i32 s16(i64 v) { return static_cast<i16>(static_cast<u16>(v)); }

}  // namespace ov_core::render
