// The preview edition's modes that walk the campaign's screens: the menu,
// campaign, defeat, play and play-stop checks, started by their routine's
// name when the start-up's schedule calls them.
#pragma once

#include <string>
#include <vector>

namespace ostvar::windows {
class PreviewShell;
}

namespace ostvar::windows::campaign_checks {

// Starts the mode of `routine` with its values (the report's path first);
// false when the routine is none of these modes.
bool start_campaign_mode(const std::string& routine, const std::vector<std::string>& values, PreviewShell& shell);

}  // namespace ostvar::windows::campaign_checks
