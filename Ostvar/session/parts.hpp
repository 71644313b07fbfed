// What the parts of one live game share. The live game (live_game.hpp) owns
// one LiveContext; its parts (the legacy front-end screens and the campaign,
// the movies and credits, the CD music) hold a reference to it and touch its
// live state on the live queue only. Nothing here knows Qt: the window gives
// the main thread, the clock and the live queue through the three small
// interfaces below, and the tests give their own.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Ostvar/input/view_input.hpp"
#include "Ostvar/presentation/presenter.hpp"
#include "bridge/campaign_flow.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"

namespace ostvar::live {

// The main thread, reached from the live queue.
class MainThread {
 public:
  virtual ~MainThread() = default;
  // Runs `work` on the main thread later; never waits.
  virtual void post(std::function<void()> work) = 0;
  // Runs `work` on the main thread and waits for it. Only the live queue and
  // the save queue call it; the main thread never waits for the live queue.
  virtual void run_and_wait(std::function<void()> work) = 0;
};

// Time as the live window reads it: the system uptime in seconds and a
// monotonic count of nanoseconds.
class LiveClock {
 public:
  virtual ~LiveClock() = default;
  virtual double uptime_seconds() = 0;
  virtual std::uint64_t monotonic_ns() = 0;
};

// The serial live queue: every call into the session runs here.
class LiveQueue {
 public:
  virtual ~LiveQueue() = default;
  virtual void post(std::function<void()> work) = 0;
  // Runs `work` once `seconds` have passed on the queue's clock.
  virtual void post_after(double seconds, std::function<void()> work) = 0;
};

// The stage a game starts on: a mission file name ("MENU" for the legacy main
// menu) and the difficulty (0 easy, 1 normal, 2 hard).
struct CampaignSelection {
  std::string mission = "MONDE01.ETA";
  std::uint32_t difficulty = 1;
  bool is_menu() const { return mission == "MENU"; }
  friend bool operator==(const CampaignSelection&, const CampaignSelection&) = default;
};

// The size of the buffers the bridge's error texts are read into.
inline constexpr std::size_t kErrorBytes = 512;

// The message of a session's status as text (the bridge's bytes, any
// broken UTF-8 repaired).
std::string status_message(const ov_bridge::LiveStatus& status);

struct LiveContext {
  // Fixed for the window's life.
  std::string data_folder;  // the installed data folder the sessions read
  std::string save_folder;  // saved games, created on demand
  // Changed only on the live queue, by a switch of mode that then replaces
  // the session.
  bool validation = false;
  bool diagnostic = false;
  MainThread* main = nullptr;
  LiveClock* clock = nullptr;
  LiveQueue* queue = nullptr;
  presentation::Presenter* presenter = nullptr;  // none in tests that draw nothing

  // Live-queue state.
  ov_bridge::LiveSession* session = nullptr;
  CampaignSelection selection;
  bool running = false;
  std::optional<std::string> stopped_reason;
  std::optional<ov_bridge::CampaignEnd> campaign_end;
  double play_ended = 0;
  bool movie_active = false;
  bool introduction_movie = false;
  bool host_request = false;
  std::uint64_t shell_run = 0;

  // Stops the loop at once: `running` false and `play_ended` now.
  void stop_running() {
    running = false;
    if (clock != nullptr) play_ended = clock->uptime_seconds();
  }
  // Delivers the status to the main thread at once (not periodic, no
  // completion); set by the live game.
  std::function<void()> deliver_now;

  // The notice of the last save or load the front end served ("Partida
  // salva", "Partida carregada"); emptied with a new session.
  std::string save_notice;

  // What the front end needs of the live game. Live queue unless told; each
  // may be left unset (nothing done).
  // A stage the front end started (request 3) or a saved game loaded is now
  // the session's: the frame loop's generation raised, `running` false, the
  // stop reason and campaign end cleared, the presenter's latest frame
  // forgotten, the sound player reset, `selection` read back from the
  // session, the measurements and the autosave schedule restarted, the CD
  // music told a stage begins and its requests pumped once.
  std::function<void()> stage_begins;
  // Runs the window command "live-play": the paced loop of the session's
  // stage starts.
  std::function<void()> begin_play;
  // Forwards the CD music requests of the last step once.
  std::function<void()> pump_cd_music;
  // Back to the legacy main menu: `selection` set to "MENU" (difficulty
  // kept), the window title, then the window command "live-reset".
  std::function<void()> reopen_menu;
  // Main thread: the game view's mouse released, its input-cancelled
  // callback called, every held key released, the view made the focus.
  std::function<void()> release_view_input;
  // Main thread: the stop panel cleared and hidden and the window title set
  // from the selection (a stage begins).
  std::function<void()> show_play;
  // Main thread: a sheet on the window with `message` and `detail`;
  // `closed` runs when the player closes it.
  std::function<void(const std::string& message, const std::string& detail, std::function<void()> closed)> show_sheet;
  // Main thread: the save folder changed (the menus refresh their lists).
  std::function<void()> saves_changed;
  // Main thread: the movie player cancelled, the CD music closed and the
  // application asked to quit.
  std::function<void()> quit_application;
  // Main thread, waited for: the game view shown (unhidden).
  std::function<void()> show_game_view;
  // Main thread, waited for: the game view shown and the picture presented
  // at once, without the presenter; the failure text, if any.
  std::function<std::optional<std::string>(const std::uint8_t* pixels, const std::uint8_t* palette)> present_directly;

  // The options screen over the legacy menus.
  // Live queue: the application's settings it shows.
  struct OptionsSettings {
    bool modern_hotkeys = false;
    bool better_paths = false;
    std::uint32_t speed = 1;  // the raw game speed (0 half ... 3 quadruple)
  };
  std::function<OptionsSettings()> options_settings;
  // Main thread: the player changed row `row` (0 modern hotkeys, 2 better
  // paths, 3 difficulty, 4 speed) to `value` (a valid difficulty or speed
  // only): the live game stores and applies it (the hotkeys also release the
  // held input and set the router's flag; the better paths are not stored in
  // a diagnostic run).
  std::function<void(std::uint32_t row, std::uint32_t value)> apply_option;
  // Main thread: the key-bindings editor opened.
  std::function<void()> show_hotkeys;
  // Main thread: an options request refused (the alert sound).
  std::function<void()> refuse_options;
  // Live queue: a synthetic input event handed to the engine as the modern
  // assistance hands its own; true when the session accepted it.
  std::function<bool(const input::LiveInputEvent& event)> deliver_synthetic;
  // Live queue: modern input is allowed now (running, not in validation, no
  // stop reason, the engine not stopped, no legacy screen open).
  std::function<bool()> modern_allowed;
  // While set, an options request made during play waits for the pause
  // menu: the frame loop releases the synthetic Escape at this frame, or,
  // when the pause menu opens first, clears it and calls the front end's
  // show_options_now().
  std::optional<std::uint64_t> options_after_pause;
};

// The legacy front-end screens, served while the session has one open, and
// the campaign flow between stages.
class FrontEndScreens {
 public:
  virtual ~FrontEndScreens() = default;
  // Enters shell mode (a new shell generation, the tick chain started).
  virtual void start_shell() = 0;
  // Publishes the open screen's picture to the presenter.
  virtual void show_shell_picture() = 0;
  // One input event of the game view while a screen is open.
  virtual void shell_event(const input::LiveInputEvent& event) = 0;
  // The game view lost its held input: forget held keys and the held button.
  virtual void input_cancelled() = 0;
  // The stop panel's "Continuar campanha" button.
  virtual void continue_campaign() = 0;
  // What the front end adds to the live window snapshot.
  virtual nlohmann::json snapshot() const = 0;
  // The application menu's "Opções…": the options screen over the open
  // legacy menu, or during play through the pause menu. Any thread.
  virtual void open_options() {}
  // Live queue: the options screen opened over the open main or pause menu.
  virtual void show_options_now() {}
  // Calls `completion` on the main thread with whether the options screen's
  // state is `open`, after trying up to `tries` more times 0.1 s apart.
  virtual void wait_options(bool open, int tries, std::function<void(bool)> completion) {
    (void)open;
    (void)tries;
    if (completion) completion(false);
  }
};

// Movies and credits over the game view.
class MoviesAndCredits {
 public:
  virtual ~MoviesAndCredits() = default;
  // Main thread: ends a defeat or introduction movie that still plays.
  virtual void cancel_defeat_movie() = 0;
  // Live queue: composites the running event movie over the engine picture
  // of this frame and publishes it; false when no event movie is open (the
  // caller then publishes the engine picture).
  virtual bool publish_event_movie(std::uint64_t frame) = 0;
  // Live queue, from the front end's requests: an AVI movie of request 7,
  // 11 or 14 (its event holds the legacy movie path); the credits screen;
  // one credits step while the screen mode is the credits' (`changed` tells
  // whether a new picture was made). Results are the bridge's status codes.
  virtual void begin_movie(const OvShellEvent& event) = 0;
  virtual int begin_credits() = 0;
  virtual int credits_frame(bool& changed) = 0;
};

// CD music: the engine's requests of each frame to the music host.
class CdMusic {
 public:
  virtual ~CdMusic() = default;
  // Live queue: forwards the CD music requests of the last step.
  virtual void pump_requests() = 0;
  // Main thread: the host's stage hooks.
  virtual void begin_stage() = 0;
  // Main thread: whether a stage is active (play begins one when not).
  virtual bool stage_active() const { return false; }
  virtual void leave_stage() = 0;
  virtual void result() = 0;
  // Main thread: the host's metrics for the snapshot's "cd_music".
  virtual nlohmann::json metrics() const = 0;
};

}  // namespace ostvar::live
