// The preview edition's start-up from its command line: option values, the
// self-check delay, direct play and where it starts, the scheduled modes,
// the page's scripts and the local-file rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Ostvar/settings/preview_launch.hpp"

namespace preview = ostvar::settings::preview;
namespace fs = std::filesystem;

namespace {

// The options of a command line as its reader gives them: each option with
// the words after it up to the next option as its values.
ostvar::settings::command_words::GivenOptions args(const std::vector<std::string>& words) {
  ostvar::settings::command_words::GivenOptions options;
  for (const std::string& word : words) {
    // The empty() test keeps back() valid: a first word without dashes opens an entry of its own.
    // Only a double dash opens an option, so "-5" stays a value of the option before it, which the
    // negative ready-delay case depends on.
    if (word.rfind("--", 0) == 0 || options.empty())
      options.push_back({word, {}});
    else
      options.back().second.push_back(word);
  }
  return options;
}

// The index counts the values after the named option, from 0, wherever the option stands in the
// line. An index past the last value gives nullopt, as does an option that was not given, so a
// caller cannot tell the two apart by option_value alone.
TEST(PreviewOptions, AValueIsTheOneTheReaderTook) {
  struct Case {
    std::vector<std::string> words;
    std::size_t index;
    std::optional<std::string> value;
  };
  const std::vector<Case> cases{
      {{"--smoke-test", "a.json"}, 0, "a.json"},
      {{"--screenshot", "x", "--smoke-test", "a.json"}, 0, "a.json"},
      {{"--smoke-test", "a.json"}, 1, std::nullopt},
      {{"--screenshot", "x"}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preview::option_value(args(c.words), "--smoke-test", c.index), c.value) << c.words.size();
  }
  // This option takes two values, so index 0 would be "g.ovs" and index 1 is "r.json".
  EXPECT_EQ(preview::option_value(args({"--save-load-smoke", "g.ovs", "r.json"}), "--save-load-smoke", 1), "r.json");
  // has_option asks for presence only: an option with no values after it still counts as given.
  EXPECT_TRUE(preview::has_option(args({"--inspection"}), "--inspection"));
  EXPECT_FALSE(preview::has_option(args({"--inspection"}), "--smoke-test"));
}

// A delay that cannot be used becomes 0; it is not clamped to the nearest bound. So 80000 is kept,
// while 80001 gives 0 and not 80000.
TEST(PreviewOptions, ReadyDelayIsAWholeNumberUpTo80000OnlyWithTheSelfCheck) {
  struct Case {
    std::vector<std::string> words;
    std::uint32_t delay;
  };
  // The text has to be a whole number from its first character to its last: a sign, a fraction or
  // a leading space refuses it. The twenty-digit value is above what 64 bits can hold (about
  // 1.8e19), so an overflow must end as 0 too and not wrap round to some smaller delay.
  const std::vector<Case> cases{
      {{"--smoke-test", "r.json", "--smoke-ready-delay-ms", "1500"}, 1500},
      {{"--smoke-test", "r.json", "--smoke-ready-delay-ms", "80000"}, 80000},
      {{"--smoke-test", "r.json", "--smoke-ready-delay-ms", "0"}, 0},
      {{"--smoke-test", "r.json", "--smoke-ready-delay-ms", "90000"}, 0},
      {{"--smoke-test", "r.json", "--smoke-ready-delay-ms", "80001"}, 0},
      {{"--smoke-test", "r.json", "--smoke-ready-delay-ms", "-5"}, 0},
      {{"--smoke-test", "r.json", "--smoke-ready-delay-ms", "12.5"}, 0},
      {{"--smoke-test", "r.json", "--smoke-ready-delay-ms", " 12"}, 0},
      {{"--smoke-test", "r.json", "--smoke-ready-delay-ms", "99999999999999999999"}, 0},
      {{"--smoke-ready-delay-ms", "1500"}, 0},  // without the self-check
  };
  for (const auto& c : cases) {
    const auto launch = preview::read_launch(args(c.words));
    EXPECT_EQ(launch.ready_delay_ms, c.delay) << c.words.back();
  }
  // A refused delay does not switch the self-check off: the script still says enabled:true, with
  // the 0 that read_launch put in place of 90000.
  const auto launch = preview::read_launch(args({"--smoke-test", "r.json", "--smoke-ready-delay-ms", "90000"}));
  EXPECT_EQ(preview::smoke_script(launch), "window.nativeSmoke={enabled:true,readyDelayMs:0};");
  EXPECT_EQ(preview::smoke_script(preview::read_launch(args({}))),
            "window.nativeSmoke={enabled:false,readyDelayMs:0};");
  EXPECT_EQ(
      preview::smoke_script(preview::read_launch(args({"--smoke-test", "r.json", "--smoke-ready-delay-ms", "250"}))),
      "window.nativeSmoke={enabled:true,readyDelayMs:250};");
}

// One command line settles five linked results: whether play starts directly, which page opens,
// what it starts with, the mission's name and the mode word. The page does not follow from direct
// play alone, since inspection opens the playback page too but starts nothing.
TEST(PreviewOptions, DirectPlayPageAndStart) {
  using K = preview::StartKind;
  struct Case {
    std::vector<std::string> words;
    bool direct;
    std::string page;
    K start;
    std::string mission;
    std::string mode;
  };
  // When several options are given, the rows fix which one picks the start. The stop check's
  // MONDE12.ETA wins over the save check's MONDE01.ETA, and the save check's mission wins over the
  // chooser that "--play-smoke" asks for when it stands alone. With no options at all, play starts
  // at MENU.
  const std::vector<Case> cases{
      {{}, true, "ui/playback.html", K::mission, "MENU", "exercise"},
      {{"--inspection"}, false, "ui/playback.html", K::none, "", "inspection"},
      {{"--smoke-test", "r.json"}, false, "ui/index.html", K::none, "", "exercise"},
      {{"--test-b-session", "b.json"}, false, "ui/index.html", K::none, "", "exercise"},
      {{"--native-benchmark", "b.json"}, false, "ui/index.html", K::none, "", "exercise"},
      {{"--native-horizon", "h.json"}, false, "ui/index.html", K::none, "", "exercise"},
      {{"--play-stop-smoke", "p.json"}, true, "ui/playback.html", K::mission, "MONDE12.ETA", "exercise"},
      {{"--play-stop-smoke", "p.json", "--save-smoke", "s.json"},
       true,
       "ui/playback.html",
       K::mission,
       "MONDE12.ETA",
       "exercise"},
      {{"--save-smoke", "s.json"}, true, "ui/playback.html", K::mission, "MONDE01.ETA", "exercise"},
      {{"--ux-menu-trace", "t.json"}, true, "ui/playback.html", K::mission, "MONDE01.ETA", "exercise"},
      {{"--pause-smoke", "z.json"}, true, "ui/playback.html", K::mission, "MONDE01.ETA", "exercise"},
      {{"--save-smoke", "s", "--play-smoke", "p"}, true, "ui/playback.html", K::mission, "MONDE01.ETA", "exercise"},
      {{"--play-smoke", "p.json"}, true, "ui/playback.html", K::chooser, "", "exercise"},
      {{"--menu-smoke", "m.json"}, true, "ui/playback.html", K::mission, "MENU", "exercise"},
  };
  for (const auto& c : cases) {
    const auto launch = preview::read_launch(args(c.words));
    // front() on an empty list is undefined, so the row without words gets a label of its own.
    const std::string name = c.words.empty() ? "(none)" : c.words.front();
    EXPECT_EQ(launch.direct_play, c.direct) << name;
    EXPECT_EQ(launch.page, c.page) << name;
    EXPECT_EQ(launch.start, c.start) << name;
    EXPECT_EQ(launch.start_mission, c.mission) << name;
    EXPECT_EQ(launch.smoke_mode, c.mode) << name;
  }
}

TEST(PreviewOptions, TestBSessionOptions) {
  // Without "--test-b-session" the two companion options are dropped, although both are on the
  // command line. Code that reads the plan or the record-only flag can thus take it that an output
  // was named.
  auto launch = preview::read_launch(args({"--test-b-record-only", "--test-b-plan", "plan.json"}));
  EXPECT_FALSE(launch.test_b_output);
  EXPECT_FALSE(launch.test_b_record_only);
  EXPECT_FALSE(launch.test_b_plan);
  launch = preview::read_launch(args({"--test-b-session", "out.json", "--test-b-record-only", "--test-b-plan", "p"}));
  EXPECT_EQ(launch.test_b_output, "out.json");
  EXPECT_TRUE(launch.test_b_record_only);
  EXPECT_EQ(launch.test_b_plan, "p");
}

// The words are given in a different order from the one expected: the benchmark comes first on the
// command line and last in the schedule. The order of launch.modes therefore comes from the table
// of modes and does not change with the way a user types the options.
TEST(PreviewOptions, ModesAreScheduledInTheTablesOrderWithTheirDelays) {
  const auto launch = preview::read_launch(
      args({"--native-benchmark", "bench.json", "--menu-smoke", "menu.json", "--play-stop-smoke", "stop.json",
            "--save-load-smoke", "game.sav", "load.json", "--native-horizon", "h.json", "--save-smoke", "save.json"}));
  struct Want {
    std::string routine;
    std::vector<std::string> values;
    std::uint32_t delay;
    bool at_once;
  };
  // Each mode carries all its option's values, so the save-and-load routine gets both of its
  // files. The stop check alone is marked at_once, with a delay of 0; the others wait 1000 to 4000
  // ms.
  const std::vector<Want> want{
      {"startSaveSmoke", {"save.json"}, 4000, false},  {"startSaveLoadSmoke", {"game.sav", "load.json"}, 4000, false},
      {"startMenuSmoke", {"menu.json"}, 3000, false},  {"startPlayStopSmoke", {"stop.json"}, 0, true},
      {"startNativeHorizon", {"h.json"}, 1000, false}, {"startNativeBenchmark", {"bench.json"}, 1000, false},
  };
  // The sizes must agree before the loop, which indexes both lists by the same i; ASSERT ends the
  // test here if they differ.
  ASSERT_EQ(launch.modes.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(launch.modes[i].routine, want[i].routine) << i;
    EXPECT_EQ(launch.modes[i].values, want[i].values) << i;
    EXPECT_EQ(launch.modes[i].delay_ms, want[i].delay) << i;
    EXPECT_EQ(launch.modes[i].at_once, want[i].at_once) << i;
  }
  // The horizon's file is held in a field of its own as well as among its mode's values.
  EXPECT_EQ(launch.horizon_output, "h.json");
  // The save, menu and stop options each allow direct play when alone, but the benchmark and the
  // horizon given with them turn it off.
  EXPECT_FALSE(launch.direct_play);
}

// A mode needs its full number of values. "--save-load-smoke" with one file is dropped whole, just
// like a mode with none, and is not scheduled with a value short.
TEST(PreviewOptions, AModeWithoutItsValuesIsNotScheduled) {
  const std::vector<std::vector<std::string>> cases{
      {"--save-smoke"},
      {"--save-load-smoke", "game.sav"},
      {"--menu-smoke"},
  };
  for (const auto& words : cases) {
    EXPECT_TRUE(preview::read_launch(args(words)).modes.empty()) << words.front();
  }
  // These are the modes the test above leaves out. "--play-smoke" is typed first, yet its routine
  // comes last and waits 5000 ms where the others wait 4000.
  const auto each =
      preview::read_launch(args({"--play-smoke", "p.json", "--autosave-smoke", "a.json", "--campaign-smoke", "c.json",
                                 "--defeat-smoke", "d.json", "--ux-menu-trace", "u.json", "--pause-smoke", "z.json"}));
  std::vector<std::string> routines;
  // Joining name and delay into one word, such as "startPauseSmoke@4000", lets a single comparison
  // check the order, the delays and the number of modes.
  for (const auto& mode : each.modes) routines.push_back(mode.routine + "@" + std::to_string(mode.delay_ms));
  EXPECT_EQ(routines,
            (std::vector<std::string>{"startAutosaveSmoke@4000", "startCampaignSmoke@4000", "startDefeatSmoke@4000",
                                      "startUXMenuTrace@4000", "startPauseSmoke@4000", "finishPlaySmoke@5000"}));
}

// The plan's text is parsed and written out again, and only that new text goes into the script.
// This is why the first case comes back without its spaces and with "name" ahead of "steps": the
// keys are sorted. Text that does not parse as JSON from start to end gives no script, so code
// placed after a valid value cannot ride along.
TEST(PreviewScripts, ThePlanIsInjectedReSerialisedNeverAsItsText) {
  struct Case {
    std::string text;
    std::optional<std::string> script;
  };
  const std::vector<Case> cases{
      {"{ \"steps\" : [1, 2 ,3],\n \"name\": \"a\" }", R"(window.nativeTestB={"name":"a","steps":[1,2,3]};)"},
      {"[]", "window.nativeTestB=[];"},
      // Text after the JSON, a script in the file: not JSON, nothing injected.
      {"{}; alert(1)", std::nullopt},
      {"alert(1)", std::nullopt},
      {"", std::nullopt},
      // A string that would end the page's script element is escaped.
      {R"({"a":"</script><script>x()</script>"})",
       R"(window.nativeTestB={"a":"\u003c/script>\u003cscript>x()\u003c/script>"};)"},
      // Characters beyond ASCII (a line separator among them) are escaped.
      {"{\"a\":\"\xe2\x80\xa8\xc3\xa7\"}", R"(window.nativeTestB={"a":"\u2028\u00e7"};)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preview::plan_script(c.text).script, c.script) << c.text;
  }
}

TEST(PreviewScripts, PageScriptsInOrder) {
  // The self-check script comes first in every list here, switched on or not. The default-play
  // script follows because an empty command line means direct play.
  auto launch = preview::read_launch(args({}));
  auto scripts = preview::page_scripts(launch, std::nullopt);
  EXPECT_EQ(scripts.scripts, (std::vector<std::string>{"window.nativeSmoke={enabled:false,readyDelayMs:0};",
                                                       "window.nativeDefaultPlay=true;"}));
  EXPECT_FALSE(scripts.plan_problem);

  // A session is not direct play, so the default-play script is absent and the plan's script takes
  // second place.
  launch = preview::read_launch(args({"--test-b-session", "out.json", "--test-b-plan", "plan.json"}));
  scripts = preview::page_scripts(launch, std::string(R"({"k": 1})"));
  EXPECT_EQ(scripts.scripts, (std::vector<std::string>{"window.nativeSmoke={enabled:false,readyDelayMs:0};",
                                                       "window.nativeTestB={\"k\":1};"}));
  // The launch names a plan but no text came with it. The page still gets its self-check script,
  // and the problem carries the plan's name from the launch. Text that is not JSON ends the same
  // way below, with another reason.
  scripts = preview::page_scripts(launch, std::nullopt);
  EXPECT_EQ(scripts.scripts.size(), 1u);
  // ASSERT and not EXPECT: the next line looks into the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(scripts.plan_problem);
  EXPECT_NE(scripts.plan_problem->find("plan.json"), std::string::npos);
  scripts = preview::page_scripts(launch, std::string("nope"));
  EXPECT_EQ(scripts.scripts.size(), 1u);
  ASSERT_TRUE(scripts.plan_problem);
  EXPECT_NE(scripts.plan_problem->find("not JSON"), std::string::npos);
}

// Builds a small folder tree on disk for each test, with symbolic links across the root's border
// in both directions. Real files are needed because the rule goes by canonical paths, and those
// depend on what the links point to.
class FileRule : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the folder's name, so two tests of this fixture do not
    // share a tree.
    base_ = fs::temp_directory_path() /
            ("preview-rule-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what a run that broke off before TearDown may have left; otherwise create_symlink
    // would fail on the link already there.
    fs::remove_all(base_);
    // The space in the name makes every request path carry "%20", so the rule passes only if it
    // decodes the path before comparing it.
    root_ = base_ / "session root";
    fs::create_directories(root_ / "ui");
    fs::create_directories(base_ / "outside");
    // This name starts with the root's full name, "session root". A rule that compared plain text
    // prefixes would let it in; comparing whole path components does not.
    fs::create_directories(base_ / "session rootless");
    std::ofstream(root_ / "ui" / "index.html") << "x";
    std::ofstream(base_ / "outside" / "secret.txt") << "x";
    fs::create_symlink(base_ / "outside" / "secret.txt", root_ / "ui" / "link.txt");
    fs::create_directory_symlink(base_ / "outside", root_ / "linked");
    // The reverse of link.txt: the link is outside, its target inside.
    fs::create_symlink(root_ / "ui" / "index.html", base_ / "outside" / "in.html");
  }
  void TearDown() override { fs::remove_all(base_); }

  // A file URL's path: the local path percent-encoded as a browser sends it.
  static std::string encoded(const fs::path& path) {
    // Spaces are the one thing encoded, and the folder names made in SetUp need no more than that.
    std::string out;
    for (const char c : path.string()) {
      if (c == ' ')
        out += "%20";
      else
        out += c;
    }
    return out;
  }

  fs::path base_;
  fs::path root_;
};

// The root is passed as a plain path and the request as encoded text. Escapes must be decoded
// before ".." is resolved: "/ui/%2E%2E/%2E%2E/outside/secret.txt" climbs from ui to the root and
// then to the base, and ends at outside/secret.txt.
TEST_F(FileRule, OnlyFilesWhoseCanonicalPathLiesInsideTheRoot) {
  const std::string root = encoded(root_);
  const std::string base = encoded(base_);
  struct Case {
    std::string path;
    bool allowed;
  };
  // A path need not exist to be judged: missing.js is allowed, while "missing/../../outside" is
  // still followed out of the root and refused. A broken escape ("%zz", "%4") or an encoded zero
  // byte refuses the whole path, as does a relative or empty one.
  const std::vector<Case> cases{
      {root + "/ui/index.html", true},
      {root + "/ui/missing.js", true},  // inside: the page gets its not-found
      {root, true},
      {root + "/", true},
      {root + "/ui/./index.html", true},
      {root + "/ui/../ui/index.html", true},
      {root + "/%75i/index.html", true},  // "%75" is "u"
      {root + "/../outside/secret.txt", false},
      {root + "/ui/../../outside/secret.txt", false},
      {root + "/ui/%2E%2E/%2E%2E/outside/secret.txt", false},
      {root + "/ui/..%2F..%2Foutside%2Fsecret.txt", false},
      {root + "/ui/link.txt", false},  // a symlink out of the root
      {root + "/linked/secret.txt", false},
      {root + "/missing/../../outside/secret.txt", false},
      {base + "/session%20rootless/x", false},  // a sibling whose name begins with the root's
      {"/etc/passwd", false},
      {root + "/ui/index.html%00.png", false},
      {root + "/ui/%zz", false},
      {root + "/ui/%4", false},
      {"ui/index.html", false},  // relative
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preview::file_inside_root(root_, c.path), c.allowed) << c.path;
  }
}

TEST_F(FileRule, ALinkIntoTheRootIsAllowedByItsTargetAndAMissingRootRefusesAll) {
  // The link lies outside but names a file inside: the canonical path decides.
  EXPECT_TRUE(preview::file_inside_root(root_, encoded(base_ / "outside" / "in.html")));
  // The path would lie under this root by its text, so the refusal comes from the root itself not
  // existing.
  EXPECT_FALSE(preview::file_inside_root(base_ / "no such root", encoded(base_ / "no such root" / "a")));
}

// The scheme is looked at first, then the host, and a file's path last. The path used is inside
// the root except where a row says otherwise, so each refusal has one cause.
TEST_F(FileRule, RequestsBySchemes) {
  const std::string inside = encoded(root_ / "ui" / "index.html");
  EXPECT_TRUE(preview::request_allowed(root_, "file", "", inside));
  EXPECT_TRUE(preview::request_allowed(root_, "file", "localhost", inside));
  EXPECT_FALSE(preview::request_allowed(root_, "file", "server", inside));  // a file on another machine
  EXPECT_FALSE(preview::request_allowed(root_, "file", "", "/etc/passwd"));
  // These three schemes name no file on disk, so the path is not held to the root: an empty path
  // or "blank" would fail the file rule.
  EXPECT_TRUE(preview::request_allowed(root_, "data", "", ""));
  EXPECT_TRUE(preview::request_allowed(root_, "blob", "", ""));
  EXPECT_TRUE(preview::request_allowed(root_, "about", "", "blank"));
  // The match is exact, so "FILE" is refused even with a path inside the root, and an empty scheme
  // is refused as well.
  for (const char* scheme : {"http", "https", "ws", "ftp", "qrc", "chrome", "FILE", ""}) {
    EXPECT_FALSE(preview::request_allowed(root_, scheme, "", inside)) << scheme;
  }
}

TEST(PreviewScripts, PlanFileRead) {
  const auto dir = fs::temp_directory_path() / "preview-plan-read";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(dir / "plan.json") << R"({"a":1})";
  EXPECT_EQ(preview::read_plan_file((dir / "plan.json").string()), R"({"a":1})");
  EXPECT_FALSE(preview::read_plan_file((dir / "missing.json").string()));
  // Opening a folder as a stream can succeed on some systems, so a folder has to come back as no
  // plan and not as empty text.
  EXPECT_FALSE(preview::read_plan_file(dir.string()));  // a folder
  fs::remove_all(dir);
}

// A plan nested a million deep is refused by its size, one nested past the
// reader's depth within the size by its depth: either way the page gets no
// plan and the problem names the file, with no stack overflow.
TEST(PreviewScripts, APlanTooDeepOrTooLargeIsRefusedNamingTheFile) {
  const auto dir = fs::temp_directory_path() / "preview-plan-deep";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Each level costs two bytes, one bracket each way. Depth 400000 makes 800000 bytes, below the
  // limit of 1048576, so only the depth can refuse it; depth 1000000 makes 2000000 bytes and is
  // refused by size.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string deep = (dir / "deep.json").string();
  const std::string large = (dir / "large.json").string();
  std::ofstream(deep) << nested(400000);
  std::ofstream(large) << nested(1000000);
  const auto launch = preview::read_launch(args({"--test-b-session", "out.json", "--test-b-plan", deep}));

  std::string problem;
  // Reading checks the size and not the nesting, so this text is returned; page_scripts is the
  // step that refuses it.
  const auto deep_text = preview::read_plan_file(deep, &problem);
  ASSERT_TRUE(deep_text.has_value()) << problem;
  auto scripts = preview::page_scripts(launch, deep_text, problem);
  EXPECT_EQ(scripts.scripts.size(), 1u);
  EXPECT_EQ(scripts.plan_problem, deep + ": the test plan is nested deeper than 64 levels; not read");

  EXPECT_FALSE(preview::read_plan_file(large, &problem));
  EXPECT_EQ(problem, large + ": 2000000 bytes, above the limit of 1048576 bytes for a test plan; not read");
  // With no text, the reader's own message is handed on and comes back unchanged, so the user sees
  // the size as the reason.
  scripts = preview::page_scripts(launch, std::nullopt, problem);
  EXPECT_EQ(scripts.scripts.size(), 1u);
  EXPECT_EQ(scripts.plan_problem, problem);
  fs::remove_all(dir);
}

}  // namespace
