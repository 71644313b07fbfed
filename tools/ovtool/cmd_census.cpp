// ovtool census DIR --stage S --frames N [--mode M] [--rules R]
// [--difficulty D]: runs the frames as `ovtool step` does, without its
// per-frame lines, and prints one JSON object (keys sorted) after the last
// frame:
//
//   {"digest": SHA-256 of the image, "frame": N, "projectiles": in flight,
//    "projectiles_by_kind": {kind: in flight}, "projectiles_most": the most
//    in flight after any frame of the run (frame 0 included), "sacks": the
//    sacks lying on the map, an array of three (resources 0 to 2),
//    "structures_by_status": {status: structures in a used slot, whoever
//    owns them; 3 while one is taken down},
//    "players": [five objects: players 0 to 3, then the monsters]}
//
// Each player object holds "units" (living), "units_by_type",
// "units_by_state", "units_by_cell" (the units standing on the map, by
// cell x + 256 y) and "units_by_food" (by food reserve: a meal fills it
// again) (objects keyed by the type, state, cell or reserve written in
// decimal, only the numbers present), "structures", "structures_by_type"
// (alike), "lodged" (units held in the player's structures), "traps" (traps
// the player has laid on the map), "stock" (the player's amount of
// resources 0 to 3, an array of four: the counter deliveries credit and costs
// are compared with), "stock_reserve" (the reserve counter beside each
// amount, which debits take from too), "eliminated"
// (true or false), "research" (the research counter: scientists counted
// since the last research step), "spells" (spells 0 to 4 learnt, true or
// false), "ai_tasks" and "ai_groups" (the tasks live in a computer player's or
// the monsters' AI and the groups in its group lists; null for a human
// player) and "ai_built" (the structures a computer player's AI counts as
// built). The monsters have no resource record, build record, research or
// spells and are never eliminated by the game: those keys are null for them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "command.hpp"
#include "ovtool_support/census_json.hpp"
#include "ovtool_support/run_frames.hpp"
#include "ovtool_support/startup_image.hpp"
#include "world/census.hpp"

namespace ovtool::cmd_census {
namespace {

constexpr const char* kCensusUsage =
    "usage: ovtool census DIR --stage STAGE --frames N [--mode 0|1|2] [--rules 0-3] [--difficulty 0|1|2] "
    "[--projectiles] [--effects] [--events] [--fill-byte N] [--thread-word N] [--ai-seed N] [--input SCRIPT]\n";

int census(const Args& args) {
  std::string error;
  const auto options = parse_run_options(args, false, error);
  if (options && options->stage.empty()) error = "--stage is missing: the census counts a stage";
  if (!options || options->stage.empty()) return refuse("census", error, kCensusUsage);
  auto world = start_world("census", *options);
  if (!world) return 1;
  ov_core::save::ResumeState run;
  run.input = ov_core::play_start::host_input();
  FrameSink quiet;
  quiet.print = false;
  quiet.digest_every = 0;  // only the last frame's digest is printed, taken below
  if (options->script) quiet.script = &*options->script;
  // The most projectiles in flight after any frame.
  ov_core::u32 most = 0;
  std::string counting;
  quiet.after_frame = [&](ov_core::u32) {
    const auto n = ov_core::census::projectiles_in_flight(world->memory());
    if (!n) {
      if (counting.empty()) counting = n.error().display();
      return;
    }
    most = std::max(most, *n);
  };
  if (!run_frames("census", *world, run, 0, options->frames, quiet)) return 1;
  if (!counting.empty()) {
    say("census", counting);
    return 1;
  }

  const auto taken = ov_core::census::take(world->memory());
  if (!taken) {
    say("census", taken.error().display());
    return 1;
  }
  const nlohmann::json out = census_json(*taken, options->frames, image_digest(world->memory()), most);
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace
}  // namespace ovtool::cmd_census

OVTOOL_COMMAND(
    census,
    "census DIR --stage STAGE --frames N [--mode 0|1|2] [--rules 0-3] [--difficulty 0|1|2] "
    "[--projectiles] [--effects] [--events] [--fill-byte N] [--thread-word N] [--ai-seed N] [--input SCRIPT]",
    "run the frames as `step` does and print one JSON object after the last: frame, digest, projectiles "
    "in flight (by kind, and the most after any frame) and per player (0 to 3, then the monsters) units by type and "
    "state, structures by type, "
    "units lodged in them, the stock (amount and reserve), research, spells learnt, eliminated and the AI's tasks, "
    "groups and structures built",
    ovtool::cmd_census::census, "ovtool census cd --stage MONDE04.ETA --frames 60");
