// ostvar: the game. With no mode option it is the application as the
// player starts it:
//
//   ostvar [--data-dir FOLDER] [--save-directory FOLDER] [--import-from SOURCE] [--screenshot WINDOW.png]
//
// Its self-checks drive it as a player would and write a JSON report (with
// PNG captures beside it), then quit; one self-check a run, which ends with
// 1 when its report says "passed": false or could not be written:
//
//   ostvar --player-smoke REPORT.json
//   ostvar --save-manager-smoke REPORT.json [--save-directory FOLDER]
//   ostvar --first-use-smoke REPORT.json --first-use-image CD.BIN --first-use-cue CD.cue --first-use-wrong OTHER
//   ostvar --import-from CD.BIN --first-use-quit-at FRACTION
//
// the game at the legacy main menu on the imported data ("Dados" in the data
// folder), or the first-use import window when the data folder holds no
// complete import (with --import-from, importing SOURCE at once); the
// application's menus over the game window. The player's settings are kept
// in "Ostvar-ptbr/Ostvar.conf" of the user's configuration folder. With
// --screenshot the window's picture (the menus over the legacy main menu, or
// the import window) is written once it shows, and the application ends.
// Without a display to open a window on it says so and ends with 1.
//
//   ostvar --help | --version
//
// --help tells the player's options in Portuguese, then lists the modes
// below by their options; either prints and ends with 0, wherever it stands.
// Every other word must be an option of one mode with the values it takes
// (Ostvar/self_checks/command_line.hpp): an unknown option, one given twice,
// one without its value or with a value that is not what it takes (a
// number out of its range, a stage name that names no stage file, a path
// where a folder, link or pipe stands in place of the file), or one that
// does nothing in the mode given is refused on the standard error, naming
// the option, and the program ends with 2 before any window.
//
// The modes below serve the tests and the scripts.
//
//   ostvar --show PICTURE.png [--smooth] [--free-scaling] [--capture OUT.png] [--screenshot WINDOW.png]
//
// PICTURE.png is an 800 x 600 picture of palette indices, as `ovtool render`
// writes them. With --capture the view's picture is read back, checked
// against the picture and written to OUT.png; with --screenshot the whole
// window is written to WINDOW.png; either closes the window afterwards.
//
//   ostvar --movie FILE.AVI
//
// plays an AVI movie of the game (Cinepak pictures, PCM or MS-ADPCM sound)
// over the game view, prints how it ended and closes; Escape skips it.
//
//   ostvar --import-only SOURCE [--data-dir FOLDER]
//
// imports the player's CD (a raw image, its cue sheet, an ISO image or a
// copied folder) into the data folder without opening a window, verified
// against the import manifest in the application's resources, and prints
// one JSON line. The resources are the folder $OSTVAR_RESOURCES names, else
// share/ostvar beside the program's folder (installed, or the build's); the
// manifest is player/ in them (demo/player/ for the demo's data folder).
//
//   ostvar --first-use [--data-dir FOLDER] [--screenshot WINDOW.png]
//
// opens the first-use window, which imports the CD the player chooses into
// the data folder as --import-only does, and closes once it is imported.
//
//   ostvar --key-bindings [--data-dir FOLDER] [--screenshot WINDOW.png]
//
// opens the shortcuts editor on atalhos.json in the data folder's saved
// games ("Partidas"); key names follow the layout $XKB_DEFAULT_LAYOUT names,
// else "us".
//
//   ostvar --play [--data-dir FOLDER] [--stage MONDExx.ETA | --menu] [--difficulty 0|1|2] [--speed 0|1|2|3]
//                 [--save-directory FOLDER] [--screenshot-after-frames N WINDOW.png]
//
// opens the live game window on the imported data ("Dados" in the data
// folder) and plays the stage (MONDE01.ETA at difficulty 1 unless told;
// at normal speed, 30 frames per second, unless --speed names half, normal,
// double or quadruple: 15, 30, 60 or 120), or
// the legacy main menu with its campaign, briefings, pause menu and saved
// games ("Partidas" in the data folder unless --save-directory names one). With --screenshot-after-frames the window's
// picture is written once N frames have run (at once while a legacy screen is open), or once the game stopped with its
// stop panel (the program then ends with 1), and the window closes. Closing the window by its close box pauses the game
// and ends the program. This is the bare game, without the application's menus.
#include <QApplication>
#include <QSurfaceFormat>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/import/about_credits.hpp"
#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "Ostvar/windows/command_line_modes.hpp"
#include "Ostvar/windows/desktop_language.hpp"
#include "common/shown_text.hpp"

namespace {

// What the player starts, in the player's language.
constexpr const char* kPlayerUsage =
    "uso: ostvar [--data-dir PASTA] [--save-directory PASTA] [--import-from CD] [--screenshot JANELA.png]\n"
    "     ostvar --import-only CD [--data-dir PASTA]\n"
    "     ostvar --help | --version\n";

// The modes the tests and the scripts start; the options keep their names.
constexpr const char* kModesUsage =
    "     ostvar --player-smoke REPORT.json | --save-manager-smoke REPORT.json [--data-dir FOLDER]\n"
    "            [--save-directory FOLDER]\n"
    "     ostvar --first-use-smoke REPORT.json --first-use-image CD.BIN --first-use-cue CD.cue --first-use-wrong "
    "OTHER\n"
    "            [--data-dir FOLDER]\n"
    "     ostvar --import-from CD.BIN --first-use-quit-at FRACTION [--data-dir FOLDER]\n"
    "     ostvar --show PICTURE.png [--smooth] [--free-scaling] [--capture OUT.png] [--screenshot WINDOW.png]\n"
    "     ostvar --movie FILE.AVI\n"
    "     ostvar --first-use [--data-dir FOLDER] [--screenshot WINDOW.png]\n"
    "     ostvar --key-bindings [--data-dir FOLDER] [--screenshot WINDOW.png]\n"
    "     ostvar --play [--data-dir FOLDER] [--stage MONDExx.ETA | --menu] [--difficulty 0|1|2] [--speed 0|1|2|3]\n"
    "                   [--save-directory FOLDER] [--screenshot-after-frames N WINDOW.png]\n";

constexpr const char* kHelp =
    "O Ostvar joga um jogo de estratégia em tempo real do fim dos anos 1990, na sua edição em\n"
    "português do Brasil, com os dados do CD do próprio jogador, importados uma vez para a pasta de dados.\n"
    "\n"
    "  ostvar                     o jogo no menu principal; na primeira vez, a janela que importa o CD\n"
    "  ostvar --import-only CD    importa o CD sem abrir janela (a imagem .BIN, a sua folha .CUE, uma\n"
    "                             imagem .ISO ou uma pasta com os arquivos do CD) e escreve uma linha JSON\n"
    "  --data-dir PASTA           a pasta de dados (padrão: Ostvar-ptbr em ~/.local/share; o CD importado\n"
    "                             fica em Dados)\n"
    "  --save-directory PASTA     as partidas salvas e os atalhos (padrão: Partidas na pasta de dados)\n"
    "  --import-from CD           a janela de importação começa a importar esse CD\n"
    "  --screenshot JANELA.png    grava a imagem da janela assim que ela aparece e fecha o programa\n"
    "  --version                  a versão e o commit do programa\n"
    "\n"
    "Uma opção desconhecida, repetida, sem o seu valor ou com um valor que ela não aceita é recusada\n"
    "antes de abrir qualquer janela: o programa diz qual e termina com 2.\n"
    "As configurações ficam em ~/.config/Ostvar-ptbr/Ostvar.conf; as mensagens saem neste terminal.\n";

// The heading of the modes the tests and the scripts start.
constexpr const char* kModesHeading = "\nOs outros modos servem aos testes e aos scripts:\n";

QString text_of(const std::optional<std::string>& value) { return value ? QString::fromStdString(*value) : QString(); }

}  // namespace

int main(int argc, char** argv) {
  namespace modes = ostvar::windows::modes;
  namespace sc = ostvar::self_checks;
  const std::vector<std::string> words(argv, argv + argc);
  const sc::CommandLine line = sc::read_command_line(sc::Program::game, words);
  switch (line.ask) {
    case sc::CommandLine::Ask::help:
      std::fputs(kHelp, stdout);
      std::printf("%.*s\n\n", static_cast<int>(ostvar::import::kReportAProblem.size()),
                  ostvar::import::kReportAProblem.data());
      std::fputs(kPlayerUsage, stdout);
      std::fputs(kModesHeading, stdout);
      std::fputs(kModesUsage, stdout);
      return 0;
    case sc::CommandLine::Ask::version:
      std::printf("ostvar %s (commit %s)\n", OSTVAR_VERSION,
                  std::string_view(OSTVAR_SOURCE_COMMIT).empty() ? "unknown" : OSTVAR_SOURCE_COMMIT);
      return 0;
    case sc::CommandLine::Ask::refused:
      return sc::refuse(sc::Program::game, line.refusal);
    case sc::CommandLine::Ask::run:
      break;
  }
  // The headless import opens no window and needs no display.
  if (line.has("--import-only")) {
    const auto folder = modes::chosen_data_folder(line, sc::Program::game);
    if (!folder) return sc::kRefusedStatus;
    // Its complaints name the CD the user gave: each line reaches the
    // terminal without its control bytes.
    std::ostringstream complaints;
    const int status = ostvar::import::headless(*line.value("--import-only"), *folder,
                                                modes::import_resources(argv[0], line), std::cout, complaints);
    std::istringstream lines(complaints.str());
    for (std::string complaint; std::getline(lines, complaint);)
      std::cerr << ov_common::shown_text::masked(complaint) << '\n';
    return status;
  }

  // Qt would abort without a display: the player reads why instead.
  if (const auto missing = modes::display_missing("ostvar")) {
    std::fprintf(stderr, "ostvar: %s\n", missing->c_str());
    return 1;
  }

  ostvar::windows::print_startup_messages_as_notes();
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication app(argc, argv);
  ostvar::windows::use_brazilian_portuguese(app);

  if (line.has("--movie")) return modes::play_movie(text_of(line.value("--movie")));
  const std::string resources = modes::import_resources(argv[0], line);
  const QString screenshot = text_of(line.value("--screenshot"));
  if (line.has("--first-use")) return modes::first_use(line, resources, screenshot);
  if (line.has("--key-bindings")) return modes::key_bindings(line, screenshot);
  if (line.has("--play")) {
    // The values are the ones the command line's reader took and checked.
    modes::PlayOptions play_options;
    play_options.source_commit = OSTVAR_SOURCE_COMMIT;
    // A stage by its file's name as the CD spells it, in upper case.
    if (auto stage = line.value("--stage")) {
      for (char& c : *stage) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      play_options.selection.mission = *stage;
    }
    if (line.has("--menu")) play_options.selection.mission = "MENU";
    play_options.save_directory_given = line.has("--save-directory");
    if (const auto difficulty = line.whole("--difficulty"))
      play_options.selection.difficulty = static_cast<std::uint32_t>(*difficulty);
    if (const auto speed = line.whole("--speed"))
      play_options.speed = ostvar::settings::game_speed_from_raw(static_cast<std::int64_t>(*speed));
    if (const auto frames = line.whole("--screenshot-after-frames")) {
      play_options.shot_after_frames = *frames;
      play_options.shot = text_of(line.value("--screenshot-after-frames", 1));
    }
    return modes::play(line, resources, play_options);
  }
  if (line.has("--show"))
    return modes::show_picture(text_of(line.value("--show")), line.has("--smooth"), line.has("--free-scaling"),
                               text_of(line.value("--capture")), screenshot);
  // A self-check whose report says it failed, or whose report or pictures
  // could not be written, ends with a failure status.
  return ostvar::self_checks::exit_status(
      modes::run_shell(words, line, resources, OSTVAR_VERSION, OSTVAR_SOURCE_COMMIT, screenshot));
}
