#include "run_frames.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/file_io.hpp"
#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "input/host_input.hpp"
#include "mission/from_folder.hpp"
#include "startup_image.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "world/tick_routines.hpp"

namespace ovtool {
namespace {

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

// The input rules of the start phase's held keys: those of a step without
// messages.
constexpr ov_core::u32 kStartPhaseInput = 3;

// A copy of an image's regions (base and bytes, ascending), its buffers kept
// from one take to the next so that copying allocates nothing once warm.
class RegionCopy {
 public:
  void take(const ov_core::memory::MemoriaJogo& image) {
    const auto blocks = image.blocks();
    if (regions_.size() < blocks.size()) regions_.resize(blocks.size());
    count_ = blocks.size();
    for (std::size_t i = 0; i < count_; ++i) {
      regions_[i].first = blocks[i].first;
      regions_[i].second.assign(blocks[i].second.begin(), blocks[i].second.end());
    }
  }
  // The same regions with the same bytes: what an equal digest means.
  bool same(const ov_core::memory::MemoriaJogo& image) const {
    const auto blocks = image.blocks();
    if (blocks.size() != count_) return false;
    for (std::size_t i = 0; i < count_; ++i) {
      const auto& [base, bytes] = regions_[i];
      if (blocks[i].first != base ||
          !std::equal(bytes.begin(), bytes.end(), blocks[i].second.begin(), blocks[i].second.end())) {
        return false;
      }
    }
    return true;
  }

 private:
  std::vector<std::pair<ov_core::u32, ov_core::Bytes>> regions_;
  std::size_t count_ = 0;
};

// Whether a phase that stopped with no player at the machine plays with
// one: the same phase run again on a copy of the world with the player
// runtime attached, holding no key and giving no event (the start phase as
// the game starts a stage, in execution mode 1). The world is left as it is.
bool plays_with_the_player(const ov_core::world::World& world, const ov_core::frame::FrameInput& input,
                           ov_core::u32 phase) {
  ov_core::world::World copy = world;
  const ov_core::host_input::Record nothing;
  if (phase == 1) {
    if (copy.execution_mode() != 1 && !copy.set_execution_mode(1)) return false;
    auto declared = ov_core::host_input::declare(kStartPhaseInput, nothing);
    return declared && copy.start_phase_with_keys(input, std::move(*declared)).has_value();
  }
  auto declared = ov_core::host_input::declare(phase, nothing);
  return declared && copy.input_step(phase, input, std::move(*declared)).has_value();
}

std::optional<RunOptions> parse_options(const Args& args, bool wants_out, std::string& error) {
  Args rest;
  const auto settings = parse_boot_options(args, rest, error);
  if (!settings) return std::nullopt;
  RunOptions o;
  o.settings = *settings;
  bool frames = false;
  Args positionals;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string_view a = rest[i];
    if (a == "--stage") {
      const auto stage = take_value(rest, i, "a stage name such as MONDE01.ETA", error);
      if (!stage || !check_stage_name(a, *stage, error)) return std::nullopt;
      o.stage = std::string(*stage);
    } else if (a == "--projectiles") {
      o.projectiles = true;
    } else if (a == "--effects") {
      o.effects = true;
    } else if (a == "--events") {
      o.events = true;
    } else if (a == "--plain-rules") {
      o.plain_rules = true;
    } else if (a == "--input") {
      const auto script = take_value(rest, i, "a script", error);
      if (!script) return std::nullopt;
      o.script = read_input_script(std::string(*script), error);
      if (!o.script) return std::nullopt;
    } else if (a == "--frames" || a == "--mode" || a == "--rules" || a == "--difficulty") {
      const ov_core::u32 most = a == "--frames" ? 0xFFFFFFFF : a == "--rules" ? 3 : 2;
      const auto value = take_number(rest, i, 0, most, error);
      if (!value) return std::nullopt;
      (a == "--frames" ? o.frames : a == "--mode" ? o.mode : a == "--rules" ? o.rules : o.difficulty) = *value;
      frames = frames || a == "--frames";
    } else {
      positionals.push_back(a);
    }
  }
  if (wants_out ? !check_positionals(positionals, {"DIR", "OUT"}, error)
                : !check_positionals(positionals, {"DIR"}, error))
    return std::nullopt;
  o.dir = std::string(positionals[0]);
  if (wants_out) o.out = std::string(positionals[1]);
  if (!frames) {
    error = "--frames is missing: give the number of frames to run";
    return std::nullopt;
  }
  if (o.projectiles && o.stage.empty()) {
    error = "--projectiles needs --stage";
    return std::nullopt;
  }
  if (o.effects && o.stage.empty()) {
    error = "--effects needs --stage";
    return std::nullopt;
  }
  return o;
}

// The image `ovtool step` runs: the start-up image bound to the host, or a
// stage loaded on it, put into play.
std::optional<ov_core::memory::MemoriaJogo> booted(const RunOptions& o, std::string& error) {
  namespace ps = ov_core::play_start;
  if (!install_sound_manifest(o.dir, error)) return std::nullopt;
  if (!o.stage.empty()) {
    auto started = ps::stage(o.dir, o.stage, o.settings);
    if (!started) {
      error = started.error().message();
      return std::nullopt;
    }
    // The description file of the stage under one of the installation's folders.
    const auto described = [&](std::string_view folder) {
      const auto upper = ov_core::game_files::stage_file_name(o.stage);
      return ov_core::game_files::join(o.dir, folder, upper ? std::string_view(*upper) : std::string_view(o.stage));
    };
    if (o.projectiles) {
      // The projectiles in flight at the start, as DIR/PROJECTILES/STAGE describes them.
      const auto description = ps::projectile_file(o.dir, o.stage);
      if (!description) {
        error = "projectiles: " + description.error().message();
        return std::nullopt;
      }
      const auto planted = ps::plant(
          started->image, std::string_view(reinterpret_cast<const char*>(description->data()), description->size()));
      if (!planted) {
        error = described(ps::kProjectileFolder) + ": " + planted.error().message();
        return std::nullopt;
      }
    }
    if (o.effects) {
      // Units under lasting effects at the start, as DIR/EFFECTS/STAGE describes them.
      const auto description = ps::effect_file(o.dir, o.stage);
      if (!description) {
        error = "effects: " + description.error().message();
        return std::nullopt;
      }
      const auto planted = ps::plant_effects(
          started->image, std::string_view(reinterpret_cast<const char*>(description->data()), description->size()));
      if (!planted) {
        error = described(ps::kEffectFolder) + ": " + planted.error().message();
        return std::nullopt;
      }
    }
    return std::move(started->image);
  }
  const auto files = read_install(o.dir, error);
  if (!files) return std::nullopt;
  auto image = ps::startup(ov_core::from_folder::legacy_files(*files), o.settings);
  if (!image) {
    error = ov_core::from_folder::explain(*files, o.dir, image.error()).message();
    return std::nullopt;
  }
  return std::move(*image);
}

// The booted image, with the EVENTS host bound when asked for.
std::optional<ov_core::memory::MemoriaJogo> boot(const RunOptions& o, std::string& error) {
  namespace ps = ov_core::play_start;
  auto image = booted(o, error);
  if (!image || !o.events) return image;
  const auto file = ps::events_file(o.dir);
  if (!file) {
    error = "events: " + file.error().message();
    return std::nullopt;
  }
  if (const auto bound = ps::bind_events(*image, *file); !bound) {
    error = ov_core::game_files::join(o.dir, ov_core::game_files::kInstallFolder, ps::kEventsFile) + ": " +
            bound.error().display();
    return std::nullopt;
  }
  return image;
}

}  // namespace

std::optional<InputScript> read_input_script(const std::string& path, std::string& error, const KeyFilter& keys) {
  constexpr ov_core::u64 kScriptLimit = 16u << 20;
  const auto read = ov_common::file_io::read_regular(path, kScriptLimit);
  if (!read.ok()) {
    error = "--input " + ov_common::file_io::read_error(path, read, kScriptLimit, "an input script");
    return std::nullopt;
  }
  const std::string_view text(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size());
  auto script = parse_input_script(text, keys);
  if (!script) {
    error = "--input " + path + ":" + std::to_string(script.error().line) + ": " + script.error().text;
    return std::nullopt;
  }
  return std::move(*script);
}

std::optional<RunOptions> parse_run_options(const Args& args, bool wants_out, std::string& error) {
  return parse_options(args, wants_out, error);
}

std::optional<ov_core::world::World> start_world(const char* tool, const RunOptions& options) {
  std::string error;
  auto image = boot(options, error);
  if (!image) {
    say(tool, error);
    return std::nullopt;
  }
  auto world = ov_core::play_start::world(std::move(*image), {options.rules, options.mode, options.difficulty});
  if (!world) {
    say(tool, "world: " + world.error().display());
    return std::nullopt;
  }
  world->set_plain_rules(options.plain_rules);
  // With the events bound, the host declares the movies it can play.
  if (options.events) {
    const auto movies = read_event_movies(options.dir, error);
    if (!movies) {
      say(tool, error);
      return std::nullopt;
    }
    if (!movies->empty()) {
      if (const auto declared = world->load_event_flc(*movies); !declared) {
        say(tool, options.dir + "/" + kEventMovieFolder + ": " + declared.error().display());
        return std::nullopt;
      }
    }
  }
  return std::move(*world);
}

bool run_frames(const char* tool, ov_core::world::World& world, ov_core::save::ResumeState& resume, ov_core::u32 first,
                ov_core::u32 last, const FrameSink& sink) {
  // The image a phase starts from, to prove a failed phase left it
  // unchanged: the digest printed for the frame before when nothing ran
  // since, otherwise a copy of its regions (far cheaper than a digest).
  std::string last_digest;
  RegionCopy before;
  // Runs one phase (or the pending input due for it); on failure reports it
  // and proves the world unchanged.
  const bool prove = sink.prove_unchanged;
  // The script replayed frame after frame, each event visited once.
  std::optional<ScriptReplay> replay;
  if (sink.script != nullptr) replay.emplace(*sink.script);
  EventMoviePlayer own_host;
  EventMoviePlayer& movies = sink.movies != nullptr ? *sink.movies : own_host;
  auto run = [&](ov_core::u32 frame, ov_core::u32 phase, std::string& events) -> bool {
    const bool by_digest = !last_digest.empty();
    if (prove && !by_digest) before.take(world.memory());
    const ov_core::u64 revision = world.revision();
    ov_core::Status ran;
    // Whether the phase runs with the player at the machine (the player
    // runtime attached): with a script, from frame 1 on, and in the start
    // phase in execution mode 1.
    bool with_player = true;
    if (!resume.pending.empty() && resume.pending.front().phase == phase) {
      const auto out = resume.step_pending(world);
      if (!out) ran = ov_core::fail(out.error());
    } else if (sink.script != nullptr && phase == 1 && world.execution_mode() == 1) {
      // The game starts a stage with the player at the machine: the start
      // phase with the player runtime attached, holding no key yet.
      ov_core::host_input::Record record;
      record.flags = sink.script->capture_flags();
      auto declared = ov_core::host_input::declare(kStartPhaseInput, record);
      if (!declared) {
        ran = ov_core::fail(declared.error());
      } else if (const auto out = world.start_phase_with_keys(resume.input, std::move(*declared)); out) {
        resume.input = *out;
      } else {
        ran = ov_core::fail(out.error());
      }
    } else if (sink.script != nullptr && phase != 1) {
      // The script's input for this frame goes through the host's record and
      // its checks into the world's input step.
      const FrameHostInput given = replay->at(frame);
      auto declared = ov_core::host_input::declare(phase, given.record(phase, sink.script->capture_flags()));
      if (!declared) {
        ran = ov_core::fail(declared.error());
      } else if (const auto out = world.input_step(phase, resume.input, std::move(*declared)); out) {
        resume.input = *out;
      } else {
        ran = ov_core::fail(out.error());
      }
    } else {
      with_player = false;
      const auto out = world.frame_step(phase, resume.input, ov_core::tick_routines::legacy_phase());
      if (out) {
        resume.input = *out;
      } else {
        ran = ov_core::fail(out.error());
      }
    }
    if (!ran) {
      const std::string now = image_digest(world.memory());
      const bool unchanged =
          world.revision() == revision && (by_digest ? now == last_digest : before.same(world.memory()));
      const char* proof = !prove && !by_digest ? " unchecked" : unchanged ? " unchanged" : " CHANGED";
      std::fprintf(sink.print ? stdout : stderr, "frame %u phase %u failed revision %llu sha256 %s%s\n", frame, phase,
                   static_cast<unsigned long long>(world.revision()), now.c_str(), proof);
      std::fprintf(stderr, "ovtool %s: frame %u phase %u: %s\n", tool, frame, phase, ran.error().display().c_str());
      // A decided stage opens its result screen, which only the front end
      // plays (`ovtool shell`): the game loop has no tick to run there.
      // A stop no player's input step meets: the stage needs the player at
      // the machine, which a run without a script leaves out.
      if (!with_player && ran.error().kind() == ov_core::EngineError::Kind::UnportedCallee &&
          plays_with_the_player(world, resume.input, phase)) {
        say(tool, phase == 1 && world.execution_mode() != 1
                      ? "the stage needs the player at the machine from its start phase, which only --mode 1 runs "
                        "with the player: give --mode 1 and --input SCRIPT to play it (scripts/input/idle.txt: the "
                        "player at the machine, touching nothing)"
                      : "the stage needs the player at the machine, and a run without --input has none: give --input "
                        "SCRIPT to play it (scripts/input/idle.txt: the player at the machine, touching nothing)");
      }
      const auto screen = world.memory().u8(ov_core::memory_map::kGameMode);
      if (phase == 3 && frame > 0 && screen && *screen == ov_core::game_mode::kStageResult) {
        std::fprintf(stderr,
                     "ovtool %s: the stage was decided: its result screen opened after frame %u; the front end "
                     "plays on from there (ovtool shell)\n",
                     tool, frame - 1);
      }
      return false;
    }
    last_digest.clear();
    movies.heard(world.player_events());
    const std::string kept = kept_events(world.frame_events());
    if (kept != "-") events += (events.empty() ? "" : " ") + kept;
    return true;
  };
  auto print = [&](ov_core::u32 frame, const std::string& events) {
    if (sink.digest_every != 1 && (sink.digest_every == 0 || (frame % sink.digest_every != 0 && frame != last))) {
      if (sink.after_frame) sink.after_frame(frame);
      return !sink.go_on || sink.go_on(frame);
    }
    FrameLine line{frame, world.revision(), events.empty() ? "-" : events, image_digest(world.memory())};
    if (sink.print) {
      std::printf("frame %u revision %llu events %s sha256 %s\n", line.frame,
                  static_cast<unsigned long long>(line.revision), line.events.c_str(), line.sha256.c_str());
    }
    last_digest = line.sha256;
    if (sink.lines != nullptr) sink.lines->push_back(std::move(line));
    if (sink.after_frame) sink.after_frame(frame);
    return !sink.go_on || sink.go_on(frame);
  };
  for (ov_core::u32 frame = first; frame <= last; ++frame) {
    std::string events;
    if (frame == 0) {
      if (!run(0, 1, events)) return false;
    } else if (!run(frame, 2, events) || !run(frame, 3, events)) {
      return false;
    }
    std::vector<std::string> movie_lines;
    std::string movie_error;
    const bool hosted = movies.after_frame(world, frame, movie_lines, movie_error);
    for (const std::string& line : movie_lines) {
      if (sink.print) std::printf("%s\n", line.c_str());
    }
    if (!hosted) {
      std::fprintf(stderr, "ovtool %s: frame %u: %s\n", tool, frame, movie_error.c_str());
      return false;
    }
    if (!print(frame, events)) return false;
  }
  return true;
}

}  // namespace ovtool
