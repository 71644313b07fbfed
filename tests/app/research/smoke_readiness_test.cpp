// The page self-check's readiness record: its phases, its three budgets and
// when the checks may start, on times given by the test.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Ostvar/research/smoke_readiness.hpp"

namespace smoke_readiness_test {
namespace {

using ostvar::research::SmokeReadiness;

// A record launched at 100 s of uptime with the given times after launch.
SmokeReadiness record(std::optional<double> visible, std::optional<double> loaded, std::optional<double> ready,
                      std::optional<double> checks = std::nullopt) {
  SmokeReadiness r;
  // A launch time other than zero exposes any budget compared with raw uptime: 100 is already past
  // all three.
  r.launched = 100;
  if (visible) r.window_visible(100 + *visible);
  if (loaded) r.document_loaded(100 + *loaded);
  if (ready) r.ready(100 + *ready);
  // Set directly, not through start_checks, so a record can be in its checks even where
  // start_checks would refuse, as with a window at 46 s.
  if (checks) r.checks_started_at = 100 + *checks;
  return r;
}

// Budgets run out at their exact bound, and starting the checks replaces the first two with the
// checks' own. Started at 50 s, the checks have used 44 s at 94 and are in time; at 95 they have
// used 45 s and overrun.
TEST(SmokeReadiness, TimeoutsInTheirOrder) {
  struct Case {
    const char* name;
    SmokeReadiness r;
    double now;  // after launch
    std::optional<std::string> timeout;
    std::string phase;
  };
  // Timeout and phase are judged separately: a window first seen at 45 s moves the phase on to
  // initializing, yet window_timeout is still reported.
  const std::vector<Case> cases{
      {"waiting for the window", record({}, {}, {}), 44.9, std::nullopt, "window"},
      {"no window at 45 s", record({}, {}, {}), 45.0, "window_timeout", "window"},
      {"a window seen at 45 s stays overrun", record(45.0, 46, 47), 60, "window_timeout", "initializing"},
      {"a window at 2 s, nothing ready at 89 s", record(2, 3, {}), 89.9, std::nullopt, "initializing"},
      {"nothing ready at 90 s", record(2, 3, {}), 90, "initialization_timeout", "initializing"},
      {"checks started at 50 s: the 90 s budget no longer applies", record(2, 3, 50, 50), 94, std::nullopt, "checks"},
      {"the checks overrun at 45 s of their own", record(2, 3, 50, 50), 95, "checks_timeout", "checks"},
      {"once checking, a late window does not matter", record(46, 3, 50, 50), 60, std::nullopt, "checks"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.r.timeout(100 + c.now), c.timeout) << c.name;
    EXPECT_EQ(c.r.phase(), c.phase) << c.name;
  }
}

// Starting needs all three signals, a window seen before 45 s, a current time before 90 s and no
// earlier start.
TEST(SmokeReadiness, TheChecksStartOnceWhenEverythingIsThereInTime) {
  struct Case {
    const char* name;
    SmokeReadiness r;
    double now;
    bool starts;
  };
  const std::vector<Case> cases{
      {"visible at 2, loaded at 3, ready at 50", record(2, 3, 50), 50, true},
      {"not loaded", record(2, {}, 50), 50, false},
      {"not ready", record(2, 3, {}), 50, false},
      {"no window", record({}, 3, 4), 5, false},
      {"the window came at 45 s", record(45, 46, 47), 47, false},
      {"at 90 s", record(2, 3, 4), 90, false},
      {"just before 90 s", record(2, 3, 4), 89.99, true},
      {"started before", record(2, 3, 4, 5), 6, false},
  };
  // Copied on purpose: start_checks changes the record, and the table is const.
  for (auto c : cases) {
    const auto before = c.r.checks_started_at;
    EXPECT_EQ(c.r.start_checks(100 + c.now), c.starts) << c.name;
    // A successful start stores the uptime passed in. A refused one leaves the field alone, so the
    // record started at 105 keeps 105 when asked again at 106.
    EXPECT_EQ(c.r.checks_started_at, c.starts ? std::optional<double>(100 + c.now) : before) << c.name;
  }
}

// Repeated window and ready signals keep their first time, so a later one cannot shift what the
// budgets are measured against. A repeated document load replaces the earlier time.
TEST(SmokeReadiness, FirstTimesStayAndLoadsMove) {
  SmokeReadiness r = record(2, 3, 4);
  r.window_visible(110);
  r.ready(111);
  r.document_loaded(112);
  EXPECT_EQ(r.window_visible_at, 102);
  EXPECT_EQ(r.ready_at, 104);
  EXPECT_EQ(r.document_loaded_at, 112);
}

TEST(SmokeReadiness, TheDiagnosticsTable) {
  // Initialization is still running here, so its seconds equal the elapsed ones: 110 - 100 = 10.
  const auto waiting = record(2, {}, {}).diagnostics(110);
  EXPECT_EQ(waiting, nlohmann::json({{"phase", "initializing"},
                                     {"elapsedSeconds", 10.0},
                                     {"windowVisibleSignal", true},
                                     {"documentLoaded", false},
                                     {"appReady", false},
                                     {"initializationSeconds", 10.0},
                                     {"checksSeconds", 0},
                                     {"windowBudgetSeconds", 45.0},
                                     {"initializationBudgetSeconds", 90.0},
                                     {"checksBudgetSeconds", 45.0}}));
  // The JSON library treats 0 and 0.0 as equal, so the comparison above cannot tell them apart;
  // this pins the integer.
  EXPECT_TRUE(waiting["checksSeconds"].is_number_integer());
  // Once the checks start, initialization stops counting at 105 - 100 = 5, and the checks count
  // from there: 112 - 105 = 7.
  const auto checking = record(2, 3, 4, 5).diagnostics(112);
  EXPECT_EQ(checking["phase"], "checks");
  EXPECT_EQ(checking["initializationSeconds"], 5.0);
  EXPECT_EQ(checking["checksSeconds"], 7.0);
  // Still ten keys, as while waiting: entering the checks changes values but adds no entry.
  EXPECT_EQ(checking.size(), 10u);
}

}  // namespace
}  // namespace smoke_readiness_test
