// Saved games of the game in play, one owner for all of them: a save taken
// from the running session between two frames on the live queue and written
// to disk on a second serial queue (the save queue) while the game goes on,
// with the player's label of a named position written beside it on that
// queue; a saved game loaded back into the session with what the game
// resets afterwards; and the two automatic saves (autosaves.hpp). Requests
// come from the main thread and their completions go back to it. Work
// queued on the live and save queues holds this object weakly: once it is
// gone, queued steps end silently (a commit already queued still writes and
// frees its job).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/saves/autosaves.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/session/host.hpp"
#include "Ostvar/session/parts.hpp"
#include "Ostvar/session/session.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "common/status_codes.hpp"

namespace ostvar::saves {

inline constexpr const char* kSaveDomain = "Partida";
// Retries of a save the session refuses for now while the game runs.
inline constexpr int kSaveRetries = 30;
inline constexpr double kSaveRetrySeconds = 0.08;
// A commit whose save folder another program holds is tried this many times
// on the save queue, this long apart (about two seconds in all), then told
// as busy; the previous saved game stays.
inline constexpr int kFolderTries = 25;
inline constexpr double kFolderRetrySeconds = 0.08;

inline constexpr const char* kSaveInPlayText = "Salve no modo Jogar, fora de uma gravação de entrada.";
inline constexpr const char* kLoadInPlayText = "Carregue no modo Jogar, fora de uma gravação de entrada.";
inline constexpr const char* kStageEndedText =
    "A fase já terminou, e não há partida em andamento para salvar. Salve durante a próxima fase.";
inline constexpr const char* kSavedNotice = "Partida salva";
inline constexpr const char* kLoadedNotice = "Partida carregada";
inline constexpr const char* kResumeFailedPrefix = "Retomada da partida carregada: ";
inline constexpr const char* kPresentFailedPrefix = "OpenGL: ";

// An error of a save or load: domain "Partida" with the bridge's status as
// its code (Busy: the game cannot be saved or loaded now; FolderHeld:
// another program holds the save folder; Io: a file that cannot be read or
// written ...), or, when the save folder cannot be made, the file system's
// error: its category as domain, Io as code and its error number.
struct SaveFailure {
  std::string domain = kSaveDomain;
  ov_common::StatusCode code = ov_common::StatusCode::Ok;
  int system_error = 0;  // the file system's error number; 0 for the bridge's failures
  std::string description;
  friend bool operator==(const SaveFailure&, const SaveFailure&) = default;
};
// Main thread: none on success.
using SaveCompletion = std::function<void(const std::optional<SaveFailure>&)>;
// Live queue, after a commit: its failure with the job's error text and the
// commit's status (FolderHeld while another program held the save folder
// through every try), or none.
using CommitDone = std::function<void(const std::optional<SaveFailure>&)>;

// Times of one commit, on the live clock (kept with the menu trace only).
struct SaveTimes {
  double captured = 0;
  double write_started = 0;
  double written = 0;
};

// The player's label of a named position (1 to 10), written into the save
// folder's list once the saved game is.
struct PositionLabel {
  std::uint32_t position = 0;
  std::string text;
};

class GameSaves {
 public:
  struct Setup {
    // Commits keep their times (the self-check's menu trace).
    bool menu_trace = false;
    // The periodic autosave's interval and the frames of its schedule.
    settings::AutosaveInterval interval = settings::AutosaveInterval::off;
    std::uint64_t schedule_frames = 0;
    // Keeps the chosen interval (none: never stored).
    settings::SettingsStore* store = nullptr;
    // How a commit waits for a save folder another program holds: the tries
    // and the pause before each try after the first, on the save queue
    // (none: the save queue's thread sleeps).
    int folder_tries = kFolderTries;
    std::function<void(double seconds)> pause;
  };

  // `save_queue` is serial and runs its work in the order posted; it may be
  // another thread.
  GameSaves(session::Session& session, session::Host& host, session::GameLoop& loop, session::LiveQueue& save_queue,
            Setup setup);
  ~GameSaves();
  GameSaves(const GameSaves&) = delete;
  GameSaves& operator=(const GameSaves&) = delete;

  // The other parts a load stops or tells (each may stay unset), before the
  // first request.
  void set_movies(session::MoviesAndCredits* movies);
  void set_cd_music(session::CdMusic* music);
  // The front end's generation, which a load ends.
  void set_front_end_run(session::FrontEndRun* run);
  // The automatic saves.
  Autosaves& autosaves();

  // --- Main thread -------------------------------------------------------------------------
  // Saves the running game as folder/stem.ovs, and with `label` the
  // position's label into the folder's list; retried every 0.08 s up to 30
  // times while the session refuses for now and the game runs; refused with
  // kStageEndedText once the stage has ended. The completion runs once on
  // the main thread.
  void save_slot(const std::string& stem, SaveCompletion completion,
                 const std::optional<PositionLabel>& label = std::nullopt);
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
  // Nothing on the live queue waits for the save folder: a folder another
  // program holds is tried again on the save queue, a bounded number of
  // times.
  void commit_save(session::SaveJob job, const std::string& path, double captured, CommitDone done);
  // A failure of the session as a "Partida" error.
  static SaveFailure save_error(const session::Failure& failed);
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
  // Tells the host the save folder changed (on the main thread).
  void announce_saves_changed();

  // Commits queued or running per saved-game path (entries of 1 or more).
  const std::map<std::string, int>& pending_saves() const;
  const std::string& save_notice() const;
  void set_save_notice(std::string notice);
  const std::vector<SaveTimes>& save_trace() const;
  // Loads that resumed a game saved at the legacy pause screen, by any way
  // in (this object's loads and the legacy load list's, which tells it).
  int loaded_from_pause() const;
  void note_loaded_from_pause();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ostvar::saves
