/*
 * Puts engine and renderer errors into words for a message. Each overload switches on the error's
 * kind, and the renderer's hands a memory error on to the engine's, so both describe a bad access
 * alike.
 */
#include "error_words.hpp"

#include <cstdio>

namespace ovtool {

std::string error_words(const ov_core::EngineError& error) {
  using Kind = ov_core::EngineError::Kind;
  // Room for the longer sentence below with a 20-digit count and an 8-digit address.
  char text[160];
  switch (error.kind()) {
    case Kind::UndeclaredAccess:
      if (error.size() == 1) {
        std::snprintf(text, sizeof text, "the byte at 0x%08X lies outside the memory the image declares",
                      unsigned{error.address()});
      } else {
        std::snprintf(text, sizeof text, "the %zu bytes at 0x%08X lie outside the memory the image declares",
                      error.size(), unsigned{error.address()});
      }
      return text;
    case Kind::AddressOverflow:
      return "a range of memory runs past its last address, 0xFFFFFFFF";
    default:
      return error.display();
  }
}

std::string error_words(const ov_core::render::Error& error) {
  using Kind = ov_core::render::Error::Kind;
  switch (error.kind()) {
    case Kind::Memory:
      return error_words(error.engine_error());
    case Kind::Invalid:
      return std::string(error.text());
    case Kind::Stop: {
      char at[24];
      // At most 11 + 8 + 2 characters and the null byte, 22 of the 24.
      std::snprintf(at, sizeof at, "stops at 0x%x: ", unsigned{error.address()});
      return at + std::string(error.text());
    }
  }
  // Reached only by a kind that none of the cases names.
  return error.debug();
}

}  // namespace ovtool
