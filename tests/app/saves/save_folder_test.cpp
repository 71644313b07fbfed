// The save folder rule, the self-check table and the autosave test interval,
// each from an argument list the test gives.
#include "Ostvar/saves/save_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace save_folder_test {
namespace {

using ostvar::saves::FolderEnvironment;
using Args = std::vector<std::string>;

TEST(SaveFolderTest, TheFolderFollowsTheOptionThenTheSelfCheckThenTheDataFolder) {
  const FolderEnvironment env{"/tmp", 4242, std::string("/home/ana/.local/share/Ostvar-ptbr")};
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    Args args;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {{"ostvar"}, "/home/ana/.local/share/Ostvar-ptbr/Partidas"},
      {{"ostvar", "--save-directory", "/srv/saves"}, "/srv/saves"},
      {{"ostvar", "--save-directory", "/srv/a", "--save-directory", "/srv/b"}, "/srv/a"},
      {{"ostvar", "--save-directory", "rel/x"}, cwd + "/rel/x"},
      // The option as the last argument is ignored: the default rule.
      {{"ostvar", "--save-directory"}, "/home/ana/.local/share/Ostvar-ptbr/Partidas"},
      {{"ostvar", "--smoke-test", "--save-directory"}, "/tmp/ostvar-tests-4242"},
      {{"ostvar", "--save-smoke"}, "/tmp/ostvar-tests-4242"},
      {{"ostvar", "--save-smoke", "--save-directory", "/srv/s"}, "/srv/s"},
      // Not a self-check: an option must match exactly.
      {{"ostvar", "--save-smoke=1"}, "/home/ana/.local/share/Ostvar-ptbr/Partidas"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ostvar::saves::save_folder(c.args, env), c.folder) << ::testing::PrintToString(c.args);
  }
  const FolderEnvironment homeless{"/tmp", 7, std::nullopt};
  EXPECT_EQ(ostvar::saves::save_folder({"ostvar"}, homeless), std::nullopt);
  EXPECT_EQ(ostvar::saves::save_folder({"ostvar", "--menu-smoke"}, homeless), "/tmp/ostvar-tests-7");
}

TEST(SaveFolderTest, TheSystemEnvironmentNamesThePlayersDataFolder) {
  const auto env = ostvar::saves::current_environment();
  EXPECT_FALSE(env.temporary.empty());
  EXPECT_GT(env.process, 0);
  if (env.data_folder) {
    EXPECT_EQ(std::filesystem::path(*env.data_folder).filename(), "Ostvar-ptbr");
  }
}

TEST(SaveFolderTest, EachSelfCheckThatPlaysMakesADiagnosticRun) {
  ASSERT_EQ(ostvar::saves::kDiagnosticOptions.size(), 17u);
  for (const std::string& option : ostvar::saves::kDiagnosticOptions) {
    EXPECT_TRUE(ostvar::saves::diagnostic_run({"ostvar", "--data-dir", "/d", option})) << option;
  }
  EXPECT_FALSE(ostvar::saves::diagnostic_run({"ostvar"}));
  EXPECT_FALSE(ostvar::saves::diagnostic_run({"ostvar", "--smoke"}));
  EXPECT_FALSE(ostvar::saves::diagnostic_run({"ostvar", "--autosave-test-frames", "300"}));
  EXPECT_TRUE(ostvar::saves::menu_trace({"ostvar", "--ux-menu-trace"}));
  EXPECT_FALSE(ostvar::saves::menu_trace({"ostvar", "--save-smoke"}));
}

TEST(SaveFolderTest, TheAutosaveTestFramesComeOnlyFromAWholePositiveNumberOfADiagnosticRun) {
  struct Case {
    Args args;
    std::optional<std::uint64_t> frames;
  };
  const Case cases[] = {
      {{"o", "--autosave-smoke", "--autosave-test-frames", "300"}, 300},
      {{"o", "--autosave-smoke", "--autosave-test-frames", "+300"}, 300},
      {{"o", "--autosave-smoke", "--autosave-test-frames", "300", "--autosave-test-frames", "5"}, 300},
      {{"o", "--autosave-smoke", "--autosave-test-frames", "18446744073709551615"}, UINT64_MAX},
      {{"o", "--autosave-smoke", "--autosave-test-frames", "18446744073709551616"}, std::nullopt},
      {{"o", "--autosave-smoke", "--autosave-test-frames", "0"}, std::nullopt},
      {{"o", "--autosave-smoke", "--autosave-test-frames", "-5"}, std::nullopt},
      {{"o", "--autosave-smoke", "--autosave-test-frames", "trezentos"}, std::nullopt},
      {{"o", "--autosave-smoke", "--autosave-test-frames", "30x"}, std::nullopt},
      {{"o", "--autosave-smoke", "--autosave-test-frames", "+"}, std::nullopt},
      {{"o", "--autosave-smoke", "--autosave-test-frames", ""}, std::nullopt},
      {{"o", "--autosave-smoke", "--autosave-test-frames"}, std::nullopt},
      // Outside a diagnostic run the option is ignored.
      {{"o", "--autosave-test-frames", "300"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ostvar::saves::autosave_test_frames(c.args), c.frames) << ::testing::PrintToString(c.args);
  }
}

TEST(SaveFolderTest, SlotStemsNameFilesOfTheFolderOnly) {
  EXPECT_EQ(ostvar::saves::position_stem(1), "posicao-1");
  EXPECT_EQ(ostvar::saves::position_stem(10), "posicao-10");
  EXPECT_EQ(ostvar::saves::position_stem(0), "");
  EXPECT_EQ(ostvar::saves::position_stem(11), "");
  EXPECT_EQ(ostvar::saves::save_path("/s/Partidas", "rapido"), "/s/Partidas/rapido.ovs");
  for (const char* good : {"rapido", "posicao-3", "inicio-fase", "autosave", "..a"}) {
    EXPECT_TRUE(ostvar::saves::valid_stem(good)) << good;
  }
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "../x", "a/b", "a\\b", std::string("a\0b", 3), std::string(201, 'a')}) {
    EXPECT_FALSE(ostvar::saves::valid_stem(bad)) << bad;
  }
}

}  // namespace
}  // namespace save_folder_test
