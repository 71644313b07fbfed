// "--native-horizon REPORT": the first stage played in validation mode,
// every phase and every drawn picture compared with the proof tables of the
// installed data, to find how far the run stays proved. While it runs the
// game window's latest status is kept in REPORT.progress.json (rewritten at
// most every 2 s); the first status with a stop, or the watchdog (1,100 s),
// ends it: the final picture is read back to `<stem>.metal.png`, the report
// written (its verdict: more than 18,400 proved phases and 9,199 proved
// pictures before a stop) and the application quits. Write failures are
// not reported.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

#include "Ostvar/self_checks/play_rules.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/windows/self_checks/preview_checks/native_run.hpp"
#include "Ostvar/windows/self_checks/preview_checks/status_tap.hpp"

namespace ostvar::windows::preview_checks {

class NativeHorizon : public QObject {
  Q_OBJECT

 public:
  explicit NativeHorizon(NativePlace place, QObject* parent = nullptr);
  ~NativeHorizon() override;

  // Opens the game window in validation mode and starts; false when it
  // could not be made (the short report is written and the quit asked).
  bool start();

  // How long the run may take before the watchdog ends it (the tests' shorter one).
  int watchdog_ms = ostvar::self_checks::kHorizonWatchdogSeconds * 1000;

  bool finished() const { return finished_; }
  // The report as written (or as it would have been), once the run ended.
  const std::optional<Json>& report() const { return report_; }
  // The watchdog's work, also for the tests: ends a run not finished yet.
  void watchdog();

 private:
  void heard(const session::LiveSnapshot& status);
  // The report from the last status: `pending` when the watchdog ended the run.
  void finish(const session::LiveSnapshot& final_status, bool pending);

  NativePlace place_;
  QPointer<LiveWindow> window_;
  std::unique_ptr<StatusTap> tap_;
  ostvar::self_checks::ProgressThrottle progress_;
  bool finished_ = false;
  std::optional<Json> report_;
};

}  // namespace ostvar::windows::preview_checks
