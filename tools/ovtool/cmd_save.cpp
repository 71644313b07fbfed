// ovtool save DIR --frames N OUT.ovs [--stage STAGE] [--mode 0|1|2]: boots the
// game as `ovtool step` does, runs the start phase and N frames, printing the
// same line per frame, and saves the running game to OUT.ovs. `ovtool resume`
// then goes on from that file; its lines continue those of `ovtool step` with
// N + M frames.
#include <cstdio>
#include <string>

#include "command.hpp"
#include "mission/play_start.hpp"
#include "ovtool_support/run_frames.hpp"
#include "world/save.hpp"
#include "world/save_storage.hpp"

namespace ovtool {
namespace {

constexpr const char* kSaveUsage =
    "usage: ovtool save DIR --frames N OUT.ovs [--mode 0|1|2] [--rules 0-3] [--difficulty 0|1|2] [--stage STAGE "
    "[--projectiles] [--effects]] [--events] "
    "[--fill-byte N] [--thread-word N] [--ai-seed N] [--input SCRIPT]\n";

int save(const Args& args) {
  std::string error;
  const auto options = parse_run_options(args, true, error);
  if (!options) return refuse("save", error, kSaveUsage);
  auto world = start_world("save", *options);
  if (!world) return 1;
  ov_core::save::ResumeState resume;
  resume.input = ov_core::play_start::host_input();
  FrameSink sink;
  if (options->script) sink.script = &*options->script;
  if (!run_frames("save", *world, resume, 0, options->frames, sink)) return 1;

  const auto bytes = ov_core::save::encode(*world, resume);
  if (!bytes) {
    std::fprintf(stderr, "ovtool save: encode: %s\n", bytes.error().display().c_str());
    return 1;
  }
  if (const auto written = ov_core::save::write_file(options->out, *bytes); !written) {
    say("save", options->out + ": " + ov_core::save::message(written.error()));
    return 1;
  }
  std::printf("saved %s bytes %zu ticks %llu revision %llu\n", options->out.c_str(), bytes->size(),
              static_cast<unsigned long long>(world->ticks()), static_cast<unsigned long long>(world->revision()));
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(save,
               "save DIR --frames N OUT.ovs [--mode 0|1|2] [--rules 0-3] [--difficulty 0|1|2] [--stage STAGE "
               "[--projectiles] [--effects]] [--events] "
               "[--fill-byte N] [--thread-word N] [--ai-seed N] [--input SCRIPT]",
               "run the start phase and N frames as `step` does, then save the game to OUT.ovs", ovtool::save,
               "ovtool save cd --frames 30 game.ovs --stage MONDE04.ETA");
