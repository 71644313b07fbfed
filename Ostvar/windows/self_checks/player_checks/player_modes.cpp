#include "Ostvar/windows/self_checks/player_checks/player_modes.hpp"

#include <QPointer>

#include <optional>
#include <string>

#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/self_checks/mode_start.hpp"
#include "Ostvar/windows/self_checks/player_checks/first_use_check.hpp"
#include "Ostvar/windows/self_checks/player_checks/player_check.hpp"
#include "Ostvar/windows/self_checks/player_checks/quit_mid_copy.hpp"
#include "Ostvar/windows/self_checks/player_checks/save_manager_check.hpp"

namespace ostvar::windows::player_checks {

namespace sc = ostvar::self_checks;

namespace {

// The modes the command line names, as the shell's launch mode (a child of
// the shell, so it lives as long as the shell).
class PlayerModes final : public QObject, public LaunchMode {
 public:
  explicit PlayerModes(ApplicationShell& shell) : QObject(&shell), shell_(shell) {
    const sc::CommandLine& line = shell.line();
    first_use_ = self_checks::report_path_of(line, sc::Mode::first_use);
    // Quitting in the middle of the command line's import (not during the
    // first-use check, which imports what it chooses itself).
    if (!first_use_) {
      quit_at_ = line.decimal("--first-use-quit-at");
    }
    player_ = self_checks::report_path_of(line, sc::Mode::player);
    manager_ = self_checks::report_path_of(line, sc::Mode::save_manager);
  }

  bool any() const { return first_use_ || quit_at_ || player_ || manager_; }

  void import_started(ImportWindow& window) override {
    if (quit_at_) quit_import_mid_copy(window, *quit_at_);
  }

  // In place of the launch, once the interrupted imports were removed.
  bool take_launch() override {
    if (!first_use_) return false;
    auto* check = new FirstUseCheck(shell_, *first_use_, &shell_);
    check->start();
    return true;
  }

  // The player and saved-games checks: once, 2.0 s after the first time
  // the game opens at the legacy main menu.
  void game_begun_at_menu() override {
    if ((!player_ && !manager_) || started_) return;
    started_ = true;
    self_checks::start_later(&shell_, self_checks::kPlayerModeDelayMs,
                             [&shell = shell_, player = player_, manager = manager_] {
                               if (player) {
                                 auto* check = new PlayerCheck(shell, *player, &shell);
                                 if (!check->start()) check->deleteLater();
                               } else {
                                 auto* check = new SaveManagerCheck(shell, *manager, &shell);
                                 if (!check->start()) check->deleteLater();
                               }
                             });
  }

 private:
  ApplicationShell& shell_;
  std::optional<std::string> first_use_;
  std::optional<double> quit_at_;
  std::optional<std::string> player_;
  std::optional<std::string> manager_;
  bool started_ = false;
};

}  // namespace

void attach_player_modes(ApplicationShell& shell) {
  auto* modes = new PlayerModes(shell);
  if (modes->any())
    shell.set_launch_mode(modes);
  else
    delete modes;
}

}  // namespace ostvar::windows::player_checks
