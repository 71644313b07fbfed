// What the application shell asks of the program around it: the desktop (how
// the player is told and asked, how the application ends, each new game
// window's set-up), a self-check mode that joins the start-up, and an
// edition's own use of the game windows (its menus, what the current window
// tells). The application shell's own desktop is the player's: modal
// alerts and Qt's quit; the tests give theirs.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "Ostvar/session/live_snapshot.hpp"

class QMenuBar;

namespace ostvar::windows {

class ImportWindow;
struct LiveWindowOptions;

class DesktopPort {
 public:
  virtual ~DesktopPort() = default;
  // The application's error alert.
  virtual void alert(const std::string& message) = 0;
  // Whether the player goes on with a new import of the CD.
  virtual bool confirm_reimport() = 0;
  // Ends the application (the desktop's: Qt's event loop ends, after will_terminate).
  virtual void quit() = 0;
  // Changes the set-up of every new game window (the tests' save folder).
  virtual void adjust_window(LiveWindowOptions& options) { (void)options; }
};

// A self-check mode's steps in the start-up (Ostvar/windows/self_checks/mode_start.hpp).
class LaunchMode {
 public:
  virtual ~LaunchMode() = default;
  // At launch, once interrupted imports are removed: true when the mode
  // takes the launch's place (nothing more starts).
  virtual bool take_launch() { return false; }
  // After the game began at the legacy main menu.
  virtual void game_begun_at_menu() {}
  // After the command line's import began.
  virtual void import_started(ImportWindow& window) { (void)window; }
};

// An edition's own menus and what the current game window tells it besides
// the menus, on the main thread.
class ShellEdition {
 public:
  virtual ~ShellEdition() = default;
  // Puts the edition's menus on a new window's bar.
  virtual void install_menus(QMenuBar& bar) = 0;
  // Each status update, and each input event the window's recording took.
  virtual void snapshot_updated(const session::LiveSnapshot& snapshot) { (void)snapshot; }
  virtual void input_recorded(std::uint64_t frame, const nlohmann::json& event) { (void)frame, (void)event; }
  // The window's record and export buttons: true when the edition's own
  // recording answers them (LiveWindowObserver::recording_asked, export_asked).
  virtual bool recording_asked() { return false; }
  virtual bool export_asked() { return false; }
};

}  // namespace ostvar::windows
