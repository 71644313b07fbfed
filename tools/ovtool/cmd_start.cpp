// ovtool start DIR STAGE [--difficulty 0|1|2]: enters a campaign mission from
// its stage file the way a game starts it (the start-up, the stage with its
// monsters and the text table, through the engine's mission entry), applies
// the difficulty to the fresh stage and prints the new world as JSON: its
// stage and difficulty, then what `ovtool load` prints of a loaded image.
//
// ovtool menu DIR: boots the game to the legacy main menu and prints the new
// image alike, with its game mode.
#include <cstdio>
#include <string>
#include <utility>

#include "command.hpp"
#include "frame/tick_routines.hpp"
#include "mission/from_folder.hpp"
#include "mission/mission_difficulty.hpp"
#include "mission/mission_entry.hpp"
#include "mission/play_start.hpp"
#include "ovtool_support/startup_image.hpp"
#include "state/memory_map.hpp"
#include "world_summary.hpp"

namespace ovtool {
namespace {

constexpr const char* kStartUsage =
    "usage: ovtool start DIR STAGE [--difficulty 0|1|2] [--fill-byte N] [--thread-word N] [--ai-seed N]\n";
constexpr const char* kMenuUsage = "usage: ovtool menu DIR [--fill-byte N] [--thread-word N] [--ai-seed N]\n";

int start(const Args& args) {
  std::string error;
  Args options;
  ov_core::u32 difficulty = ov_core::difficulty::kNormal;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--difficulty") {
      options.push_back(args[i]);
      continue;
    }
    const auto level = take_number(args, i, 0, ov_core::difficulty::kHard, error);
    if (!level) return refuse("start", error, kStartUsage);
    difficulty = *level;
  }
  Args rest;
  const auto settings = parse_boot_options(options, rest, error);
  if (!settings || !check_positionals(rest, {"DIR", "STAGE"}, error) || !check_stage_name("STAGE", rest[1], error))
    return refuse("start", error, kStartUsage);
  auto image = ov_core::from_folder::stage(std::string(rest[0]), rest[1], *settings);
  if (!image) {
    say("start", image.error().message());
    return 1;
  }
  auto world = ov_core::difficulty::load_fresh(std::move(*image),
                                               ov_core::world::Clock{0, 0, ov_core::play_start::Play::kTickRate});
  if (world) {
    if (const auto applied = ov_core::difficulty::apply(*world, difficulty); !applied) {
      world = ov_core::fail(applied.error());
    }
  }
  if (!world) {
    say("start", world.error().display());
    return 1;
  }
  const auto summary = summarize(world->memory(), error);
  if (!summary) {
    say("start", error);
    return 1;
  }
  std::printf("{\"stage\": \"%s\", \"difficulty\": %u, %s}\n", std::string(rest[1]).c_str(), difficulty,
              summary_fields(*summary).c_str());
  return 0;
}

int menu(const Args& args) {
  std::string error;
  Args rest;
  const auto settings = parse_boot_options(args, rest, error);
  if (!settings || !check_positionals(rest, {"DIR"}, error)) return refuse("menu", error, kMenuUsage);
  const auto files = read_install(std::string(rest[0]), error);
  if (!files) {
    say("menu", error);
    return 1;
  }
  const auto image = ov_core::mission_entry::boot_main_menu(ov_core::from_folder::legacy_files(*files), *settings,
                                                            files->files[ov_core::game_files::kTextesTxt], nullptr);
  if (!image) {
    say("menu", image.error().display());
    return 1;
  }
  const auto mode = image->u8(ov_core::memory_map::kGameMode);
  const auto summary = summarize(*image, error);
  if (!mode || !summary) {
    say("menu", mode ? error.c_str() : mode.error().display());
    return 1;
  }
  std::printf("{\"game_mode\": %u, %s}\n", unsigned{*mode}, summary_fields(*summary).c_str());
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(start, "start DIR STAGE [--difficulty 0|1|2] [--fill-byte N] [--thread-word N] [--ai-seed N]",
               "enter the campaign mission of STAGE as a game starts it, at the difficulty (default 1, normal); print "
               "the new world as `load` does",
               ovtool::start, "ovtool start cd MONDE02.ETA");
OVTOOL_COMMAND(menu, "menu DIR [--fill-byte N] [--thread-word N] [--ai-seed N]",
               "boot DIR's game to the legacy main menu; print the new image as `load` does, with its game mode",
               ovtool::menu, "ovtool menu cd");
