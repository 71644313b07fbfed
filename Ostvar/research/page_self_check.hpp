// The research page's self-check ("--smoke-test"): waits, within the
// readiness budgets, for the session window to be visible, the page loaded
// and its ready signal; then captures the page ("before"), runs the page's
// own checks and writes their result, completed with the readiness
// diagnostics, as the report; then the closing captures ("after", "final")
// and the quit. Qt-free: the clock, the page, the captures, the delayed
// work and the quit are the session's (PageCheckPort), so the tests drive it on a clock
// of their own. Everything runs on the main thread.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "Ostvar/research/smoke_readiness.hpp"

namespace ostvar::research {

inline constexpr const char* kReadinessIncomplete = "Smoke readiness incomplete";
inline constexpr const char* kInvalidSmokeResponse = "Invalid smoke response";
inline constexpr const char* kChecksWithoutReadiness = "Checks started without readiness";
// The readiness timer's period and the fallback quit after the report.
inline constexpr double kReadinessTick = 0.5;
inline constexpr double kQuitFallback = 10.0;

struct PageSelfCheckSettings {
  std::optional<std::string> report;      // "--smoke-test"'s path (none: no self-check runs)
  std::optional<std::string> screenshot;  // "--screenshot"'s path (none: no capture)
  std::uint32_t ready_delay_ms = 0;
  std::string bundle_path;
};

// What the self-check asks of the session that runs it, on the main thread.
class PageCheckPort {
 public:
  virtual ~PageCheckPort() = default;
  // Seconds of system uptime.
  virtual double now() = 0;
  virtual bool window_visible() = 0;
  // A PNG of the page at `path`; `done` once, written or not.
  virtual void capture_page(const std::string& path, std::function<void()> done) = 0;
  // Whether a file stands at `path`.
  virtual bool exists(const std::string& path) = 0;
  // Runs the page's checks: `done` once, with the result value or the
  // script's failure.
  virtual void run_checks(std::function<void(nlohmann::json value, std::optional<std::string> failure)> done) = 0;
  // `work` on the main thread `seconds` later.
  virtual void schedule(double seconds, std::function<void()> work) = 0;
  virtual void quit() = 0;
  // The interpreter's standard error and the page's evaluation errors.
  virtual std::string error_text() = 0;
};

class PageSelfCheck {
 public:
  // `port` outlives the check.
  PageSelfCheck(PageSelfCheckSettings settings, PageCheckPort& port, double launched);

  bool enabled() const { return settings_.report.has_value(); }
  bool finished() const { return finished_; }
  const SmokeReadiness& readiness() const { return readiness_; }

  void window_visible();
  // Each finished page load.
  void document_loaded();
  // An accepted "appReady" (kept as the ready signal).
  void ready(const nlohmann::json& message);
  void progress(const nlohmann::json& message);
  // The readiness timer's tick (every kReadinessTick seconds).
  void tick();
  void start_if_ready();
  // The first finish counts: the report written, the closing captures, the quit.
  void finish(nlohmann::json result);

  // Where a capture with `label` goes: "final" the screenshot path itself,
  // another label beside it (shot.png, "before": shot.before.png).
  static std::string capture_target(const std::string& screenshot, const std::string& label);

 private:
  void capture(const std::string& label, std::function<void()> done);
  void quit_once();

  PageSelfCheckSettings settings_;
  PageCheckPort& port_;
  SmokeReadiness readiness_;
  bool finished_ = false;
  bool preparing_ = false;
  bool quitting_ = false;
  std::optional<nlohmann::json> ready_signal_;
  std::optional<nlohmann::json> progress_;
};

}  // namespace ostvar::research
