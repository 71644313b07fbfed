/*
 * Copies a string out of the game image byte by byte, refusing it when no NUL appears within the
 * bound.
 */
#include "frontend/bounded_strings.hpp"

namespace ov_core::bounded_strings {

Result<Bytes> read(const memory::MemoriaJogo& image, u32 address, u32 bound) {
  Bytes out;
  for (u32 i = 0; i < bound; ++i) {
    OV_ASSIGN(const u8 c, image.u8(address + i));
    if (c == 0) return out;
    out.push_back(c);
  }
  return unported("shell unterminated original string", address);
}

}  // namespace ov_core::bounded_strings
