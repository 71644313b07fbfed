// The two automatic saves of the game in play: the stage-start autosave
// "inicio-fase", written when a stage begins to run, and the periodic
// autosave "autosave", taken every few minutes of frames actually played
// (paused time, legacy screens and event movies do not count) and written on
// the save queue while the game goes on. The saved games (game_saves.hpp)
// own them; the frame loop calls them on the live queue after every frame
// it advances.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/session/host.hpp"
#include "Ostvar/session/session.hpp"
#include "Ostvar/settings/autosave_schedule.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/settings/user_settings.hpp"

namespace ostvar::saves {

class GameSaves;
struct SaveFailure;

inline constexpr const char* kAutosaveNotice = "Salvamento automático";
inline constexpr const char* kAutosaveFailedNotice = "Falha no salvamento automático";
inline constexpr const char* kAutosaveBusyNotice = "Salvamento automático: pasta de partidas ocupada";
inline constexpr const char* kStageStartFailedTitle = "Falha ao salvar automaticamente";
inline constexpr const char* kStageStartFolderHeldNotice =
    "Falha ao salvar automaticamente: pasta de partidas ocupada por outro programa";

// The interval a window starts with: off in a diagnostic run, else the
// stored one.
settings::AutosaveInterval initial_autosave_interval(bool diagnostic, const settings::SettingsStore& store);
// The frames of the starting schedule: the self-check's test frames when
// given, else the interval's.
std::uint64_t initial_autosave_frames(settings::AutosaveInterval interval, std::optional<std::uint64_t> test_frames);
// The notice of a stage-start autosave that failed: "Falha ao salvar
// automaticamente", and why when another program held the save folder.
std::string stage_start_notice(const SaveFailure& failure);

class Autosaves {
 public:
  // `store` keeps the chosen interval outside a diagnostic run (none: never
  // stored).
  Autosaves(session::Session& session, session::Host& host, GameSaves& saves, settings::AutosaveInterval interval,
            std::uint64_t schedule_frames, settings::SettingsStore* store = nullptr);
  ~Autosaves();
  Autosaves(const Autosaves&) = delete;
  Autosaves& operator=(const Autosaves&) = delete;

  // --- Main thread -------------------------------------------------------------------------
  // The player's choice: stored outside a diagnostic run, then applied to
  // the schedule on the live queue.
  void set_interval(settings::AutosaveInterval interval);
  settings::AutosaveInterval interval() const;

  // --- Live queue: the frame loop's steps ----------------------------------------------------
  // Before an advance: whether it starts the stage (no frame has run yet,
  // and not in validation mode).
  bool stage_starts(const session::Status& before) const;
  // After an advance that returned 0 and started the stage: "inicio-fase" is
  // taken (begin_stage_start) and the periodic count restarts. When it
  // cannot be taken the stage stops advancing and waits for the player, with
  // the notice and the sheet "Falha ao salvar automaticamente" saying why;
  // false.
  bool write_stage_start();
  // The stage-start autosave "inicio-fase" of the stage just begun, taken
  // now and written on the save queue, so that no frame waits for the save
  // folder; why it cannot be taken (the save folder cannot be made, the
  // session refuses), or none. A write that fails afterwards (the save
  // folder held by another program, a file that cannot be written) stops
  // the stage as a refusal would: it waits for the player, with the notice
  // and the sheet saying why. When a load or another stage took the stage's
  // place meanwhile, only the notice is given.
  std::optional<std::string> begin_stage_start();
  // Whether the frame just advanced (its answer, the status read after it)
  // counts towards the periodic autosave.
  bool eligible(const session::Answer<>& advanced, const session::Status& status);
  // A periodic autosave taken now, at status frame `frame`.
  void attempt(std::uint64_t frame);
  // The three in the frame loop's order: eligible, counted, attempted when due.
  void after_advance(const session::Answer<>& advanced, const session::Status& status);

  // Live queue.
  const settings::AutosaveSchedule& schedule() const;
  // The periodic count starts over: a stage begins or a saved game was loaded.
  void restart_schedule();
  std::uint64_t count() const;
  const std::vector<std::uint64_t>& frames() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ostvar::saves
