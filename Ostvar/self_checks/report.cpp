/*
 * Builds the self-check reports, writes them and remembers for the whole process whether something
 * went wrong. common_report combines a run's record with the mode's facts and adds the keys that
 * mode asks for; write_report turns a report into text and sends it through write_text. Two
 * process-wide flags collect failed writes and failed verdicts, and exit_status turns 0 into a
 * failure status once either is set. Nothing here clears the flags, so a later good report does
 * not undo an earlier bad one.
 */
#include "Ostvar/self_checks/report.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>

#include "common/file_io.hpp"

namespace ostvar::self_checks {

namespace file_io = ov_common::file_io;

std::string report_text(const Json& report) {
  // nlohmann's objects keep their keys in a sorted map: every level comes out in order.
  return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string short_report_text(std::string_view error) {
  // An ordered object keeps the order of insertion; the sorted one used for full reports would put
  // "error" before "passed".
  nlohmann::ordered_json record;
  record["passed"] = false;
  record["error"] = std::string(error);
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> write_text(const std::string& path, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (const int error = file_io::write(path, std::span(bytes, text.size())); error != 0)
    return file_io::write_error(path, error);
  return std::nullopt;
}

namespace {

std::atomic<bool> output_unwritten{false};
std::atomic<bool> verdict_failed{false};

// Writes `text` as the mode's report: see write_report.
bool write_as_report(Mode mode, const std::string& path, std::string_view text, std::ostream& complaints) {
  const auto failure = write_text(path, text);
  if (!failure) return true;
  note_unwritten_output();
  const std::string_view prefix = facts(mode).write_failure_prefix;
  if (prefix.empty())
    complaints << facts(mode).option << " report: ";
  else
    complaints << prefix;
  complaints << *failure << '\n' << std::flush;
  return false;
}

}  // namespace

bool write_report(Mode mode, const std::string& path, const Json& report, std::ostream& complaints) {
  // A report without "passed", or whose "passed" is something other than the boolean false, leaves
  // the flag as it is.
  if (const auto passed = report.find("passed"); passed != report.end() && *passed == false) note_failed_verdict();
  return write_as_report(mode, path, report_text(report), complaints);
}

bool write_short_report(Mode mode, const std::string& path, std::string_view error, std::ostream& complaints) {
  note_failed_verdict();
  return write_as_report(mode, path, short_report_text(error), complaints);
}

void note_unwritten_output() { output_unwritten = true; }

bool unwritten_output() { return output_unwritten.load(); }

void note_failed_verdict() { verdict_failed = true; }

bool failed_verdict() { return verdict_failed.load(); }

int exit_status(int status) {
  // A status that is already nonzero passes through, so a more specific failure code is not
  // replaced by 1.
  return status == 0 && (unwritten_output() || failed_verdict()) ? kFailedCheckStatus : status;
}

std::size_t checks_passed(const Json& checks) {
  std::size_t passed = 0;
  if (!checks.is_object()) return 0;
  for (const auto& [name, value] : checks.items()) {
    // The type is tested first because get<bool>() throws on a value of another type.
    if (value.is_boolean() && value.get<bool>()) ++passed;
  }
  return passed;
}

std::size_t checks_total(const Json& checks) { return checks.is_object() ? checks.size() : 0; }

std::optional<bool> verdict(Mode mode, const Json& checks, bool ended_with_error) {
  const ModeFacts& f = facts(mode);
  if (f.verdict == VerdictRule::none) return std::nullopt;
  // Comes after the rule test, so an error does not give a verdict to a mode that has none.
  if (ended_with_error) return false;
  const std::size_t total = checks_total(checks);
  // Without checks both counts are 0 and `all` is true: all_true accepts that, at_least_one
  // refuses it.
  const bool all = checks_passed(checks) == total;
  switch (f.verdict) {
    case VerdictRule::all_true:
      return all;
    case VerdictRule::at_least_one:
      return all && total > 0;
    case VerdictRule::expected_count:
      return all && total == f.expected_checks;
    case VerdictRule::none:
      break;
  }
  return std::nullopt;
}

Json common_report(Mode mode, const RunRecord& record, std::string_view commit) {
  const unsigned keys = facts(mode).keys;
  // Starting from the mode's own keys lets a common key set below replace one of the same name.
  // Where the mode has no verdict, a "passed" that came in `extra` is kept.
  Json report = record.extra.is_object() ? record.extra : Json::object();
  const Json checks = record.checks.is_object() ? record.checks : Json::object();
  if (const auto passed = verdict(mode, checks, record.error.has_value())) report["passed"] = *passed;
  if (keys & kKeyChecks) report["checks"] = checks;
  if (keys & kKeyCounts) {
    report["checksPassed"] = checks_passed(checks);
    report["checksTotal"] = checks_total(checks);
  }
  if (keys & kKeyInfo) report["info"] = record.info.is_object() ? record.info : Json::object();
  if (keys & kKeyState) report["state"] = record.state;
  if (keys & kKeyWindowVisible) report["nativeWindowVisible"] = record.window_visible;
  if (keys & kKeyEdition) report["edition"] = "player";
  if (keys & kKeySeconds) report["seconds"] = record.seconds;
  if (keys & kKeyCommit) set_commit(mode, report, commit);
  if ((keys & kKeyError) && record.error) report["error"] = *record.error;
  return report;
}

void set_commit(Mode mode, Json& report, std::string_view commit) {
  if (commit.empty() && facts(mode).commit_left_out) {
    // Erasing, rather than just not setting, also removes a "commit" that came in with the mode's
    // own keys.
    report.erase("commit");
    return;
  }
  report["commit"] = std::string(commit);
}

void apply_main_capture(Mode mode, Json& report, const std::optional<std::string>& failure) {
  if (!failure || !facts(mode).failed_capture_fails) return;
  // Changes only the report in memory, so this has to run before write_report for the failure to
  // reach the file and the exit status.
  report["passed"] = false;
  if (!report.contains("error")) report["error"] = *failure;
}

// A result that is not an object, such as null, fails as well.
bool readback_succeeded(const Json& result) { return result.is_object() && !result.contains("error"); }

std::string capture_path(const std::string& report_path, std::string_view tag) {
  std::filesystem::path path(report_path);
  path.replace_extension();
  // += appends to the file name, where /= would start a new path component. With the tag
  // "briefing.png", run.final.json first becomes run.final and then run.final.briefing.png.
  path += tag.empty() ? std::string(".png") : "." + std::string(tag);
  return path.string();
}

std::string main_capture_path(Mode mode, const std::string& report_path,
                              const std::optional<std::string>& screenshot_path) {
  // A path given to a mode that does not take one is ignored, and the capture goes beside the
  // report.
  if (screenshot_path && facts(mode).takes_screenshot_path) return *screenshot_path;
  return capture_path(report_path);
}

std::string progress_path(const std::string& report_path) { return report_path + ".progress.json"; }

}  // namespace ostvar::self_checks
