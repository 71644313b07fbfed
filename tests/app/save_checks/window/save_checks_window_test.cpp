// The self-checks of saved games and of the legacy pause screen run whole
// in the preview edition's direct play on the imported synthetic campaign
// CD: each mode started as the launch schedules it, run to
// its report and its normal quit, the report's verdict and checks read back.
// Set OV_WINDOW_SHOTS to a folder to keep the captures for a person.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Ostvar/self_checks/check_names.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "common/sha256.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/imported_cd.hpp"
#include "tests/app/support/preview_desktop_double.hpp"

namespace save_checks_window_test {
namespace {

namespace fs = std::filesystem;
namespace names = ostvar::self_checks::check_names;
using Json = nlohmann::json;
using live_fixture::ImportedCd;

// A guard against a run that never quits; the modes' own waits end sooner.
constexpr int kGuardMs = 240000;

struct ModeRun {
  std::optional<Json> report;
  std::vector<std::string> alerts;
  bool quit = false;
  std::vector<std::string> saves_left;
};

// Runs ostvar-preview's start-up in this process with `mode_arguments`,
// until the mode asks the application to quit; reads the report at `report`.
ModeRun run_mode(const std::vector<std::string>& mode_arguments, const fs::path& report, const fs::path& saves) {
  ImportedCd& cd = ImportedCd::campaign();
  ModeRun run;
  if (!cd.error.empty()) {
    ADD_FAILURE() << cd.error;
    return run;
  }
  ov_test::TempDir root;
  ostvar::settings::MemorySettingsStore store;
  std::vector<std::string> arguments = {"ostvar-preview"};
  arguments.insert(arguments.end(), mode_arguments.begin(), mode_arguments.end());
  ostvar::windows::ShellPlace place{
      arguments, {(cd.dir.path() / "resources").string(), (cd.dir.path() / "data").string()}, "0.1", "abc"};
  live_fixture::DesktopDouble host(saves.string());
  live_fixture::PreviewDesktopDouble desktop;
  ostvar::windows::PreviewShell shell(std::move(place), root.path().string(), &store);
  shell.shell().set_desktop(&host);
  shell.set_desktop(&desktop);
  // The modes start as the launch schedules them (after 4 s of the game's
  // clock: the stage's first 120 frames, whatever the machine's speed).
  QEventLoop loop;
  host.quitting = [&] {
    run.quit = true;
    loop.quit();
  };
  shell.launch();
  QTimer::singleShot(kGuardMs, &loop, &QEventLoop::quit);
  loop.exec();
  host.quitting = nullptr;
  run.alerts = host.alerts;
  shell.shell().will_terminate();
  std::ifstream in(report);
  if (in) run.report = Json::parse(in, nullptr, false);
  std::error_code error;
  for (fs::directory_iterator it(saves, error), end; !error && it != end; it.increment(error)) {
    run.saves_left.push_back(it->path().filename().string());
  }
  return run;
}

// Every check of the mode's list is there and true.
template <std::size_t N>
void expect_checks(const Json& report, const std::array<std::string_view, N>& list) {
  ASSERT_TRUE(report.contains("checks")) << report.dump(2);
  for (const std::string_view name : list) {
    const std::string key(name);
    EXPECT_TRUE(report["checks"].contains(key) && report["checks"][key] == true) << key << "\n" << report.dump(2);
  }
  EXPECT_EQ(report["checks"].size(), N) << report["checks"].dump(2);
}

// The folder a person looks at the captures in, or none.
std::optional<fs::path> shots() {
  const char* folder = std::getenv("OV_WINDOW_SHOTS");
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return fs::path(folder);
}

void keep_capture(const fs::path& capture) {
  if (const auto folder = shots()) {
    std::error_code error;
    fs::copy_file(capture, *folder / capture.filename(), fs::copy_options::overwrite_existing, error);
  }
}

TEST(SaveChecksWindow, TheSaveSmokeSavesAndLoadsThroughTheGameMenu) {
  ov_test::TempDir dir;
  const fs::path report = dir.path() / "save.json";
  const ModeRun run = run_mode({"--save-smoke", report.string()}, report, dir.path() / "Partidas");
  ASSERT_TRUE(run.quit);
  ASSERT_TRUE(run.report && run.report->is_object());
  const Json& r = *run.report;
  EXPECT_EQ(r["passed"], true) << r.dump(2);
  expect_checks(r, names::kSave);
  EXPECT_EQ(r["checksPassed"], 10);
  EXPECT_EQ(r["checksTotal"], 10);
  EXPECT_FALSE(r.contains("error"));
  EXPECT_EQ(r["state"]["mission"], "MONDE01.ETA");
  EXPECT_FALSE(fs::exists(dir.path() / "save.png")) << "the save check takes no capture";
}

TEST(SaveChecksWindow, ThePauseSmokeWorksThePauseScreenItsOptionsAndItsLists) {
  ov_test::TempDir dir;
  const fs::path report = dir.path() / "pause.json";
  const ModeRun run = run_mode({"--pause-smoke", report.string()}, report, dir.path() / "Partidas");
  ASSERT_TRUE(run.quit);
  ASSERT_TRUE(run.report && run.report->is_object());
  const Json& r = *run.report;
  EXPECT_EQ(r["passed"], true) << r.dump(2);
  expect_checks(r, names::kPause);
  EXPECT_TRUE(fs::exists(dir.path() / "pause.pause.png"));
  EXPECT_TRUE(fs::exists(dir.path() / "pause.png"));
  keep_capture(dir.path() / "pause.pause.png");
  keep_capture(dir.path() / "pause.png");
}

TEST(SaveChecksWindow, TheSaveLoadSmokeLoadsAGivenGamePlaysItAndKeepsItsAlliances) {
  const char* ovtool = std::getenv("OSTVAR_TEST_OVTOOL");
  ASSERT_NE(ovtool, nullptr) << "OSTVAR_TEST_OVTOOL names the ovtool that makes the saved game";
  ImportedCd& cd = ImportedCd::campaign();
  ASSERT_EQ(cd.error, "");
  ov_test::TempDir dir;
  const fs::path game = dir.path() / "entrada.ovs";
  const std::string make = std::string(ovtool) + " live '" + (cd.dir.path() / "cd").string() +
                           "' --stage MONDE01.ETA --frames 60 --save-at 60 '" + game.string() + "' >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  const fs::path report = dir.path() / "load.json";
  const fs::path saves = dir.path() / "Partidas";
  const ModeRun run =
      run_mode({"--save-load-smoke", game.string(), report.string(), "--save-load-seconds", "4"}, report, saves);
  ASSERT_TRUE(run.quit);
  ASSERT_TRUE(run.report && run.report->is_object());
  const Json& r = *run.report;
  EXPECT_EQ(r["passed"], true) << r.dump(2);
  expect_checks(r, names::kSaveLoad);
  EXPECT_EQ(r["info"]["save"], "entrada.ovs");
  EXPECT_EQ(r["info"]["playSeconds"], 4);
  EXPECT_GT(r["info"]["inputsSent"].get<int>(), 0);
  for (const std::string& name : run.saves_left) {
    EXPECT_EQ(name.rfind("entrada-smoke", 0), std::string::npos) << "the copied slot outlived the run: " << name;
  }
  EXPECT_TRUE(fs::exists(dir.path() / "load.loaded.png"));
  EXPECT_TRUE(fs::exists(dir.path() / "load.png"));
  keep_capture(dir.path() / "load.loaded.png");
  keep_capture(dir.path() / "load.png");
}

// A companion that is not there is named; a folder or a pipe at its name is
// never opened, and the error says what stands there.
TEST(SaveChecksWindow, TheSaveLoadSmokeWithoutTheViewCompanionLoadsNothing) {
  ov_test::TempDir dir;
  const fs::path game = dir.path() / "sem-vista.ovs";
  std::ofstream(game) << "not a saved game";
  const std::string text = "not a saved game";
  const fs::path companion =
      game.string() + "." +
      ov_common::sha256::hex_of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) + ".view";
  const struct {
    std::function<void()> make;
    std::string error;
  } cases[] = {
      {[] {}, "Presentation companion missing: " + companion.filename().string()},
      {[&] { fs::create_directory(companion); },
       "Copy into the smoke slots: " + companion.string() +
           ": é uma pasta, não o arquivo de apresentação da partida; não foi aberto"},
      {[&] { ASSERT_EQ(::mkfifo(companion.c_str(), 0600), 0); },
       "Copy into the smoke slots: " + companion.string() +
           ": é um pipe nomeado, não o arquivo de apresentação da partida; não foi aberto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    fs::remove(companion);
    c.make();
    const fs::path report = dir.path() / "load.json";
    fs::remove(report);
    const ModeRun run =
        run_mode({"--save-load-smoke", game.string(), report.string()}, report, dir.path() / "Partidas");
    ASSERT_TRUE(run.quit);
    ASSERT_TRUE(run.report && run.report->is_object());
    const Json& r = *run.report;
    EXPECT_EQ(r["passed"], false);
    EXPECT_EQ(r["error"], c.error);
    EXPECT_TRUE(run.saves_left.empty() ||
                std::find(run.saves_left.begin(), run.saves_left.end(), "entrada-smoke.ovs") == run.saves_left.end());
  }
}

TEST(SaveChecksWindow, TheAutosaveSmokeTakesThreeAutosavesAtTheTestInterval) {
  ov_test::TempDir dir;
  const fs::path report = dir.path() / "autosave.json";
  // The mode starts after 4 s of the game's clock, about 120 frames into
  // the stage: the first periodic autosave, at frame 150, cannot come before
  // it and find the slot no longer empty.
  const ModeRun run =
      run_mode({"--autosave-smoke", report.string(), "--autosave-test-frames", "150"}, report, dir.path() / "Partidas");
  ASSERT_TRUE(run.quit);
  ASSERT_TRUE(run.report && run.report->is_object());
  const Json& r = *run.report;
  EXPECT_EQ(r["passed"], true) << r.dump(2);
  expect_checks(r, names::kAutosave);
  EXPECT_EQ(r["autosave"]["intervalFrames"], 150);
  EXPECT_GE(r["autosave"]["frames"].size(), 3u);
}

TEST(SaveChecksWindow, TheMenuTraceMeasuresThePauseScreenAndTheSaveList) {
  ov_test::TempDir dir;
  const fs::path report = dir.path() / "trace.json";
  const ModeRun run = run_mode({"--ux-menu-trace", report.string()}, report, dir.path() / "Partidas");
  ASSERT_TRUE(run.quit);
  ASSERT_TRUE(run.report && run.report->is_object());
  const Json& r = *run.report;
  EXPECT_FALSE(r.contains("error")) << r.dump(2);
  EXPECT_FALSE(r.contains("passed"));
  for (const char* key : {"pauseIdle", "pauseMoving", "save"}) ASSERT_TRUE(r.contains(key)) << key << r.dump(2);
  EXPECT_GT(r["pauseIdle"]["presented"].get<int>(), 0);
  EXPECT_GT(r["pauseMoving"]["movesSent"].get<int>(), 0);
  EXPECT_GT(r["save"]["clickToResumedMs"].get<double>(), 0);
  // Return in the save list saved the game.
  EXPECT_FALSE(r["save"]["saveTrace"].empty()) << r.dump(2);
}

}  // namespace
}  // namespace save_checks_window_test
