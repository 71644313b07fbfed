// The demo's campaign ends in the window as the game ends one: Enter on the
// last stage's result screen opens the campaign's end screen, whose end
// movie ("FIM") plays over the game view picture by picture for as long as
// it lasts, and only then does the main menu open again. The demo CD here
// is the player's demo with its first stage won at once and no stage after
// it, so that the first result screen is the campaign's last.
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/import/cd_source.hpp"
#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/windows/live_window.hpp"
#include "bridge/live_session.hpp"
#include "common/front_end_screens.hpp"
#include "support/temp_dir.hpp"
#include "testkit/demo_cd.hpp"
#include "testkit/demo_movies.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/import_cd.hpp"
#include "testkit/synthetic_cd.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace demo_end_movie_window_test {
namespace {

namespace fs = std::filesystem;
using ostvar::windows::LiveWindow;
using ostvar::windows::LiveWindowOptions;
using ov_common::FrontEndScreen;
using window_waits::command;
using window_waits::press_enter;
using window_waits::run_until;
using window_waits::screen_of;
using window_waits::Snapshot;
using window_waits::wait_for_screen;

// The demo CD, its first stage won at its first tick and its other stages
// left out, imported as a player's CD is.
struct ShortDemo {
  ov_test::TempDir dir;
  std::string data;
  std::string manifest;
  ShortDemo() {
    const fs::path cd = dir.path() / "cd";
    std::vector<std::string> written;
    std::string error;
    if (!ov_test::write_demo_cd(cd, written, error)) {
      ADD_FAILURE() << error;
      return;
    }
    const std::vector<std::uint8_t> won = ov_test::won_stage().bytes();
    std::ofstream(cd / "WORLD/MONDE01.ETA", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(won.data()), static_cast<std::streamsize>(won.size()));
    fs::remove(cd / "WORLD/MONDE02.ETA");
    fs::remove(cd / "WORLD/MONDE03.ETA");
    const fs::path resources = dir.path() / "resources";
    if (const std::string e = ov_test::import_cd::write_import_set(cd, resources, ov_test::import_cd::every_file(cd),
                                                                   ov_test::CdStages::none);
        !e.empty()) {
      ADD_FAILURE() << e;
      return;
    }
    manifest = (resources / ostvar::import::kManifestName).string();
    auto source = ostvar::import::FolderSource::open(cd.string());
    if (!source.has_value() ||
        !ostvar::import::install(manifest, resources.string(), **source, (dir.path() / "data").string())) {
      ADD_FAILURE() << "the demo CD cannot be imported";
      return;
    }
    data = ostvar::import::installed_folder((dir.path() / "data").string());
  }
};

TEST(DemoEndMovieWindow, EnterOnTheLastResultPlaysTheEndMovieToItsEndBeforeTheMainMenu) {
  const ShortDemo demo;
  ASSERT_FALSE(demo.data.empty());
  const ov_test::TempDir saves;
  LiveWindowOptions o;
  o.setup = live_fixture::setup_for(demo.data);
  o.setup.manifest_path = demo.manifest;
  o.setup.save_folder = (saves.path() / "Partidas").string();
  o.setup.source_commit = "test-commit";
  o.setup.player_edition = false;
  o.setup.selection = {"MENU", 1};
  LiveWindow window(std::move(o));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // The main menu, the new game's menu, the briefing, the stage: won at its
  // first tick, its result screen opens.
  const Snapshot reset = command(window, "live-reset");
  ASSERT_TRUE(reset["live_stop"].is_null()) << reset["live_stop"].dump();
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::MainMenu));
  press_enter(window);
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::CampaignMenu));
  press_enter(window);
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::Briefing));
  window.continue_button()->click();
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::StageResult));
  EXPECT_EQ(window.movie_player().pictures_presented(), 0);

  // Enter: with no stage after this one the campaign ends; its end movie
  // plays over the game view, and the main menu opens once it is over.
  press_enter(window);
  ASSERT_TRUE(run_until([&] {
    return window.movie_player().showing() || screen_of(window) == ov_common::screen_number(FrontEndScreen::MainMenu);
  }));
  EXPECT_TRUE(window.movie_player().showing()) << "the main menu opened with no movie";
  ASSERT_TRUE(run_until([&] { return window.movie_player().pictures_presented() >= 1; }));
  window_shots::take(window, "demo_end_movie");
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::MainMenu));
  const int pictures = window.movie_player().pictures_presented();
  const Snapshot after = command(window, "live-status");
  EXPECT_EQ(after["movie_status"], "Filme original concluído");
  const std::string path = after["movie_path"].get<std::string>();
  EXPECT_EQ(path.substr(path.size() - std::string(ov_test::kCampaignEndMovie).size()), ov_test::kCampaignEndMovie);
  EXPECT_FALSE(after.value("movie_active", true));
  // Every picture is decoded in order and only the newest of a tick shown:
  // a busy machine may show fewer than the movie holds, never more, and a
  // movie that plays for its length shows most of them.
  EXPECT_LE(pictures, ov_test::kDemoEndPictures);
  EXPECT_GE(pictures, ov_test::kDemoEndPictures / 2) << pictures << " pictures of " << ov_test::kDemoEndPictures;
}

}  // namespace
}  // namespace demo_end_movie_window_test
