#include "Ostvar/windows/preview/campaign_checks/play_stop_check.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <utility>

#include "Ostvar/presentation/surface.hpp"
#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/self_checks/play_rules.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/status_reading.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/preview/campaign_checks/check_window.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "Ostvar/windows/preview/research_window.hpp"
#include "Ostvar/windows/window_picture.hpp"

namespace ostvar::windows::campaign_checks {

namespace {

namespace names = self_checks::check_names;
using self_checks::Mode;

constexpr int kTickMs = 100, kActivationMs = 150;
constexpr int kResizedWidth = 640, kResizedHeight = 550, kStopTextWidthAbove = 400;
constexpr double kClickX = 400, kClickY = 272, kPointerX = 500, kPointerY = 300;
constexpr const char* kFreshPhase = "state_s0";

// Every item of the clipboard, kept to be put back.
std::unique_ptr<QMimeData> copy_clipboard() {
  auto copy = std::make_unique<QMimeData>();
  if (const QMimeData* now = QGuiApplication::clipboard()->mimeData()) {
    for (const QString& format : now->formats()) copy->setData(format, now->data(format));
  }
  return copy;
}

class PlayStopRun final : public QObject {
 public:
  PlayStopRun(PreviewShell& shell, LiveWindow& live, std::string report)
      : QObject(&live), shell_(shell), live_(&live), report_(std::move(report)), commands_(live) {}

  void start() {
    live_->set_game_fps(0);
    deadline_ = presentation::uptime_seconds() + self_checks::kPlayStopSeconds;
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start(kTickMs);
  }

 private:
  void record(std::string_view check, bool value) { checks_[std::string(check)] = value; }
  void after(int ms, std::function<void()> work) { scheduler_.after(ms, std::move(work)); }

  void tick() {
    ++heartbeat_;
    if (busy_) return;
    busy_ = true;
    commands_.perform("live-status", [this](const Json& status) {
      busy_ = false;
      if (!timer_.isActive()) return;
      if (self_checks::engine_stopped(status)) {
        timer_.stop();
        const int beats = heartbeat_;
        live_->raise();
        live_->activateWindow();
        after(kActivationMs, [this, status, beats] { verify(status, beats); });
      } else if (presentation::uptime_seconds() > deadline_) {
        timer_.stop();
        without_stop(status);
      }
    });
  }

  bool panel_hidden() const { return live_->stop_panel() == nullptr || live_->stop_panel()->isHidden(); }

  void verify(const Json& first, int beats) {
    if (live_.isNull()) return;
    LiveWindow& live = *live_;
    beats_ = beats;
    const Json* stop = self_checks::record_at(first, "live_stop");
    stop_ = stop != nullptr ? *stop : Json::object();
    const std::string detail = self_checks::stop_detail(stop_);
    report_text_ = live.stop_report();
    const Json* metrics = self_checks::record_at(first, "native_metrics");
    record(names::kPlayStop[0], self_checks::text_at(first, "mission") == self_checks::kPlayStopStage &&
                                    metrics != nullptr && self_checks::u64_at(*metrics, "humanEvents") == 0u);
    record(names::kPlayStop[1], self_checks::names_legacy_address(detail));
    record(names::kPlayStop[2], !detail.empty() && report_text_.find(detail) != std::string::npos &&
                                    live.stop_text()->toPlainText().toStdString() == report_text_);
    const auto flags = live.stop_text()->textInteractionFlags();
    record(names::kPlayStop[3],
           !panel_hidden() && flags.testFlag(Qt::TextSelectableByMouse) && live.stop_text()->isReadOnly());
    record(names::kPlayStop[4], self_checks::bool_at(first, "native_running") == false &&
                                    !live.play_button()->isEnabled() && !live.step_button()->isEnabled());
    record(names::kPlayStop[5], beats > 1);
    record(names::kPlayStop[6], !live.view().hides_system_cursor());

    // The copy button, with whatever the clipboard held put back after.
    std::unique_ptr<QMimeData> saved = copy_clipboard();
    live.copy_stop_button()->click();
    record(names::kPlayStop[7], QGuiApplication::clipboard()->text().toStdString() == report_text_);
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setMimeData(saved.release());

    // "Jogo": "Inspecionar" (index 1), then "Jogar" (index 0).
    QMenu* game = nullptr;
    for (QAction* item : live.menuBar()->actions())
      if (item->menu() != nullptr && item->menu()->title() == QStringLiteral("Jogo")) game = item->menu();
    if (game != nullptr && game->actions().size() > 1) game->actions().at(1)->trigger();
    record(names::kPlayStop[8], shell_.research() != nullptr && shell_.research()->isVisible());
    if (game != nullptr && !game->actions().isEmpty()) game->actions().at(0)->trigger();
    record(names::kPlayStop[9], live.isActiveWindow());

    // The window made small: the stop panel under the picture, its text still wide.
    live.resize(kResizedWidth, kResizedHeight + live.menuBar()->height());
    live.content().resize(kResizedWidth, kResizedHeight);
    live.content().lay_out();
    const QWidget* panel = live.stop_panel();
    const QWidget& view = live.view();
    const int view_bottom = view.mapTo(&live.content(), QPoint(0, view.height())).y();
    const int panel_top = panel == nullptr ? 0 : panel->mapTo(&live.content(), QPoint(0, 0)).y();
    record(names::kPlayStop[10],
           panel != nullptr && panel_top >= view_bottom && live.stop_text()->viewport()->width() > kStopTextWidthAbove);
    screenshot_ = self_checks::capture_path(report_);
    record(names::kPlayStop[11], !write_window_png(live.content(), screenshot_));

    // Input after the stop changes nothing; the reset starts the stage afresh.
    live.benchmark_click(kClickX, kClickY, false, 1);
    live.benchmark_pointer(kPointerX, kPointerY);
    commands_.perform("live-step", [this, first](const Json& stepped) {
      const Json* now = self_checks::record_at(stepped, "live_stop");
      record(names::kPlayStop[12], live_->stop_report() == report_text_ &&
                                       (now != nullptr ? *now : Json::object()) == stop_ &&
                                       self_checks::same_entry(first, stepped, "phase"));
      live_->reset_button()->click();
      commands_.perform("live-status", [this](const Json& reset) {
        after_reset_ = reset;
        record(names::kPlayStop[13], self_checks::text_at(reset, "phase") == kFreshPhase &&
                                         self_checks::stop_is_null(reset) && panel_hidden() &&
                                         live_->play_button()->isEnabled() && live_->step_button()->isEnabled());
        record(names::kPlayStop[14], self_checks::text_at(reset, "mission") == self_checks::kPlayStopStage);
        commands_.perform("live-step", [this](const Json& fresh) {
          record(names::kPlayStop[15],
                 self_checks::u64_at(fresh, "phase_index") == 0u && self_checks::stop_is_null(fresh));
          record(names::kPlayStop[16], self_checks::text_at(fresh, "mission") == self_checks::kPlayStopStage &&
                                           live_->view().input().held_keys().empty());
          Json result;
          result["passed"] = self_checks::checks_passed(checks_) == self_checks::checks_total(checks_);
          result["checks"] = checks_;
          result["checksPassed"] = self_checks::checks_passed(checks_);
          result["checksTotal"] = self_checks::checks_total(checks_);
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
    Json result;
    if (self_checks::stop_unreachable(last)) {
      const bool captured = capture_window(*live_, self_checks::capture_path(report_));
      result = self_checks::unreachable_stop_record(last, captured);
    } else {
      result = self_checks::missing_stop_record(last);
    }
    write(std::move(result));
  }

  void write(Json result) {
    self_checks::set_commit(Mode::play_stop, result, shell_.shell().place().source_commit);
    result["nativeWindowVisible"] = !live_.isNull() && live_->isVisible();
    ApplicationShell& shell = shell_.shell();
    write_and_quit(Mode::play_stop, report_, result, [&shell] {
      if (shell.quit) shell.quit();
    });
  }

  PreviewShell& shell_;
  QPointer<LiveWindow> live_;
  std::string report_;
  WindowCommands commands_;
  TimerScheduler scheduler_{this};
  QTimer timer_;
  int heartbeat_ = 0;
  int beats_ = 0;
  bool busy_ = false;
  double deadline_ = 0;
  Json checks_ = Json::object();
  Json stop_;
  Json after_reset_;
  std::string report_text_;
  std::string screenshot_;
};

}  // namespace

void start_play_stop_check(PreviewShell& shell, const std::string& report) {
  LiveWindow* live = shell.shell().live();
  if (live == nullptr) return;
  (new PlayStopRun(shell, *live, report))->start();
}

}  // namespace ostvar::windows::campaign_checks
