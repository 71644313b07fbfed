// "--play-smoke REPORT": the campaign chooser before any game (its 25
// stages with 38 files, the difficulty labels, a version of a grouped stage
// chosen, the window captured as "chooser.png"), a single-version stage
// started from it at fourfold speed; then, 5 s after launch, a pause and a
// resume through the "Jogo" menu, and the report from the game's status
// with the picture read back (the report's PNG, or "--screenshot").
#pragma once

#include <string>

namespace ostvar::windows {
class PreviewShell;
}

namespace ostvar::windows::campaign_checks {

// The chooser part (the start-up calls it 0.25 s after showing the chooser).
void exercise_chooser(PreviewShell& shell);
// The pause part and the report; nothing without a game window.
void finish_play_check(PreviewShell& shell, const std::string& report);

}  // namespace ostvar::windows::campaign_checks
