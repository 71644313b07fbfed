/*
 * Starts the campaign check that a routine name asks for. The name is looked up first in a table
 * of checks that run from a CheckPlace, which place_of fills from the shells; the remaining names
 * go to functions that take the preview shell itself. For the table's checks the first value is
 * the report's path.
 */
#include "Ostvar/windows/preview/campaign_checks/campaign_modes.hpp"

#include <functional>
#include <utility>

#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/windows/preview/campaign_checks/campaign_check.hpp"
#include "Ostvar/windows/preview/campaign_checks/defeat_check.hpp"
#include "Ostvar/windows/preview/campaign_checks/menu_check.hpp"
#include "Ostvar/windows/preview/campaign_checks/play_check.hpp"
#include "Ostvar/windows/preview/campaign_checks/play_stop_check.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "Ostvar/windows/save_menus.hpp"

namespace ostvar::windows::campaign_checks {

namespace {

// The callbacks hold the application shell by reference, so it must outlive them. The window is
// passed on untested; start_campaign_check, for one, starts nothing when it is null.
CheckPlace place_of(PreviewShell& preview, const std::string& report) {
  ApplicationShell& shell = preview.shell();
  CheckPlace place;
  place.window = shell.live();
  place.report = report;
  place.screenshot = preview.options().screenshot_output;
  place.commit = shell.place().source_commit;
  place.quit = [&shell] {
    if (shell.quit) shell.quit();
  };
  place.load_slot = [&shell](const std::string& stem, std::function<void(bool)> done) {
    shell.save_menus().load_slot(stem, std::move(done));
  };
  place.data_folder = ov_import::installed_folder(shell.place().import.folder);
  place.import_manifest = shell.place().import.manifest();
  return place;
}

}  // namespace

// True means that the name is known, not that a check began: "startMenuSmoke" without values
// starts nothing and still gives true. An unknown name gives false.
bool start_campaign_mode(const std::string& routine, const std::vector<std::string>& values, PreviewShell& shell) {
  using Start = void (*)(CheckPlace);
  static const std::pair<const char*, Start> kModes[] = {{"startMenuSmoke", &start_menu_check},
                                                          {"startCampaignSmoke", &start_campaign_check},
                                                          {"startDefeatSmoke", &start_defeat_check}};
  for (const auto& [name, start] : kModes) {
    if (routine != name) continue;
    if (!values.empty()) start(place_of(shell, values.front()));
    return true;
  }
  if (routine == "exerciseCampaignChooser") {
    exercise_chooser(shell);
    return true;
  }
  if (routine == "startPlayStopSmoke") {
    if (!values.empty()) start_play_stop_check(shell, values.front());
    return true;
  }
  if (routine == "finishPlaySmoke") {
    if (!values.empty()) finish_play_check(shell, values.front());
    return true;
  }
  return false;
}

}  // namespace ostvar::windows::campaign_checks
