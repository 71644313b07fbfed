// The runs of this folder's modes, one function each, over the run's window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Ostvar/windows/preview/save_checks/mode_window.hpp"

namespace ostvar::windows::save_checks {

// Each takes the run's window (owned by the shell from now on) and begins the run.
void run_save_smoke(ModeWindow& window);
void run_save_load_smoke(ModeWindow& window, std::string save_path, std::int64_t play_seconds,
                         std::optional<std::string> screenshot);
void run_autosave_smoke(ModeWindow& window, std::optional<std::uint64_t> interval_frames);
void run_pause_smoke(ModeWindow& window, std::optional<std::string> screenshot);
void run_menu_trace(ModeWindow& window);

}  // namespace ostvar::windows::save_checks
