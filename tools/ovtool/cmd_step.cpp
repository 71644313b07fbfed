// ovtool step DIR --frames N [--mode 0|1|2]: boots the CD folder's start-up
// image into play and runs the legacy main loop on it: the start phase, then N
// frames of the loop between frames and the game tick. Prints per frame the
// world's revision, the boundary events it kept and the image's digest.
#include <cstdio>
#include <string>

#include "command.hpp"
#include "frame/frame.hpp"
#include "frame/frame_tick.hpp"
#include "stage_image.hpp"
#include "startup_image.hpp"
#include "state/world.hpp"
#include "support/synthetic_cd_tick.hpp"

namespace ovtool {
namespace {

constexpr const char* kUsage =
    "usage: ovtool step DIR --frames N [--mode 0|1|2] [--stage STAGE] [--fill-byte N] [--thread-word N] "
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
    } else {
      error = "unexpected argument " + std::string(a);
      return std::nullopt;
    }
  }
  if (o.dir.empty() || !frames) return std::nullopt;
  return o;
}

// The image the frames run on: the start-up image bound to the host, or a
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

int step(const Args& args) {
  std::string error;
  const auto options = parse(args, error);
  if (!options) {
    if (!error.empty()) std::fprintf(stderr, "ovtool step: %s\n", error.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto image = boot(*options, error);
  if (!image) {
    std::fprintf(stderr, "ovtool step: %s\n", error.c_str());
    return 1;
  }
  auto world = ov_core::state::World::load(std::move(*image), ov_core::state::Clock{0, 0, kTickRate});
  if (!world) {
    std::fprintf(stderr, "ovtool step: world: %s\n", world.error().display().c_str());
    return 1;
  }
  if (const auto set = world->set_execution_mode(options->mode); !set) {
    std::fprintf(stderr, "ovtool step: mode %u: %s\n", options->mode, set.error().display().c_str());
    return 1;
  }

  ov_core::frame::FrameInput input = ov_test::synthetic_frame_input();
  // Runs one phase; on failure reports it and proves the world unchanged.
  auto run = [&](ov_core::u32 frame, ov_core::u32 phase, std::string& events) -> bool {
    const std::string before = image_digest(world->memory());
    const ov_core::u64 revision = world->revision();
    const auto out = world->frame_step(phase, input, ov_core::frame::legacy_phase());
    if (!out) {
      const bool unchanged = image_digest(world->memory()) == before && world->revision() == revision;
      std::printf("frame %u phase %u failed revision %llu sha256 %s%s\n", frame, phase,
                  static_cast<unsigned long long>(world->revision()), image_digest(world->memory()).c_str(),
                  unchanged ? " unchanged" : " CHANGED");
      std::fprintf(stderr, "ovtool step: frame %u phase %u: %s\n", frame, phase, out.error().display().c_str());
      return false;
    }
    input = *out;
    const std::string kept = kept_events(world->frame_events());
    if (kept != "-") events += (events.empty() ? "" : " ") + kept;
    return true;
  };
  auto print = [&](ov_core::u32 frame, const std::string& events) {
    std::printf("frame %u revision %llu events %s sha256 %s\n", frame,
                static_cast<unsigned long long>(world->revision()), events.empty() ? "-" : events.c_str(),
                image_digest(world->memory()).c_str());
  };

  // Frame 0 starts the stage; every later frame is the loop between frames
  // and one game tick.
  std::string events;
  if (!run(0, 1, events)) return 1;
  print(0, events);
  for (ov_core::u32 frame = 1; frame <= options->frames; ++frame) {
    events.clear();
    if (!run(frame, 2, events) || !run(frame, 3, events)) return 1;
    print(frame, events);
  }
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(
    step, "step DIR --frames N [--mode 0|1|2] [--stage STAGE] [--fill-byte N] [--thread-word N] [--ai-seed N]",
    "boot DIR's start-up image (or STAGE loaded) into play and run the start phase and N frames; print revision, kept "
    "boundary events and SHA-256 per frame",
    ovtool::step);
