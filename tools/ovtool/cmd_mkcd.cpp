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
// `ovtool mkcd DIR --campaign` writes the campaign CD the self-checks play:
// the front end's executable naming the campaign's movies, the 38 stage
// files with a briefing for each stage, MONDE12.ETA stopping on a staffed
// hospital, the credits, introduction and defeat movies; with --import its
// files go into the import manifest. `--first-stage won|lost` makes its
// first stage end at its first tick, for saving the games the campaign and
// defeat checks load.
// `ovtool mkcd DIR --native STAGE` also writes the native data directory of
// STAGE into DIR (the start image s0.bin, the render assets, the texts and
// the events file, then the terrain cache, palette and first surface the
// engine draws) with a proof set recorded from the engine itself over
// `--proof-frames N` frames (128 unless told; 2 × N + 1 phases and N
// surfaces), ending with a digest no frame draws with `--proof-end-stop`;
// with --import these files go into the import manifest, so that a
// validation session runs on the imported data folder.
// `ovtool mkcd DIR --demo` writes the demo CD `scripts/run` imports: the
// front end's files, the sound folder, the market's files and a short
// campaign of three stages a player finishes in minutes, and no other stage
// (testkit/demo_cd.hpp).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "command.hpp"
#include "common/file_io.hpp"
#include "data/game_files.hpp"
#include "ovtool_support/proof_recording.hpp"
#include "testkit/campaign_cd.hpp"
#include "testkit/demo_cd.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/import_cd.hpp"
#include "testkit/iso_image.hpp"
#include "testkit/native_directory.hpp"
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
    say("mkcd", iso_path + " cannot be read");
    return 1;
  }
  if (auto e = ov_test::import_cd::write_raw_image(bin, iso.bytes); !e.empty()) {
    say("mkcd", e);
    return 1;
  }
  const std::filesystem::path cue = std::filesystem::path(bin).replace_extension(".cue");
  const std::string sheet = ov_test::iso_image::cue_sheet(std::filesystem::path(bin).filename().string());
  if (ov_common::file_io::write(cue.string(),
                                std::span(reinterpret_cast<const std::uint8_t*>(sheet.data()), sheet.size())) != 0) {
    say("mkcd", cue.string() + " cannot be written");
    return 1;
  }
  return 0;
}

// The proof set's bounds: the fewest frames a session takes (257 states, 128
// surfaces), and a day of play.
constexpr std::uint32_t kLeastProofFrames = 128;
constexpr std::uint32_t kMostProofFrames = 30 * 60 * 60 * 24;

// The native data directory of `stage` written into the CD folder itself,
// finished and proved by the engine; its files appended to `written`.
bool native_directory(const std::string& dir, const std::string& stage, std::uint32_t frames, bool end_stop,
                      std::vector<std::string>& written) {
  namespace proofs = ovtool::proof_recording;
  std::string error;
  if (!ov_test::native_directory::write(dir, stage, dir, error) || !proofs::install_manifests(dir, error) ||
      !proofs::finish_directory(dir, error) || !proofs::record(dir, frames, end_stop, error)) {
    say("mkcd", "native directory of " + stage + ": " + error);
    return false;
  }
  for (const char* name :
       {"s0.bin",     "asset0.bin",  "asset1.bin",  "asset2.bin",  "asset3.bin", "asset4.bin", "asset5.bin",
        "asset6.bin", "asset7.bin",  "asset8.bin",  "TEXTES.TXT",  "EVENTS.INI", "keys.bin",   "cache.bin",
        "cursor.bin", "palette.bin", "surface.bin", "entries.bin", "spans.bin",  "states.bin", "surfaces.bin"})
    written.emplace_back(name);
  return true;
}

constexpr const char* kMkcdUsage =
    "usage: ovtool mkcd DIR [--sounds] [--front-end | --campaign [--first-stage won|lost]] [--movies] "
    "[--market] [--native STAGE [--proof-frames N] [--proof-end-stop]] [--import RESOURCES] | ovtool mkcd "
    "DIR --demo [--import RESOURCES] | ovtool mkcd --raw ISO BIN\n";

int mkcd(const Args& args) {
  std::string error;
  if (!args.empty() && args[0] == "--raw") {
    const Args files(args.begin() + 1, args.end());
    if (!check_positionals(files, {"ISO", "BIN"}, error)) return refuse("mkcd", error, kMkcdUsage);
    return raw_image(std::string(files[0]), std::string(files[1]));
  }
  bool sounds = false;
  bool front_end = false;
  bool movies = false;
  bool market = false;
  bool campaign = false;
  bool demo = false;
  ov_test::FirstStage first = ov_test::FirstStage::plays;
  bool first_given = false;
  std::string native_stage;
  std::uint32_t proof_frames = kLeastProofFrames;
  bool proof_end_stop = false;
  bool proof_given = false;
  std::string import_resources;
  Args positionals;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--sounds") {
      sounds = true;
    } else if (a == "--front-end") {
      front_end = true;
    } else if (a == "--movies") {
      movies = true;
    } else if (a == "--market") {
      market = true;
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--campaign") {
      campaign = true;
    } else if (a == "--first-stage") {
      const auto how = take_value(args, i, "won or lost", error);
      if (how && *how != "won" && *how != "lost") error = "--first-stage " + quoted_value(*how) + ": takes won or lost";
      if (!how || !error.empty()) return refuse("mkcd", error, kMkcdUsage);
      first = *how == "won" ? ov_test::FirstStage::won : ov_test::FirstStage::lost;
      first_given = true;
    } else if (a == "--native") {
      // A stage of the CD's WORLD folder, never a path: its native data
      // directory is written into DIR.
      const auto stage = take_value(args, i, "a stage name such as MONDE04.ETA", error);
      const auto file = stage ? stage_file(a, *stage, error) : std::nullopt;
      if (!file) return refuse("mkcd", error, kMkcdUsage);
      native_stage = *file;
    } else if (a == "--proof-frames") {
      const auto n = take_number(args, i, kLeastProofFrames, kMostProofFrames, error);
      if (!n) return refuse("mkcd", error, kMkcdUsage);
      proof_frames = *n;
      proof_given = true;
    } else if (a == "--proof-end-stop") {
      proof_end_stop = true;
      proof_given = true;
    } else if (a == "--import") {
      const auto folder = take_value(args, i, "a folder", error);
      if (!folder) return refuse("mkcd", error, kMkcdUsage);
      import_resources = std::string(*folder);
    } else {
      positionals.push_back(a);
    }
  }
  if (!check_positionals(positionals, {"DIR"}, error)) return refuse("mkcd", error, kMkcdUsage);
  // Each writes its own EVENTS.INI or executable over the plain one; the
  // demo is a CD of its own.
  if (movies && market) error = "--movies and --market each write their own EVENTS.INI: give one";
  if (campaign && (movies || market || front_end))
    error = "--campaign writes its own executable and EVENTS.INI: not with --movies, --market or --front-end";
  if (first_given && !campaign) error = "--first-stage needs --campaign";
  if (proof_given && native_stage.empty()) error = "--proof-frames and --proof-end-stop need --native STAGE";
  if (demo && (front_end || movies || market || campaign || !native_stage.empty()))
    error = "--demo writes a CD of its own: only --import goes with it";
  // The folders written into are a folder, a link to one or a name where
  // nothing stands yet: anything else is refused before a file is written.
  if (error.empty() && check_folder_to_write("DIR", positionals[0], error) && !import_resources.empty())
    (void)check_folder_to_write("--import", import_resources, error);
  if (!error.empty()) return refuse("mkcd", error, kMkcdUsage);
  const std::string dir(positionals[0]);
  const ov_test::CdStages stages = demo ? ov_test::CdStages::none : ov_test::CdStages::all;
  std::vector<std::string> listed = ov_test::cd_file_names(stages);
  if ((demo ? !ov_test::write_demo_cd(dir, listed, error) : !ov_test::write_synthetic_cd(dir, error)) ||
      (front_end && !ov_test::write_front_end_files(dir, true, error)) ||
      ((sounds || demo) &&
       !ov_test::write_sound_folder(std::filesystem::path(dir) / ov_test::kSoundFolder,
                                    std::filesystem::path(dir) / "manifests/sound-folder.json", error))) {
    say("mkcd", error);
    return 1;
  }
  // The files beyond the plain CD's that the import manifest lists.
  std::vector<std::string> more_files;
  if ((movies && !ov_test::write_event_movies(dir, listed, error)) ||
      (market && !ov_test::write_market_files(dir, listed, error)) ||
      (campaign && !ov_test::write_campaign_files(dir, first, more_files, error))) {
    say("mkcd", error);
    return 1;
  }
  if (!native_stage.empty() && !native_directory(dir, native_stage, proof_frames, proof_end_stop, more_files)) {
    return 1;
  }
  listed.insert(listed.end(), more_files.begin(), more_files.end());
  // A file written over a plain one is listed once, in its first place, with its new bytes.
  for (auto at = listed.begin(); at != listed.end(); ++at)
    listed.erase(std::remove(std::next(at), listed.end(), *at), listed.end());
  for (const std::string& name : listed) {
    const auto bytes = ov_core::game_files::read_file(ov_core::game_files::join(dir, name));
    if (!bytes) {
      say("mkcd", bytes.error().message());
      return 1;
    }
    std::printf("%-23s %8zu %s\n", name.c_str(), bytes->size(), ov_core::sha256::hex_of(*bytes).c_str());
  }
  if (!import_resources.empty()) {
    // The demo's import takes every file of its folder: its briefings and
    // the front end's movies too.
    if (demo) more_files = ov_test::import_cd::every_file(dir);
    if (auto e = ov_test::import_cd::write_import_set(dir, import_resources, more_files, stages); !e.empty()) {
      say("mkcd", e);
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(
    mkcd,
    "mkcd DIR [--sounds] [--front-end | --campaign [--first-stage won|lost]] [--movies] [--market] "
    "[--native STAGE [--proof-frames N] [--proof-end-stop]] [--import RESOURCES] | mkcd DIR --demo [--import "
    "RESOURCES] | mkcd --raw ISO BIN",
    "write the synthetic CD into DIR as an installation: INSTALHD/ (legacy files), WORLD/ (stages), "
    "PROJECTILES/, the front end's briefings, saved games and movies; --front-end also writes a first stage won "
    "and a second lost at their first tick (for `ovtool shell`); --sounds also writes "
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
    "file the import converts, and the import manifest with its bundled file into RESOURCES; --campaign writes the "
    "campaign CD the self-checks play (the 38 stages with their briefings, the campaign's movies; --first-stage "
    "won|lost ends its first stage at its first tick); --native STAGE also writes STAGE's native data directory "
    "with a proof set the engine records over --proof-frames N frames (--proof-end-stop ends it with a digest no "
    "frame draws); --demo writes the "
    "demo CD that scripts/run imports: the front end's files, the sound folder, the market's files and a short "
    "campaign of three stages, each won by doing what its briefing asks (MONDE01.ETA the camp, 20 of resource 1 "
    "harvested; MONDE02.ETA the market, 303 of resource 0 after a trade; MONDE03.ETA the towns, a structure of "
    "type 4 raised and a colonist moved in), and no other stage, so that the campaign ends after the third; --raw "
    "wraps an ISO image as a raw CD image of the legacy size with its two music tracks, and its cue sheet",
    ovtool::mkcd, "ovtool mkcd cd --sounds");
