/*
 * Judges runs from their last status, their check records and the state of the windows, and builds
 * the JSON records for a run that met no stop. The functions keep no state of their own. Counting
 * checks and judging a read-back are left to the report helpers, and both no-stop records embed
 * the last status so that the result can be understood later.
 */
#include "Ostvar/self_checks/play_rules.hpp"

#include <string>

#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/report.hpp"

namespace ostvar::self_checks {

namespace {

constexpr std::uint64_t kFramesStillRunning = 72'000;
constexpr std::uint64_t kFramesEndedAbove = 1'199;

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool play_passed(const Reply& paused, const Json& chooser_checks, const PlayWindows& windows) {
  // Comparing both counts with the size of the expected list makes a missing check fail just as a
  // false one does.
  const bool chooser_passed = checks_total(chooser_checks) == check_names::kPlay.size() &&
                              checks_passed(chooser_checks) == check_names::kPlay.size();
  return windows.game_window_visible && !windows.research_window_visible && !windows.validation && paused &&
         paused->phase_index > static_cast<std::int64_t>(kPlayPhaseIndexAbove) && stop_is_null(paused) &&
         chooser_passed && windows.chooser_exists && !windows.chooser_visible;
}

// Tries each "0x" in turn, so a short number such as 0x1F does not hide a longer one after it.
bool names_legacy_address(std::string_view detail) {
  // The first six digits are enough for a match: a longer run holds one.
  for (std::size_t at = detail.find("0x"); at != std::string_view::npos; at = detail.find("0x", at + 1)) {
    // "0x40A1B2C3" stops counting at six digits and matches; "0x40A1" stops at four and the search
    // goes on.
    std::size_t digits = 0;
    while (at + 2 + digits < detail.size() && digits < 6 && hex_digit(detail[at + 2 + digits])) ++digits;
    if (digits == 6) return true;
  }
  return false;
}

std::string stop_detail(const LiveSnapshot& status) { return status.live_stop ? status.live_stop->detail : ""; }

bool stop_unreachable(const Reply& s) {
  if (!in_stage(s, kPlayStopStage) || s->metrics.human_events != 0 || !stop_is_null(s)) return false;
  const std::uint64_t n = frames(*s);
  // A run that is no longer running but has outcome 0 does not count, however many frames it
  // played.
  return (s->running && n >= kFramesStillRunning) || (!s->running && s->campaign_outcome != 0 && n > kFramesEndedAbove);
}

Json unreachable_stop_record(const Reply& last_status, bool captured) {
  return {{"passed", captured},
          {"declaredSkip", "No engine stop reachable on the consumer path"},
          {"stopPanelExercised", false},
          {"framesWithoutStop", frames(last_status)},
          {"snapshot", status_record(last_status)}};
}

Json missing_stop_record(const Reply& last_status) {
  return {{"passed", false},
          {"error", "No named engine stop within 110 seconds"},
          {"snapshot", status_record(last_status)}};
}

bool horizon_passed(const LiveSnapshot& final_status, const Json& readback, bool window_visible) {
  // Both limits are exclusive: 18,401 phases and 9,200 surfaces are the least that pass.
  return final_status.verified_phases > kHorizonPhasesAbove && final_status.verified_surfaces > kHorizonSurfacesAbove &&
         engine_stopped(final_status) && readback_succeeded(readback) && window_visible;
}

}  // namespace ostvar::self_checks
