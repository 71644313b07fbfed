#include "Ostvar/game/live_game.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "Ostvar/game/timing_summary.hpp"
#include "Ostvar/input/input_recording.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/session/self_check_reads.hpp"
#include "Ostvar/session/serial_live_queue.hpp"
#include "Ostvar/session/session_creation.hpp"
#include "Ostvar/settings/engine_rules.hpp"
#include "Ostvar/settings/game_pacing.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "bridge/campaign_flow.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"
#include "common/sha256.hpp"

namespace ostvar::live {

namespace {

using ov_bridge::LiveStatus;

// Status is delivered at most this often while the game runs.
constexpr double kNotifyInterval = 0.1;
// Diagnostic frame times kept at most.
constexpr std::size_t kFrameTimeCapacity = 1'000'000;
constexpr std::uint32_t kOrderTagCapacity = 32;
constexpr std::int32_t kLastProvedPhase = 256;
constexpr std::uint64_t kLastComparedFrame = 9200;

constexpr const char* kModeText = "ao vivo · motor C++ · sem entrada aplicada";
constexpr const char* kBackendText = "interface do motor 1.6 · OpenGL";
constexpr const char* kInterruptedMovie = "INTROFR.AVI";

std::string phase_label(const LiveStatus& status) {
  if (status.phase_index == -1) return "state_s0";
  if (status.phase_index == 0) return "load_tail";
  return "frame" + std::to_string(status.frames);
}

std::string difficulty_title(std::uint32_t difficulty) {
  return std::string(settings::title(settings::difficulty_from_raw(difficulty).value_or(settings::Difficulty::normal)));
}

std::uint64_t since(std::uint64_t now, std::uint64_t start) { return now >= start ? now - start : 0; }

}  // namespace

struct LiveGame::State : std::enable_shared_from_this<State> {
  explicit State(Setup s) : setup(std::move(s)), pacer(0, 0) {}
  ~State() {
    if (ctx.session != nullptr) ov_bridge::live_free(ctx.session);
  }

  Setup setup;
  LiveContext ctx;
  LiveGame* owner = nullptr;  // main thread; none once the live game is gone
  FrontEndScreens* front_end = nullptr;
  MoviesAndCredits* movies = nullptr;
  CdMusic* cd_music = nullptr;
  // The parts made with `with_parts`; the pointers above point at them.
  // Declared after the context they hold: they go first. The save queue of
  // our own (none given) outlives the saves that post to it.
  std::unique_ptr<SerialLiveQueue> own_save_queue;
  std::unique_ptr<SavesInWindow> saves_part;
  std::unique_ptr<Autosaves> autosaves_part;
  std::unique_ptr<MoviesInWindow> movies_part;
  std::unique_ptr<CdMusicInWindow> cd_music_part;
  std::unique_ptr<FrontEndHost> front_end_part;
  bool recording = false;  // live queue: input is being recorded

  // The loop (live queue).
  double game_fps = settings::kNormalFrameRate;
  settings::FramePacer pacer;
  std::uint64_t run_id = 0;
  double last_notify = 0;
  double metal_seconds = 0;
  double play_started = 0;
  std::uint64_t start_frames = 0;
  std::uint64_t start_logic = 0;
  std::uint64_t start_render = 0;
  std::uint64_t start_proof = 0;
  double start_metal = 0;
  std::vector<std::uint32_t> frame_micros;
  bool periodic_snapshots = true;
  bool benchmark_input = false;
  std::vector<std::uint32_t> benchmark_order_tags;
  std::array<std::uint32_t, kOrderTagCapacity> order_buffer{};
  std::string movie_status;
  std::string movie_path;
  std::unique_ptr<ov_audio::EffectPlayback> sound;
  // The gain the window set last (none: the stored one at the player's making).
  std::optional<float> effects_gain;
  // Copies of the live game's hooks, handed over with each command.
  FrameHooks frames;
  std::function<nlohmann::json(double, double, bool)> direct_metrics;

  // Main thread.
  std::string stop_report;
  CampaignSelection main_selection;  // the selection as the last stage began
  // Difficulties the window set that the live queue has not taken yet: a
  // selection it sends meanwhile keeps the main thread's difficulty.
  std::uint32_t difficulty_changes_pending = 0;

  CampaignSelection for_main(CampaignSelection selection) const {
    if (difficulty_changes_pending > 0) selection.difficulty = main_selection.difficulty;
    return selection;
  }

  // --- Small readers ---------------------------------------------------------------------

  double now() const { return ctx.clock->uptime_seconds(); }

  LiveStatus status() const {
    LiveStatus st{};
    st.phase_index = -1;
    if (ctx.session != nullptr) ov_bridge::live_status(ctx.session, &st);
    st.message[sizeof st.message - 1] = '\0';
    return st;
  }

  std::uint32_t shell_mode() const { return ov_bridge::live_shell_mode(ctx.session); }

  std::optional<std::string> stop_reason(const LiveStatus& st) const {
    if (ctx.stopped_reason) return ctx.stopped_reason;
    if (st.stopped != 0) return status_message(st);
    return std::nullopt;
  }

  std::weak_ptr<State> weak() { return weak_from_this(); }

  void on_main(std::function<void(State&)> work) {
    ctx.main->post([w = weak(), work = std::move(work)] {
      if (auto s = w.lock(); s && s->owner != nullptr) work(*s);
    });
  }

  void on_queue(std::function<void(State&)> work) {
    ctx.queue->post([w = weak(), work = std::move(work)] {
      if (auto s = w.lock()) work(*s);
    });
  }

  void leave_music_stage() {
    on_main([](State& s) {
      if (s.cd_music != nullptr) s.cd_music->leave_stage();
    });
  }

  void start_shell() {
    if (front_end != nullptr) front_end->start_shell();
  }

  void stop_presenter() {
    if (ctx.presenter != nullptr) ctx.presenter->stop();
  }

  // --- The window's parts ------------------------------------------------------------------

  // A main-thread hook of the window, reached while the live game is there.
  template <typename Work>
  void with_window(Work work) {
    if (owner != nullptr) work(owner->window);
  }

  // A new stage is the session's (the front end started it or a saved game
  // was loaded): the old pump chain ends, the sound starts over, the
  // selection is read back, the measurements and the autosave schedule
  // restart, and the CD music is told a stage begins.
  void stage_begins() {
    ++run_id;
    if (sound != nullptr) sound->reset();
    refresh_selection();
    const LiveStatus st = status();
    reset_measurements(st);
    if (autosaves_part != nullptr) autosaves_part->restart_schedule();
    on_main([selection = ctx.selection](State& s) {
      s.main_selection = s.for_main(selection);
      if (s.cd_music != nullptr) s.cd_music->begin_stage();
    });
    if (cd_music != nullptr) cd_music->pump_requests();
  }

  void refresh_selection() {
    std::array<char, 64> mission{};
    std::uint32_t difficulty = 0;
    if (ctx.session == nullptr ||
        ov_bridge::live_selection(ctx.session, mission.data(), mission.size(), &difficulty) != 0)
      return;
    mission.back() = '\0';
    ctx.selection.mission = mission.data();
    ctx.selection.difficulty = difficulty;
  }

  void reset_measurements(const LiveStatus& st) {
    play_started = 0;
    ctx.play_ended = 0;
    frame_micros.clear();
    start_frames = st.frames;
    start_logic = st.logic_ns;
    start_render = st.render_ns;
    start_proof = st.proof_ns;
    start_metal = metal_seconds;
  }

  // Back to the legacy main menu, the difficulty kept.
  void reopen_menu() {
    ctx.selection.mission = "MENU";
    on_main([selection = ctx.selection](State& s) {
      s.main_selection = s.for_main(selection);
      s.with_window([&](WindowHooks& w) {
        if (w.set_title) w.set_title(s.main_selection);
      });
    });
    reset();
    finish_command({});
  }

  LiveContext::OptionsSettings options_settings() {
    LiveContext::OptionsSettings o;
    if (const auto speed = settings::game_speed_from_frame_rate(game_fps)) o.speed = static_cast<std::uint32_t>(*speed);
    if (settings::SettingsStore* store = setup.settings; store != nullptr) {
      ctx.main->run_and_wait([&o, store] {
        o.modern_hotkeys = settings::modern_hotkeys_enabled(*store);
        o.better_paths = settings::modern_paths_enabled(*store);
      });
    }
    return o;
  }

  // Makes the parts the setup asks for and wires them to each other, to the
  // frame loop and to the window's hooks.
  void make_parts() {
    const std::vector<std::string>& args = setup.arguments;
    if (ctx.save_folder.empty()) ctx.save_folder = save_folder(args, current_environment()).value_or("");
    ctx.diagnostic = ctx.diagnostic || diagnostic_run(args);
    // Never the live queue: loads and quitting wait on the live queue for
    // the save queue.
    if (setup.save_queue == nullptr) own_save_queue = std::make_unique<SerialLiveQueue>();
    LiveQueue& save_queue = setup.save_queue != nullptr ? *setup.save_queue : *own_save_queue;
    saves_part = std::make_unique<SavesInWindow>(ctx, save_queue, menu_trace(args));
    const auto interval = setup.settings != nullptr ? initial_autosave_interval(ctx.diagnostic, *setup.settings)
                                                    : settings::AutosaveInterval::off;
    autosaves_part = std::make_unique<Autosaves>(ctx, *saves_part, interval,
                                                 initial_autosave_frames(interval, autosave_test_frames(args)),
                                                 ctx.diagnostic ? nullptr : setup.settings);
    if (setup.movie_view != nullptr) {
      movies_part = std::make_unique<MoviesInWindow>(ctx, *setup.movie_view);
      movies = movies_part.get();
    }
    if (setup.cd_music) {
      cd_music_part = std::make_unique<CdMusicInWindow>(ctx, *setup.cd_music);
      cd_music = cd_music_part.get();
    }
    front_end_part = std::make_unique<FrontEndHost>(ctx, movies);
    front_end_part->set_saves(saves_part.get());
    front_end = front_end_part.get();
    if (movies_part != nullptr) {
      movies_part->set_front_end(front_end);
      movies_part->set_cd_music(cd_music);
      movies_part->event_tick = [this](std::uint32_t frame) {
        if (sound != nullptr) sound->event_tick(frame);
      };
    }

    // The front end and the campaign (live queue).
    ctx.stage_begins = [this] { stage_begins(); };
    ctx.begin_play = [this] {
      if (!ctx.running) play();
      finish_command({});
    };
    ctx.pump_cd_music = [this] {
      if (cd_music != nullptr) cd_music->pump_requests();
    };
    ctx.reopen_menu = [this] { reopen_menu(); };
    ctx.options_settings = [this] { return options_settings(); };
    // The window (main thread).
    ctx.release_view_input = [this] {
      with_window([](WindowHooks& w) {
        if (w.release_view_input) w.release_view_input();
      });
    };
    ctx.show_play = [this] {
      with_window([this](WindowHooks& w) {
        if (w.show_play) w.show_play(main_selection);
      });
    };
    ctx.show_sheet = [this](const std::string& message, const std::string& detail, std::function<void()> closed) {
      with_window([&](WindowHooks& w) {
        if (w.show_sheet) {
          w.show_sheet(message, detail, std::move(closed));
        } else if (closed) {
          closed();
        }
      });
    };
    ctx.saves_changed = [this] {
      with_window([](WindowHooks& w) {
        if (w.saves_changed) w.saves_changed();
      });
    };
    ctx.quit_application = [this] {
      if (movies != nullptr) movies->cancel_defeat_movie();
      if (cd_music_part != nullptr) cd_music_part->close();
      with_window([](WindowHooks& w) {
        if (w.quit_application) w.quit_application();
      });
    };
    ctx.show_game_view = [this] {
      with_window([](WindowHooks& w) {
        if (w.show_view) w.show_view(true);
      });
    };
    ctx.present_directly = [this](const std::uint8_t* pixels,
                                  const std::uint8_t* palette) -> std::optional<std::string> {
      std::optional<std::string> failure;
      with_window([&](WindowHooks& w) {
        if (w.show_view) w.show_view(true);
        if (w.present_directly)
          failure = w.present_directly(presentation::SurfaceView(pixels, presentation::kSurfaceBytes),
                                       presentation::PaletteView(palette, presentation::kPaletteBytes));
      });
      return failure;
    };
    ctx.apply_option = [this](std::uint32_t row, std::uint32_t value) {
      with_window([&](WindowHooks& w) {
        if (w.apply_option) w.apply_option(row, value);
      });
    };
    ctx.show_hotkeys = [this] {
      with_window([](WindowHooks& w) {
        if (w.show_hotkeys) w.show_hotkeys();
      });
    };
    ctx.refuse_options = [this] {
      with_window([](WindowHooks& w) {
        if (w.refuse_options) w.refuse_options();
      });
    };

    // Saved games.
    SavesInWindow::Hooks& h = saves_part->hooks();
    h.release_held_input = ctx.release_view_input;
    h.recording = [this] { return recording; };
    h.saves_changed = ctx.saves_changed;
    h.cancel_defeat_movie = [this] {
      if (movies != nullptr) movies->cancel_defeat_movie();
    };
    h.cd_begin_stage = [this] {
      if (cd_music != nullptr) cd_music->begin_stage();
    };
    h.present_loaded = ctx.present_directly;
    h.loaded_shown = [this](std::uint64_t next_frame, const CampaignSelection& selection) {
      main_selection = for_main(selection);
      with_window([&](WindowHooks& w) {
        if (w.loaded_shown) w.loaded_shown(next_frame, main_selection);
      });
    };
    h.new_run = [this] { ++run_id; };
    h.reset_sound = [this] {
      if (sound != nullptr) sound->reset();
    };
    h.pump_cd_music = ctx.pump_cd_music;
    h.reset_play_measurements = [this](const LiveStatus& st) { reset_measurements(st); };
    h.play = [this] {
      if (!ctx.running) play();
      finish_command({});
    };
    autosaves_part->hooks().show_failure_sheet = [this](const std::string& title, const std::string& text) {
      with_window([&](WindowHooks& w) {
        if (w.show_sheet) w.show_sheet(title, text, {});
      });
    };
  }

  // --- Session creation -------------------------------------------------------------------

  std::optional<CreateError> create() {
    SessionRequest request;
    request.data_folder = setup.data_folder;
    request.manifest_path = setup.manifest_path;
    request.events_mapping = setup.events_mapping;
    request.selection = ctx.selection;
    request.validation = ctx.validation;
    request.debug_s0 = setup.debug_s0;
    request.rules = setup.settings != nullptr ? settings::engine_rules_for_run(*setup.settings, ctx.validation) : 0;
    Created made = create_session(request);
    if (made.error) return made.error;
    ov_bridge::LiveSession* session = made.session;

    if (!ctx.validation && sound == nullptr && !setup.sound_folder.empty()) {
      sound = std::make_unique<ov_audio::EffectPlayback>(setup.sound_folder, setup.effects_sink);
      float gain = effects_gain.value_or(1.0f);
      if (!effects_gain && !ctx.diagnostic && setup.settings != nullptr) {
        settings::SettingsStore* store = setup.settings;
        ctx.main->run_and_wait([&gain, store] { gain = settings::load_audio_settings(*store).effects_gain(); });
      }
      sound->set_output_gain(gain);
      on_main([player = sound.get()](State& s) {
        if (s.owner->window.sound_player) s.owner->window.sound_player(player);
      });
    }
    if (sound != nullptr) sound->reset();
    if (!ctx.validation && sound != nullptr && sound->enabled() && ov_bridge::live_sound_capture(session, 1) != 0) {
      ov_bridge::live_free(session);
      return CreateError{"NativeSoundTransportRejected", {}};
    }

    ov_bridge::LiveSession* old = ctx.session;
    ctx.session = session;
    ctx.save_notice.clear();
    if (old != nullptr) ov_bridge::live_free(old);
    const bool validation = ctx.validation;
    on_main([validation](State& s) {
      if (s.cd_music == nullptr) return;
      if (validation) {
        s.cd_music->leave_stage();
      } else {
        s.cd_music->begin_stage();
      }
    });
    return std::nullopt;
  }

  void reset() {
    ++ctx.shell_run;
    ctx.movie_active = false;
    ctx.introduction_movie = false;
    on_main([](State& s) {
      if (s.movies != nullptr) s.movies->cancel_defeat_movie();
    });
    ctx.running = false;
    if (ctx.presenter != nullptr) {
      ctx.presenter->stop();
      ctx.presenter->clear();
    }
    leave_music_stage();
    if (auto failure = create()) {
      ctx.stopped_reason = failure->reason();
      return;
    }
    ctx.campaign_end.reset();
    on_main([](State& s) {
      if (s.owner->window.show_view) s.owner->window.show_view(false);
    });
    ctx.stopped_reason.reset();
    play_started = 0;
    ctx.play_ended = 0;
    start_frames = start_logic = start_render = start_proof = 0;
    start_metal = metal_seconds;
    if (shell_mode() != 0) {
      ctx.host_request = false;
      start_shell();
      if (front_end != nullptr) front_end->show_shell_picture();
    }
  }

  // --- Commands ------------------------------------------------------------------------

  bool play_blocked() const {
    const LiveStatus st = status();
    return ctx.session == nullptr || st.stopped != 0 || ctx.stopped_reason || shell_mode() != 0;
  }

  void play() {
    if (play_blocked()) return;
    reset_measurements(status());
    play_started = now();
    ctx.play_ended = play_started;
    ctx.running = true;
    if (!ctx.validation) {
      if (ctx.presenter != nullptr) ctx.presenter->start(play_started);
      on_main([](State& s) {
        if (s.owner->window.show_view) s.owner->window.show_view(true);
        if (s.cd_music != nullptr && !s.cd_music->stage_active()) s.cd_music->begin_stage();
      });
    }
    ++run_id;
    pacer.restart(play_started);
    const std::uint64_t id = run_id;
    on_queue([id](State& s) { s.pump(id); });
  }

  // The value the legacy screen of a movie is finished with: 1 when the movie
  // counts as shown. An interrupted introduction counts when its file is there.
  std::uint32_t movie_completion(bool finished, const std::string& file) {
    if (!ctx.introduction_movie) return finished ? 1 : 0;
    ctx.introduction_movie = false;
    if (finished) return 1;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(ctx.data_folder) / "movies" / file, ec) ? 1 : 0;
  }

  void menu() {
    if (movies_part != nullptr) {
      movies_part->interrupt_movie();
    } else if (ctx.movie_active) {
      ++ctx.shell_run;
      ctx.movie_active = false;
      movie_status = "Reprodução interrompida";
      on_main([](State& s) {
        if (s.movies != nullptr) s.movies->cancel_defeat_movie();
      });
      const int rc = ov_bridge::live_shell_movie_finish(ctx.session, movie_completion(false, kInterruptedMovie));
      if (rc != 0) ctx.stopped_reason = save_error(ctx.session, rc);
    }
    ctx.stop_running();
    leave_music_stage();
  }

  void step() {
    if (play_blocked()) return;
    advance();
    if (ctx.validation) return;
    const std::uint8_t* pixels = ov_bridge::live_pixels(ctx.session);
    const std::uint8_t* palette = ov_bridge::live_palette(ctx.session);
    if (pixels == nullptr || palette == nullptr) return;
    if (auto failure = present_directly(pixels, palette)) ctx.stopped_reason = "OpenGL: " + *failure;
  }

  // Shows the game view and draws the picture at once, on the main thread,
  // waiting for it; a failure's text.
  std::optional<std::string> present_directly(const std::uint8_t* pixels, const std::uint8_t* palette) {
    std::optional<std::string> failure;
    std::weak_ptr<State> w = weak();
    ctx.main->run_and_wait([&failure, w, pixels, palette] {
      auto s = w.lock();
      if (!s || s->owner == nullptr) return;
      if (s->owner->window.show_view) s->owner->window.show_view(true);
      if (s->owner->window.present_directly) {
        failure = s->owner->window.present_directly(presentation::SurfaceView(pixels, presentation::kSurfaceBytes),
                                                    presentation::PaletteView(palette, presentation::kPaletteBytes));
      }
    });
    return failure;
  }

  void finish_command(Completion completion) {
    if (!ctx.running && (shell_mode() == 0 || ctx.movie_active)) stop_presenter();
    if (ctx.stopped_reason && !ctx.campaign_end) leave_music_stage();
    deliver(std::move(completion), false);
  }

  void perform(const std::string& command, Completion completion) {
    if (command == "live-play") {
      if (ctx.running) {
        ctx.stop_running();
      } else {
        play();
      }
    } else if (command == "live-pause") {
      ctx.stop_running();
    } else if (command == "live-menu") {
      menu();
    } else if (command == "live-step") {
      if (!ctx.running) step();
    } else if (command == "live-reset") {
      reset();
    }
    finish_command(std::move(completion));
  }

  // --- The frame loop -----------------------------------------------------------------------

  void pump(std::uint64_t id) {
    if (!ctx.running || id != run_id) return;
    if (!ctx.validation) {
      const double delay = pacer.delay(now());
      if (delay > 0) {
        ctx.queue->post_after(delay, [w = weak(), id] {
          if (auto s = w.lock()) s->pump(id);
        });
        return;
      }
    }
    advance();
    if (frames.step_modern) frames.step_modern();
    if (frames.step_order_queue_markers) frames.step_order_queue_markers();
    const double t = now();
    if (t - last_notify >= kNotifyInterval || !ctx.running) {
      last_notify = t;
      deliver({}, ctx.running);
      if (!ctx.running) {
        if (shell_mode() == 0 || ctx.movie_active) stop_presenter();
        if (!ctx.stopped_reason) return;
        if (!ctx.campaign_end) leave_music_stage();
        return;
      }
    }
    on_queue([id](State& s) { s.pump(id); });
  }

  void pump_sound() {
    if (sound == nullptr) return;
    ov_bridge::LiveSession* session = ctx.session;
    sound->pump([session](ov_audio::SoundEvent* out, std::uint32_t max) {
      std::array<ov_bridge::SoundEvent, ov_audio::EffectPlayback::kBatch> taken{};
      const std::uint32_t n = ov_bridge::live_sound_events(
          session, taken.data(), std::min<std::uint32_t>(max, static_cast<std::uint32_t>(taken.size())));
      for (std::uint32_t i = 0; i < n; ++i) {
        const auto& e = taken[i];
        out[i] =
            ov_audio::SoundEvent{e.kind, e.frame, e.phase, e.site, e.eax, e.edx, e.ebx, e.ecx, e.volume, e.has_volume};
      }
      return n;
    });
  }

  // The screen the world asks for over play: the pause menu, or the stage
  // result with the campaign end.
  void serve_campaign_screen() {
    std::uint32_t screen = 0;
    if (ov_bridge::live_campaign_screen(ctx.session, &screen) == 0 && screen == ov_bridge::kScreenPauseMenu) {
      ctx.stop_running();
      if (const int rc = ov_bridge::live_shell_begin(ctx.session); rc != 0) {
        ctx.stopped_reason = save_error(ctx.session, rc);
      } else {
        start_shell();
        if (ctx.options_after_pause) {
          ctx.options_after_pause.reset();
          if (front_end != nullptr) front_end->show_options_now();
        }
        if (frames.pause_menu_opened) frames.pause_menu_opened();
      }
      return;
    }
    screen = 0;
    if (ov_bridge::live_campaign_screen(ctx.session, &screen) != 0 || screen != kResultScreen) return;
    ctx.stop_running();
    ov_bridge::CampaignEnd end{};
    if (const int rc = ov_bridge::live_campaign_end(ctx.session, &end); rc != 0) {
      ctx.stopped_reason = save_error(ctx.session, rc);
    } else {
      ctx.campaign_end = end;
      if (const int begun = ov_bridge::live_shell_begin(ctx.session); begun != 0) {
        ctx.stopped_reason = save_error(ctx.session, begun);
      } else {
        start_shell();
      }
    }
    on_main([](State& s) {
      if (s.cd_music != nullptr) s.cd_music->result();
    });
  }

  static constexpr std::uint32_t kResultScreen = 19;

  void advance() {
    const bool stage_starts = !ctx.validation && status().phase_index == -1;
    const bool timed = ctx.diagnostic && !ctx.validation && shell_mode() == 0;
    const std::uint64_t began = ctx.clock->monotonic_ns();
    const int code = ov_bridge::live_advance(ctx.session, nullptr, nullptr);
    const LiveStatus st = status();
    if (timed && code == 0 && frame_micros.size() < kFrameTimeCapacity) {
      const std::uint64_t micros = since(ctx.clock->monotonic_ns(), began) / 1000;
      frame_micros.push_back(
          static_cast<std::uint32_t>(std::min<std::uint64_t>(micros, std::numeric_limits<std::uint32_t>::max())));
    }
    if (code == 0 && stage_starts) {
      if (autosaves_part != nullptr) autosaves_part->write_stage_start();
      if (frames.stage_started) frames.stage_started(st);
    }
    if (!ctx.validation) {
      pump_sound();
      if (code == 0) {
        if (cd_music != nullptr) cd_music->pump_requests();
        serve_campaign_screen();
      }
    }
    if (autosaves_part != nullptr) autosaves_part->after_advance(code, st);
    if (frames.frame_done) frames.frame_done(code, st);
    release_options_escape(st);
    if (frames.options_after_pause) frames.options_after_pause(st);
    if (code != 0) {
      ctx.stop_running();
      const std::string message = status_message(st);
      if (!ctx.validation && message.find("MenuInit mission end") != std::string::npos &&
          (message.find("0x0042c931") != std::string::npos || message.find("0x42c931") != std::string::npos)) {
        ov_bridge::CampaignEnd end{};
        if (const int rc = ov_bridge::live_campaign_end(ctx.session, &end); rc != 0) {
          ctx.stopped_reason = message + "\n" + save_error(ctx.session, rc);
        } else if (end.outcome != ov_bridge::kOutcomeNotOver) {
          ctx.campaign_end = end;
        }
      }
      const bool held = ctx.campaign_end.has_value();
      on_main([held](State& s) {
        if (s.cd_music == nullptr) return;
        if (held) {
          s.cd_music->result();
        } else {
          s.cd_music->leave_stage();
        }
      });
    } else if (benchmark_input && st.frames > 128) {
      const std::uint32_t n = ov_bridge::live_order_tags(ctx.session, order_buffer.data(), kOrderTagCapacity);
      if (n == ov_bridge::kOrderTagFailure) {
        ctx.stopped_reason = "Diagnóstico de entrada: " + status_message(status());
        ctx.running = false;
      } else {
        benchmark_order_tags.insert(benchmark_order_tags.end(), order_buffer.begin(),
                                    order_buffer.begin() + std::min(kOrderTagCapacity, n));
      }
    }
    publish(st);
  }

  // An options request made during play waits for the pause menu: once its
  // frame has come while the stage plays, the synthetic Escape is released.
  void release_options_escape(const LiveStatus& st) {
    if (!ctx.options_after_pause || !ctx.running || shell_mode() != 0 || st.frames < *ctx.options_after_pause) return;
    ctx.options_after_pause.reset();
    send_event(input::LiveInputEvent::key(27, false));
  }

  // Hands one input event to the session; true when it took it.
  bool send_event(const input::LiveInputEvent& event) {
    if (ctx.session == nullptr) return false;
    const bool mouse = event.kind == input::LiveInputEvent::Kind::mouse;
    return ov_bridge::live_event(ctx.session, mouse ? ov_bridge::kMouseEvent : ov_bridge::kKeyEvent,
                                 static_cast<std::uint32_t>(event.msg), static_cast<std::uint32_t>(event.x),
                                 static_cast<std::uint32_t>(event.y), static_cast<std::uint32_t>(event.wparam),
                                 static_cast<std::uint32_t>(event.vkey), event.down ? 1 : 0) == 0;
  }

  // Whether modern input may reach the session now.
  bool modern_allowed() const {
    return ctx.session != nullptr && ctx.running && !ctx.validation && !ctx.stopped_reason && status().stopped == 0 &&
           shell_mode() == 0;
  }

  void publish(const LiveStatus& st) {
    if (shell_mode() != 0) {
      if (front_end != nullptr) front_end->show_shell_picture();
      return;
    }
    const std::uint8_t* pixels = ov_bridge::live_pixels(ctx.session);
    const std::uint8_t* palette = ov_bridge::live_palette(ctx.session);
    if (st.phase_index == -1 || pixels == nullptr || palette == nullptr) return;
    if (ctx.validation) {
      const double began = now();
      if (auto failure = present_directly(pixels, palette)) {
        ctx.stopped_reason = "OpenGL: " + *failure;
        ctx.stop_running();
      }
      metal_seconds += now() - began;
      return;
    }
    if (movies != nullptr && movies->publish_event_movie(st.frames)) {
      // The movie's picture went out in place of the engine's.
    } else if (ctx.presenter != nullptr) {
      ctx.presenter->publish(presentation::SurfaceView(pixels, presentation::kSurfaceBytes),
                             presentation::PaletteView(palette, presentation::kPaletteBytes), st.frames);
    }
    if (ctx.presenter != nullptr) {
      if (auto failure = ctx.presenter->current_failure()) {
        ctx.stopped_reason = *failure;
        ctx.stop_running();
      }
    }
  }

  // --- The window's settings and notifications ----------------------------------------------

  void redraw_still() {
    if ((ctx.presenter != nullptr && ctx.presenter->presenting()) || ctx.movie_active || ctx.stopped_reason ||
        ctx.session == nullptr)
      return;
    const std::uint8_t* pixels = ov_bridge::live_pixels(ctx.session);
    const std::uint8_t* palette = ov_bridge::live_palette(ctx.session);
    if (pixels == nullptr || palette == nullptr) return;
    // The session's buffers stay as they are while the main thread draws them.
    ctx.main->run_and_wait([w = weak(), pixels, palette] {
      auto s = w.lock();
      if (!s || s->owner == nullptr || !s->owner->window.redraw_still) return;
      s->owner->window.redraw_still(presentation::SurfaceView(pixels, presentation::kSurfaceBytes),
                                    presentation::PaletteView(palette, presentation::kPaletteBytes));
    });
  }

  void window_activated() {
    if (ctx.movie_active || ctx.stopped_reason || ctx.session == nullptr || shell_mode() == 0) return;
    start_shell();
    if (front_end != nullptr) front_end->show_shell_picture();
  }

  // --- Input ------------------------------------------------------------------------

  void input(const input::LiveInputEvent& event, bool recorded) {
    if (ctx.session == nullptr) return;
    LiveStatus st = status();
    if (st.stopped != 0 || ctx.stopped_reason) return;
    if (shell_mode() != 0) {
      if (front_end != nullptr) front_end->shell_event(event);
      return;
    }
    st = status();
    const std::uint64_t due = std::max<std::uint64_t>(st.frames + 1, kFirstInputFrame);
    recording = recorded;
    if (!ctx.validation) {
      if (!send_event(event)) {
        ctx.stop_running();
        ctx.stopped_reason = "Entrada recusada: " + status_message(status());
        deliver({}, false);
      }
    }
    if (!recorded) return;
    on_main([due, event](State& s) {
      if (s.owner->on_recorded_event) s.owner->on_recorded_event(due, event);
    });
  }

  // --- Status --------------------------------------------------------------------------

  std::string speed_text() const {
    if (game_fps == 0) return "sem limite";
    if (const auto speed = settings::game_speed_from_frame_rate(game_fps)) {
      return std::string(settings::label(*speed)) + " (" + std::to_string(static_cast<long long>(game_fps)) + " q/s)";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.0f q/s", game_fps);
    return text;
  }

  std::string label(const LiveStatus& st, const std::optional<std::string>& reason) const {
    std::string text = ctx.validation ? "Validar" : "Jogar · " + speed_text();
    text += " · Quadro " + std::to_string(st.frames) + " · ";
    text += reason ? "interrompido" : ctx.running ? "executando" : "pausado";
    if (reason) {
      text += " · relatório abaixo";
    } else if (ctx.validation) {
      text += " · sem entrada aplicada";
    } else {
      text += " · ordens após q128 · som: " + (sound != nullptr ? sound->availability() : std::string("—")) +
              " · texto: PT-BR";
    }
    return text;
  }

  nlohmann::json metrics(const LiveStatus& st) const {
    const double end = ctx.running ? now() : ctx.play_ended;
    const std::uint64_t frames_run = since(st.frames, start_frames);
    const double seconds = std::max(end - play_started, 0.000001);
    nlohmann::json m = nlohmann::json::object();
    m["frames"] = frames_run;
    m["seconds"] = seconds;
    if (play_started > 0) {
      m["fps"] = static_cast<double>(frames_run) / seconds;
    } else {
      m["fps"] = 0;
    }
    m["logicSeconds"] = static_cast<double>(since(st.logic_ns, start_logic)) / 1e9;
    m["renderSeconds"] = static_cast<double>(since(st.render_ns, start_render)) / 1e9;
    m["proofSeconds"] = static_cast<double>(since(st.proof_ns, start_proof)) / 1e9;
    m["metalSeconds"] = metal_seconds - start_metal;
    m["humanEvents"] = ov_bridge::live_human_events(ctx.session);
    m["declaredFrames"] = ov_bridge::live_declared_frames(ctx.session);
    if (ctx.diagnostic && !ctx.validation)
      m.update(frames.frame_time_summary ? frames.frame_time_summary(frame_micros) : frame_time_summary(frame_micros));
    if (ctx.validation) {
      m["gameFPS"] = 0;
    } else {
      m["gameFPS"] = game_fps;
    }
    const double rate = ctx.validation ? 0 : game_fps;
    if (const auto speed = settings::game_speed_from_frame_rate(rate)) {
      m["gameSpeed"] = std::string(settings::label(*speed));
    } else {
      m["gameSpeed"] = nullptr;
    }
    m["executionMode"] = ctx.validation ? "test" : "play";
    if (!ctx.validation && ctx.presenter != nullptr)
      m.update(presentation::to_json(ctx.presenter->metrics(play_started, end, !ctx.running)));
    if (!ctx.validation && sound != nullptr) {
      for (const auto& [key, value] : sound->metrics()) m[key] = value;
    } else if (direct_metrics) {
      m.update(direct_metrics(play_started, end, !ctx.running));
    }
    return m;
  }

  nlohmann::json snapshot() const {
    const LiveStatus st = status();
    const auto reason = stop_reason(st);
    nlohmann::json s = nlohmann::json::object();
    s["mode"] = kModeText;
    s["mission"] = ctx.selection.mission;
    s["difficulty"] = ctx.selection.difficulty;
    s["campaign_outcome"] = ctx.campaign_end ? ctx.campaign_end->outcome : 0u;
    s["original_shell_mode"] = shell_mode();
    s["movie_status"] = movie_status;
    s["movie_path"] = movie_path;
    s["scenario"] = ctx.validation ? std::string("MONDE01 · validação sem entrada")
                                   : ctx.selection.mission + " · " + difficulty_title(ctx.selection.difficulty) +
                                         " · ordens ao vivo";
    s["phase"] = phase_label(st);
    s["phase_index"] = st.phase_index;
    nlohmann::json phases = nlohmann::json::array();
    if (ctx.validation) {
      phases.push_back("load_tail");
      phases.push_back("between_frames");
      phases.push_back("frame1");
      for (int i = 2; i <= 128; ++i) {
        phases.push_back("between_frames" + std::to_string(i));
        phases.push_back("frame" + std::to_string(i));
      }
    }
    if (st.frames > 128) phases.push_back(phase_label(st));
    s["phases"] = std::move(phases);
    const bool proved = ctx.validation && st.phase_index >= 0 && st.phase_index <= kLastProvedPhase;
    s["summary_sha256"] = proved ? ov_common::sha256::hex_of(std::span<const std::uint8_t>(st.state_sha, 32)) : "";
    s["summary_verified"] = proved && st.stopped == 0;
    s["checkpoint_verified"] = false;
    s["verified_phases"] = st.phases_equal;
    s["verified_checkpoints"] = st.checkpoints_equal;
    s["verified_surfaces"] = st.surfaces_equal;
    s["observed"] = {{"counter", {{"address", "0x508f7c"}, {"bytes", 4}, {"value", st.counter}}}};
    s["blocks"] = 0;
    s["bytes"] = 0;
    s["memory"] = nlohmann::json::array();
    s["input_policy"] = ctx.validation ? "record-only" : "live-orders";
    if (reason) {
      s["live_stop"] = {
          {"type", "NativeStop"}, {"phase", "frame" + std::to_string(st.frames + 1)}, {"detail", *reason}};
    } else {
      s["live_stop"] = nullptr;
    }
    s["benchmark_order_tags"] = benchmark_order_tags;
    s["execution_mode"] = ctx.validation ? "test" : "play";
    s["native_metal"] = true;
    s["native_engine_binding"] = ov_bridge::live_engine_binding() == 1 ? "static-abi16" : "dynamic-abi16";
    s["native_running"] = ctx.running;
    s["native_metrics"] = metrics(st);
    nlohmann::json render = nlohmann::json::object();
    render["status"] = st.disposition == 2 ? "partial" : st.frames != 0 ? "full" : "undrawn";
    render["hud"] = true;
    render["version"] = {1, 9};
    render["backend"] = kBackendText;
    if (!reason && st.frames >= 1 && st.frames <= kLastComparedFrame && st.surfaces_equal >= st.frames) {
      render["equals_native_phase_end"] = true;
    } else {
      render["equals_native_phase_end"] = nullptr;
    }
    render["native_phase_end_sha256"] = nullptr;
    s["render"] = std::move(render);
    if (movies_part != nullptr) s.update(movies_part->snapshot());
    if (front_end != nullptr) s.update(front_end->snapshot());
    return s;
  }

  void deliver(Completion completion, bool periodic) {
    Delivery d;
    if (!periodic || periodic_snapshots || completion)
      d.snapshot = snapshot();
    else
      d.snapshot = nlohmann::json::object();
    const LiveStatus st = status();
    d.running = ctx.running;
    d.campaign_end = ctx.campaign_end;
    d.shell_mode = shell_mode();
    d.stop_reason = stop_reason(st);
    d.label = label(st, d.stop_reason);
    d.hide_cursor = ctx.running && !ctx.validation;
    d.stop_frame = st.frames + 1;
    d.save_notice = ctx.save_notice;
    on_main([d = std::move(d), completion = std::move(completion), selection = ctx.selection,
             validation = ctx.validation](State& s) mutable {
      if (!d.snapshot.empty()) {
        if (s.owner->window.window_visible)
          d.snapshot["native_window_visible"] = s.owner->window.window_visible();
        else
          d.snapshot["native_window_visible"] = false;
        if (s.cd_music != nullptr) {
          d.snapshot["cd_music"] = s.cd_music->metrics();
        } else {
          d.snapshot.erase("cd_music");
        }
      }
      s.keep_stop_report(d.stop_reason, d.stop_frame, selection, validation);
      if (s.owner->on_delivery) s.owner->on_delivery(d);
      if (completion) {
        completion(d.snapshot);
      } else if (!d.snapshot.empty() && s.owner->on_update) {
        s.owner->on_update(d.snapshot);
      }
    });
  }

  // Main thread: the first stop's report stays until a delivery without a stop.
  void keep_stop_report(const std::optional<std::string>& reason, std::uint64_t frame,
                        const CampaignSelection& selection, bool validation) {
    if (!reason) {
      stop_report.clear();
      return;
    }
    if (!stop_report.empty()) return;
    stop_report = selection.mission + " · quadro " + std::to_string(frame) + " · " +
                  (validation ? "Validar" : "Jogar") + "\n" + *reason +
                  "\nVersão: " + (setup.source_commit.empty() ? std::string("desconhecida") : setup.source_commit);
  }
};

LiveGame::LiveGame(Setup setup) : state_(std::make_shared<State>(std::move(setup))) {
  State& s = *state_;
  s.owner = this;
  LiveContext& c = s.ctx;
  c.data_folder = s.setup.data_folder;
  c.save_folder = s.setup.save_folder;
  c.validation = s.setup.validation;
  c.diagnostic = s.setup.diagnostic;
  c.main = s.setup.main;
  c.clock = s.setup.clock;
  c.queue = s.setup.queue;
  c.presenter = s.setup.presenter;
  c.selection = s.setup.selection;
  s.main_selection = s.setup.selection;
  const auto speed = s.setup.diagnostic || s.setup.settings == nullptr ? settings::GameSpeed::normal
                                                                       : settings::load_game_speed(*s.setup.settings);
  s.game_fps = settings::frame_rate(speed);
  s.pacer = settings::FramePacer(s.game_fps, 0);
  c.deliver_now = [raw = &s] { raw->deliver({}, false); };
  // The modern assistance asks these with or without the window's parts.
  c.deliver_synthetic = [raw = &s](const input::LiveInputEvent& event) { return raw->send_event(event); };
  c.modern_allowed = [raw = &s] { return raw->modern_allowed(); };
  if (s.setup.with_parts) s.make_parts();
}

LiveGame::~LiveGame() {
  if (state_->ctx.presenter != nullptr) state_->ctx.presenter->stop();
  state_->owner = nullptr;
}

// The parts are set before the first command: both threads read them.
void LiveGame::set_front_end(FrontEndScreens* front_end) { state_->front_end = front_end; }

void LiveGame::set_movies(MoviesAndCredits* movies) { state_->movies = movies; }

void LiveGame::set_cd_music(CdMusic* music) { state_->cd_music = music; }

FrontEndHost* LiveGame::front_end_host() { return state_->front_end_part.get(); }

MoviesInWindow* LiveGame::movies() { return state_->movies_part.get(); }

CdMusicInWindow* LiveGame::cd_music() { return state_->cd_music_part.get(); }

SavesInWindow* LiveGame::saves() { return state_->saves_part.get(); }

Autosaves* LiveGame::autosaves() { return state_->autosaves_part.get(); }

void LiveGame::set_recording(bool recording) {
  state_->on_queue([recording](State& s) { s.recording = recording; });
}

void LiveGame::input_barrier(std::function<void(std::uint64_t frame)> completion) {
  state_->on_queue([completion = std::move(completion)](State& s) mutable {
    const std::uint64_t frame = s.status().frames + 1;
    s.on_main([frame, completion = std::move(completion)](State&) { completion(frame); });
  });
}

void LiveGame::set_periodic_snapshots(bool on) {
  state_->on_queue([on](State& s) { s.periodic_snapshots = on; });
}

void LiveGame::set_benchmark_input(bool on) {
  state_->on_queue([on](State& s) { s.benchmark_input = on; });
}

void LiveGame::perform(const std::string& command, Completion completion) {
  // The hooks belong to the main thread: each command hands the live queue
  // their current copies.
  state_->on_queue(
      [command, completion = std::move(completion), hooks = frames, direct = window.direct_metrics](State& s) mutable {
        s.frames = std::move(hooks);
        s.direct_metrics = std::move(direct);
        s.perform(command, std::move(completion));
      });
}

void LiveGame::input_event(const input::LiveInputEvent& event, bool recording) {
  if (event.kind == input::LiveInputEvent::Kind::page) {
    state_->on_queue([event](State& s) {
      if (!s.ctx.stopped_reason && s.shell_mode() != 0 && s.front_end != nullptr) s.front_end->shell_event(event);
    });
    return;
  }
  state_->on_queue([event, recording](State& s) { s.input(event, recording); });
}

void LiveGame::input_cancelled() {
  state_->on_queue([](State& s) {
    if (s.front_end != nullptr) s.front_end->input_cancelled();
  });
}

void LiveGame::close() {
  state_->on_queue([](State& s) {
    s.ctx.running = false;
    ++s.run_id;
    ++s.ctx.shell_run;
    s.stop_presenter();
    s.leave_music_stage();
  });
}

void LiveGame::set_frame_rate(double rate) {
  state_->on_queue([rate](State& s) {
    s.game_fps = rate > 0 ? rate : 0;
    s.pacer.set_rate(s.game_fps, s.now());
  });
}

void LiveGame::set_speed(settings::GameSpeed speed) {
  state_->on_queue([rate = settings::frame_rate(speed)](State& s) {
    s.game_fps = rate;
    s.pacer.set_rate(rate, s.now());
    s.deliver({}, false);
  });
}

void LiveGame::set_mode(bool validation) {
  state_->on_queue([validation](State& s) {
    s.ctx.stop_running();
    s.stop_presenter();
    s.ctx.validation = validation;
  });
  perform("live-reset");
}

void LiveGame::set_difficulty(std::uint32_t difficulty) {
  State& s = *state_;
  s.main_selection.difficulty = difficulty;
  ++s.difficulty_changes_pending;
  s.on_queue([difficulty](State& q) {
    // A value the session refuses never reaches the selection new sessions
    // are made from.
    if (settings::difficulty_from_raw(difficulty)) q.ctx.selection.difficulty = difficulty;
    if (q.ctx.session != nullptr) (void)ov_bridge::live_set_difficulty(q.ctx.session, difficulty);
    q.on_main([](State& m) { --m.difficulty_changes_pending; });
  });
}

const CampaignSelection& LiveGame::selection() const { return state_->main_selection; }

void LiveGame::set_effects_gain(float gain) {
  state_->on_queue([gain](State& s) {
    s.effects_gain = gain;
    if (s.sound != nullptr) s.sound->set_output_gain(gain);
  });
}

void LiveGame::redraw_still() {
  state_->on_queue([](State& s) { s.redraw_still(); });
}

void LiveGame::window_activated() {
  state_->on_queue([](State& s) { s.window_activated(); });
}

const std::string& LiveGame::stop_report() const { return state_->stop_report; }

LiveContext& LiveGame::context() { return state_->ctx; }

}  // namespace ostvar::live
