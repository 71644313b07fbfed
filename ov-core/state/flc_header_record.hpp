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

// The header region of the movie being played holds the header and five
// words after it; the second is the address of the pointer block.
inline constexpr std::uint32_t kRegionSize = 148;
inline constexpr Field<u32> kPointerBlock{132};  // the pointer block: frame buffer, then palette
inline constexpr Field<u32> kShownFrame{136};    // 0xFFFFFFFF until a frame is decoded

// The pointer block.
inline constexpr Field<u32> kFrameBufferAt{0};  // address of width × height bytes
inline constexpr Field<u32> kPaletteAt{4};      // address of 768 bytes

static_assert(kSpeed.end() <= kSize && kShownFrame.end() <= kRegionSize);

}  // namespace ov_core::flc_header
