// ostvar-preview: the preview edition, the research session around the game.
//
//   ostvar-preview [--data-dir FOLDER] [--smoke-test REPORT] [--screenshot IMAGE] [--inspection]
//                  [--smoke-ready-delay-ms MS] [--test-b-session OUT [--test-b-record-only] [--test-b-plan PLAN]]
//                  [MODE REPORT...]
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
// REPORT") 1.0 s after the launch. A self-check or benchmark option without
// its value is refused (status 2), and resources without the interpreter,
// the engine script or the pages are named with where they were looked for
// (status 1), before any window; a self-check whose report or pictures
// cannot be written ends with 1.
#include <QApplication>
#include <QSurfaceFormat>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Ostvar/import/data_folder.hpp"
#include "Ostvar/research/interpreter_command.hpp"
#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/windows/command_line_modes.hpp"
#include "Ostvar/windows/desktop_language.hpp"
#include "Ostvar/windows/desktop_settings.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"

int main(int argc, char** argv) {
  namespace modes = ostvar::windows::modes;
  const std::vector<std::string> words(argv, argv + argc);
  // A check asked for without what it needs is refused, never run as a plain start.
  if (const auto refused = ostvar::self_checks::refused_arguments(words)) {
    std::fprintf(stderr, "ostvar-preview: %s\n", refused->c_str());
    return 2;
  }
  const auto folder = modes::chosen_data_folder(words, "ostvar-preview");
  if (!folder) return 2;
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
  if (const auto missing = modes::display_missing()) {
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

  ostvar::windows::DesktopSettingsStore settings;
  ostvar::windows::ShellPlace place{
      words, {modes::import_resources(argv[0], words), *folder}, OSTVAR_VERSION, OSTVAR_SOURCE_COMMIT};
  ostvar::windows::PreviewShell shell(std::move(place), (resources / "preview").string(), &settings);
  shell.launch();
  // A self-check whose report or pictures could not be written has failed.
  return ostvar::self_checks::exit_status(QApplication::exec());
}
