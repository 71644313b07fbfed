// The names `frame::call` answers itself, before any provider: the frame
// loop's globals, the projectile pass, and the display, input and mission-end
// steps without a player runtime. The world places them first in the
// engine's routine layout.
#pragma once

#include "frame/routine_registry.hpp"

namespace ov_core::dispatch {

frame::ProviderTable routines();

}  // namespace ov_core::dispatch
