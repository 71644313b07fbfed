// The first-use check's parts that need no CD image: a run missing one of
// its three files ends at once with nothing shown, the staging folders it
// counts, and the texts it reads from an alert. (The whole run, on a raw
// image of the legacy size, is the player_self_checks ctest.)
#include "Ostvar/windows/self_checks/player_checks/first_use_check.hpp"

#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace first_use_check_test {
namespace {

namespace fs = std::filesystem;
using ostvar::windows::ApplicationShell;
using ostvar::windows::ShellPlace;
using ostvar::windows::player_checks::FirstUseCheck;
using window_waits::run_until;

// Each row leaves one file out: the first the image, the second the cue sheet. The third names
// --first-use-wrong as the last argument with no value after it, which must count as missing too.
TEST(FirstUseCheck, AMissingFileEndsTheRunAtOnceWithNothingShown) {
  const std::vector<std::vector<std::string>> cases = {
      {"--first-use-cue", "x.cue", "--first-use-wrong", "x.txt"},
      {"--first-use-image", "x.bin", "--first-use-wrong", "x.txt"},
      {"--first-use-image", "x.bin", "--first-use-cue", "x.cue", "--first-use-wrong"},
  };
  for (const auto& options : cases) {
    ov_test::TempDir dir;
    const fs::path report = dir.path() / "first.json";
    std::vector<std::string> arguments = {"ostvar", "--first-use-smoke", report.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ostvar::settings::MemorySettingsStore store;
    ShellPlace place{
        arguments, {(dir.path() / "resources").string(), (dir.path() / "data").string()}, "0.1.0", "c0ffee"};
    live_fixture::DesktopDouble host;
    ApplicationShell shell(std::move(place), &store);
    shell.set_desktop(&host);
    // A reference, so the waiting condition below sees the double's counter as it changes.
    int& quits = host.quits;
    FirstUseCheck check(shell, report.string());
    check.start();
    // The run ends by asking the desktop to quit, so the counter is the sign to wait for. The
    // checks after it rely on the report being written by then.
    ASSERT_TRUE(run_until([&] { return quits > 0; }));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(shell.import_window(), nullptr);
    EXPECT_EQ(shell.live(), nullptr);
    std::ifstream in(report);
    // With exceptions turned off, a missing or broken report parses to a discarded value, and the
    // is_object check stops the test instead of an exception.
    const nlohmann::json written = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(written.is_object());
    // The same sentence is expected whichever file is missing: it names the three options
    // together.
    EXPECT_EQ(written["error"], "--first-use-image, --first-use-cue and --first-use-wrong are required");
    EXPECT_EQ(written["passed"], false);
    // No check has run, and the report still says passed is false: an empty list of checks does
    // not count as a success.
    EXPECT_EQ(written["checksTotal"], 0);
    EXPECT_TRUE(written["checks"].empty());
    EXPECT_TRUE(written["info"].empty());
    EXPECT_EQ(written["edition"], "player");
    // The picture would stand beside the report under the same stem, first.json giving first.png.
    EXPECT_FALSE(fs::exists(dir.path() / "first.png"));
  }
}

TEST(FirstUseCheck, CountsOnlyTheImportsStagingFolders) {
  ov_test::TempDir dir;
  fs::create_directories(dir.path() / "Dados.importando-A");
  fs::create_directories(dir.path() / "Dados");
  // A plain file with the staging name is expected in the result as well, so the match goes by
  // name and not by kind. "Dados" without the suffix and "outro" stay out.
  std::ofstream(dir.path() / "Dados.importando-B") << "x";
  std::ofstream(dir.path() / "outro") << "x";
  std::vector<std::string> found = ostvar::windows::player_checks::staging_folders(dir.path().string());
  // A directory listing comes in no fixed order, so the names are sorted before they are compared.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"Dados.importando-A", "Dados.importando-B"}));
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ostvar::windows::player_checks::staging_folders((dir.path() / "none").string()).empty());
}

TEST(FirstUseCheck, ReadsAnAlertsTextsInOrder) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Ostvar"), QStringLiteral("Importar o CD novamente?"));
  box.setInformativeText(QStringLiteral("Os dados atuais são substituídos."));
  const std::vector<std::string> texts = ostvar::windows::player_checks::widget_texts(box);
  // Gives a text's position, or texts.size() when it is absent. The two assertions below therefore
  // check presence, and the last comparison checks the order.
  const auto at = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) - texts.begin(); };
  ASSERT_LT(at("Importar o CD novamente?"), static_cast<std::ptrdiff_t>(texts.size()));
  ASSERT_LT(at("Os dados atuais são substituídos."), static_cast<std::ptrdiff_t>(texts.size()));
  EXPECT_LT(at("Importar o CD novamente?"), at("Os dados atuais são substituídos."));

  QWidget plain;
  // The field is a child of the plain widget and is deleted with it. What is typed in a field
  // counts as a text, and the one-entry list expected below leaves no room for anything else, such
  // as an empty title.
  auto* field = new QLineEdit(QStringLiteral("nome"), &plain);
  (void)field;
  EXPECT_EQ(ostvar::windows::player_checks::widget_texts(plain), std::vector<std::string>{"nome"});
}

}  // namespace
}  // namespace first_use_check_test
