/*
 * Prepares the launch of the engine script by an interpreter under the resources folder, without
 * starting it. One function assembles program, arguments, folder and a filtered environment; the
 * others list the files a session lacks, copy this process's environment and word a failed exit.
 */
#include "Ostvar/research/interpreter_command.hpp"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace ostvar::research {

namespace {

// Removed from the application's environment; the last two are set anew.
constexpr std::array<std::string_view, 6> kRemoved{"PYTHONPATH",           "PYTHONHOME",
                                                   "OSTVAR_APP_ROOT",      "PYTHONDONTWRITEBYTECODE",
                                                   kEngineLibraryVariable, kDataFolderVariable};

// An entry without "=" is taken whole as its name, since find() then returns npos.
std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

InterpreterCommand interpreter_command(const std::string& resources, const std::string& session_root,
                                       const std::vector<std::string>& environment, const std::string& engine_library,
                                       const std::string& data_folder) {
  namespace fs = std::filesystem;
  InterpreterCommand command;
  command.program = (fs::path(resources) / kInterpreterPath).string();
  // "-I" makes Python ignore PYTHON* variables, so "-B" is what stops bytecode files here,
  // whatever the environment says.
  command.arguments = {"-I", "-B", "-u", (fs::path(session_root) / kEngineScript).string()};
  command.working_directory = session_root;
  for (const auto& entry : environment) {
    const auto name = variable_name(entry);
    bool removed = false;
    // Whole names are compared, so PYTHONPATH goes while a longer name beginning with it stays.
    for (const auto gone : kRemoved) removed = removed || name == gone;
    if (!removed) command.environment.push_back(entry);
  }
  // Inherited values were filtered out above, so each of these three names appears once.
  command.environment.push_back("PYTHONDONTWRITEBYTECODE=1");
  command.environment.push_back(std::string(kEngineLibraryVariable) + "=" + engine_library);
  command.environment.push_back(std::string(kDataFolderVariable) + "=" + data_folder);
  return command;
}

std::vector<std::string> missing_session_files(const std::string& resources, const std::string& session_root) {
  namespace fs = std::filesystem;
  std::vector<std::string> missing;
  std::error_code error;
  const std::string program = (fs::path(resources) / kInterpreterPath).string();
  // Both tests are needed: X_OK also succeeds on a searchable directory. With the error code
  // passed, a failed lookup reports the file as missing instead of throwing.
  if (::access(program.c_str(), X_OK) != 0 || !fs::is_regular_file(program, error)) missing.push_back(program);
  std::vector<std::string> files{(fs::path(session_root) / kEngineScript).string()};
  for (const char* page : kSessionPages) files.push_back((fs::path(session_root) / page).string());
  for (const std::string& file : files) {
    if (!fs::is_regular_file(file, error)) missing.push_back(file);
  }
  return missing;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> out;
  // The list ends at a null entry, and environ itself can be null once the environment was
  // cleared.
  for (char** entry = ::environ; entry != nullptr && *entry != nullptr; ++entry) out.emplace_back(*entry);
  return out;
}

std::optional<std::string> exit_report(int status, const std::string& error_text) {
  // A zero status gives no report even when error text was collected.
  if (status == 0) return std::nullopt;
  return std::string(kExitFailure) + std::to_string(status) + ".\n" + error_text;
}

}  // namespace ostvar::research
