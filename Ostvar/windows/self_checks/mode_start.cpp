/*
 * Reads a self-check's report path from the command line and puts off the check's start with a Qt
 * timer.
 */
#include "Ostvar/windows/self_checks/mode_start.hpp"

#include <QTimer>

#include <filesystem>
#include <system_error>
#include <utility>

#include "Ostvar/self_checks/command_line.hpp"

namespace ostvar::windows::self_checks {

std::optional<std::string> report_path_of(const ostvar::self_checks::CommandLine& line,
                                          ostvar::self_checks::Mode mode) {
  namespace sc = ostvar::self_checks;
  // The report is the option's last value (the save-and-load check's first is the game it loads).
  const std::size_t last = mode == sc::Mode::save_load ? 1 : 0;
  const auto value = line.value(sc::facts(mode).option, last);
  if (!value) return std::nullopt;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*value, error);
  // When the path cannot be made absolute it is returned as typed. Otherwise "out/../r.json" run
  // from C:\work becomes C:\work\r.json.
  return error ? *value : absolute.lexically_normal().string();
}

void start_later(QObject* context, int delay_ms, std::function<void()> start) {
  if (context == nullptr) return;
  // The timer is tied to `context`, so Qt drops the call if that object is destroyed first.
  QTimer::singleShot(delay_ms, context, std::move(start));
}

}  // namespace ostvar::windows::self_checks
