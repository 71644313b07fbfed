/*
 * Looks up a routine's name and starts the matching check with the report path, or the chooser
 * exercise, which takes none.
 */
#include "Ostvar/windows/self_checks/campaign_checks/campaign_modes.hpp"

#include <utility>

#include "Ostvar/windows/self_checks/campaign_checks/campaign_check.hpp"
#include "Ostvar/windows/self_checks/campaign_checks/defeat_check.hpp"
#include "Ostvar/windows/self_checks/campaign_checks/menu_check.hpp"
#include "Ostvar/windows/self_checks/campaign_checks/play_check.hpp"
#include "Ostvar/windows/self_checks/campaign_checks/play_stop_check.hpp"

namespace ostvar::windows::campaign_checks {

bool start_campaign_mode(const std::string& routine, const std::vector<std::string>& values, PreviewShell& shell) {
  using Start = void (*)(PreviewShell&, const std::string&);
  // Each entry shares the Start signature, so another check with a shell and a report path needs
  // only a row here.
  static const std::pair<const char*, Start> kModes[] = {{"startMenuSmoke", &start_menu_check},
                                                         {"startCampaignSmoke", &start_campaign_check},
                                                         {"startDefeatSmoke", &start_defeat_check},
                                                         {"startPlayStopSmoke", &start_play_stop_check},
                                                         {"finishPlaySmoke", &finish_play_check}};
  if (routine == "exerciseCampaignChooser") {
    exercise_chooser(shell);
    return true;
  }
  for (const auto& [name, start] : kModes) {
    if (routine != name) continue;
    // A known routine without values starts nothing but still returns true: the result tells
    // whether the name was recognised, not whether a check began.
    if (!values.empty()) start(shell, values.front());
    return true;
  }
  return false;
}

}  // namespace ostvar::windows::campaign_checks
