// What the play, play-stop and horizon runs judge by: the play check's
// verdict over its record, a stop that names a legacy address, the outcome
// of a run that met no stop within its time, the horizon run's verdict over
// its verified proofs, and how often its progress file is rewritten.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "Ostvar/self_checks/status_reading.hpp"

namespace ostvar::self_checks {

// --- Play ---------------------------------------------------------------------------------------

// The report passes only past this phase index.
inline constexpr std::uint64_t kPlayPhaseIndexAbove = 281;

struct PlayWindows {
  bool game_window_visible = false;
  bool research_window_visible = false;
  bool validation = false;
  bool chooser_exists = false;
  bool chooser_visible = false;
};
// "passed" of the play report: the paused game's phase index above 281 and
// no stop, the chooser's 11 checks all true, and the windows as they must be
// (the game's shown, the research page's and the chooser's not, play mode).
bool play_passed(const Reply& paused, const Json& chooser_checks, const PlayWindows& windows);

// --- Play-stop -----------------------------------------------------------------------------------

// The time the stage is given to reach a stop, and the stage.
inline constexpr int kPlayStopSeconds = 110;
inline constexpr std::string_view kPlayStopStage = "MONDE12.ETA";

// The stop's detail names a legacy address: it holds "0x" and six to eight hexadecimal digits.
bool names_legacy_address(std::string_view detail);
// The stop's detail; the empty text without a stop.
std::string stop_detail(const LiveSnapshot& status);

// A run that met no stop in time, from its last status: no stop can be
// reached on the player's path when the stage played without input and
// either still runs after 72,000 frames or ended (a nonzero outcome) after
// more than 1,199.
bool stop_unreachable(const Reply& last_status);
// The result record then: "passed" the window capture's result, the declared
// skip, "framesWithoutStop" and the status. Otherwise the error record.
Json unreachable_stop_record(const Reply& last_status, bool captured);
Json missing_stop_record(const Reply& last_status);

// --- Horizon --------------------------------------------------------------------------------------

inline constexpr std::uint64_t kHorizonPhasesAbove = 18'400;
inline constexpr std::uint64_t kHorizonSurfacesAbove = 9'199;
// The phases the state proofs are compared over.
inline constexpr std::uint32_t kHorizonAuditPhases = 18'401;
inline constexpr int kHorizonWatchdogSeconds = 1'100;

// "passed" of the horizon report: more than 18,400 verified phases and 9,199
// verified surfaces, a run that ended with a stop, a clean read-back and the window shown.
bool horizon_passed(const LiveSnapshot& final_status, const Json& readback, bool window_visible);

// The progress file is rewritten when more than two seconds have passed
// since the last write (the first status after the start included).
class ProgressThrottle {
 public:
  bool due(double now_seconds) const { return now_seconds - last_ > kProgressEverySeconds; }
  void written(double now_seconds) { last_ = now_seconds; }

 private:
  static constexpr double kProgressEverySeconds = 2.0;
  double last_ = 0;
};

}  // namespace ostvar::self_checks
