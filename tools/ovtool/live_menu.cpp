#include "live_menu.hpp"

#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/movies/game_movies.hpp"
#include "Ostvar/session/session.hpp"
#include "bridge/campaign_flow.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/options_screen.hpp"
#include "bridge/saved_games.hpp"
#include "bridge/slot_table.hpp"
#include "common/bytes.hpp"
#include "common/front_end_screens.hpp"
#include "headless_session.hpp"
#include "ovtool_support/arguments.hpp"
#include "png_file.hpp"
#include "state/memory_map.hpp"

namespace ovtool {

using ov_common::FrontEndScreen;

namespace {

using ostvar::session::Session;
using ov_core::u32;

// The front end's requests the window serves (the kind word of its event).
enum Request : u32 {
  kShowScreen = 1,
  kMenuRequest = 2,
  kStartStage = 3,
  kNextBriefing = 4,
  kResume = 5,
  kShowKeepingMovie = 6,
  kIntroductionMovie = 7,
  kCredits = 8,
  kNetworkGame = 9,
  kQuit = 10,
  kDefeatMovie = 11,
  kLoadSlot = 12,
  kSaveSlot = 13,
  kCampaignEndMovie = 14,
};

// What the options screen reports of an input (its event's kind).
enum OptionsEvent : u32 { kOptionsOpened = 1, kOptionsChanged = 2, kOptionsClosed = 4 };
// The options screen's game speed 1x, and its rows: every one but
// "configure keys", whose key editor is the window's.
constexpr u32 kNormalSpeed = 1;
constexpr u32 kOptionsRows = 0x1D;

// The milliseconds a frame of the run lasts on the credits' clock.
constexpr u32 kFrameMilliseconds = 33;

// What a frame leaves the run with.
enum class Next { Go, Reopen, Quit, Fail };

// The front-end inputs of one frame's script events, as the game window
// sends them: a press and a release each as an input of its own where it
// happened, the left button held from its press to its release (a click is
// the release of a held button), a key on its press; the pointer's moves
// ride on the next input, or on the frame's own one. Each input carries the
// frame's counters; `held` goes on from frame to frame.
struct FrameInput {
  OvShellInput input{};
  u32 options_keys = 0;  // the options screen's keys (Left and Right lower and raise its values)
};

std::vector<FrameInput> frame_inputs(const OvShellInput& last, const std::vector<ScriptEvent>& events, bool& held) {
  std::vector<FrameInput> out;
  OvShellInput at = last;
  at.flags = 0;
  at.left_down = at.left_up = at.double_click = 0;
  bool moved = false;
  const auto send = [&](OvShellInput in, u32 options_keys) {
    out.push_back({in, options_keys});
    moved = false;
  };
  for (const ScriptEvent& e : events) {
    using K = ScriptEvent::Kind;
    OvShellInput in = at;
    switch (e.kind) {
      case K::Move:
        at.x = e.x;
        at.y = e.y;
        moved = true;
        continue;
      case K::LeftDown:
      case K::LeftDouble:
        at.x = in.x = e.x;
        at.y = in.y = e.y;
        held = true;
        in.left_down = 1;
        in.double_click = e.kind == K::LeftDouble ? 1 : 0;
        send(in, 0);
        continue;
      case K::LeftUp:
        at.x = in.x = e.x;
        at.y = in.y = e.y;
        in.left_down = in.left_up = held ? 1 : 0;
        held = false;
        send(in, 0);
        continue;
      case K::KeyDown:
        in.left_down = held ? 1 : 0;
        in.flags = Session::key_flag(e.key);
        send(in, in.flags != 0 ? in.flags : Session::options_key_flag(e.key));
        continue;
      default:
        continue;
    }
  }
  if (out.empty() || moved) {
    OvShellInput in = at;
    in.left_down = held ? 1 : 0;
    send(in, 0);
  }
  return out;
}

Next refused(const Session& s, const char* what) {
  const std::string error = s.error_text();
  std::fflush(stdout);
  say("live", std::string(what) + (!error.empty() ? ": " : "") + error);
  return Next::Fail;
}

std::string surface_of(const Session& s) { return surface_hex(s); }

// The run's state between frames.
struct Run {
  explicit Run(const MenuPort& h) : host(h) {}
  const MenuPort& host;
  OvShellInput last{};
  bool held = false;                               // the left button is down on the screen
  u32 pictured = std::numeric_limits<u32>::max();  // the screen of the last picture written (0 play)
  std::optional<ov_media::flc::Decoder> credits;   // the credits movie, while its screen is open
  u32 credits_elapsed = 0;                         // milliseconds since its last frame was shown
};

// Writes the session's picture when the screen shown is not the one last
// written; false with the reason on stderr when the file cannot be written.
bool picture(const Session& s, u32 frame, Run& run) {
  const u32 screen = ov_common::screen_number(s.front_end_screen());
  if (run.host.pictures.empty() || screen == run.pictured) return true;
  run.pictured = screen;
  char name[40];
  if (screen != 0)
    std::snprintf(name, sizeof name, "%04u-screen-%02u.png", frame, screen);
  else
    std::snprintf(name, sizeof name, "%04u-play.png", frame);
  const std::string path = run.host.pictures + "/" + name;
  const auto shown = s.picture();
  const std::string why = !shown ? std::string("no picture")
                                 : write_indexed_png(path, ov_bridge::kSurfaceWidth, ov_bridge::kSurfaceHeight,
                                                     shown->pixels, shown->palette);
  if (!why.empty()) {
    std::fflush(stdout);
    say("live", path + ": " + why);
    return false;
  }
  std::printf("frame %u picture %s\n", frame, path.c_str());
  return true;
}

// Hands the session the save folder's slots, as the window does before a
// screen that may be a slot list.
bool publish_slots(Session& s, const MenuPort& host) {
  const auto table = ov_bridge::front_end_slot_table(host.saves);
  return s.publish_slots(table.data(), static_cast<u32>(table.size())).has_value();
}

// The saved game of the slot a list chose (0 to 9); "" for another slot.
std::string slot_path(const MenuPort& host, u32 slot) {
  if (slot >= ov_bridge::kNamedPositions) return {};
  return host.saves + "/" + ov_bridge::position_file_name(slot + 1);
}

// Request 12: the saved game of the slot loaded, and a game saved at the
// pause menu taken back to play through its "Voltar ao jogo". A game that
// cannot be loaded is reported and the main menu opens anew.
Next load_slot(Session& s, u32 frame, u32 slot, const MenuPort& host) {
  const std::string path = slot_path(host, slot);
  if (path.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "ovtool live: the load list asks for slot %u, outside 0 to 9\n", slot);
    return Next::Fail;
  }
  if (const auto loaded = s.load(path); !loaded) {
    std::printf("frame %u Não foi possível carregar a partida: %s (%d)\n", frame, loaded.error().text.c_str(),
                loaded.error().code);
    return Next::Reopen;
  }
  if (!s.resume_loaded()) return refused(s, "Retomada da partida carregada");
  std::printf("frame %u Partida carregada %s, counter %u, surface %s\n", frame, path.c_str(), s.status().counter,
              surface_of(s).c_str());
  return Next::Go;
}

// Request 13: the paused game saved into the slot through a save job
// committed at once (the window commits it on its save queue), and play
// resumed.
Next save_slot(Session& s, u32 frame, u32 slot, const MenuPort& host) {
  const std::string path = slot_path(host, slot);
  if (path.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "ovtool live: the save list asks for slot %u, outside 0 to 9\n", slot);
    return Next::Fail;
  }
  std::error_code ignored;  // a folder that cannot be made fails the save below
  std::filesystem::create_directories(host.saves, ignored);
  ostvar::session::Answer<ostvar::session::SlotSave> begun = s.begin_slot_save(path);
  if (!begun) return refused(s, "the paused game cannot go on after the save");
  std::optional<std::string> error;
  if (begun->refused) {
    error = begun->refused->text;
  } else if (const auto written = begun->job.commit(); !written) {
    error = written.error().text;
  }
  if (error)
    std::printf("frame %u Não foi possível salvar a partida: %s\n", frame, error->c_str());
  else
    std::printf("frame %u Partida salva %s\n", frame, path.c_str());
  std::printf("frame %u back in play, surface %s\n", frame, surface_of(s).c_str());
  return Next::Go;
}

// Serves the request of the event just taken.
Next serve(Session& s, u32 frame, const OvShellEvent& event, Run& run) {
  const MenuPort& host = run.host;
  std::printf("frame %u request %u value %u\n", frame, event.kind, event.value);
  switch (event.kind) {
    case kShowScreen:
    case kShowKeepingMovie:
      if (!publish_slots(s, host)) return refused(s, "the save slots cannot be handed over");
      return !s.show_screen() ? refused(s, "the screen cannot be shown") : Next::Go;
    case kCredits: {
      ostvar::movies::CreditsMovie opened = ostvar::movies::open_credits_movie(host.data_folder);
      if (!opened.error.empty()) {
        std::fflush(stdout);
        say("live", opened.error);
        return Next::Fail;
      }
      run.credits = std::move(opened.movie);
      run.credits_elapsed = 0;
      return !s.show_screen() ? refused(s, "the screen cannot be shown") : Next::Go;
    }
    case kMenuRequest:
      if (!publish_slots(s, host)) return refused(s, "the save slots cannot be handed over");
      return !s.request_screen() ? refused(s, "the menu request cannot be served") : Next::Go;
    case kStartStage: {
      if (!s.load_stage()) return refused(s, "the stage cannot start");
      if (!s.read_selection()) s.selection() = {"", 0};
      std::printf("frame %u stage %s in play at difficulty %u, surface %s\n", frame, s.selection().mission.c_str(),
                  s.selection().difficulty, surface_of(s).c_str());
      return Next::Go;
    }
    case kNextBriefing:
      return !s.prepare_briefing() ? refused(s, "the next briefing cannot be prepared") : Next::Go;
    case kResume:
      if (!s.request_screen()) return refused(s, "the paused game cannot go on");
      std::printf("frame %u back in play, surface %s\n", frame, surface_of(s).c_str());
      return Next::Go;
    case kIntroductionMovie:
    case kDefeatMovie:
    case kCampaignEndMovie:
      // The movie itself is the application's; here it ends at once.
      return !s.finish_movie(1) ? refused(s, "the screen after the movie cannot open") : Next::Go;
    case kNetworkGame:
      std::printf("frame %u O jogo em rede não faz parte desta versão. O menu principal será reaberto do início.\n",
                  frame);
      return Next::Reopen;
    case kQuit:
      std::printf("frame %u quit\n", frame);
      return Next::Quit;
    case kLoadSlot:
      return load_slot(s, frame, event.extra, host);
    case kSaveSlot:
      return save_slot(s, frame, event.extra, host);
    default:
      std::fflush(stdout);
      std::fprintf(stderr, "ovtool live: Pedido da tela original ainda não disponível: %u\n", event.kind);
      return Next::Fail;
  }
}

// Offers an input to the options screen (its button on the main and pause
// menus, the screen once open), as the window does before the legacy screen
// sees it; true when the options screen took it.
bool options_took(Session& s, u32 frame, const FrameInput& in, bool& held, Next& next) {
  const auto answered = s.send_options(in.input, in.options_keys);
  if (!answered) {
    next = refused(s, "the options screen refuses the input");
    return true;
  }
  const OvOpcoesEvento& event = *answered;
  if (event.consumed == 0) return in.input.flags == 0 && in.options_keys != 0;  // keys for the options screen only
  if (event.kind == kOptionsOpened) std::printf("frame %u options screen opened\n", frame);
  if (event.kind == kOptionsClosed) std::printf("frame %u options screen closed\n", frame);
  if (event.kind == kOptionsOpened || event.kind == kOptionsClosed) held = false;
  if (event.kind == kOptionsChanged)
    std::printf("frame %u options: modern hotkeys %u, better paths %u, difficulty %u, speed %u\n", frame,
                event.values.atalhos, event.values.caminhos, event.values.dificuldade, event.values.velocidade);
  return true;
}

// A frame of the credits screen, as the window plays it: the session is told
// the time since the movie's last frame was shown, and a frame it asks for
// is decoded and handed over; once they are over the main menu is back.
Next credits_frame(Session& s, u32 frame, Run& run) {
  run.credits_elapsed += kFrameMilliseconds;
  const ostvar::session::Answer<OvShellCredits> stepped = s.credits_frame(run.credits_elapsed);
  if (!stepped) return refused(s, "the credits cannot go on");
  const OvShellCredits& record = *stepped;
  if (record.state == 0) {
    run.credits.reset();
    if (const auto state = s.front_end_input()) run.last = *state;
    std::printf("frame %u credits over, screen %u surface %s\n", frame, ov_common::screen_number(s.front_end_screen()),
                surface_of(s).c_str());
    return Next::Go;
  }
  if (record.state == 1) {
    const ostvar::movies::CreditsStep step =
        ostvar::movies::show_credits_frame(s, run.credits ? &*run.credits : nullptr, record);
    if (!step.stop.empty()) {
      std::fflush(stdout);
      say("live", step.stop);
      return Next::Fail;
    }
    if (!step.presented) return refused(s, "the credits' frame cannot be shown");
    if (step.shown) run.credits_elapsed = 0;
  }
  std::printf("frame %u screen %u surface %s\n", frame, ov_common::screen_number(s.front_end_screen()),
              surface_of(s).c_str());
  return Next::Go;
}

// One frame with a front-end screen open: the frame's inputs offered to the
// options screen, then to the legacy screen, each request served, the screen
// drawn (the options screen, once open, draws itself).
Next screen_frame(Session& s, const std::optional<InputScript>& script, u32 frame, Run& run) {
  OvShellInput& last = run.last;
  last.frame_counter += 1;
  last.clock += 1;
  // The front end reads the pointer every frame, with or without events.
  static const std::vector<ScriptEvent> kNone;
  const std::vector<ScriptEvent>* events = &kNone;
  if (script) {
    const auto found = script->frames.find(frame);
    if (found != script->frames.end()) events = &found->second;
  }
  for (const FrameInput& in : frame_inputs(last, *events, run.held)) {
    Next next = Next::Go;
    if (options_took(s, frame, in, run.held, next)) {
      if (next != Next::Go) return next;
      continue;
    }
    const auto taken = s.send_front_end(in.input);
    if (!taken) return refused(s, "the screen refuses the input");
    const OvShellEvent& event = *taken;
    last.x = in.input.x;
    last.y = in.input.y;
    if (event.kind == 0) continue;
    run.held = false;  // the screen changes under the button
    if (next = serve(s, frame, event, run); next != Next::Go) return next;
    if (s.front_end_screen() == FrontEndScreen::None) return Next::Go;  // back in play
    if (const auto state = s.front_end_input()) last = *state;
  }
  if (s.front_end_screen() == FrontEndScreen::Credits) return credits_frame(s, frame, run);
  if (!s.options_open() && !s.draw_front_end(last.clock)) return refused(s, "the screen cannot be drawn");
  std::printf("frame %u screen %u surface %s\n", frame, ov_common::screen_number(s.front_end_screen()),
              surface_of(s).c_str());
  return Next::Go;
}

// Saves the game at the file asked for (refused while a screen is open);
// false with the reason on stderr.
bool save_game(Session& s, u32 frame, const MenuPort& host) {
  if (host.save_file.empty()) return true;
  if (const auto saved = s.save(host.save_file); !saved) {
    std::fflush(stdout);
    say("live",
        "frame " + std::to_string(frame) + ": " + saved.error().text + " (" + std::to_string(saved.error().code) + ")");
    return false;
  }
  std::printf("frame %u saved %s\n", frame, host.save_file.c_str());
  return true;
}

// One frame in play: the frame's events queued, the advance, a save asked
// for, and the screen the world then wants opened over play.
Next play_frame(Session& s, const std::optional<InputScript>& script, u32 frame, Run& run) {
  if (script) {
    if (const int rc = hand_to_session(s, *script, frame); rc != 0) return refused(s, "the input is refused");
  }
  if (!s.advance()) {
    const std::string message = s.status().message;
    std::fflush(stdout);
    say("live", message.empty() ? std::string("refused") : message);
    return Next::Fail;
  }
  std::printf("frame %u in play, counter %u, surface %s\n", frame, s.status().counter, surface_of(s).c_str());
  if (run.host.save_at == frame && !save_game(s, frame, run.host)) return Next::Fail;
  const auto asked = s.campaign_screen();
  if (!asked) return refused(s, "the world's screen cannot be read");
  const u32 screen = ov_common::screen_number(*asked);
  if (screen != FrontEndScreen::PauseMenu && screen != FrontEndScreen::StageResult) return Next::Go;
  if (screen == FrontEndScreen::StageResult) {
    const auto ended = s.read_campaign_end();
    if (!ended) return refused(s, "the stage's outcome cannot be read");
    const ov_bridge::CampaignEnd& end = *ended;
    std::printf("frame %u stage %u over: %s%s%s\n", frame, end.stage,
                end.outcome == ov_bridge::kOutcomeVictory ? "won" : "lost", end.has_next != 0 ? ", next " : "",
                end.has_next != 0 ? end.next : "");
  }
  if (!s.begin_front_end()) return refused(s, "the screen over play cannot open");
  if (const auto state = s.front_end_input()) run.last = *state;
  std::printf("frame %u screen %u open over play, surface %s\n", frame, screen, surface_of(s).c_str());
  return Next::Go;
}

// The options screen over the main and pause menus, made as the window
// makes it from the player's settings: here the defaults (no modern
// hotkeys, the legacy paths, normal speed) at the session's difficulty, as
// `ovtool shell` makes it.
bool make_options(Session& s) {
  u32 difficulty = 1;
  if (s.read_selection()) difficulty = s.selection().difficulty;
  OvOpcoesValores values{};
  values.version = 1;
  values.dificuldade = difficulty;
  values.velocidade = kNormalSpeed;
  values.disponivel = kOptionsRows;
  if (s.sync_options(values)) return true;
  refused(s, "the options screen cannot be made");
  return false;
}

// The random player's events of the frame, printed and put into `out` as a
// script of that frame alone.
void random_frame(Session& s, u32 frame, RandomInput& random, InputScript& out) {
  std::vector<ScriptEvent> events;
  if (s.front_end_screen() != FrontEndScreen::None) {
    events = random.screen([&s](u32 index) -> std::optional<ScreenRect> {
      const auto zone = s.screen_zone(index);
      if (!zone) return std::nullopt;
      return ScreenRect{(*zone)[0], (*zone)[1], (*zone)[2], (*zone)[3]};
    });
  } else {
    events = random.play([&s]() -> std::optional<std::pair<ov_core::i32, ov_core::i32>> {
      // The minimap's left and top (u16 each), appended.
      const std::array<u32, 2> addresses = {ov_core::memory_map::kMinimapX, ov_core::memory_map::kMinimapY};
      const std::array<u32, 2> lengths = {2, 2};
      std::array<std::uint8_t, 4> corner{};
      if (!s.peek(addresses.data(), lengths.data(), 2, corner.data())) return std::nullopt;
      return std::pair{static_cast<ov_core::i32>(ov_common::le::u16_at(corner.data())),
                       static_cast<ov_core::i32>(ov_common::le::u16_at(corner.data() + 2))};
    });
  }
  out.frames.clear();
  if (events.empty()) return;
  std::string line;
  for (const ScriptEvent& e : events) line += (line.empty() ? "" : ", ") + script_words(e);
  std::printf("frame %u input %s\n", frame, line.c_str());
  out.frames.emplace(frame, std::move(events));
}

}  // namespace

int run_menu_frames(Session& s, const std::optional<InputScript>& script, u32 frames, const MenuPort& host) {
  Run run(host);
  // A stage starts in play; the main menu's screen is open.
  if (s.front_end_screen() != FrontEndScreen::None) {
    if (const auto state = s.front_end_input()) {
      run.last = *state;
    } else {
      refused(s, "no front-end screen is open");
      return 1;
    }
  }
  if (!make_options(s) || !picture(s, 0, run)) return 1;
  if (!host.load_file.empty()) {
    // The saved game replaces the menu; the frames go on from the saved one.
    ostvar::session::Answer<> loaded = s.load(host.load_file);
    if (loaded) loaded = s.resume_loaded();
    if (!loaded) {
      say("live", loaded.error().text + " (" + std::to_string(loaded.error().code) + ")");
      return 1;
    }
    std::printf("loaded %s at counter %u\n", host.load_file.c_str(), s.status().counter);
  }
  std::optional<InputScript> generated;
  if (host.random != nullptr) generated.emplace();
  const std::optional<InputScript>& input = host.random != nullptr ? generated : script;
  for (u32 frame = 1; frame <= frames; ++frame) {
    if (host.random != nullptr) random_frame(s, frame, *host.random, *generated);
    const bool screen = s.front_end_screen() != FrontEndScreen::None;
    const Next next = screen ? screen_frame(s, input, frame, run) : play_frame(s, input, frame, run);
    if (next == Next::Fail) return 1;
    // A frame with a screen open cannot be saved; the session says why.
    if (screen && next == Next::Go && host.save_at == frame && !save_game(s, frame, host)) return 1;
    if (next == Next::Quit) return 0;
    if (next == Next::Reopen) {
      std::string error;
      ostvar::session::SessionHandle fresh = host.reopen ? host.reopen(error) : nullptr;
      if (fresh == nullptr) {
        std::fflush(stdout);
        say("live", "the main menu cannot open anew: " + error);
        return 1;
      }
      s.replace(std::move(fresh));
      if (!make_options(s)) return 1;
      if (const auto state = s.front_end_input()) run.last = *state;
      run.held = false;
      run.pictured = std::numeric_limits<u32>::max();  // a new main menu, pictured anew
      std::printf("frame %u main menu open, surface %s\n", frame, surface_of(s).c_str());
    }
    if (!picture(s, frame, run)) return 1;
  }
  return 0;
}

}  // namespace ovtool
