// The player edition's own check on the campaign CD the self-checks play,
// under a virtual display: from the legacy main menu through the menus, the
// options screen and the walk into the first stage, twenty checks true, the
// game window's picture beside the report and one quit (the picture is
// kept for a person to look at when OV_WINDOW_SHOTS names a folder).
#include "Ostvar/windows/self_checks/player_checks/player_check.hpp"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Ostvar/platform/game_view.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace player_check_test {
namespace {

namespace fs = std::filesystem;
using live_fixture::ImportedCd;
using ostvar::windows::ApplicationShell;
using ostvar::windows::LiveWindowOptions;
using ostvar::windows::ShellPlace;
using window_waits::run_until;

TEST(PlayerCheck, WalksFromTheMainMenuIntoTheFirstStageWithTwentyChecksTrue) {
  ImportedCd& cd = ImportedCd::campaign();
  ASSERT_EQ(cd.error, "");
  ov_test::TempDir dir;
  const fs::path report = dir.path() / "player.json";
  ostvar::settings::MemorySettingsStore store;
  ShellPlace place{{"ostvar", "--player-smoke", report.string()},
                   {(cd.dir.path() / "resources").string(), (cd.dir.path() / "data").string()},
                   "0.1.0",
                   "0123456789abcdef0123456789abcdef01234567"};
  live_fixture::DesktopDouble host((dir.path() / "Partidas").string());
  host.alerts_fail = true;
  ApplicationShell shell(std::move(place), &store);
  shell.set_desktop(&host);
  int& quits = host.quits;
  shell.start();
  ASSERT_NE(shell.live(), nullptr);

  ostvar::windows::player_checks::PlayerCheck check(shell, report.string());
  ASSERT_TRUE(check.start());
  ASSERT_TRUE(run_until([&] { return quits > 0; }));
  EXPECT_EQ(quits, 1);

  std::ifstream in(report);
  const nlohmann::json written = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(written.is_object());
  EXPECT_EQ(written["checks"].size(), 20u) << written.dump(2);
  for (const auto& [name, value] : written["checks"].items()) EXPECT_EQ(value, true) << name;
  EXPECT_EQ(written["passed"], true) << written.dump(2);
  EXPECT_EQ(written["edition"], "player");
  EXPECT_EQ(written["commit"], "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(written["state"]["mission"], "MONDE01.ETA");
  EXPECT_FALSE(written.contains("error"));

  const QImage picture(QString::fromStdString((dir.path() / "player.png").string()));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), 2 * shell.live()->width());
  EXPECT_EQ(picture.height(), 2 * shell.live()->height());
  // The game view's place shows the game's picture, not an empty view:
  // the run paused the game before the capture.
  const ostvar::platform::GameView& view = shell.live()->view();
  const QPoint corner = view.mapTo(shell.live(), QPoint(0, 0)) * 2;
  const QImage area = picture.copy(QRect(corner, view.size() * 2)).convertToFormat(QImage::Format_RGB32);
  std::int64_t lit = 0;
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) lit += (area.pixel(x, y) & 0xffffffu) != 0 ? 1 : 0;
  }
  EXPECT_GT(lit, static_cast<std::int64_t>(area.width()) * area.height() / 4) << "the game's place is dark";
  window_shots::keep((dir.path() / "player.png").string(), "player-check.png");
}

TEST(PlayerCheck, WithoutAGameWindowNothingStarts) {
  ImportedCd& cd = ImportedCd::campaign();
  ASSERT_EQ(cd.error, "");
  ov_test::TempDir dir;
  ostvar::settings::MemorySettingsStore store;
  ShellPlace place{{"ostvar"}, {(cd.dir.path() / "resources").string(), (dir.path() / "empty").string()}, "0.1.0", ""};
  ApplicationShell shell(std::move(place), &store);
  ostvar::windows::player_checks::PlayerCheck check(shell, (dir.path() / "r.json").string());
  EXPECT_FALSE(check.start());
  EXPECT_FALSE(fs::exists(dir.path() / "r.json"));
}

}  // namespace
}  // namespace player_check_test
