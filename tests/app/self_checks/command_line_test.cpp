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
      {{"--player-smoke", ""}, "--player-smoke sem valor: indique o arquivo do relatório (REPORT.json)"},
      {{"--player-smoke"}, "--player-smoke sem valor: indique o arquivo do relatório (REPORT.json)"},
      {{"--data-dir", "d", "--native-benchmark"},
       "--native-benchmark sem valor: indique o arquivo do relatório (REPORT.json)"},
      {{"--smoke-test", ""}, "--smoke-test sem valor: indique o arquivo do relatório (REPORT.json)"},
      {{"--save-load-smoke", "game.ovs"},
       "--save-load-smoke sem valor: indique a partida salva e o arquivo do relatório (GAME.ovs REPORT.json)"},
      {{"--save-load-smoke", "", "run.json"},
       "--save-load-smoke sem valor: indique a partida salva e o arquivo do relatório (GAME.ovs REPORT.json)"},
      {{"--save-load-smoke", "game.ovs", "run.json"}, std::nullopt},
      {{"--player-smoke", "x.png"},
       "--player-smoke x.png: sua imagem seria gravada sobre ele (um relatório se chama REPORT.json, e sua imagem "
       "REPORT.png)"},
      {{"--save-load-smoke", "game.ovs", "/tmp/run.png"},
       "--save-load-smoke /tmp/run.png: sua imagem seria gravada sobre ele (um relatório se chama REPORT.json, e "
       "sua imagem REPORT.png)"},
      {{"--menu-smoke", "/tmp/reports/"}, "--menu-smoke /tmp/reports/: indica uma pasta, não um arquivo de relatório"},
      {{"--native-horizon", "."}, "--native-horizon .: indica uma pasta, não um arquivo de relatório"},
      {{"--test-b-session", "out/"}, "--test-b-session out/: indica uma pasta, não um arquivo de relatório"},
      {{"--native-benchmark", "b.json", "--benchmark-seconds"},
       "--benchmark-seconds sem valor: indique os segundos a medir (60 a 180)"},
      {{"--native-benchmark", "b.json", "--game-fps", ""},
       "--game-fps sem valor: indique a taxa de quadros do jogo (0 a 120)"},
      {{"--save-smoke", "s.json", "--screenshot", ""},
       "--screenshot sem valor: indique o arquivo da imagem (WINDOW.png)"},
      {{"--first-use-smoke", "f.json", "--first-use-image"},
       "--first-use-image sem valor: indique a imagem do CD (CD.BIN)"},
      {{"--import-from", "CD.BIN", "--first-use-quit-at", "0.5"}, std::nullopt},
      {{"--import-from", "CD.BIN", "--first-use-quit-at", "1"}, std::nullopt},
      {{"--import-from", "CD.BIN", "--first-use-quit-at", ""},
       "--first-use-quit-at sem valor: indique uma fração de 0 a 1 (como 0.5)"},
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
              "--first-use-quit-at \"" + std::string(text) + "\": indique uma fração de 0 a 1 (como 0.5)")
        << text;
  }
  for (const char* text : {"0", "0.25", "+0.5", "5e-1", "1.0", ".5"})
    EXPECT_EQ(refused_arguments({"ostvar", "--first-use-quit-at", text}), std::nullopt) << text;
  EXPECT_EQ(plain_decimal("0.25"), 0.25);
  EXPECT_EQ(plain_decimal("0,25"), std::nullopt);
}

}  // namespace
}  // namespace command_line_test
