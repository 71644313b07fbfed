// How the shell starts a self-check mode: the report path the mode's option
// gives on the command line, and the mode's start on the main thread a
// fixed delay later (the player and saved-games checks 2.0 s after the game
// opened at the legacy main menu).
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/self_checks/command_line.hpp"
#include "Ostvar/self_checks/self_check_modes.hpp"

namespace ostvar::windows::self_checks {

// The report path the mode's option gave on the command line its reader
// took, made absolute against the working folder; none when the option is
// not given. The folder is not created.
std::optional<std::string> report_path_of(const ostvar::self_checks::CommandLine& line, ostvar::self_checks::Mode mode);

// Runs `start` on the main thread `delay_ms` later, unless `context` is gone by then.
void start_later(QObject* context, int delay_ms, std::function<void()> start);

// The delay after the game opens before the player edition's checks start.
inline constexpr int kPlayerModeDelayMs = 2000;

}  // namespace ostvar::windows::self_checks
