/*
 * Copies the parsed command line's save options into one value, looking options up by name and
 * leaving the self-check question to `self_check_given`.
 */
#include "Ostvar/game/command_line_saves.hpp"

namespace ostvar::game {

saves::CommandLineSaves command_line_saves(self_checks::Program program, const self_checks::CommandLine& line) {
  saves::CommandLineSaves out;
  out.directory = line.value("--save-directory");
  out.diagnostic = self_checks::self_check_given(program, line);
  out.menu_trace = line.has("--ux-menu-trace");
  out.autosave_test_frames = line.whole("--autosave-test-frames");
  return out;
}

}  // namespace ostvar::game
