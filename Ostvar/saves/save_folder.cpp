/*
 * Decides where saved games live and how their files are named. current_environment() gathers the
 * system's values, and save_folder() applies its rules to them in order without touching the
 * disk's contents. The stem functions only build or check names, so a caller checks a stem with
 * valid_stem() before save_path() joins it.
 */
#include "Ostvar/saves/save_folder.hpp"

#include <unistd.h>

#include <filesystem>

#include "Ostvar/import/data_folder.hpp"

namespace ostvar::saves {

namespace fs = std::filesystem;

FolderEnvironment current_environment() {
  FolderEnvironment e;
  std::error_code ec;
  e.temporary = fs::temp_directory_path(ec).string();
  // The error code form does not throw, so a missing temporary folder ends here as "/tmp".
  if (ec || e.temporary.empty()) e.temporary = "/tmp";
  e.process = static_cast<long>(::getpid());
  // The user's data folder itself, whatever "--data-dir" says of the
  // imported data.
  e.data_folder = ostvar::import::data_folder(std::nullopt);
  return e;
}

std::optional<std::string> save_folder(const CommandLineSaves& line, const FolderEnvironment& environment) {
  if (const auto& given = line.directory; given && !given->empty()) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(*given, ec);
    // Normalised by text alone: "/a/b/../c" becomes "/a/c" without following links.
    return ec ? *given : absolute.lexically_normal().string();
  }
  if (line.diagnostic)
    return (fs::path(environment.temporary) / ("ostvar-tests-" + std::to_string(environment.process))).string();
  if (!environment.data_folder) return std::nullopt;
  return (fs::path(*environment.data_folder) / ostvar::import::kSavesName).string();
}

std::string position_stem(int position) {
  if (position < 1 || position > 10) return {};
  return "posicao-" + std::to_string(position);
}

bool valid_stem(const std::string& stem) {
  // The explicit length 3 keeps the NUL in the set; without it the string would end after the
  // backslash.
  return !stem.empty() && stem.size() <= 200 && stem != "." && stem != ".." &&
         stem.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string save_path(const std::string& folder, const std::string& stem) {
  return (fs::path(folder) / (stem + kSavedGameExtension)).string();
}

}  // namespace ostvar::saves
