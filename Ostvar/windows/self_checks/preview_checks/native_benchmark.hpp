// "--native-benchmark REPORT": one stage played in a game window of its own
// for a fixed time, unpaced or at the requested frame rate, optionally with
// a short script of synthetic orders, while a 0.05 s main-thread timer
// measures how late the main thread ran. Its report is the game window's
// final status with the timer's figures, the gestures made and the read-back
// of the final picture (beside the report as `<stem>.png`); arguments it
// does not accept give the short report that only says why. The run then
// ends the research interpreter and quits.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/self_checks/benchmark_arguments.hpp"
#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/windows/self_checks/preview_checks/native_run.hpp"
#include "Ostvar/windows/self_checks/preview_checks/status_tap.hpp"

namespace ostvar::windows::preview_checks {

class NativeBenchmark : public QObject {
  Q_OBJECT

 public:
  // `line`: the command line as its reader took it.
  NativeBenchmark(NativePlace place, ostvar::self_checks::CommandLine line, QObject* parent = nullptr);
  ~NativeBenchmark() override;

  // Checks the arguments and opens the game window; false when the run
  // cannot go on (the short report is written and the quit asked).
  bool start();

  // Ends the research session's interpreter before the quit (none: nothing to end).
  std::function<void()> end_interpreter;
  // The tests' shorter run, whatever the machine's speed: it ends once the
  // game has run this many frames and the frame-gated script is done (the
  // requested seconds stay its bound).
  std::optional<std::uint64_t> measured_frames;

  // The report as written (or as it would have been), once the run ended.
  const std::optional<Json>& report() const { return report_; }

 private:
  void refuse(const std::string& error);
  void measure();
  void gesture_at_frame(std::uint64_t next_frame);
  void act(const ostvar::self_checks::ScriptedGesture& gesture, std::uint64_t next_frame);
  void end_measure();
  void stop_measuring();
  void write(const session::LiveSnapshot& paused);

  NativePlace place_;
  ostvar::self_checks::CommandLine line_;
  ostvar::self_checks::BenchmarkArguments args_;
  QPointer<LiveWindow> window_;
  std::unique_ptr<StatusTap> tap_;
  std::optional<session::LiveSnapshot> first_stop_;
  Json gestures_ = Json::array();
  ostvar::self_checks::FrameGatedScript script_;
  std::optional<ostvar::self_checks::TimerGaps> gaps_;
  QTimer pulse_;
  QTimer gate_;
  bool measuring_ = false;
  std::optional<Json> report_;
};

}  // namespace ostvar::windows::preview_checks
