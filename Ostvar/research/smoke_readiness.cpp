/*
 * Records when each start-up signal arrived and judges the times against the budgets only when
 * asked. Both timeout and start_checks treat a budget used up exactly as overrun. Once
 * start_checks has succeeded, timeout tests nothing but the checks budget, so a slow start can no
 * longer fail the run.
 */
#include "Ostvar/research/smoke_readiness.hpp"

namespace ostvar::research {

void SmokeReadiness::window_visible(double now) {
  if (!window_visible_at) window_visible_at = now;
}

void SmokeReadiness::document_loaded(double now) { document_loaded_at = now; }

void SmokeReadiness::ready(double now) {
  if (!ready_at) ready_at = now;
}

std::optional<std::string> SmokeReadiness::timeout(double now) const {
  if (checks_started_at) {
    if (now - *checks_started_at >= kChecksBudget) return std::string("checks_timeout");
    return std::nullopt;
  }
  // A late window stays a failure after it appears: first seen 46 s after launch, it still gives
  // the timeout, and start_checks refuses it too.
  if ((!window_visible_at && now - launched >= kWindowBudget) ||
      (window_visible_at && *window_visible_at - launched >= kWindowBudget))
    return std::string("window_timeout");
  if (now - launched >= kInitializationBudget) return std::string("initialization_timeout");
  return std::nullopt;
}

bool SmokeReadiness::start_checks(double now) {
  if (checks_started_at || !window_visible_at || !document_loaded_at || !ready_at) return false;
  if (*window_visible_at - launched >= kWindowBudget || now - launched >= kInitializationBudget) return false;
  checks_started_at = now;
  return true;
}

std::string SmokeReadiness::phase() const {
  if (checks_started_at) return "checks";
  if (!window_visible_at) return "window";
  return "initializing";
}

nlohmann::json SmokeReadiness::diagnostics(double now) const {
  nlohmann::json table = nlohmann::json::object();
  table["phase"] = phase();
  table["elapsedSeconds"] = now - launched;
  table["windowVisibleSignal"] = window_visible_at.has_value();
  table["documentLoaded"] = document_loaded_at.has_value();
  table["appReady"] = ready_at.has_value();
  // Frozen once the checks start: with launch at 0, checks started at 30 and now at 50, this gives
  // 30 and checksSeconds gives 20.
  table["initializationSeconds"] = checks_started_at.value_or(now) - launched;
  if (checks_started_at)
    table["checksSeconds"] = now - *checks_started_at;
  else
    table["checksSeconds"] = 0;
  table["windowBudgetSeconds"] = kWindowBudget;
  table["initializationBudgetSeconds"] = kInitializationBudget;
  table["checksBudgetSeconds"] = kChecksBudget;
  return table;
}

}  // namespace ostvar::research
