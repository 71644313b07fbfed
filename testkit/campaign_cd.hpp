// The campaign CD: the synthetic CD as the application's self-checks play it
// from the legacy main menu to the end of a stage. Over the plain CD it
// holds the front end's executable (its movie and credits names those of the
// movies below), a briefing for each of the 25 stages, the campaign's 38
// stage files (every stage plain, versions A to D of stage 9 and A to C of
// stages 10, 12 and 17), stage 12 made to reach a named engine stop, the
// credits movie the credits screen plays, and the
// introduction and defeat movies (Cinepak pictures with MS-ADPCM sound) in
// the data folder's movies/ folder. Its first two stages play as on the
// plain CD; a CD for making the self-checks' saved games has its first stage
// won or lost at its first tick instead.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/stage_file.hpp"
#include "util/bytes.hpp"

namespace ov_test {

// The legacy names the front end's executable holds for the campaign CD's
// movies (after the game's folder); the data folder keeps each under its
// last component, upper-cased, in movies/.
inline constexpr const char* kCampaignCdIntroductionMovie = "\\events\\Introfr.avi";
inline constexpr const char* kCampaignCdDefeatMovie = "\\events\\Over_fr.avi";
inline constexpr const char* kCampaignCdEndMovie = "\\events\\Fin_fr.avi";
// The credits movie's folder and name, as the credits screen asks for it,
// and its file on the CD.
inline constexpr const char* kCampaignCdCreditsFolder = "\\Events";
inline constexpr const char* kCampaignCdCreditsName = "\\CREDITS.FLC";
inline constexpr const char* kCampaignCdCreditsFile = "EVENTS/CREDITS.FLC";
inline constexpr const char* kCampaignCdIntroductionFile = "movies/INTROFR.AVI";
inline constexpr const char* kCampaignCdDefeatFile = "movies/OVER_FR.AVI";
inline constexpr const char* kCampaignCdEndFile = "movies/FIN_FR.AVI";
// Pictures of the introduction and defeat movies (15 a second), and frames of the credits movie.
inline constexpr int kCampaignCdMoviePictures = 45;
inline constexpr int kCampaignCdCreditsFrames = 8;
// The credits' frames are 250 ms apart: the fifth one shows for long enough
// that a check looking every 0.1 s sees it before the credits end.
inline constexpr int kCampaignCdCreditsSpeedMs = 250;

// The stage that stops.
inline constexpr const char* kStopStageName = "MONDE12.ETA";

// How the first stage of the CD ends.
enum class FirstStage { plays, won, lost };

// The campaign's 38 stage file names, in ascending order.
std::vector<std::string> campaign_stage_files();

// MONDE12.ETA: the first synthetic stage with a staffed hospital of the
// player's and a soldier of type 2 inside it. OSTVAR.INI of the campaign CD
// gives type 2 a sight of 12 cells: within the 20 a stage's load admits,
// beyond the 11 the engine's placement of a unit leaving a structure was
// validated for. When the soldier is healed (a hit point every 75 frames,
// from 100 to 120) he leaves the hospital and the game stops with
// "SetSortEngin vision sum outside validated domain at 0x…".
StageFile stop_stage();

// Writes the campaign's files over a synthetic CD already written in `dir`
// (write_synthetic_cd) and appends the CD paths it wrote to `written`, for
// the import manifest. False with `error` set when a file cannot be written.
bool write_campaign_files(const std::filesystem::path& dir, FirstStage first, std::vector<std::string>& written,
                          std::string& error);

}  // namespace ov_test
