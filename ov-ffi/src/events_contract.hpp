// The host's EVENTS.INI contract (the install folder the legacy game takes as
// its own and the text of its EVENTS.INI), checked the one way the mission
// starts and the rebinding check of a loaded world both take it.
#pragma once

#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "services/events_host.hpp"

namespace ostvar_engine {

// Null: InvalidArgument; size or version wrong: VersionMismatch; a null
// pointer or a length out of range: InvalidArgument; then the engine's own
// check of the folder's shape and the text (UnsupportedPath with its text).
AbiResult<ov_core::events_host::Input> events_contract(const OvEventsHostContract* contract);

}  // namespace ostvar_engine
