// The live game: one session run on the serial live queue for the game
// window (or headless, for the tools). It creates and resets the session
// from the installed data folder, paces its frames, publishes each picture
// through the host, pumps sound, hands open legacy screens to the front end,
// answers the window's commands with the live window snapshot and keeps the
// stop report. It makes its parts and hands each the session, the host and
// itself as the frame loop: the legacy front end and the campaign, the saved
// games and autosaves, the movies and credits, the CD music and the modern
// assistance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/assistance/game_assistance.hpp"
#include "Ostvar/front_end/front_end_driver.hpp"
#include "Ostvar/input/game_input.hpp"
#include "Ostvar/input/view_input.hpp"
#include "Ostvar/movies/game_movies.hpp"
#include "Ostvar/movies/movie_over_view.hpp"
#include "Ostvar/music/game_music.hpp"
#include "Ostvar/saves/game_saves.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/session/host.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/session/parts.hpp"
#include "Ostvar/session/session.hpp"
#include "Ostvar/session/session_creation.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "audio/sinks.hpp"

namespace ostvar::game {

using session::CampaignSelection;
using session::Command;
using session::LiveSnapshot;

// A command's one reply: the snapshot, on the main thread.
using Completion = std::function<void(const LiveSnapshot&)>;

// Told after every frame the loop advances, on the live queue (the
// benchmarks and the tests watch the frames go by): the advance's answer and
// the status read after it.
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  virtual void frame_done(const session::Answer<>& advanced, const session::Status& status) = 0;
};

// The game's input door (input::GameInput): the player's events are taken
// on the live queue, the program's there at once.
class LiveGame : public input::GameInput {
 public:
  struct Setup {
    std::string data_folder;                 // the installed data folder
    std::string save_folder;                 // saved games (empty: from the command line)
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
    session::Host* host = nullptr;
    session::LiveClock* clock = nullptr;
    session::LiveQueue* queue = nullptr;
    // Where sessions come from (none: the installed data folder, checked
    // against its manifest).
    session::SessionMaker* maker = nullptr;
    // Whether the screens the world asks for over play (the pause menu, the
    // stage result) are opened; without, the stage plays on under them.
    bool open_world_screens = true;

    // The parts. With `with_parts` the live game makes them itself and
    // wires them to each other and to the frame loop: the legacy front end
    // and the campaign, the saved games and autosaves, the movies and
    // credits (with `movie_view`), the CD music (with `cd_music`) and the
    // modern assistance. Without it, parts are plugged one by one through
    // set_front_end and the others.
    bool with_parts = false;
    movies::MovieOverView* movie_view = nullptr;    // main thread; none: movie and credits requests are refused
    std::optional<music::CdMusicSources> cd_music;  // none: no CD music
    session::LiveQueue* save_queue = nullptr;       // where saved games are written (none: a queue of our own)
    // What the command line says of saved games: the save folder when
    // `save_folder` is empty, the diagnostic run, the menu trace and the
    // autosave test frames.
    saves::CommandLineSaves command_line;
  };

  explicit LiveGame(Setup setup);
  // Frees the session once no work of the live queue holds it. Work still
  // queued finds the game gone and does nothing; the queue, the host, the
  // clock and the presenter must outlive the work that is running.
  ~LiveGame() override;
  LiveGame(const LiveGame&) = delete;
  LiveGame& operator=(const LiveGame&) = delete;

  // Parts plugged by hand (without `with_parts`), before the first command;
  // each may be left unset (nothing served).
  void set_front_end(session::FrontEndScreens* front_end);
  void set_movies(session::MoviesAndCredits* movies);
  void set_cd_music(session::CdMusic* music);
  // Before the first command: told after every frame (none: nobody).
  void set_frame_observer(FrameObserver* observer);

  // The parts made with `with_parts` (none without it, or without their
  // setup). Main thread: the window's menus call their main-thread methods
  // (saves and loads, the autosave interval, the CD music's image and level,
  // the modern switches).
  front_end::FrontEndDriver* front_end();
  movies::GameMovies* movies();
  music::GameMusic* cd_music();
  saves::GameSaves* saves();
  assistance::GameAssistance* assistance();

  // Main thread: whether the window records input now (saves and autosaves
  // are refused while it does; accepted input goes to the host's recorded).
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

  // A window command, run on the live queue; the completion gets the
  // snapshot on the main thread.
  void perform(Command command, Completion completion = {});

  // The game's input door. The player's events (main thread) go, on the
  // live queue, to the game or to the open legacy screen as the session
  // accepts them; the program's (the modern assistance, the self-checks, on
  // the live queue) go in only while the paced play runs. An event handed
  // to the game is recorded while recording.
  void input_event(const input::LiveInputEvent& event) override;
  void input_cancelled() override;
  std::optional<std::uint64_t> program_input(const input::LiveInputEvent& event) override;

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
  // Draws the current picture once through the host's redraw_still, when
  // nothing else will: the presenter not running, no movie, no stop.
  void redraw_still();
  // The window became the active one: an open legacy screen (no movie, no
  // stop) enters its front-end mode again and shows its picture.
  void window_activated();

  // Back to the legacy main menu, the difficulty kept: the title from the
  // selection, then a fresh session (on the live queue).
  void reopen_menu();

  // Main thread: the report of the current stop ("" without one), kept until
  // a delivery without a stop reason clears it.
  const std::string& stop_report() const;

  // Live queue only: the session.
  session::Session& session();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ostvar::game
