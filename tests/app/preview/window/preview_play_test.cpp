// The preview edition's direct play on an imported synthetic CD: the game at
// the legacy main menu at difficulty normal whatever the stored one, the
// research window made but hidden, the preview menus over the game window,
// and "Inspecionar" bringing the research window up; without imported data,
// the first-use window in place of the game, then the game once imported.
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Ostvar/import/cd_source.hpp"
#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/import/verified_import.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "Ostvar/windows/import_window.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "Ostvar/windows/preview/research_window.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/imported_cd.hpp"
#include "tests/app/support/preview_desktop_double.hpp"

namespace preview_play_test {
namespace {

using live_fixture::ImportedCd;
using ostvar::windows::LiveWindowOptions;
using ostvar::windows::PreviewShell;
using ostvar::windows::ShellPlace;

TEST(PreviewPlay, DirectPlayStartsTheMainMenuAtNormalDifficultyWithTheResearchWindowHidden) {
  ImportedCd& cd = ImportedCd::front_end();
  ASSERT_EQ(cd.error, "");
  ov_test::TempDir root;
  ov_test::TempDir saves;
  ostvar::settings::MemorySettingsStore store;
  ostvar::settings::store_difficulty(store, ostvar::settings::Difficulty::hard);
  ShellPlace place{
      {"ostvar-preview"}, {(cd.dir.path() / "resources").string(), (cd.dir.path() / "data").string()}, "0.1", "abc"};
  live_fixture::DesktopDouble host((saves.path() / "Partidas").string());
  live_fixture::PreviewDesktopDouble desktop;
  PreviewShell shell(std::move(place), root.path().string(), &store);
  shell.shell().set_desktop(&host);
  shell.set_desktop(&desktop);
  const std::vector<std::string>& alerts = host.alerts;
  std::vector<ostvar::session::CampaignSelection> started;
  host.adjust = [&](LiveWindowOptions& o) { started.push_back(o.setup.selection); };
  const std::vector<std::string>& refused = desktop.refused;
  shell.launch();

  EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : alerts[0]);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].mission, "MENU");
  EXPECT_EQ(started[0].difficulty, 1u);
  ASSERT_NE(shell.shell().live(), nullptr);
  EXPECT_FALSE(shell.shell().live()->player_edition());
  EXPECT_FALSE(shell.research()->isVisible());
  EXPECT_TRUE(refused.empty());

  // The game window carries the preview menus.
  std::vector<std::string> titles;
  for (const QAction* menu : shell.shell().live()->menuBar()->actions()) titles.push_back(menu->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Ostvar-ptbr", "Editar", "Jogo", "Música do CD", "Janela"}));

  if (const char* shots = std::getenv("OV_WINDOW_SHOTS"); shots != nullptr && *shots != '\0') {
    // A picture for a person, once the game answered a command.
    QEventLoop loop;
    shell.shell().live()->perform(ostvar::session::Command::pause,
                                  [&](const ostvar::session::LiveSnapshot&) { loop.quit(); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);  // the guard against a game that never answers
    loop.exec();
    shell.shell().live()->grab().save(QString::fromUtf8(shots) + QStringLiteral("/preview_game_window.png"));
  }
  // "Inspecionar": the research window comes up over the game.
  shell.show_inspector();
  EXPECT_TRUE(shell.research()->isVisible());
  // "Menu original" starts a new game at the main menu, normal again.
  shell.show_original_menu();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].mission, "MENU");
  EXPECT_EQ(started[1].difficulty, 1u);
}

TEST(PreviewPlay, WithoutImportedDataTheFirstUseWindowShowsAndTheGameStartsOnceImported) {
  ImportedCd& cd = ImportedCd::front_end();
  ASSERT_EQ(cd.error, "");
  ov_test::TempDir root;
  ov_test::TempDir data;  // no "Dados" in it
  ov_test::TempDir saves;
  ostvar::settings::MemorySettingsStore store;
  const std::string resources = (cd.dir.path() / "resources").string();
  ShellPlace place{{"ostvar-preview"}, {resources, data.str()}, "0.1", "abc"};
  live_fixture::DesktopDouble host((saves.path() / "Partidas").string());
  live_fixture::PreviewDesktopDouble desktop;
  PreviewShell shell(std::move(place), root.path().string(), &store);
  shell.shell().set_desktop(&host);
  shell.set_desktop(&desktop);
  std::vector<ostvar::session::CampaignSelection> started;
  host.adjust = [&](LiveWindowOptions& o) { started.push_back(o.setup.selection); };
  shell.launch();

  // The welcome window, not an alert asking to report a problem.
  EXPECT_TRUE(host.alerts.empty()) << (host.alerts.empty() ? "" : host.alerts[0]);
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(shell.shell().live(), nullptr);
  ostvar::windows::ImportWindow* welcome = shell.shell().import_window();
  ASSERT_NE(welcome, nullptr);
  EXPECT_TRUE(welcome->isVisible());
  EXPECT_FALSE(shell.research()->isVisible());

  // The CD imported as the window imports it: play starts as the launch asked.
  auto source = ostvar::import::FolderSource::open((cd.dir.path() / "cd").string());
  ASSERT_TRUE(source.has_value());
  auto report = ostvar::import::install(cd.manifest, resources, **source, data.str());
  ASSERT_TRUE(report.has_value());
  ASSERT_TRUE(welcome->finished);
  welcome->finished(*report);
  EXPECT_TRUE(host.alerts.empty()) << (host.alerts.empty() ? "" : host.alerts[0]);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].mission, "MENU");
  EXPECT_EQ(started[0].difficulty, 1u);
  EXPECT_NE(shell.shell().live(), nullptr);
}

}  // namespace
}  // namespace preview_play_test
