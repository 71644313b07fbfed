// What the preview edition's save, pause and menu-trace self-checks drive
// the game window with, on the main thread: the game window and the save
// menus of the application shell, work run later (a timer of the run's own,
// gone with it), the game's commands with their status dictionaries, key
// presses sent through Qt's event dispatch to the game view as the player's
// own (the self-checks' key codes: Return 36, Escape 53, the arrows 123 to
// 126), captures of the window through the durable writer, the report
// written and the application's normal quit.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/self_check_modes.hpp"
#include "Ostvar/self_checks/waits.hpp"

class QAction;
class QMenu;

namespace ostvar::windows {
class ApplicationShell;
class LiveWindow;
class SaveMenus;
}  // namespace ostvar::windows

namespace ostvar::windows::save_checks {

using Json = nlohmann::json;

// The legacy virtual key the game view holds while Escape is down.
inline constexpr int kEscapeVirtualKey = 27;
inline constexpr int kEscapeKeyCode = 53;
inline constexpr int kReturnKeyCode = 36;
inline constexpr int kDownArrowKeyCode = 125;

// The Qt key of a self-check key code; none for a code the table lacks.
std::optional<int> qt_key_of(int key_code);

class ModeWindow : public QObject, public self_checks::Scheduler, public self_checks::LiveCommands {
 public:
  // The run of `mode` over the shell's current game window; `report` is the
  // report's path.
  ModeWindow(self_checks::Mode mode, ApplicationShell& shell, std::string report);
  ~ModeWindow() override;

  self_checks::Mode mode() const { return mode_; }
  const std::string& report_path() const { return report_; }
  ApplicationShell& shell() { return shell_; }
  // The game window the run began on; none once it is gone.
  LiveWindow* live() const;
  SaveMenus& save_menus();

  // self_checks::Scheduler: `work` runs on the main thread after so many
  // milliseconds, unless this run is gone by then.
  void after(int milliseconds, std::function<void()> work) override;
  // self_checks::LiveCommands: the command's reply is the snapshot's
  // dictionary; nothing comes once the game window is gone.
  void perform(std::string_view command, std::function<void(const Json& status)> reply) override;

  // `read` runs on the game window's live queue (where the session may be
  // used) and `then` gets its answer back on the main thread; nothing comes
  // once the window or this run is gone.
  void on_live_queue(std::function<Json(LiveWindow& window)> read, std::function<void(const Json& answer)> then);

  // The game window made active and brought to the front, its game view
  // given the keys; false when the window does not take them now.
  bool focus_game();
  // One key event of a key code sent to the game view; false when the view
  // does not have the keys or the code has no key.
  bool send_key(int key_code, bool down);
  // Escape pressed (true) and released (false) in the order given, each
  // checked: the view has the keys before it and holds the legacy key 27
  // after a press and not after a release.
  bool escape(std::initializer_list<bool> states);
  // The game window's picture to a PNG file; whether it was written.
  bool capture_window(const std::string& path);
  // The "Jogo" menu of the game window's menu bar; none without one.
  QMenu* game_menu() const;
  // The first item of a menu titled so; none when absent.
  static QAction* item_titled(const QMenu* menu, std::string_view title);
  // The application's options action ("Opções…"); whether something handled it.
  bool show_options();
  // The path of a slot's saved game in the game window's save folder.
  std::string save_path(const std::string& stem) const;
  // The build's source commit.
  std::string commit() const;
  bool window_visible() const;

  // Writes the report as the mode writes it (its complaint on standard
  // error) and asks the application to quit.
  void write_and_quit(const Json& report);

 private:
  self_checks::Mode mode_;
  ApplicationShell& shell_;
  std::string report_;
  QPointer<LiveWindow> live_;
};

}  // namespace ostvar::windows::save_checks
