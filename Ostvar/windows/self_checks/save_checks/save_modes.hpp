// The preview edition's self-checks of saved games and of the legacy pause
// screen: "--save-smoke", "--save-load-smoke", "--autosave-smoke",
// "--pause-smoke" and "--ux-menu-trace", each started over the application
// shell's game window once the launch scheduled it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Ostvar/self_checks/self_check_modes.hpp"

namespace ostvar::windows {
class ApplicationShell;
}

namespace ostvar::windows::save_checks {

// Whether `mode` is one of these.
bool is_save_mode(ostvar::self_checks::Mode mode);

// Starts the mode with its paths (the report; for the save-and-load check
// the saved game, then the report) and the shell's command line as its
// reader took it. A
// mode that is not one of these, or a shell without a game window, starts
// nothing and writes no report; false then.
bool start_save_mode(ostvar::self_checks::Mode mode, ApplicationShell& shell, const std::vector<std::string>& paths);

}  // namespace ostvar::windows::save_checks
