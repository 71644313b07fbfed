// "--campaign-smoke REPORT": a saved game of position 1 whose first stage is
// about to be won is loaded; the legacy result screen of the victory, Return
// to the next stage's briefing, Return into "MONDE02.ETA"; its CD music
// asked for and started, the window's title, the stage-start autosave
// written and loaded back, the picture read back. Captures at the result
// screen (the report's PNG), the briefing ("briefing.png") and the next
// stage's picture ("metal.png").
#pragma once

#include <string>

namespace ostvar::windows {
class PreviewShell;
}

namespace ostvar::windows::campaign_checks {

// Starts the run; nothing without a game window.
void start_campaign_check(PreviewShell& shell, const std::string& report);

}  // namespace ostvar::windows::campaign_checks
