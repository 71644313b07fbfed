// The keys the live game takes from its host: the virtual keys a session
// hands the engine. Any other key stops the game when it is sent
// ("Entrada recusada: UnsupportedMacVirtualKey"); a tool that scripts a
// session's input checks its keys against this before the game plays.
#pragma once

#include <cstdint>

namespace ostvar::session {

// Whether a session takes a press and a release of `virtual_key`.
bool game_takes_key(std::uint32_t virtual_key);

}  // namespace ostvar::session
