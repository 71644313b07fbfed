/*
 * Turns a start-up routine's name into a running benchmark or horizon run. The report path comes
 * from the shell's command line and goes with the shell and its commit into a NativePlace; the
 * clock stays unset, so both runs read the system's uptime.
 */
#include "Ostvar/windows/self_checks/preview_checks/preview_modes.hpp"

#include <optional>
#include <string>

#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/self_checks/mode_start.hpp"
#include "Ostvar/windows/self_checks/preview_checks/native_benchmark.hpp"
#include "Ostvar/windows/self_checks/preview_checks/native_horizon.hpp"

namespace ostvar::windows::preview_checks {

namespace sc = ostvar::self_checks;

bool start_benchmark_mode(ApplicationShell& shell, std::string_view routine, std::function<void()> end_interpreter) {
  const sc::CommandLine& line = shell.line();
  const bool benchmark = routine == "startNativeBenchmark";
  if (!benchmark && routine != "startNativeHorizon") return false;
  const std::optional<std::string> report =
      self_checks::report_path_of(line, benchmark ? sc::Mode::benchmark : sc::Mode::horizon);
  if (!report) return true;  // no path after the option: nothing starts
  NativePlace place;
  place.shell = &shell;
  place.report_path = *report;
  place.commit = shell.place().source_commit;
  // Each run lives with the shell; it ends the application.
  if (benchmark) {
    auto* run = new NativeBenchmark(std::move(place), line, &shell);
    // Set before start(), which may already refuse the arguments and ask for the quit.
    run->end_interpreter = std::move(end_interpreter);
    run->start();
  } else {
    auto* run = new NativeHorizon(std::move(place), &shell);
    run->start();
  }
  // True even when start() gave false, since the run has then written its short report itself.
  return true;
}

}  // namespace ostvar::windows::preview_checks
