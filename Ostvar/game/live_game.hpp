// The live game: one engine session run on the serial live queue for the game
// window. It creates and resets the session from the installed data folder,
// paces its frames, publishes each picture to the presenter, pumps sound,
// hands open legacy screens to the front end, answers the window's commands
// with the status snapshot and keeps the stop report. The window (Qt) gives
// the main thread, the clock and the queue; the tests give their own.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/front_end/front_end_host.hpp"
#include "Ostvar/movies/game_movies.hpp"
#include "Ostvar/movies/movie_over_view.hpp"
#include "Ostvar/music/game_music.hpp"
#include "Ostvar/presentation/surface.hpp"
#include "Ostvar/saves/autosaves.hpp"
#include "Ostvar/saves/game_saves.hpp"
#include "Ostvar/session/parts.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "audio/effect_playback.hpp"
#include "audio/sinks.hpp"

namespace ostvar::live {

using Snapshot = nlohmann::json;
using Completion = std::function<void(const Snapshot&)>;

// What one status delivery tells the main thread.
struct Delivery {
  Snapshot snapshot;  // empty for a periodic delivery without snapshots
  std::string label;  // the status label's text
  bool running = false;
  bool hide_cursor = false;  // running outside validation mode
  std::optional<std::string> stop_reason;
  std::uint64_t stop_frame = 1;  // the status frames + 1
  std::optional<ov_bridge::CampaignEnd> campaign_end;
  std::uint32_t shell_mode = 0;
  // The last save or load notice ("" without one): the window shows it at
  // the end of the status label after " · ".
  std::string save_notice;
};

class LiveGame {
 public:
  struct Setup {
    std::string data_folder;  // the installed data folder
    std::string save_folder;
    std::string sound_folder;                // effects (empty: no sound player)
    std::string events_mapping;              // the install folder the events table names (bridge/events_mapping.hpp)
    std::string manifest_path;               // the import manifest the data folder's files are checked against
    ov_audio::Sink* effects_sink = nullptr;  // where the sound player mixes (none: no device)
    settings::SettingsStore* settings = nullptr;  // speed, rules word, effects gain (none: defaults)
    bool debug_s0 = false;      // "--debug-s0": a native data session for MONDE01.ETA at normal difficulty
    std::string source_commit;  // "Versão: " of the stop report; empty: "desconhecida"
    bool validation = false;
    bool diagnostic = false;
    bool player_edition = true;
    CampaignSelection selection;
    MainThread* main = nullptr;
    LiveClock* clock = nullptr;
    LiveQueue* queue = nullptr;
    presentation::Presenter* presenter = nullptr;

    // The window's parts. With `with_parts` the live game makes them itself
    // and wires them to each other and to the frame loop: the legacy front
    // end and the campaign, the saved games and autosaves, the movies and
    // credits (with `movie_view`), the CD music (with `cd_music`). Without
    // it, parts are plugged one by one through set_front_end and the others.
    bool with_parts = false;
    MovieOverView* movie_view = nullptr;     // main thread; none: movie and credits requests are refused
    std::optional<CdMusicSources> cd_music;  // none: no CD music
    LiveQueue* save_queue = nullptr;         // where saved games are written (none: a queue of our own)
    // The command line: the save folder when `save_folder` is empty, the
    // diagnostic run, the menu trace and the autosave test frames.
    std::vector<std::string> arguments;
  };

  explicit LiveGame(Setup setup);
  // Frees the session once no work of the live queue holds it. Work still
  // queued finds the game gone and does nothing; the queue, the main thread,
  // the clock and the presenter must outlive the work that is running.
  ~LiveGame();
  LiveGame(const LiveGame&) = delete;
  LiveGame& operator=(const LiveGame&) = delete;

  // The window's parts; each may be left unset (nothing served).
  void set_front_end(FrontEndScreens* front_end);
  void set_movies(MoviesAndCredits* movies);
  void set_cd_music(CdMusic* music);

  // The parts made with `with_parts` (none without it, or without their
  // setup). Main thread: the window's menus call their main-thread methods
  // (saves and loads, the autosave interval, the CD music's image and level).
  FrontEndHost* front_end_host();
  MoviesInWindow* movies();
  CdMusicInWindow* cd_music();
  SavesInWindow* saves();
  Autosaves* autosaves();

  // Main thread: whether the window records input now (saves and autosaves
  // are refused while it does).
  void set_recording(bool recording);
  // Main thread: `completion` gets, on the main thread, the status frames + 1
  // read on the live queue: work queued before the barrier has reached the
  // session by then, and input sent after it takes effect at that frame (at
  // frame 129 while the session has not run 128). Nothing is called once
  // the live game is gone.
  void input_barrier(std::function<void(std::uint64_t frame)> completion);
  // Whether periodic status deliveries carry the full snapshot.
  void set_periodic_snapshots(bool on);
  // Whether the frame loop collects the order tags of each frame after the
  // 128th (the snapshot's "benchmark_order_tags"), for the benchmark's input.
  void set_benchmark_input(bool on);

  // Window commands: "live-play", "live-pause", "live-menu", "live-step",
  // "live-reset"; any other text does nothing but still answers. Runs on the
  // live queue; the completion gets the snapshot on the main thread.
  void perform(const std::string& command, Completion completion = {});

  // The game view's input (main thread); `recording` is read on the main
  // thread when the event arrives.
  void input_event(const input::LiveInputEvent& event, bool recording = false);
  void input_cancelled();

  // Main thread: every status delivery; and each accepted input event with
  // its due frame while recording.
  std::function<void(const Delivery&)> on_delivery;
  std::function<void(std::uint64_t frame, const input::LiveInputEvent& event)> on_recorded_event;

  // The window's side, called on the main thread; each may be left unset.
  struct WindowHooks {
    std::function<void(bool visible)> show_view;  // shown: also the window's focus
    // Draws one picture at once (validation mode, "live-step"); a failure's text.
    std::function<std::optional<std::string>(presentation::SurfaceView, presentation::PaletteView)> present_directly;
    // The direct presentations' metrics for a time window (any thread).
    std::function<nlohmann::json(double start, double end, bool detailed)> direct_metrics;
    std::function<bool()> window_visible;
    // The sound player was made (it lives as long as the live game).
    std::function<void(ov_audio::EffectPlayback* player)> sound_player;

    // What the parts ask of the window (with_parts); each may be left unset.
    // The game view's mouse released, its input-cancelled callback called,
    // every held key released, the view made the focus.
    std::function<void()> release_view_input;
    // A stage begins: the stop panel cleared and hidden, the title set from
    // the selection.
    std::function<void(const CampaignSelection& selection)> show_play;
    // The title set from the selection (back to the legacy main menu).
    std::function<void(const CampaignSelection& selection)> set_title;
    // A sheet over the window; `closed` (may be empty) runs when the player
    // closes it.
    std::function<void(const std::string& message, const std::string& detail, std::function<void()> closed)> show_sheet;
    // The save folder changed: the menus refresh their lists.
    std::function<void()> saves_changed;
    // A saved game was loaded and shown: the stop panel cleared (its next
    // frame), the title set, the window brought to the front.
    std::function<void(std::uint64_t next_frame, const CampaignSelection& selection)> loaded_shown;
    // The application asked to quit (the movie player and the CD music are
    // already stopped).
    std::function<void()> quit_application;
    // The options screen's changes: row 0 modern hotkeys, 2 better paths,
    // 3 difficulty, 4 speed, stored and applied by the window; the
    // key-bindings editor; an options request refused (the alert sound).
    std::function<void(std::uint32_t row, std::uint32_t value)> apply_option;
    std::function<void()> show_hotkeys;
    std::function<void()> refuse_options;
    // Waited for: the picture drawn once more as it is (the display options
    // changed while nothing else draws), only when the game view is shown;
    // a failure leaves the old picture.
    std::function<void(presentation::SurfaceView, presentation::PaletteView)> redraw_still;
  };
  WindowHooks window;

  // Work of other parts of the window, called on the live queue after each
  // frame or event; each may be left unset (nothing happens). Set them before
  // the first command.
  struct FrameHooks {
    // The stage started with this frame (the stage-start autosave).
    std::function<void(const ov_bridge::LiveStatus& status)> stage_started;
    // Every frame with its code (the periodic autosave).
    std::function<void(int code, const ov_bridge::LiveStatus& status)> frame_done;
    // Every frame: the options screen asked for after the pause menu.
    std::function<void(const ov_bridge::LiveStatus& status)> options_after_pause;
    // The legacy pause menu was opened by the world.
    std::function<void()> pause_menu_opened;
    // After each paced frame: the modern assistance and its markers.
    std::function<void()> step_modern;
    std::function<void()> step_order_queue_markers;
    // The frame-time summary merged into "native_metrics" in a diagnostic
    // run (unset: frame_time_summary of timing_summary.hpp).
    std::function<nlohmann::json(const std::vector<std::uint32_t>& frame_micros)> frame_time_summary;
  };
  FrameHooks frames;

  // Main thread: every non-empty snapshot a delivery without a completion carries.
  std::function<void(const Snapshot&)> on_update;

  // The live queue side of closing the window: the loop and every front-end
  // step end, the presenter stops, the CD music leaves its stage.
  void close();
  // The game speed in frames per second (0: unpaced); takes effect at once.
  void set_frame_rate(double rate);

  // --- What the window changes while the game runs (main thread) --------------------------

  // The speed's frame rate, the next frame due at once on a new grid (no
  // frame of the old one is made up), then a status delivery so the label
  // shows the new speed. The session's logic per frame is the same at any speed.
  void set_speed(settings::GameSpeed speed);
  // Play (false) or validation (true): the loop and the presenter stop and a
  // new session starts in that mode (the window command "live-reset").
  void set_mode(bool validation);
  // The selection's difficulty (0 easy, 1 normal, 2 hard) at once, and the
  // session's for its next stage start; the stage being played keeps its own.
  // A refusal of the session (validation mode, a value above 2) is ignored:
  // the selection still shows the new value.
  void set_difficulty(std::uint32_t difficulty);
  // The selection as the main thread knows it: the one of the last stage
  // begun, loaded or reopened, with the difficulty the window set last. A
  // selection the live queue sent before it saw that difficulty never
  // brings the old one back.
  const CampaignSelection& selection() const;
  // The sound player's gain (0 to 1) from now on, and for a player made later.
  void set_effects_gain(float gain);
  // Draws the current picture once through the window's redraw_still, when
  // nothing else will: the presenter not running, no movie, no stop.
  void redraw_still();
  // The window became the active one: an open legacy screen (no movie, no
  // stop) enters its shell mode again and shows its picture.
  void window_activated();

  // Main thread: the report of the current stop ("" without one), kept until
  // a delivery without a stop reason clears it.
  const std::string& stop_report() const;

  // Live queue only.
  LiveContext& context();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ostvar::live
