// The native benchmark's command line and its scripts: the options read and
// checked before a game window exists (a rejected one gives the short report
// that only says why), the order gestures of its two scripts, and the
// figures of its 0.05 s main-thread timer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/self_checks/seeded_input.hpp"
#include "Ostvar/settings/command_words.hpp"
#include "common/expected.hpp"

namespace ostvar::self_checks {

// Why the arguments were refused; its description is what the short report
// says. Every refusal has its reason, the first check's (mode, seconds,
// frame rate) too, naming the option, its value and what it takes; and what
// the command line says of it, naming the option that holds the fault.
struct BenchmarkRefusal {
  std::string reason;
  std::string command_line;  // the reason, in words naming the option
  std::string description() const;
  friend bool operator==(const BenchmarkRefusal&, const BenchmarkRefusal&) = default;
};

struct BenchmarkArguments {
  std::string mode = "play";  // "play" or "test" (validation mode)
  double seconds = 60;        // 60 to 180
  double game_fps = 0;        // 0 (frames back to back) to 120
  std::string mission = "MONDE01.ETA";
  std::uint32_t difficulty = 1;
  bool orders = false;           // "--benchmark-orders"
  bool orders_selected = false;  // "--benchmark-orders-selected": the timed script

  // Checks the benchmark's settings among the options of a command line
  // once read (each option once, with its value).
  static ov_common::Expected<BenchmarkArguments, BenchmarkRefusal> parse(
      const settings::command_words::GivenOptions& options);

  bool validation() const { return mode == "test"; }
  // "benchmark_workload".
  std::string_view workload() const;
  // The game speed item whose frame rate is the requested one (15, 30, 60,
  // 120: items 0 to 3); none for any other rate.
  std::optional<int> speed_item() const;
};

// One order gesture of a script: the gesture index and what it does.
struct ScriptedGesture {
  int index = 0;
  Gesture gesture;
};

// The frame-gated script (orders without "--benchmark-orders-selected"):
// asked with each next frame number, it answers a gesture once that frame is
// at least eight after the last gesture's (128 before the first, so none
// before frame 136); four gestures, then nothing.
class FrameGatedScript {
 public:
  std::optional<ScriptedGesture> at_frame(std::uint64_t next_frame);
  bool done() const { return next_ >= 4; }

 private:
  int next_ = 0;
  std::uint64_t last_frame_ = 128;
};

// The timed script: gestures 0, 1 and 2 at 8.0 s, 8.2 s and 8.5 s after play began.
struct TimedGesture {
  int after_ms = 0;
  ScriptedGesture gesture;
};
std::vector<TimedGesture> timed_script();

// The 0.05 s main-thread timer's figures: the largest gap between ticks (the
// first measured from the start), the ticks, and how late the worst tick was.
class TimerGaps {
 public:
  explicit TimerGaps(double start_seconds) : last_(start_seconds) {}
  void tick(double now_seconds);
  double max_gap_ms() const { return max_gap_ * 1000.0; }
  std::uint64_t pulses() const { return pulses_; }
  double max_delay_ms() const;

 private:
  double last_;
  double max_gap_ = 0;
  std::uint64_t pulses_ = 0;
};

}  // namespace ostvar::self_checks
