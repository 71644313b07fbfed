// The page self-check on a clock of the test's own: when the checks start,
// how the page's result becomes the report, the captures beside it and the
// one quit, and every way the run ends early.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ostvar/research/page_self_check.hpp"
#include "support/temp_dir.hpp"

namespace page_self_check_test {
namespace {

using nlohmann::json;
using namespace ostvar::research;

// A launch time other than zero shows whether times are measured from the launch: at clock 1094
// the report must say 94 seconds.
constexpr double kLaunch = 1000;

// A run launched at kLaunch whose host the test plays.
struct CheckRun : PageCheckPort {
  // Declared before check because members are initialised in declaration order and check's paths
  // are built from this directory.
  ov_test::TempDir dir;
  double clock = kLaunch;
  bool visible = false;
  std::set<std::string> existing;     // files the page already wrote
  std::vector<std::string> captures;  // in order
  std::vector<std::function<void()>> checks_asked;
  // Empty until the check asks for its checks to run. The test then calls it to play the page's
  // answer, at whatever clock time it has set.
  std::function<void(json, std::optional<std::string>)> checks_done;
  std::vector<double> scheduled;
  // Scheduled work is only stored; moving the clock does not run it, so a test calls the entry
  // itself.
  std::vector<std::function<void()>> later;
  int quits = 0;
  PageSelfCheck check;

  explicit CheckRun(bool screenshot = true)
      : check(
            {dir / "p.json", screenshot ? std::optional<std::string>(dir / "p.png") : std::nullopt, 250, "/opt/ostvar"},
            *this, kLaunch) {}

  double now() override { return clock; }
  bool window_visible() override { return visible; }
  // Only the file name is recorded, since the directory differs from run to run. Calling done at
  // once makes a chain of captures finish within the call that started it; no image is written.
  void capture_page(const std::string& path, std::function<void()> done) override {
    captures.push_back(std::filesystem::path(path).filename().string());
    done();
  }
  // Answers from the test's own set and not from the disk, so a capture made through this port
  // does not count as existing.
  bool exists(const std::string& path) override {
    return existing.count(std::filesystem::path(path).filename().string()) > 0;
  }
  void run_checks(std::function<void(json, std::optional<std::string>)> done) override { checks_done = done; }
  void schedule(double seconds, std::function<void()> work) override {
    scheduled.push_back(seconds);
    later.push_back(std::move(work));
  }
  void quit() override { ++quits; }
  std::string error_text() override { return "Traceback: nada"; }

  void at(double seconds) { clock = kLaunch + seconds; }
  // The window seen at `w`, the page loaded at `l`, ready at `r` (seconds after launch).
  void reach(double w, double l, double r) {
    at(w);
    visible = true;
    // Setting visible tells the check nothing by itself; the tick lets it look at the window at
    // time w.
    check.tick();
    at(l);
    check.document_loaded();
    at(r);
    check.ready({{"action", "appReady"}, {"protocol", 1}});
  }
  // Reads the file the check wrote, so it can only be used once the run has finished; without a
  // file the parse throws.
  json report() const {
    std::ifstream in(dir.path() / "p.json");
    return json::parse(in);
  }
};

TEST(PageSelfCheck, AReadyPageIsCheckedAndItsResultWrittenWithTheReadiness) {
  CheckRun run;
  run.reach(2, 3, 50);  // ready late, but within the 90 s budget
  EXPECT_EQ(run.captures, std::vector<std::string>{"p.before.png"});
  // Calling an empty std::function throws, so the test stops here if the checks were not started.
  ASSERT_TRUE(run.checks_done);
  run.check.progress({{"action", "smokeProgress"}, {"check", "engineInit"}});
  run.at(80);  // the checks have their own 45 s; the 90 s budget no longer applies
  run.check.tick();
  // The checks began at 50, so this is 44 seconds into their 45, although 94 is past the 90
  // allowed for getting ready.
  run.at(94);
  run.checks_done({{"passed", true}, {"checks", {{"engineInit", true}}}}, std::nullopt);

  EXPECT_TRUE(run.check.finished());
  const json report = run.report();
  EXPECT_EQ(report["passed"], true);
  EXPECT_EQ(report["checks"]["engineInit"], true);
  EXPECT_FALSE(report.contains("error"));
  EXPECT_EQ(report["readySignal"]["protocol"], 1);
  EXPECT_EQ(report["lastProgress"]["check"], "engineInit");
  EXPECT_EQ(report["diagnosticReadyDelayMs"], 250);
  EXPECT_EQ(report["nativeWindowVisible"], true);
  EXPECT_EQ(report["bundlePath"], "/opt/ostvar");
  EXPECT_EQ(report["pythonStderr"], "Traceback: nada");
  const json& readiness = report["readiness"];
  // Pins the number of readiness fields, so adding or dropping one has to be matched here.
  EXPECT_EQ(readiness.size(), 10u);
  EXPECT_EQ(readiness["phase"], "checks");
  EXPECT_DOUBLE_EQ(readiness["initializationSeconds"].get<double>(), 50);
  EXPECT_DOUBLE_EQ(readiness["checksSeconds"].get<double>(), 44);
  EXPECT_DOUBLE_EQ(readiness["elapsedSeconds"].get<double>(), 94);
  // The closing captures, then the quit; the fallback quit adds none.
  EXPECT_EQ(run.captures, (std::vector<std::string>{"p.before.png", "p.after.png", "p.png"}));
  // One fallback is scheduled, 10 seconds ahead. The captures end at once in this test, so the
  // quit has already happened, and running the fallback by hand must leave the count at one.
  EXPECT_EQ(run.scheduled, std::vector<double>{10.0});
  EXPECT_EQ(run.quits, 1);
  run.later[0]();
  EXPECT_EQ(run.quits, 1);
  // Only the first finish counts.
  run.check.finish({{"passed", false}, {"error", "late"}});
  EXPECT_EQ(run.report()["passed"], true);
}

TEST(PageSelfCheck, EveryEarlyEndIsAFailedReport) {
  struct Case {
    const char* name;
    std::function<void(CheckRun&)> drive;
    std::string error;
  };
  // Each row drives a new run to its end in a different way. The limits are inclusive: 89.9
  // seconds is still in time and 90 is not, and checks started at 4 run out at 4 + 45 = 49.
  const std::vector<Case> cases{
      {"no ready signal by 90 s",
       [](CheckRun& r) {
         r.at(2);
         r.visible = true;
         r.check.tick();
         r.check.document_loaded();
         r.at(89.9);
         r.check.tick();
         EXPECT_FALSE(r.check.finished());
         r.at(90);
         r.check.tick();
       },
       "initialization_timeout"},
      {"no window by 45 s",
       [](CheckRun& r) {
         r.at(45);
         r.check.tick();
       },
       "window_timeout"},
      {"the checks run past 45 s",
       [](CheckRun& r) {
         r.reach(2, 3, 4);
         r.at(49);
         r.check.tick();
       },
       "checks_timeout"},
      {"a passing result after the budget, before the tick",
       [](CheckRun& r) {
         r.reach(2, 3, 4);
         // No tick comes between the deadline at 49 and this result, so the time must also be
         // compared when the result arrives, or a late pass would be reported as one.
         r.at(49.2);
         r.checks_done({{"passed", true}}, std::nullopt);
       },
       "checks_timeout"},
      {"ready and loaded while the window was never seen",
       [](CheckRun& r) {
         r.at(3);
         r.check.document_loaded();
         r.check.ready({{"action", "appReady"}});
       },
       kReadinessIncomplete},
      {"the checks' script fails",
       [](CheckRun& r) {
         r.reach(2, 3, 4);
         // The second argument carries a script failure, and its text becomes the report's error
         // unchanged.
         r.checks_done(json(), "TypeError: runSmokeTests is not a function");
       },
       "TypeError: runSmokeTests is not a function"},
      {"the checks give no table",
       [](CheckRun& r) {
         r.reach(2, 3, 4);
         r.checks_done(json::array({true}), std::nullopt);
       },
       kInvalidSmokeResponse},
      {"a passing result although the checks never started",
       [](CheckRun& r) {
         r.at(2);
         // A pass is not taken at its word: without started checks the report is turned into a
         // failure.
         r.check.finish({{"passed", true}});
       },
       kChecksWithoutReadiness},
  };
  for (const auto& c : cases) {
    // A run finishes only once, so each case needs its own.
    CheckRun run;
    c.drive(run);
    // Without a finished run there may be no report to parse, so the case stops here with its
    // name.
    ASSERT_TRUE(run.check.finished()) << c.name;
    const json report = run.report();
    EXPECT_EQ(report["passed"], false) << c.name;
    EXPECT_EQ(report["error"], c.error) << c.name;
    EXPECT_FALSE(report.contains("lastProgress")) << c.name;
    EXPECT_EQ(run.quits, 1) << c.name;
  }
}

TEST(PageSelfCheck, CapturesThePageAlreadyWroteAreLeftAndNoScreenshotMeansNoCapture) {
  CheckRun run;
  run.existing = {"p.before.png", "p.after.png", "p.png"};
  run.reach(2, 3, 4);
  run.checks_done({{"passed", true}}, std::nullopt);
  EXPECT_EQ(run.captures, std::vector<std::string>{"p.png"});  // the final one is always written

  // With no screenshot path nothing is captured, yet the report is still written and the run still
  // quits, so neither may depend on a capture having ended.
  CheckRun bare(false);
  bare.reach(2, 3, 4);
  bare.checks_done({{"passed", true}}, std::nullopt);
  EXPECT_TRUE(bare.captures.empty());
  EXPECT_EQ(bare.report()["passed"], true);
  EXPECT_EQ(bare.quits, 1);
}

// The label goes in front of the extension, final stands for the screenshot path itself, and a
// path without an extension gets .png after the label.
TEST(PageSelfCheck, CaptureNamesBesideTheScreenshot) {
  EXPECT_EQ(PageSelfCheck::capture_target("/t/shot.png", "before"), "/t/shot.before.png");
  EXPECT_EQ(PageSelfCheck::capture_target("/t/shot.png", "final"), "/t/shot.png");
  EXPECT_EQ(PageSelfCheck::capture_target("/t/shot", "after"), "/t/shot.after.png");
}

}  // namespace
}  // namespace page_self_check_test
