// ovtool resume FILE.ovs [DIR] --frames M: loads a saved game and runs M more
// frames, printing per frame the line `ovtool step` prints; the frames are
// numbered on from the saved game's clock, so the lines continue those of an
// uninterrupted `ovtool step`. A saved game holds everything it needs: DIR is
// accepted for symmetry with `ovtool save` and not read. --digest-every K
// prints a frame's line (and digests the image) only for frame numbers that
// are multiples of K and for the last frame, as `ovtool step` does.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "command.hpp"
#include "common/file_io.hpp"
#include "ovtool_support/run_frames.hpp"
#include "ovtool_support/startup_image.hpp"
#include "world/save.hpp"
#include "world/save_storage.hpp"
#include "world/world.hpp"

namespace ovtool {

namespace {

constexpr const char* kResumeUsage =
    "usage: ovtool resume FILE.ovs [DIR] --frames M [--input SCRIPT] [--digest-every K]\n";

int resume(const Args& args) {
  std::optional<ov_core::u32> frames;
  std::optional<InputScript> script;
  ov_core::u32 digest_every = 1;
  Args positionals;
  std::string error;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--frames") {
      frames = take_number(args, i, 0, 0xFFFFFFFF, error);
      if (!frames) return refuse("resume", error, kResumeUsage);
    } else if (a == "--digest-every") {
      const auto every = take_number(args, i, 1, 0xFFFFFFFF, error);
      if (!every) return refuse("resume", error, kResumeUsage);
      digest_every = *every;
    } else if (a == "--input") {
      const auto path = take_value(args, i, "a script", error);
      if (path) script = read_input_script(std::string(*path), error);
      if (!script) return refuse("resume", error, kResumeUsage);
    } else {
      positionals.push_back(a);
    }
  }
  if (!check_positionals(positionals, {"FILE.ovs", "DIR"}, 1, error)) return refuse("resume", error, kResumeUsage);
  if (!frames) return refuse("resume", "--frames is missing: give the number of frames to run", kResumeUsage);
  const std::string file(positionals[0]);
  // Only a regular file: a named pipe or a device is refused without waiting on it.
  int examine_error = 0;
  if (const std::string_view what = ov_common::file_io::examine(file, examine_error); !what.empty()) {
    say("resume", file + ": " + std::string(what) + ", not a regular file; not opened");
    return 1;
  }
  auto loaded = ov_core::save::load_file(file);
  std::error_code unsized;
  if (!loaded && std::filesystem::file_size(file, unsized) == 0 && !unsized) {
    say("resume", file + ": an empty file (0 bytes), not a saved game");
    return 1;
  }
  if (!loaded) {
    say("resume", file + ": " + ov_core::save::message(loaded.error()));
    return 1;
  }
  // The start phase and each game tick advance the clock once: the next frame
  // is numbered by the ticks so far.
  const ov_core::u64 ticks = loaded->world.ticks();
  if (ticks == 0) {
    say("resume", file + ": the game has not started its stage");
    return 1;
  }
  if (ticks + *frames > 0xFFFFFFFFu) {
    std::fprintf(stderr,
                 "ovtool resume: --frames %u runs past frame 4294967295, the last frame number; the saved game is at "
                 "frame %llu, so at most %llu more frames can run\n",
                 *frames, static_cast<unsigned long long>(ticks), static_cast<unsigned long long>(0xFFFFFFFFu - ticks));
    return 2;
  }
  const auto first = static_cast<ov_core::u32>(ticks);
  if (*frames == 0) return 0;
  FrameSink sink;
  sink.digest_every = digest_every;
  sink.prove_unchanged = digest_every == 1;
  if (script) sink.script = &*script;
  if (run_frames("resume", loaded->world, loaded->resume, first, first + *frames - 1, sink)) return 0;
  say("resume", "the game was loaded from " + file + ": the saved game may be damaged");
  return 1;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(resume, "resume FILE.ovs [DIR] --frames M [--input SCRIPT] [--digest-every K]",
               "load a saved game and run M more frames, printing the lines `step` would print for them; "
               "--digest-every prints (and digests) only every K-th frame and the last",
               ovtool::resume,
               "ovtool save cd --frames 30 game.ovs --stage MONDE04.ETA && ovtool resume game.ovs cd --frames 30");
