// What the self-checks' clock (self_checks/game_clock.hpp) reads of a game
// window on the main thread: the status of its last delivery and its pace.
#pragma once

#include "Ostvar/self_checks/game_clock.hpp"

namespace ostvar::windows {
class LiveWindow;
}

namespace ostvar::windows::self_checks {

// No window: absent. A window that has told nothing yet, or whose stage runs
// without a frame played: starting. A stage running at a paced rate:
// playing. Anything else: waiting.
ostvar::self_checks::GameProgress game_progress(const LiveWindow* window);

}  // namespace ostvar::windows::self_checks
