/*
 * Lets a stage run until the engine stops, then checks how the window shows the stop and recovers
 * from it. A timer polls the status; the first stop found ends the polling and starts one long
 * verification, whose order matters: the stop as shown, the clipboard, the menu and the small
 * layout come first, then a step that must change nothing, then the reset and a fresh step. The
 * text and record taken at the beginning are what later checks compare with. If the time runs out
 * with no stop, a different record is written, and both ways end in the same `write`.
 */
#include "Ostvar/windows/preview/campaign_checks/play_stop_check.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/play_rules.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/preview/campaign_checks/walk.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "Ostvar/windows/preview/research_window.hpp"
#include "Ostvar/windows/self_checks/window_capture.hpp"
#include "Ostvar/windows/window_picture.hpp"

namespace ostvar::windows::campaign_checks {

namespace {

namespace names = ostvar::self_checks::check_names;
namespace sc = ostvar::self_checks;

constexpr int kTickMs = 100, kActivationMs = 150;
constexpr int kResizedWidth = 640, kResizedHeight = 550, kStopTextWidthAbove = 400;
constexpr double kClickX = 400, kClickY = 272, kPointerX = 500, kPointerY = 300;
constexpr const char* kFreshPhase = "state_s0";

// Every item of the clipboard, kept to be put back.
std::unique_ptr<QMimeData> copy_clipboard() {
  // A copy of the data is needed because the clipboard owns its object and drops it when the
  // content is replaced.
  auto copy = std::make_unique<QMimeData>();
  if (const QMimeData* now = QGuiApplication::clipboard()->mimeData()) {
    for (const QString& format : now->formats()) copy->setData(format, now->data(format));
  }
  return copy;
}

// A child of the run, so it is deleted with the run it refers to.
class PlayStopRun final : public QObject {
 public:
  PlayStopRun(PreviewShell& shell, SelfCheckRun& run, LiveWindow& live)
      : QObject(&run), shell_(shell), run_(run), live_(&live), report_(run.report_path()) {}

  void start() {
    live_->set_game_fps(0);
    // The stage's time to reach a stop counts on the run's clock, from the
    // stage's first frame on: setting the stage up is not part of it.
    after(sc::kPlayStopSeconds * 1000, [this] { overdue_ = true; });
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start(kTickMs);
  }

 private:
  void record(std::string_view check, bool value) { checks_[std::string(check)] = value; }
  void after(int ms, std::function<void()> work) { run_.after(ms, std::move(work)); }

  // Counts every timer tick, also those that find a command unanswered, so the count shows that
  // the main loop kept turning.
  void tick() {
    ++heartbeat_;
    // One status request at a time: a slow reply makes ticks pass instead of piling up commands.
    if (busy_) return;
    busy_ = true;
    run_.live().perform("live-status", [this](const Json& status) {
      busy_ = false;
      // A reply that arrives after the timer has stopped is dropped, so the verification cannot
      // start twice.
      if (!timer_.isActive()) return;
      // The stop is tested before the time limit, so a stop found in the same reply wins even when
      // the run is overdue.
      if (sc::engine_stopped(status)) {
        timer_.stop();
        // Fixed now, so that ticks are counted up to the stop and not during the verification.
        const int beats = heartbeat_;
        live_->raise();
        live_->activateWindow();
        // Activation goes through the window system and takes effect later, hence the pause before
        // anything is checked.
        after(kActivationMs, [this, status, beats] { verify(status, beats); });
      } else if (overdue_) {
        timer_.stop();
        without_stop(status);
      }
    });
  }

  // A window that has no stop panel yet counts as hidden.
  bool panel_hidden() const { return live_->stop_panel() == nullptr || live_->stop_panel()->isHidden(); }

  void verify(const Json& first, int beats) {
    // The window may have been closed during the pause.
    if (live_.isNull()) return;
    LiveWindow& live = *live_;
    beats_ = beats;
    const Json* stop = sc::record_at(first, "live_stop");
    // A missing record becomes an empty object, the same fallback used when the record is compared
    // again after the step.
    stop_ = stop != nullptr ? *stop : Json::object();
    const std::string detail = sc::stop_detail(stop_);
    report_text_ = live.stop_report();
    const Json* metrics = sc::record_at(first, "native_metrics");
    // No human events: the stage must have reached its stop by itself.
    record(names::kPlayStop[0], sc::text_at(first, "mission") == sc::kPlayStopStage && metrics != nullptr &&
                                    sc::u64_at(*metrics, "humanEvents") == 0u);
    record(names::kPlayStop[1], sc::names_legacy_address(detail));
    // The emptiness test is needed because `find` on an empty string succeeds at position 0 in
    // whatever text it searches.
    record(names::kPlayStop[2], !detail.empty() && report_text_.find(detail) != std::string::npos &&
                                    live.stop_text()->toPlainText().toStdString() == report_text_);
    const auto flags = live.stop_text()->textInteractionFlags();
    record(names::kPlayStop[3],
           !panel_hidden() && flags.testFlag(Qt::TextSelectableByMouse) && live.stop_text()->isReadOnly());
    record(names::kPlayStop[4], sc::bool_at(first, "native_running") == false && !live.play_button()->isEnabled() &&
                                    !live.step_button()->isEnabled());
    // At least two ticks, so the main loop was turning before the stop was seen.
    record(names::kPlayStop[5], beats > 1);
    record(names::kPlayStop[6], !live.view().hides_system_cursor());

    // The copy button, with whatever the clipboard held put back after.
    std::unique_ptr<QMimeData> saved = copy_clipboard();
    // The click runs its handler before returning, so the clipboard can be read on the next line.
    live.copy_stop_button()->click();
    record(names::kPlayStop[7], QGuiApplication::clipboard()->text().toStdString() == report_text_);
    QGuiApplication::clipboard()->clear();
    // The clipboard takes ownership of the object, hence `release`.
    QGuiApplication::clipboard()->setMimeData(saved.release());

    // "Jogo": "Inspecionar" (index 1), then "Jogar" (index 0).
    QMenu* game = nullptr;
    for (QAction* item : live.menuBar()->actions())
      if (item->menu() != nullptr && item->menu()->title() == QStringLiteral("Jogo")) game = item->menu();
    // The research window is opened first so that the next item has something to come back from.
    // The size test keeps index 1 within the menu.
    if (game != nullptr && game->actions().size() > 1) game->actions().at(1)->trigger();
    record(names::kPlayStop[8], shell_.research() != nullptr && shell_.research()->isVisible());
    if (game != nullptr && !game->actions().isEmpty()) game->actions().at(0)->trigger();
    record(names::kPlayStop[9], live.isActiveWindow());

    // The window made small: the stop panel under the picture, its text still wide.
    live.resize(kResizedWidth, kResizedHeight + live.menuBar()->height());
    // The content is sized and laid out directly, since the window's own resize may be carried out
    // later and the positions are measured right below.
    live.content().resize(kResizedWidth, kResizedHeight);
    live.content().lay_out();
    const QWidget* panel = live.stop_panel();
    const QWidget& view = live.view();
    // Both edges are mapped into the content's coordinates, as the two widgets may have different
    // parents. A view ending at 400 passes with the panel's top at 400 and fails with 399.
    const int view_bottom = view.mapTo(&live.content(), QPoint(0, view.height())).y();
    const int panel_top = panel == nullptr ? 0 : panel->mapTo(&live.content(), QPoint(0, 0)).y();
    record(names::kPlayStop[10],
           panel != nullptr && panel_top >= view_bottom && live.stop_text()->viewport()->width() > kStopTextWidthAbove);
    screenshot_ = sc::capture_path(report_);
    record(names::kPlayStop[11], !write_window_png(live.content(), screenshot_));

    // Input after the stop changes nothing; the reset starts the stage afresh.
    live.benchmark_click(kClickX, kClickY, false, 1);
    live.benchmark_pointer(kPointerX, kPointerY);
    // The step is asked for after the click and the pointer move, so its reply would show an
    // effect of either: text, stop record and phase must all equal those from before.
    run_.live().perform("live-step", [this, first](const Json& stepped) {
      const Json* now = sc::record_at(stepped, "live_stop");
      record(names::kPlayStop[12], live_->stop_report() == report_text_ &&
                                       (now != nullptr ? *now : Json::object()) == stop_ &&
                                       sc::same_entry(first, stepped, "phase"));
      live_->reset_button()->click();
      run_.live().perform("live-status", [this](const Json& reset) {
        after_reset_ = reset;
        // The reverse of the stopped state: no stop, panel hidden, and both buttons that were
        // disabled enabled again.
        record(names::kPlayStop[13], sc::text_at(reset, "phase") == kFreshPhase && sc::stop_is_null(reset) &&
                                         panel_hidden() && live_->play_button()->isEnabled() &&
                                         live_->step_button()->isEnabled());
        record(names::kPlayStop[14], sc::text_at(reset, "mission") == sc::kPlayStopStage);
        // One step on the reset stage shows that it runs again without bringing the old stop back.
        run_.live().perform("live-step", [this](const Json& fresh) {
          record(names::kPlayStop[15], sc::u64_at(fresh, "phase_index") == 0u && sc::stop_is_null(fresh));
          record(names::kPlayStop[16],
                 sc::text_at(fresh, "mission") == sc::kPlayStopStage && live_->view().input().held_keys().empty());
          Json result;
          // Worked out only here, in the last reply, after the final check has been recorded; one
          // failed check makes the whole result fail.
          result["passed"] = sc::checks_passed(checks_) == sc::checks_total(checks_);
          result["checks"] = checks_;
          result["checksPassed"] = sc::checks_passed(checks_);
          result["checksTotal"] = sc::checks_total(checks_);
          result["firstStop"] = stop_;
          result["report"] = report_text_;
          result["mainRunLoopTicks"] = beats_;
          result["screenshot"] = screenshot_;
          result["declaredInput"] = Json::object();
          result["afterReset"] = after_reset_;
          result["afterFreshStep"] = fresh;
          write(std::move(result));
        });
      });
    });
  }

  void without_stop(const Json& last) {
    // Two outcomes: if the status does not say that the stop is unreachable, the missing stop is
    // written at once; otherwise the window is captured first and the record notes whether that
    // worked.
    if (!sc::stop_unreachable(last)) {
      write(sc::missing_stop_record(last));
      return;
    }
    windows::self_checks::capture_own_window(live_.data(), sc::capture_path(report_), [this, last](bool captured) {
      write(sc::unreachable_stop_record(last, captured));
    });
  }

  // The run writes `result` as the report, with the commit and the window's visibility, then quits.
  void write(Json result) {
    sc::set_commit(Mode::play_stop, result, shell_.shell().place().source_commit);
    result["nativeWindowVisible"] = !live_.isNull() && live_->isVisible();
    // Replaces the whole report instead of adding to it, and must be set before `finish`. The
    // lambda keeps its own copy, since `result` ends with this call.
    run_.before_write = [result](Json& report) { report = result; };
    run_.finish();
  }

  PreviewShell& shell_;
  SelfCheckRun& run_;
  // Becomes null if the window is destroyed while a delay or a reply is pending.
  QPointer<LiveWindow> live_;
  std::string report_;
  QTimer timer_;
  int heartbeat_ = 0;
  int beats_ = 0;
  bool busy_ = false;
  bool overdue_ = false;
  Json checks_ = Json::object();
  Json stop_;
  Json after_reset_;
  std::string report_text_;
  std::string screenshot_;
};

}  // namespace

// Without a live window no run is made.
void start_play_stop_check(PreviewShell& shell, const std::string& report) {
  LiveWindow* live = shell.shell().live();
  if (live == nullptr) return;
  SelfCheckRun* run = new_run(shell, Mode::play_stop, report, windows::self_checks::FinalCapture::none);
  (new PlayStopRun(shell, *run, *live))->start();
}

}  // namespace ostvar::windows::campaign_checks
