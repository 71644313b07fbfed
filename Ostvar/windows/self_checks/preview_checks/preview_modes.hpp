// The preview edition's benchmark modes on the application shell:
// "--native-benchmark REPORT [options]" and "--native-horizon REPORT", each
// started by the preview start-up 1.0 s after the launch.
#pragma once

#include <functional>
#include <string_view>

namespace ostvar::windows {
class ApplicationShell;
}

namespace ostvar::windows::preview_checks {

// Starts the mode whose start-up routine is `routine` ("startNativeBenchmark",
// "startNativeHorizon") on the shell's command line; false for another
// routine, which is not started here. `end_interpreter` ends the research
// session's interpreter (the benchmark does before it quits).
bool start_benchmark_mode(ApplicationShell& shell, std::string_view routine, std::function<void()> end_interpreter);

}  // namespace ostvar::windows::preview_checks
