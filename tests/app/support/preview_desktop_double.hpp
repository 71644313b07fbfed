// The preview shell's desktop in the window tests: the interpreter stood in
// for (or started, when the test says so), the scheduled modes kept instead
// of run (when the test says so), and the refused routines kept.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/self_checks/waits.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"

namespace live_fixture {

struct PreviewDesktopDouble : ostvar::windows::PreviewDesktop {
  std::optional<std::string> launch_engine(ostvar::windows::ResearchSession& session) override {
    if (start_engine) return PreviewDesktop::launch_engine(session);
    return std::nullopt;
  }
  void schedule(ostvar::self_checks::Scheduler& clock, std::uint32_t delay_ms, std::function<void()> work) override {
    if (!hold_scheduled) {
      PreviewDesktop::schedule(clock, delay_ms, std::move(work));
      return;
    }
    scheduled.emplace_back(delay_ms, std::move(work));
  }
  void refuse(const std::string& routine) override { refused.push_back(routine); }

  bool start_engine = false;    // the real interpreter starts
  bool hold_scheduled = false;  // scheduled work is kept for the test, not run
  std::vector<std::pair<std::uint32_t, std::function<void()>>> scheduled;
  std::vector<std::string> refused;
};

}  // namespace live_fixture
