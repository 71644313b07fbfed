// The parts of a live game as they see each other: the frame loop that runs
// them (GameLoop), the legacy front end's screens, the movies and credits
// over the game view, and the CD music. Each part takes the session, the host
// and the loop; the live game makes the parts and hands each the others it
// calls. Everything runs on the live queue unless a method says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Ostvar/input/game_input.hpp"
#include "Ostvar/input/view_input.hpp"
#include "Ostvar/session/live_snapshot.hpp"
#include "Ostvar/session/session.hpp"
#include "bridge/front_end_screens.hpp"

namespace ostvar::session {

// The application's settings the options screen shows.
struct OptionsSettings {
  bool modern_hotkeys = false;
  bool better_paths = false;
  std::uint32_t speed = 1;  // the raw game speed (0 half ... 3 quadruple)
};

// What the parts ask of the live game's frame loop; input they give the
// game goes through its door (program_input).
class GameLoop : public input::GameInput {
 public:
  // The status to the main thread at once (not periodic, no completion).
  virtual void deliver_now() = 0;
  // A stage the front end started is now the session's: the loop's steps
  // queued so far end, the sound starts over, the selection is read back,
  // the measurements and the autosave schedule restart, the CD music is
  // told a stage begins and its requests pumped once.
  virtual void stage_begins() = 0;
  // A saved game took the session's place: the loop's steps queued so far
  // end and the sound starts over.
  virtual void restart() = 0;
  // The play measurements start over from the session's status.
  virtual void reset_measurements() = 0;
  // The window records the player's input (saves and loads wait meanwhile).
  virtual bool recording() const { return false; }
  // The notice of the last save or load ("Partida salva", ...) the status
  // shows; a notice given again is new again. Emptied with a new session.
  virtual void give_save_notice(std::string notice) = 0;
  virtual const std::string& save_notice() const = 0;
  // The window command "live-play" without a completion: the paced loop
  // starts unless it runs.
  virtual void play() = 0;
  // Back to the legacy main menu (the difficulty kept): the title, then a
  // fresh session.
  virtual void reopen_menu() = 0;
  // The CD music requests of the last step, forwarded once.
  virtual void pump_music() = 0;
  // The settings the options screen shows (read on the main thread, waited for).
  virtual OptionsSettings options_settings() = 0;
  // The sound of an event movie's frame at game frame `frame`.
  virtual void event_movie_tick(std::uint32_t frame) = 0;
  // Main thread: a stage begins in the window (the stop panel cleared, the
  // title from the selection); a saved game was loaded and shown.
  virtual void stage_shown() = 0;
  virtual void loaded_shown(std::uint64_t next_frame, const CampaignSelection& selection) = 0;
  // Main thread: the movie player and the CD music stopped, then the
  // application asked to quit.
  virtual void quit() = 0;
};

// The generation of the legacy front end's delayed work (its ticks, pointer
// moves, a movie's end): work notes the generation it starts under and does
// nothing once a newer one began. The front end owns it and hands it to the
// parts that must end that work (a movie that starts or is cut short, a new
// session, a saved game loaded).
class FrontEndRun {
 public:
  std::uint64_t current() const { return run_; }
  // Begins a newer generation (the work started so far ends); its number.
  std::uint64_t next() { return ++run_; }

 private:
  std::uint64_t run_ = 0;
};

// The legacy front-end screens, served while the session has one open, and
// the campaign flow between stages.
class FrontEndScreens {
 public:
  virtual ~FrontEndScreens() = default;
  // Enters front-end mode (a new generation, the tick chain started).
  virtual void start() = 0;
  // Publishes the open screen's picture.
  virtual void show_picture() = 0;
  // One input event of the game view while a screen is open.
  virtual void input_event(const input::LiveInputEvent& event) = 0;
  // The game view lost its held input: forget held keys and the held
  // button. Any thread.
  virtual void input_cancelled() = 0;
  // The stop panel's "Continuar campanha" button. Any thread.
  virtual void continue_campaign() = 0;
  // What the front end adds to the live window snapshot.
  virtual FrontEndCounters counters() const = 0;
  // The application menu's "Opções…": the options screen over the open
  // legacy menu, or during play through the pause menu. Any thread.
  virtual void open_options() {}
  // The options screen opened over the open main or pause menu.
  virtual void show_options_now() {}
  // The world opened the pause menu over play (the front end has started
  // on it): an options request made during play opens the options now.
  virtual void pause_menu_opened() {}
  // A frame was advanced: an options request made during play lets go of
  // its Escape once its frame has come.
  virtual void frame_advanced(const Status& status) { (void)status; }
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
  // A legacy movie plays over the game view: it holds off the front end's
  // input, ticks and options.
  virtual bool active() const = 0;
  // Ends a movie that plays without telling the engine (a new session or a
  // saved game took the session's place): its end, should it still come, is
  // ignored. The player is stopped on the main thread (cancel_defeat_movie).
  virtual void end_movie() = 0;
  // For "live-menu": ends a movie that plays (the front end's work of its
  // generation with it, the player cancelled on the main thread) and
  // finishes its screen as an introduction that could not be shown. False
  // when no movie plays.
  virtual bool interrupt_movie() = 0;
  // Main thread: ends a defeat or introduction movie that still plays.
  virtual void cancel_defeat_movie() = 0;
  // Main thread: Escape released while a movie shows skips it; the game
  // learns that it ended, interrupted with Escape.
  virtual void skip_movie() = 0;
  // Composites the running event movie over the engine picture of this
  // frame and publishes it; false when no event movie is open (the caller
  // then publishes the engine picture).
  virtual bool publish_event_movie(std::uint64_t frame) = 0;
  // From the front end's requests: an AVI movie of request 7, 11 or 14 (its
  // event holds the legacy movie path); the credits screen; one credits
  // step while the screen mode is the credits', which answers whether a new
  // picture was made. A failure is the session's.
  virtual void begin_movie(const OvShellEvent& event) = 0;
  virtual Answer<> begin_credits() = 0;
  virtual Answer<bool> credits_frame() = 0;
};

// CD music: the engine's requests of each frame to the music host.
class CdMusic {
 public:
  virtual ~CdMusic() = default;
  // Forwards the CD music requests of the last step.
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

}  // namespace ostvar::session
