// The movie header: the first 128 bytes of the event movie being played,
// loaded at the engine's header region (0x7100000): how many frames it has,
// its size in pixels and the delay between two frames.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::flc_header {

using record::Field;

inline constexpr std::uint32_t kSize = 128;

inline constexpr Field<u16> kFrames{6};   // frames of the movie
inline constexpr Field<u16> kWidth{8};    // pixels
inline constexpr Field<u16> kHeight{10};  // pixels
inline constexpr Field<u32> kSpeed{16};   // the delay between two frames

static_assert(kSpeed.end() <= kSize);

}  // namespace ov_core::flc_header
