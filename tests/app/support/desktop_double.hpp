// The application shell's desktop in the window tests: each alert kept (or a
// failure of the test, when it expects none), each quit counted, the
// re-import question counted and answered as set, and each new game
// window's set-up changed as the test says (its saved games in the test's
// folder).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/windows/live_window.hpp"
#include "Ostvar/windows/shell_ports.hpp"

namespace live_fixture {

struct DesktopDouble : ostvar::windows::DesktopPort {
  // The game windows' saved games go to `save_folder` (empty: the shell's).
  explicit DesktopDouble(std::string saves = {}) : save_folder(std::move(saves)) {}

  void alert(const std::string& message) override {
    if (alerts_fail) ADD_FAILURE() << message;
    alerts.push_back(message);
  }
  bool confirm_reimport() override {
    ++reimport_questions;
    return reimport_answer;
  }
  void quit() override {
    ++quits;
    if (quitting) quitting();
  }
  void adjust_window(ostvar::windows::LiveWindowOptions& options) override {
    if (!save_folder.empty()) options.setup.save_folder = save_folder;
    if (adjust) adjust(options);
  }

  std::string save_folder;
  bool alerts_fail = false;  // an alert fails the test
  std::vector<std::string> alerts;
  int quits = 0;
  int reimport_questions = 0;
  bool reimport_answer = false;
  // What the test adds to a quit and to a new window's set-up (may be empty).
  std::function<void()> quitting;
  std::function<void(ostvar::windows::LiveWindowOptions&)> adjust;
};

}  // namespace live_fixture
