// The one reader of the command lines of ostvar and ostvar-preview: every
// word an option of the program with the values it takes, else a refusal
// naming the option; --help and --version wherever they stand; paths where
// a folder, link or pipe stands refused; numbers out of their range, a stage
// name that names no stage file, a test plan that is no JSON and an option
// that does nothing with the others given, refused rather than bent.
#include "Ostvar/self_checks/command_line.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/shown_text.hpp"
#include "support/temp_dir.hpp"

namespace command_line_test {

namespace {

using namespace ostvar::self_checks;
using Ask = CommandLine::Ask;

constexpr Program kGame = Program::game;
constexpr Program kPreview = Program::preview;

// The files the paths of the cases name, in a folder of the test's own.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "file.txt") << "x";
    std::ofstream(dir_ / "plan.json") << R"({"steps": [{"open": true}]})";
    std::ofstream(dir_ / "bad-plan.json") << "{ not json";
    std::filesystem::create_directories(dir_ / "folder");
    dir_.fifo("pipe");
    std::filesystem::create_symlink(dir_ / "file.txt", dir_ / "link.json");
    std::filesystem::create_symlink(dir_ / "loop.json", dir_ / "loop.json");
    std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    std::filesystem::create_directory_symlink(dir_ / "folder", dir_ / "link-to-folder");
  }
  // The command line of `program` with the arguments, `@` standing for the test's folder.
  CommandLine read(Program program, std::vector<std::string> arguments) const {
    for (std::string& a : arguments) {
      if (const auto at = a.find('@'); at != std::string::npos) a.replace(at, 1, dir_.str());
    }
    arguments.insert(arguments.begin(), std::string(program_name(program)));
    return read_command_line(program, arguments);
  }
  std::string at(const std::string& name) const { return dir_ / name; }

  ov_test::TempDir dir_;
};

struct Case {
  Program program;
  std::vector<std::string> arguments;  // after the program; "@" is the test's folder
  std::string refusal;                 // empty: accepted; "@" is the test's folder
};

TEST_F(CommandLineTest, EachRefusedLineNamesItsOptionAndEachAcceptedOneRuns) {
  const std::string report = "o arquivo do relatório (REPORT.json)";
  const std::string stage = "o nome de uma fase (um arquivo da pasta WORLD, como MONDE01.ETA ou MONDE09B.ETA)";
  const Case cases[] = {
      // What the programs are started with.
      {kGame, {}, ""},
      {kPreview, {}, ""},
      {kGame, {"--data-dir", "@/data"}, ""},
      {kGame, {"--data-dir", "@/folder", "--screenshot", "@/w.png"}, ""},
      {kGame, {"--import-only", "@/cd.bin", "--data-dir", "@/data"}, ""},
      {kGame, {"--import-from", "@/cd.bin", "--first-use-quit-at", "0.5", "--data-dir", "@/first"}, ""},
      {kGame, {"--import-from", "@/cd.bin", "--first-use-quit-at", "1"}, ""},
      {kGame, {"--player-smoke", "@/p.json", "--data-dir", "@/data"}, ""},
      {kGame, {"--player-smoke", "@/missing/p.json"}, ""},  // the mode says its folder is missing
      {kGame, {"--save-manager-smoke", "@/s.json", "--save-directory", "@/saves"}, ""},
      {kGame,
       {"--first-use-smoke", "@/f.json", "--first-use-image", "@/file.txt", "--first-use-cue", "@/file.txt",
        "--first-use-wrong", "@/file.txt"},
       ""},
      {kGame,
       {"--show", "@/file.txt", "--smooth", "--free-scaling", "--capture", "@/v.png", "--screenshot", "@/w.png"},
       ""},
      {kGame, {"--movie", "@/file.txt"}, ""},
      {kGame, {"--first-use", "--data-dir", "@/data", "--screenshot", "@/w.png"}, ""},
      {kGame, {"--key-bindings", "--data-dir", "@/data"}, ""},
      {kGame,
       {"--play", "--stage", "monde09b.eta", "--difficulty", "2", "--speed", "3", "--save-directory", "@/s",
        "--screenshot-after-frames", "90", "@/play.png"},
       ""},
      {kGame, {"--play", "--menu"}, ""},
      {kPreview, {"--data-dir", "@/data", "--inspection"}, ""},
      {kPreview, {"--smoke-test", "@/p.json", "--screenshot", "@/p.png", "--smoke-ready-delay-ms", "80000"}, ""},
      {kPreview, {"--test-b-session", "@/t.json", "--test-b-record-only", "--test-b-plan", "@/plan.json"}, ""},
      {kPreview, {"--save-load-smoke", "@/game.ovs", "@/r.json", "--save-load-seconds", "0"}, ""},
      {kPreview, {"--autosave-smoke", "@/a.json", "--autosave-test-frames", "18446744073709551615"}, ""},
      {kPreview, {"--save-smoke", "@/s.json", "--debug-s0"}, ""},
      {kPreview, {"--play-stop-smoke", "@/t.json", "--save-directory", "@/s"}, ""},
      {kPreview,
       {"--native-benchmark", "@/b.json", "--benchmark-mode", "test", "--benchmark-seconds", "+90.5", "--game-fps",
        "1.2e2", "--benchmark-difficulty", "-00", "--benchmark-difficulty-is-not-an-option"},
       "--benchmark-difficulty-is-not-an-option: opção desconhecida; ostvar-preview --help lista as opções"},
      {kPreview,
       {"--native-benchmark", "@/b.json", "--benchmark-mode", "test", "--benchmark-seconds", "+90.5", "--game-fps",
        "1.2e2", "--benchmark-difficulty", "1", "--benchmark-orders", "--benchmark-orders-selected"},
       ""},
      {kPreview, {"--native-horizon", "@/h.json", "--save-directory", "@/s"}, ""},
      // Words that are no option of the program.
      {kGame, {"--frobnicate"}, "--frobnicate: opção desconhecida; ostvar --help lista as opções"},
      {kPreview, {"--frobnicate"}, "--frobnicate: opção desconhecida; ostvar-preview --help lista as opções"},
      {kPreview, {"-platform", "offscreen"}, "-platform: opção desconhecida; ostvar-preview --help lista as opções"},
      {kGame,
       {"--play", "MONDE01.ETA"},
       "\"MONDE01.ETA\": argumento que nenhuma opção pede; ostvar --help lista as opções"},
      {kGame, {"--data-dir", "@/data", ""}, "\"\": argumento que nenhuma opção pede; ostvar --help lista as opções"},
      {kGame, {"--x\x1b[2J"}, "\"--x?[2J\": opção desconhecida; ostvar --help lista as opções"},
      {kPreview, {"--player-smoke", "@/p.json"}, "--player-smoke: opção do ostvar, não do ostvar-preview"},
      {kGame, {"--smoke-test", "@/p.json"}, "--smoke-test: opção do ostvar-preview, não do ostvar"},
      {kGame, {"--data-dir", "@/a", "--data-dir", "@/b"}, "--data-dir dada duas vezes: indique-a uma vez só"},
      // An option without its value: the last word, an empty word, or another option in its place.
      {kPreview, {"--data-dir"}, "--data-dir sem valor: indique a pasta de dados (PASTA)"},
      {kPreview, {"--data-dir", "--inspection"}, "--data-dir sem valor: indique a pasta de dados (PASTA)"},
      {kGame,
       {"--data-dir", "@/data", "--show", ""},
       "--show sem valor: indique a imagem de 800 x 600 em índices de paleta (PICTURE.png)"},
      {kGame, {"--movie", ""}, "--movie sem valor: indique o filme (FILE.AVI)"},
      {kGame,
       {"--play", "--screenshot-after-frames", "5", ""},
       "--screenshot-after-frames sem valor: indique os quadros e o arquivo da imagem (N WINDOW.png)"},
      {kGame,
       {"--play", "--save-directory", ""},
       "--save-directory sem valor: indique a pasta das partidas salvas (PASTA)"},
      {kGame,
       {"--import-only", ""},
       "--import-only sem valor: indique o CD (a imagem .BIN, a folha .CUE, uma imagem .ISO ou uma pasta com os "
       "arquivos do CD)"},
      {kGame, {"--player-smoke", ""}, "--player-smoke sem valor: indique " + report},
      {kGame, {"--player-smoke"}, "--player-smoke sem valor: indique " + report},
      {kPreview, {"--data-dir", "d", "--native-benchmark"}, "--native-benchmark sem valor: indique " + report},
      {kPreview,
       {"--save-load-smoke", "@/game.ovs"},
       "--save-load-smoke sem valor: indique a partida salva e o arquivo do relatório (GAME.ovs REPORT.json)"},
      {kPreview,
       {"--save-load-smoke", "", "@/r.json"},
       "--save-load-smoke sem valor: indique a partida salva e o arquivo do relatório (GAME.ovs REPORT.json)"},
      {kPreview,
       {"--native-benchmark", "@/b.json", "--benchmark-seconds"},
       "--benchmark-seconds sem valor: indique os segundos a medir (60 a 180)"},
      {kPreview,
       {"--native-benchmark", "@/b.json", "--game-fps", ""},
       "--game-fps sem valor: indique a taxa de quadros do jogo (0 a 120)"},
      {kGame,
       {"--first-use-smoke", "@/f.json", "--first-use-image"},
       "--first-use-image sem valor: indique a imagem do CD (CD.BIN)"},
      // A path where something other than what it names stands.
      {kPreview, {"--data-dir", "@/file.txt"}, "--data-dir \"@/file.txt\": é um arquivo comum, não uma pasta"},
      {kPreview, {"--data-dir", "@/pipe"}, "--data-dir \"@/pipe\": é um pipe nomeado (FIFO), não uma pasta"},
      // A folder named through a link that leads nowhere cannot be made.
      {kGame,
       {"--data-dir", "@/dangling"},
       "--data-dir \"@/dangling\": é um link simbólico para algo que não existe, não uma pasta"},
      {kPreview,
       {"--save-directory", "@/dangling"},
       "--save-directory \"@/dangling\": é um link simbólico para algo que não existe, não uma pasta"},
      {kGame, {"--data-dir", "@/link-to-folder"}, ""},
      {kGame,
       {"--play", "--save-directory", "@/file.txt"},
       "--save-directory \"@/file.txt\": é um arquivo comum, não uma pasta"},
      {kGame, {"--show", "@/pipe"}, "--show \"@/pipe\": é um pipe nomeado (FIFO), não um arquivo comum"},
      {kGame, {"--show", "@/folder"}, "--show \"@/folder\": é uma pasta, não um arquivo comum"},
      {kGame, {"--show", "@/none.png"}, "--show \"@/none.png\": não existe"},
      {kGame, {"--movie", "@/pipe"}, "--movie \"@/pipe\": é um pipe nomeado (FIFO), não um arquivo comum"},
      {kGame,
       {"--show", "@/file.txt", "--capture", "@/link.json"},
       "--capture \"@/link.json\": nesse nome está um link simbólico, não um arquivo comum"},
      {kGame,
       {"--screenshot", "@/folder"},
       "--screenshot \"@/folder\": nesse nome está uma pasta, não um arquivo comum"},
      {kGame,
       {"--play", "--screenshot-after-frames", "5", "@/pipe"},
       "--screenshot-after-frames \"@/pipe\": nesse nome está um pipe nomeado (FIFO), não um arquivo comum"},
      {kGame,
       {"--data-dir", "-x"},
       "--data-dir \"-x\": parece uma opção, não um caminho (um arquivo com esse nome se escreve ./-x)"},
      // A report path that names no file, one where no regular file stands, or one its own picture would overwrite.
      {kGame,
       {"--player-smoke", "x.png"},
       "--player-smoke \"x.png\": sua imagem seria gravada sobre ele (um relatório se chama REPORT.json, e sua "
       "imagem REPORT.png)"},
      {kPreview,
       {"--save-load-smoke", "@/game.ovs", "@/run.png"},
       "--save-load-smoke \"@/run.png\": sua imagem seria gravada sobre ele (um relatório se chama REPORT.json, e "
       "sua imagem REPORT.png)"},
      {kPreview,
       {"--menu-smoke", "@/reports/"},
       "--menu-smoke \"@/reports/\": indica uma pasta, não um arquivo de relatório"},
      {kPreview, {"--native-horizon", "."}, "--native-horizon \".\": indica uma pasta, não um arquivo de relatório"},
      {kPreview,
       {"--test-b-session", "out/"},
       "--test-b-session \"out/\": indica uma pasta, não um arquivo de relatório"},
      {kPreview,
       {"--native-benchmark", "@/folder"},
       "--native-benchmark \"@/folder\": nesse nome está uma pasta, não um arquivo comum"},
      {kPreview,
       {"--menu-smoke", "@/link.json"},
       "--menu-smoke \"@/link.json\": nesse nome está um link simbólico, não um arquivo comum"},
      {kPreview,
       {"--menu-smoke", "@/loop.json"},
       "--menu-smoke \"@/loop.json\": nesse nome está um link simbólico, não um arquivo comum"},
      {kGame,
       {"--player-smoke", "@/pipe"},
       "--player-smoke \"@/pipe\": nesse nome está um pipe nomeado (FIFO), não um arquivo comum"},
      {kPreview,
       {"--save-load-smoke", "@/pipe", "@/r.json"},
       "--save-load-smoke \"@/pipe\": é um pipe nomeado (FIFO), não um arquivo comum"},
      // Numbers out of their form or range, refused rather than bent.
      {kGame, {"--play", "--difficulty", "3"}, "--difficulty \"3\": indique 0, 1 ou 2 (fácil, normal, difícil)"},
      {kGame, {"--play", "--speed", "-1"}, "--speed \"-1\": indique 0, 1, 2 ou 3 (metade, normal, dobro, quádruplo)"},
      {kGame,
       {"--play", "--screenshot-after-frames", "0x10", "@/p.png"},
       "--screenshot-after-frames \"0x10\": indique os quadros e o arquivo da imagem (N WINDOW.png)"},
      {kPreview,
       {"--autosave-smoke", "@/a.json", "--autosave-test-frames", "NaN"},
       "--autosave-test-frames \"NaN\": indique os quadros entre os salvamentos automáticos (1 ou mais)"},
      {kPreview,
       {"--autosave-smoke", "@/a.json", "--autosave-test-frames", "-1"},
       "--autosave-test-frames \"-1\": indique os quadros entre os salvamentos automáticos (1 ou mais)"},
      {kPreview,
       {"--autosave-smoke", "@/a.json", "--autosave-test-frames", "0"},
       "--autosave-test-frames \"0\": indique os quadros entre os salvamentos automáticos (1 ou mais)"},
      // Digits only: no sign, no unit.
      {kPreview,
       {"--autosave-smoke", "@/a.json", "--autosave-test-frames", "+300"},
       "--autosave-test-frames \"+300\": indique os quadros entre os salvamentos automáticos (1 ou mais)"},
      {kPreview,
       {"--autosave-smoke", "@/a.json", "--autosave-test-frames", "30x"},
       "--autosave-test-frames \"30x\": indique os quadros entre os salvamentos automáticos (1 ou mais)"},
      // The folder's option is read once, as every option.
      {kGame,
       {"--play", "--save-directory", "@/a", "--save-directory", "@/b"},
       "--save-directory dada duas vezes: indique-a uma vez só"},
      {kGame,
       {"--play", "--save-directory"},
       "--save-directory sem valor: indique a pasta das partidas salvas (PASTA)"},
      {kPreview,
       {"--autosave-smoke", "@/a.json", "--autosave-test-frames", "18446744073709551616"},
       "--autosave-test-frames \"18446744073709551616\": indique os quadros entre os salvamentos automáticos (1 ou "
       "mais)"},
      {kPreview,
       {"--save-load-smoke", "@/g.ovs", "@/r.json", "--save-load-seconds", "-5"},
       "--save-load-seconds \"-5\": indique os segundos de jogo depois de carregar (0 a 86400)"},
      {kPreview,
       {"--save-load-smoke", "@/g.ovs", "@/r.json", "--save-load-seconds", "NaN"},
       "--save-load-seconds \"NaN\": indique os segundos de jogo depois de carregar (0 a 86400)"},
      {kPreview,
       {"--save-load-smoke", "@/g.ovs", "@/r.json", "--save-load-seconds", "1e308"},
       "--save-load-seconds \"1e308\": indique os segundos de jogo depois de carregar (0 a 86400)"},
      {kPreview,
       {"--smoke-test", "@/p.json", "--smoke-ready-delay-ms", "NaN"},
       "--smoke-ready-delay-ms \"NaN\": indique os milissegundos de espera antes das verificações (0 a 80000)"},
      {kPreview,
       {"--smoke-test", "@/p.json", "--smoke-ready-delay-ms", "-1"},
       "--smoke-ready-delay-ms \"-1\": indique os milissegundos de espera antes das verificações (0 a 80000)"},
      {kPreview,
       {"--smoke-test", "@/p.json", "--smoke-ready-delay-ms", "1e308"},
       "--smoke-ready-delay-ms \"1e308\": indique os milissegundos de espera antes das verificações (0 a 80000)"},
      {kPreview,
       {"--smoke-test", "@/p.json", "--smoke-ready-delay-ms", "80001"},
       "--smoke-ready-delay-ms \"80001\": indique os milissegundos de espera antes das verificações (0 a 80000)"},
      // The benchmark's settings, read by the benchmark's own reader.
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-seconds", "NaN"},
       "--benchmark-seconds \"NaN\": não é um número decimal (como 90 ou 90.5)"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-seconds", "inf"},
       "--benchmark-seconds \"inf\": não é um número decimal (como 90 ou 90.5)"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-seconds", "1e308"},
       "--benchmark-seconds \"1e308\": a medição dura de 60 a 180 segundos"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-seconds", "-60"},
       "--benchmark-seconds \"-60\": a medição dura de 60 a 180 segundos"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-seconds", "@/folder"},
       "--benchmark-seconds \"@/folder\": não é um número decimal (como 90 ou 90.5)"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--game-fps", "NaN"},
       "--game-fps \"NaN\": não é um número decimal (como 90 ou 90.5)"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--game-fps", "1e9"},
       "--game-fps \"1e9\": a taxa de quadros do jogo vai de 0 (quadros seguidos) a 120"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-mission", "../../etc/passwd"},
       "--benchmark-mission \"../../etc/passwd\": indique a fase (um arquivo da pasta WORLD, como MONDE01.ETA ou "
       "MONDE09B.ETA)"},
      // The stage grammar of --stage, and the digits of --difficulty.
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-mission", "MONDE05B.ETA"},
       "--benchmark-mission \"MONDE05B.ETA\": indique a fase (um arquivo da pasta WORLD, como MONDE01.ETA ou "
       "MONDE09B.ETA)"},
      {kGame, {"--play", "--stage", "MONDE05B.ETA"}, "--stage \"MONDE05B.ETA\": não é " + stage},
      {kPreview, {"--native-benchmark", "@/r.json", "--benchmark-mission", "monde09b.eta"}, ""},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-difficulty", "-0"},
       "--benchmark-difficulty \"-0\": indique a dificuldade (0, 1 ou 2)"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-difficulty", "+1"},
       "--benchmark-difficulty \"+1\": indique a dificuldade (0, 1 ou 2)"},
      {kGame, {"--play", "--difficulty", "+1"}, "--difficulty \"+1\": indique 0, 1 ou 2 (fácil, normal, difícil)"},
      // A value is never echoed with its control bytes, nor whole when long.
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-mode", "a\x1b[31mred\a"},
       "--benchmark-mode \"a?[31mred?\": o modo é play ou test"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--game-fps", std::string(5000, '9')},
       "--game-fps \"" + std::string(60, '9') + "…\" (5000 caracteres): não é um número decimal (como 90 ou 90.5)"},
      {kGame,
       {"--data-dir", "-\x1b]0;x\a"},
       "--data-dir \"-?]0;x?\": parece uma opção, não um caminho (um arquivo com esse nome se escreve ./NOME)"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-difficulty", "18446744073709551616"},
       "--benchmark-difficulty \"18446744073709551616\": indique a dificuldade (0, 1 ou 2)"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-difficulty", "NaN"},
       "--benchmark-difficulty \"NaN\": indique a dificuldade (0, 1 ou 2)"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-mode", "test", "--benchmark-difficulty", "2"},
       "--benchmark-mode test: a prova do modo test é MONDE01.ETA na dificuldade 1 (normal)"},
      {kPreview,
       {"--native-benchmark", "@/r.json", "--benchmark-orders", "--benchmark-mission", "monde02.eta"},
       "--benchmark-orders: os gestos são coordenadas de MONDE01.ETA, não de MONDE02.ETA"},
      // Stage names: a stage file of the campaign, never a path.
      {kGame, {"--play", "--stage", "../../../../etc/passwd"}, "--stage \"../../../../etc/passwd\": não é " + stage},
      {kGame, {"--play", "--stage", ""}, "--stage sem valor: indique " + stage},
      {kGame, {"--play", "--stage", "MONDE04B.ETA"}, "--stage \"MONDE04B.ETA\": não é " + stage},
      {kGame, {"--play", "--stage", "MONDE26.ETA"}, "--stage \"MONDE26.ETA\": não é " + stage},
      {kGame,
       {"--play", "--stage", std::string(5000, 'a')},
       "--stage \"" + std::string(60, 'a') + "…\" (5000 caracteres): não é " + stage},
      // Fractions.
      {kGame,
       {"--import-from", "@/cd.bin", "--first-use-quit-at", "NaN"},
       "--first-use-quit-at \"NaN\": indique uma fração de 0 a 1 (como 0.5)"},
      {kGame,
       {"--import-from", "@/cd.bin", "--first-use-quit-at", ""},
       "--first-use-quit-at sem valor: indique uma fração de 0 a 1 (como 0.5)"},
      // A test plan: a file that is there, read whole, and JSON.
      {kPreview,
       {"--test-b-session", "@/t.json", "--test-b-plan", "@/bad-plan.json"},
       "--test-b-plan \"@/bad-plan.json\": não é um plano de teste em JSON"},
      {kPreview,
       {"--test-b-session", "@/t.json", "--test-b-plan", "@/pipe"},
       "--test-b-plan \"@/pipe\": é um pipe nomeado (FIFO), não um arquivo comum"},
      {kPreview,
       {"--test-b-session", "@/t.json", "--test-b-plan", "@/none.json"},
       "--test-b-plan \"@/none.json\": não existe"},
      // An option that does nothing with the others given.
      {kGame, {"--first-use-quit-at", "0.5"}, "--first-use-quit-at só vale com --import-from"},
      {kGame, {"--play", "--show", "@/file.txt"}, "--show e --play não andam juntos: escolha um modo"},
      {kGame, {"--stage", "MONDE01.ETA"}, "--stage só vale com --play"},
      {kGame, {"--play", "--stage", "MONDE01.ETA", "--menu"}, "--stage e --menu não andam juntos"},
      {kGame, {"--capture", "@/v.png"}, "--capture só vale com --show"},
      {kGame, {"--data-dir", "@/data", "--show", "@/file.txt"}, "--data-dir não vale com --show"},
      {kGame, {"--play", "--screenshot", "@/w.png"}, "--screenshot não vale com --play"},
      {kGame, {"--screenshot", "@/w.png", "--movie", "@/file.txt"}, "--screenshot não vale com --movie"},
      {kGame, {"--player-smoke", "@/p.json", "--play"}, "--player-smoke não vale com --play"},
      {kGame,
       {"--first-use-smoke", "@/f.json"},
       "--first-use-smoke sem --first-use-image: a verificação pede --first-use-image, --first-use-cue e "
       "--first-use-wrong"},
      {kGame, {"--first-use-image", "@/file.txt"}, "--first-use-image só vale com --first-use-smoke"},
      {kPreview, {"--smoke-ready-delay-ms", "5"}, "--smoke-ready-delay-ms só vale com --smoke-test"},
      {kPreview, {"--test-b-plan", "@/plan.json"}, "--test-b-plan só vale com --test-b-session"},
      {kPreview, {"--benchmark-seconds", "90"}, "--benchmark-seconds só vale com --native-benchmark"},
      {kPreview, {"--save-load-seconds", "5"}, "--save-load-seconds só vale com --save-load-smoke"},
      {kPreview,
       {"--autosave-test-frames", "300"},
       "--autosave-test-frames só vale com uma das verificações (como --autosave-smoke)"},
      // One self-check a run, and one that could end.
      {kPreview,
       {"--smoke-test", "@/r1.json", "--save-smoke", "@/r2.json"},
       "--smoke-test e --save-smoke não andam juntos: uma verificação por vez (cada uma grava o seu relatório e "
       "encerra o programa)"},
      {kPreview,
       {"--menu-smoke", "@/a.json", "--test-b-session", "@/b.json", "--test-b-plan", "@/plan.json"},
       "--menu-smoke e --test-b-session não andam juntos: uma verificação por vez (cada uma grava o seu relatório e "
       "encerra o programa)"},
      {kPreview,
       {"--native-horizon", "@/h.json", "--native-benchmark", "@/b.json"},
       "--native-horizon e --native-benchmark não andam juntos: uma verificação por vez (cada uma grava o seu "
       "relatório e encerra o programa)"},
      {kGame,
       {"--player-smoke", "@/p.json", "--save-manager-smoke", "@/s.json"},
       "--player-smoke e --save-manager-smoke não andam juntos: uma verificação por vez (cada uma grava o seu "
       "relatório e encerra o programa)"},
      {kPreview,
       {"--test-b-session", "@/t.json", "--test-b-record-only"},
       "--test-b-session sem --test-b-plan: a sessão segue o plano que --test-b-plan indica (PLAN.json)"},
      {kPreview,
       {"--autosave-smoke", "@/a.json"},
       "--autosave-smoke sem --autosave-test-frames: a verificação espera três salvamentos automáticos a esse "
       "intervalo (como --autosave-test-frames 150)"},
      {kPreview,
       {"--screenshot", "@/p.png"},
       "--screenshot só vale com --smoke-test, --play-smoke, --save-load-smoke ou --pause-smoke"},
  };
  for (const Case& c : cases) {
    const CommandLine line = read(c.program, c.arguments);
    std::string where = std::string(program_name(c.program));
    for (const auto& a : c.arguments) where += " " + a.substr(0, 80);
    std::string refusal = c.refusal;
    for (std::size_t at = refusal.find('@'); at != std::string::npos; at = refusal.find('@', at + dir_.str().size()))
      refusal.replace(at, 1, dir_.str());
    if (refusal.empty()) {
      EXPECT_EQ(line.ask, Ask::run) << where << ": " << line.refusal;
    } else {
      EXPECT_EQ(line.ask, Ask::refused) << where;
      EXPECT_EQ(line.refusal, refusal) << where;
    }
  }
}

TEST_F(CommandLineTest, ARefusedBenchmarkSettingLeavesTheShortReportItPromisesItsCaller) {
  struct Row {
    std::vector<std::string> arguments;
    std::string error;  // the short report's; empty: none
  };
  const Row rows[] = {
      {{"--native-benchmark", "@/b.json", "--benchmark-seconds", "59"},
       "InvalidNativeBenchmarkArguments: --benchmark-seconds \"59\": a medição dura de 60 a 180 segundos"},
      {{"--native-benchmark", "@/b.json", "--benchmark-mission", "MONDE26.ETA"},
       "InvalidNativeBenchmarkArguments: mission MONDE26.ETA"},
      {{"--native-benchmark", "@/b.json", "--benchmark-mode", "a\x1b[31mred\a"},
       "InvalidNativeBenchmarkArguments: --benchmark-mode \"a?[31mred?\": o modo é play ou test"},
      // A report path it may not write, or a refusal that is not the benchmark's: none.
      {{"--native-benchmark", "@/folder", "--benchmark-seconds", "59"}, ""},
      {{"--native-benchmark", "@/b.json", "--benchmark-seconds"}, ""},
      {{"--native-benchmark", "@/b.json", "--frobnicate"}, ""},
  };
  for (const Row& row : rows) {
    const CommandLine line = read(kPreview, row.arguments);
    SCOPED_TRACE(row.arguments.back());
    ASSERT_EQ(line.ask, Ask::refused);
    if (row.error.empty()) {
      EXPECT_EQ(line.short_report.has_value(), false);
      continue;
    }
    ASSERT_TRUE(line.short_report.has_value());
    EXPECT_EQ(line.short_report->path, at("b.json"));
    EXPECT_EQ(line.short_report->error, row.error);
  }
  // Taken, the settings are the ones the benchmark runs with.
  const CommandLine taken = read(kPreview, {"--native-benchmark", "@/b.json", "--benchmark-seconds", "90.5",
                                            "--benchmark-mission", "monde09b.eta", "--benchmark-difficulty", "2"});
  ASSERT_EQ(taken.ask, Ask::run) << taken.refusal;
  ASSERT_TRUE(taken.benchmark.has_value());
  EXPECT_EQ(taken.benchmark->seconds, 90.5);
  EXPECT_EQ(taken.benchmark->mission, "MONDE09B.ETA");
  EXPECT_EQ(taken.benchmark->difficulty, 2u);
}

TEST(SelfCheckCommandLine, AValueIsShownQuotedMaskedAndCut) {
  namespace shown = ov_common::shown_text;
  struct Row {
    std::string value;
    std::string quoted;
    std::string named;
  };
  const std::string cut = std::string(59, 'x') + "\xC3\xA9";  // an "é" across the cut stays whole or goes
  const Row rows[] = {
      {"abc", "\"abc\"", "abc"},
      {"", "\"\"", "\"\""},
      {"a b", "\"a b\"", "\"a b\""},
      {"a\x1b[31mred\a", "\"a?[31mred?\"", "\"a?[31mred?\""},
      {"\x7f\t\n", "\"???\"", "\"???\""},
      {std::string(80, 'y'), "\"" + std::string(80, 'y') + "\"", std::string(80, 'y')},
      {std::string(5000, 'y'), "\"" + std::string(60, 'y') + "…\" (5000 caracteres)",
       "\"" + std::string(60, 'y') + "…\" (5000 caracteres)"},
      {cut + std::string(40, 'z'), "\"" + std::string(59, 'x') + "…\" (101 caracteres)",
       "\"" + std::string(59, 'x') + "…\" (101 caracteres)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(shown::quoted(row.value), row.quoted) << row.value.substr(0, 20);
    EXPECT_EQ(shown::named(row.value), row.named) << row.value.substr(0, 20);
  }
  EXPECT_EQ(shown::masked("“a\x1b]0;b\a”: c\r\n"), "“a?]0;b?”: c??");
}

TEST(SelfCheckCommandLine, TheRefusalReachesTheTerminalWithoutAControlByte) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(refuse(kPreview, "--x \"a\x1b[31mred\a\": why\r\n"), kRefusedStatus);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ostvar-preview: --x \"a?[31mred?\": why??\n");
}

TEST_F(CommandLineTest, HelpAndVersionWinWhereverTheyStand) {
  for (const Program program : {kGame, kPreview}) {
    EXPECT_EQ(read(program, {"--help"}).ask, Ask::help);
    EXPECT_EQ(read(program, {"-h"}).ask, Ask::help);
    EXPECT_EQ(read(program, {"--frobnicate", "--help"}).ask, Ask::help);
    EXPECT_EQ(read(program, {"--data-dir", "--version"}).ask, Ask::version);
    EXPECT_EQ(read(program, {"--version", "--help"}).ask, Ask::version);
  }
}

TEST_F(CommandLineTest, TheValuesTakenAreTheOnesGiven) {
  const CommandLine line = read(kGame, {"--play", "--data-dir", "@/d", "--screenshot-after-frames", "90", "@/p.png"});
  ASSERT_EQ(line.ask, Ask::run);
  EXPECT_TRUE(line.has("--play"));
  EXPECT_FALSE(line.has("--stage"));
  EXPECT_EQ(line.value("--data-dir"), at("d"));
  EXPECT_EQ(line.value("--screenshot-after-frames"), "90");
  EXPECT_EQ(line.value("--screenshot-after-frames", 1), at("p.png"));
  EXPECT_EQ(line.value("--screenshot-after-frames", 2), std::nullopt);
  EXPECT_EQ(line.value("--stage"), std::nullopt);
  // Numbers as the reader checked them.
  EXPECT_EQ(line.whole("--screenshot-after-frames"), 90u);
  EXPECT_EQ(line.whole("--difficulty"), std::nullopt);
  const CommandLine play = read(kGame, {"--play", "--difficulty", "2", "--speed", "0"});
  EXPECT_EQ(play.whole("--difficulty"), 2u);
  EXPECT_EQ(play.whole("--speed"), 0u);
  const CommandLine quit = read(kGame, {"--import-from", "@/cd.bin", "--first-use-quit-at", "5e-1"});
  EXPECT_EQ(quit.decimal("--first-use-quit-at"), 0.5);
}

TEST(SelfCheckCommandLine, TheQuitFractionIsAPlainDecimalFromZeroToOne) {
  for (const char* text : {"NaN", "nan", "inf", "-inf", "0,5", "0x1", "1.5", "-0.1", " 0.5", "0.5 ", "1e", "."}) {
    const auto line = read_command_line(kGame, {"ostvar", "--import-from", "cd", "--first-use-quit-at", text});
    EXPECT_EQ(line.refusal, "--first-use-quit-at \"" + std::string(text) + "\": indique uma fração de 0 a 1 (como 0.5)")
        << text;
  }
  for (const char* text : {"0", "0.25", "+0.5", "5e-1", "1.0", ".5"}) {
    EXPECT_EQ(read_command_line(kGame, {"ostvar", "--import-from", "cd", "--first-use-quit-at", text}).ask, Ask::run)
        << text;
  }
  EXPECT_EQ(plain_decimal("0.25"), 0.25);
  EXPECT_EQ(plain_decimal("0,25"), std::nullopt);
  EXPECT_EQ(plain_decimal("1e400"), std::nullopt);
}

}  // namespace
}  // namespace command_line_test
