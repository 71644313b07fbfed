// The value-or-error type for the engine: the one the whole project shares
// (common/expected.hpp), under the engine's own names.
#pragma once

#include "common/expected.hpp"

namespace ov_core {
using ov_common::Expected;
using ov_common::Unexpected;
}  // namespace ov_core
