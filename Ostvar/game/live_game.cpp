/*
 * Runs a game session on a live queue and shows it through a host on the main thread. Most calls
 * on LiveGame post to the queue, where `pump` paces the frames, `advance` steps the engine and
 * `publish` hands out the picture. `deliver` then carries status and completions back to the main
 * thread. Both threads reach one shared State, and posted work holds it weakly, so work that
 * arrives after its end does nothing. No session exists until a reset command has made one, and
 * play can start only after that.
 */
#include "Ostvar/game/live_game.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "Ostvar/game/live_status.hpp"
#include "Ostvar/input/input_recording.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/session/serial_live_queue.hpp"
#include "Ostvar/session/session_creation.hpp"
#include "Ostvar/settings/engine_rules.hpp"
#include "Ostvar/settings/game_pacing.hpp"
#include "audio/effect_playback.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::game {

namespace {

using session::FrontEndScreen;
using session::Picture;
using session::Status;

// Status is delivered at most this often while the game runs.
constexpr double kNotifyInterval = 0.1;
// Diagnostic frame times kept at most.
constexpr std::size_t kFrameTimeCapacity = 1'000'000;
// Size of the buffer `advance` gives the session for order tags. The count that comes back is cut
// to this before copying, so a larger one never reads past the buffer.
constexpr std::uint32_t kOrderTagCapacity = 32;

// Unsigned difference that stops at zero: 8 against a start of 5 is 3, while 5 against 8 is 0
// instead of wrapping round to a huge number.
std::uint64_t since(std::uint64_t now, std::uint64_t start) { return now >= start ? now - start : 0; }

}  // namespace

// Everything behind LiveGame, held by a shared pointer so that posted work can keep a weak
// reference and find out whether it still exists. It is also the GameLoop through which the parts
// call back.
struct LiveGame::State : std::enable_shared_from_this<State>, session::GameLoop {
  // The host, the session's clock and its queue are taken from the member `setup`, not from the
  // moved-from argument, so `setup` has to stay declared ahead of them. All three must be given.
  // The pacer's zeros are replaced in LiveGame's constructor.
  explicit State(Setup s) : setup(std::move(s)), host(*setup.host), session(*setup.clock, *setup.queue), pacer(0, 0) {}

  Setup setup;
  session::Host& host;
  session::Session session;
  LiveGame* owner = nullptr;  // main thread; none once the live game is gone
  session::FrontEndScreens* front_end = nullptr;
  session::MoviesAndCredits* movies = nullptr;
  session::CdMusic* cd_music = nullptr;
  FrameObserver* observer = nullptr;
  // The parts made with `with_parts`; the pointers above point at them.
  // Declared after the session they hold: they go first. The save queue of
  // our own (none given) outlives the saves that post to it, and the front
  // end the parts that hold its run.
  std::unique_ptr<session::SerialLiveQueue> own_save_queue;
  std::unique_ptr<front_end::FrontEndDriver> front_end_part;
  std::unique_ptr<saves::GameSaves> saves_part;
  std::unique_ptr<movies::GameMovies> movies_part;
  std::unique_ptr<music::GameMusic> cd_music_part;
  // The assistance's answers: the session's reads, and input handed over
  // through the door as the program's own.
  struct GameReads final : assistance::SessionReads {
    explicit GameReads(State& s) : SessionReads(s.session), state(s) {}
    // True only when the running game took the event. One passed on to a front-end screen answers
    // false, because `take` has no due frame to give for it.
    bool deliver(const input::LiveInputEvent& event) override { return state.program_input(event).has_value(); }
    State& state;
  };
  std::unique_ptr<GameReads> reads;
  std::unique_ptr<assistance::GameAssistance> assistance_part;

  // The loop (live queue).
  double game_fps = settings::kNormalFrameRate;
  settings::FramePacer pacer;
  // Number of the current pump chain. A queued `pump` carries the number it started with and ends
  // when the two differ, so raising this retires frames that are already posted.
  std::uint64_t run_id = 0;
  // When `pump` last delivered. Deliveries made by commands do not move it.
  double last_notify = 0;
  // Total time spent drawing directly in validation. It is never set back, so `start_metal` holds
  // the part to subtract for the present measurement.
  double metal_seconds = 0;
  // Session time at which play began, or 0 when no measured run is under way. `metrics` gives no
  // frame rate while it is 0.
  double play_started = 0;
  // These counters are the session's values as the measurement began; `metrics` reports only what
  // was added since.
  std::uint64_t start_frames = 0;
  std::uint64_t start_logic = 0;
  std::uint64_t start_render = 0;
  std::uint64_t start_proof = 0;
  double start_metal = 0;
  std::vector<std::uint32_t> frame_micros;
  // When off, the regular deliveries from `pump` go without a snapshot. Deliveries for commands
  // and for a stop still carry one.
  bool periodic_snapshots = true;
  // The window records the player's input (saves and loads wait).
  bool recording_on = false;
  // The last save or load notice, and how many were given.
  std::string save_notice_text;
  std::uint64_t save_notices = 0;
  bool benchmark_input = false;
  std::vector<std::uint32_t> benchmark_order_tags;
  std::array<std::uint32_t, kOrderTagCapacity> order_buffer{};
  // Made by the first `create` outside validation that has a sound folder, then kept and reset for
  // later sessions.
  std::unique_ptr<ov_audio::EffectPlayback> sound;
  // The gain the window set last (none: the stored one at the player's making).
  std::optional<float> effects_gain;

  // Main thread.
  std::string stop_report;
  CampaignSelection main_selection;  // the selection as the last stage began
  // Difficulties the window set that the live queue has not taken yet: a
  // selection it sends meanwhile keeps the main thread's difficulty.
  std::uint32_t difficulty_changes_pending = 0;

  // With difficulty 2 on the main thread and a change still pending, a selection arriving with 1
  // comes out with 2. With nothing pending it passes through as it is.
  CampaignSelection for_main(CampaignSelection selection) const {
    if (difficulty_changes_pending > 0) selection.difficulty = main_selection.difficulty;
    return selection;
  }

  // --- Small helpers ---------------------------------------------------------------------

  double now() const { return session.now(); }
  presentation::Presenter* presenter() const { return host.presenter(); }

  std::weak_ptr<State> weak() { return weak_from_this(); }

  // The owner is checked when the work runs, not when it is posted. Work still waiting as the live
  // game is destroyed is therefore dropped, completions included.
  void on_main(std::function<void(State&)> work) {
    host.post([w = weak(), work = std::move(work)] {
      if (auto s = w.lock(); s && s->owner != nullptr) work(*s);
    });
  }

  // Checks only that the state still exists. The lock then keeps it alive until the work is done,
  // even if the live game goes meanwhile, so the last reference may be let go on the live queue.
  void on_queue(std::function<void(State&)> work) {
    session.queue().post([w = weak(), work = std::move(work)] {
      if (auto s = w.lock()) work(*s);
    });
  }

  void leave_music_stage() {
    on_main([](State& s) {
      if (s.cd_music != nullptr) s.cd_music->leave_stage();
    });
  }

  void start_front_end() {
    if (front_end != nullptr) front_end->start();
  }

  void stop_presenter() {
    if (presenter() != nullptr) presenter()->stop();
  }

  bool movie_playing() const { return movies != nullptr && movies->active(); }

  // The front end's delayed work ends (its ticks, moves, a movie's end).
  void end_front_end_run() {
    if (front_end_part != nullptr) front_end_part->run().next();
  }

  // --- The frame loop as the parts see it -------------------------------------------------

  void deliver_now() override { deliver({}, false); }

  // A new stage is the session's (the front end started it): the old pump
  // chain ends, the sound starts over, the selection is read back, the
  // measurements and the autosave schedule restart, and the CD music is
  // told a stage begins.
  void stage_begins() override {
    ++run_id;
    if (sound != nullptr) sound->reset();
    // Has to come before the selection is copied for the main thread below, or the window would be
    // told of the former stage.
    session.read_selection();
    reset_measurements();
    if (saves_part != nullptr) saves_part->autosaves().restart_schedule();
    on_main([selection = session.selection()](State& s) {
      s.main_selection = s.for_main(selection);
      if (s.cd_music != nullptr) s.cd_music->begin_stage();
    });
    if (cd_music != nullptr) cd_music->pump_requests();
  }

  void restart() override {
    ++run_id;
    if (sound != nullptr) sound->reset();
  }

  // Takes the present counters as the new zero, since the counters themselves belong to the
  // session. With 500 frames done, `start_frames` becomes 500, and at frame 560 `metrics` reports
  // 60.
  void reset_measurements() override {
    const Status st = session.status();
    play_started = 0;
    session.set_play_ended(0);
    frame_micros.clear();
    start_frames = st.frames;
    start_logic = st.logic_ns;
    start_render = st.render_ns;
    start_proof = st.proof_ns;
    start_metal = metal_seconds;
  }

  // Leaves a running game running, unlike the play command, which would stop it. Status is
  // delivered in both cases.
  void play() override {
    if (!session.running()) start_play();
    finish_command({});
  }

  // Back to the legacy main menu, the difficulty kept.
  void reopen_menu() override {
    // Set before `reset`, because `create` builds the new session from this selection.
    session.selection().mission = "MENU";
    on_main([selection = session.selection()](State& s) {
      s.main_selection = s.for_main(selection);
      s.host.title_changed(s.main_selection);
    });
    reset();
    finish_command({});
  }

  bool recording() const override { return recording_on; }

  void give_save_notice(std::string notice) override {
    save_notice_text = std::move(notice);
    ++save_notices;
  }

  const std::string& save_notice() const override { return save_notice_text; }

  void pump_music() override {
    if (cd_music != nullptr) cd_music->pump_requests();
  }

  // The store is read on the main thread while the live queue waits, which is why `o` can be
  // captured by reference. The main thread must not be waiting for the live queue at that moment.
  // A frame rate that matches no named speed leaves `speed` at its default.
  session::OptionsSettings options_settings() override {
    session::OptionsSettings o;
    if (const auto speed = settings::game_speed_from_frame_rate(game_fps)) o.speed = static_cast<std::uint32_t>(*speed);
    if (settings::SettingsStore* store = setup.settings; store != nullptr) {
      host.run_and_wait([&o, store] {
        o.modern_hotkeys = settings::modern_hotkeys_enabled(*store);
        o.better_paths = settings::modern_paths_enabled(*store);
      });
    }
    return o;
  }

  void event_movie_tick(std::uint32_t frame) override {
    if (sound != nullptr) sound->event_tick(frame);
  }

  // Main thread.
  void stage_shown() override {
    if (owner != nullptr) host.stage_shown(main_selection);
  }

  void loaded_shown(std::uint64_t next_frame, const CampaignSelection& selection) override {
    main_selection = for_main(selection);
    if (owner != nullptr) host.loaded_shown(next_frame, main_selection);
  }

  void quit() override {
    if (movies != nullptr) movies->cancel_defeat_movie();
    // Closes only the music made by `make_parts`. A player handed in through `set_cd_music` is not
    // touched here.
    if (cd_music_part != nullptr) cd_music_part->close();
    if (owner != nullptr) host.quit();
  }

  // --- The parts ------------------------------------------------------------------------------

  // Makes the parts the setup asks for and hands each the others it calls.
  void make_parts() {
    const saves::CommandLineSaves& line = setup.command_line;
    // A folder given in the setup wins. Otherwise the rule works it out from the command line and
    // the environment, and an empty folder is kept when it finds none.
    if (session.save_folder().empty())
      session.set_save_folder(saves::save_folder(line, saves::current_environment()).value_or(""));
    // Either source can turn diagnosis on and neither can turn it off. It is settled here because
    // the autosave interval and the settings store below depend on it.
    session.set_diagnostic(session.diagnostic() || line.diagnostic);
    // Never the live queue: loads and quitting wait on the live queue for
    // the save queue.
    if (setup.save_queue == nullptr) own_save_queue = std::make_unique<session::SerialLiveQueue>();
    session::LiveQueue& save_queue = setup.save_queue != nullptr ? *setup.save_queue : *own_save_queue;
    const auto interval = setup.settings != nullptr
                              ? saves::initial_autosave_interval(session.diagnostic(), *setup.settings)
                              : settings::AutosaveInterval::off;
    saves::GameSaves::Setup saves_setup;
    saves_setup.menu_trace = line.menu_trace;
    saves_setup.interval = interval;
    // The test interval counts only when the command line itself asks for a self-check. A setup
    // that is diagnostic by its own flag does not pass it on.
    saves_setup.schedule_frames =
        saves::initial_autosave_frames(interval, line.diagnostic ? line.autosave_test_frames : std::nullopt);
    // A diagnostic run gives the saves part no settings store at all, so it cannot write to the
    // player's settings through one.
    saves_setup.store = session.diagnostic() ? nullptr : setup.settings;
    front_end_part = std::make_unique<front_end::FrontEndDriver>(session, host, *this);
    front_end = front_end_part.get();
    session::FrontEndRun& front_end_run = front_end_part->run();
    saves_part = std::make_unique<saves::GameSaves>(session, host, *this, save_queue, saves_setup);
    if (setup.movie_view != nullptr) {
      movies_part = std::make_unique<movies::GameMovies>(session, host, *this, *setup.movie_view, front_end_run);
      movies = movies_part.get();
    }
    if (setup.cd_music) {
      cd_music_part = std::make_unique<music::GameMusic>(session, host, *setup.cd_music);
      cd_music = cd_music_part.get();
    }
    // The parts call one another, so they can be joined only once they have been made. `movies`
    // and `cd_music` are null here when the setup asked for neither, and are passed on as null.
    front_end_part->set_movies(movies);
    front_end_part->set_saves(saves_part.get());
    saves_part->set_movies(movies);
    saves_part->set_cd_music(cd_music);
    saves_part->set_front_end_run(&front_end_run);
    if (movies_part != nullptr) {
      movies_part->set_front_end(front_end);
      movies_part->set_cd_music(cd_music);
    }
    reads = std::make_unique<GameReads>(*this);
    assistance_part = std::make_unique<assistance::GameAssistance>(session, host, *reads, setup.settings);
  }

  // --- Session creation -------------------------------------------------------------------

  std::optional<session::CreateError> create() {
    // Builds a session beside the one in use and swaps it in only after the sound has been
    // settled. An error returns before the swap, so the former session is still held then.
    session::SessionRequest request;
    request.data_folder = setup.data_folder;
    request.manifest_path = setup.manifest_path;
    request.events_mapping = setup.events_mapping;
    request.selection = session.selection();
    request.validation = session.validation();
    request.debug_s0 = setup.debug_s0;
    request.rules =
        setup.settings != nullptr ? settings::engine_rules_for_run(*setup.settings, session.validation()) : 0;
    session::Created made = setup.maker != nullptr ? setup.maker->make(request) : session::create_session(request);
    if (made.error) return made.error;

    if (!session.validation() && sound == nullptr && !setup.sound_folder.empty()) {
      sound = std::make_unique<ov_audio::EffectPlayback>(setup.sound_folder, setup.effects_sink);
      // The window's own gain comes first, then the stored one, read on the main thread. A
      // diagnostic run, or one without a store, plays at 1.0.
      float gain = effects_gain.value_or(1.0f);
      if (!effects_gain && !session.diagnostic() && setup.settings != nullptr) {
        settings::SettingsStore* store = setup.settings;
        host.run_and_wait([&gain, store] { gain = settings::load_audio_settings(*store).effects_gain(); });
      }
      sound->set_output_gain(gain);
      on_main([player = sound.get()](State& s) { s.host.sound_player(player); });
    }
    if (sound != nullptr) sound->reset();
    // Capture is switched on in the new session before it takes over, so that a refusal can still
    // be returned as a creation error. A player that is not enabled needs no capture.
    if (!session.validation() && sound != nullptr && sound->enabled() &&
        !session::Session::capture_sound(*made.session)) {
      return session::CreateError{"NativeSoundTransportRejected", {}};
    }

    session.replace(std::move(made.session));
    save_notice_text.clear();
    // Copied by value, because the mode may have changed again on the live queue by the time the
    // main thread runs this work.
    const bool validation = session.validation();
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

  // Stops whatever could still tick or draw for the old session before `create` replaces it. If
  // creation fails, its text becomes the stop reason and the rest is skipped; `play_blocked` then
  // refuses to play while that reason stands.
  void reset() {
    end_front_end_run();
    if (movies != nullptr) movies->end_movie();
    on_main([](State& s) {
      if (s.movies != nullptr) s.movies->cancel_defeat_movie();
    });
    session.set_running(false);
    if (presenter() != nullptr) {
      presenter()->stop();
      presenter()->clear();
    }
    leave_music_stage();
    if (auto failure = create()) {
      session.set_stop_reason(failure->reason());
      return;
    }
    session.set_campaign_end(std::nullopt);
    on_main([](State& s) { s.host.show_view(false); });
    session.set_stop_reason(std::nullopt);
    play_started = 0;
    session.set_play_ended(0);
    // The new session's counters are measured from zero, while `metal_seconds` runs on across
    // sessions and so needs its present value as the start.
    start_frames = start_logic = start_render = start_proof = 0;
    start_metal = metal_seconds;
    // A session may open on a front-end screen. `pump` does not drive it there, since play is
    // blocked, so the front end is started and its first picture shown from here.
    if (session.front_end_screen() != FrontEndScreen::None) {
      start_front_end();
      if (front_end != nullptr) front_end->show_picture();
    }
  }

  // --- Commands ------------------------------------------------------------------------

  bool play_blocked() const {
    // A stop reason blocks play as firmly as a missing session, so only what clears the reason,
    // such as a successful reset, opens the way again.
    return !session.open() || session.engine_stopped() || session.stop_reason() ||
           session.front_end_screen() != FrontEndScreen::None;
  }

  void start_play() {
    if (play_blocked()) return;
    // Must come before `play_started` is set, since it puts that back to 0.
    reset_measurements();
    play_started = now();
    session.set_play_ended(play_started);
    session.set_running(true);
    if (!session.validation()) {
      if (presenter() != nullptr) presenter()->start(play_started);
      // Music begins only if no stage is active, so going on after a pause does not start the
      // stage's music afresh.
      on_main([](State& s) {
        s.host.show_view(true);
        if (s.cd_music != nullptr && !s.cd_music->stage_active()) s.cd_music->begin_stage();
      });
    }
    // Raised before the first pump is posted. A delayed pump left from the former run still holds
    // the old number and ends, so two chains never step the same game.
    ++run_id;
    pacer.restart(play_started);
    const std::uint64_t id = run_id;
    on_queue([id](State& s) { s.pump(id); });
  }

  // Only stops play, any movie and the stage's music. The session stays as it is, unlike in
  // `reopen_menu`, which makes a new one.
  void menu() {
    if (movies != nullptr) movies->interrupt_movie();
    session.stop_running();
    leave_music_stage();
  }

  // Advances a single frame without pacing. In validation `publish` has already drawn it;
  // otherwise the picture is drawn directly here, since no running presenter can be counted on
  // while the game is paused.
  void step() {
    if (play_blocked()) return;
    advance();
    if (session.validation()) return;
    const auto picture = session.picture();
    if (!picture) return;
    if (auto failure = present_directly(*picture)) session.set_stop_reason("OpenGL: " + *failure);
  }

  // Shows the game view and draws the picture at once, on the main thread,
  // waiting for it; a failure's text.
  std::optional<std::string> present_directly(const Picture& picture) {
    // Written from the main thread. The wait keeps this local and the picture alive until the
    // drawing is over. An empty answer also comes back when the live game is gone, so it means
    // that no failure was reported, not that something was drawn.
    std::optional<std::string> failure;
    std::weak_ptr<State> w = weak();
    host.run_and_wait([&failure, w, &picture] {
      auto s = w.lock();
      if (!s || s->owner == nullptr) return;
      s->host.show_view(true);
      failure = s->host.present(picture);
    });
    return failure;
  }

  // Common end of the commands. With a front-end screen up and no movie playing, the presenter is
  // left alone, because the session is not running there in any case. The delivery is not a
  // periodic one, so it carries a snapshot.
  void finish_command(Completion completion) {
    if (!session.running() && (session.front_end_screen() == FrontEndScreen::None || movie_playing())) stop_presenter();
    if (session.stop_reason() && !session.campaign_end()) leave_music_stage();
    deliver(std::move(completion), false);
  }

  // Play is a switch: given to a running game, it stops it. Step is ignored while the game runs,
  // and status changes nothing. Whatever the command did, the completion is handed to
  // `finish_command`.
  void perform(Command command, Completion completion) {
    switch (command) {
      case Command::play:
        if (session.running()) {
          session.stop_running();
        } else {
          start_play();
        }
        break;
      case Command::pause:
        session.stop_running();
        break;
      case Command::menu:
        menu();
        break;
      case Command::step:
        if (!session.running()) step();
        break;
      case Command::reset:
        reset();
        break;
      case Command::status:
        break;
    }
    finish_command(std::move(completion));
  }

  // --- The frame loop -----------------------------------------------------------------------

  void pump(std::uint64_t id) {
    // Ends the chain when play has stopped or a newer run has taken over. Nothing more is posted,
    // so an old chain cannot come back to life.
    if (!session.running() || id != run_id) return;
    if (!session.validation()) {
      // A pump that comes too early posts itself again for later instead of sleeping, which leaves
      // the queue free for input and commands between frames. Validation skips this and runs as
      // fast as it can.
      const double delay = pacer.delay(now());
      if (delay > 0) {
        session.queue().post_after(delay, [w = weak(), id] {
          if (auto s = w.lock()) s->pump(id);
        });
        return;
      }
    }
    advance();
    if (assistance_part != nullptr) {
      assistance_part->step_modern();
      assistance_part->step_order_queue_markers();
    }
    const double t = now();
    // After a delivery at 5.00 s, frames at 5.04 and 5.08 stay silent and one at 5.12 delivers. A
    // stop is delivered at once, however recent the last one was.
    if (t - last_notify >= kNotifyInterval || !session.running()) {
      last_notify = t;
      deliver({}, session.running());
      if (!session.running()) {
        if (session.front_end_screen() == FrontEndScreen::None || movie_playing()) stop_presenter();
        // A plain pause ends here with the music's stage still active. A stop with a reason leaves
        // the stage, except when a campaign end is held, since the music has then been told of the
        // result.
        if (!session.stop_reason()) return;
        if (!session.campaign_end()) leave_music_stage();
        return;
      }
    }
    // Posted rather than looped, so that commands and input waiting on the queue get their turn
    // between two frames.
    on_queue([id](State& s) { s.pump(id); });
  }

  void pump_sound() {
    if (sound == nullptr) return;
    session::Session& live = session;
    sound->pump([&live](ov_audio::SoundEvent* out, std::uint32_t max) {
      // The session's sound events and the player's are different types, so a batch is fetched
      // into this array and copied field by field. The request is cut to the array's size, and the
      // count returned tells the player how many entries of `out` were filled.
      std::array<ov_bridge::SoundEvent, ov_audio::EffectPlayback::kBatch> taken{};
      const std::uint32_t n =
          live.sound_events(taken.data(), std::min<std::uint32_t>(max, static_cast<std::uint32_t>(taken.size())));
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
    // Play stops before the front end opens, as both would otherwise drive the session. If the
    // opening fails, its text becomes the stop reason and the front end is not started.
    if (session.campaign_screen() == FrontEndScreen::PauseMenu) {
      session.stop_running();
      if (const auto begun = session.begin_front_end(); !begun) {
        session.set_stop_reason(begun.error().what());
      } else {
        start_front_end();
        if (front_end != nullptr) front_end->pause_menu_opened();
      }
      return;
    }
    // Screens other than the pause menu and the stage result are ignored, and play goes on.
    if (session.campaign_screen() != FrontEndScreen::StageResult) return;
    session.stop_running();
    if (const auto end = session.read_campaign_end(); !end) {
      session.set_stop_reason(end.error().what());
    } else {
      // Stored before the front end opens. If the opening then fails, the end is still held, which
      // keeps `finish_command` and `pump` from leaving the music's stage.
      session.set_campaign_end(*end);
      if (const auto begun = session.begin_front_end(); !begun) {
        session.set_stop_reason(begun.error().what());
      } else {
        start_front_end();
      }
    }
    on_main([](State& s) {
      if (s.cd_music != nullptr) s.cd_music->result();
    });
  }

  void advance() {
    // Read before the session advances, because the step itself may move the phase on from -1. The
    // same holds for `timed` and the front-end screen.
    const bool stage_starts = !session.validation() && session.phase_index() == -1;
    const bool timed =
        session.diagnostic() && !session.validation() && session.front_end_screen() == FrontEndScreen::None;
    const std::uint64_t began = session.clock().monotonic_ns();
    const session::Answer<> advanced = session.advance();
    // One copy serves the saves, the observer, the front end and `publish`, so they all see the
    // same frame even if something below changes the session.
    const Status st = session.status();
    if (timed && advanced && frame_micros.size() < kFrameTimeCapacity) {
      // The clock is read before sound, saves and drawing, so their time does not count. Whole
      // microseconds are kept: 16,700,900 ns becomes 16,700. A value too large for 32 bits is held
      // at the largest one.
      const std::uint64_t micros = since(session.clock().monotonic_ns(), began) / 1000;
      frame_micros.push_back(
          static_cast<std::uint32_t>(std::min<std::uint64_t>(micros, std::numeric_limits<std::uint32_t>::max())));
    }
    // Waits for the first step to succeed, so a stage whose opening step is refused leaves no
    // stage-start save.
    if (advanced && stage_starts && saves_part != nullptr) saves_part->autosaves().write_stage_start();
    if (!session.validation()) {
      pump_sound();
      if (advanced) {
        if (cd_music != nullptr) cd_music->pump_requests();
        // Comes before `publish`: when a screen has just opened, `publish` finds it and lets the
        // front end draw in place of the game.
        if (setup.open_world_screens) serve_campaign_screen();
      }
    }
    if (saves_part != nullptr) saves_part->autosaves().after_advance(advanced, st);
    if (observer != nullptr) observer->frame_done(advanced, st);
    if (front_end != nullptr) front_end->frame_advanced(st);
    // A refused step ends play. If the mission has ended, its outcome is read, and one that is
    // already decided is kept as the campaign end. Without a campaign end, the music leaves the
    // stage below.
    if (!advanced) {
      session.stop_running();
      if (!session.validation() && st.mission_end) {
        if (const auto end = session.read_campaign_end(); !end) {
          session.set_stop_reason(st.message + "\n" + end.error().what());
        } else if (end->outcome != ov_bridge::kOutcomeNotOver) {
          session.set_campaign_end(*end);
        }
      }
      const bool held = session.campaign_end().has_value();
      on_main([held](State& s) {
        if (s.cd_music == nullptr) return;
        if (held) {
          s.cd_music->result();
        } else {
          s.cd_music->leave_stage();
        }
      });
    } else if (benchmark_input && st.frames > 128) {
      // Reached only from frame 129 on. `kOrderTagFailure` comes back in place of a count, so it
      // has to be tested before `n` is used as one.
      const std::uint32_t n = session.order_tags(order_buffer.data(), kOrderTagCapacity);
      if (n == ov_bridge::kOrderTagFailure) {
        session.set_stop_reason("Diagnóstico de entrada: " + session.status().message);
        session.set_running(false);
      } else {
        benchmark_order_tags.insert(benchmark_order_tags.end(), order_buffer.begin(),
                                    order_buffer.begin() + std::min(kOrderTagCapacity, n));
      }
    }
    publish(st);
  }

  // Chooses one of three ways out. A front-end screen is drawn by the front end, validation draws
  // on the main thread and waits for it, and normal play hands the picture to the presenter unless
  // an event movie has put out its own.
  void publish(const Status& st) {
    if (session.front_end_screen() != FrontEndScreen::None) {
      if (front_end != nullptr) front_end->show_picture();
      return;
    }
    const auto picture = session.picture();
    if (st.phase_index == -1 || !picture) return;
    if (session.validation()) {
      const double began = now();
      if (auto failure = present_directly(*picture)) {
        session.set_stop_reason("OpenGL: " + *failure);
        session.stop_running();
      }
      // Counts the wait for the main thread as well as the drawing, and counts a failed attempt
      // too.
      metal_seconds += now() - began;
      return;
    }
    if (movies != nullptr && movies->publish_event_movie(st.frames)) {
      // The movie's picture went out in place of the engine's.
    } else if (presenter() != nullptr) {
      presenter()->publish(picture->pixels, picture->palette, st.frames);
    }
    // `publish` reports no failure of its own, so the presenter is asked after each frame of
    // normal play. A failure becomes the stop reason and ends play.
    if (presenter() != nullptr) {
      if (auto failure = presenter()->current_failure()) {
        session.set_stop_reason(*failure);
        session.stop_running();
      }
    }
  }

  // --- The window's settings and notifications ----------------------------------------------

  void redraw_still() {
    // Needed only for a still picture: a working presenter or a movie puts out new pictures by
    // itself. After a stop with a reason nothing is redrawn.
    if ((presenter() != nullptr && presenter()->presenting()) || movie_playing() || session.stop_reason() ||
        !session.open())
      return;
    const auto picture = session.picture();
    if (!picture) return;
    // The session's buffers stay as they are while the main thread draws them.
    host.run_and_wait([w = weak(), &picture] {
      auto s = w.lock();
      if (!s || s->owner == nullptr) return;
      s->host.redraw_still(*picture);
    });
  }

  void window_activated() {
    // Acts only on a front-end screen without a movie. A game in play or paused on its own picture
    // is left as it is.
    if (movie_playing() || session.stop_reason() || !session.open() ||
        session.front_end_screen() == FrontEndScreen::None)
      return;
    start_front_end();
    if (front_end != nullptr) front_end->show_picture();
  }

  // --- Input ------------------------------------------------------------------------

  void recorded(std::uint64_t due, const input::LiveInputEvent& event) {
    on_main([due, event](State& s) { s.host.recorded(due, event); });
  }

  // Main thread: the player's event and held input let go, taken on the live queue.
  void input_event(const input::LiveInputEvent& event) override {
    // The event is copied into the work, since the caller's reference need not last until the
    // queue runs it. The due frame is dropped, as no one waits for it.
    on_queue([event](State& s) { (void)s.take(event, session::InputSource::player); });
  }

  void input_cancelled() override {
    on_queue([](State& s) {
      if (s.front_end != nullptr) s.front_end->input_cancelled();
    });
  }

  std::optional<std::uint64_t> program_input(const input::LiveInputEvent& event) override {
    return take(event, session::InputSource::program);
  }

  // The door: the event goes where the session accepts input from its
  // source now. One handed to the game is due at the next frame and
  // recorded while recording, taken or not: one the engine refuses stopped
  // the game, which is shown at once. The program's refused event is not
  // recorded.
  std::optional<std::uint64_t> take(const input::LiveInputEvent& event, session::InputSource source) {
    const session::InputRoute route = session.accepts(source);
    switch (route) {
      case session::InputRoute::nowhere:
        return std::nullopt;
      case session::InputRoute::front_end:
        if (front_end != nullptr) front_end->input_event(event);
        return std::nullopt;
      case session::InputRoute::game:
      case session::InputRoute::recorded_only:
        break;
    }
    // Page steps turn a briefing's pages; the game has no such input.
    if (event.kind == input::LiveInputEvent::Kind::page) return std::nullopt;
    const std::uint64_t due = input::input_due_frame(session.frames());
    // On the `recorded_only` route nothing is sent and `taken` stays false. The player's event is
    // then still recorded, while the caller gets no due frame.
    const bool taken = route == session::InputRoute::game && session.send(event, source);
    if (route == session::InputRoute::game && !taken) deliver({}, false);
    if (recording_on && (taken || source == session::InputSource::player)) recorded(due, event);
    if (!taken) return std::nullopt;
    return due;
  }

  // --- Status --------------------------------------------------------------------------

  session::NativeMetrics metrics(const Status& st) const {
    const bool validation = session.validation();
    const double end = session.running() ? now() : session.play_ended();
    const std::uint64_t frames_run = since(st.frames, start_frames);
    // Held to at least a microsecond, so the division below never meets zero. For 300 frames
    // between 10 s and 15 s, the rate is 300 / 5 = 60.
    const double seconds = std::max(end - play_started, 0.000001);
    session::NativeMetrics m;
    m.frames = frames_run;
    m.seconds = seconds;
    if (play_started > 0) m.fps = static_cast<double>(frames_run) / seconds;
    m.logic_seconds = static_cast<double>(since(st.logic_ns, start_logic)) / 1e9;
    m.render_seconds = static_cast<double>(since(st.render_ns, start_render)) / 1e9;
    m.proof_seconds = static_cast<double>(since(st.proof_ns, start_proof)) / 1e9;
    m.metal_seconds = metal_seconds - start_metal;
    m.human_events = session.human_events();
    m.declared_frames = session.declared_frames();
    if (session.diagnostic() && !validation) m.frame_times = session::frame_times(frame_micros);
    if (!validation) m.game_fps = game_fps;
    if (const auto speed = settings::game_speed_from_frame_rate(validation ? 0 : game_fps)) {
      m.game_speed = std::string(settings::label(*speed));
    }
    m.validation = validation;
    if (!validation && presenter() != nullptr)
      m.presenter = presenter()->metrics(play_started, end, !session.running());
    if (!validation && sound != nullptr) {
      m.sound = sound->metrics();
    } else {
      m.direct = host.direct_metrics(play_started, end, !session.running());
    }
    return m;
  }

  LiveSnapshot snapshot(const Status& st) const {
    LiveSnapshot s;
    describe_play(session, st, s);
    s.benchmark_order_tags = benchmark_order_tags;
    s.metrics = metrics(st);
    if (movies_part != nullptr) s.movies = movies_part->counters();
    if (front_end != nullptr) s.front_end = front_end->counters();
    return s;
  }

  void deliver(Completion completion, bool periodic) {
    session::Delivery d;
    d.status = session.status();
    // Only a periodic delivery without a completion may go without a snapshot, and only while
    // periodic snapshots are off.
    if (!periodic || periodic_snapshots || completion) d.snapshot = snapshot(d.status);
    d.label = status_label(session, d.status, game_fps, sound != nullptr ? sound->availability() : std::string("—"));
    d.hide_cursor = session.running() && !session.validation();
    d.save_notice = save_notice_text;
    d.save_notices = save_notices;
    d.answered = static_cast<bool>(completion);
    // What the main thread needs from the live queue's state is copied or moved into the work, so
    // it does not read fields that the next frame may be changing. Window visibility and the CD
    // music's figures are added there, on the main thread.
    on_main([d = std::move(d), completion = std::move(completion), selection = session.selection(),
             validation = session.validation()](State& s) mutable {
      if (d.snapshot) {
        d.snapshot->window_visible = s.host.window_visible();
        if (s.cd_music != nullptr) d.snapshot->cd_music = s.cd_music->metrics();
      }
      // Updated before the host is told, so that a host asking for `stop_report` during
      // `delivered` already gets this stop's text.
      s.keep_stop_report(d.status.stop_reason, d.status.next_frame(), selection, validation);
      s.host.delivered(d);
      if (completion) completion(d.snapshot ? *d.snapshot : LiveSnapshot{});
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
    // For mission MENU stopped at frame 120 in normal play, the first line reads "MENU · quadro
    // 120 · Jogar". The reason and the version line follow.
    stop_report = selection.mission + " · quadro " + std::to_string(frame) + " · " +
                  (validation ? "Validar" : "Jogar") + "\n" + *reason +
                  "\nVersão: " + (setup.source_commit.empty() ? std::string("desconhecida") : setup.source_commit);
  }
};

// Fills the session from the setup before `make_parts`, which reads the save folder and the
// diagnostic flag back from it. The state must already be held by its shared pointer when work is
// first posted, since `weak_from_this` depends on that.
LiveGame::LiveGame(Setup setup) : state_(std::make_shared<State>(std::move(setup))) {
  State& s = *state_;
  s.owner = this;
  session::Session& live = s.session;
  live.set_data_folder(s.setup.data_folder);
  live.set_save_folder(s.setup.save_folder);
  live.set_validation(s.setup.validation);
  live.set_diagnostic(s.setup.diagnostic);
  live.selection() = s.setup.selection;
  s.main_selection = s.setup.selection;
  // A diagnostic run keeps to the normal speed whatever the player has stored, and so does one
  // without a store.
  const auto speed = s.setup.diagnostic || s.setup.settings == nullptr ? settings::GameSpeed::normal
                                                                       : settings::load_game_speed(*s.setup.settings);
  s.game_fps = settings::frame_rate(speed);
  s.pacer = settings::FramePacer(s.game_fps, 0);
  if (s.setup.with_parts) s.make_parts();
}

// Has to run on the main thread, where `owner` is read. Once it is cleared, `on_main` drops the
// work still waiting, so the host hears nothing more through it.
LiveGame::~LiveGame() {
  if (state_->presenter() != nullptr) state_->presenter()->stop();
  state_->owner = nullptr;
}

// The parts are set before the first command: both threads read them.
void LiveGame::set_front_end(session::FrontEndScreens* front_end) { state_->front_end = front_end; }

void LiveGame::set_movies(session::MoviesAndCredits* movies) { state_->movies = movies; }

void LiveGame::set_cd_music(session::CdMusic* music) { state_->cd_music = music; }

void LiveGame::set_frame_observer(FrameObserver* observer) { state_->observer = observer; }

// Null unless the setup asked for the parts. A front end given through `set_front_end` is not
// returned here, and the getters below follow the same rule.
front_end::FrontEndDriver* LiveGame::front_end() { return state_->front_end_part.get(); }

movies::GameMovies* LiveGame::movies() { return state_->movies_part.get(); }

music::GameMusic* LiveGame::cd_music() { return state_->cd_music_part.get(); }

saves::GameSaves* LiveGame::saves() { return state_->saves_part.get(); }

assistance::GameAssistance* LiveGame::assistance() { return state_->assistance_part.get(); }

// Posted like the input itself, so it takes its place among the events: those handed in before the
// change are taken under the old setting.
void LiveGame::set_recording(bool recording) {
  state_->on_queue([recording](State& s) { s.recording_on = recording; });
}

// Queued behind the input already handed in, so that input has been taken when the frame is read.
// The completion then runs on the main thread with the next frame's number: 41 when 40 frames are
// done.
void LiveGame::input_barrier(std::function<void(std::uint64_t frame)> completion) {
  state_->on_queue([completion = std::move(completion)](State& s) mutable {
    const std::uint64_t frame = s.session.frames() + 1;
    s.on_main([frame, completion = std::move(completion)](State&) { completion(frame); });
  });
}

void LiveGame::set_periodic_snapshots(bool on) {
  state_->on_queue([on](State& s) { s.periodic_snapshots = on; });
}

void LiveGame::set_benchmark_input(bool on) {
  state_->on_queue([on](State& s) { s.benchmark_input = on; });
}

// The completion runs on the main thread with a snapshot, after the host has been given the same
// delivery. It is dropped if the live game is gone by then.
void LiveGame::perform(Command command, Completion completion) {
  state_->on_queue(
      [command, completion = std::move(completion)](State& s) mutable { s.perform(command, std::move(completion)); });
}

void LiveGame::input_event(const input::LiveInputEvent& event) { state_->input_event(event); }

void LiveGame::input_cancelled() { state_->input_cancelled(); }

// Not posted, unlike the player's input, because it answers with the due frame. The caller
// therefore has to be on the live queue already.
std::optional<std::uint64_t> LiveGame::program_input(const input::LiveInputEvent& event) {
  return state_->program_input(event);
}

// A frame already being worked on finishes first. Clearing the running flag and raising `run_id`
// then end the pump chain, including a pump still waiting on its delay. No status is delivered.
void LiveGame::close() {
  state_->on_queue([](State& s) {
    s.session.set_running(false);
    ++s.run_id;
    s.end_front_end_run();
    s.stop_presenter();
    s.leave_music_stage();
  });
}

void LiveGame::set_frame_rate(double rate) {
  state_->on_queue([rate](State& s) {
    // A rate that is not above zero becomes 0, so -5 and 0 mean the same to the pacer.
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

// Play and the presenter are stopped before the mode changes, as both act differently in
// validation. The reset is posted behind this work, so the new session is made in the new mode.
void LiveGame::set_mode(bool validation) {
  state_->on_queue([validation](State& s) {
    s.session.stop_running();
    s.stop_presenter();
    s.session.set_validation(validation);
  });
  perform(Command::reset);
}

// Called on the main thread. The window's choice shows at once, and the raised counter makes
// `for_main` keep it against selections the live queue sent before it took the change.
void LiveGame::set_difficulty(std::uint32_t difficulty) {
  State& s = *state_;
  s.main_selection.difficulty = difficulty;
  ++s.difficulty_changes_pending;
  s.on_queue([difficulty](State& q) {
    // A value the session refuses never reaches the selection new sessions
    // are made from.
    if (settings::difficulty_from_raw(difficulty)) q.session.selection().difficulty = difficulty;
    if (q.session.open()) (void)q.session.set_difficulty(difficulty);
    // Sent after the change, so it arrives behind any older selection on its way to the main
    // thread. Only then may selections bring their own difficulty again.
    q.on_main([](State& m) { --m.difficulty_changes_pending; });
  });
}

const CampaignSelection& LiveGame::selection() const { return state_->main_selection; }

void LiveGame::set_effects_gain(float gain) {
  state_->on_queue([gain](State& s) {
    // Kept as well as applied, because the player may not exist yet. `create` then starts it with
    // this gain instead of the stored one.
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

void LiveGame::reopen_menu() {
  state_->on_queue([](State& s) { s.reopen_menu(); });
}

const std::string& LiveGame::stop_report() const { return state_->stop_report; }

// Hands out the session itself, with no posting in between. Its state is worked on from the live
// queue, so use it from there once commands have been given.
session::Session& LiveGame::session() { return state_->session; }

}  // namespace ostvar::game
