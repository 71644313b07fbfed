// ovtool step DIR --frames N [--mode 0|1|2]: boots the CD folder's start-up
// image into play and runs the legacy main loop on it: the start phase, then N
// frames of the loop between frames and the game tick. Prints per frame the
// world's revision, the boundary events it kept and the image's digest.
#include <cstdio>
#include <string>

#include "command.hpp"
#include "run_frames.hpp"
#include "support/synthetic_cd_tick.hpp"

namespace ovtool {
namespace {

constexpr const char* kUsage =
    "usage: ovtool step DIR --frames N [--mode 0|1|2] [--rules 0-3] [--stage STAGE] [--fill-byte N] [--thread-word N] "
    "[--ai-seed N]\n";

int step(const Args& args) {
  std::string error;
  const auto options = parse_run_options(args, false, error);
  if (!options) {
    if (!error.empty()) std::fprintf(stderr, "ovtool step: %s\n", error.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto world = start_world("step", *options);
  if (!world) return 1;
  ov_core::save::ResumeState run;
  run.input = ov_test::synthetic_frame_input();
  return run_frames("step", *world, run, 0, options->frames) ? 0 : 1;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(
    step,
    "step DIR --frames N [--mode 0|1|2] [--rules 0-3] [--stage STAGE] [--fill-byte N] [--thread-word N] [--ai-seed N]",
    "boot DIR's start-up image (or STAGE loaded) into play and run the start phase and N frames; print revision, kept "
    "boundary events and SHA-256 per frame",
    ovtool::step);
