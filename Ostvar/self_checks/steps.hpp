// A check as a list of steps: each runs once the one before it is done. A
// step is given what follows it and calls that when it is done; a step that
// ends the run, or waits for what never comes, does not.
//
//   run_steps({
//       [](const Next& next) { press Return, then next(); },
//       [](const Next& next) { wait for the briefing, then next(); },
//       [](const Next&) { finish the run; },
//   });
#pragma once

#include <functional>
#include <vector>

namespace ostvar::self_checks {

using Next = std::function<void()>;
using Step = std::function<void(const Next& next)>;

// Runs the steps in turn. `go_on` (may be empty) is asked before each step:
// false stops the list there (the run has finished meanwhile).
void run_steps(std::vector<Step> steps, std::function<bool()> go_on = {});

}  // namespace ostvar::self_checks
