// Hooks into the engine interface for its tests only; they are not part of
// libostvar_engine.so.
#pragma once

#include <cstdint>

namespace ostvar_engine::testing {

// Runs a body that fails fatally while holding the registry lock, through
// the status wrapper; returns the status it gives (Panic). Every later
// export that needs the registry then gives Poisoned.
std::uint32_t fail_fatally_under_registry();

// Runs a body that fails fatally outside the registry lock.
std::uint32_t fail_fatally_outside_registry();

// Sets the number the next registration receives.
void set_next_handle(std::uint64_t next);

}  // namespace ostvar_engine::testing
