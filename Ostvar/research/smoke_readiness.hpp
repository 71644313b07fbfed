// The page self-check's readiness record: when the session window was first
// seen visible, when the page last finished loading, when it first said it
// was ready and when the checks started, all in seconds of system uptime,
// against three budgets: 45 s from launch until the window is visible, 90 s
// from launch until the checks start, 45 s for the checks. Pure: the caller
// gives the time.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ostvar::research {

struct SmokeReadiness {
  static constexpr double kWindowBudget = 45.0;
  static constexpr double kInitializationBudget = 90.0;
  static constexpr double kChecksBudget = 45.0;

  double launched = 0;
  std::optional<double> window_visible_at;   // first time only
  std::optional<double> document_loaded_at;  // every load
  std::optional<double> ready_at;            // first accepted "appReady" only
  std::optional<double> checks_started_at;   // once

  void window_visible(double now);
  void document_loaded(double now);
  void ready(double now);
  // "checks_timeout", "window_timeout" or "initialization_timeout" for the
  // overrun phase, tested in that order; none while every budget holds.
  std::optional<std::string> timeout(double now) const;
  // True, with the start recorded, when the window, the page and the ready
  // signal are all there within their budgets and the checks have not started.
  bool start_checks(double now);
  // "checks" once started, "window" until the window was seen, else "initializing".
  std::string phase() const;
  // The report's "readiness" table (ten keys).
  nlohmann::json diagnostics(double now) const;
};

}  // namespace ostvar::research
