/*
 * Maps a self-check mode to the function that runs it, passing on the shell, the report path and
 * the command-line values that check takes, once a foreign mode, a missing game window or too few
 * paths have been turned away.
 */
#include "Ostvar/windows/self_checks/save_checks/save_modes.hpp"

#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/self_checks/save_rules.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/self_checks/save_checks/runs.hpp"

namespace ostvar::windows::save_checks {

using ostvar::self_checks::Mode;

bool is_save_mode(Mode mode) {
  return mode == Mode::save || mode == Mode::save_load || mode == Mode::autosave || mode == Mode::pause ||
         mode == Mode::menu_trace;
}

bool start_save_mode(Mode mode, ApplicationShell& shell, const std::vector<std::string>& paths) {
  if (!is_save_mode(mode) || shell.live() == nullptr) return false;
  // The report is the last path the mode needs: save_load wants two, so paths[0] is the saved game
  // and paths[1] the report, while the other modes take paths[0]. The size test keeps paths[wanted
  // - 1] in range; extra paths are ignored.
  const std::size_t wanted = mode == Mode::save_load ? 2 : 1;
  if (paths.size() < wanted) return false;
  const std::string& report = paths[wanted - 1];
  // The values as the command line's reader took them.
  const ostvar::self_checks::CommandLine& line = shell.line();
  const auto screenshot = line.value("--screenshot");
  switch (mode) {
    case Mode::save:
      run_save_smoke(shell, report);
      break;
    case Mode::save_load:
      run_save_load_smoke(shell, report, paths[0],
                          ostvar::self_checks::save_load_seconds(line.whole("--save-load-seconds")), screenshot);
      break;
    case Mode::autosave:
      run_autosave_smoke(shell, report, line.whole("--autosave-test-frames"));
      break;
    case Mode::pause:
      run_pause_smoke(shell, report, screenshot);
      break;
    default:
      // The is_save_mode test above leaves menu_trace as the one mode that gets here.
      run_menu_trace(shell, report);
      break;
  }
  return true;
}

}  // namespace ostvar::windows::save_checks
