// Strings the front end reads from the game's memory: NUL-terminated, each
// within the room the game gives it.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::bounded_strings {

// The bytes before the first NUL of the string at `address`. No NUL within
// the first `bound` bytes (so at most bound - 1 characters), or a bound of 0,
// is refused with "shell unterminated original string" at the string's
// address.
Result<Bytes> read(const memory::MemoriaJogo& image, u32 address, u32 bound);

// The room of the game's paths and file names.
inline constexpr u32 kPathBound = 256;
// The room of a file open mode ("rb").
inline constexpr u32 kModeBound = 4;

}  // namespace ov_core::bounded_strings
