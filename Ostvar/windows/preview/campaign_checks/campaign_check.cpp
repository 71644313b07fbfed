/*
 * Walks a won campaign stage through to play in the next one, recording a named result at each
 * step. The steps victory, briefing, next_stage and plays each take the status their wait matched;
 * the first three press Enter or load a slot, then wait for the status the next step needs. A
 * false result is recorded without stopping the walk, except that a failed first load finishes it
 * with an error. The end writes the report and quits.
 */
#include "Ostvar/windows/preview/campaign_checks/campaign_check.hpp"

#include <QPushButton>

#include <filesystem>
#include <system_error>
#include <utility>

#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/self_checks/campaign_rules.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/status_reading.hpp"

namespace ostvar::windows::campaign_checks {

namespace {

namespace names = self_checks::check_names;
using self_checks::Mode;

constexpr std::uint32_t kVictory = 1, kBriefing = 17, kResultScreen = 19;
constexpr int kTries = 100;
constexpr std::uint64_t kNextStageFramesAbove = 19;
constexpr const char* kSourceStage = "MONDE01.ETA";
constexpr const char* kNextStage = "MONDE02.ETA";
constexpr const char* kNextTitle = "MONDE02";

bool suspended(const Json& status) { return self_checks::bool_at(status, "native_running") == false; }

class CampaignRun final : public CheckRun {
 public:
  explicit CampaignRun(CheckPlace place) : CheckRun(Mode::campaign, std::move(place)) {}

  void start() {
    load(saves::position_stem(1), [this](bool loaded) {
      record(names::kCampaign[0], loaded);
      if (!loaded) {
        run_.finish("Synthetic victory fixture could not load");
        return;
      }
      waits_.until(
          kTries, "victory", [](const Json& s) { return self_checks::u32_at(s, "campaign_outcome") == kVictory; },
          [this](const Json& s) { victory(s); });
    });
  }

 private:
  void load(const std::string& stem, std::function<void(bool)> done) {
    if (!place_.load_slot) {
      done(false);
      return;
    }
    place_.load_slot(stem, std::move(done));
  }
  // isHidden is true only for a widget hidden explicitly, so a view inside a window that is not
  // showing still counts as shown.
  bool view_shown() { return !window().view().isHidden(); }
  bool stop_panel_hidden() { return window().stop_panel() == nullptr || window().stop_panel()->isHidden(); }

  void victory(const Json& status) {
    // Kept as the baseline against which next_stage compares the music.
    victory_ = status;
    record(names::kCampaign[1], self_checks::shell_mode(status) == kResultScreen);
    record(names::kCampaign[2], view_shown() && stop_panel_hidden());
    record(names::kCampaign[3], suspended(status));
    // repaint draws at once rather than on a later pass of the event loop, so the drawing precedes
    // the capture.
    window().repaint();
    record(names::kCampaign[4], capture({}));
    record(names::kCampaign[5], press(window(), Key::enter));
    waits_.until(kTries, "briefing", [](const Json& s) { return self_checks::shell_mode(s) == kBriefing; },
                 [this](const Json& s) { briefing(s); });
  }

  void briefing(const Json& status) {
    record(names::kCampaign[6], view_shown() && stop_panel_hidden());
    record(names::kCampaign[7], self_checks::text_at(status, "mission") == kSourceStage);
    record(names::kCampaign[8], suspended(status));
    record(names::kCampaign[9], capture("briefing.png"));
    record(names::kCampaign[10], press(window(), Key::enter));
    // Both conditions must hold in one status: one that still names MONDE01.ETA, or names
    // MONDE02.ETA with a stop set, keeps the wait going.
    waits_.until(
        kTries, "next stage",
        [](const Json& s) { return self_checks::text_at(s, "mission") == kNextStage && self_checks::stop_is_null(s); },
        [this](const Json& s) { next_stage(s); });
  }

  void next_stage(const Json& status) {
    record(names::kCampaign[11], self_checks::music_requested(victory_, status));
    record(names::kCampaign[12], self_checks::music_started(victory_, status));
    record(names::kCampaign[13], true);
    record(names::kCampaign[14], window().windowTitle().contains(QString::fromLatin1(kNextTitle)));
    const QPushButton* next = window().continue_button();
    record(names::kCampaign[15], stop_panel_hidden() && (next == nullptr || next->isHidden()));
    std::error_code error;
    const saves::GameSaves* saves = window().game().saves();
    // The error_code overload reports a file system error without throwing; it then counts as a
    // missing file, as does a game without saves.
    const bool exists =
        saves != nullptr && std::filesystem::exists(saves->path_of(saves::kStageStartStem), error);
    record(names::kCampaign[16], exists);
    load(saves::kStageStartStem, [this](bool loaded) {
      record(names::kCampaign[17], loaded);
      waits_.until(
          kTries, "next stage plays",
          [](const Json& s) { return self_checks::frames(s) > kNextStageFramesAbove; },
          [this](const Json& s) { plays(s); });
    });
  }

  void plays(const Json& status) {
    // The last wait looked only at the frame count, so the stage and the stop are tested again.
    record(names::kCampaign[18],
           self_checks::text_at(status, "mission") == kNextStage && self_checks::stop_is_null(status));
    // The capture answers through a callback, so the run finishes inside it; finishing outside
    // could write the report without the last check.
    window().capture(self_checks::capture_path(place_.report, "metal.png"), [this](const Json& result) {
      record(names::kCampaign[19], self_checks::readback_succeeded(result));
      run_.finish();
    });
  }

  void end(const std::optional<std::string>& error, const std::optional<Json>& state) override {
    write_common(error, state, {{"syntheticFixture", true}, {"humanWinClaim", false}}, false);
  }

  Json victory_;
};

}  // namespace

// The null test must come first, since the CheckRun constructor dereferences the window. The
// window, as parent, then owns the run.
void start_campaign_check(CheckPlace place) {
  if (place.window == nullptr) return;
  (new CampaignRun(std::move(place)))->start();
}

}  // namespace ostvar::windows::campaign_checks
