// The header of an FLC animation (an event movie), 128 bytes at the start of the file, kept in the image
// where the movie's handle points.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::flc_header {

using record::Field;

inline constexpr std::uint32_t kSize = 128;

inline constexpr Field<u16> kFrameCount{6};
inline constexpr Field<u16> kWidth{8};  // pixels
inline constexpr Field<u16> kHeight{10};
inline constexpr Field<u32> kSpeed{16};  // the delay between two frames

static_assert(kSpeed.end() <= kSize);

}  // namespace ov_core::flc_header
