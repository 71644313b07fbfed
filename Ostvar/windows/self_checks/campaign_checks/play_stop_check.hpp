// "--play-stop-smoke REPORT": "MONDE12.ETA" played without input and
// without pacing until the engine stops it with a named stop (110 s at
// most), then how the window presents and recovers from it: the stop panel
// and its text, the copy button (the clipboard restored after), the menus
// while stopped, a resize, input after the stop changing nothing, and the
// reset bringing back a fresh copy of the stage. The window's content is
// captured as the report's PNG.
#pragma once

#include <string>

namespace ostvar::windows {
class PreviewShell;
}

namespace ostvar::windows::campaign_checks {

// Starts the run; nothing without a game window.
void start_play_stop_check(PreviewShell& shell, const std::string& report);

}  // namespace ostvar::windows::campaign_checks
