// The fixture kit: small synthetic images and legacy files built in code, so
// that no test needs the player's CD.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace ov_test {

using ov_core::Bytes;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

// A region of `size` bytes all set to `fill`.
Bytes filled(std::size_t size, u8 fill = 0);

// An image with the given (base, size) regions, zero-filled; aborts the test
// binary on a declaration error (fixtures are known to be valid).
ov_core::memory::MemoriaJogo image_with(std::initializer_list<std::pair<u32, std::size_t>> regions);

}  // namespace ov_test
