// "--defeat-smoke REPORT": a saved game of position 1 whose first stage is
// about to be lost is loaded; the legacy defeat movie plays and is ended
// with Escape once it has shown fifteen pictures; the legacy main menu comes
// back with the game suspended; Return opens the single-player screen,
// whose pictures are presented, captured and read back. The defeat movie's
// digest is the one the import manifest lists. Captures at the main menu
// (the report's PNG and "metal.png") and at the single-player screen
// ("single.png", "single-metal.png").
#pragma once

#include <string>

namespace ostvar::windows {
class PreviewShell;
}

namespace ostvar::windows::campaign_checks {

// Starts the run; nothing without a game window.
void start_defeat_check(PreviewShell& shell, const std::string& report);

}  // namespace ostvar::windows::campaign_checks
