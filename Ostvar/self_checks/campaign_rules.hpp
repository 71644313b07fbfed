// What the campaign and defeat self-checks compare between two moments of
// the live game: the CD music's counters from the victory to the next stage,
// the defeat movie the legacy front end asked for and how it ended, and
// whether the frame count stood still over the front end's screens.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/self_checks/status_reading.hpp"

namespace ostvar::self_checks {

// The legacy path of the defeat movie ends so (backslashes, letter case exact).
inline constexpr std::string_view kDefeatMoviePathEnd = "\\events\\Over_fr.avi";
// The movie status once Escape has ended a legacy movie.
inline constexpr std::string_view kMovieEndedByEscape = "Filme original interrompido com Esc";
// Escape goes to the defeat movie once it has shown this many pictures.
inline constexpr std::int64_t kPicturesBeforeEscape = 15;
// The defeat movie in the data folder, whose digest the import manifest lists.
inline constexpr std::string_view kDefeatMovieFile = "movies/OVER_FR.AVI";

// "nextOriginalMusicRequested": the "cd_music" requests grew from the
// victory to the next stage (a missing count reads as 0).
bool music_requested(const LiveSnapshot& victory, const LiveSnapshot& next_stage);
// "nextOriginalMusicStarted": the starts grew (from none at the victory: to
// any), the track set is 2 or 3 and no start failed.
bool music_started(const LiveSnapshot& victory, const LiveSnapshot& next_stage);

// "originalMoviePath" and "originalMovieEndsOnEscape".
bool defeat_movie_asked(const LiveSnapshot& status);
bool movie_ended_by_escape(const LiveSnapshot& status);

// The frame count stood still: a game answered later, at the earlier frame.
bool frames_retained(const LiveSnapshot& earlier, const Reply& later);

// The digest the import manifest lists for a file of the data folder
// ("outputs", by "path"); none when the manifest does not list it.
std::optional<std::string> listed_digest(const Json& import_manifest, std::string_view path);

}  // namespace ostvar::self_checks
