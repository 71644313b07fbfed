// What the synthetic CD holds for the front end: a briefing text per stage,
// saved games in the legacy slot files, the credits movie and the movies the
// front end asks for, and the strings the front end names its files with,
// which every synthetic executable holds (synthetic_executable plants them),
// as every executable of a real CD does. The front end's own CD (`ovtool
// mkcd DIR --front-end`) adds a first stage won and a second lost at their
// first tick.
#pragma once

#include <filesystem>
#include <string>

#include "testkit/pe_image.hpp"
#include "testkit/stage_file.hpp"
#include "testkit/synthetic_cd.hpp"
#include "util/bytes.hpp"

namespace ov_test {

using ov_core::Bytes;
using ov_core::u8;

// The legacy names of the front end's files, as the executable holds them
// (after the game's folder). The movies are AVI files of Cinepak pictures,
// as on the game's CD; the data folder keeps each under its last component,
// upper-cased, in movies/ (where the CD folder holds them too).
inline constexpr const char* kIntroductionMovie = "\\events\\Introfr.avi";
inline constexpr const char* kCampaignEndMovie = "\\events\\Fin_fr.avi";
inline constexpr const char* kDefeatMovie = "\\events\\Over_fr.avi";
inline constexpr const char* kIntroductionMovieFile = "movies/INTROFR.AVI";
inline constexpr const char* kCampaignEndMovieFile = "movies/FIN_FR.AVI";
inline constexpr const char* kDefeatMovieFile = "movies/OVER_FR.AVI";
inline constexpr const char* kCreditsFolder = "\\CREDITS";
inline constexpr const char* kCreditsName = "\\CRED.FLC";
// The save slots' files: SAVE/JOGO01.SAV to SAVE/JOGO10.SAV.
inline constexpr const char* kSaveFolder = "SAVE";
std::string save_file_name(unsigned slot);  // 1 to 10

// The strings above, the fopen modes, the slots' file names and the row
// spacing of the briefing window, planted (synthetic_executable plants them).
void plant_front_end_strings(PeImage& pe);

// The briefing of mission `mission`: its title, a few lines per page and,
// for mission 1, three pages.
Bytes briefing_text(u8 mission);

// A saved game's head: "SAV", the version, the 32-byte name (NUL-padded),
// then a few bytes of game.
Bytes save_slot_file(u8 version, const std::string& name);

// The credits movie: `frames` frames `speed_ms` apart, each a different picture,
// of the size below. The credits screen pastes each frame at (464, 155) of
// the 800 x 600 picture: a movie fits when it is at most 336 x 445.
inline constexpr int kCreditsMovieWidth = 320;
inline constexpr int kCreditsMovieHeight = 240;
Bytes credits_movie(int frames = 4, int speed_ms = 70);

// The first two stages of the front-end CD, so that a short walk wins one and
// loses the next. MONDE01.ETA: the first synthetic stage with one objective
// met from the start (none of resource 1 wanted), won at its first tick.
StageFile won_stage();
// MONDE02.ETA: the player owns a structure but no unit, lost at its first tick.
StageFile lost_stage();

// Writes the briefings (WORLD/MONDEnn.TXT for every stage of the CD; none
// with CdStages::none), the saved games of slots 1 to 3 and the movies; with
// `won_and_lost`, also the won and the lost stage over WORLD/MONDE01.ETA and
// WORLD/MONDE02.ETA.
bool write_front_end_files(const std::filesystem::path& dir, bool won_and_lost, std::string& error,
                           CdStages stages = CdStages::all);

}  // namespace ov_test
