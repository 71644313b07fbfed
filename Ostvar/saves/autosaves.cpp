#include "Ostvar/saves/autosaves.hpp"

#include "bridge/campaign_flow.hpp"
#include "bridge/event_movie_table.hpp"
#include "bridge/front_end_screens.hpp"

namespace ostvar::live {

settings::AutosaveInterval initial_autosave_interval(bool diagnostic, const settings::SettingsStore& store) {
  return diagnostic ? settings::AutosaveInterval::off : settings::load_autosave_interval(store);
}

std::uint64_t initial_autosave_frames(settings::AutosaveInterval interval, std::optional<std::uint64_t> test_frames) {
  return test_frames ? *test_frames : settings::frames(interval);
}

struct Autosaves::State : std::enable_shared_from_this<Autosaves::State> {
  LiveContext& context;
  SavesInWindow& saves;
  settings::SettingsStore* store;
  settings::AutosaveInterval interval;  // main thread
  settings::AutosaveSchedule schedule;  // live queue
  std::uint64_t count = 0;
  std::vector<std::uint64_t> frames;
  Hooks hooks;

  State(LiveContext& c, SavesInWindow& s, settings::AutosaveInterval i, std::uint64_t schedule_frames,
        settings::SettingsStore* st)
      : context(c), saves(s), store(st), interval(i), schedule(schedule_frames) {}

  bool eligible(int code, const ov_bridge::LiveStatus& status) const {
    if (code != 0 || !context.running) return false;
    if (context.validation || saves.recording()) return false;
    if (context.stopped_reason || status.stopped != 0 || status.phase_index == -1) return false;
    ov_bridge::LiveSession* session = context.session;
    if (session == nullptr || ov_bridge::live_shell_mode(session) != 0) return false;
    std::uint32_t screen = 0;
    if (ov_bridge::live_campaign_screen(session, &screen) == 0 &&
        (screen == ov_bridge::kScreenPauseMenu || screen == kResultScreen))
      return false;
    OvEventFlcState movie{};
    if (ov_bridge::live_event_flc_state(session, &movie) == 0 && movie.active != 0) return false;
    return true;
  }

  void attempt(std::uint64_t frame) {
    const std::string path = saves.path_of(kPeriodicStem);
    // The previous periodic autosave is still being written: due again at
    // the next counted frame.
    if (saves.pending_saves().count(path) != 0) return;
    int status = ov_bridge::kRefused;
    ov_bridge::SaveJob* job = nullptr;
    if (!saves.make_save_folder() && context.session != nullptr) {
      status = ov_bridge::live_save_begin(context.session, path.c_str(), &job);
    }
    if (status == 0 && job != nullptr) {
      schedule.saved();
      const double captured = context.clock != nullptr ? context.clock->uptime_seconds() : 0.0;
      saves.commit_save(job, path, captured, [weak = weak_from_this(), frame](const std::optional<std::string>& error) {
        const auto self = weak.lock();
        if (!self) return;
        if (error) {
          self->saves.set_save_notice(kAutosaveFailedNotice);
        } else {
          ++self->count;
          self->frames.push_back(frame);
          self->saves.set_save_notice(kAutosaveNotice);
        }
        self->saves.notify(self->saves.save_notice());
        self->saves.announce_saves_changed();
      });
      return;
    }
    if (job != nullptr) ov_bridge::live_save_job_free(job);
    // Refused for now: tried again at the next counted frame, silently.
    if (status == kNotNow) return;
    schedule.restart();
    saves.notify(kAutosaveFailedNotice);
  }

  bool write_stage_start() {
    std::optional<SaveFailure> failed = saves.make_save_folder();
    if (!failed) {
      schedule.restart();
      const std::string path = saves.path_of(kStageStartStem);
      const int status =
          context.session == nullptr ? ov_bridge::kRefused : ov_bridge::live_autosave(context.session, path.c_str());
      if (status == 0) {
        saves.announce_saves_changed();
        return true;
      }
      failed = saves.save_error(status);
    }
    context.running = false;
    if (hooks.show_failure_sheet) {
      auto show = [sheet = hooks.show_failure_sheet, text = failed->description] {
        sheet(kStageStartFailedTitle, text);
      };
      if (context.main != nullptr) {
        context.main->post(std::move(show));
      } else {
        show();
      }
    }
    return false;
  }

  static constexpr std::uint32_t kResultScreen = 19;
};

Autosaves::Autosaves(LiveContext& context, SavesInWindow& saves, settings::AutosaveInterval interval,
                     std::uint64_t schedule_frames, settings::SettingsStore* store)
    : state_(std::make_shared<State>(context, saves, interval, schedule_frames, store)) {
  saves.hooks().restart_autosave_schedule = [weak = std::weak_ptr<State>(state_)] {
    if (const auto self = weak.lock()) self->schedule.restart();
  };
}

Autosaves::~Autosaves() = default;

Autosaves::Hooks& Autosaves::hooks() { return state_->hooks; }

void Autosaves::set_interval(settings::AutosaveInterval interval) {
  state_->interval = interval;
  if (!state_->context.diagnostic && state_->store != nullptr)
    settings::store_autosave_interval(*state_->store, interval);
  if (state_->context.queue == nullptr) return;
  state_->context.queue->post([weak = std::weak_ptr<State>(state_), frames = settings::frames(interval)] {
    if (const auto self = weak.lock()) self->schedule.set_interval(frames);
  });
}

settings::AutosaveInterval Autosaves::interval() const { return state_->interval; }

bool Autosaves::stage_starts(const ov_bridge::LiveStatus& before) const {
  return !state_->context.validation && before.phase_index == -1;
}

bool Autosaves::write_stage_start() { return state_->write_stage_start(); }

bool Autosaves::eligible(int code, const ov_bridge::LiveStatus& status) { return state_->eligible(code, status); }

void Autosaves::attempt(std::uint64_t frame) { state_->attempt(frame); }

void Autosaves::after_advance(int code, const ov_bridge::LiveStatus& status) {
  const bool counted = state_->eligible(code, status);
  if (state_->schedule.frame(counted)) state_->attempt(status.frames);
}

const settings::AutosaveSchedule& Autosaves::schedule() const { return state_->schedule; }
void Autosaves::restart_schedule() { state_->schedule.restart(); }
std::uint64_t Autosaves::count() const { return state_->count; }
const std::vector<std::uint64_t>& Autosaves::frames() const { return state_->frames; }

}  // namespace ostvar::live
