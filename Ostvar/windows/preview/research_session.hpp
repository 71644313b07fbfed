// The research session around the research window: the interpreter started
// as a child process ("Python/bin/python3 -I -B -u engine.py" in the session
// root), its JSON lines handed to the page's `window.receive`, its standard
// error kept, and the page's messages served by the message bridge. The page
// posts a message by dispatching the DOM event "ostvar-engine" with the
// message as JSON text; a script of the application's own, in a world of its
// own and in the main frame only, takes it to the application through the
// web channel object "engine", so a message from an embedded frame never
// arrives. Every answer goes back as a page call in the page's own world.
#pragma once

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Ostvar/research/game_window_port.hpp"
#include "Ostvar/research/interpreter_output.hpp"
#include "Ostvar/research/interpreter_process.hpp"
#include "Ostvar/research/message_bridge.hpp"
#include "Ostvar/research/page_self_check.hpp"
#include "Ostvar/settings/preview_launch.hpp"

class QTimer;
class QWebChannel;

namespace ostvar::windows {

class QtMainThread;
class ResearchSession;
class ResearchWindow;

// The web channel's object "engine": the page's messages as JSON text, and
// the end of the page's checks ({"value": result} or {"failure": text}, as
// JSON text), handed to the session.
class EngineChannel : public QObject {
  Q_OBJECT

 public:
  EngineChannel(ResearchSession& session, QObject* parent) : QObject(parent), session_(session) {}

 public Q_SLOTS:
  void post(const QString& text);
  void checks_ended(const QString& text);

 private:
  ResearchSession& session_;
};

// What the session asks of the application around it (the preview shell).
class ResearchSessionPort {
 public:
  virtual ~ResearchSessionPort() = default;
  // The failure report.
  virtual void fail(const std::string& message) = 0;
  // Ends the application (after a test-B result or the self-check).
  virtual void quit() = 0;
};

class ResearchSession : public QObject {
  Q_OBJECT

 public:
  struct Place {
    std::string resources;       // the application's resources (Python/ is there)
    std::string session_root;    // their "preview" folder
    std::string data_folder;     // the imported data ("Dados")
    std::string engine_library;  // the engine library the interpreter loads
    std::optional<std::string> commit;
    double launched = 0;  // uptime at the application's start (the self-check's budgets count from it)
  };

  // `game_window` is the native game window the page drives; it and
  // `port` outlive the session. The window's page gets the channel and its
  // scripts here, before any page is loaded.
  ResearchSession(ResearchWindow& window, Place place, const settings::preview::PreviewLaunch& launch,
                  research::GameWindowPort& game_window, ResearchSessionPort& port, QObject* parent = nullptr);
  ~ResearchSession() override;

  // Starts the interpreter; the error's description when it cannot start.
  std::optional<std::string> launch_engine();
  // The application ends: no handler runs any more, the interpreter's input
  // is closed and the interpreter ended.
  void stop();

  // A page message as JSON text (the channel's entry).
  void receive(const QString& text);
  // The page's checks ended, as JSON text (the channel's entry).
  void checks_ended(const QString& text);

  // The game window's status update to the page (unsolicited, marked
  // "nativeUpdate"), and an input event its recording took
  // ("window.recordNativeInput({frame, event})").
  void forward_update(const nlohmann::json& status);
  void forward_recorded(std::uint64_t frame, const nlohmann::json& event);
  // The game window's record and export buttons, answered by the page's
  // recording ("window.toggleRecording();", "window.exportRecording();"):
  // the page switches the window's recording ("recordingIndicator") and
  // exports what it recorded ("saveInput").
  void toggle_recording();
  void export_recording();
  std::uint64_t forwarded_updates() const { return forwarded_updates_; }

  // The page self-check ("--smoke-test"): the readiness timer started at
  // the end of the set-up, and a finish from elsewhere (the shell's
  // failure report). running_self_check(): a self-check was asked for and
  // has not finished.
  void start_self_check();
  bool running_self_check() const { return self_check_->enabled() && !self_check_->finished(); }
  research::PageSelfCheck& self_check() { return *self_check_; }

  research::MessageBridge& bridge() { return *bridge_; }
  research::InterpreterProcess& process() { return *process_; }
  const std::string& error_text() const { return errors_.text(); }
  const research::InterpreterCommand& command() const { return command_; }

 private:
  class Page;
  class CheckPort;
  class BridgePort;
  class ProcessPort;
  // A page call; an error it raises is kept with standard error.
  void evaluate(const std::string& script);
  void run_checks(std::function<void(nlohmann::json, std::optional<std::string>)> done);

  ResearchWindow& window_;
  Place place_;
  ResearchSessionPort& port_;
  std::unique_ptr<QtMainThread> main_;
  research::ErrorTail errors_;
  research::InterpreterCommand command_;
  // What the session's parts see of it (they outlive the parts).
  std::unique_ptr<Page> page_;
  std::unique_ptr<CheckPort> check_port_;
  std::unique_ptr<BridgePort> bridge_port_;
  std::unique_ptr<ProcessPort> process_port_;
  std::unique_ptr<research::InterpreterProcess> process_;
  std::unique_ptr<research::MessageBridge> bridge_;
  std::unique_ptr<research::PageSelfCheck> self_check_;
  std::function<void(nlohmann::json, std::optional<std::string>)> checks_done_;
  QTimer* readiness_timer_ = nullptr;
  std::uint64_t forwarded_updates_ = 0;
  QWebChannel* channel_ = nullptr;
  EngineChannel* engine_ = nullptr;
};

}  // namespace ostvar::windows
