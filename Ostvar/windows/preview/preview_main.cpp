// ostvar-preview: the preview edition, the research session around the game.
//
//   ostvar-preview [--data-dir FOLDER] [--smoke-test REPORT] [--screenshot IMAGE] [--inspection]
//                  [--smoke-ready-delay-ms MS] [--test-b-session OUT --test-b-plan PLAN [--test-b-record-only]]
//                  [MODE REPORT]
//
// opens the research window ("Ostvar-ptbr — Sessão jogável", a web view
// over the pages of preview/ in the application's resources) with its
// interpreter, the research engine preview/engine.py run by the resources'
// Python/bin/python3 on the imported data, and, unless a research or
// benchmark option is given, the game at once on the imported data of the
// data folder. The page may read files of preview/ only. "--smoke-test"
// runs the page's own checks within their readiness budgets and writes
// their report (with "--screenshot", the page's captures beside it);
// "--test-b-session" follows the "--test-b-plan" and writes its result. The
// self-check modes start after the launch's delay; the native benchmark
// ("--native-benchmark REPORT") and the horizon run ("--native-horizon
// REPORT") 1.0 s after the launch. With no complete import in the data
// folder the first-use window opens in place of the game, as in ostvar.
//
//   ostvar-preview --help | --version
//
// print and end with 0, wherever they stand. The command line is read as
// ostvar's is (Ostvar/self_checks/command_line.hpp): an unknown option, one
// given twice, without its value or with a value that is not what it takes
// (a benchmark setting out of its range, a report path where a folder, link
// or pipe stands, a test plan that is no JSON file), or one that serves an
// option not given, is refused on the standard error naming the option
// (status 2; a refused benchmark setting also writes the benchmark's short
// report, {"passed": false, "error": "InvalidNativeBenchmarkArguments: ..."},
// when its report path may be written); resources without the interpreter, the engine script or the
// pages are named with where they were looked for (status 1); without a
// display or an OpenGL context it says so (status 1); all before any
// window. A self-check whose report or pictures cannot be written, or whose
// report says "passed": false, ends with 1.
#include <QApplication>
#include <QSurfaceFormat>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/research/interpreter_command.hpp"
#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/windows/command_line_modes.hpp"
#include "Ostvar/windows/desktop_language.hpp"
#include "Ostvar/windows/desktop_settings.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"

namespace {

constexpr const char* kHelp =
    "A edição de pesquisa do Ostvar: o jogo com a sessão de pesquisa em volta (a janela\n"
    "\"Ostvar-ptbr — Sessão jogável\"), sobre os dados do CD importados para a pasta de dados.\n"
    "\n"
    "  ostvar-preview             o jogo no menu principal; na primeira vez, a janela que importa o CD\n"
    "  --data-dir PASTA           a pasta de dados (padrão: Ostvar-ptbr em ~/.local/share)\n"
    "  --save-directory PASTA     as partidas salvas (padrão: Partidas na pasta de dados)\n"
    "  --inspection               a página de pesquisa em vez do jogo\n"
    "  --version                  a versão e o commit do programa\n"
    "\n"
    "Uma opção desconhecida, repetida, sem o seu valor ou com um valor que ela não aceita é recusada\n"
    "antes de abrir qualquer janela: o programa diz qual e termina com 2.\n"
    "\n"
    "uso: ostvar-preview [--data-dir PASTA] [--save-directory PASTA] [--inspection]\n"
    "     ostvar-preview --help | --version\n"
    "\n"
    "Os outros modos servem aos testes e aos scripts:\n"
    "     ostvar-preview --smoke-test REPORT.json [--screenshot IMAGE.png] [--smoke-ready-delay-ms 0-80000]\n"
    "     ostvar-preview --test-b-session OUT.json --test-b-plan PLAN.json [--test-b-record-only]\n"
    "     ostvar-preview --save-smoke | --campaign-smoke | --defeat-smoke | --menu-smoke | --ux-menu-trace\n"
    "                    | --pause-smoke | --play-stop-smoke | --play-smoke REPORT.json\n"
    "     ostvar-preview --autosave-smoke REPORT.json --autosave-test-frames N\n"
    "     ostvar-preview --save-load-smoke GAME.ovs REPORT.json [--save-load-seconds 0-86400]\n"
    "     ostvar-preview --native-benchmark REPORT.json [--benchmark-mode play|test] [--benchmark-seconds 60-180]\n"
    "                    [--game-fps 0-120] [--benchmark-mission MONDExx.ETA] [--benchmark-difficulty 0|1|2]\n"
    "                    [--benchmark-orders] [--benchmark-orders-selected]\n"
    "     ostvar-preview --native-horizon REPORT.json\n"
    "   one of them a run, with any of: [--data-dir FOLDER] [--save-directory FOLDER] [--autosave-test-frames N]\n"
    "   [--debug-s0]; a check whose report says \"passed\": false ends with 1;\n"
    "   --screenshot IMAGE.png with --smoke-test, --play-smoke, --save-load-smoke or --pause-smoke\n";

}  // namespace

int main(int argc, char** argv) {
  namespace modes = ostvar::windows::modes;
  namespace sc = ostvar::self_checks;
  const std::vector<std::string> words(argv, argv + argc);
  const sc::CommandLine line = sc::read_command_line(sc::Program::preview, words);
  switch (line.ask) {
    case sc::CommandLine::Ask::help:
      std::fputs(kHelp, stdout);
      return 0;
    case sc::CommandLine::Ask::version:
      std::printf("ostvar-preview %s (commit %s)\n", OSTVAR_VERSION,
                  std::string_view(OSTVAR_SOURCE_COMMIT).empty() ? "unknown" : OSTVAR_SOURCE_COMMIT);
      return 0;
    case sc::CommandLine::Ask::refused:
      // A refused benchmark still leaves its caller the short report it promises.
      if (line.short_report)
        sc::write_short_report(sc::Mode::benchmark, line.short_report->path, line.short_report->error, std::cerr);
      return sc::refuse(sc::Program::preview, line.refusal);
    case sc::CommandLine::Ask::run:
      break;
  }
  const auto folder = modes::chosen_data_folder(line, sc::Program::preview);
  if (!folder) return sc::kRefusedStatus;
  // As every way in: an import stopped between its two renames gets its
  // previous "Dados" back before anything looks for it.
  ostvar::import::remove_interrupted_imports(*folder);
  // The research window and its interpreter, before anything shows.
  const std::filesystem::path resources = modes::resources_folder(argv[0]);
  if (const auto missing =
          ostvar::research::missing_session_files(resources.string(), (resources / "preview").string());
      !missing.empty()) {
    std::string names;
    for (const auto& file : missing) names += (names.empty() ? "" : ", ") + file;
    std::fprintf(stderr, "ostvar-preview: the research session's files are missing: %s (looked in %s, %s)\n",
                 names.c_str(), resources.c_str(),
                 std::getenv("OSTVAR_RESOURCES") != nullptr && *std::getenv("OSTVAR_RESOURCES") != '\0'
                     ? "the resources $OSTVAR_RESOURCES names"
                     : "the resources beside the program");
    return 1;
  }
  // The web view's processes refuse to start sandboxed as root (a container's
  // user); only then is their sandbox switched off.
  if (::geteuid() == 0 && std::getenv("QTWEBENGINE_DISABLE_SANDBOX") == nullptr) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  }
  if (const auto missing = modes::display_missing("ostvar-preview")) {
    std::fprintf(stderr, "ostvar-preview: %s\n", missing->c_str());
    return 1;
  }
  ostvar::windows::print_startup_messages_as_notes();
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  QSurfaceFormat::setDefaultFormat(format);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ostvar::windows::use_brazilian_portuguese(app);
  // The game view and the research page draw with OpenGL: without it the
  // program says so, as ostvar does, before any window.
  if (!modes::opengl_available("ostvar-preview")) return 1;

  ostvar::windows::DesktopSettingsStore settings;
  ostvar::windows::ShellPlace place{
      words, {modes::import_resources(argv[0], line), *folder}, OSTVAR_VERSION, OSTVAR_SOURCE_COMMIT};
  place.line = line;
  ostvar::windows::PreviewShell shell(std::move(place), (resources / "preview").string(), &settings);
  shell.launch();
  // A self-check whose report says it failed, or whose report or pictures
  // could not be written, ends with a failure status.
  return ostvar::self_checks::exit_status(QApplication::exec());
}
