/*
 * Drives one self-check run from page readiness to the quit, through callbacks of its port.
 * document_loaded and ready both try to start; once both have happened, the "before" capture is
 * taken and the page's checks run, while tick ends the run when a readiness budget is overrun.
 * Every outcome meets in finish, which completes the result, writes the report and begins the
 * closing captures. The flags preparing_, finished_ and quitting_ are never reset, so a page
 * reload or a late callback cannot repeat a step.
 */
#include "Ostvar/research/page_self_check.hpp"

#include <filesystem>
#include <iostream>
#include <utility>

#include "Ostvar/self_checks/report.hpp"

namespace ostvar::research {

using nlohmann::json;

PageSelfCheck::PageSelfCheck(PageSelfCheckSettings settings, PageCheckPort& port, double launched)
    : settings_(std::move(settings)), port_(port) {
  readiness_.launched = launched;
}

std::string PageSelfCheck::capture_target(const std::string& screenshot, const std::string& label) {
  if (label == "final") return screenshot;
  // replace_extension supplies the dot and drops only the last extension: run.v1.png with "after"
  // gives run.v1.after.png.
  return std::filesystem::path(screenshot).replace_extension(label + ".png").string();
}

void PageSelfCheck::window_visible() { readiness_.window_visible(port_.now()); }

void PageSelfCheck::document_loaded() {
  readiness_.document_loaded(port_.now());
  start_if_ready();
}

void PageSelfCheck::ready(const json& message) {
  ready_signal_ = message;
  readiness_.ready(port_.now());
  start_if_ready();
}

void PageSelfCheck::progress(const json& message) { progress_ = message; }

void PageSelfCheck::tick() {
  if (!enabled() || finished_) return;
  const double now = port_.now();
  // Visibility is recorded before the budgets are tested, so a window first seen on this tick
  // counts in its test.
  if (port_.window_visible()) readiness_.window_visible(now);
  if (const auto overrun = readiness_.timeout(now)) finish({{"passed", false}, {"error", *overrun}});
}

void PageSelfCheck::start_if_ready() {
  if (!enabled() || finished_ || preparing_ || !readiness_.ready_at || !readiness_.document_loaded_at) return;
  preparing_ = true;
  capture("before", [this] {
    // A tick may have finished the run while the capture was pending.
    if (finished_) return;
    const double now = port_.now();
    if (!readiness_.start_checks(now)) {
      finish({{"passed", false}, {"error", readiness_.timeout(now).value_or(kReadinessIncomplete)}});
      return;
    }
    port_.run_checks([this](json value, std::optional<std::string> failure) {
      if (failure) {
        finish({{"passed", false}, {"error", *failure}});
      } else if (value.is_object()) {
        finish(std::move(value));
      } else {
        finish({{"passed", false}, {"error", kInvalidSmokeResponse}});
      }
    });
  });
}

void PageSelfCheck::finish(json result) {
  if (finished_) return;
  finished_ = true;
  const double now = port_.now();
  if (!result.is_object()) result = {{"passed", false}, {"error", kInvalidSmokeResponse}};
  const auto passed = result.find("passed");
  // Only a claimed pass is challenged; a failed result keeps its own error. If both tests below
  // fail, the second error replaces the first.
  if (passed != result.end() && passed->is_boolean() && passed->get<bool>()) {
    if (const auto overrun = readiness_.timeout(now)) {
      result["passed"] = false;
      result["error"] = *overrun;
    }
    if (!readiness_.checks_started_at) {
      result["passed"] = false;
      result["error"] = kChecksWithoutReadiness;
    }
  }
  result["readiness"] = readiness_.diagnostics(now);
  // The page's result may carry these keys itself; they are overwritten or erased so the report
  // holds only what this object stored.
  if (ready_signal_)
    result["readySignal"] = *ready_signal_;
  else
    result.erase("readySignal");
  if (progress_)
    result["lastProgress"] = *progress_;
  else
    result.erase("lastProgress");
  result["diagnosticReadyDelayMs"] = settings_.ready_delay_ms;
  result["nativeWindowVisible"] = port_.window_visible();
  result["bundlePath"] = settings_.bundle_path;
  result["pythonStderr"] = port_.error_text();
  if (settings_.report) self_checks::write_report(self_checks::Mode::page, *settings_.report, result, std::cerr);
  // Scheduled before the captures, so the quit comes even if one of them never calls back.
  port_.schedule(kQuitFallback, [this] { quit_once(); });
  capture("after", [this] { capture("final", [this] { quit_once(); }); });
}

void PageSelfCheck::capture(const std::string& label, std::function<void()> done) {
  if (!settings_.screenshot) {
    done();
    return;
  }
  const std::string target = capture_target(*settings_.screenshot, label);
  // An existing file is kept for every label but "final", which is captured again each time.
  if (label != "final" && port_.exists(target)) {
    done();
    return;
  }
  port_.capture_page(target, std::move(done));
}

void PageSelfCheck::quit_once() {
  if (quitting_) return;
  quitting_ = true;
  port_.quit();
}

}  // namespace ostvar::research
