/*
 * Asks the bridge's event check about a key's press and release; a refusal of either rejects the
 * key.
 */
#include "Ostvar/session/game_keys.hpp"

#include "bridge/live_session.hpp"

namespace ostvar::session {

bool game_takes_key(std::uint32_t virtual_key) {
  for (const std::uint32_t down : {1u, 0u}) {
    if (ov_bridge::live_event_refusal(ov_bridge::kKeyEvent, 0, 0, 0, virtual_key, down) != nullptr) return false;
  }
  return true;
}

}  // namespace ostvar::session
