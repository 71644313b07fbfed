// SHA-256 for the engine: the one wrapper over OpenSSL that the whole project
// shares (common/sha256.hpp), under the engine's own name.
#pragma once

#include "common/sha256.hpp"

namespace ov_core {
namespace sha256 = ov_common::sha256;
}  // namespace ov_core
