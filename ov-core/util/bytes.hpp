// The engine's names for sized integers and byte strings, and the shared
// little-endian readers and writers (common/bytes.hpp) under its own name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/bytes.hpp"

namespace ov_core {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

using Bytes = std::vector<u8>;
using ByteView = std::span<const u8>;

// The little-endian readers and writers the whole project shares.
namespace le = ov_common::le;

}  // namespace ov_core
