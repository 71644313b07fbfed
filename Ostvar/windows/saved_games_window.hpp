// The "Partidas salvas" window, modal to the game window: every saved game
// of the save folder with its label, stage and date; renaming a named
// position, and moving a saved game with its view companions to the Trash
// after a confirmation that warns about the stage-start autosave. Every
// failure ends in an alert; every alert it showed is kept, in order.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/saves/save_library.hpp"

class QLabel;
class QPushButton;
class QTableWidget;

namespace ostvar::windows {

class AlertSheet;

class SavedGamesWindow : public QDialog {
  Q_OBJECT

 public:
  // An alert as it was shown.
  struct Alert {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
  };

  // Builds the window over its own copy of the library and lists the folder.
  SavedGamesWindow(saves::SaveLibrary library, QWidget* parent);

  // Lists the folder again, then shows the window modal to its parent with
  // the table focused.
  void show_over();
  // Lists the games again; selects `stem` when listed, else the game that
  // was selected, else the first.
  void reload(const std::optional<std::string>& stem = std::nullopt);
  // Selects a listed game; false, changing nothing, when it is not listed.
  bool select(const std::string& stem);
  // The selected game, if any.
  std::optional<saves::SavedGame> selected() const;

  void rename_selected();
  void delete_selected();
  // Closes the window unless an alert is showing.
  void close_manager();

  const std::vector<saves::SavedGame>& games() const { return games_; }
  const std::vector<Alert>& alerts() const { return alerts_; }
  AlertSheet* current_alert() const { return alert_; }
  const std::vector<std::string>& last_trashed() const { return last_trashed_; }
  // Why the last rename or move to the Trash the player confirmed failed (the
  // text its alert shows); none when it worked.
  const std::optional<std::string>& last_failure() const { return last_failure_; }

  // After a successful rename and after every move to the Trash.
  std::function<void()> changed;
  // Once the window has closed.
  std::function<void()> closed;

  QTableWidget* table() const { return table_; }
  QPushButton* rename_button() const { return rename_; }
  QPushButton* delete_button() const { return delete_; }
  QPushButton* close_button() const { return close_; }
  QLabel* empty_label() const { return empty_; }
  QLabel* note_label() const { return note_; }

 protected:
  void reject() override;

 private:
  void update_buttons();
  void present(AlertSheet* alert, std::function<void(int)> completion);
  void report(const saves::LibraryError& error);
  std::string date_text(std::time_t date) const;

  saves::SaveLibrary library_;
  std::vector<saves::SavedGame> games_;
  std::vector<Alert> alerts_;
  std::vector<std::string> last_trashed_;
  std::optional<std::string> last_failure_;
  AlertSheet* alert_ = nullptr;
  bool ended_ = false;

  QTableWidget* table_ = nullptr;
  QPushButton* rename_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* close_ = nullptr;
  QLabel* empty_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace ostvar::windows
