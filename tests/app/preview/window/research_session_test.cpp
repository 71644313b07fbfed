// The preview edition's research session under a virtual display: the
// application starts the research engine (engine.py of the built resources,
// through the linked Python) on the imported synthetic CD, the research page
// talks to it through the application and runs its own checks; the game
// window's record and export buttons go through the page's recording; an
// interpreter that ends with an error is reported once, with its text.
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "Ostvar/windows/preview/research_session.hpp"
#include "Ostvar/windows/preview/research_window.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/imported_cd.hpp"
#include "tests/app/support/preview_desktop_double.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace research_session_test {
namespace {

namespace fs = std::filesystem;
using live_fixture::ImportedCd;
using ostvar::windows::PreviewShell;
using ostvar::windows::ShellPlace;
using window_waits::command;
using window_waits::run_until;

// The resources of a run: the built session root and interpreter.
struct Resources {
  ov_test::TempDir dir;
  // The two folders must lie side by side, since the interpreter is looked up as
  // Python/bin/python3 next to the session root. Links leave the built files where they are, while
  // reports and captures go into the temporary folder.
  Resources() {
    fs::create_directory_symlink(fs::path(OV_BUILD_RESOURCES) / "preview", dir.path() / "preview");
    fs::create_directory_symlink(fs::path(OV_BUILD_RESOURCES) / "Python", dir.path() / "Python");
  }
  std::string root() const { return (dir.path() / "preview").string(); }
  // The saved games' folder the desktop double hands the game windows: the
  // shell of a self-check run would keep them in the system's temporary
  // folder, where they would outlive the test.
  std::string saves() const { return dir / "Partidas"; }
};

ShellPlace place(const ImportedCd& cd, std::vector<std::string> arguments) {
  // Argument zero is the program's name, as in a real command line, so the callers list only the
  // options.
  arguments.insert(arguments.begin(), "ostvar-preview");
  // The commit given here, "abc123", is what the reports and recordings are expected to carry.
  return ShellPlace{
      arguments, {(cd.dir.path() / "resources").string(), (cd.dir.path() / "data").string()}, "0.1", "abc123"};
}

TEST(ResearchSession, TheSmokeTestRunsThePageChecksAndWritesItsReportAndCaptures) {
  ImportedCd& cd = ImportedCd::shared();
  ASSERT_EQ(cd.error, "");
  Resources resources;
  // Declared outside the block below, as the shell keeps pointers to both doubles: they must
  // outlive it, and the alerts can still be checked once it is gone.
  live_fixture::DesktopDouble host(resources.saves());
  live_fixture::PreviewDesktopDouble desktop;  // the interpreter starts
  desktop.start_engine = true;
  const std::vector<std::string>& alerts = host.alerts;
  const std::string report_path = resources.dir / "p.json";
  const std::string shot = resources.dir / "p.png";
  {
    // The delay of 20 ms comes back in the report as diagnosticReadyDelayMs. The store is null, so
    // the run has no stored settings to draw on.
    PreviewShell shell(place(cd, {"--smoke-test", report_path, "--screenshot", shot, "--smoke-ready-delay-ms", "20"}),
                       resources.root(), nullptr);
    shell.shell().set_desktop(&host);
    shell.set_desktop(&desktop);
    const int& quits = host.quits;
    shell.launch();
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    ASSERT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_NE(shell.session(), nullptr);
    EXPECT_TRUE(shell.research()->isVisible());

    // The interpreter as the application starts it.
    const auto& command = shell.session()->command();
    EXPECT_EQ(command.program, (resources.dir.path() / "Python" / "bin" / "python3").string());
    // -I makes Python ignore the user's environment and site folder, -B keeps it from writing
    // bytecode, and -u sends its output unbuffered, so that each line reaches the application at
    // once.
    EXPECT_EQ(command.arguments,
              (std::vector<std::string>{"-I", "-B", "-u", (resources.dir.path() / "preview" / "engine.py").string()}));
    EXPECT_EQ(command.working_directory, resources.root());
    const auto has = [&](const std::string& entry) {
      return std::find(command.environment.begin(), command.environment.end(), entry) != command.environment.end();
    };
    EXPECT_TRUE(has("OSTVAR_DATA_DIR=" + cd.installed));
    // The interpreter itself ignores this variable because of -I, which is why -B is passed too;
    // the variable still reaches any Python it starts in turn.
    EXPECT_TRUE(has("PYTHONDONTWRITEBYTECODE=1"));
    // The library's path is not known to the test, so the entry is found by its name and the rest
    // is checked to be an existing file.
    const auto library = std::find_if(command.environment.begin(), command.environment.end(),
                                      [](const std::string& e) { return e.rfind("OSTVAR_ENGINE_LIBRARY=", 0) == 0; });
    // Guards the dereference below: without the entry, library is the end iterator.
    ASSERT_NE(library, command.environment.end());
    EXPECT_TRUE(fs::is_regular_file(library->substr(std::string("OSTVAR_ENGINE_LIBRARY=").size()))) << *library;

    // The run ends by itself: ready, checked, reported, captured, quit.
    ASSERT_TRUE(run_until([&] { return quits > 0; }));
    // The quit must come from a finished check, not from a run that gave up early.
    EXPECT_TRUE(shell.session()->self_check().finished());
    // The native game window the page opened, in validation mode.
    ASSERT_NE(shell.shell().live(), nullptr);
    EXPECT_TRUE(shell.shell().live()->validation());
    EXPECT_EQ(shell.session()->error_text(), "");
  }
  // Checked again after the shell is destroyed, so an alert raised while it closes also fails the
  // test.
  EXPECT_TRUE(alerts.empty());

  std::ifstream in(report_path);
  // A missing or empty report makes parse throw, which fails the test here.
  const auto report = nlohmann::json::parse(in);
  EXPECT_EQ(report["passed"], true) << report.dump(2);
  // The number of the page's own checks: adding or removing one there means changing both this
  // line and the next.
  EXPECT_EQ(report["checksTotal"], 16) << report.dump(2);
  EXPECT_EQ(report["checksPassed"], 16) << report.dump(2);
  EXPECT_EQ(report["readiness"]["phase"], "checks");
  EXPECT_EQ(report["readiness"]["windowVisibleSignal"], true);
  EXPECT_EQ(report["readiness"]["appReady"], true);
  EXPECT_EQ(report["readySignal"]["commit"], "abc123");
  EXPECT_EQ(report["readySignal"]["mode"], "exercise");
  EXPECT_EQ(report["diagnosticReadyDelayMs"], 20);
  EXPECT_TRUE(report["lastProgress"].is_object());
  EXPECT_EQ(report["nativeWindowVisible"], true);
  // The one --screenshot path p.png gives three files, the other two named by putting "before" and
  // "after" ahead of the extension.
  for (const char* name : {"p.before.png", "p.after.png", "p.png"}) {
    const QImage image(QString::fromStdString(resources.dir / name));
    // A null image means that the file is missing or cannot be decoded; the width below catches a
    // picture that is readable but too small.
    EXPECT_FALSE(image.isNull()) << name;
    EXPECT_GT(image.width(), 1000) << name;
  }
  // Only with the variable set and not empty: the captures are copied out under names such as
  // research_smoke_p.before.png, replacing those of an earlier run, on which copy_file would
  // otherwise throw.
  if (const char* shots = std::getenv("OV_WINDOW_SHOTS"); shots != nullptr && *shots != '\0') {
    for (const char* name : {"p.before.png", "p.after.png"})
      fs::copy_file(resources.dir / name, fs::path(shots) / (std::string("research_smoke_") + name),
                    fs::copy_options::overwrite_existing);
  }
}

TEST(ResearchSession, TheInspectionSmokeTestChecksTheDirectPlayPageWithoutCaptures) {
  ImportedCd& cd = ImportedCd::shared();
  ASSERT_EQ(cd.error, "");
  Resources resources;
  const std::string report_path = resources.dir / "i.json";
  {
    live_fixture::DesktopDouble host(resources.saves());
    live_fixture::PreviewDesktopDouble desktop;  // the interpreter starts
    desktop.start_engine = true;
    PreviewShell shell(place(cd, {"--smoke-test", report_path, "--inspection"}), resources.root(), nullptr);
    shell.shell().set_desktop(&host);
    shell.set_desktop(&desktop);
    const std::vector<std::string>& alerts = host.alerts;
    const int& quits = host.quits;
    shell.launch();
    // With --inspection the run also ends by itself, but on the playback page and without opening
    // a game window.
    ASSERT_TRUE(run_until([&] { return quits > 0; }));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(shell.shell().live(), nullptr);  // no game started by itself
  }
  std::ifstream in(report_path);
  const auto report = nlohmann::json::parse(in);
  EXPECT_EQ(report["passed"], true) << report.dump(2);
  EXPECT_EQ(report["page"], "playback");
  EXPECT_EQ(report["readySignal"]["mode"], "inspection");
  EXPECT_EQ(report["checks"]["pageFunctions"], true);
  // No "--screenshot": no capture beside the report.
  EXPECT_EQ(resources.dir.names(), (std::set<std::string>{"Python", "i.json", "preview"}));
}

TEST(ResearchSession, ATestBSessionFollowsItsPlanWritesItsResultAndQuits) {
  ImportedCd& cd = ImportedCd::shared();
  ASSERT_EQ(cd.error, "");
  Resources resources;
  const std::string result_path = resources.dir / "t.json";
  // The stream is a temporary, closed at the end of this statement, so the plan is completely on
  // disk before the shell reads it. The answers come back in the order of these steps, which the
  // checks below address by index from 0 to 10.
  std::ofstream(resources.dir / "plan.json") << R"({"steps": [
      {"engine": {"action": "step", "frames": 3}},
      {"engine": {"action": "step", "frames": 0}},
      {"open": true},
      {"live": "live-play"},
      {"gesture": {"x": 400, "y": 300}},
      {"gesture": {"keyCode": 53, "down": true}},
      {"gesture": {"keyCode": 53, "down": false}},
      {"gesture": {"control": true}},
      {"barrier": true},
      {"live": "live-pause"},
      {"export": true}]})";
  live_fixture::DesktopDouble host(resources.saves());
  // No preview desktop double is set here, so the shell starts the interpreter through its own
  // desktop.
  PreviewShell shell(place(cd, {"--test-b-session", result_path, "--test-b-plan", resources.dir / "plan.json"}),
                     resources.root(), nullptr);
  shell.shell().set_desktop(&host);
  const std::vector<std::string>& alerts = host.alerts;
  const int& quits = host.quits;
  shell.launch();
  ASSERT_TRUE(run_until([&] { return quits > 0; }));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  // The interpreter has to be gone by the time the application asks to quit, or it could outlive
  // it.
  EXPECT_FALSE(shell.session()->process().started());  // ended before the quit
  // The game window the plan opened takes input (not in validation mode).
  ASSERT_NE(shell.shell().live(), nullptr);
  EXPECT_FALSE(shell.shell().live()->validation());
  // Its status updates went to the page.
  EXPECT_GT(shell.session()->forwarded_updates(), 0u);

  std::ifstream in(result_path);
  const auto result = nlohmann::json::parse(in);
  EXPECT_EQ(result["commit"], "abc123");
  EXPECT_EQ(result["page"], "index");
  // One refused step makes the whole session fail, but does not stop it: the nine steps after it
  // still run and answer.
  EXPECT_EQ(result["passed"], false);  // the second step is refused
  const auto& steps = result["steps"];
  // Fatal, because the indices up to 10 below are valid only with all eleven answers.
  ASSERT_EQ(steps.size(), 11u) << result.dump(2);
  EXPECT_EQ(steps[0]["ok"], true);
  // The first step advances the engine by 3 frames, and its answer gives frame 3: the session
  // began at frame 0.
  EXPECT_EQ(steps[0]["answer"]["frame"], 3);
  EXPECT_EQ(steps[1]["ok"], false);
  // 0 lies just below the accepted range, so this also pins the text of the refusal.
  EXPECT_EQ(steps[1]["error"], "\"frames\" must be a whole number from 1 to 600");
  EXPECT_EQ(steps[2]["ok"], true) << steps[2].dump();
  EXPECT_EQ(steps[2]["answer"]["mission"], "MONDE01.ETA");
  EXPECT_EQ(steps[3]["answer"]["native_running"], true) << steps[3].dump();
  std::uint64_t frame = 0;
  // Steps 4 to 7 are the four gestures. Each must find the game window focused, and its frame may
  // equal the previous one but never lie before it, as the game runs on while they are sent.
  for (std::size_t i = 4; i <= 7; ++i) {
    EXPECT_EQ(steps[i]["ok"], true) << steps[i].dump();
    EXPECT_EQ(steps[i]["answer"]["focused"], true) << steps[i].dump();
    EXPECT_GE(steps[i]["answer"]["frame"].get<std::uint64_t>(), frame) << steps[i].dump();
    frame = steps[i]["answer"]["frame"].get<std::uint64_t>();
  }
  // The barrier comes after the gestures, so its frame cannot be earlier than that of the last
  // one.
  EXPECT_GE(steps[8]["answer"]["frame"].get<std::uint64_t>(), frame);
  // Step 3 set the game running and step 9 pauses it, so the two answers together show that both
  // commands took effect.
  EXPECT_EQ(steps[9]["answer"]["native_running"], false) << steps[9].dump();
  EXPECT_EQ(steps[10]["ok"], true) << steps[10].dump();
  // The export takes its name from the result file: t.json gives t.input.json in the same folder.
  EXPECT_EQ(steps[10]["answer"]["path"], resources.dir / "t.input.json");
  std::ifstream exported(resources.dir / "t.input.json");
  const auto input = nlohmann::json::parse(exported);
  EXPECT_EQ(input["commit"], "abc123");
}

// The frame at which input sent now takes effect.
std::uint64_t barrier_frame(ostvar::windows::LiveWindow& window) {
  // The answer arrives through a callback, so the event loop has to run until it is set. As the
  // function returns a value it cannot use ASSERT; on a timeout it records the failure and returns
  // 0.
  std::optional<std::uint64_t> frame;
  window.input_barrier([&](std::uint64_t f) { frame = f; });
  EXPECT_TRUE(run_until([&] { return frame.has_value(); }));
  return frame.value_or(0);
}

nlohmann::json key_item(std::uint64_t frame, int vkey, bool down) {
  // One entry of an exported recording. The nested braces of name and value pairs become JSON
  // objects, so this compares equal to the parsed file whatever the order of its fields.
  return {{"frame", frame}, {"event", {{"kind", "key"}, {"vkey", vkey}, {"down", down}}}};
}

TEST(ResearchSession, TheGameWindowsRecordAndExportButtonsGoThroughThePagesRecording) {
  ImportedCd& cd = ImportedCd::shared();
  ASSERT_EQ(cd.error, "");
  Resources resources;
  const std::string result_path = resources.dir / "t.json";
  // The plan opens the game window; the page stays once it has answered.
  std::ofstream(resources.dir / "plan.json") << R"({"steps": [{"open": true}]})";
  live_fixture::DesktopDouble host(resources.saves());
  PreviewShell shell(place(cd, {"--test-b-session", result_path, "--test-b-plan", resources.dir / "plan.json"}),
                     resources.root(), nullptr);
  shell.shell().set_desktop(&host);
  const std::vector<std::string>& alerts = host.alerts;
  const int& quits = host.quits;
  shell.launch();
  // The host only counts the quit, so the shell, its page and the game window stay usable for the
  // rest of the test.
  ASSERT_TRUE(run_until([&] { return quits > 0; }));
  ASSERT_TRUE(alerts.empty()) << alerts.front();
  ostvar::windows::LiveWindow* live = shell.shell().live();
  ASSERT_NE(live, nullptr);
  // Key events from QTest carry no modifiers by default, so this source is what reports Shift as
  // held when the recording opens.
  live->set_modifiers_source([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
  live->activateWindow();
  // Activation is asynchronous, and the key events below need a window that has it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(live));
  // While paused, the game advances only by live-step. That keeps the frame still during the slow
  // round trips to the page, so that the test can predict the frames in the recording.
  command(*live, "live-pause");
  while (barrier_frame(*live) <= 128) command(*live, "live-step");

  // The button asks the page, whose recording switches the window's on,
  // opening with the keys already held.
  QTest::keyPress(&live->view(), Qt::Key_Up);
  // Read after the key press and before the click: with the game paused, it is also the frame at
  // which the recording opens.
  const std::uint64_t opened = barrier_frame(*live);
  QTest::mouseClick(live->record_button(), Qt::LeftButton);
  // The click only sends a request to the page, and the window's state changes once the page
  // answers, so the test waits for it.
  ASSERT_TRUE(run_until([&] { return live->recording(); }));
  EXPECT_EQ(live->record_button()->text().toStdString(), "● Gravando entrada");
  // The window has two notions of recording: recording() follows the page, input_recording() is
  // its own. With a page in charge only the first may be on, or the same input would be recorded
  // twice.
  EXPECT_FALSE(live->input_recording().active()) << "the window's own recording stays off";
  // Moves the game on, so that the release falls on a later frame than the opening and the two
  // cannot be confused.
  command(*live, "live-step");
  const std::uint64_t due = barrier_frame(*live);
  QTest::keyRelease(&live->view(), Qt::Key_Up);
  // Called for its wait, not its value: once it answers, the release has passed through the game's
  // input, so stopping the recording next cannot cut it off.
  barrier_frame(*live);

  // Pressed again, the page stops its recording and the window's.
  QTest::mouseClick(live->record_button(), Qt::LeftButton);
  ASSERT_TRUE(run_until([&] { return !live->recording(); }));
  EXPECT_EQ(live->record_button()->text().toStdString(), "Nova gravação");

  // The export button exports the page's recording (a test-B session's goes beside its result).
  const fs::path exported = resources.dir / "t.input.json";
  // Nothing has written this file before, as the plan has no export step, so its appearance shows
  // that the button worked.
  QTest::mouseClick(live->export_button(), Qt::LeftButton);
  ASSERT_TRUE(run_until([&] { return fs::exists(exported); }));
  // The window's own export would have put this text in the status label.
  EXPECT_FALSE(live->status_label()->text().startsWith(QStringLiteral("Entrada exportada")))
      << "the window's own export did not run";
  std::ifstream in(exported);
  const auto recording = nlohmann::json::parse(in);
  EXPECT_EQ(recording["commit"], "abc123");
  // Key 38 is the arrow pressed above and 16 the Shift from the modifiers source. Both go down at
  // the opening, though the arrow was pressed before it, and both come up at the release. The
  // order counts, and the clicks on the record button must not appear.
  const nlohmann::json expected = nlohmann::json::array(
      {key_item(opened, 16, true), key_item(opened, 38, true), key_item(due, 16, false), key_item(due, 38, false)});
  EXPECT_EQ(recording["events"], expected) << recording.dump(2);
  EXPECT_TRUE(alerts.empty());
}

TEST(ResearchSession, AnInterpreterThatEndsWithAnErrorIsReportedOnceWithItsText) {
  ov_test::TempDir dir;
  fs::create_directories(dir.path() / "Python" / "bin");
  fs::create_directories(dir.path() / "preview" / "ui");
  const fs::path stub = dir.path() / "Python" / "bin" / "python3";
  // The script announces itself as ready, writes its error text to stderr and ends with code 3.
  // The temporary stream closes the file here; a file still open for writing could not be
  // executed.
  std::ofstream(stub) << "#!/bin/sh\necho '{\"event\":\"ready\"}'\necho 'Traceback: sem dados' >&2\nexit 3\n";
  // A newly written file has no execute permission, and without it the interpreter would not
  // start, which is a different alert.
  fs::permissions(stub, fs::perms::owner_all);
  std::ofstream(dir.path() / "preview" / "ui" / "index.html") << "<!doctype html><p>página";
  live_fixture::DesktopDouble host(dir / "Partidas");
  const std::vector<std::string>& alerts = host.alerts;
  // The folders "m" and "d" are never created: the session must come as far as the interpreter's
  // end without imported data.
  PreviewShell shell(
      ShellPlace{{"ostvar-preview", "--test-b-session", dir / "t.json"}, {dir / "m", dir / "d"}, "0.1", "abc123"},
      dir / "preview", nullptr);
  shell.shell().set_desktop(&host);
  shell.launch();
  ASSERT_TRUE(run_until([&] { return !alerts.empty(); }));
  // The whole list is compared, so a second alert for the same end would fail too. The text joins
  // the exit code with all that went to stderr, including its final line break.
  EXPECT_EQ(alerts, std::vector<std::string>{"O motor Python encerrou com código 3.\nTraceback: sem dados\n"});
}

}  // namespace
}  // namespace research_session_test
