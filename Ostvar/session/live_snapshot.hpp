// The live window snapshot: the status of a live game as the window's
// commands answer it, as one record, and its string-keyed dictionary (the
// keys the self-check reports, the research page and the --snapshot outputs
// read). This file and its .cpp are the one place the dictionary's keys are
// written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ostvar/presentation/presenter.hpp"

namespace ostvar::session {

// The frame-time summary of a diagnostic run: the durations of the timed
// advances, their mean, percentiles and maximum in milliseconds, and how
// many passed one, two and four display periods at 120 Hz.
struct FrameTimes {
  std::uint64_t samples = 0;
  double mean_ms = 0;
  double p50_ms = 0;
  double p95_ms = 0;
  double p99_ms = 0;
  double max_ms = 0;
  std::uint64_t over_8_3_ms = 0;
  std::uint64_t over_16_7_ms = 0;
  std::uint64_t over_33_3_ms = 0;
};

// "native_metrics": what the play measured since its start frame.
struct NativeMetrics {
  std::uint64_t frames = 0;
  double seconds = 0;
  std::optional<double> fps;  // none before play began (written as 0)
  double logic_seconds = 0;
  double render_seconds = 0;
  double proof_seconds = 0;
  double metal_seconds = 0;
  std::uint64_t human_events = 0;
  std::uint64_t declared_frames = 0;
  std::optional<FrameTimes> frame_times;  // a diagnostic run in play only
  std::optional<double> game_fps;         // none in validation mode (written as 0)
  std::optional<std::string> game_speed;  // the speed's label ("1x" ...); none unpaced
  bool validation = false;                // "executionMode" "test", else "play"
  std::optional<presentation::PresenterMetrics> presenter;
  // The effects player's counters (their texts as it gives them).
  std::vector<std::pair<std::string, std::string>> sound;
  // The direct presentations' figures (they take the presenter's names).
  std::optional<presentation::DirectMetrics> direct;
};

// "live_stop": the stop that ended the run.
struct LiveStop {
  std::uint64_t frame = 0;  // the frame it stopped before
  std::string detail;
  friend bool operator==(const LiveStop&, const LiveStop&) = default;
};

// What the legacy front end adds.
struct FrontEndCounters {
  std::uint32_t screen = 0;
  std::uint64_t moves_received = 0;
  std::uint64_t moves_applied = 0;
  // A pointer move received and not yet given to the front end.
  bool move_waiting = false;
  std::uint64_t pictures = 0;
  bool host_request = false;
  std::string save_notice;
};

// What the movies add.
struct MovieCounters {
  std::string status;
  std::string path;
  bool active = false;
};

struct LiveSnapshot {
  std::string mission;
  std::uint32_t difficulty = 0;
  std::uint32_t campaign_outcome = 0;
  std::uint32_t front_end_screen = 0;  // "original_shell_mode"
  std::string scenario;
  std::string phase;
  std::int32_t phase_index = -1;
  std::vector<std::string> phases;
  std::string summary_sha256;
  bool summary_verified = false;
  std::uint64_t verified_phases = 0;
  std::uint64_t verified_checkpoints = 0;
  std::uint64_t verified_surfaces = 0;
  std::uint32_t counter = 0;  // the observed legacy counter
  bool validation = false;
  std::optional<LiveStop> live_stop;
  std::vector<std::uint32_t> benchmark_order_tags;
  bool engine_linked = true;
  bool running = false;
  NativeMetrics metrics;
  std::string render_status;  // "partial", "full" or "undrawn"
  bool equals_native_phase_end = false;
  std::optional<MovieCounters> movies;
  std::optional<FrontEndCounters> front_end;
  bool window_visible = false;
  // The CD music controller's counters, when the game has CD music.
  std::optional<nlohmann::json> cd_music;
};

// The dictionary of a snapshot, with the keys the self-checks read.
nlohmann::json to_json(const LiveSnapshot& snapshot);
// "live_stop"'s record: "type", "phase" ("frame" and the frame) and "detail".
nlohmann::json to_json(const LiveStop& stop);

// The summary of the timed advances' durations (microseconds); percentile q
// is the sorted sample at min(n - 1, floor(q * n)).
FrameTimes frame_times(std::vector<std::uint32_t> micros);

// The presenter's and the direct presentations' figures under their keys.
nlohmann::json to_json(const presentation::PresenterMetrics& metrics);
nlohmann::json to_json(const presentation::DirectMetrics& metrics);

}  // namespace ostvar::session
