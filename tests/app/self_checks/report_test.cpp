/*
 * Follows a self-check's result from its record to the file on disk and the program's exit status.
 * common_report chooses the keys by mode, a failed main capture may then turn the report to a
 * failure, and write_report puts the text in place. An unwritten file or a report that says it
 * failed also leaves a mark, which exit_status turns into 1 if the program would have ended with
 * 0. The marks belong to the process, so tests that expect a 0 need a process of their own.
 */
#include "Ostvar/self_checks/report.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "common/file_io.hpp"
#include "support/temp_dir.hpp"

namespace report_test {

namespace {

using namespace ostvar::self_checks;

std::string read(const std::string& path) {
  // Binary mode keeps the line ends as written, since the tests compare exact bytes. A file that
  // can't be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SelfCheckReport, KeysAreSortedAtEveryLevelAndTheStatusIsEmbeddedAsItCame) {
  Json status = {
      {"mission", "MONDE01.ETA"}, {"live_stop", nullptr}, {"native_metrics", {{"frames", 41}, {"gameFPS", 30.5}}}};
  RunRecord record;
  record.checks = {{"zeta", true}, {"alpha", true}};
  record.state = status;
  record.window_visible = true;
  // Both checks are true and the report still says it did not pass: two are not enough for this
  // mode.
  const std::string text = report_text(common_report(Mode::pause, record, "abc"));
  // The closing bracket stands on a line of its own, so the expected text ends with the newline
  // the report must have. The null stop has to appear too, not be dropped.
  const std::string expected = R"({
  "checks": {
    "alpha": true,
    "zeta": true
  },
  "commit": "abc",
  "nativeWindowVisible": true,
  "passed": false,
  "state": {
    "live_stop": null,
    "mission": "MONDE01.ETA",
    "native_metrics": {
      "frames": 41,
      "gameFPS": 30.5
    }
  }
}
)";
  EXPECT_EQ(text, expected);
  // Arrays keep their order; the objects in them are sorted too.
  EXPECT_EQ(
      report_text(Json::parse(R"({"b":[{"y":1,"x":2},3],"a":{"d":{"f":1,"e":2}}})")),
      "{\n  \"a\": {\n    \"d\": {\n      \"e\": 2,\n      \"f\": 1\n    }\n  },\n  \"b\": [\n    {\n      \"x\": "
      "2,\n      \"y\": 1\n    },\n    3\n  ]\n}\n");
}

TEST(SelfCheckReport, AReportNeverFailsOnTextThatIsNotUtf8) {
  const Json report = {{"error", std::string("stop at \xff\xfe")}};
  // The JSON library throws on invalid UTF-8 unless told otherwise, which would lose the report
  // just when it carries an error. Here each bad byte becomes the replacement character, EF BF BD,
  // so two bytes give two of them.
  EXPECT_EQ(report_text(report), "{\n  \"error\": \"stop at \xEF\xBF\xBD\xEF\xBF\xBD\"\n}\n");
}

// Every mode says so, the modes without a line of their own with their
// option: a report that is not written is never a quiet success.
TEST(SelfCheckReport, AMissingFolderGivesTheModesLineOnStandardErrorAndNoFile) {
  ov_test::TempDir dir;
  const std::string path = dir / "missing/run.json";
  struct Case {
    Mode mode;
    const char* prefix;
  };
  const Case cases[] = {
      {Mode::player, "Player smoke report: "},
      {Mode::first_use, "First-use smoke report: "},
      {Mode::save_manager, "Save manager smoke report: "},
      {Mode::save_load, "Save-load smoke report: "},
      {Mode::play_stop, "PlayStopSmokeWriteFailed: "},
      {Mode::benchmark, "NativeBenchmarkWriteFailed: "},
      {Mode::menu_trace, "UX trace: "},
      {Mode::play, "--play-smoke report: "},
      {Mode::horizon, "--native-horizon report: "},
      {Mode::page, "--smoke-test report: "},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_FALSE(write_report(c.mode, path, Json{{"passed", true}}, err));
    EXPECT_EQ(err.str(), c.prefix + path + ": No such file or directory; nothing written\n") << facts(c.mode).option;
  }
  // Writing does not create the folder; a mistyped path stays an error.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// The program ends with a failure once any output could not be written,
// whatever it would have ended with otherwise.
TEST(SelfCheckReport, AnUnwrittenReportFailsTheProgramsEnd) {
  ov_test::TempDir dir;
  std::ostringstream err;
  EXPECT_FALSE(write_report(Mode::menu, dir / "missing/run.json", Json{{"passed", true}}, err));
  EXPECT_TRUE(unwritten_output());
  EXPECT_EQ(exit_status(0), 1);
  // Only a status of 0 is raised to 1. A failure the program already reports keeps its own number.
  EXPECT_EQ(exit_status(2), 2);
}

// A check that failed ends the program with 1 as well as saying so in its
// report; one that passed, or judges nothing, ends as the program would.
// Each row runs in a fresh process (the end's marks last for the process).
TEST(SelfCheckReportDeathTest, AReportThatSaysItFailedEndsTheProgramWithOne) {
  // The threadsafe style starts the test binary again for each row instead of forking this
  // process. A forked child would inherit the marks of earlier tests, and the rows that expect 0
  // would end with 1.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ov_test::TempDir dir;
  const std::string path = dir / "run.json";
  const auto end_after = [&path](const Json& report) {
    std::ostringstream err;
    (void)write_report(Mode::save_load, path, report, err);
    // The exit has to happen inside the tested statement; returning from it would count as a
    // failure to die.
    std::exit(exit_status(0));
  };
  // The file itself is written without trouble here, so the 1 comes from what the report says.
  EXPECT_EXIT(end_after(Json{{"passed", false}, {"error", "Presentation companion missing"}}),
              ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(end_after(Json{{"passed", true}}), ::testing::ExitedWithCode(0), "");
  // A report without a passed key judges nothing and leaves the status alone.
  EXPECT_EXIT(end_after(Json{{"trace", Json::object()}}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        std::ostringstream err;
        (void)write_short_report(Mode::benchmark, path, "InvalidNativeBenchmarkArguments: difficulty", err);
        std::exit(exit_status(0));
      },
      ::testing::ExitedWithCode(1), "");
  // A failure status the program already has is kept.
  EXPECT_EXIT(
      {
        std::ostringstream err;
        (void)write_report(Mode::menu, path, Json{{"passed", false}}, err);
        std::exit(exit_status(2));
      },
      ::testing::ExitedWithCode(2), "");
}

TEST(SelfCheckReport, AWrittenReportReplacesThePreviousOneAndLeavesNoTemporaryFile) {
  ov_test::TempDir dir;
  const std::string path = dir / "run.json";
  std::ostringstream err;
  ASSERT_TRUE(write_report(Mode::menu, path, Json{{"passed", false}}, err));
  // The second write uses the same path with the opposite verdict, so the text read back shows
  // which one stayed.
  ASSERT_TRUE(write_report(Mode::menu, path, Json{{"passed", true}}, err));
  EXPECT_EQ(read(path), "{\n  \"passed\": true\n}\n");
  // Listing the folder, not just the report, would reveal a temporary file left beside it.
  EXPECT_EQ(dir.names(), std::set<std::string>{"run.json"});
  EXPECT_EQ(err.str(), "");
}

TEST(SelfCheckReport, TheShortReportIsOneLineInItsOwnOrder) {
  EXPECT_EQ(short_report_text("InvalidNativeBenchmarkArguments: difficulty"),
            R"({"passed":false,"error":"InvalidNativeBenchmarkArguments: difficulty"})");
  ov_test::TempDir dir;
  std::ostringstream err;
  EXPECT_TRUE(write_short_report(Mode::benchmark, dir / "b.json", "x", err));
  EXPECT_EQ(read(dir / "b.json"), R"({"passed":false,"error":"x"})");
  EXPECT_EQ(err.str(), "");
  // One that cannot be written says so as the mode's report does.
  EXPECT_FALSE(write_short_report(Mode::horizon, dir / "missing/b.json", "x", err));
  EXPECT_EQ(err.str(),
            "--native-horizon report: " + (dir / "missing/b.json") + ": No such file or directory; nothing written\n");
  EXPECT_TRUE(unwritten_output());
}

// The modes follow different rules. player and first_use compare the count, 20 and 14; save_load
// asks for at least one check; save passes even with none. A false check or an error fails the
// rows that have one, unless the mode has no verdict here, which is an empty optional and not a
// false.
TEST(SelfCheckReport, TheVerdictFollowsEachModesRule) {
  Json twenty = Json::object();
  for (int i = 0; i < 20; ++i) twenty["check" + std::to_string(i)] = true;
  Json nineteen = twenty;
  nineteen.erase("check0");
  Json one_false = twenty;
  one_false["check3"] = false;
  Json not_boolean = twenty;
  // The number 1 must not pass for true: a check counts only as a real boolean.
  not_boolean["check3"] = 1;
  const Json empty = Json::object();
  struct Case {
    Mode mode;
    Json checks;
    bool error;
    std::optional<bool> passed;
  };
  const Case cases[] = {
      {Mode::player, twenty, false, true},
      {Mode::player, twenty, true, false},     // an error fails all checks true
      {Mode::player, nineteen, false, false},  // a check never reached
      {Mode::player, one_false, false, false},
      {Mode::player, not_boolean, false, false},
      {Mode::first_use, twenty, false, false},  // 14 expected
      {Mode::save, empty, false, true},         // an empty table passes
      {Mode::save, nineteen, false, true},
      {Mode::save_load, empty, false, false},  // at least one
      {Mode::save_load, nineteen, false, true},
      {Mode::campaign, nineteen, false, true},  // the count is not compared
      {Mode::campaign, one_false, false, false},
      {Mode::defeat, nineteen, true, false},
      {Mode::menu_trace, twenty, false, std::nullopt},
      {Mode::play, twenty, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verdict(c.mode, c.checks, c.error), c.passed) << facts(c.mode).option << " " << c.checks.size();
  }
}

TEST(SelfCheckReport, EachModeWritesItsOwnCommonKeys) {
  // Every field used below is filled, so a key missing from a report was left out by its mode and
  // not for want of a value. save, for example, leaves out the error and the info, while the extra
  // key reaches all four.
  RunRecord record;
  record.checks = {{"a", true}, {"b", false}};
  record.info = {{"saveDirectory", "/tmp/x"}};
  record.state = {{"mission", "MENU"}};
  record.seconds = 1.5;
  record.error = "Timed out: briefing";
  record.extra = {{"syntheticFixture", true}};
  struct Case {
    Mode mode;
    std::set<std::string> keys;
  };
  const Case cases[] = {
      {Mode::player,
       {"passed", "checks", "state", "nativeWindowVisible", "edition", "commit", "error", "syntheticFixture"}},
      {Mode::first_use,
       {"passed", "checks", "checksPassed", "checksTotal", "info", "edition", "seconds", "commit", "error",
        "syntheticFixture"}},
      {Mode::save,
       {"passed", "checks", "checksPassed", "checksTotal", "state", "nativeWindowVisible", "commit",
        "syntheticFixture"}},
      {Mode::menu_trace, {"commit", "error", "syntheticFixture"}},
  };
  for (const Case& c : cases) {
    const Json report = common_report(c.mode, record, "");
    std::set<std::string> keys;
    // Only the names are collected; a few values are compared after the loop, where one true check
    // of two gives 1 and 2.
    for (const auto& [key, value] : report.items()) keys.insert(key);
    EXPECT_EQ(keys, c.keys) << facts(c.mode).option;
  }
  const Json first_use = common_report(Mode::first_use, record, "");
  EXPECT_EQ(first_use["checksPassed"], 1);
  EXPECT_EQ(first_use["checksTotal"], 2);
  EXPECT_EQ(first_use["edition"], "player");
  EXPECT_EQ(first_use["commit"], "") << "the player edition writes the empty text";
}

TEST(SelfCheckReport, WithoutACommitSomeModesLeaveTheKeyOut) {
  for (const Mode mode : {Mode::play, Mode::play_stop, Mode::benchmark, Mode::horizon}) {
    // The record begins with an old commit, so an empty one must remove the key; merely not
    // writing it would leave the old value in the report.
    Json record = {{"commit", "old"}, {"passed", true}};
    set_commit(mode, record, "");
    EXPECT_FALSE(record.contains("commit")) << facts(mode).option;
    set_commit(mode, record, "0123abc");
    EXPECT_EQ(record["commit"], "0123abc");
  }
  Json record = Json::object();
  set_commit(Mode::autosave, record, "");
  // This mode keeps the key with an empty text, so its readers find it either way.
  EXPECT_EQ(record["commit"], "");
}

TEST(SelfCheckReport, AFailedMainCaptureFailsOnlyTheModesThatSaySo) {
  for (const auto& [mode, fails] : {std::pair{Mode::player, true}, std::pair{Mode::menu, true},
                                    std::pair{Mode::first_use, false}, std::pair{Mode::campaign, false}}) {
    Json report = {{"passed", true}};
    apply_main_capture(mode, report, std::nullopt);
    // Without a capture failure the report must come back unchanged, with no error key added.
    EXPECT_EQ(report, (Json{{"passed", true}}));
    // The capture's failure is the report's error.
    apply_main_capture(mode, report, "run.png: No space left on device; nothing written");
    // The modes that do not depend on the capture keep both their verdict and their lack of an
    // error.
    EXPECT_EQ(report["passed"], !fails) << facts(mode).option;
    EXPECT_EQ(report.value("error", ""), fails ? "run.png: No space left on device; nothing written" : "");
  }
  // An error the run ended with stays the report's.
  Json stopped = {{"passed", false}, {"error", "Native stop: x"}};
  apply_main_capture(Mode::player, stopped, "run.png: No space left on device; nothing written");
  // The earlier error is the one that explains the run, so a capture that fails after it must not
  // take its place.
  EXPECT_EQ(stopped["error"], "Native stop: x");
  EXPECT_TRUE(readback_succeeded({{"path", "x.png"}, {"sha256", "ab"}}));
  EXPECT_FALSE(readback_succeeded({{"error", "OpenGLReadbackFailed"}}));
  // A null result has no error entry either, so the absence of an error alone is not a success.
  EXPECT_FALSE(readback_succeeded(nullptr));
}

TEST(SelfCheckReport, CapturesAreNamedFromTheReportPath) {
  struct Case {
    const char* report;
    const char* tag;
    const char* capture;
  };
  const Case cases[] = {
      {"run.json", "", "run.png"},
      {"run", "", "run.png"},
      {"run.final.json", "", "run.final.png"},
      {"/tmp/out/run.json", "briefing.png", "/tmp/out/run.briefing.png"},
      {"run", "briefing.png", "run.briefing.png"},
      {"x.json", "pause.png", "x.pause.png"},
      {"h.json", "metal.png", "h.metal.png"},
      {"runs.d/run", "", "runs.d/run.png"},
  };
  // Only the last extension is replaced, so run.final.json becomes run.final.png, and a dot in a
  // folder name is not taken for one. A tag brings its own extension and goes between the stem and
  // nothing else: run.json with pause.png gives run.pause.png.
  for (const Case& c : cases) EXPECT_EQ(capture_path(c.report, c.tag), c.capture) << c.report << " " << c.tag;

  EXPECT_EQ(main_capture_path(Mode::menu, "m.json", std::string("/tmp/shot.png")), "/tmp/shot.png");
  EXPECT_EQ(main_capture_path(Mode::menu, "m.json", std::nullopt), "m.png");
  EXPECT_EQ(main_capture_path(Mode::player, "p.json", std::string("/tmp/shot.png")), "p.png")
      << "the player check takes no --screenshot";
  // The suffix is added to the whole name, .json included, so the progress file can't take the
  // place of the report.
  EXPECT_EQ(progress_path("h.json"), "h.json.progress.json");
}

TEST(SelfCheckReport, EveryOptionNamesItsMode) {
  // Going from mode to option and back finds a facts entry that belongs to another mode, and an
  // option shared by two modes, since the lookup could return only one of them.
  for (std::size_t i = 0; i < kModeCount; ++i) {
    const auto mode = static_cast<Mode>(i);
    EXPECT_EQ(facts(mode).mode, mode);
    EXPECT_EQ(mode_of_option(facts(mode).option), mode);
  }
  // This text is only the beginning of --play-smoke; an option has to match in full.
  EXPECT_EQ(mode_of_option("--play"), std::nullopt);
}

}  // namespace

}  // namespace report_test
