// The live game window's commands, and their names as the self-check modes,
// the research page and the window's buttons give them ("live-play",
// "live-pause", "live-menu", "live-step", "live-reset", "live-status"). This
// file and its .cpp are the one place the names are read and written.
#pragma once

#include <optional>
#include <string_view>

namespace ostvar::session {

enum class Command {
  play,    // starts the paced advance, or stops it when it runs
  pause,   // stops the paced advance
  menu,    // stops it, after interrupting a legacy movie that plays
  step,    // one advance while paused
  reset,   // a fresh session of the selection
  status,  // changes nothing
};

// "live-play", "live-pause", "live-menu", "live-step", "live-reset", "live-status".
std::string_view name(Command command);
// The command a name gives; none for another text.
std::optional<Command> parse_command(std::string_view text);

}  // namespace ostvar::session
