/*
 * Makes the engine fail fatally with and without the registry lock held, and presets the next
 * handle number.
 */
#include "test_hooks.hpp"

#include "interface_frame.hpp"
#include "util/fatal.hpp"

namespace ostvar_engine::testing {

std::uint32_t fail_fatally_under_registry() {
  return status([]() -> Outcome {
    return with_registry([](Registry&) -> Outcome { ov_core::fatal("a check inside the engine failed"); });
  });
}

std::uint32_t fail_fatally_outside_registry() {
  return status([]() -> Outcome { ov_core::fatal("a check inside the engine failed"); });
}

void set_next_handle(std::uint64_t next) {
  Guarded& g = guarded();
  // Taken by hand, since this writes the registry without going through with_registry.
  std::lock_guard<std::mutex> held(g.lock);
  g.registry.next = next;
}

}  // namespace ostvar_engine::testing
