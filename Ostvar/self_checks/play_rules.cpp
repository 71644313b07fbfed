#include "Ostvar/self_checks/play_rules.hpp"

#include <string>

#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/status_reading.hpp"

namespace ostvar::self_checks {

namespace {

constexpr std::uint64_t kFramesStillRunning = 72'000;
constexpr std::uint64_t kFramesEndedAbove = 1'199;

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool play_passed(const Json& record, const Json& chooser_checks, const PlayWindows& windows) {
  const auto phase = u64_at(record, "phase_index");
  const bool chooser_passed = checks_total(chooser_checks) == check_names::kPlay.size() &&
                              checks_passed(chooser_checks) == check_names::kPlay.size();
  return windows.game_window_visible && !windows.research_window_visible && !windows.validation && phase &&
         *phase > kPlayPhaseIndexAbove && stop_is_null(record) && chooser_passed && windows.chooser_exists &&
         !windows.chooser_visible;
}

bool names_legacy_address(std::string_view detail) {
  // The first six digits are enough for a match: a longer run holds one.
  for (std::size_t at = detail.find("0x"); at != std::string_view::npos; at = detail.find("0x", at + 1)) {
    std::size_t digits = 0;
    while (at + 2 + digits < detail.size() && digits < 6 && hex_digit(detail[at + 2 + digits])) ++digits;
    if (digits == 6) return true;
  }
  return false;
}

std::string stop_detail(const Json& stop_record) { return text_at(stop_record, "detail").value_or(std::string()); }

bool stop_unreachable(const Json& s) {
  const Json* metrics = record_at(s, "native_metrics");
  if (text_at(s, "mission") != kPlayStopStage || metrics == nullptr || u64_at(*metrics, "humanEvents") != 0u ||
      !stop_is_null(s))
    return false;
  const std::uint64_t n = frames(s);
  const auto running = bool_at(s, "native_running");
  const auto outcome = u32_at(s, "campaign_outcome");
  return (running == true && n >= kFramesStillRunning) ||
         (running == false && outcome && *outcome != 0 && n > kFramesEndedAbove);
}

Json unreachable_stop_record(const Json& last_status, bool captured) {
  return {{"passed", captured},
          {"declaredSkip", "No engine stop reachable on the consumer path"},
          {"stopPanelExercised", false},
          {"framesWithoutStop", frames(last_status)},
          {"snapshot", last_status}};
}

Json missing_stop_record(const Json& last_status) {
  return {{"passed", false}, {"error", "No named engine stop within 110 seconds"}, {"snapshot", last_status}};
}

bool horizon_passed(const Json& final_status, const Json& readback, bool window_visible) {
  const auto phases = u64_at(final_status, "verified_phases");
  const auto surfaces = u64_at(final_status, "verified_surfaces");
  return phases && *phases > kHorizonPhasesAbove && surfaces && *surfaces > kHorizonSurfacesAbove &&
         engine_stopped(final_status) && readback_succeeded(readback) && window_visible;
}

}  // namespace ostvar::self_checks
