// ovtool mkcd DIR: writes the synthetic CD (the legacy files made in code)
// into a folder laid out as an installation (INSTALHD/ with the nine legacy
// files, WORLD/ with the stages, PROJECTILES/ with the benchmark stage's
// projectiles in battle), for trying the engine without the player's CD. The
// only tool source that links the synthetic CD writer.
// `ovtool mkcd DIR --import RESOURCES` adds the sound effects file the import
// converts and writes the import manifest and its bundled file into
// RESOURCES; `ovtool mkcd --raw ISO BIN` wraps an ISO image as the raw
// 2,352-byte sectors of a CD image of the legacy size with its two music
// tracks, and writes the cue sheet beside it (BIN with ".cue").
// `ovtool mkcd DIR --movies` adds the event movies: EVENTS/ with two FLC
// movies, EVENTS.INI naming them for the alliance messages, and MONDE10.ETA,
// where an alliance is proposed to the local player.
// `ovtool mkcd DIR --market` writes the market CD: an executable with the
// market's tables, an initialisation file with short market periods,
// EVENTS.INI with the market's messages, and MONDE17.ETA, where two players
// trade.
// `ovtool mkcd DIR --demo` writes the demo CD `scripts/run` imports: the
// front end's files, the sound folder, the market's files and a short
// campaign of stages a player can play for minutes (testkit/demo_cd.hpp).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "command.hpp"
#include "common/file_io.hpp"
#include "data/game_files.hpp"
#include "testkit/demo_cd.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/import_cd.hpp"
#include "testkit/iso_image.hpp"
#include "testkit/sound_folder.hpp"
#include "testkit/stage_message_movie.hpp"
#include "testkit/stage_trade.hpp"
#include "testkit/synthetic_cd.hpp"
#include "util/sha256.hpp"

namespace ovtool {
namespace {

int raw_image(const std::string& iso_path, const std::string& bin) {
  const auto iso = ov_common::file_io::read_regular(iso_path, std::uint64_t{1} << 30);
  if (!iso.ok()) {
    std::fprintf(stderr, "ovtool mkcd: %s cannot be read\n", iso_path.c_str());
    return 1;
  }
  if (auto e = ov_test::import_cd::write_raw_image(bin, iso.bytes); !e.empty()) {
    std::fprintf(stderr, "ovtool mkcd: %s\n", e.c_str());
    return 1;
  }
  const std::filesystem::path cue = std::filesystem::path(bin).replace_extension(".cue");
  const std::string sheet = ov_test::iso_image::cue_sheet(std::filesystem::path(bin).filename().string());
  if (ov_common::file_io::write(cue.string(),
                                std::span(reinterpret_cast<const std::uint8_t*>(sheet.data()), sheet.size())) != 0) {
    std::fprintf(stderr, "ovtool mkcd: %s cannot be written\n", cue.c_str());
    return 1;
  }
  return 0;
}

int mkcd(const Args& args) {
  if (args.size() == 3 && args[0] == "--raw") return raw_image(std::string(args[1]), std::string(args[2]));
  bool sounds = false;
  bool front_end = false;
  bool movies = false;
  bool market = false;
  bool demo = false;
  std::string import_resources;
  bool usage = args.empty();
  for (std::size_t i = 1; i < args.size() && !usage; ++i) {
    if (args[i] == "--sounds") {
      sounds = true;
    } else if (args[i] == "--front-end") {
      front_end = true;
    } else if (args[i] == "--movies") {
      movies = true;
    } else if (args[i] == "--market") {
      market = true;
    } else if (args[i] == "--demo") {
      demo = true;
    } else if (args[i] == "--import" && i + 1 < args.size()) {
      import_resources = std::string(args[++i]);
    } else {
      usage = true;
    }
  }
  // Each writes its own EVENTS.INI over the plain one; the demo is a CD of its own.
  if ((movies && market) || (demo && (front_end || movies || market))) usage = true;
  if (usage) {
    std::fputs(
        "usage: ovtool mkcd DIR [--sounds] [--front-end] [--movies] [--market] [--import RESOURCES] | ovtool mkcd "
        "DIR --demo [--import RESOURCES] | ovtool mkcd --raw ISO BIN\n",
        stderr);
    return 2;
  }
  const std::string dir(args[0]);
  std::string error;
  std::vector<std::string> listed(std::begin(ov_test::kCdFileNames), std::end(ov_test::kCdFileNames));
  if ((demo ? !ov_test::write_demo_cd(dir, listed, error) : !ov_test::write_synthetic_cd(dir, error)) ||
      (front_end && !ov_test::write_front_end_files(dir, true, error)) ||
      ((sounds || demo) &&
       !ov_test::write_sound_folder(std::filesystem::path(dir) / ov_test::kSoundFolder,
                                    std::filesystem::path(dir) / "manifests/sound-folder.json", error))) {
    std::fprintf(stderr, "ovtool mkcd: %s\n", error.c_str());
    return 1;
  }
  if ((movies && !ov_test::write_event_movies(dir, listed, error)) ||
      (market && !ov_test::write_market_files(dir, listed, error))) {
    std::fprintf(stderr, "ovtool mkcd: %s\n", error.c_str());
    return 1;
  }
  // A file written over a plain one is listed once, in its first place, with its new bytes.
  for (auto at = listed.begin(); at != listed.end(); ++at)
    listed.erase(std::remove(std::next(at), listed.end(), *at), listed.end());
  for (const std::string& name : listed) {
    const auto bytes = ov_core::game_files::read_file(ov_core::game_files::join(dir, name));
    if (!bytes) {
      std::fprintf(stderr, "ovtool mkcd: %s\n", bytes.error().message().c_str());
      return 1;
    }
    std::printf("%-23s %8zu %s\n", name.c_str(), bytes->size(), ov_core::sha256::hex_of(*bytes).c_str());
  }
  if (!import_resources.empty()) {
    if (auto e = ov_test::import_cd::write_import_set(dir, import_resources); !e.empty()) {
      std::fprintf(stderr, "ovtool mkcd: %s\n", e.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(
    mkcd,
    "mkcd DIR [--sounds] [--front-end] [--movies] [--market] [--import RESOURCES] | mkcd DIR --demo [--import "
    "RESOURCES] | mkcd --raw ISO BIN",
    "write the synthetic CD into DIR as an installation: INSTALHD/ (legacy files), WORLD/ (stages), "
    "PROJECTILES/, the front end's briefings, saved games and movies; --front-end also writes the executable "
    "that holds the front end's file names (for `ovtool shell`; the stage runs' images differ); --sounds also writes "
    "the sound folder in the imported form (audio/: A.HED, B.HED, "
    "P.HED and the samples) with manifests/sound-folder.json; --movies also writes the event movies "
    "(EVENTS/ALIANCA.FLC "
    "and ROMPIDA.FLC), EVENTS.INI naming them for the alliance messages, WORLD/MONDE10.ETA, where an "
    "alliance is proposed to the local player, and EFFECTS/MONDE10.ETA; --market also writes the market CD: "
    "the executable with the market's tables (for the market only; the stage runs' images differ; not with "
    "--movies), OSTVAR.INI "
    "with short market periods, EVENTS.INI with the market's messages, WORLD/MONDE17.ETA, where player 0's "
    "trader may open a trade at player 1's trading post, and EFFECTS/MONDE17.ETA; --import also writes the sound "
    "effects "
    "file the import converts, and the import manifest with its bundled file into RESOURCES; --demo writes the "
    "demo CD that scripts/run imports: the front end's files, the sound folder, the market's files and a short "
    "campaign (MONDE01.ETA the harvest camp, won with 230 of resource 1; MONDE02.ETA the market, won with 303 of "
    "resource 0 after a trade; MONDE03.ETA the computer players' towns and the monsters' raids); --raw "
    "wraps an ISO image as a raw CD image of the legacy size with its two music tracks, and its cue sheet",
    ovtool::mkcd, "ovtool mkcd cd --sounds");
