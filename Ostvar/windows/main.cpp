// ostvar: the game. With no mode option it is the application as the
// player starts it:
//
//   ostvar [--data-dir FOLDER] [--save-directory FOLDER] [--import-from SOURCE] [--screenshot WINDOW.png]
//
// Its self-checks drive it as a player would and write a JSON report (with
// PNG captures beside it), then quit:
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
// below by their options.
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

#include <cstdio>
#include <iostream>
#include <optional>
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

namespace {

// What the player starts, in the player's language.
constexpr const char* kPlayerUsage =
    "uso: ostvar [--data-dir PASTA] [--save-directory PASTA] [--import-from CD] [--screenshot JANELA.png]\n"
    "     ostvar --import-only CD [--data-dir PASTA]\n"
    "     ostvar --help | --version\n";

// The modes the tests and the scripts start; the options keep their names.
constexpr const char* kModesUsage =
    "     ostvar --player-smoke REPORT.json | --save-manager-smoke REPORT.json\n"
    "     ostvar --first-use-smoke REPORT.json --first-use-image CD.BIN --first-use-cue CD.cue --first-use-wrong "
    "OTHER\n"
    "     ostvar --import-from CD.BIN --first-use-quit-at FRACTION\n"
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
    "As configurações ficam em ~/.config/Ostvar-ptbr/Ostvar.conf; as mensagens saem neste terminal.\n";

// The heading of the modes the tests and the scripts start.
constexpr const char* kModesHeading = "\nOs outros modos servem aos testes e aos scripts:\n";

}  // namespace

int main(int argc, char** argv) {
  namespace modes = ostvar::windows::modes;
  const std::vector<std::string> words(argv, argv + argc);
  for (const auto& word : words) {
    if (word == "--help" || word == "-h") {
      std::fputs(kHelp, stdout);
      std::printf("%.*s\n\n", static_cast<int>(ostvar::import::kReportAProblem.size()),
                  ostvar::import::kReportAProblem.data());
      std::fputs(kPlayerUsage, stdout);
      std::fputs(kModesHeading, stdout);
      std::fputs(kModesUsage, stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("ostvar %s (commit %s)\n", OSTVAR_VERSION,
                  std::string_view(OSTVAR_SOURCE_COMMIT).empty() ? "unknown" : OSTVAR_SOURCE_COMMIT);
      return 0;
    }
  }
  // A check asked for without what it needs is refused, never run as a plain start.
  if (const auto refused = ostvar::self_checks::refused_arguments(words)) {
    std::fprintf(stderr, "ostvar: %s\n", refused->c_str());
    return 2;
  }
  // The headless import opens no window and needs no display.
  for (const auto& word : words) {
    if (word == "--import-only") {
      return ostvar::import::headless(words, modes::import_resources(argv[0], words), std::cout, std::cerr);
    }
  }

  // Qt would abort without a display: the player reads why instead.
  if (const auto missing = modes::display_missing()) {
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

  QString show;
  QString movie;
  QString capture;
  QString screenshot;
  bool smooth = false;
  bool free_scaling = false;
  bool import_window = false;
  bool editor = false;
  bool live = false;
  ostvar::windows::modes::PlayOptions play_options;
  play_options.source_commit = OSTVAR_SOURCE_COMMIT;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--show" && i + 1 < args.size()) {
      show = args[++i];
    } else if (args[i] == "--movie" && i + 1 < args.size()) {
      movie = args[++i];
    } else if (args[i] == "--capture" && i + 1 < args.size()) {
      capture = args[++i];
    } else if (args[i] == "--screenshot" && i + 1 < args.size()) {
      screenshot = args[++i];
    } else if (args[i] == "--smooth") {
      smooth = true;
    } else if (args[i] == "--free-scaling") {
      free_scaling = true;
    } else if (args[i] == "--first-use") {
      import_window = true;
    } else if (args[i] == "--key-bindings") {
      editor = true;
    } else if (args[i] == "--play") {
      live = true;
    } else if (args[i] == "--stage" && i + 1 < args.size()) {
      play_options.selection.mission = args[++i].toStdString();
    } else if (args[i] == "--menu") {
      play_options.selection.mission = "MENU";
    } else if (args[i] == "--difficulty" && i + 1 < args.size()) {
      bool ok = false;
      const uint value = args[++i].toUInt(&ok);
      if (!ok || value > 2) {
        std::fputs("ostvar: --difficulty takes 0, 1 or 2\n", stderr);
        return 2;
      }
      play_options.selection.difficulty = value;
    } else if (args[i] == "--speed" && i + 1 < args.size()) {
      bool ok = false;
      const uint value = args[++i].toUInt(&ok);
      play_options.speed = ok ? ostvar::settings::game_speed_from_raw(value) : std::nullopt;
      if (!play_options.speed) {
        std::fputs("ostvar: --speed takes 0, 1, 2 or 3 (half, normal, double, quadruple)\n", stderr);
        return 2;
      }
    } else if (args[i] == "--screenshot-after-frames" && i + 2 < args.size()) {
      bool ok = false;
      play_options.shot_after_frames = args[++i].toULongLong(&ok);
      play_options.shot = args[++i];
      if (!ok) {
        std::fputs("ostvar: --screenshot-after-frames takes a frame count and a file\n", stderr);
        return 2;
      }
    } else if ((args[i] == "--data-dir" || args[i] == "--save-directory" || args[i] == "--import-from" ||
                args[i] == "--player-smoke" || args[i] == "--save-manager-smoke" || args[i] == "--first-use-smoke" ||
                args[i] == "--first-use-image" || args[i] == "--first-use-cue" || args[i] == "--first-use-wrong" ||
                args[i] == "--first-use-quit-at") &&
               i + 1 < args.size()) {
      // Read where they serve: --data-dir by data_folder, --save-directory by
      // the live game's save folder rule, --import-from by the start-up's
      // import window, the rest by the self-check modes
      // (Ostvar/windows/self_checks/player_checks/).
      ++i;
    } else {
      std::fputs(kPlayerUsage, stderr);
      std::fputs(kModesUsage, stderr);
      return 2;
    }
  }
  if (!movie.isEmpty()) return modes::play_movie(movie);
  const std::string resources = modes::import_resources(argv[0], words);
  if (import_window) return modes::first_use(words, resources, screenshot);
  if (editor) return modes::key_bindings(words, screenshot);
  if (live) return modes::play(words, resources, play_options);
  // A self-check whose report or pictures could not be written has failed.
  if (show.isEmpty())
    return ostvar::self_checks::exit_status(
        modes::run_shell(words, resources, OSTVAR_VERSION, OSTVAR_SOURCE_COMMIT, screenshot));
  return modes::show_picture(show, smooth, free_scaling, capture, screenshot);
}
