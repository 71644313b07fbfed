// What the preview edition's menu, campaign, defeat, play and play-stop
// checks drive a game window with: the main thread's delayed work, the
// window's commands with their status as a keyed record, key presses sent
// through Qt's event dispatch to the game view, captures of the window
// beside the report, and the end of a run (the report written, the
// application asked to quit through its normal path).
#pragma once

#include <QPointer>

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/self_check_modes.hpp"
#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/windows/live_window.hpp"

namespace ostvar::windows::campaign_checks {

using self_checks::Json;

// Work on the main thread after a delay; nothing once `context` is gone.
class TimerScheduler final : public self_checks::Scheduler {
 public:
  explicit TimerScheduler(QObject* context) : context_(context) {}
  void after(int milliseconds, std::function<void()> work) override;

 private:
  QPointer<QObject> context_;
};

// The window's commands by their names; the reply is the snapshot as the
// reports carry it. A command sent once the window is gone is never answered.
class WindowCommands final : public self_checks::LiveCommands {
 public:
  explicit WindowCommands(LiveWindow& window) : window_(&window) {}
  void perform(std::string_view command, std::function<void(const Json& status)> reply) override;

 private:
  QPointer<LiveWindow> window_;
};

// The keys the checks press, with the codes their reports name (Down 125,
// Return 36, Escape 53).
enum class Key { down, enter, escape };

// Brings the window to the front with the game view taking the keys, then
// sends a press and a release of `key` to the view. False, with nothing
// sent, when the view cannot take the keys (hidden, disabled or refusing
// the focus).
bool press(LiveWindow& window, Key key);

// The window's picture as a PNG at `path`; false when it could not be written.
bool capture_window(LiveWindow& window, const std::string& path);

// The end of a run: writes `report` at `path` (the mode's complaint on
// standard error when it cannot) and asks the application to quit.
void write_and_quit(self_checks::Mode mode, const std::string& path, const Json& report,
                    const std::function<void()>& quit);

}  // namespace ostvar::windows::campaign_checks
