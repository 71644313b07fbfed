// The saved-games window as a player uses it ("--save-manager-smoke REPORT
// [--save-directory D]"), started 2.0 s after the game opened at the legacy
// main menu with an empty save folder: offered at the main menu; Return
// into the first stage; two named positions and the quick save written;
// offered while playing; opening it pauses the game and disables the menu
// items that must wait; its listing; the quick save not renamable; a
// position renamed (the legacy lists and the menus see the name); a
// position and the stage-start autosave moved to the Trash after their
// confirmations, a deletion cancelled; the window's picture; closing it
// restores the menus and the play; the renamed position loads. Twenty-three
// checks. At the end the run removes from the Trash what it moved there,
// and only that: each a regular file right in the Trash's files folder,
// with its information file.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/windows/saved_games_window.hpp"
#include "Ostvar/windows/self_checks/self_check_run.hpp"

class QAction;

namespace ostvar::windows {
class ApplicationShell;
}

namespace ostvar::windows::player_checks {

// Removes from the Trash at `trash_root` (freedesktop: files/ and info/)
// each of `trashed` that is a regular file right in its files folder, with
// its information file; the paths removed and the paths left.
struct TrashCleanUp {
  std::vector<std::string> removed;
  std::vector<std::string> kept;
};
TrashCleanUp remove_from_trash(const std::string& trash_root, const std::vector<std::string>& trashed);

class SaveManagerCheck : public QObject {
  Q_OBJECT

 public:
  SaveManagerCheck(ApplicationShell& shell, std::string report_path, QObject* parent = nullptr);

  // Starts the run; false, with nothing done (no report, no quit), without a game window.
  bool start();
  self_checks::SelfCheckRun* run() const { return run_; }

 private:
  using Alert = SavedGamesWindow::Alert;
  // Whether the "Jogo" menu's item of one of the watched titles is enabled now.
  bool enabled(const char* title);
  QAction* watched(const char* title) const;
  // The view companions of a slot in the save folder.
  int companions(const std::string& slot) const;
  bool slot_exists(const std::string& slot) const;
  std::vector<std::string> listed_slots() const;
  // Answers the saved-games window's alert with its first (0) or second (1)
  // button, after filling its text field with `text` when given.
  void answer(const std::string& label, int button, const std::optional<std::string>& text,
              std::function<void(const Alert&)> then);

  void at_main_menu();
  void playing();
  void open_manager();
  void opened();
  void list();
  void delete_named();
  void cancel_delete();
  void delete_stage_start();
  void close_manager();

  ApplicationShell& shell_;
  std::string report_path_;
  QPointer<self_checks::SelfCheckRun> run_;
  std::string folder_;
  std::vector<std::string> trashed_;
};

}  // namespace ostvar::windows::player_checks
