/*
 * Gives the campaign checks their common ground: a run configured from the shell and its options,
 * loading through the save menus, and small tests of what the window shows.
 */
#include "Ostvar/windows/self_checks/campaign_checks/walk.hpp"

#include <utility>

#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "Ostvar/windows/save_menus.hpp"

namespace ostvar::windows::campaign_checks {

SelfCheckRun* new_run(PreviewShell& shell, Mode mode, const std::string& report,
                      windows::self_checks::FinalCapture final_capture) {
  auto setup =
      windows::self_checks::shell_setup(shell.shell(), mode, report, final_capture, shell.options().screenshot_output);
  return new SelfCheckRun(std::move(setup), &shell);
}

void load_slot(PreviewShell& shell, const std::string& stem, std::function<void(bool loaded)> done) {
  shell.shell().save_menus().load_slot(stem, std::move(done));
}

// `isHidden` tells whether the view itself was hidden, so a parent that is not visible does not
// fail this test.
bool view_shown(LiveWindow& window) { return !window.view().isHidden(); }

// A window without a stop panel counts as having it hidden.
bool stop_panel_hidden(LiveWindow& window) { return window.stop_panel() == nullptr || window.stop_panel()->isHidden(); }

bool picture_shown(LiveWindow& window) { return view_shown(window) && stop_panel_hidden(window); }

}  // namespace ostvar::windows::campaign_checks
