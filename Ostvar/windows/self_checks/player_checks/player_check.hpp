// The player edition's own check ("--player-smoke REPORT"): that none of the
// research edition's chrome is there, that the menus hold the player's items
// and act on the game, that the legacy main menu is up at launch, that the
// legacy options screen opens from the menu and closes with Escape, that
// Return walks from the main menu through the single-player screen and the
// briefing into the first stage, and that the difficulty chosen from the
// menu reaches that stage. Twenty checks; the game window's picture beside
// the report; then the application quits.
#pragma once

#include <QObject>
#include <QPointer>

#include <string>
#include <vector>

#include "Ostvar/windows/self_checks/self_check_run.hpp"

namespace ostvar::windows {
class ApplicationShell;
}

namespace ostvar::windows::player_checks {

class PlayerCheck : public QObject {
  Q_OBJECT

 public:
  PlayerCheck(ApplicationShell& shell, std::string report_path, QObject* parent = nullptr);

  // Starts the run; false, with nothing done (no report, no quit), without a game window.
  bool start();
  self_checks::SelfCheckRun* run() const { return run_; }

 private:
  void at_start();
  void at_main_menu(const self_checks::LiveSnapshot& status);
  void options_opened(bool open);
  void options_closed(bool closed);
  // Asks the game whether the legacy options screen is `open`, every 0.1 s,
  // at most `tries` more times; `answer` gets whether it was.
  void wait_options(bool open, int tries, std::function<void(bool)> answer);

  ApplicationShell& shell_;
  std::string report_path_;
  QPointer<self_checks::SelfCheckRun> run_;
  std::vector<std::string> titles_;
};

}  // namespace ostvar::windows::player_checks
