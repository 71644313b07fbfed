// One run of a check that walks a game window: what every such run keeps
// (the window, the report's path, its checks, the scheduler, the window's
// commands, the run's end and its waits) and the common end of its report.
// A run lives as a child of its game window: it goes with the window, and
// no delayed work of its runs once it is gone.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/self_check_modes.hpp"
#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/preview/campaign_checks/check_window.hpp"

namespace ostvar::windows::campaign_checks {

// Where a check runs and what it ends with.
struct CheckPlace {
  LiveWindow* window = nullptr;
  std::string report;                     // the report's path
  std::optional<std::string> screenshot;  // "--screenshot", for the modes that take it
  std::string commit;                     // the build's source commit ("" without one)
  std::string data_folder;                // the imported data
  std::string import_manifest;            // the import manifest, which lists the data's digests
  std::function<void()> quit;             // the application's normal quit (none: Qt's)
  // Loads a slot as the "Jogo" menu does; the completion gets whether it worked.
  std::function<void(const std::string& stem, std::function<void(bool)> completion)> load_slot;
};

class CheckRun : public QObject {
 public:
  CheckRun(self_checks::Mode mode, CheckPlace place);

 protected:
  // The report of the common form from the checks, the end's status and the
  // error, with `extra` keys, written; then the application quits. With a
  // main capture the window is captured first and a failed capture fails
  // the verdict where the mode says so.
  void write_common(const std::optional<std::string>& error, const std::optional<Json>& state, Json extra,
                    bool main_capture);
  void record(std::string_view check, bool value) { checks_[std::string(check)] = value; }
  // A tagged capture beside the report ("briefing.png").
  bool capture(std::string_view tag);
  bool window_visible() const;
  LiveWindow& window() { return *window_; }

  self_checks::Mode mode_;
  CheckPlace place_;
  QPointer<LiveWindow> window_;
  Json checks_ = Json::object();
  TimerScheduler scheduler_{this};
  WindowCommands commands_;
  self_checks::RunEnd run_;
  self_checks::Waits waits_;

 private:
  virtual void end(const std::optional<std::string>& error, const std::optional<Json>& state) = 0;
};

}  // namespace ostvar::windows::campaign_checks
