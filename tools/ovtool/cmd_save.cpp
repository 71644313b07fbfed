// ovtool save DIR --frames N OUT.ovs [--stage STAGE] [--mode 0|1|2]: boots the
// game as `ovtool step` does, runs the start phase and N frames, printing the
// same line per frame, and saves the running game to OUT.ovs. `ovtool resume`
// then goes on from that file; its lines continue those of `ovtool step` with
// N + M frames.
#include <cstdio>
#include <string>
#include <vector>

#include "command.hpp"
#include "frame/frame.hpp"
#include "frame/frame_tick.hpp"
#include "stage_image.hpp"
#include "startup_image.hpp"
#include "state/save.hpp"
#include "state/save_storage.hpp"
#include "state/world.hpp"
#include "support/synthetic_cd_tick.hpp"

namespace ovtool {

// Runs frames `first` to `last` of a saved game's world (frame 0 is the start
// phase, every later frame the loop between frames and one game tick, with a
// pending input run first when one is queued) and prints one line per frame
// as `ovtool step` does. False after printing a failure. Shared with resume.
bool run_saved_frames(const char* tool, ov_core::state::World& world, ov_core::save::ResumeState& resume,
                      ov_core::u32 first, ov_core::u32 last);

namespace {

constexpr const char* kUsage =
    "usage: ovtool save DIR --frames N OUT.ovs [--mode 0|1|2] [--stage STAGE] [--fill-byte N] [--thread-word N] "
    "[--ai-seed N]\n";
constexpr ov_core::u32 kTickRate = 30;

// The boundaries a step kept: code@site, the music request with its track.
std::string kept_events(const std::vector<ov_core::frame::FrameEvent>& events) {
  std::string out;
  for (const auto& e : events) {
    if (e.kind != ov_core::frame::event_kind::kBoundary) continue;
    char text[48];
    if (e.id == 'f') {
      std::snprintf(text, sizeof text, "%c@0x%x/track%u", static_cast<char>(e.id), e.site, e.registers[0]);
    } else {
      std::snprintf(text, sizeof text, "%c@0x%x", static_cast<char>(e.id), e.site);
    }
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out.empty() ? "-" : out;
}

struct Options {
  std::string dir;
  std::string out;
  std::string stage;  // empty: the start-up image
  ov_core::u32 frames = 0;
  ov_core::u32 mode = 0;
  ov_core::mission_boot::BootSettings settings;
};

std::optional<Options> parse(const Args& args, std::string& error) {
  Args rest;
  const auto settings = parse_boot_options(args, rest, error);
  if (!settings) return std::nullopt;
  Options o;
  o.settings = *settings;
  bool frames = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string_view a = rest[i];
    if (a == "--stage") {
      if (i + 1 >= rest.size()) {
        error = "--stage needs a value";
        return std::nullopt;
      }
      o.stage = std::string(rest[++i]);
    } else if (a == "--frames" || a == "--mode") {
      if (i + 1 >= rest.size()) {
        error = std::string(a) + " needs a value";
        return std::nullopt;
      }
      const auto value = parse_u32(rest[++i]);
      if (!value || (a == "--mode" && *value > 2)) {
        error = "bad value for " + std::string(a) + ": " + std::string(rest[i]);
        return std::nullopt;
      }
      (a == "--frames" ? o.frames : o.mode) = *value;
      frames = frames || a == "--frames";
    } else if (o.dir.empty() && !a.starts_with("--")) {
      o.dir = std::string(a);
    } else if (o.out.empty() && !a.starts_with("--")) {
      o.out = std::string(a);
    } else {
      error = "unexpected argument " + std::string(a);
      return std::nullopt;
    }
  }
  if (o.dir.empty() || o.out.empty() || !frames) return std::nullopt;
  return o;
}

// The image `ovtool step` runs: the start-up image bound to the host, or a
// stage loaded on it, put into play.
std::optional<ov_core::memory::MemoriaJogo> boot(const Options& o, std::string& error) {
  if (!o.stage.empty()) {
    auto loaded = load_stage_from(std::filesystem::path(o.dir), o.stage, o.settings, error);
    if (!loaded) return std::nullopt;
    if (auto set = loaded->image.set_u8(ov_core::frame::loop::kGameMode, ov_core::frame::loop::kModePlay); !set) {
      error = "stage: " + set.error().display();
      return std::nullopt;
    }
    return std::move(loaded->image);
  }
  const auto cd = read_cd_folder(std::filesystem::path(o.dir), error);
  if (!cd) return std::nullopt;
  auto image = ov_test::synthetic_tick_image(cd->files(), o.settings);
  if (!image) {
    error = "start-up: " + image.error().display();
    return std::nullopt;
  }
  return std::move(*image);
}

int save(const Args& args) {
  std::string error;
  const auto options = parse(args, error);
  if (!options) {
    if (!error.empty()) std::fprintf(stderr, "ovtool save: %s\n", error.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto image = boot(*options, error);
  if (!image) {
    std::fprintf(stderr, "ovtool save: %s\n", error.c_str());
    return 1;
  }
  auto world = ov_core::state::World::load(std::move(*image), ov_core::state::Clock{0, 0, kTickRate});
  if (!world) {
    std::fprintf(stderr, "ovtool save: world: %s\n", world.error().display().c_str());
    return 1;
  }
  if (const auto set = world->set_execution_mode(options->mode); !set) {
    std::fprintf(stderr, "ovtool save: mode %u: %s\n", options->mode, set.error().display().c_str());
    return 1;
  }
  ov_core::save::ResumeState resume;
  resume.input = ov_test::synthetic_frame_input();
  if (!run_saved_frames("save", *world, resume, 0, options->frames)) return 1;

  const auto bytes = ov_core::save::encode(*world, resume);
  if (!bytes) {
    std::fprintf(stderr, "ovtool save: encode: %s\n", bytes.error().display().c_str());
    return 1;
  }
  if (const auto written = ov_core::save::write_file(options->out, *bytes); !written) {
    std::fprintf(stderr, "ovtool save: %s: %s\n", options->out.c_str(), written.error().display().c_str());
    return 1;
  }
  std::printf("saved %s bytes %zu ticks %llu revision %llu\n", options->out.c_str(), bytes->size(),
              static_cast<unsigned long long>(world->ticks()), static_cast<unsigned long long>(world->revision()));
  return 0;
}

}  // namespace

bool run_saved_frames(const char* tool, ov_core::state::World& world, ov_core::save::ResumeState& resume,
                      ov_core::u32 first, ov_core::u32 last) {
  // Runs one phase (or the pending input due for it); on failure reports it
  // and proves the world unchanged.
  auto run = [&](ov_core::u32 frame, ov_core::u32 phase, std::string& events) -> bool {
    const std::string before = image_digest(world.memory());
    const ov_core::u64 revision = world.revision();
    ov_core::Status ran;
    if (!resume.pending.empty() && resume.pending.front().phase == phase) {
      const auto out = resume.step_pending(world);
      if (!out) ran = ov_core::fail(out.error());
    } else {
      const auto out = world.frame_step(phase, resume.input, ov_core::frame::legacy_phase());
      if (out) {
        resume.input = *out;
      } else {
        ran = ov_core::fail(out.error());
      }
    }
    if (!ran) {
      const bool unchanged = image_digest(world.memory()) == before && world.revision() == revision;
      std::printf("frame %u phase %u failed revision %llu sha256 %s%s\n", frame, phase,
                  static_cast<unsigned long long>(world.revision()), image_digest(world.memory()).c_str(),
                  unchanged ? " unchanged" : " CHANGED");
      std::fprintf(stderr, "ovtool %s: frame %u phase %u: %s\n", tool, frame, phase, ran.error().display().c_str());
      return false;
    }
    const std::string kept = kept_events(world.frame_events());
    if (kept != "-") events += (events.empty() ? "" : " ") + kept;
    return true;
  };
  auto print = [&](ov_core::u32 frame, const std::string& events) {
    std::printf("frame %u revision %llu events %s sha256 %s\n", frame,
                static_cast<unsigned long long>(world.revision()), events.empty() ? "-" : events.c_str(),
                image_digest(world.memory()).c_str());
  };
  for (ov_core::u32 frame = first; frame <= last; ++frame) {
    std::string events;
    if (frame == 0) {
      if (!run(0, 1, events)) return false;
    } else if (!run(frame, 2, events) || !run(frame, 3, events)) {
      return false;
    }
    print(frame, events);
  }
  return true;
}

}  // namespace ovtool

OVTOOL_COMMAND(save,
               "save DIR --frames N OUT.ovs [--mode 0|1|2] [--stage STAGE] [--fill-byte N] [--thread-word N] "
               "[--ai-seed N]",
               "run the start phase and N frames as `step` does, then save the game to OUT.ovs", ovtool::save);
