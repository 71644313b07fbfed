// Where the live window keeps its saved games, decided from what the command
// line's reader took of it (the folder named, whether this process is a
// self-check run, which keeps the player's own files and settings untouched,
// and the autosave interval a self-check may ask for): the folder and the
// names of its saved games.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ostvar::saves {

// What the command line says of saved games, as its reader took and checked
// it (no word of the line is read here).
struct CommandLineSaves {
  std::optional<std::string> directory;  // "--save-directory"
  bool diagnostic = false;               // a self-check is given
  bool menu_trace = false;               // "--ux-menu-trace": save commits keep their times
  // "--autosave-test-frames" (1 or more), given only with a self-check.
  std::optional<std::uint64_t> autosave_test_frames;
};

// What the folder rule reads from the system.
struct FolderEnvironment {
  std::string temporary;                   // the system's temporary folder
  long process = 0;                        // this process's id
  std::optional<std::string> data_folder;  // "Ostvar-ptbr" in the user's data folder
};
// The system's values: the temporary folder, getpid() and the data folder.
FolderEnvironment current_environment();

// The save folder: the folder the line names (made absolute); else, in a
// diagnostic run, "ostvar-tests-<pid>" in the temporary folder; else
// "Partidas" in the data folder. None when no rule gives a folder (no home
// folder). Never creates it.
std::optional<std::string> save_folder(const CommandLineSaves& line, const FolderEnvironment& environment);

// Saved-game stems of the slots.
inline constexpr const char* kQuickSaveStem = "rapido";
inline constexpr const char* kStageStartStem = "inicio-fase";
inline constexpr const char* kPeriodicStem = "autosave";
inline constexpr const char* kSavedGameExtension = ".ovs";
// "posicao-1" to "posicao-10" for positions 1 to 10; empty otherwise.
std::string position_stem(int position);

// Whether a stem names a file of the save folder: not empty, at most 200
// bytes, no '/', '\' or NUL, neither "." nor "..".
bool valid_stem(const std::string& stem);
// folder/stem.ovs (for a valid stem).
std::string save_path(const std::string& folder, const std::string& stem);

}  // namespace ostvar::saves
