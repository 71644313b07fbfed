#include "Ostvar/windows/player_checks/player_modes.hpp"

#include <QPointer>

#include <memory>

#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/windows/player_checks/first_use_check.hpp"
#include "Ostvar/windows/player_checks/player_check.hpp"
#include "Ostvar/windows/player_checks/quit_mid_copy.hpp"
#include "Ostvar/windows/player_checks/save_manager_check.hpp"
#include "Ostvar/windows/self_checks/mode_start.hpp"

namespace ostvar::windows::player_checks {

namespace sc = ostvar::self_checks;

void attach_player_modes(ApplicationShell& shell) {
  const auto& arguments = shell.place().arguments;
  // Quitting in the middle of the command line's import (not during the
  // first-use check, which imports what it chooses itself).
  if (!self_checks::report_path_of(arguments, sc::Mode::first_use)) {
    if (const auto text = saves::option_value(arguments, "--first-use-quit-at")) {
      if (const auto fraction = quit_fraction(*text)) {
        shell.import_started = [fraction = *fraction](ImportWindow& window) { quit_import_mid_copy(window, fraction); };
      }
    }
  }
  if (const auto first_use = self_checks::report_path_of(arguments, sc::Mode::first_use)) {
    // In place of the launch, once the interrupted imports were removed.
    shell.launch_taken = [&shell, path = *first_use] {
      auto* check = new FirstUseCheck(shell, path, &shell);
      check->start();
      return true;
    };
  }
  // The player and saved-games checks: once, 2.0 s after the first time
  // the game opens at the legacy main menu.
  const auto player = self_checks::report_path_of(arguments, sc::Mode::player);
  const auto manager = self_checks::report_path_of(arguments, sc::Mode::save_manager);
  if (player || manager) {
    auto started = std::make_shared<bool>(false);
    shell.game_begun_at_menu = [&shell, player, manager, started] {
      if (*started) return;
      *started = true;
      self_checks::start_later(&shell, self_checks::kPlayerModeDelayMs, [&shell, player, manager] {
        if (player) {
          auto* check = new PlayerCheck(shell, *player, &shell);
          if (!check->start()) check->deleteLater();
        } else {
          auto* check = new SaveManagerCheck(shell, *manager, &shell);
          if (!check->start()) check->deleteLater();
        }
      });
    };
  }
}

}  // namespace ostvar::windows::player_checks
