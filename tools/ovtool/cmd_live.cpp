// ovtool live DIR (--stage STAGE | --menu | --native) ...: runs the
// application's live session headless. A stage of DIR's legacy files, or DIR
// as a native data directory, plays on the game window's own loop stepped
// frame by frame (Ostvar/game/stepped_game.hpp): the session is made, its
// execution mode chosen once, sound capture turned on, then the loop
// advances one frame at a time: the first runs the load phase with the keys
// held, each later one draws the frame into the session's surface and
// palette and runs the input and game phases with the input queued for that
// frame. An input script's events are handed to the session as the game
// view hands the player's events, one frame ahead of their frame. The
// screens the world asks for over play are left to --menu, which runs the
// legacy main menu's frames (live_menu.hpp).
//
// --random-input SEED plays the stage (or the main menu) with a seeded
// random player's input instead of a script's (random_input.hpp): the keys
// it presses are those the key bindings give the legacy game, and the
// screens the world asks for over play (the pause menu Escape opens, the
// stage result, the menus behind them) open and take its input, as in the
// game window. Each frame's events are printed before it. Its saved games
// go to a fresh temporary folder unless --saves names one, so the same seed
// plays the same game.
//
// Prints per frame the frame number, the world's image digest (the same
// digest `ovtool step` prints) and the surface's digest; every K frames the
// status record as one line of JSON; with --sounds every sound event of the
// frame. A stop of the session prints its message and exits with its code.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ostvar/game/stepped_game.hpp"
#include "Ostvar/input/key_bindings.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/game_keys.hpp"
#include "Ostvar/session/session.hpp"
#include "Ostvar/session/session_creation.hpp"
#include "bridge/events_mapping.hpp"
#include "bridge/live_session.hpp"
#include "command.hpp"
#include "common/front_end_screens.hpp"
#include "common/sha256.hpp"
#include "data/game_files.hpp"
#include "headless_session.hpp"
#include "live_menu.hpp"
#include "ovtool_support/frame_lines.hpp"
#include "ovtool_support/input_script.hpp"
#include "ovtool_support/live_audio.hpp"
#include "ovtool_support/proof_recording.hpp"
#include "ovtool_support/random_input.hpp"
#include "ovtool_support/run_frames.hpp"
#include "ovtool_support/startup_image.hpp"

namespace ovtool {
namespace {

constexpr const char* kLiveUsage =
    "usage: ovtool live DIR (--stage STAGE | --menu | --native) [--difficulty 0|1|2] [--rules 0-3] [--input SCRIPT] "
    "[--random-input SEED] [--frames N] [--status-every K] [--mode play|neither|validation] [--validation] "
    "[--sounds] [--audio-out OUT.wav] [--save-at F FILE] [--load FILE] [--saves SAVEDIR] [--png-dir PNGDIR]\n";

using ostvar::session::ExecutionMode;
using ostvar::session::Session;
constexpr ExecutionMode kPlay = ExecutionMode::play, kValidation = ExecutionMode::validation,
                        kNeither = ExecutionMode::neither;

enum class Boot { None, Stage, Menu, Native };

struct LiveOptions {
  std::string dir;
  Boot boot = Boot::None;
  std::string stage;
  ov_core::u32 difficulty = 1;
  ov_core::u32 rules = 0;
  ov_core::u32 frames = 0;
  ov_core::u32 status_every = 0;
  std::optional<ExecutionMode> mode;  // kPlay unless given
  bool sounds = false;
  std::optional<InputScript> script;
  std::optional<ov_core::u32> random_seed;  // the random player's
  std::optional<ov_core::u32> save_at;      // saves into save_file after this frame
  std::string save_file;
  std::string load_file;  // loaded before the first frame
  std::string saves;      // the save folder of the legacy lists (--menu)
  std::string pictures;   // where the screens' pictures go (--menu)
};

// Sets the execution mode once; false with the reason when another was given.
bool set_mode(LiveOptions& o, ExecutionMode mode, std::string& error) {
  if (o.mode && *o.mode != mode) {
    error = "give one execution mode (--mode, --validation)";
    return false;
  }
  o.mode = mode;
  return true;
}

// A folder made fresh under the system's temporary folder, removed with
// everything in it when the run ends.
class TemporaryFolder {
 public:
  TemporaryFolder(const char* prefix, std::string& error) {
    std::error_code failed;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failed);
    if (failed) {
      error = "no temporary folder: " + failed.message();
      return;
    }
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error = pattern + ": " + std::strerror(errno);
      return;
    }
    path_ = std::move(pattern);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Whether the run goes through the screens the world opens (live_menu.hpp).
bool screens(const LiveOptions& o) { return o.boot == Boot::Menu || o.random_seed.has_value(); }

std::optional<LiveOptions> parse(const Args& args, std::string& error) {
  LiveOptions o;
  Args positionals;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--menu" || a == "--native" || a == "--stage") {
      if (o.boot != Boot::None) {
        error = "give one of --stage, --menu and --native";
        return std::nullopt;
      }
      o.boot = a == "--menu" ? Boot::Menu : a == "--native" ? Boot::Native : Boot::Stage;
      if (o.boot != Boot::Stage) continue;
      // Only a stage file of the installation's WORLD folder; never a path.
      const auto stage = take_value(args, i, "a stage name such as MONDE01.ETA", error);
      const auto file = stage ? stage_file(a, *stage, error) : std::nullopt;
      if (!file) return std::nullopt;
      o.stage = *file;  // as the WORLD folder holds it, whatever the case given
    } else if (a == "--validation") {
      if (!set_mode(o, kValidation, error)) return std::nullopt;
    } else if (a == "--mode") {
      const std::string_view m = i + 1 < args.size() ? args[i + 1] : std::string_view();
      if (m != "play" && m != "neither" && m != "validation") {
        error = "--mode needs play, neither or validation";
        return std::nullopt;
      }
      ++i;
      if (!set_mode(o, m == "play" ? kPlay : m == "neither" ? kNeither : kValidation, error)) return std::nullopt;
    } else if (a == "--saves" || a == "--png-dir") {
      const auto folder = take_value(args, i, "a folder", error);
      if (!folder) return std::nullopt;
      (a == "--saves" ? o.saves : o.pictures) = std::string(*folder);
    } else if (a == "--sounds") {
      o.sounds = true;
    } else if (a == "--input") {
      const auto script = take_value(args, i, "a script", error);
      if (!script) return std::nullopt;
      // Only keys the live game takes: another is refused with its line now,
      // not at its frame.
      o.script =
          read_input_script(std::string(*script), error, KeyFilter{ostvar::session::game_takes_key, "the live game"});
      if (!o.script) return std::nullopt;
    } else if (a == "--random-input") {
      o.random_seed = take_number(args, i, 0, 0xFFFFFFFF, error);
      if (!o.random_seed) return std::nullopt;
    } else if (a == "--save-at") {
      // The frame, then the file saved after it.
      const auto frame = take_number(args, i, 0, 0xFFFFFFFF, error);
      const auto file = frame ? take_value(args, i, "a frame and a file", error, a) : std::nullopt;
      if (!file) return std::nullopt;
      o.save_at = *frame;
      o.save_file = std::string(*file);
    } else if (a == "--load") {
      const auto file = take_value(args, i, "a saved game", error);
      if (!file) return std::nullopt;
      o.load_file = std::string(*file);
    } else if (a == "--frames" || a == "--status-every" || a == "--difficulty" || a == "--rules") {
      const ov_core::u32 most = a == "--difficulty" ? 2 : a == "--rules" ? 3 : 0xFFFFFFFF;
      const auto value = take_number(args, i, 0, most, error);
      if (!value) return std::nullopt;
      (a == "--frames"         ? o.frames
       : a == "--status-every" ? o.status_every
       : a == "--difficulty"   ? o.difficulty
                               : o.rules) = *value;
    } else {
      positionals.push_back(a);
    }
  }
  if (!check_positionals(positionals, {"DIR"}, error)) return std::nullopt;
  o.dir = std::string(positionals[0]);
  if (o.boot == Boot::None) {
    error = "give one of --stage STAGE, --menu and --native";
    return std::nullopt;
  }
  if (o.random_seed && (o.script || o.boot == Boot::Native || !o.load_file.empty() || o.save_at)) {
    error =
        "--random-input plays a stage or the main menu with its own input (not with --input, --native, --load "
        "or --save-at)";
    return std::nullopt;
  }
  if (o.save_at && *o.save_at > o.frames) {
    error = "--save-at " + std::to_string(*o.save_at) + " comes after the last frame (--frames " +
            std::to_string(o.frames) + "): nothing would be saved";
    return std::nullopt;
  }
  if (!screens(o) && (!o.saves.empty() || !o.pictures.empty())) {
    error = "--saves and --png-dir serve the front end's screens (--menu, --random-input)";
    return std::nullopt;
  }
  // The pictures' folder is a folder, a link to one or a name where nothing
  // stands yet. (A save folder that cannot be written into is the saves'
  // own failure, said when a save is asked for, and play goes on.)
  if (!o.pictures.empty() && !check_folder_to_write("--png-dir", o.pictures, error)) return std::nullopt;
  if (screens(o) && o.mode.value_or(kPlay) != kPlay) {
    error = o.boot == Boot::Menu ? "the main menu's session only plays (--mode play)"
                                 : "the random player's session only plays (--mode play)";
    return std::nullopt;
  }
  return o;
}

nlohmann::json status_json(const ostvar::session::Status& st, ov_core::u32 frame) {
  return nlohmann::json{{"frame", frame},
                        {"world", st.world},
                        {"generation", st.generation},
                        {"frames", st.frames},
                        {"surfaces_equal", st.surfaces_equal},
                        {"phases_equal", st.phases_equal},
                        {"checkpoints_equal", st.checkpoints_equal},
                        {"logic_ns", st.logic_ns},
                        {"render_ns", st.render_ns},
                        {"proof_ns", st.proof_ns},
                        {"phase_index", st.phase_index},
                        {"disposition", st.disposition},
                        {"stopped", static_cast<ov_core::u32>(st.engine_stopped ? 1 : 0)},
                        {"stop_phase", st.stop_phase},
                        {"counter", st.counter},
                        // The record's digests as the tool has always printed them: the
                        // SHA-256 of each digest's 32 bytes.
                        {"state_sha", ov_common::sha256::hex_of(st.state_sha)},
                        {"surface_sha", ov_common::sha256::hex_of(st.surface_sha)},
                        {"message", st.message}};
}

void print_sound(const ov_bridge::SoundEvent& e) {
  if (e.kind == 0) {
    std::printf("sound marker frame %u\n", e.frame);
    return;
  }
  std::printf("sound kind %u frame %u phase %u site 0x%x eax 0x%x edx 0x%x ebx 0x%x ecx 0x%x", e.kind, e.frame, e.phase,
              e.site, e.eax, e.edx, e.ebx, e.ecx);
  if (e.has_volume != 0) std::printf(" volume %d", static_cast<int>(e.volume));
  std::printf("\n");
}

void print_sounds(Session& live) {
  ov_bridge::SoundEvent events[256];
  for (;;) {
    const ov_bridge::u32 n = live.sound_events(events, 256);
    for (ov_bridge::u32 i = 0; i < n; ++i) print_sound(events[i]);
    if (n < 256) return;
  }
}

// The sessions of `live --stage` and `live --native`: DIR's legacy files or
// DIR itself, opened through the bridge.
class ToolSessions final : public ostvar::session::SessionMaker {
 public:
  ToolSessions(ostvar::session::SessionKind kind, std::string dir, ostvar::session::CampaignSelection selection)
      : kind_(kind), dir_(std::move(dir)), selection_(std::move(selection)) {}
  ostvar::session::Created make(const ostvar::session::SessionRequest& request) override {
    (void)request;
    std::string error;
    ostvar::session::Created made;
    made.session = ostvar::session::open_session(kind_, dir_, selection_, ov_bridge::kEventsMapping, error);
    if (made.session == nullptr) made.error = ostvar::session::CreateError{"LiveSession", error};
    return made;
  }

 private:
  ostvar::session::SessionKind kind_;
  std::string dir_;
  ostvar::session::CampaignSelection selection_;
};

int live(const Args& all) {
  std::string error;
  Args args = all;
  std::string audio_out;
  const auto o = take_audio_out(args, audio_out, error) ? parse(args, error) : std::nullopt;
  if (!o) return refuse("live", error, kLiveUsage);
  if (o->random_seed && !audio_out.empty())
    return refuse("live", "--random-input plays without --audio-out", kLiveUsage);
  Session::set_default_rules(o->rules);
  // A stage that is not there is named by the file looked for.
  if (const auto name = ov_core::game_files::stage_file_name(o->stage); o->boot == Boot::Stage && name) {
    if (const auto stage = ov_core::game_files::read_file(ov_core::game_files::join(o->dir, "WORLD", *name)); !stage) {
      say("live", stage.error().message());
      return 1;
    }
  }
  // Every session reads the installation's render and sound manifests, as
  // the application installs them before a session starts.
  if ((o->boot == Boot::Native || ov_bridge::mission_name_valid(o->boot == Boot::Stage ? o->stage.c_str() : "MENU")) &&
      !proof_recording::install_manifests(o->dir, error)) {
    say("live", error);
    return 1;
  }
  using ostvar::session::SessionKind;
  const SessionKind kind = o->boot == Boot::Stage  ? SessionKind::mission
                           : o->boot == Boot::Menu ? SessionKind::menu
                                                   : SessionKind::native;
  const ostvar::session::CampaignSelection selection{o->boot == Boot::Menu ? "MENU" : o->stage, o->difficulty};
  std::optional<HeadlessSession> menu;
  std::optional<ToolSessions> maker;
  std::optional<ostvar::game::SteppedGame> stepped;
  if (screens(*o)) {
    menu.emplace();
    menu->live.replace(ostvar::session::open_session(kind, o->dir, selection, ov_bridge::kEventsMapping, error));
  } else {
    maker.emplace(kind, o->dir, selection);
    ostvar::game::LiveGame::Setup setup;
    setup.data_folder = o->dir;
    setup.events_mapping = ov_bridge::kEventsMapping;
    setup.selection = selection;
    setup.maker = &*maker;
    setup.open_world_screens = false;
    stepped.emplace(std::move(setup));
    stepped->game().perform(ostvar::session::Command::reset);
    stepped->settle();
    error = stepped->session().stop_reason().value_or("");
  }
  Session& live = menu ? menu->live : stepped->session();
  if (!live.open()) {
    say("live", error);
    return 1;
  }
  std::unique_ptr<LiveRecording> audio;
  if (!audio_out.empty()) {
    audio = std::make_unique<LiveRecording>(o->dir);
    if (const std::string why = o->mode == kValidation
                                    ? "--audio-out needs the sound capture, which --validation leaves off"
                                    : audio->unavailable();
        !why.empty()) {
      say("live", why);
      return 1;
    }
  }
  if (screens(*o)) {
    // The main menu opens painted over its picture; its frames are the
    // front end's own.
    if (o->boot == Boot::Menu) std::printf("main menu open, surface %s\n", surface_hex(live).c_str());
    MenuPort host;
    // The save folder lies beside the pictures, or in the current folder.
    host.saves = !o->saves.empty() ? o->saves
                 : !o->pictures.empty()
                     ? (std::filesystem::path(o->pictures) / ".." / "saves").lexically_normal().string()
                     : std::string("saves");
    host.pictures = o->pictures;
    std::error_code made;
    if (!host.pictures.empty() && (std::filesystem::create_directories(host.pictures, made), made)) {
      say("live", host.pictures + ": " + made.message());
      return 1;
    }
    host.reopen = [&](std::string& why) {
      return ostvar::session::open_session(SessionKind::menu, o->dir, selection, ov_bridge::kEventsMapping, why);
    };
    if (o->save_at) {
      host.save_at = *o->save_at;
      host.save_file = o->save_file;
    }
    host.load_file = o->load_file;
    host.data_folder = o->dir;
    std::optional<RandomInput> random;
    std::optional<TemporaryFolder> saves;
    if (o->random_seed) {
      std::vector<ov_core::u32> keys;
      for (const auto action : ostvar::input::kAllActions) {
        if (const auto key = ostvar::input::virtual_key(action)) keys.push_back(static_cast<ov_core::u32>(*key));
      }
      random.emplace(*o->random_seed, std::move(keys));
      host.random = &*random;
      if (o->saves.empty()) {
        saves.emplace("ovtool-saves", error);
        if (!saves->made()) {
          say("live", error);
          return 1;
        }
        host.saves = saves->path();
      }
    }
    return run_menu_frames(live, o->script, o->frames, host);
  }
  const auto stopped = [&](int rc) {
    const std::string message = live.status().message;
    if (audio) (void)finish_recording(*audio, audio_out);
    std::fflush(stdout);
    say("live", message.empty() ? std::string("refused") : message);
    return rc;
  };
  const ExecutionMode mode = o->mode.value_or(kPlay);
  if (const auto set = live.set_execution_mode(mode); !set) {
    if (mode != kPlay && live.status().message.empty()) {
      // A mission session has its texts loaded: it only plays.
      std::fprintf(stderr, "ovtool live: --mode %s needs a native data directory (--native); a stage only plays\n",
                   mode == kValidation ? "validation" : "neither");
      return set.error().code;
    }
    return stopped(set.error().code);
  }
  if (mode != kValidation) {
    if (const auto captured = live.capture_sound(); !captured) return stopped(captured.error().code);
  }
  ov_core::u32 first = 0;
  if (!o->load_file.empty()) {
    // The saved game and its companion replace the stage; the frames go on
    // from the saved one.
    ostvar::session::Answer<> loaded = live.load(o->load_file);
    if (loaded) loaded = live.resume_loaded();
    if (!loaded) {
      say("live", loaded.error().text + " (" + std::to_string(loaded.error().code) + ")");
      return 1;
    }
    first = static_cast<ov_core::u32>(live.frames()) + 1;
    std::printf("loaded %s at frame %u\n", o->load_file.c_str(), first - 1);
    if (o->save_at && *o->save_at < first) {
      std::fflush(stdout);
      std::fprintf(stderr,
                   "ovtool live: --save-at %u comes before frame %u, the first after the loaded game's: "
                   "nothing would be saved\n",
                   *o->save_at, first);
      return 2;
    }
  }
  const auto take_sounds = [&](ov_bridge::SoundEvent* out, ov_core::u32 max) { return live.sound_events(out, max); };
  stepped->game().perform(ostvar::session::Command::play);
  // The menu the world opened over play (Escape's pause menu), and the first
  // frame it stood open: the run goes on paused, and its last line says so.
  std::uint32_t over_play = 0;
  ov_core::u32 over_play_since = 0;
  for (ov_core::u32 frame = first; frame <= o->frames; ++frame) {
    // The game view hands over a frame's events while the frame before it runs.
    if (o->script && frame >= 1) {
      if (const int rc = hand_to_session(live, *o->script, frame); rc != 0) {
        if (live.status().message == "MacInputQueueCapacityExceeded") {
          // The session stops with its code word; the script's author reads
          // what it means.
          const auto events = o->script->frames.find(frame);
          std::fprintf(stderr,
                       "ovtool live: frame %u of the script hands the session %zu events, more than its input queue "
                       "holds (%u records, a click taking two); spread them over more frames\n",
                       frame, events == o->script->frames.end() ? std::size_t{0} : events->second.size(),
                       ov_bridge::kInputQueueCapacity);
        }
        return stopped(rc);
      }
    }
    const std::optional<ostvar::session::Answer<>> advanced = stepped->frame();
    if (!advanced) {
      // The loop stopped without a frame: the session says why.
      if (audio) (void)finish_recording(*audio, audio_out);
      std::fflush(stdout);
      const std::string why = live.stop_reason().value_or(live.status().message);
      say("live", why.empty() ? std::string("the game stopped") : why);
      return 1;
    }
    if (!*advanced) return stopped(advanced->error().code);
    const auto image = live.image_digest();
    std::printf("frame %u sha256 %s surface %s\n", frame, image ? ov_common::sha256::hex(*image).c_str() : "-",
                surface_hex(live).c_str());
    const std::uint32_t screen =
        ov_common::screen_number(live.campaign_screen().value_or(ov_common::FrontEndScreen::None));
    if (menu_line(screen, frame).empty()) {
      over_play = 0;
    } else if (over_play != screen) {
      over_play = screen;
      over_play_since = frame;
    }
    if (audio)
      audio->after_advance(take_sounds, frame, o->sounds ? print_sound : nullptr);
    else if (o->sounds)
      print_sounds(live);
    if (o->status_every != 0 && (frame % o->status_every == 0 || frame == o->frames))
      std::printf("%s\n", status_json(live.status(), frame).dump().c_str());
    if (o->save_at && *o->save_at == frame) {
      if (const auto saved = live.save(o->save_file); !saved) {
        std::fflush(stdout);
        say("live", saved.error().text + " (" + std::to_string(saved.error().code) + ")");
        return 1;
      }
      std::printf("frame %u saved %s\n", frame, o->save_file.c_str());
    }
  }
  const bool recorded = !audio || finish_recording(*audio, audio_out);
  if (const std::string standing = menu_line(over_play, over_play_since); !standing.empty())
    std::printf("%s\n", standing.c_str());
  return recorded ? 0 : 1;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(
    live,
    "live DIR (--stage STAGE | --menu | --native) [--difficulty 0|1|2] [--rules 0-3] [--input SCRIPT] "
    "[--random-input SEED] [--frames N] [--status-every K] [--mode play|neither|validation] [--validation] [--sounds] "
    "[--audio-out OUT.wav] "
    "[--save-at F FILE] [--load FILE] [--saves SAVEDIR] [--png-dir PNGDIR]",
    "run a live session through the host bridge as the game window does: one stage of DIR's legacy files, "
    "the legacy main menu, or DIR as a native data directory; each frame drawn into the session's surface, "
    "SCRIPT's events queued for their frames; prints per frame the image and surface digests, the status "
    "record as JSON every K frames, and with --sounds the captured sound events; --mode chooses play (the "
    "default), neither (the first 128 frames without host input) or validation (--validation), which proves "
    "states and surfaces against DIR's proof tables; the menu's save and load lists show SAVEDIR's "
    "posicao-N.ovs (default: saves beside PNGDIR, else ./saves) and save and load there, and --png-dir writes "
    "the picture of each new screen; --audio-out records the sound effects from DIR/audio "
    "into OUT.wav; --save-at saves the game with its view companion after frame F, --load goes on from a saved "
    "game; --random-input plays the stage or the menu with a seeded random player (clicks and drags on the map, "
    "the panel and the minimap, the keys the key bindings give the game, the pause menu Escape opens and the "
    "menus behind it), printing each frame's events; its saves go to a fresh temporary folder unless --saves "
    "names one, so that a seed always plays the same game",
    ovtool::live, "ovtool live cd --stage MONDE04.ETA --frames 30");
