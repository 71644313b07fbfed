#include "Ostvar/saves/game_saves.hpp"

#include <array>
#include <cstring>
#include <filesystem>
#include <future>

#include "Ostvar/session/session_creation.hpp"
#include "bridge/campaign_flow.hpp"
#include "bridge/front_end_screens.hpp"

namespace ostvar::live {

namespace fs = std::filesystem;

namespace {

SaveFailure failure(int code, std::string text) { return SaveFailure{kSaveDomain, code, std::move(text)}; }

}  // namespace

struct SavesInWindow::State : std::enable_shared_from_this<SavesInWindow::State> {
  LiveContext& context;
  LiveQueue& save_queue;
  bool menu_trace;
  Hooks hooks;
  std::map<std::string, int> pending;
  std::vector<SaveTimes> trace;
  int loaded_from_pause = 0;

  State(LiveContext& c, LiveQueue& q, bool trace_commits) : context(c), save_queue(q), menu_trace(trace_commits) {}

  std::weak_ptr<State> weak() { return weak_from_this(); }

  double now() const { return context.clock != nullptr ? context.clock->uptime_seconds() : 0.0; }

  void on_main(std::function<void()> work) const {
    if (context.main != nullptr) {
      context.main->post(std::move(work));
    } else {
      work();
    }
  }

  void complete(const SaveCompletion& completion, std::optional<SaveFailure> result) const {
    if (!completion) return;
    on_main([completion, result = std::move(result)] { completion(result); });
  }

  void release_held_input() const {
    if (hooks.release_held_input) hooks.release_held_input();
  }

  bool recording() const { return hooks.recording && hooks.recording(); }

  void deliver() const {
    if (context.deliver_now) context.deliver_now();
  }

  SaveFailure save_error(int code) const {
    std::array<char, kErrorBytes> buffer{};
    if (context.session != nullptr) ov_bridge::live_save_error(context.session, buffer.data(), buffer.size());
    buffer.back() = '\0';
    return failure(code, repaired_utf8(buffer.data()));
  }

  std::optional<SaveFailure> make_folder() const {
    if (context.save_folder.empty())
      return failure(kWriteFailed, "Nenhuma pasta de partidas: defina HOME ou use --save-directory.");
    std::error_code ec;
    fs::create_directories(context.save_folder, ec);
    if (ec) {
      return SaveFailure{ec.category().name(), ec.value(),
                         "Não foi possível criar a pasta de partidas " + context.save_folder + ": " + ec.message()};
    }
    return std::nullopt;
  }

  // --- Saving --------------------------------------------------------------------------------

  void attempt_save(const std::string& stem, SaveCompletion completion, int retries) {
    if (context.validation || recording()) return complete(completion, failure(kNotNow, kSaveInPlayText));
    if (context.session == nullptr)
      return complete(completion, failure(ov_bridge::kRefused, "Nenhuma partida em andamento para salvar."));
    if (auto folder = make_folder()) return complete(completion, std::move(folder));
    const std::string path = save_path(context.save_folder, stem);
    ov_bridge::SaveJob* job = nullptr;
    const int status = ov_bridge::live_save_begin(context.session, path.c_str(), &job);
    if (status == 0 && job != nullptr) {
      commit(job, path, now(), [weak = weak(), completion](const std::optional<std::string>& error) {
        const auto self = weak.lock();
        if (!self) return;
        if (error) return self->complete(completion, failure(kWriteFailed, *error));
        self->context.save_notice = kSavedNotice;
        self->deliver();
        self->announce_saves_changed();
        self->complete(completion, std::nullopt);
      });
      return;
    }
    if (job != nullptr) ov_bridge::live_save_job_free(job);
    if (status == kNotNow && context.running && retries >= 1 && context.queue != nullptr) {
      context.queue->post_after(kSaveRetrySeconds, [weak = weak(), stem, completion, retries] {
        if (const auto self = weak.lock()) self->attempt_save(stem, completion, retries - 1);
      });
      return;
    }
    complete(completion, save_error(status == 0 ? ov_bridge::kRefused : status));
  }

  void announce_saves_changed() const {
    if (!hooks.saves_changed) return;
    on_main([changed = hooks.saves_changed] { changed(); });
  }

  void commit(ov_bridge::SaveJob* job, const std::string& path, double captured, CommitDone done) {
    ++pending[path];
    LiveQueue* live = context.queue;
    LiveClock* clock = context.clock;
    save_queue.post([weak = weak(), job, path, captured, done = std::move(done), live, clock] {
      const double t0 = clock != nullptr ? clock->uptime_seconds() : 0.0;
      const int status = ov_bridge::live_save_commit(job);
      std::array<char, kErrorBytes> buffer{};
      ov_bridge::live_save_job_error(job, buffer.data(), buffer.size());
      buffer.back() = '\0';
      ov_bridge::live_save_job_free(job);
      const double t1 = clock != nullptr ? clock->uptime_seconds() : 0.0;
      std::optional<std::string> error;
      if (status != 0) {
        error = repaired_utf8(buffer.data());
        if (error->empty()) error = "Não foi possível salvar · " + path + " (código " + std::to_string(status) + ").";
      }
      if (weak.expired() || live == nullptr) return;
      live->post([weak, path, captured, t0, t1, error, done] {
        const auto self = weak.lock();
        if (!self) return;
        if (auto it = self->pending.find(path); it != self->pending.end()) {
          if (it->second >= 2) {
            --it->second;
          } else {
            self->pending.erase(it);
          }
        }
        if (self->menu_trace) self->trace.push_back({captured, t0, t1});
        if (done) done(error);
      });
    });
  }

  void wait_for_save_queue() {
    std::promise<void> ran;
    auto future = ran.get_future();
    save_queue.post([&ran] { ran.set_value(); });
    future.wait();
  }

  // --- Loading -------------------------------------------------------------------------------

  void load(const std::string& path, SaveCompletion completion) {
    if (context.validation || recording()) return complete(completion, failure(kNotNow, kLoadInPlayText));
    ov_bridge::LiveSession* session = context.session;
    if (session == nullptr)
      return complete(completion, failure(ov_bridge::kRefused, "Nenhuma sessão de jogo para carregar a partida."));
    const bool was_running = context.running;
    if (pending.count(path) != 0) wait_for_save_queue();
    if (context.presenter != nullptr) context.presenter->stop();
    const int status = ov_bridge::live_load(session, path.c_str());
    if (status != 0) {
      if (was_running && context.presenter != nullptr) context.presenter->start(now());
      return complete(completion, save_error(status));
    }
    // The loaded game replaces the running one: every chain of the old one ends.
    ++context.shell_run;
    context.movie_active = false;
    context.introduction_movie = false;
    if (hooks.cancel_defeat_movie) on_main(hooks.cancel_defeat_movie);
    if (hooks.new_run) hooks.new_run();
    context.running = false;
    context.stopped_reason.reset();
    if (context.presenter != nullptr) context.presenter->clear();
    if (hooks.reset_sound) hooks.reset_sound();
    std::uint32_t screen = 0;
    const bool screen_known = ov_bridge::live_campaign_screen(session, &screen) == 0;
    std::optional<SaveFailure> result;
    if (const int resume = ov_bridge::live_load_resume(session); resume != 0) {
      // The game was read but cannot go on: a stop of the window, and a
      // failed load for whoever asked.
      std::string text = save_error(resume).description;
      if (text.rfind(kResumeFailedPrefix, 0) != 0) text = kResumeFailedPrefix + text;
      context.stopped_reason = text;
      result = failure(resume, text);
    } else if (screen_known && screen == ov_bridge::kScreenPauseMenu) {
      if (hooks.pump_cd_music) hooks.pump_cd_music();
      ++loaded_from_pause;
    }
    if (hooks.cd_begin_stage) on_main(hooks.cd_begin_stage);
    context.campaign_end.reset();
    refresh_selection();
    if (hooks.restart_autosave_schedule) hooks.restart_autosave_schedule();
    ov_bridge::LiveStatus status_record{};
    ov_bridge::live_status(session, &status_record);
    if (hooks.reset_play_measurements) hooks.reset_play_measurements(status_record);
    context.play_ended = 0;
    if (!result) context.save_notice = kLoadedNotice;
    const std::uint8_t* pixels = ov_bridge::live_pixels(session);
    const std::uint8_t* palette = ov_bridge::live_palette(session);
    if (pixels != nullptr && palette != nullptr && hooks.present_loaded) {
      std::optional<std::string> shown;
      const auto show = [this, pixels, palette, &shown] {
        release_held_input();
        shown = hooks.present_loaded(pixels, palette);
      };
      if (context.main != nullptr) {
        context.main->run_and_wait(show);
      } else {
        show();
      }
      if (shown && !context.stopped_reason) {
        context.stopped_reason = kPresentFailedPrefix + *shown;
        result = failure(ov_bridge::kRefused, *context.stopped_reason);
      }
    }
    ov_bridge::live_status(session, &status_record);
    const std::uint64_t next_frame = status_record.frames + 1;
    if (hooks.loaded_shown)
      on_main(
          [shown = hooks.loaded_shown, next_frame, selection = context.selection] { shown(next_frame, selection); });
    complete(completion, result);
    if (context.stopped_reason) {
      deliver();
    } else if (hooks.play) {
      hooks.play();
    }
  }

  void refresh_selection() {
    std::array<char, 16> mission{};
    std::uint32_t difficulty = 0;
    if (ov_bridge::live_selection(context.session, mission.data(), mission.size(), &difficulty) != 0) return;
    mission.back() = '\0';
    context.selection.mission = mission.data();
    context.selection.difficulty = difficulty;
  }
};

SavesInWindow::SavesInWindow(LiveContext& context, LiveQueue& save_queue, bool menu_trace)
    : state_(std::make_shared<State>(context, save_queue, menu_trace)) {}

SavesInWindow::~SavesInWindow() = default;

SavesInWindow::Hooks& SavesInWindow::hooks() { return state_->hooks; }

void SavesInWindow::save_slot(const std::string& stem, SaveCompletion completion) {
  state_->release_held_input();
  if (!valid_stem(stem))
    return state_->complete(completion, failure(ov_bridge::kRefused, "Nome de partida inválido: \"" + stem + "\"."));
  LiveQueue* queue = state_->context.queue;
  if (queue == nullptr) return;
  queue->post([weak = state_->weak(), stem, completion = std::move(completion)] {
    if (const auto self = weak.lock()) self->attempt_save(stem, completion, kSaveRetries);
  });
}

void SavesInWindow::load_slot(const std::string& stem, SaveCompletion completion) {
  if (!valid_stem(stem)) {
    state_->release_held_input();
    return state_->complete(completion, failure(ov_bridge::kRefused, "Nome de partida inválido: \"" + stem + "\"."));
  }
  load_path(save_path(state_->context.save_folder, stem), std::move(completion));
}

void SavesInWindow::load_path(const std::string& path, SaveCompletion completion) {
  state_->release_held_input();
  LiveQueue* queue = state_->context.queue;
  if (queue == nullptr) return;
  queue->post([weak = state_->weak(), path, completion = std::move(completion)] {
    if (const auto self = weak.lock()) self->load(path, completion);
  });
}

void SavesInWindow::flush_saves() { state_->wait_for_save_queue(); }

void SavesInWindow::commit_save(ov_bridge::SaveJob* job, const std::string& path, double captured, CommitDone done) {
  state_->commit(job, path, captured, std::move(done));
}

SaveFailure SavesInWindow::save_error(int code) const { return state_->save_error(code); }

void SavesInWindow::wait_for_saves(const std::optional<std::string>& path) {
  const bool pending = path ? state_->pending.count(*path) != 0 : !state_->pending.empty();
  if (pending) state_->wait_for_save_queue();
}

std::optional<SaveFailure> SavesInWindow::make_save_folder() const { return state_->make_folder(); }

std::string SavesInWindow::path_of(const std::string& stem) const {
  return save_path(state_->context.save_folder, stem);
}

bool SavesInWindow::recording() const { return state_->recording(); }

void SavesInWindow::notify(const std::string& notice) {
  state_->context.save_notice = notice;
  state_->deliver();
}

void SavesInWindow::announce_saves_changed() { state_->announce_saves_changed(); }

const std::map<std::string, int>& SavesInWindow::pending_saves() const { return state_->pending; }
const std::string& SavesInWindow::save_notice() const { return state_->context.save_notice; }
void SavesInWindow::set_save_notice(std::string notice) { state_->context.save_notice = std::move(notice); }
const std::vector<SaveTimes>& SavesInWindow::save_trace() const { return state_->trace; }
int SavesInWindow::loaded_from_pause() const { return state_->loaded_from_pause; }

}  // namespace ostvar::live
