// MONDE10.ETA of the movie CD (`ovtool mkcd DIR --movies`): a message that
// carries an event movie. Player 2's envoy goes into player 0's barracks and
// proposes an alliance, which the local player is told of (message 605); the
// player's answer button accepts it, and the local player is told so by a
// message of the event kind (401), whose EVENTS.INI entry names a movie of
// the CD's EVENTS folder. Once the proposal's message has shown its time, a
// click on the message box plays the movie.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testkit/stage_file.hpp"
#include "util/bytes.hpp"

namespace ov_test {

inline constexpr const char* kMessageMovieStageName = "MONDE10.ETA";

// Unit and structure slots of the stage.
inline constexpr u16 kMessageMovieEnvoy = 0;     // player 2's, proposing an alliance
inline constexpr u16 kMessageMovieBarracks = 0;  // player 0's, where the envoy goes in

StageFile synthetic_stage_message_movie();

// The movies of the CD's EVENTS folder, by file name (NAME.FLC): one for an
// alliance made and one for an alliance ended.
std::map<std::string, Bytes> synthetic_event_movies();

// EVENTS.INI of the movie CD: the synthetic CD's, with the alliance messages
// naming their movies and the proposal's text.
Bytes synthetic_events_ini_with_movies();

// The folder of the event movies in a CD folder.
inline constexpr const char* kEventMovieFolder = "EVENTS";

// Writes files into a CD folder (names relative to it, folders made as
// needed) through the durable writer; the names written go to `written`.
// False with a message on the first failure.
bool write_cd_files(const std::filesystem::path& dir, const std::vector<std::pair<std::string, Bytes>>& files,
                    std::vector<std::string>& written, std::string& error);

// Adds the movie CD's files to a synthetic CD folder: the movies in EVENTS/,
// the stage in WORLD/ and EVENTS.INI with the movie names over the plain one.
// The names written (relative to the folder), or false with a message.
bool write_event_movies(const std::filesystem::path& dir, std::vector<std::string>& written, std::string& error);

}  // namespace ov_test
