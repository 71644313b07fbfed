// Where the live window keeps its saved games, decided from the command line
// alone: the folder, the names of its saved games, whether this process is a
// self-check run (which keeps the player's own files and settings untouched)
// and the autosave interval a self-check may ask for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostvar::saves {

// The self-check options that make a run diagnostic, in table order.
extern const std::vector<std::string> kDiagnosticOptions;

// True when any argument is exactly one of kDiagnosticOptions.
bool diagnostic_run(const std::vector<std::string>& args);
// True when an argument is "--ux-menu-trace" (save commits keep their times).
bool menu_trace(const std::vector<std::string>& args);

// The value of the first occurrence of `option` (the argument after it);
// none when the option is absent or the last argument.
std::optional<std::string> option_value(const std::vector<std::string>& args, const std::string& option);

// What the folder rule reads from the system.
struct FolderEnvironment {
  std::string temporary;                   // the system's temporary folder
  long process = 0;                        // this process's id
  std::optional<std::string> data_folder;  // "Ostvar-ptbr" in the user's data folder
};
// The system's values: the temporary folder, getpid() and the data folder.
FolderEnvironment current_environment();

// The save folder: the folder after the first "--save-directory" (made
// absolute); else, in a diagnostic run, "ostvar-tests-<pid>" in the
// temporary folder; else "Partidas" in the data folder. None when no rule
// gives a folder (no home folder). Never creates it.
std::optional<std::string> save_folder(const std::vector<std::string>& args, const FolderEnvironment& environment);

// The periodic autosave interval of a self-check, in frames: only in a
// diagnostic run, the argument after the first "--autosave-test-frames"
// read as an unsigned decimal (an optional "+", then digits, within 64 bits)
// greater than 0; none otherwise.
std::optional<std::uint64_t> autosave_test_frames(const std::vector<std::string>& args);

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
