// ovtool step DIR --frames N [--mode 0|1|2]: boots the installation folder's
// start-up image (or a stage of its WORLD folder) into play and runs the legacy main loop on it: the start phase, then
// N frames of the loop between frames and the game tick. Prints per frame the world's revision, the boundary events it
// kept and the image's digest.
//
// --verify also saves the world's start (the saved-game bytes of the world
// before frame 0) and reruns the same frames from it in each other execution
// mode, frame by frame beside the first run: after every frame each rerun's
// revision and image bytes must equal the first run's (byte equality is what
// equal digests stand for, at a fraction of a digest's cost). The frame lines
// on stdout stay those of a plain run; the verdict goes to stderr.
//
// --digest-every K prints a frame's line (and digests the image) only every
// K frames and at the last frame, for long runs and runs measured for speed.
//
// --memory EVERY reports on stderr the resident size after every EVERY-th
// frame and, at the end, the peak resident size of the process.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command.hpp"
#include "mission/play_start.hpp"
#include "ovtool_support/frame_lines.hpp"
#include "ovtool_support/run_frames.hpp"
#include "ovtool_support/startup_image.hpp"
#include "world/save.hpp"

namespace ovtool {
namespace {

constexpr const char* kStepUsage =
    "usage: ovtool step DIR --frames N [--mode 0|1|2] [--rules 0-3] [--difficulty 0|1|2] [--stage STAGE "
    "[--projectiles] [--effects]] [--events] [--plain-rules] [--fill-byte N] "
    "[--thread-word N] [--ai-seed N] [--input SCRIPT] [--verify] [--memory EVERY] [--digest-every K]\n";

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); nothing where the
// system does not give it.
std::optional<unsigned long long> status_kb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return std::nullopt;
  std::optional<unsigned long long> kb;
  char line[256];
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long value = 0;
    if (std::strncmp(line, field, n) == 0 && line[n] == ':' && std::sscanf(line + n + 1, "%llu", &value) == 1) {
      kb = value;
      break;
    }
  }
  std::fclose(f);
  return kb;
}

void report_memory(const char* what) {
  const auto rss = status_kb("VmRSS");
  const auto peak = status_kb("VmHWM");
  std::fprintf(stderr, "memory %s rss %llu kB peak %llu kB\n", what, rss ? *rss : 0ULL, peak ? *peak : 0ULL);
}

// A rerun of the frames in another execution mode, from the first run's
// saved start.
struct Rerun {
  ov_core::u32 mode = 0;
  ov_core::world::World world;
  ov_core::save::ResumeState resume;
  EventMoviePlayer movies;  // plays its event movies as the first run's host does
};

// The reruns in every mode but `mode`, each decoded from the saved start.
std::optional<std::vector<Rerun>> reruns(const ov_core::Bytes& start, ov_core::u32 mode) {
  std::vector<Rerun> out;
  for (ov_core::u32 other = 0; other <= 2; ++other) {
    if (other == mode) continue;
    auto loaded = ov_core::save::decode(start);
    if (!loaded) {
      std::fprintf(stderr, "ovtool step: verify: saved start: %s\n", loaded.error().display().c_str());
      return std::nullopt;
    }
    if (const auto set = loaded->world.set_execution_mode(other); !set) {
      std::fprintf(stderr, "ovtool step: verify: mode %u: %s\n", other, set.error().display().c_str());
      return std::nullopt;
    }
    out.push_back({other, std::move(loaded->world), std::move(loaded->resume), {}});
  }
  return out;
}

// Runs each rerun through `frame` and compares its revision and image, byte by
// byte, with the first run's. False after saying on stderr where they part.
bool rerun_alike(std::vector<Rerun>& others, const ov_core::world::World& first, ov_core::u32 mode, ov_core::u32 frame,
                 const InputScript* script) {
  FrameSink quiet;
  quiet.print = false;
  quiet.digest_every = 0;  // no line, no digest: the images are compared instead
  quiet.prove_unchanged = false;
  quiet.script = script;
  for (Rerun& other : others) {
    quiet.movies = &other.movies;
    if (!run_frames("step", other.world, other.resume, frame, frame, quiet)) {
      std::fprintf(stderr, "ovtool step: verify: frame %u: mode %u stopped at it; mode %u ran it\n", frame, other.mode,
                   mode);
      return false;
    }
    if (other.world.revision() != first.revision() || !same_regions(other.world.memory(), first.memory())) {
      std::fprintf(stderr,
                   "ovtool step: verify: frame %u differs between mode %u (revision %llu sha256 %s) and mode %u "
                   "(revision %llu sha256 %s)\n",
                   frame, mode, static_cast<unsigned long long>(first.revision()), image_digest(first.memory()).c_str(),
                   other.mode, static_cast<unsigned long long>(other.world.revision()),
                   image_digest(other.world.memory()).c_str());
      return false;
    }
  }
  return true;
}

int step(const Args& all) {
  // --verify, --memory and --digest-every are this command's own; the rest are the run's.
  Args args;
  bool verify = false;
  ov_core::u32 memory_every = 0;
  ov_core::u32 digest_every = 1;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "--verify") {
      verify = true;
    } else if (all[i] == "--memory" || all[i] == "--digest-every") {
      const bool memory = all[i] == "--memory";
      std::string error;
      const auto every = take_number(all, i, 1, 0xFFFFFFFF, error);
      if (!every) return refuse("step", error, kStepUsage);
      (memory ? memory_every : digest_every) = *every;
    } else {
      args.push_back(all[i]);
    }
  }
  std::string error;
  const auto options = parse_run_options(args, false, error);
  if (!options) return refuse("step", error, kStepUsage);
  auto world = start_world("step", *options);
  if (!world) return 1;
  ov_core::save::ResumeState run;
  run.input = ov_core::play_start::host_input();

  // The saved start: the world and its resume state before frame 0.
  ov_core::Bytes start;
  if (verify) {
    auto bytes = ov_core::save::encode(*world, run);
    if (!bytes) {
      std::fprintf(stderr, "ovtool step: verify: save the start: %s\n", bytes.error().display().c_str());
      return 1;
    }
    start = std::move(*bytes);
  }

  FrameSink sink;
  sink.digest_every = digest_every;
  sink.prove_unchanged = digest_every == 1;  // thinned lines are for speed
  if (options->script) sink.script = &*options->script;
  if (memory_every != 0) {
    sink.after_frame = [memory_every](ov_core::u32 frame) {
      if (frame % memory_every != 0) return;
      std::fflush(stdout);
      report_memory(("frame " + std::to_string(frame)).c_str());
    };
  }
  // The reruns go frame by frame beside the first run, their images compared
  // with its image byte by byte after every frame.
  std::vector<Rerun> others;
  bool alike = true;
  if (verify) {
    auto made = reruns(start, options->mode);
    if (!made) return 1;
    others = std::move(*made);
    sink.go_on = [&](ov_core::u32 frame) {
      alike = rerun_alike(others, *world, options->mode, frame, sink.script);
      return alike;
    };
  }
  const bool ran = run_frames("step", *world, run, 0, options->frames, sink);
  if (memory_every != 0) {
    std::fflush(stdout);
    report_memory("end");
  }
  if (!ran) return 1;
  if (verify) {
    std::fprintf(stderr,
                 "ovtool step: verify: %u frames alike in modes 0, 1 and 2 (mode %u, then the others from its saved "
                 "start, compared byte by byte after every frame)\n",
                 options->frames + 1, options->mode);
  }
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(
    step,
    "step DIR --frames N [--mode 0|1|2] [--rules 0-3] [--difficulty 0|1|2] [--stage STAGE [--projectiles] [--effects]] "
    "[--events] [--plain-rules] "
    "[--fill-byte N] "
    "[--thread-word N] [--ai-seed N] [--input SCRIPT] [--verify] [--memory EVERY] [--digest-every K]",
    "boot DIR's start-up image (or STAGE loaded) into play and run the start phase and N frames; print revision, kept "
    "boundary events and SHA-256 per frame; --verify reruns the frames from the saved start in the other modes beside "
    "the first run and "
    "compares the images byte by byte after every frame; --digest-every prints (and digests) only every K-th frame and "
    "the last; --memory reports the resident size every EVERY frames; --difficulty plays easy, "
    "normal (the default) or hard; --projectiles plants the projectiles DIR/PROJECTILES/STAGE describes in flight; "
    "--effects puts the lasting effects DIR/EFFECTS/STAGE describes on its units; --events binds the EVENTS host to "
    "DIR/INSTALHD/EVENTS.INI (the in-game messages' texts); --plain-rules runs the plain rules instead of their "
    "fast paths (the same frames and digests, slower); --input feeds the mouse and key "
    "events of SCRIPT (see docs/ovtool.md) through the engine's input step",
    ovtool::step, "ovtool step cd --stage MONDE04.ETA --frames 10");
