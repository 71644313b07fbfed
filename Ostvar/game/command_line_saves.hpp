// What the command line, as its reader took and checked it, says of the
// live game's saved games: the folder it names, whether a self-check runs
// (which keeps the player's own files and settings untouched), the menu
// trace and a self-check's autosave interval. The one way from the typed
// line to the save folder rule and the autosave schedule.
#pragma once

#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/self_checks/command_line.hpp"

namespace ostvar::game {

saves::CommandLineSaves command_line_saves(self_checks::Program program, const self_checks::CommandLine& line);

}  // namespace ostvar::game
