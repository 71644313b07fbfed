/*
 * Saves and loads games for the player and writes the jobs of the autosaves. For a save,
 * attempt_save takes a SaveJob from the session on the live queue, commit writes it on the save
 * queue, and a second live-queue step updates the shared records and gives the result. A load runs
 * on the live queue, waits first if the same file is still to be written, and replaces the running
 * game only once the session has read the file. Tasks queued for later hold State weakly, so one
 * that outlives GameSaves reports nothing.
 */
#include "Ostvar/saves/game_saves.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "Ostvar/saves/save_library.hpp"
#include "Ostvar/saves/save_menu_rules.hpp"
#include "common/front_end_screens.hpp"
#include "common/player_words.hpp"

namespace ostvar::saves {

namespace fs = std::filesystem;

namespace {

using ov_common::StatusCode;

// The 0 stands where make_folder puts the system's error number; failures built here have none.
SaveFailure failure(StatusCode code, std::string text) { return SaveFailure{kSaveDomain, code, 0, std::move(text)}; }

// Writes `label` for its position into the list of `folder`; the error text.
// A damaged list is refused rather than replaced by one label: the other
// positions keep theirs.
std::optional<std::string> write_label(const std::string& folder, const PositionLabel& label) {
  // The whole list is read, changed at one position and written back, so the labels of the other
  // positions survive.
  const SaveLibrary library(folder);
  const auto names = library.read_names();
  if (!names) return names.error().description;
  const auto written = library.write_names(with_label(*names, label.position, label.text));
  if (!written) return written.error().description;
  return std::nullopt;
}

}  // namespace

struct GameSaves::State : std::enable_shared_from_this<GameSaves::State> {
  session::Session& session;
  session::Host& host;
  session::GameLoop& loop;
  session::LiveQueue& save_queue;
  bool menu_trace;
  // Copied into each commit when it is queued, as is pause, so the save queue does not read State
  // for them.
  int folder_tries = kFolderTries;
  std::function<void(double)> pause;
  session::MoviesAndCredits* movies = nullptr;
  session::FrontEndRun* front_end_run = nullptr;
  session::CdMusic* cd_music = nullptr;
  // Commits not yet reported back, counted by path. An entry is added before the write is queued
  // and removed on the live queue after it; load and the periodic autosave look here to see
  // whether a file is still being written.
  std::map<std::string, int> pending;
  std::vector<SaveTimes> trace;
  int loaded_from_pause = 0;

  State(session::Session& s, session::Host& h, session::GameLoop& l, session::LiveQueue& q, bool trace_commits)
      : session(s), host(h), loop(l), save_queue(q), menu_trace(trace_commits) {}

  std::weak_ptr<State> weak() { return weak_from_this(); }

  double now() const { return session.now(); }

  // The completion is posted through the host and not called in place, so it runs after the caller
  // has moved on. An empty completion is allowed and ignored.
  void complete(const SaveCompletion& completion, std::optional<SaveFailure> result) const {
    if (!completion) return;
    host.post([completion, result = std::move(result)] { completion(result); });
  }

  void release_held_input() const { host.release_input(true); }

  static SaveFailure save_error(const session::Failure& failed) {
    return failure(ov_common::status_of(failed.code), failed.text);
  }

  // A folder that already exists is no error for create_directories, so this can run before every
  // save.
  std::optional<SaveFailure> make_folder() const {
    const std::string& folder = session.save_folder();
    if (folder.empty())
      return failure(StatusCode::Io, "Nenhuma pasta de partidas: defina HOME ou use --save-directory.");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      return SaveFailure{ec.category().name(), StatusCode::Io, ec.value(),
                         "Não foi possível criar a pasta de partidas " + folder + ": " +
                             ov_common::player_words::system_error(ec.value())};
    }
    return std::nullopt;
  }

  // --- Saving --------------------------------------------------------------------------------

  void attempt_save(const std::string& stem, const SaveCompletion& completion, std::optional<PositionLabel> label,
                    int retries) {
    // Every retry comes through here again, so a session that was closed, began recording or ended
    // its stage during the wait is refused with its own reason.
    if (session.validation() || loop.recording())
      return complete(completion, failure(StatusCode::Busy, kSaveInPlayText));
    if (!session.open())
      return complete(completion, failure(StatusCode::InvalidArgument, "Nenhuma partida em andamento para salvar."));
    // A stage won or lost is over: nothing of it is left to save.
    if (session.campaign_end()) return complete(completion, failure(StatusCode::Busy, kStageEndedText));
    if (auto folder = make_folder()) return complete(completion, std::move(folder));
    const std::string path = save_path(session.save_folder(), stem);
    session::Answer<session::SaveJob> job = session.begin_save(path);
    if (job) {
      // Copied because the label is written later on the save queue and must go into the same
      // folder as the save.
      const std::string folder = session.save_folder();
      commit(
          std::move(*job), path, now(),
          [weak = weak(), completion](const std::optional<SaveFailure>& error, std::optional<std::string> label_error) {
            const auto self = weak.lock();
            if (!self) return;
            // A failed commit gives no saved notice and does not announce a change; only the
            // completion hears of it.
            if (error) return self->complete(completion, *error);
            self->loop.give_save_notice(kSavedNotice);
            self->loop.deliver_now();
            self->announce_saves_changed();
            // The game itself is saved by now, so the notice and the announcement stand, but the
            // completion still gets a failure because the label was not written.
            if (label_error) return self->complete(completion, failure(StatusCode::Io, *label_error));
            self->complete(completion, std::nullopt);
          },
          label ? std::optional<std::pair<std::string, PositionLabel>>({folder, *label}) : std::nullopt);
      return;
    }
    // Busy is worth another try only while the session runs. Retries counts those left: 2 allows
    // three attempts in all, after which the Busy failure goes to the completion.
    if (ov_common::status_of(job.error().code) == StatusCode::Busy && session.running() && retries >= 1) {
      session.queue().post_after(kSaveRetrySeconds, [weak = weak(), stem, completion, label, retries] {
        if (const auto self = weak.lock()) self->attempt_save(stem, completion, label, retries - 1);
      });
      return;
    }
    complete(completion, save_error(job.error()));
  }

  void announce_saves_changed() const {
    host.post([&h = host] { h.saves_changed(); });
  }

  // A commit and, after it, the label written beside it (on the save queue);
  // `done` gets the commit's failure and the label's error.
  using LabelledDone = std::function<void(const std::optional<SaveFailure>&, std::optional<std::string>)>;

  // Called on the live queue; the lambda runs on the save queue and posts its result back. Done
  // runs on the live queue, after pending has been updated, and not at all if State is gone by
  // then.
  void commit(session::SaveJob job, const std::string& path, double captured, LabelledDone done,
              std::optional<std::pair<std::string, PositionLabel>> label = std::nullopt) {
    ++pending[path];
    session::LiveQueue* live = &session.queue();
    session::LiveClock* clock = &session.clock();
    // Held through a shared pointer so that the lambda can be copied whatever SaveJob allows, and
    // so that the job can be committed and then emptied although the lambda's captures are const.
    auto held = std::make_shared<session::SaveJob>(std::move(job));
    save_queue.post([weak = weak(), held, path, captured, done = std::move(done), live, clock, label = std::move(label),
                     tries = folder_tries, pause = pause] {
      // Taken before the first try, so the time up to t1 includes the pauses between tries but not
      // the writing of the label.
      const double t0 = clock->uptime_seconds();
      session::Answer<> written = held->commit();
      // Another program holds the save folder: a few more tries, then
      // the folder is said to be busy.
      const auto folder_held = [&written] {
        return !written && ov_common::status_of(written.error().code) == StatusCode::FolderHeld;
      };
      // The first commit counts as try 1: with tries at 3 there are at most two pauses and three
      // commits. Any other failure ends the loop at once.
      for (int tried = 1; folder_held() && tried < tries; ++tried) {
        pause(kFolderRetrySeconds);
        written = held->commit();
      }
      *held = session::SaveJob();
      const double t1 = clock->uptime_seconds();
      std::optional<SaveFailure> error;
      std::optional<std::string> label_error;
      if (!written) {
        error = failure(ov_common::status_of(written.error().code),
                        written.error().text_or("Não foi possível salvar · " + path + " (código " +
                                                std::to_string(written.error().code) + ")."));
      } else if (label) {
        // Reached only after a successful commit, so a save that failed never renames the
        // position.
        label_error = write_label(label->first, label->second);
      }
      // The file and its label are already written; only the report is dropped.
      if (weak.expired()) return;
      live->post([weak, path, captured, t0, t1, error, label_error, done] {
        const auto self = weak.lock();
        if (!self) return;
        // Two commits queued for one path take its count to 2; the first report lowers it to 1 and
        // the second erases it, so a path in the map always has a write outstanding.
        if (auto it = self->pending.find(path); it != self->pending.end()) {
          if (it->second >= 2) {
            --it->second;
          } else {
            self->pending.erase(it);
          }
        }
        if (self->menu_trace) self->trace.push_back({captured, t0, t1});
        if (done) done(error, label_error);
      });
    });
  }

  // Blocks until a marker queued behind the earlier writes has run, which relies on the save queue
  // running its tasks in order. Calling it from the save queue would therefore wait forever. The
  // live-queue reports of those writes may still be waiting on return, so pending need not be
  // empty yet.
  void wait_for_save_queue() {
    std::promise<void> ran;
    auto future = ran.get_future();
    save_queue.post([&ran] { ran.set_value(); });
    future.wait();
  }

  // --- Loading -------------------------------------------------------------------------------

  void load(const std::string& path, const SaveCompletion& completion) {
    // Refusals come before anything is touched, so the game in play goes on as it was.
    if (session.validation() || loop.recording())
      return complete(completion, failure(StatusCode::Busy, kLoadInPlayText));
    if (!session.open())
      return complete(completion,
                      failure(StatusCode::InvalidArgument, "Nenhuma sessão de jogo para carregar a partida."));
    presentation::Presenter* presenter = host.presenter();
    const bool was_running = session.running();
    // Without this wait the load could read the file as it was before a save already taken. Writes
    // to other paths do not delay it.
    if (pending.count(path) != 0) wait_for_save_queue();
    if (presenter != nullptr) presenter->stop();
    if (const session::Answer<> loaded = session.load(path); !loaded) {
      // The old game is still in the session, so its presenter starts again, but only if the game
      // was running before.
      if (was_running && presenter != nullptr) presenter->start(now());
      return complete(completion, save_error(loaded.error()));
    }
    // The loaded game replaces the running one: every chain of the old one ends.
    if (front_end_run != nullptr) front_end_run->next();
    if (movies != nullptr) {
      movies->end_movie();
      host.post([m = movies] { m->cancel_defeat_movie(); });
    }
    loop.restart();
    session.set_running(false);
    session.set_stop_reason(std::nullopt);
    if (presenter != nullptr) presenter->clear();
    // Read before resume_loaded, which may change the screen; the test for a game saved in the
    // pause menu below needs the one it was loaded with.
    const std::optional<session::FrontEndScreen> screen = session.campaign_screen();
    std::optional<SaveFailure> result;
    if (const session::Answer<> resumed = session.resume_loaded(); !resumed) {
      // The game was read but cannot go on: a stop of the window, and a
      // failed load for whoever asked.
      std::string text = resumed.error().text;
      // Added only when the text does not already begin with it, so the prefix never appears
      // twice.
      if (text.rfind(kResumeFailedPrefix, 0) != 0) text = kResumeFailedPrefix + text;
      session.set_stop_reason(text);
      result = failure(ov_common::status_of(resumed.error().code), text);
    } else if (screen == ov_common::FrontEndScreen::PauseMenu) {
      loop.pump_music();
      ++loaded_from_pause;
    }
    if (cd_music != nullptr) host.post([m = cd_music] { m->begin_stage(); });
    session.set_campaign_end(std::nullopt);
    session.read_selection();
    autosaves_->restart_schedule();
    loop.reset_measurements();
    session.set_play_ended(0);
    if (!result) loop.give_save_notice(kLoadedNotice);
    if (const auto picture = session.picture()) {
      std::optional<std::string> shown;
      // The captures by reference hold because the live queue waits here until the host has run
      // the block. Held input is released again, as keys may have gone down since the load was
      // asked for.
      host.run_and_wait([this, &picture, &shown] {
        release_held_input();
        host.show_view(true);
        shown = host.present(*picture);
      });
      // An earlier stop reason wins: when the resume failed, a picture that cannot be shown does
      // not replace its text.
      if (shown && !session.stop_reason()) {
        session.set_stop_reason(kPresentFailedPrefix + *shown);
        result = failure(StatusCode::InvalidArgument, *session.stop_reason());
      }
    }
    const std::uint64_t next_frame = session.frames() + 1;
    // The frame number and selection are read here on the live queue and passed by value, since
    // the game may have moved on when the host runs this.
    host.post([l = &loop, next_frame, selection = session.selection()] { l->loaded_shown(next_frame, selection); });
    complete(completion, result);
    // A game that could not resume or be shown must not play; its stop is delivered instead.
    if (session.stop_reason()) {
      loop.deliver_now();
    } else {
      loop.play();
    }
  }

  std::unique_ptr<Autosaves> autosaves_;
};

GameSaves::GameSaves(session::Session& session, session::Host& host, session::GameLoop& loop,
                     session::LiveQueue& save_queue, Setup setup)
    : state_(std::make_shared<State>(session, host, loop, save_queue, setup.menu_trace)) {
  state_->folder_tries = std::max(1, setup.folder_tries);
  state_->pause = std::move(setup.pause);
  // Runs on the save queue, so the default sleep holds back the writes queued behind it but not
  // the live queue.
  if (!state_->pause)
    state_->pause = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
  // Built last because it keeps a reference to this object and reaches State through it.
  state_->autosaves_ =
      std::make_unique<Autosaves>(session, host, *this, setup.interval, setup.schedule_frames, setup.store);
}

GameSaves::~GameSaves() = default;

void GameSaves::set_movies(session::MoviesAndCredits* movies) { state_->movies = movies; }

void GameSaves::set_cd_music(session::CdMusic* music) { state_->cd_music = music; }

void GameSaves::set_front_end_run(session::FrontEndRun* run) { state_->front_end_run = run; }

Autosaves& GameSaves::autosaves() { return *state_->autosaves_; }

void GameSaves::save_slot(const std::string& stem, SaveCompletion completion,
                          const std::optional<PositionLabel>& label) {
  state_->release_held_input();
  // Checked before the stem becomes part of a path; a refused name never reaches the live queue.
  if (!valid_stem(stem))
    return state_->complete(completion,
                            failure(StatusCode::InvalidArgument, "Nome de partida inválido: \"" + stem + "\"."));
  state_->session.queue().post([weak = state_->weak(), stem, completion = std::move(completion), label] {
    if (const auto self = weak.lock()) self->attempt_save(stem, completion, label, kSaveRetries);
  });
}

void GameSaves::load_slot(const std::string& stem, SaveCompletion completion) {
  if (!valid_stem(stem)) {
    // Released here only for a refused name; otherwise load_path does it.
    state_->release_held_input();
    return state_->complete(completion,
                            failure(StatusCode::InvalidArgument, "Nome de partida inválido: \"" + stem + "\"."));
  }
  load_path(save_path(state_->session.save_folder(), stem), std::move(completion));
}

void GameSaves::load_path(const std::string& path, SaveCompletion completion) {
  state_->release_held_input();
  state_->session.queue().post([weak = state_->weak(), path, completion = std::move(completion)] {
    if (const auto self = weak.lock()) self->load(path, completion);
  });
}

// Waits even when nothing is pending, and so does not read the map, which the live queue changes.
void GameSaves::flush_saves() { state_->wait_for_save_queue(); }

void GameSaves::commit_save(session::SaveJob job, const std::string& path, double captured, CommitDone done) {
  state_->commit(std::move(job), path, captured,
                 [done = std::move(done)](const std::optional<SaveFailure>& error, const std::optional<std::string>&) {
                   if (done) done(error);
                 });
}

SaveFailure GameSaves::save_error(const session::Failure& failed) { return State::save_error(failed); }

// With a path, waits only if that file has a write outstanding; without one, if any has. Either
// way the wait covers the whole queue, not just the named file.
void GameSaves::wait_for_saves(const std::optional<std::string>& path) {
  const bool pending = path ? state_->pending.count(*path) != 0 : !state_->pending.empty();
  if (pending) state_->wait_for_save_queue();
}

std::optional<SaveFailure> GameSaves::make_save_folder() const { return state_->make_folder(); }

std::string GameSaves::path_of(const std::string& stem) const { return save_path(state_->session.save_folder(), stem); }

bool GameSaves::recording() const { return state_->loop.recording(); }

// Delivers the notice at once, whereas set_save_notice only stores it for a later delivery.
void GameSaves::notify(const std::string& notice) {
  state_->loop.give_save_notice(notice);
  state_->loop.deliver_now();
}

void GameSaves::announce_saves_changed() { state_->announce_saves_changed(); }

const std::map<std::string, int>& GameSaves::pending_saves() const { return state_->pending; }
const std::string& GameSaves::save_notice() const { return state_->loop.save_notice(); }
void GameSaves::set_save_notice(std::string notice) { state_->loop.give_save_notice(std::move(notice)); }
const std::vector<SaveTimes>& GameSaves::save_trace() const { return state_->trace; }
int GameSaves::loaded_from_pause() const { return state_->loaded_from_pause; }
void GameSaves::note_loaded_from_pause() { ++state_->loaded_from_pause; }

}  // namespace ostvar::saves
