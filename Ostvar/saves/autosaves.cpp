/*
 * Takes both autosaves on the live queue and hands their writing to GameSaves. After a frame,
 * after_advance tests eligible, passes the result to the schedule and calls attempt when one is
 * due; a starting stage goes through begin_stage_start instead. Both end in commit_save, whose
 * callback comes back on the live queue and finds State through a weak pointer, so a write that
 * ends after Autosaves is gone is ignored here. The game counter tells the stage-start callback
 * whether the stage it saved is still in play.
 */
#include "Ostvar/saves/autosaves.hpp"

#include "Ostvar/saves/game_saves.hpp"
#include "common/front_end_screens.hpp"
#include "common/status_codes.hpp"

namespace ostvar::saves {

using ov_common::StatusCode;

settings::AutosaveInterval initial_autosave_interval(bool diagnostic, const settings::SettingsStore& store) {
  return diagnostic ? settings::AutosaveInterval::off : settings::load_autosave_interval(store);
}

std::string stage_start_notice(const SaveFailure& failure) {
  return failure.code == StatusCode::FolderHeld ? kStageStartFolderHeldNotice : kStageStartFailedTitle;
}

std::uint64_t initial_autosave_frames(settings::AutosaveInterval interval, std::optional<std::uint64_t> test_frames) {
  return test_frames ? *test_frames : settings::frames(interval);
}

struct Autosaves::State : std::enable_shared_from_this<Autosaves::State> {
  session::Session& session;
  session::Host& host;
  GameSaves& saves;
  settings::SettingsStore* store;
  // Kept apart from the schedule so that the main thread can read the choice back at once, while
  // the schedule changes later on the live queue.
  settings::AutosaveInterval interval;  // main thread
  settings::AutosaveSchedule schedule;  // live queue
  std::uint64_t count = 0;
  std::vector<std::uint64_t> frames;
  // The game in play: a stage-start autosave or a load begins another, and
  // a stage-start autosave that fails once its game is gone stops nothing.
  std::uint64_t game = 0;

  State(session::Session& live, session::Host& h, GameSaves& s, settings::AutosaveInterval i,
        std::uint64_t schedule_frames, settings::SettingsStore* st)
      : session(live), host(h), saves(s), store(st), interval(i), schedule(schedule_frames) {}

  // A frame counts only if it advanced in a running, open session with no stop reason, outside
  // validation and recording, and with no legacy screen or active event movie. The pause menu and
  // the stage result are also tested through campaign_screen, apart from front_end_screen.
  bool eligible(const session::Answer<>& advanced, const session::Status& status) {
    if (!advanced || !session.running()) return false;
    if (session.validation() || saves.recording()) return false;
    if (session.stop_reason() || status.engine_stopped || status.phase_index == -1) return false;
    if (!session.open() || session.front_end_screen() != session::FrontEndScreen::None) return false;
    const std::optional<session::FrontEndScreen> screen = session.campaign_screen();
    if (screen == session::FrontEndScreen::PauseMenu || screen == session::FrontEndScreen::StageResult) return false;
    if (const auto movie = session.event_movie_state(); movie && movie->active != 0) return false;
    return true;
  }

  void attempt(std::uint64_t frame) {
    const std::string path = saves.path_of(kPeriodicStem);
    // The previous periodic autosave is still being written: due again at
    // the next counted frame.
    if (saves.pending_saves().count(path) != 0) return;
    // Starts as a failure so that a folder that cannot be made, or a session that is not open,
    // ends in the failure notice below. The code must not be Busy, which would return silently and
    // try again at the next counted frame.
    session::Answer<session::SaveJob> job =
        ov_common::fail(session::Failure{ov_common::as_int(StatusCode::InvalidArgument), {}});
    if (!saves.make_save_folder() && session.open()) job = session.begin_save(path);
    if (job) {
      // Told as soon as the state is captured, without waiting for the write. A commit that fails
      // later changes the notice but adds nothing to count or frames.
      schedule.saved();
      saves.commit_save(std::move(*job), path, session.now(),
                        [weak = weak_from_this(), frame](const std::optional<SaveFailure>& error) {
                          const auto self = weak.lock();
                          if (!self) return;
                          if (error) {
                            self->saves.set_save_notice(error->code == StatusCode::FolderHeld ? kAutosaveBusyNotice
                                                                                              : kAutosaveFailedNotice);
                          } else {
                            // Count and frames grow together, one entry for each periodic autosave
                            // written. The frame is the one at capture, though the game may have
                            // advanced since.
                            ++self->count;
                            self->frames.push_back(frame);
                            self->saves.set_save_notice(kAutosaveNotice);
                          }
                          self->saves.notify(self->saves.save_notice());
                          self->saves.announce_saves_changed();
                        });
      return;
    }
    // Refused for now: tried again at the next counted frame, silently.
    if (ov_common::status_of(job.error().code) == StatusCode::Busy) return;
    // A refusal other than Busy starts the count over, so the player gets one notice for the
    // interval and not one at each counted frame.
    schedule.restart();
    saves.notify(kAutosaveFailedNotice);
  }

  // The stage-start autosave failed, before or after its commit: the stage
  // waits for the player (who starts it with the play command), the notice
  // says the autosave failed, and the sheet says why.
  void stage_start_failed(const SaveFailure& failure) {
    session.stop_running();
    // The presenter is left alone while a legacy front-end screen is up; the session itself has
    // been stopped in either case.
    if (presentation::Presenter* presenter = host.presenter();
        presenter != nullptr && session.front_end_screen() == session::FrontEndScreen::None)
      presenter->stop();
    saves.notify(stage_start_notice(failure));
    // The text is copied because the sheet is shown later, when the failure this method was given
    // may no longer exist.
    host.post([&h = host, text = failure.description] { h.show_sheet(kStageStartFailedTitle, text, {}); });
  }

  std::optional<SaveFailure> begin_stage_start() {
    // Numbered before anything can fail, so each stage start has its own number. If this is game 3
    // and a load then makes it 4, a failed write finds 4 != 3 and gives the notice without
    // stopping the loaded game.
    const std::uint64_t started = ++game;
    if (std::optional<SaveFailure> failed = saves.make_save_folder()) return failed;
    const std::string path = saves.path_of(kStageStartStem);
    session::Answer<session::SaveJob> job = session.begin_autosave(path);
    if (!job) return GameSaves::save_error(job.error());
    // Written on the save queue: the stage's frames never wait for the
    // folder. A commit that fails stops the stage it was taken for.
    saves.commit_save(std::move(*job), path, session.now(),
                      [weak = weak_from_this(), started](const std::optional<SaveFailure>& error) {
                        const auto self = weak.lock();
                        if (!self) return;
                        if (!error) return self->saves.announce_saves_changed();
                        if (self->game == started) return self->stage_start_failed(*error);
                        // Another game took the stage's place meanwhile: it goes on.
                        self->saves.notify(stage_start_notice(*error));
                      });
    return std::nullopt;
  }

  bool write_stage_start() {
    const std::optional<SaveFailure> failed = begin_stage_start();
    if (!failed) {
      // Restarts the schedule directly. Autosaves::restart_schedule would also advance the game
      // number, and the callback of the write just queued would then take its own stage for one
      // already replaced and not stop it on failure.
      schedule.restart();
      return true;
    }
    stage_start_failed(*failed);
    return false;
  }
};

Autosaves::Autosaves(session::Session& session, session::Host& host, GameSaves& saves,
                     settings::AutosaveInterval interval, std::uint64_t schedule_frames, settings::SettingsStore* store)
    : state_(std::make_shared<State>(session, host, saves, interval, schedule_frames, store)) {}

Autosaves::~Autosaves() = default;

// Reading the choice back and storing it need no queue, but the schedule belongs to the live
// queue, so its new frame count is worked out here and posted. The weak pointer drops the change
// if Autosaves is destroyed first.
void Autosaves::set_interval(settings::AutosaveInterval interval) {
  state_->interval = interval;
  if (!state_->session.diagnostic() && state_->store != nullptr)
    settings::store_autosave_interval(*state_->store, interval);
  state_->session.queue().post([weak = std::weak_ptr<State>(state_), frames = settings::frames(interval)] {
    if (const auto self = weak.lock()) self->schedule.set_interval(frames);
  });
}

settings::AutosaveInterval Autosaves::interval() const { return state_->interval; }

bool Autosaves::stage_starts(const session::Status& before) const {
  return !state_->session.validation() && before.phase_index == -1;
}

bool Autosaves::write_stage_start() { return state_->write_stage_start(); }

// Returns only the description of a refusal and leaves the reaction to the caller: unlike
// write_stage_start, it neither stops the stage nor restarts the schedule. A write that fails
// after this has returned still stops the stage through the callback.
std::optional<std::string> Autosaves::begin_stage_start() {
  std::optional<SaveFailure> failed = state_->begin_stage_start();
  if (!failed) return std::nullopt;
  return std::move(failed->description);
}

bool Autosaves::eligible(const session::Answer<>& advanced, const session::Status& status) {
  return state_->eligible(advanced, status);
}

void Autosaves::attempt(std::uint64_t frame) { state_->attempt(frame); }

void Autosaves::after_advance(const session::Answer<>& advanced, const session::Status& status) {
  // The schedule is told of frames that do not count as well, and it alone decides whether an
  // attempt is due.
  const bool counted = state_->eligible(advanced, status);
  if (state_->schedule.frame(counted)) state_->attempt(status.frames);
}

const settings::AutosaveSchedule& Autosaves::schedule() const { return state_->schedule; }
// Also begins a new game number, so a stage-start write still queued for the replaced game can no
// longer stop the one now in play.
void Autosaves::restart_schedule() {
  state_->schedule.restart();
  ++state_->game;
}
std::uint64_t Autosaves::count() const { return state_->count; }
const std::vector<std::uint64_t>& Autosaves::frames() const { return state_->frames; }

}  // namespace ostvar::saves
