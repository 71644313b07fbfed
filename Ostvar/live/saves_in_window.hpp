// Saved games of the live window: a save taken from the running session
// between two frames on the live queue and written to disk on a second serial
// queue (the save queue) while the game goes on; a saved game loaded back into
// the session with what the window resets afterwards. Requests come from the
// main thread and their completions go back to it. Work queued on the live
// and save queues holds this object weakly: once it is gone, queued steps end
// silently (a commit already queued still writes and frees its job).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/live/live_context.hpp"
#include "Ostvar/live/save_folder.hpp"
#include "bridge/saved_games.hpp"
#include "common/status_codes.hpp"

namespace ostvar::live {

inline constexpr const char* kSaveDomain = "Partida";
// Status codes of the bridge the window tells apart.
inline constexpr int kNotNow = ov_common::as_int(ov_common::StatusCode::Busy);
inline constexpr int kWriteFailed = ov_common::as_int(ov_common::StatusCode::Io);
// Retries of a save the session refuses for now while the game runs.
inline constexpr int kSaveRetries = 30;
inline constexpr double kSaveRetrySeconds = 0.08;

inline constexpr const char* kSaveInPlayText = "Salve no modo Jogar, fora de uma gravação de entrada.";
inline constexpr const char* kLoadInPlayText = "Carregue no modo Jogar, fora de uma gravação de entrada.";
inline constexpr const char* kSavedNotice = "Partida salva";
inline constexpr const char* kLoadedNotice = "Partida carregada";
inline constexpr const char* kResumeFailedPrefix = "Retomada da partida carregada: ";
inline constexpr const char* kPresentFailedPrefix = "OpenGL: ";

// An error of a save or load: domain "Partida" with the bridge's status as
// code, or the file system's error when the save folder cannot be made.
struct SaveFailure {
  std::string domain = kSaveDomain;
  int code = 0;
  std::string description;
  friend bool operator==(const SaveFailure&, const SaveFailure&) = default;
};
// Main thread: none on success.
using SaveCompletion = std::function<void(const std::optional<SaveFailure>&)>;
// Live queue, after a commit: the job's error text, or none.
using CommitDone = std::function<void(const std::optional<std::string>&)>;

// Times of one commit, on the live clock (kept with the menu trace only).
struct SaveTimes {
  double captured = 0;
  double write_started = 0;
  double written = 0;
};

class SavesInWindow {
 public:
  // What the window does around saves and loads; each may be left unset.
  struct Hooks {
    // Main thread: release the game view's mouse, call its input-cancelled
    // callback and release every key the router holds (the releases reach
    // the session as input due at the next frame).
    std::function<void()> release_held_input;
    // Live queue: whether input is being recorded.
    std::function<bool()> recording;
    // Main thread: a saved game or an autosave was written.
    std::function<void()> saves_changed;

    // After a load, live queue: end every frame-loop step queued so far (a
    // new run generation); reset the sound player; pump the CD music
    // requests once (a game loaded at the pause menu); restart the periodic
    // autosave count; reset the play measurements from the loaded status.
    std::function<void()> new_run;
    std::function<void()> reset_sound;
    std::function<void()> pump_cd_music;
    std::function<void()> restart_autosave_schedule;
    std::function<void(const ov_bridge::LiveStatus&)> reset_play_measurements;
    // After a load, main thread: cancel the defeat movie; tell the CD music
    // host a stage begins; show the game view and present the loaded picture
    // (called synchronously; a failure text or none); clear the stop panel
    // (next frame), set the title from the selection and bring the window
    // to the front.
    std::function<void()> cancel_defeat_movie;
    std::function<void()> cd_begin_stage;
    std::function<std::optional<std::string>(const std::uint8_t* pixels, const std::uint8_t* palette)> present_loaded;
    std::function<void(std::uint64_t next_frame, const CampaignSelection& selection)> loaded_shown;
    // Live queue: the window command "live-play" without a completion.
    std::function<void()> play;
  };

  // `save_queue` is serial and runs its work in the order posted; it may be
  // another thread. With `menu_trace`, commits keep their times.
  SavesInWindow(LiveContext& context, LiveQueue& save_queue, bool menu_trace = false);
  ~SavesInWindow();
  SavesInWindow(const SavesInWindow&) = delete;
  SavesInWindow& operator=(const SavesInWindow&) = delete;

  // Main thread, before the first request.
  Hooks& hooks();

  // --- Main thread -------------------------------------------------------------------------
  // Saves the running game as folder/stem.ovs; retried every 0.08 s up to 30
  // times while the session refuses for now and the game runs. The
  // completion runs once on the main thread.
  void save_slot(const std::string& stem, SaveCompletion completion);
  void quick_save(SaveCompletion completion) { save_slot(kQuickSaveStem, std::move(completion)); }
  // Loads folder/stem.ovs, or a saved game anywhere. The completion runs once
  // on the main thread: success only when the game was loaded, resumed and
  // shown.
  void load_slot(const std::string& stem, SaveCompletion completion);
  void load_path(const std::string& path, SaveCompletion completion);
  // Blocks until the save queue has run every commit queued so far. Any
  // thread but the save queue.
  void flush_saves();

  // --- Live queue ----------------------------------------------------------------------------
  // Commits a begun job on the save queue (the job is freed there whatever
  // happens); `done` runs on the live queue afterwards unless this object is
  // gone. `captured` is the live clock's uptime when the save was asked for.
  void commit_save(ov_bridge::SaveJob* job, const std::string& path, double captured, CommitDone done);
  // The session's error text for a bridge status, as a "Partida" error.
  SaveFailure save_error(int code) const;
  // Blocks until the save queue has run every commit queued so far, when a
  // commit of `path` (or, without a path, any commit) is pending.
  void wait_for_saves(const std::optional<std::string>& path = std::nullopt);
  // Creates the save folder with its parents; the file system's error.
  std::optional<SaveFailure> make_save_folder() const;
  // folder/stem.ovs.
  std::string path_of(const std::string& stem) const;
  bool recording() const;
  // Sets the notice and delivers the status at once.
  void notify(const std::string& notice);
  // Posts the saves-changed hook to the main thread.
  void announce_saves_changed();

  // Commits queued or running per saved-game path (entries of 1 or more).
  const std::map<std::string, int>& pending_saves() const;
  const std::string& save_notice() const;
  void set_save_notice(std::string notice);
  const std::vector<SaveTimes>& save_trace() const;
  int loaded_from_pause() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ostvar::live
