// The save folder rule over what the command line's reader took, the way
// from a typed line to the live game's folder and autosave schedule, and the
// slot stems.
#include "Ostvar/saves/save_folder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/game/command_line_saves.hpp"
#include "Ostvar/game/stepped_game.hpp"
#include "Ostvar/self_checks/command_line.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/imported_cd.hpp"
#include "tests/app/support/live_fixture.hpp"

namespace save_folder_test {
namespace {

using ostvar::saves::CommandLineSaves;
using ostvar::saves::FolderEnvironment;
using ostvar::self_checks::Program;

// The cases walk the precedence: a typed directory wins, with or without the self-check flag, then
// a self-check gets a folder of its own named after the process, and an ordinary run falls back to
// Partidas in the data folder.
TEST(SaveFolderTest, TheFolderFollowsTheOptionThenTheSelfCheckThenTheDataFolder) {
  const FolderEnvironment env{"/tmp", 4242, std::string("/home/ana/.local/share/Ostvar-ptbr")};
  // A relative directory resolves against the working folder of the test run, so that expectation
  // is built here: run from /w, rel/x gives /w/rel/x.
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::optional<std::string> directory;
    bool diagnostic;
    std::optional<std::string> folder;
  };
  // Folders are compared as strings, so the spelling matters too: /srv/a/../b/ must come back with
  // the dot-dot folded and the trailing slash kept.
  const Case cases[] = {
      {std::nullopt, false, "/home/ana/.local/share/Ostvar-ptbr/Partidas"},
      {"/srv/saves", false, "/srv/saves"},
      {"rel/x", false, cwd + "/rel/x"},
      {"/srv/a/../b/", false, "/srv/b/"},
      {std::nullopt, true, "/tmp/ostvar-tests-4242"},
      {"/srv/s", true, "/srv/s"},
  };
  for (const Case& c : cases) {
    CommandLineSaves line;
    line.directory = c.directory;
    line.diagnostic = c.diagnostic;
    EXPECT_EQ(ostvar::saves::save_folder(line, env), c.folder) << c.directory.value_or("(none)") << c.diagnostic;
  }
  // With no data folder and no option there is nowhere to save, which is no folder and not an
  // empty path. The self-check folder needs just the temporary folder and the process number, so
  // it still resolves.
  const FolderEnvironment homeless{"/tmp", 7, std::nullopt};
  EXPECT_EQ(ostvar::saves::save_folder(CommandLineSaves{}, homeless), std::nullopt);
  CommandLineSaves check;
  check.diagnostic = true;
  EXPECT_EQ(ostvar::saves::save_folder(check, homeless), "/tmp/ostvar-tests-7");
}

// The folder, the self-check run and the autosave interval a live game
// takes are the ones the command line's reader took from the words given.
TEST(SaveFolderTest, TheLiveGameTakesTheValuesTheCommandLinesReaderTook) {
  // The games below are set up from this shared import, so a failed import ends the test here with
  // its own message.
  ASSERT_EQ(live_fixture::ImportedCd::shared().error, "");
  const ov_test::TempDir dir;
  const std::string saves = (dir.path() / "minhas partidas").string();
  const std::string report = (dir.path() / "r.json").string();
  const std::string temporary = ostvar::saves::current_environment().temporary;
  // The process number changes with the run, so the expected self-check folder is put together
  // from the same environment call.
  const std::string own = (std::filesystem::path(temporary) /
                           ("ostvar-tests-" + std::to_string(ostvar::saves::current_environment().process)))
                              .string();
  struct Case {
    Program program;
    std::vector<std::string> words;
    std::string folder;
    bool diagnostic;
    bool menu_trace;
    std::uint64_t autosave_frames;  // 0: none from the line
  };
  // The first case gives both an option and a self-check, so the folder comes from the option
  // while the diagnostic flag stays true.
  const Case cases[] = {
      {Program::preview,
       {"ostvar-preview", "--autosave-smoke", report, "--autosave-test-frames", "150", "--save-directory", saves},
       saves,
       true,
       false,
       150},
      {Program::preview, {"ostvar-preview", "--ux-menu-trace", report}, own, true, true, 0},
      {Program::game, {"ostvar", "--save-manager-smoke", report}, own, true, false, 0},
      {Program::game, {"ostvar", "--play", "--save-directory", saves}, saves, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1]);
    const auto line = ostvar::self_checks::read_command_line(c.program, c.words);
    // A refused line carries no values worth comparing, so the test stops here and shows the
    // refusal.
    ASSERT_EQ(line.ask, ostvar::self_checks::CommandLine::Ask::run) << line.refusal;
    const CommandLineSaves taken = ostvar::game::command_line_saves(c.program, line);
    EXPECT_EQ(taken.menu_trace, c.menu_trace);
    auto setup = live_fixture::setup_for(live_fixture::ImportedCd::shared().installed);
    setup.with_parts = true;
    setup.command_line = taken;
    ostvar::game::SteppedGame stepped(std::move(setup));
    EXPECT_EQ(stepped.session().save_folder(), c.folder);
    EXPECT_EQ(stepped.session().diagnostic(), c.diagnostic);
    // The next line goes through this pointer, hence the assertion. An interval of 0 is what the
    // schedule reports when the line set none.
    ASSERT_NE(stepped.game().saves(), nullptr);
    EXPECT_EQ(stepped.game().saves()->autosaves().schedule().interval_frames(), c.autosave_frames);
  }
}

TEST(SaveFolderTest, TheSystemEnvironmentNamesThePlayersDataFolder) {
  const auto env = ostvar::saves::current_environment();
  EXPECT_FALSE(env.temporary.empty());
  EXPECT_GT(env.process, 0);
  // An account may have no data folder, which is a valid result, so the name is checked just when
  // there is one.
  if (env.data_folder) {
    EXPECT_EQ(std::filesystem::path(*env.data_folder).filename(), "Ostvar-ptbr");
  }
}

// Positions run from 1 to 10, and a number outside that range gives an empty stem, which
// valid_stem refuses below.
TEST(SaveFolderTest, SlotStemsNameFilesOfTheFolderOnly) {
  EXPECT_EQ(ostvar::saves::position_stem(1), "posicao-1");
  EXPECT_EQ(ostvar::saves::position_stem(10), "posicao-10");
  EXPECT_EQ(ostvar::saves::position_stem(0), "");
  EXPECT_EQ(ostvar::saves::position_stem(11), "");
  EXPECT_EQ(ostvar::saves::save_path("/s/Partidas", "rapido"), "/s/Partidas/rapido.ovs");
  // The stem ..a passes because the dots matter only when they are the whole name.
  for (const char* good : {"rapido", "posicao-3", "inicio-fase", "autosave", "..a"}) {
    EXPECT_TRUE(ostvar::saves::valid_stem(good)) << good;
  }
  // These are std::string values because a plain C string would end at the embedded zero and be
  // tested as a, a different stem.
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "../x", "a/b", "a\\b", std::string("a\0b", 3), std::string(201, 'a')}) {
    EXPECT_FALSE(ostvar::saves::valid_stem(bad)) << bad;
  }
}

}  // namespace
}  // namespace save_folder_test
