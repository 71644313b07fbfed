// The self-check modes the application can be started in, each named by its
// command-line option, and where each departs from the common report: the
// common keys its report carries, how it judges its checks, what becomes of
// "commit" when the build has none, what it says on standard error when its
// report cannot be written, what its main capture does to the verdict, and the
// rhythm and texts of its status waits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ostvar::self_checks {

enum class Mode : std::uint8_t {
  player,        // "--player-smoke"
  first_use,     // "--first-use-smoke"
  save_manager,  // "--save-manager-smoke"
  save,          // "--save-smoke"
  autosave,      // "--autosave-smoke"
  save_load,     // "--save-load-smoke"
  campaign,      // "--campaign-smoke"
  defeat,        // "--defeat-smoke"
  menu,          // "--menu-smoke"
  pause,         // "--pause-smoke"
  play,          // "--play-smoke"
  play_stop,     // "--play-stop-smoke"
  benchmark,     // "--native-benchmark"
  horizon,       // "--native-horizon"
  menu_trace,    // "--ux-menu-trace"
  page,          // "--smoke-test": the research page's own check
};
inline constexpr std::size_t kModeCount = 16;

// The keys of the common report form a mode's report carries ("passed" is
// always there but in the menu-interaction trace, which judges nothing).
enum ReportKeys : unsigned {
  kKeyChecks = 1u << 0,         // "checks"
  kKeyCounts = 1u << 1,         // "checksPassed" and "checksTotal"
  kKeyInfo = 1u << 2,           // "info"
  kKeyState = 1u << 3,          // "state"
  kKeyWindowVisible = 1u << 4,  // "nativeWindowVisible"
  kKeyEdition = 1u << 5,        // "edition": "player"
  kKeySeconds = 1u << 6,        // "seconds"
  kKeyCommit = 1u << 7,         // "commit"
  kKeyError = 1u << 8,          // "error", when the run ended with one
};

// How a mode turns its checks into "passed". Every rule but `none` fails a
// run that ended with an error text.
enum class VerdictRule : std::uint8_t {
  none,            // no verdict (the trace) or the mode's own (see its record)
  all_true,        // every recorded check true; none recorded passes
  at_least_one,    // every recorded check true, and at least one recorded
  expected_count,  // exactly the mode's number of checks, every one true
};

struct ModeFacts {
  Mode mode;
  std::string_view option;
  // What goes to standard error before the error's description when the
  // report cannot be written; empty: the mode stays silent.
  std::string_view write_failure_prefix;
  // Without a commit in the build: true, "commit" is left out; false, it is the empty text.
  bool commit_left_out;
  // The common keys of the report (0: the mode writes its own record).
  unsigned keys;
  VerdictRule verdict;
  std::size_t expected_checks;  // for expected_count
  // A main capture that fails sets "passed" to false.
  bool failed_capture_fails;
  // "--screenshot" names the main capture's file in place of `<stem>.png`.
  bool takes_screenshot_path;
};

const ModeFacts& facts(Mode mode);
// The mode of a command-line option, none for any other text.
std::optional<Mode> mode_of_option(std::string_view option);

// How a mode's status waits go (the common form: the condition first, then
// the engine stop, then the count of tries).
struct WaitRules {
  int interval_ms = 100;
  // An engine stop seen in the status ends the run.
  bool stops_on_engine_stop = true;
  // The error of an engine stop: this text followed, when `stop_with_record`,
  // by the stop record's text.
  std::string_view stop_text = "Native stop: ";
  bool stop_with_record = true;
  // The error of a wait that ran out: this text, followed by the wait's label when `timeout_with_label`.
  std::string_view timeout_text;
  bool timeout_with_label = false;
  // The game is paused before the report is built, which is built in the pause's reply.
  bool pauses_before_finishing = false;
};
// The modes whose status waits have the common form; none for the modes
// that describe their waits themselves.
std::optional<WaitRules> wait_rules(Mode mode);

}  // namespace ostvar::self_checks
