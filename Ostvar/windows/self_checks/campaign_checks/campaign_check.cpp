/*
 * Walks a loaded save from its victory screen through the briefing into the next stage, recording
 * numbered checks on the way. The steps form a chain of callbacks: start(), victory(), briefing(),
 * next_stage() and plays(), each begun by a wait on the game's status. A step records its checks,
 * takes its captures, then presses Return or loads a slot to bring about the state the next one
 * waits for. The steps after start() return without recording anything if the window has gone.
 */
#include "Ostvar/windows/self_checks/campaign_checks/campaign_check.hpp"

#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/self_checks/campaign_rules.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "Ostvar/windows/self_checks/campaign_checks/walk.hpp"
#include "Ostvar/windows/self_checks/window_capture.hpp"
#include "common/front_end_screens.hpp"

namespace ostvar::windows::campaign_checks {

namespace {

namespace names = ostvar::self_checks::check_names;
namespace sc = ostvar::self_checks;

constexpr std::uint32_t kVictory = 1;
using ostvar::self_checks::kTries;
// The comparison is strict: 19 frames still wait, 20 are enough.
constexpr std::uint64_t kNextStageFramesAbove = 19;
constexpr const char* kSourceStage = "MONDE01.ETA";
constexpr const char* kNextStage = "MONDE02.ETA";
constexpr const char* kNextTitle = "MONDE02";

// The run is the QObject parent and deletes the walk with itself, so the reference to the run
// stays valid. The window may go earlier and is therefore held by a QPointer.
class CampaignWalk final : public QObject {
 public:
  CampaignWalk(PreviewShell& shell, SelfCheckRun& run, LiveWindow& window)
      : QObject(&run), shell_(shell), run_(run), window_(&window) {}

  void start() {
    load_slot(shell_, saves::position_stem(1), [this](bool loaded) {
      run_.check(names::kCampaign[0], loaded);
      // Without the fixture no later step can happen, so the run ends here with only this check
      // recorded.
      if (!loaded) {
        run_.finish("Synthetic victory fixture could not load");
        return;
      }
      run_.waits().until(
          kTries, "victory", [](const LiveSnapshot& s) { return s.campaign_outcome == kVictory; },
          [this](const LiveSnapshot& s) { victory(s); });
    });
  }

 private:
  void capture(const char* tag, std::function<void(bool)> done) {
    windows::self_checks::capture_own_window(window_.data(), sc::capture_path(run_.report_path(), tag),
                                             std::move(done));
  }

  void victory(const LiveSnapshot& status) {
    if (window_.isNull()) return;
    // Kept as the baseline against which next_stage() judges the music.
    victory_ = status;
    run_.check(names::kCampaign[1], sc::at_screen(status, ov_common::FrontEndScreen::StageResult));
    run_.check(names::kCampaign[2], picture_shown(*window_));
    run_.check(names::kCampaign[3], !status.running);
    // repaint() draws at once, where update() would only queue the painting, so the capture that
    // follows has the current picture.
    window_->repaint();
    capture("", [this](bool captured) {
      run_.check(names::kCampaign[4], captured);
      run_.press_key(KeyCode::return_key, [this](bool sent) {
        run_.check(names::kCampaign[5], sent);
        run_.waits().until(kTries, "briefing", sc::at_screen(ov_common::FrontEndScreen::Briefing),
                           [this](const LiveSnapshot& s) { briefing(s); });
      });
    });
  }

  void briefing(const LiveSnapshot& status) {
    if (window_.isNull()) return;
    run_.check(names::kCampaign[6], picture_shown(*window_));
    // The briefing is still expected to report the finished stage; the mission changes only after
    // the next Return.
    run_.check(names::kCampaign[7], status.mission == kSourceStage);
    run_.check(names::kCampaign[8], !status.running);
    capture("briefing.png", [this](bool captured) {
      run_.check(names::kCampaign[9], captured);
      run_.press_key(KeyCode::return_key, [this](bool sent) {
        run_.check(names::kCampaign[10], sent);
        run_.waits().until(
            kTries, "next stage",
            [](const LiveSnapshot& s) { return s.mission == kNextStage && !sc::engine_stopped(s); },
            [this](const LiveSnapshot& s) { next_stage(s); });
      });
    });
  }

  void next_stage(const LiveSnapshot& status) {
    if (window_.isNull()) return;
    run_.check(names::kCampaign[11], sc::music_requested(victory_, status));
    run_.check(names::kCampaign[12], sc::music_started(victory_, status));
    // Reaching this step is the proof, since the wait before it already required the next stage
    // with its engine not stopped.
    run_.check(names::kCampaign[13], true);
    run_.check(names::kCampaign[14], window_->windowTitle().contains(QString::fromLatin1(kNextTitle)));
    const QPushButton* next = window_->continue_button();
    // A window without a continue button counts the same as one whose button is hidden.
    run_.check(names::kCampaign[15], stop_panel_hidden(*window_) && (next == nullptr || next->isHidden()));
    std::error_code error;
    const saves::GameSaves* saves = window_->game().saves();
    // The error_code overload of exists() does not throw; a failed lookup gives false and fails
    // the check.
    run_.check(names::kCampaign[16],
               saves != nullptr && std::filesystem::exists(saves->path_of(saves::kStageStartStem), error));
    // A failed load is recorded but does not end the run here, unlike in start(); the frame wait
    // follows either way.
    load_slot(shell_, saves::kStageStartStem, [this](bool loaded) {
      run_.check(names::kCampaign[17], loaded);
      run_.waits().until(
          kTries, "next stage plays", [](const LiveSnapshot& s) { return sc::frames(s) > kNextStageFramesAbove; },
          [this](const LiveSnapshot& s) { plays(s); });
    });
  }

  void plays(const LiveSnapshot& status) {
    if (window_.isNull()) return;
    run_.check(names::kCampaign[18], status.mission == kNextStage && !sc::engine_stopped(status));
    // This is the window's own capture, judged by its result record, and the run finishes only
    // once that has arrived.
    window_->capture(sc::capture_path(run_.report_path(), "metal.png"), [this](const Json& result) {
      run_.check(names::kCampaign[19], sc::readback_succeeded(result));
      run_.finish();
    });
  }

  PreviewShell& shell_;
  SelfCheckRun& run_;
  QPointer<LiveWindow> window_;
  LiveSnapshot victory_;
};

}  // namespace

void start_campaign_check(PreviewShell& shell, const std::string& report) {
  LiveWindow* window = shell.shell().live();
  if (window == nullptr) return;
  SelfCheckRun* run = new_run(shell, Mode::campaign, report, windows::self_checks::FinalCapture::none);
  // Set before the walk starts, so that even a run ending early has it.
  run->complete_record = [](sc::RunRecord& record) {
    record.extra["syntheticFixture"] = true;
    record.extra["humanWinClaim"] = false;
  };
  (new CampaignWalk(shell, *run, *window))->start();
}

}  // namespace ostvar::windows::campaign_checks
