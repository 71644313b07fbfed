// The saved-games check on the campaign CD the self-checks play, under a
// virtual display, with the desktop's Trash in a folder of the test (never
// the user's): twenty-three checks true, the window's picture beside the
// report, and nothing of the run left in the Trash. And the Trash clean-up
// alone: only regular files right in the Trash's files folder go, each with
// its information file.
#include "Ostvar/windows/self_checks/player_checks/save_manager_check.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace save_manager_check_test {
namespace {

namespace fs = std::filesystem;
using live_fixture::ImportedCd;
using ostvar::windows::ApplicationShell;
using ostvar::windows::ShellPlace;
using ostvar::windows::player_checks::remove_from_trash;
using ostvar::windows::player_checks::SaveManagerCheck;
using window_waits::run_until;

// XDG_DATA_HOME set for the test's life, restored after.
class DataHome {
 public:
  explicit DataHome(const fs::path& path) {
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    ::setenv("XDG_DATA_HOME", path.c_str(), 1);
  }
  ~DataHome() {
    if (old_) {
      ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

 private:
  std::optional<std::string> old_;
};

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    out.push_back(it->path());
  return out;
}

// Runs the saved-games check on the campaign CD with the data home at
// `share` and the saves in `saves`, until the check quits the application;
// returns the report it wrote (not an object when it wrote none), and how
// often the check quit.
struct CheckRun {
  nlohmann::json report;
  int quits = 0;
};

CheckRun run_check(const fs::path& share, const fs::path& report, const fs::path& saves) {
  ImportedCd& cd = ImportedCd::campaign();
  EXPECT_EQ(cd.error, "");
  const DataHome home(share);
  ostvar::settings::MemorySettingsStore store;
  ShellPlace place{{"ostvar", "--save-manager-smoke", report.string(), "--save-directory", saves.string()},
                   {(cd.dir.path() / "resources").string(), (cd.dir.path() / "data").string()},
                   "0.1.0",
                   "0123456789abcdef0123456789abcdef01234567"};
  live_fixture::DesktopDouble host;
  host.alerts_fail = true;
  ApplicationShell shell(std::move(place), &store);
  shell.set_desktop(&host);
  shell.start();
  CheckRun run;
  if (shell.live() == nullptr) {
    ADD_FAILURE() << "the application did not start its game";
    return run;
  }
  SaveManagerCheck check(shell, report.string());
  EXPECT_TRUE(check.start());
  EXPECT_TRUE(run_until([&] { return host.quits > 0; }));
  run.quits = host.quits;
  std::ifstream in(report);
  run.report = nlohmann::json::parse(in, nullptr, false);
  return run;
}

TEST(SaveManagerCheck, WalksTheSavedGamesWindowWithTwentyThreeChecksTrueAndEmptiesWhatItTrashed) {
  ov_test::TempDir dir;
  fs::create_directories(dir.path() / "share");
  const CheckRun run = run_check(dir.path() / "share", dir.path() / "saves.json", dir.path() / "Partidas");
  EXPECT_EQ(run.quits, 1);
  const nlohmann::json& written = run.report;
  ASSERT_TRUE(written.is_object());
  EXPECT_EQ(written["checks"].size(), 23u) << written.dump(2);
  for (const auto& [name, value] : written["checks"].items()) EXPECT_EQ(value, true) << name;
  EXPECT_EQ(written["passed"], true) << written.dump(2);
  EXPECT_EQ(written["info"]["trashItemsRemoved"].size(), 4u) << written["info"].dump(2);
  EXPECT_TRUE(written["info"]["trashItemsKept"].empty());
  // The Trash holds nothing of the run: no file, no information file.
  EXPECT_TRUE(entries(dir.path() / "share" / "Trash" / "files").empty());
  EXPECT_TRUE(entries(dir.path() / "share" / "Trash" / "info").empty());

  const fs::path png = dir.path() / "saves.png";
  const QImage picture(QString::fromStdString(png.string()));
  ASSERT_FALSE(picture.isNull());
  window_shots::keep(png.string(), "save-manager-check.png");
}

// A data home that is a regular file holds no Trash: the first move to it
// fails, and the check ends there with the window's reason instead of
// waiting for windows that never come; the saved game stays where it was.
TEST(SaveManagerCheck, ATrashThatCannotBeMadeEndsTheCheckWithWhyAndKeepsTheGame) {
  ov_test::TempDir dir;
  std::ofstream(dir.path() / "share") << "not a folder";
  const fs::path saves = dir.path() / "Partidas";
  const CheckRun run = run_check(dir.path() / "share", dir.path() / "saves.json", saves);
  const nlohmann::json& written = run.report;
  ASSERT_TRUE(written.is_object());
  EXPECT_EQ(written["passed"], false);
  const std::string error = written.value("error", "");
  EXPECT_EQ(error.find("Timed out"), std::string::npos) << error;
  EXPECT_NE(error.find("Não foi possível mover “posicao-2.ovs” para a Lixeira"), std::string::npos) << error;
  EXPECT_NE(error.find((dir.path() / "share").string()), std::string::npos) << error;
  EXPECT_TRUE(fs::is_regular_file(saves / "posicao-2.ovs")) << "the saved game stays";
}

TEST(SaveManagerCheck, TheTrashCleanUpRemovesOnlyRegularFilesRightInTheTrashsFilesFolder) {
  ov_test::TempDir dir;
  const fs::path trash = dir.path() / "Trash";
  fs::create_directories(trash / "files" / "pasta");
  fs::create_directories(trash / "info");
  fs::create_directories(dir.path() / "fora");
  const auto write = [](const fs::path& p) { std::ofstream(p) << "x"; };
  write(trash / "files" / "a.ovs");
  write(trash / "info" / "a.ovs.trashinfo");
  write(trash / "files" / "pasta" / "b.ovs");
  write(dir.path() / "fora" / "c.ovs");
  fs::create_symlink(dir.path() / "fora" / "c.ovs", trash / "files" / "link.ovs");

  struct Case {
    fs::path path;
    bool removed;
  };
  const std::vector<Case> cases = {
      {trash / "files" / "a.ovs", true},             // a file the run moved there
      {trash / "files" / "pasta" / "b.ovs", false},  // deeper than the files folder
      {trash / "files" / "pasta", false},            // a folder
      {trash / "files" / "link.ovs", false},         // a link
      {dir.path() / "fora" / "c.ovs", false},        // outside the Trash
      {trash / "files" / "gone.ovs", false},         // emptied already
  };
  std::vector<std::string> trashed;
  trashed.reserve(cases.size());
  for (const Case& c : cases) trashed.push_back(c.path.string());
  const auto cleaned = remove_from_trash(trash.string(), trashed);
  for (const Case& c : cases) {
    const bool removed =
        std::find(cleaned.removed.begin(), cleaned.removed.end(), c.path.string()) != cleaned.removed.end();
    const bool kept = std::find(cleaned.kept.begin(), cleaned.kept.end(), c.path.string()) != cleaned.kept.end();
    EXPECT_EQ(removed, c.removed) << c.path;
    EXPECT_NE(removed, kept) << c.path;
  }
  EXPECT_FALSE(fs::exists(trash / "info" / "a.ovs.trashinfo"));
  EXPECT_TRUE(fs::exists(trash / "files" / "pasta" / "b.ovs"));
  EXPECT_TRUE(fs::exists(dir.path() / "fora" / "c.ovs"));
  EXPECT_TRUE(fs::is_symlink(trash / "files" / "link.ovs"));
}

}  // namespace
}  // namespace save_manager_check_test
