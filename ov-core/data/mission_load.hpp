// Small memory helpers of mission loading that start-up uses first: filling a
// run of bytes, copying bytes inside the image, and emptying a bag record.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_core::mission_load {

// Bag record layout (inside unit records at +10 and structure records at +12).
inline constexpr std::uint32_t kBagCount = 0;
inline constexpr std::uint32_t kBagCapacity = 2;
inline constexpr std::uint32_t kBagWord4 = 4;
inline constexpr std::uint32_t kBagValues = 6;  // thirty u16
inline constexpr std::uint32_t kBagCodes = 66;  // thirty u8
inline constexpr std::uint32_t kBagLoad = 102;
inline constexpr std::uint32_t kBagEntries = 30;
inline constexpr std::uint32_t kBagSize = 104;

// Writes n equal bytes from the address.
Status fill(memory::MemoriaJogo& mem, std::uint32_t address, std::uint32_t n, std::uint8_t byte);

// Copies n bytes inside the image: all n are read first, then written.
Status copy(memory::MemoriaJogo& mem, std::uint32_t destination, std::uint32_t source, std::uint32_t n);

// Empties the bag record at the address, field by field in the legacy order.
Status bag_reset(memory::MemoriaJogo& mem, std::uint32_t bag);

}  // namespace ov_core::mission_load
