// The research page's game window: the application shell's current game
// window (made by the page's first "live-" operation for the first stage at
// normal difficulty, or already there in direct play), driven for the page
// through the live session's commands. The page's command names are read
// here and nowhere else in the research session (session::parse_command),
// and the window's snapshots go back to it as their dictionary
// (session::to_json).
//
// The input routines take the keyboard focus first: the window brought to
// the front and activated, the game view given the focus. On this platform
// the activation arrives from the window system a little later, so the
// focus is awaited for at most two seconds, 10 ms between looks.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Ostvar/research/game_window_port.hpp"

namespace ostvar::windows {

class ApplicationShell;
class LiveWindow;

class ResearchGameWindow final : public QObject, public research::GameWindowPort {
  Q_OBJECT

 public:
  inline static const char* const kNoWindowFocus = "A janela OpenGL não obteve foco para validar a entrada.";
  inline static const char* const kNoViewFocus = "A superfície OpenGL não recebeu foco para validar a entrada.";
  static constexpr double kFocusDeadline = 2.0;  // seconds
  static constexpr int kFocusRetryMs = 10;
  // Where the self-check's press lands, as fractions of the game view.
  static constexpr double kPressX = 0.5;
  static constexpr double kPressY = 0.5466666666666666;

  explicit ResearchGameWindow(ApplicationShell& shell, QObject* parent = nullptr);

  // Called once a window was made for the page (its updates and recorded input wired by the owner).
  std::function<void(LiveWindow& window)> opened;

  research::GameWindowState state() const override;
  std::optional<std::string> open(bool validation, bool benchmark_input) override;
  void bring_to_front() override;
  void perform(session::Command command, Answer status) override;
  void set_recording(bool on) override;
  void input_barrier(std::function<void(std::uint64_t frame)> done) override;
  void gesture(const research::Gesture& gesture, std::function<void(std::optional<std::uint64_t> frame)> done) override;
  void record_native_smoke(const std::string& stage,
                           std::function<void(nlohmann::json value, std::optional<std::string> error)> done) override;
  void capture(const std::string& path, Answer answer) override;
  void read(std::uint32_t address, std::uint32_t size, Answer answer) override;
  void pause_and_hide() override;

  // Whether the application is active, the window is the active one and
  // the game view has the keyboard focus.
  static bool window_active(const LiveWindow& window);
  static bool view_focused(LiveWindow& window);

 private:
  LiveWindow* live() const;
  // Brings the window forward and waits for it to become active (until
  // `deadline`, seconds of uptime); then gives the game view the focus.
  // `done` gets the error text, or none with the focus taken.
  void take_focus(double deadline, std::function<void(std::optional<std::string> error)> done);

  ApplicationShell& shell_;
};

// The key of the page's 16-bit key code (the key-bindings file's codes: 36
// Return, 53 Escape, 59 Control ...); none for a code no key has.
std::optional<int> qt_key_of_code(std::uint16_t code);

}  // namespace ostvar::windows
