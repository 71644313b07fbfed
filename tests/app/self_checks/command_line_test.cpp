// The self-check and benchmark options checked before anything starts: an
// option without its value, a report path that names no file or that its
// own picture would overwrite, and a quit fraction of no plain form.
#include "Ostvar/self_checks/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace command_line_test {

namespace {

using namespace ostvar::self_checks;

TEST(SelfCheckCommandLine, AnOptionWithoutItsValueOrWithAnUnusableReportIsRefused) {
  struct Case {
    std::vector<std::string> arguments;  // after the program
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--data-dir", ""}, std::nullopt},  // not a check's (its own refusal is the program's)
      {{"--player-smoke", "/tmp/run.json"}, std::nullopt},
      {{"--player-smoke", ""}, "--player-smoke needs its report file (REPORT.json)"},
      {{"--player-smoke"}, "--player-smoke needs its report file (REPORT.json)"},
      {{"--data-dir", "d", "--native-benchmark"}, "--native-benchmark needs its report file (REPORT.json)"},
      {{"--smoke-test", ""}, "--smoke-test needs its report file (REPORT.json)"},
      {{"--save-load-smoke", "game.ovs"},
       "--save-load-smoke needs a saved game and its report file (GAME.ovs REPORT.json)"},
      {{"--save-load-smoke", "", "run.json"},
       "--save-load-smoke needs a saved game and its report file (GAME.ovs REPORT.json)"},
      {{"--save-load-smoke", "game.ovs", "run.json"}, std::nullopt},
      {{"--player-smoke", "x.png"},
       "--player-smoke x.png: its picture would be written over it (a report is named as REPORT.json, its picture "
       "REPORT.png)"},
      {{"--save-load-smoke", "game.ovs", "/tmp/run.png"},
       "--save-load-smoke /tmp/run.png: its picture would be written over it (a report is named as REPORT.json, its "
       "picture REPORT.png)"},
      {{"--menu-smoke", "/tmp/reports/"}, "--menu-smoke /tmp/reports/: names a folder, not a report file"},
      {{"--native-horizon", "."}, "--native-horizon .: names a folder, not a report file"},
      {{"--test-b-session", "out/"}, "--test-b-session out/: names a folder, not a report file"},
      {{"--native-benchmark", "b.json", "--benchmark-seconds"},
       "--benchmark-seconds needs the seconds to measure (60 to 180)"},
      {{"--native-benchmark", "b.json", "--game-fps", ""}, "--game-fps needs the game's frame rate (0 to 120)"},
      {{"--save-smoke", "s.json", "--screenshot", ""}, "--screenshot needs its picture file (WINDOW.png)"},
      {{"--first-use-smoke", "f.json", "--first-use-image"}, "--first-use-image needs the CD image (CD.BIN)"},
      {{"--import-from", "CD.BIN", "--first-use-quit-at", "0.5"}, std::nullopt},
      {{"--import-from", "CD.BIN", "--first-use-quit-at", "1"}, std::nullopt},
      {{"--import-from", "CD.BIN", "--first-use-quit-at", ""},
       "--first-use-quit-at needs a fraction from 0 to 1 (as 0.5)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"ostvar"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(refused_arguments(arguments), c.refusal) << (c.arguments.empty() ? "" : c.arguments.front());
  }
}

TEST(SelfCheckCommandLine, TheQuitFractionIsAPlainDecimalFromZeroToOne) {
  for (const char* text : {"NaN", "nan", "inf", "-inf", "0,5", "0x1", "1.5", "-0.1", " 0.5", "0.5 ", "1e", "."}) {
    EXPECT_EQ(refused_arguments({"ostvar", "--first-use-quit-at", text}),
              "--first-use-quit-at takes a fraction from 0 to 1 (as 0.5), not \"" + std::string(text) + "\"")
        << text;
  }
  for (const char* text : {"0", "0.25", "+0.5", "5e-1", "1.0", ".5"})
    EXPECT_EQ(refused_arguments({"ostvar", "--first-use-quit-at", text}), std::nullopt) << text;
  EXPECT_EQ(plain_decimal("0.25"), 0.25);
  EXPECT_EQ(plain_decimal("0,25"), std::nullopt);
}

}  // namespace
}  // namespace command_line_test
