// ovtool step DIR --frames N [--mode 0|1|2]: boots the installation folder's
// start-up image (or a stage of its WORLD folder) into play and runs the legacy main loop on it: the start phase, then
// N frames of the loop between frames and the game tick. Prints per frame the world's revision, the boundary events it
// kept and the image's digest.
//
// --verify also saves the world's start (the saved-game bytes of the world
// before frame 0) and reruns the same frames from it in each other execution
// mode; every frame's revision and digest must match the first run's. The
// frame lines on stdout stay those of a plain run; the verdict goes to stderr.
//
// --memory EVERY reports on stderr the resident size after every EVERY-th
// frame and, at the end, the peak resident size of the process.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command.hpp"
#include "frame_lines.hpp"
#include "mission/play_start.hpp"
#include "run_frames.hpp"
#include "startup_image.hpp"
#include "world/save.hpp"

namespace ovtool {
namespace {

constexpr const char* kStepUsage =
    "usage: ovtool step DIR --frames N [--mode 0|1|2] [--rules 0-3] [--difficulty 0|1|2] [--stage STAGE "
    "[--projectiles] [--effects]] [--fill-byte N] "
    "[--thread-word N] [--ai-seed N] [--input SCRIPT] [--verify] [--memory EVERY]\n";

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

// Reruns frames 0 to `last` from the saved start in every mode but `mode` and
// compares them with the first run's lines. 0 when all are alike.
int verify_modes(const ov_core::Bytes& start, ov_core::u32 mode, ov_core::u32 last,
                 const std::vector<FrameLine>& first, const InputScript* script) {
  for (ov_core::u32 other = 0; other <= 2; ++other) {
    if (other == mode) continue;
    auto loaded = ov_core::save::decode(start);
    if (!loaded) {
      std::fprintf(stderr, "ovtool step: verify: saved start: %s\n", loaded.error().display().c_str());
      return 1;
    }
    if (const auto set = loaded->world.set_execution_mode(other); !set) {
      std::fprintf(stderr, "ovtool step: verify: mode %u: %s\n", other, set.error().display().c_str());
      return 1;
    }
    std::vector<FrameLine> again;
    again.reserve(first.size());
    FrameSink quiet;
    quiet.print = false;
    quiet.lines = &again;
    quiet.script = script;
    run_frames("step", loaded->world, loaded->resume, 0, last, quiet);
    if (const auto at = first_difference(first, again)) {
      const FrameLine& a = first[*at];
      if (*at >= again.size()) {
        std::fprintf(stderr, "ovtool step: verify: frame %u: mode %u stopped before it; mode %u ran it\n", a.frame,
                     other, mode);
      } else {
        const FrameLine& b = again[*at];
        std::fprintf(stderr,
                     "ovtool step: verify: frame %u differs between mode %u (revision %llu sha256 %s) and mode %u "
                     "(revision %llu sha256 %s)\n",
                     a.frame, mode, static_cast<unsigned long long>(a.revision), a.sha256.c_str(), other,
                     static_cast<unsigned long long>(b.revision), b.sha256.c_str());
      }
      return 1;
    }
  }
  std::fprintf(
      stderr,
      "ovtool step: verify: %zu frames alike in modes 0, 1 and 2 (mode %u, then the others from its saved start)\n",
      first.size(), mode);
  return 0;
}

int step(const Args& all) {
  // --verify and --memory are this command's own; the rest are the run's.
  Args args;
  bool verify = false;
  ov_core::u32 memory_every = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "--verify") {
      verify = true;
    } else if (all[i] == "--memory") {
      const auto every = i + 1 < all.size() ? parse_u32(all[i + 1]) : std::nullopt;
      if (!every || *every == 0) {
        std::fprintf(stderr, "ovtool step: --memory needs a frame count above 0\n");
        std::fputs(kStepUsage, stderr);
        return 2;
      }
      memory_every = *every;
      ++i;
    } else {
      args.push_back(all[i]);
    }
  }
  std::string error;
  const auto options = parse_run_options(args, false, error);
  if (!options) {
    if (!error.empty()) std::fprintf(stderr, "ovtool step: %s\n", error.c_str());
    std::fputs(kStepUsage, stderr);
    return 2;
  }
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

  std::vector<FrameLine> lines;
  FrameSink sink;
  if (verify) {
    lines.reserve(std::size_t{options->frames} + 1);
    sink.lines = &lines;
  }
  if (options->script) sink.script = &*options->script;
  if (memory_every != 0) {
    sink.after_frame = [memory_every](ov_core::u32 frame) {
      if (frame % memory_every != 0) return;
      std::fflush(stdout);
      report_memory(("frame " + std::to_string(frame)).c_str());
    };
  }
  if (!run_frames("step", *world, run, 0, options->frames, sink)) return 1;
  if (memory_every != 0) {
    std::fflush(stdout);
    report_memory("end");
  }
  return verify ? verify_modes(start, options->mode, options->frames, lines, sink.script) : 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(
    step,
    "step DIR --frames N [--mode 0|1|2] [--rules 0-3] [--difficulty 0|1|2] [--stage STAGE [--projectiles] [--effects]] "
    "[--fill-byte N] "
    "[--thread-word N] [--ai-seed N] [--input SCRIPT] [--verify] [--memory EVERY]",
    "boot DIR's start-up image (or STAGE loaded) into play and run the start phase and N frames; print revision, kept "
    "boundary events and SHA-256 per frame; --verify reruns the frames from the saved start in the other modes and "
    "compares every frame's digest; --memory reports the resident size every EVERY frames; --difficulty plays easy, "
    "normal (the default) or hard; --projectiles plants the projectiles DIR/PROJECTILES/STAGE describes in flight; --effects puts the lasting effects DIR/EFFECTS/STAGE describes on its units; --input feeds the mouse and key "
    "events of SCRIPT (see the README) through the engine's input step",
    ovtool::step);
