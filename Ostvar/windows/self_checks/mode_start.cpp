#include "Ostvar/windows/self_checks/mode_start.hpp"

#include <QTimer>

#include <filesystem>
#include <system_error>
#include <utility>

#include "Ostvar/saves/save_folder.hpp"

namespace ostvar::windows::self_checks {

std::optional<std::string> report_path_of(const std::vector<std::string>& arguments, ostvar::self_checks::Mode mode) {
  const auto value = saves::option_value(arguments, std::string(ostvar::self_checks::facts(mode).option));
  if (!value || value->empty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*value, error);
  return error ? *value : absolute.lexically_normal().string();
}

void start_later(QObject* context, int delay_ms, std::function<void()> start) {
  if (context == nullptr) return;
  QTimer::singleShot(delay_ms, context, std::move(start));
}

}  // namespace ostvar::windows::self_checks
