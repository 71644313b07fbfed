// Entry points that turn a start-up image into a running game. For now the
// host binding: the screen and view sizes the host provides and the host
// blocks that hold the players' order slots.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_core::mission_entry {

inline constexpr std::uint32_t kScreenWidth = 0x49A018;   // u16
inline constexpr std::uint32_t kScreenHeight = 0x49A01A;  // u16
inline constexpr std::uint32_t kViewWidth = 0x508724;     // u16, in cells
inline constexpr std::uint32_t kViewHeight = 0x508726;    // u16, in cells
inline constexpr std::uint32_t kPitch = 0x4E17A0;         // u32
inline constexpr std::uint32_t kWord4E179C = 0x4E179C;    // u32
inline constexpr std::uint32_t kHostActive = 0x49A058;    // u8
inline constexpr std::uint32_t kHostBlocks = 0x7000000;   // + 0x1000 k
inline constexpr std::uint32_t kHostBlockStride = 0x1000;
inline constexpr std::uint32_t kHostBlockCount = 5;
inline constexpr std::uint32_t kHostBlockSize = 16;
inline constexpr std::uint32_t kOrderSlots = 0x4E2458;       // u32 + 4k: host block address
inline constexpr std::uint32_t kOrderSlotSizes = 0x4E246C;   // u32 + 4k: 16
inline constexpr std::uint32_t kAllocationTotal = 0x4E2F3C;  // u32

// The host values and the five host blocks, each filled with the fill byte.
// Fails with OverlappingRegions when the blocks exist already.
Status bind_host(memory::MemoriaJogo& mem, std::uint8_t fill_byte);

}  // namespace ov_core::mission_entry
