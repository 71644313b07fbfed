// The runs of this folder's modes, one function each, over the shell's game
// window; each writes its report at `report` and quits the application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ostvar::windows {
class ApplicationShell;
}

namespace ostvar::windows::save_checks {

void run_save_smoke(ApplicationShell& shell, std::string report);
void run_save_load_smoke(ApplicationShell& shell, std::string report, std::string save_path, std::int64_t play_seconds,
                         std::optional<std::string> screenshot);
void run_autosave_smoke(ApplicationShell& shell, std::string report, std::optional<std::uint64_t> interval_frames);
void run_pause_smoke(ApplicationShell& shell, std::string report, std::optional<std::string> screenshot);
void run_menu_trace(ApplicationShell& shell, std::string report);

}  // namespace ostvar::windows::save_checks
