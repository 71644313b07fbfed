/*
 * Words an error for a person; a stop at 4288168 ends in " at 0x416ea8", and eight hex digits
 * still fit the buffer.
 */
#include "render/render_error_text.hpp"

#include <cstdio>

namespace ov_core::render {

std::string message(const Error& error) {
  switch (error.kind()) {
    case Error::Kind::Memory:
      return error.engine_error().display();
    case Error::Kind::Invalid:
      return std::string(error.text());
    case Error::Kind::Stop: {
      char at[24];
      std::snprintf(at, sizeof at, " at 0x%x", static_cast<unsigned>(error.address()));
      return std::string(error.text()) + at;
    }
  }
  return {};
}

}  // namespace ov_core::render
