// What the native benchmark and the native horizon run share: where they
// run (the shell whose game window they open and whose quit ends them, the
// report path, the build's commit, the clock), the keys they both set on the live
// window snapshot they report, and the read-back of the game picture that
// ends both.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "Ostvar/self_checks/self_check_modes.hpp"

namespace ostvar::windows {
class ApplicationShell;
class LiveWindow;
}  // namespace ostvar::windows

namespace ostvar::windows::preview_checks {

using Json = nlohmann::json;

struct NativePlace {
  ApplicationShell* shell = nullptr;
  std::string report_path;
  std::string commit;  // empty: the build has none ("commit" is left out)
  // Seconds of a monotonic clock (none: the system's uptime).
  std::function<double()> now;
};

double now_seconds(const NativePlace& place);
void quit(const NativePlace& place);

// "commit" and "native_window_visible" on a status record.
void set_run_keys(Json& report, ostvar::self_checks::Mode mode, const NativePlace& place, const LiveWindow* window);

// Reads the game picture back to `path` ("metal_readback"); `done` gets the
// result record on the main thread ({"error": ...} without a window).
void read_back(LiveWindow* window, const std::string& path, std::function<void(const Json& result)> done);

}  // namespace ostvar::windows::preview_checks
