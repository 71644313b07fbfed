// ovtool load DIR STAGE: starts the game from an installation folder, loads one of its
// stage files and prints the loaded mission as JSON: map size, living units
// and structures by player and type, path regions and the image's digest.
#include <cstdio>
#include <string>

#include "command.hpp"
#include "ovtool_support/startup_image.hpp"
#include "stage_image.hpp"
#include "world_summary.hpp"

namespace ovtool {
namespace {

namespace ml = ov_core::mission_load;

int load(const Args& args) {
  std::string error;
  Args rest;
  const auto settings = parse_boot_options(args, rest, error);
  if (!settings || !check_positionals(rest, {"DIR", "STAGE"}, error) || !check_stage_name("STAGE", rest[1], error))
    return refuse("load", error, "usage: ovtool load DIR STAGE [--fill-byte N] [--thread-word N] [--ai-seed N]\n");
  const auto stage = load_stage_from(std::string(rest[0]), rest[1], *settings, error);
  if (!stage) {
    say("load", error);
    return 1;
  }
  const auto summary = summarize(stage->image, error);
  if (!summary) {
    say("load", error);
    return 1;
  }
  std::printf(
      "{\"stage\": \"%s\", \"map\": {\"width\": %u, \"height\": %u}, \"structure_entries\": %u, "
      "\"unit_entries\": %u, \"consumed\": %llu, \"units\": %s, \"structures\": %s, \"path_regions\": %s, "
      "\"regions\": %zu, \"sha256\": \"%s\"}\n",
      std::string(rest[1]).c_str(), summary->width, summary->height, unsigned{stage->loaded.structures},
      unsigned{stage->loaded.units}, static_cast<unsigned long long>(stage->loaded.consumed), summary->units.c_str(),
      summary->structures.c_str(), summary->path_regions.c_str(), summary->regions, summary->sha256.c_str());
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(load, "load DIR STAGE [--fill-byte N] [--thread-word N] [--ai-seed N]",
               "start from DIR's legacy files, load STAGE; print map, units, structures, regions, SHA-256",
               ovtool::load, "ovtool load cd MONDE04.ETA");
