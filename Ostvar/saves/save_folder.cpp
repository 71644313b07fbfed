#include "Ostvar/saves/save_folder.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "Ostvar/import/data_folder.hpp"

namespace ostvar::saves {

namespace fs = std::filesystem;

const std::vector<std::string> kDiagnosticOptions = {
    "--smoke-test",
    "--play-smoke",
    "--play-stop-smoke",
    "--native-benchmark",
    "--native-horizon",
    "--test-b-session",
    "--player-smoke",
    "--save-smoke",
    "--autosave-smoke",
    "--campaign-smoke",
    "--defeat-smoke",
    "--menu-smoke",
    "--pause-smoke",
    "--ux-menu-trace",
    "--save-load-smoke",
    "--save-manager-smoke",
    // The first-use check plays a stage too: its stage-start autosave must
    // not replace the player's.
    "--first-use-smoke",
};

bool diagnostic_run(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) {
    return std::find(kDiagnosticOptions.begin(), kDiagnosticOptions.end(), a) != kDiagnosticOptions.end();
  });
}

bool menu_trace(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--ux-menu-trace") != args.end();
}

std::optional<std::string> option_value(const std::vector<std::string>& args, const std::string& option) {
  const auto at = std::find(args.begin(), args.end(), option);
  if (at == args.end() || at + 1 == args.end()) return std::nullopt;
  return *(at + 1);
}

FolderEnvironment current_environment() {
  FolderEnvironment e;
  std::error_code ec;
  e.temporary = fs::temp_directory_path(ec).string();
  if (ec || e.temporary.empty()) e.temporary = "/tmp";
  e.process = static_cast<long>(::getpid());
  // The user's data folder itself, whatever "--data-dir" says of the
  // imported data.
  e.data_folder = ostvar::import::data_folder({});
  return e;
}

std::optional<std::string> save_folder(const std::vector<std::string>& args, const FolderEnvironment& environment) {
  if (const auto given = option_value(args, "--save-directory"); given && !given->empty()) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(*given, ec);
    return ec ? *given : absolute.lexically_normal().string();
  }
  if (diagnostic_run(args))
    return (fs::path(environment.temporary) / ("ostvar-tests-" + std::to_string(environment.process))).string();
  if (!environment.data_folder) return std::nullopt;
  return (fs::path(*environment.data_folder) / ostvar::import::kSavesName).string();
}

std::optional<std::uint64_t> autosave_test_frames(const std::vector<std::string>& args) {
  if (!diagnostic_run(args)) return std::nullopt;
  const auto text = option_value(args, "--autosave-test-frames");
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  if (value == 0) return std::nullopt;
  return value;
}

std::string position_stem(int position) {
  if (position < 1 || position > 10) return {};
  return "posicao-" + std::to_string(position);
}

bool valid_stem(const std::string& stem) {
  return !stem.empty() && stem.size() <= 200 && stem != "." && stem != ".." &&
         stem.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string save_path(const std::string& folder, const std::string& stem) {
  return (fs::path(folder) / (stem + kSavedGameExtension)).string();
}

}  // namespace ostvar::saves
