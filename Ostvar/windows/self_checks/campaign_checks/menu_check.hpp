// "--menu-smoke REPORT": the legacy front end walked from its main menu with
// key presses: the credits seen animating and left with Escape, the
// introduction movie started and left with Escape, then a new game through
// the single-player screen and the briefing until the first stage plays.
// Captures at the credits ("credits.png"), the briefing ("briefing.png")
// and the end (the report's own PNG, or "--screenshot").
#pragma once

#include <string>

namespace ostvar::windows {
class PreviewShell;
}

namespace ostvar::windows::campaign_checks {

// Starts the run; nothing without a game window.
void start_menu_check(PreviewShell& shell, const std::string& report);

}  // namespace ostvar::windows::campaign_checks
