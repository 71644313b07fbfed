// The self-check report every mode ends with: one JSON object, pretty-printed
// with its keys in ascending order at every level, written durably over the
// report path (a temporary file beside it, flushed and renamed), and what is
// said on standard error when it cannot be; the common keys and the verdict;
// the latch that lets a run finish once; and the names of the captures
// beside the report.
#pragma once

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/self_checks/self_check_modes.hpp"

namespace ostvar::self_checks {

using Json = nlohmann::json;

// --- The file -------------------------------------------------------------------------------

// The report's text: one member per line, indented, the keys of every object
// in ascending order, a line feed at the end. Text that is not UTF-8 is
// written with U+FFFD in place of its bad bytes rather than losing the report.
std::string report_text(const Json& report);

// The short report of a mode that cannot start: {"passed":false,"error":...}
// on one line, those two keys in that order.
std::string short_report_text(std::string_view error);

// Writes `text` durably at `path`: nothing, or the description of what
// failed, naming the file. The folder is never created.
std::optional<std::string> write_text(const std::string& path, std::string_view text);

// Writes the mode's report at `path`. When that fails, the mode's prefix
// (for a mode without one, its option and " report: "), the description and
// a line feed go to `complaints` as one line, and the program's end is
// marked failed (unwritten_output). A report whose "passed" is false marks
// the end failed too (failed_verdict), written or not. True when the report
// was written.
bool write_report(Mode mode, const std::string& path, const Json& report, std::ostream& complaints);

// Writes the short report, and on failure says so and marks the end as
// write_report does; its verdict is always a failed one. True when it was
// written.
bool write_short_report(Mode mode, const std::string& path, std::string_view error, std::ostream& complaints);

// --- The program's end ------------------------------------------------------------------------

// A report or capture of this process that could not be written: a check
// whose outputs are missing has failed, whatever its verdict, so the
// program ends with a failure status (see exit_status). Any thread.
void note_unwritten_output();
bool unwritten_output();
// A report of this process that says "passed": false: the check failed, and
// the program ends with a failure status as well as saying so in the
// report. Any thread.
void note_failed_verdict();
bool failed_verdict();
// The status the program ends with: `status`, or 1 in place of 0 once an
// output could not be written or a report said the check failed.
inline constexpr int kFailedCheckStatus = 1;
int exit_status(int status);

// --- The keys ------------------------------------------------------------------------------

// The checks' count of true values, and of all; a value that is not a
// boolean counts as false.
std::size_t checks_passed(const Json& checks);
std::size_t checks_total(const Json& checks);

// The mode's verdict over its checks; none for the modes whose record
// judges itself (or judges nothing).
std::optional<bool> verdict(Mode mode, const Json& checks, bool ended_with_error);

// What a run of the common form gathered, at the moment its report is built.
struct RunRecord {
  Json checks = Json::object();
  Json info = Json::object();
  Json state;  // the status the mode took at its end, embedded as it came
  bool window_visible = false;
  double seconds = 0;
  std::optional<std::string> error;
  Json extra = Json::object();  // the mode's own keys
};

// The report of a mode of the common form: its common keys from the record,
// "passed" by its verdict, its own keys, and "commit" (see set_commit).
Json common_report(Mode mode, const RunRecord& record, std::string_view commit);

// "commit": the build's source commit; without one, the empty text or no key, as the mode says.
void set_commit(Mode mode, Json& report, std::string_view commit);

// A main capture that failed (`failure` says why) sets "passed" to false in
// the modes that say so, with the failure as "error" when the report has
// none yet.
void apply_main_capture(Mode mode, Json& report, const std::optional<std::string>& failure);
// A read-back's result record fails the capture when it holds "error".
bool readback_succeeded(const Json& result);

// --- The run --------------------------------------------------------------------------------

// A run finishes once: the first call of begin() answers true and every
// later one false.
class FinishLatch {
 public:
  bool finished() const { return finished_; }
  bool begin() {
    if (finished_) return false;
    finished_ = true;
    return true;
  }

 private:
  bool finished_ = false;
};

// --- Captures beside the report ----------------------------------------------------------------

// The report path with its last extension removed and then "png" added
// (run.json gives run.png, run gives run.png, run.final.json run.final.png),
// or, for a named capture, its tag ("briefing.png": run.briefing.png).
std::string capture_path(const std::string& report_path, std::string_view tag = {});
// The main capture: the "--screenshot" path where the mode takes one, else `<stem>.png`.
std::string main_capture_path(Mode mode, const std::string& report_path,
                              const std::optional<std::string>& screenshot_path);
// The horizon run's progress file: the whole report path followed by ".progress.json".
std::string progress_path(const std::string& report_path);

}  // namespace ostvar::self_checks
