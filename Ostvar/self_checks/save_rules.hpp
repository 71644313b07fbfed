// What the save, save-and-load, autosave, save-manager and first-use
// self-checks judge by: the states of play the pause and save checks wait
// for, the players' alliance masks kept across a load and
// play, the view companions beside a saved game, the dated autosave entry of
// the load menu, where a loaded autosave resumes, the first caption of the
// legacy save list, and the refusal of a file that is not the CD.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/self_checks/status_reading.hpp"

namespace ostvar::self_checks {

// More than 9 frames have advanced and the game runs.
bool play_started(const LiveSnapshot& status);
// No legacy screen and the game runs, whatever the frames.
bool play_resumed(const LiveSnapshot& status);
// No legacy screen, the game runs and more than 9 frames have advanced.
bool playing(const LiveSnapshot& status);

// The "allianceMask" of each entry of "players" in order, −1 for an entry
// without an integer mask; empty without "players".
std::vector<std::int64_t> alliance_masks(const Json& alliance_state);
// "alliancesAfterResume" (equal masks) and "alliancesKept" (equal and at least one).
bool alliances_unchanged(const Json& reference, const Json& later);
bool alliances_kept(const Json& reference, const Json& later);

// A view companion's name: the saved game's file name, its SHA-256 in lower-case hexadecimal, ".view".
std::string companion_name(std::string_view slot, std::string_view sha256_hex);
// The companions among the names of a folder: those that begin with the slot's
// "<slot>.ovs." and end with ".view".
std::vector<std::string> companions(const std::vector<std::string>& folder_names, std::string_view slot);

// "Salvamento automático · dd/MM HH:mm", the load menu's entry of an autosave that exists.
bool dated_autosave_title(std::string_view title);
// "resumesAtSavedFrame": the last autosave frame is at least 1 and the loaded
// frame lies in [last, last + 120).
bool resumes_at_saved_frame(std::uint64_t last_autosave_frame, std::uint64_t loaded_frame);

// The play length of the save-and-load check: the seconds "--save-load-seconds"
// gave, as the command line's reader took them (0 to 86400); without the
// option, 120.
std::int64_t save_load_seconds(std::optional<std::uint64_t> seconds);

// Position 1's caption in the legacy save lists' table: bytes 1 up to the
// first zero byte, at most 32, in Windows-1252; empty when they do not decode.
std::string first_caption(std::span<const std::uint8_t> table);

// "wrongFileRefused": the alert's message is "Não foi possível importar o CD"
// and its text says the file, named between “ and ”, is not the CD.
bool wrong_file_refused(std::string_view message, std::string_view informative, std::string_view file_name);

}  // namespace ostvar::self_checks
