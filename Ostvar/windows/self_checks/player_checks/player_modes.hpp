// The player edition's self-check modes on the application shell:
// "--player-smoke" and "--save-manager-smoke" start 2.0 s after the game
// opened at the legacy main menu; "--first-use-smoke" takes the launch's
// place; "--first-use-quit-at" (with "--import-from") quits in the middle
// of the command line's import.
#pragma once

namespace ostvar::windows {
class ApplicationShell;
}

namespace ostvar::windows::player_checks {

// Reads the shell's command line and makes the modes it names the shell's
// launch mode.
void attach_player_modes(ApplicationShell& shell);

}  // namespace ostvar::windows::player_checks
