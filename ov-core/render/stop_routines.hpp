// The legacy routine a drawing stopped in, by the place it stopped at: what
// the interface reports beside a render stop's address.
#pragma once

#include <string_view>

#include "util/bytes.hpp"

namespace ov_core::render {

// The routine of a stop at `site`; a place not listed is "AffGame", the
// game screen's drawing that calls every other one.
std::string_view stop_routine(u32 site);

}  // namespace ov_core::render
