// How the research session starts its interpreter, and the texts it reports
// about it: "Python/bin/python3" of the application's resources with "-I",
// "-B", "-u" and the full path of "engine.py" in the session root, working
// in the session root, with the application's environment less the
// variables that would point Python elsewhere, "PYTHONDONTWRITEBYTECODE"
// set, and the two variables that tell the engine script which engine
// library to load and which data folder to open.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ostvar::research {

inline constexpr const char* kInterpreterPath = "Python/bin/python3";  // in the application's resources
inline constexpr const char* kEngineScript = "engine.py";              // in the session root
// The pages of the research window, in the session root.
inline constexpr const char* kSessionPages[] = {"ui/index.html", "ui/playback.html"};
inline constexpr const char* kEngineLibraryVariable = "OSTVAR_ENGINE_LIBRARY";
inline constexpr const char* kDataFolderVariable = "OSTVAR_DATA_DIR";
inline constexpr const char* kEngineQueueLabel = "local.ostvar.preview.engine";

inline constexpr const char* kLaunchFailure = "Não foi possível iniciar o Python incluído: ";
inline constexpr const char* kExitFailure = "O motor Python encerrou com código ";
inline constexpr const char* kWriteFailure = "Falha na comunicação com o motor: ";
inline constexpr const char* kPageError = "\nUI: ";

struct InterpreterCommand {
  std::string program;
  std::vector<std::string> arguments;  // after the program's name
  std::string working_directory;
  std::vector<std::string> environment;  // "NAME=value"
};

// `environment` is the application's own ("NAME=value" each).
InterpreterCommand interpreter_command(const std::string& resources, const std::string& session_root,
                                       const std::vector<std::string>& environment, const std::string& engine_library,
                                       const std::string& data_folder);

// The files a research session cannot start without that are missing: the
// interpreter (a program this process may run) in the resources, the engine
// script and the pages (regular files) in the session root; their paths, in
// that order, empty when every one is there.
std::vector<std::string> missing_session_files(const std::string& resources, const std::string& session_root);

// The process's environment, "NAME=value" each.
std::vector<std::string> current_environment();

// What an exit reports: none for status 0, else kExitFailure, the status,
// ".\n" and the collected standard error.
std::optional<std::string> exit_report(int status, const std::string& error_text);

}  // namespace ostvar::research
