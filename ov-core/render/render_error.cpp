/*
 * Formats an error for debugging by switching on its kind; addresses print in decimal and texts go
 * through quoted.
 */
#include "render/render_error.hpp"

namespace ov_core::render {

std::string Error::debug() const {
  switch (kind_) {
    case Kind::Memory:
      return "Memory(" + engine_.diagnostic() + ")";
    case Kind::Invalid:
      return "Invalid(" + quoted(text_) + ")";
    case Kind::Stop:
      return "Stop(" + std::to_string(address_) + ", " + quoted(text_) + ")";
  }
  return {};
}

}  // namespace ov_core::render
