// What the preview edition's campaign walks share: a self-check run set up
// over the preview shell's current game window (the report's path, the
// build's commit, "--screenshot", the normal quit), the slot loading of the
// "Jogo" menu, and the window's state as the checks read it.
#pragma once

#include <functional>
#include <string>

#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/self_checks/self_check_run.hpp"

namespace ostvar::windows {
class PreviewShell;
}

namespace ostvar::windows::campaign_checks {

using ostvar::self_checks::Json;
using ostvar::self_checks::LiveSnapshot;
using ostvar::self_checks::Mode;
using ostvar::self_checks::Reply;
using windows::self_checks::KeyCode;
using windows::self_checks::SelfCheckRun;

// A run of `mode` writing `report`, over the shell's game window, a child
// of the shell; `final_capture` as the mode says.
SelfCheckRun* new_run(PreviewShell& shell, Mode mode, const std::string& report,
                      windows::self_checks::FinalCapture final_capture);

// Loads a saved game of the save folder as the "Jogo" menu does (refused
// while another save operation runs, the save-error sheet on failure);
// `done` gets whether it loaded.
void load_slot(PreviewShell& shell, const std::string& stem, std::function<void(bool loaded)> done);

// The game view is shown and the stop panel hidden.
bool picture_shown(LiveWindow& window);
bool view_shown(LiveWindow& window);
bool stop_panel_hidden(LiveWindow& window);

}  // namespace ostvar::windows::campaign_checks
