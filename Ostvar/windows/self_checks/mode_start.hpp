// How the shell starts a self-check mode: the report path after the mode's
// option on the command line, and the mode's start on the main thread a
// fixed delay later (the player and saved-games checks 2.0 s after the game
// opened at the legacy main menu).
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/self_checks/self_check_modes.hpp"

namespace ostvar::windows::self_checks {

// The argument after the first occurrence of the mode's option, as a path
// made absolute against the working folder; none when the option is absent
// or the last argument. The folder is not created.
std::optional<std::string> report_path_of(const std::vector<std::string>& arguments, ostvar::self_checks::Mode mode);

// Runs `start` on the main thread `delay_ms` later, unless `context` is gone by then.
void start_later(QObject* context, int delay_ms, std::function<void()> start);

// The delay after the game opens before the player edition's checks start.
inline constexpr int kPlayerModeDelayMs = 2000;

}  // namespace ostvar::windows::self_checks
