/*
 * Queues waits and key presses for the legacy menus on a SelfCheckRun. Both functions return
 * before the menus have moved, so whatever depends on the result belongs in `then`.
 */
#include "Ostvar/windows/self_checks/player_checks/legacy_menu_walk.hpp"

#include <utility>

#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/windows/self_checks/self_check_run.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::windows::player_checks {

namespace sc = ostvar::self_checks;
using ov_common::FrontEndScreen;
using self_checks::KeyCode;
using self_checks::LiveSnapshot;

void wait_main_menu(self_checks::SelfCheckRun& run, std::function<void()> then) {
  // Screen and mission must both match in the same snapshot, so the main menu with another mission
  // still loaded does not pass.
  run.waits().until(
      300, "original main menu",
      [](const LiveSnapshot& s) { return sc::at_screen(s, FrontEndScreen::MainMenu) && s.mission == "MENU"; },
      [then = std::move(then)](const LiveSnapshot&) { then(); });
}

void walk_into_first_stage(self_checks::SelfCheckRun& run, std::function<void()> then) {
  // Each Return waits for the screen opened by the one before it; sent earlier, it would go to the
  // previous screen.
  run.steps({
      run.press(KeyCode::return_key),
      run.wait(100, "single player", sc::at_screen(FrontEndScreen::CampaignMenu)),
      run.press(KeyCode::return_key),
      run.wait(100, "briefing", sc::at_screen(FrontEndScreen::Briefing)),
      run.press(KeyCode::return_key),
      run.wait(150, "MONDE01 running", [](const LiveSnapshot& s) { return sc::stage_plays(s, "MONDE01.ETA", 39); }),
      [then = std::move(then)](const sc::Next&) { then(); },
  });
}

}  // namespace ostvar::windows::player_checks
