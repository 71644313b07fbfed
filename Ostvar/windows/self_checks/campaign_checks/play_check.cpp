/*
 * Checks the campaign chooser and the game started from it in two parts that are called
 * separately. The first records `kPlay` results 0 to 6 while it tests the chooser, captures it and
 * starts a stage; the second pauses and resumes that game, compares three status replies and
 * records results 7 to 10. Both work on one `PlayRun` kept per shell, whose `checks_` carries the
 * first part's results into the final report. The chooser part must therefore come first, and only
 * the second part makes the self-check run.
 */
#include "Ostvar/windows/self_checks/campaign_checks/play_check.hpp"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/play_rules.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/session/campaign_catalog.hpp"
#include "Ostvar/session/commands.hpp"
#include "Ostvar/settings/menu_rules.hpp"
#include "Ostvar/windows/campaign_chooser.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "Ostvar/windows/preview/research_window.hpp"
#include "Ostvar/windows/self_checks/campaign_checks/walk.hpp"
#include "Ostvar/windows/self_checks/window_capture.hpp"

namespace ostvar::windows::campaign_checks {

namespace {

namespace names = ostvar::self_checks::check_names;
namespace sc = ostvar::self_checks;

constexpr std::size_t kGroups = 25, kFiles = 38;
constexpr int kGroupedStage = 17, kGroupedVariant = 3, kGroupedDifficulty = 2;
constexpr const char* kGroupedFile = "MONDE17C.ETA";
constexpr int kSingleStage = 1, kSingleDifficulty = 1;
constexpr int kQuadrupleTag = 3;
constexpr int kFirstPauseMs = 300, kSecondPauseMs = 400, kResumedMs = 600;
constexpr std::uint64_t kResumedFramesAbove = 19;
constexpr const char* kQuadrupleLabel = "4x";

// What the two parts record, kept on the preview shell for the run.
class PlayRun final : public QObject {
 public:
  explicit PlayRun(PreviewShell& shell) : QObject(&shell), shell_(shell) {}

  // The shell's run, made by whichever part comes first.
  static PlayRun& of(PreviewShell& shell) {
    // The guarded pointer clears itself when the shell deletes the object, and the address test
    // replaces it when another shell asks. For the same shell both parts must get the same object,
    // or the chooser's results would be missing from the report.
    static QPointer<PlayRun> run;
    if (run.isNull() || &run->shell_ != &shell) run = new PlayRun(shell);
    return *run;
  }

  void exercise() {
    CampaignChooser* chooser = shell_.chooser();
    if (chooser == nullptr) return;
    record(names::kPlay[0], chooser->isVisible() && shell_.shell().live() == nullptr);
    const session::CampaignCatalog& catalog = chooser->choice().catalog();
    std::size_t files = 0;
    for (const auto& [group, list] : catalog) files += list.size();
    record(names::kPlay[1], catalog.size() == kGroups && files == kFiles);
    // The count is compared first because it bounds the indexing into `kDifficultyTitles`: when it
    // differs, the loop is not entered. The loop also stops at the first label that does not
    // match.
    bool labels = chooser->difficulty_list()->count() == static_cast<int>(session::kDifficultyTitles.size());
    for (int i = 0; labels && i < chooser->difficulty_list()->count(); ++i)
      labels = chooser->difficulty_list()->itemText(i).toStdString() ==
               session::kDifficultyTitles[static_cast<std::size_t>(i)];
    record(names::kPlay[2], labels);
    // The stage is chosen before the version, since the version list depends on it. Stage 17 with
    // index 3, the fourth entry, must give "MONDE17C.ETA".
    select(*chooser, kGroupedStage, kGroupedDifficulty);
    chooser->variant()->setCurrentIndex(kGroupedVariant);
    record(names::kPlay[3], chooser->choice().mission() == kGroupedFile &&
                                chooser->choice().difficulty() == static_cast<std::uint32_t>(kGroupedDifficulty));
    // Paints at once instead of on a later event, so that the capture shows the choice just made.
    chooser->repaint();
    // This part is called without a path, so it takes it from the options; without one, neither
    // the capture nor the game start follows.
    const std::optional<std::string> report = report_path();
    if (!report) return;
    windows::self_checks::capture_own_window(chooser, sc::capture_path(*report, "chooser.png"),
                                             [this](bool captured) { start_game(captured); });
  }

  void start_game(bool captured) {
    CampaignChooser* chooser = shell_.chooser();
    if (chooser == nullptr) return;
    record(names::kPlay[4], captured);
    select(*chooser, kSingleStage, kSingleDifficulty);
    record(names::kPlay[5], chooser->variant()->count() == 1 && !chooser->variant()->isEnabled());
    chooser->start()->click();
    // The menu item is picked by its tag, not its title. The game window is read straight after
    // the click, so the start must have made it by the time `click()` returns.
    const bool performed = shell_.shell().menus().perform_game_menu(std::nullopt, kQuadrupleTag);
    LiveWindow* live = shell_.shell().live();
    record(names::kPlay[6], performed && live != nullptr && live->speed() == settings::GameSpeed::quadruple);
  }

  void finish(const std::string& report) {
    LiveWindow* live = shell_.shell().live();
    if (live == nullptr) return;
    window_ = live;
    // No final capture is asked of the run, because `write` takes its own and puts the result in
    // the record.
    run_ = new_run(shell_, Mode::play, report, windows::self_checks::FinalCapture::none);
    const bool paused = shell_.shell().menus().perform_game_menu(std::string(settings::kPauseTitle));
    after(kFirstPauseMs, [this, paused] {
      // The first status is asked 300 ms after the pause, the second 400 ms after the first reply.
      // Resume comes only after the second reply, so that both samples fall within the pause; the
      // third follows 600 ms later.
      run_->live().perform(session::Command::status, [this, paused](const Reply& first) {
        after(kSecondPauseMs, [this, paused, first] {
          run_->live().perform(session::Command::status, [this, paused, first](const Reply& second) {
            const bool resumed = shell_.shell().menus().perform_game_menu(std::string(settings::kResumeTitle));
            after(kResumedMs, [this, paused, resumed, first, second] {
              run_->live().perform(session::Command::status, [this, paused, resumed, first, second](const Reply& now) {
                judge(paused, resumed, first, second, now);
              });
            });
          });
        });
      });
    });
  }

 private:
  void record(std::string_view check, bool value) { checks_[std::string(check)] = value; }
  // Usable only once `finish` has set `run_`.
  void after(int ms, std::function<void()> work) { run_->after(ms, std::move(work)); }

  std::optional<std::string> report_path() const {
    for (const auto& mode : shell_.options().modes)
      if (mode.option == sc::facts(Mode::play).option && !mode.values.empty()) return mode.values.front();
    return std::nullopt;
  }

  static void select(CampaignChooser& chooser, int stage, int difficulty) {
    // `findData` looks for the stage number stored with the item, so the row's position does not
    // matter; a number not in the list gives -1, which clears the selection.
    chooser.stage()->setCurrentIndex(chooser.stage()->findData(stage));
    chooser.change_stage();
    chooser.difficulty_list()->setCurrentIndex(difficulty);
  }

  void judge(bool paused, bool resumed, const Reply& first, const Reply& second, const Reply& now) {
    record(names::kPlay[7], paused && sc::suspended(first));
    // An equal phase in both replies shows that the game stood still between them. `first` is
    // tested before its phase is read.
    record(names::kPlay[8], sc::suspended(second) && first && first->phase == second->phase);
    // The speed label must still be the "4x" set before the pause, with at least 20 frames
    // counted.
    record(names::kPlay[9], resumed && sc::running(now) && now->metrics.game_speed == kQuadrupleLabel &&
                                sc::frames(now) > kResumedFramesAbove);
    // Direct play forwards no game update to a research page in this build.
    record(names::kPlay[10], shell_.options().direct_play);
    // Pauses again, and the reply to this command is the status the report is built from.
    run_->live().perform(session::Command::pause, [this](const Reply& status) { write(status); });
  }

  void write(const Reply& paused) {
    if (window_.isNull()) return;
    LiveWindow& live = *window_;
    Json record = sc::status_record(paused);
    sc::set_commit(Mode::play, record, shell_.shell().place().source_commit);
    record["nativeWindowVisible"] = live.isVisible();
    const bool research_visible = shell_.research() != nullptr && shell_.research()->isVisible();
    record["inspectorWindowVisible"] = research_visible;
    record["chooserChecks"] = checks_;
    sc::PlayWindows shown;
    shown.game_window_visible = live.isVisible();
    shown.research_window_visible = research_visible;
    shown.validation = live.validation();
    shown.chooser_exists = shell_.chooser() != nullptr;
    shown.chooser_visible = shown.chooser_exists && shell_.chooser()->isVisible();
    record["passed"] = sc::play_passed(paused, checks_, shown);
    const std::string picture =
        sc::main_capture_path(Mode::play, run_->report_path(), shell_.options().screenshot_output);
    // The readback can only lower the verdict: a failed one turns `passed` to false, while a good
    // one leaves an earlier false as it is.
    live.capture(picture, [this, record](const Json& result) mutable {
      record["metalReadback"] = result;
      // Replaces the run's whole report, so the fields gathered above are what gets written.
      if (!sc::readback_succeeded(result)) record["passed"] = false;
      // The run writes this record as the report, then quits.
      run_->before_write = [record](Json& report) { report = record; };
      run_->finish();
    });
  }

  PreviewShell& shell_;
  Json checks_ = Json::object();
  QPointer<LiveWindow> window_;
  // Null during the chooser part; the shell owns the run.
  SelfCheckRun* run_ = nullptr;
};

}  // namespace

void exercise_chooser(PreviewShell& shell) { PlayRun::of(shell).exercise(); }

void finish_play_check(PreviewShell& shell, const std::string& report) { PlayRun::of(shell).finish(report); }

}  // namespace ostvar::windows::campaign_checks
