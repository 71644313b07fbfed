/*
 * Builds a stage, its event movies and a matching EVENTS.INI in memory, then writes them into a CD
 * folder. write_event_movies collects them as pairs of relative name and bytes, and write_cd_files
 * puts the pairs on disk in list order. The movie names in the INI text must match the movie map's
 * keys without their .FLC ending, and the envoy's slot ties its unit record to its freeze.
 */
#include "testkit/stage_message_movie.hpp"

#include <system_error>

#include "common/file_io.hpp"
#include "mission/play_start.hpp"
#include "state/unit_record.hpp"
#include "testkit/flc_file.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace message_movie_stage {
namespace {

constexpr u8 kSoldier = 0;
constexpr u8 kEnvoy = 10;
constexpr u8 kWalkingIn = 13;
constexpr u8 kBarracks = 2;
constexpr u32 kTargetStructure = 192;  // unit record: the structure a unit is sent to
constexpr u8 kFrozen = 1;              // the lasting effect that holds a unit still

// A short movie: a recognisable pattern moving over `frames` frames.
Bytes movie(int width, int height, int frames) {
  flc::Writer w(width, height);
  // Only the first frame is complete, with palette and full picture. Each later one stores the
  // change from pattern k - 1 to pattern k, so the order matters: 12 frames are one full picture
  // and 11 deltas.
  w.frame({flc::color(flc::ramp_palette()), flc::byte_run(flc::pattern(width, height, 0), width, height)});
  for (int k = 1; k < frames; ++k) {
    w.frame({flc::delta_byte(flc::pattern(width, height, k - 1), flc::pattern(width, height, k), width, height)});
  }
  return w.bytes();
}

}  // namespace
}  // namespace message_movie_stage

StageFile synthetic_stage_message_movie() {
  using namespace message_movie_stage;
  StageFile s;
  s.size(32, 32).view_origin(0, 0, 0).view_origin(1, 16, 16).view_origin(2, 4, 4).view_origin(3, 6, 6);
  s.structure(kMessageMovieBarracks, built_structure_record(0, kBarracks, cell_of(6, 6)));
  s.structure(1, built_structure_record(2, kBarracks, cell_of(24, 24)));
  s.structure(2, built_structure_record(1, kBarracks, cell_of(28, 4)));
  // Player 2's envoy, beside player 0's barracks, on its way in.
  Bytes envoy = well_fed(stage_unit_record(2, kEnvoy, cell_of(9, 6), kWalkingIn));
  // The order needs both fields: the barracks' slot, and the cell to walk to, (8, 6), one step
  // west of the envoy's start at (9, 6).
  put16(envoy, kTargetStructure, kMessageMovieBarracks);
  put16(envoy, ov_core::unit::kDestination.offset, cell_of(8, 6));
  s.unit(kMessageMovieEnvoy, envoy);
  s.unit(1, well_fed(stage_unit_record(2, kSoldier, cell_of(22, 22))));
  s.unit(2, well_fed(stage_unit_record(0, kSoldier, cell_of(4, 10))));
  s.unit_filler(0x3C);
  return s;
}

std::map<std::string, Bytes> synthetic_event_movies() {
  return {{"ALIANCA.FLC", message_movie_stage::movie(160, 120, 12)},
          {"ROMPIDA.FLC", message_movie_stage::movie(96, 64, 8)}};
}

Bytes synthetic_events_ini_with_movies() {
  Bytes ini = synthetic_events_ini();
  // 401 and 404 get a movie and a text, 605 only a text, so the proposal itself names no movie.
  const std::string movies =
      "[EVENEMENT]\r\n401=ALIANCA\r\n404=ROMPIDA\r\n"
      "[TEXTE]\r\n401=ALIANCA COM O JOGADOR 2\r\n404=ALIANCA ROMPIDA*COM O JOGADOR 2\r\n605=PROPOSTA DE ALIANCA\r\n";
  ini.insert(ini.end(), movies.begin(), movies.end());
  return ini;
}

bool write_event_movies(const std::filesystem::path& dir, std::vector<std::string>& written, std::string& error) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (auto& [name, bytes] : synthetic_event_movies())
    files.emplace_back(std::string(kEventMovieFolder) + "/" + name, bytes);
  files.emplace_back(std::string("WORLD/") + kMessageMovieStageName, synthetic_stage_message_movie().bytes());
  // The envoy at its order from the start is frozen for the first frame.
  const std::vector<ov_core::play_start::LastingEffect> freeze = {
      {kMessageMovieEnvoy, message_movie_stage::kFrozen, 1}};
  const std::string held = ov_core::play_start::describe_effects(freeze);
  // The effects file bears the stage's own file name, in another folder.
  files.emplace_back(std::string("EFFECTS/") + kMessageMovieStageName, Bytes(held.begin(), held.end()));
  // This is the plain INI's path, so the plain CD must be written before this call, or it would
  // replace the movie entries.
  files.emplace_back("INSTALHD/EVENTS.INI", synthetic_events_ini_with_movies());
  return write_cd_files(dir, files, written, error);
}

bool write_cd_files(const std::filesystem::path& dir, const std::vector<std::pair<std::string, Bytes>>& files,
                    std::vector<std::string>& written, std::string& error) {
  // Names are appended to `written` without clearing it; after a failure it still lists the files
  // finished before.
  for (const auto& [name, bytes] : files) {
    const std::filesystem::path path = dir / name;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // create_directories also returns false for a folder that already exists, so only the error
    // code tells a failure.
    if (ec) {
      error = "cannot create " + path.parent_path().string() + ": " + ec.message();
      return false;
    }
    if (const int e = ov_common::file_io::write(path.string(), bytes); e != 0) {
      error = ov_common::file_io::write_error(path.string(), e);
      return false;
    }
    written.push_back(name);
  }
  return true;
}

}  // namespace ov_test
