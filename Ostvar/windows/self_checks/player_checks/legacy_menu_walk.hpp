// The legacy menus as the first-use and saved-games checks walk them: the
// legacy main menu awaited, then Return pressed from it through the
// single-player screen and the briefing into the first stage. Each wait
// names what it waits for, and a wait that runs out ends the run with the
// mode's time-out.
#pragma once

#include <functional>

namespace ostvar::windows::self_checks {
class SelfCheckRun;
}

namespace ostvar::windows::player_checks {

// Waits (300 tries, "original main menu") for the legacy main menu, its
// mission "MENU"; then `then`.
void wait_main_menu(self_checks::SelfCheckRun& run, std::function<void()> then);

// From the legacy main menu: Return, the single-player screen (100 tries,
// "single player"), Return, the briefing (100, "briefing"), Return, and the
// first stage playing past its 39th frame (150, "MONDE01 running"); then `then`.
void walk_into_first_stage(self_checks::SelfCheckRun& run, std::function<void()> then);

}  // namespace ostvar::windows::player_checks
