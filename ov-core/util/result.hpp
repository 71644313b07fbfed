// Result<T>: the engine's value-or-EngineError return type.
#pragma once

#include "util/error.hpp"
#include "util/expected.hpp"

namespace ov_core {

template <class T>
using Result = Expected<T, EngineError>;

using Status = Result<void>;

inline Unexpected<EngineError> fail(EngineError e) { return Unexpected<EngineError>(e); }

// The usual way of ending a path the engine does not reproduce.
inline Unexpected<EngineError> unported(std::string_view name, std::uint32_t address) {
  return Unexpected<EngineError>(EngineError::unported_callee(name, address));
}

}  // namespace ov_core
