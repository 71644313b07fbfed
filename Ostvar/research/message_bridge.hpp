// The research page's message bridge: serves each message the page posts
// to the handler "engine" by the first of the eight forms that matches
// (message_forms.hpp), answers through the reply envelope, relays the engine
// actions to the interpreter and drives the game window through its port.
// Qt-free: the page, the game window and the session's other parts are
// reached through the ports the owner gives. Everything runs on
// the main thread, answers of the ports included.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/research/game_window_port.hpp"
#include "Ostvar/research/message_forms.hpp"

namespace ostvar::research {

class PagePort {
 public:
  virtual ~PagePort() = default;
  // Runs a page call in the page's main frame; its result is not awaited.
  virtual void evaluate(const std::string& script) = 0;
  // The page as shown, as PNG bytes; none when no picture could be taken.
  virtual void snapshot(std::function<void(std::optional<std::vector<std::uint8_t>> png)> done) = 0;
  // Asks the person where to export recorded input (the panel "Exportar
  // entrada gravada" proposing `proposed_name`); none when cancelled.
  virtual void choose_export(const std::string& proposed_name,
                             std::function<void(std::optional<std::string> path)> done) = 0;
};

struct BridgeSettings {
  SessionOptions options;
  std::string smoke_mode = "exercise";  // "inspection" with "--inspection"
  std::optional<std::string> commit;    // the build's source commit
  std::optional<std::string> smoke_output;
  std::optional<std::string> screenshot_output;
  std::optional<std::string> test_b_output;
};

// The research session around the bridge.
class SessionPort {
 public:
  virtual ~SessionPort() = default;
  // The engine request writer: one line to the interpreter's standard input.
  virtual void relay(const std::string& line) = 0;
  // The page self-check: the last progress table, an accepted ready signal,
  // and a finish with its result.
  virtual void smoke_progress(const nlohmann::json& progress) = 0;
  virtual void smoke_ready(const nlohmann::json& accepted) = 0;
  virtual void finish_smoke(nlohmann::json result) = 0;
  // After a test-B result was written: the interpreter ended and the application quits.
  virtual void end_test_b() = 0;
  virtual bool session_window_visible() = 0;
};

inline constexpr const char* kCaptureFailure = "Falha na captura nativa";
inline constexpr const char* kInvalidExport = "Entrada exportada inválida";
inline constexpr const char* kExportPanelTitle = "Exportar entrada gravada";
inline constexpr const char* kNativeFailure = "Falha nativa: ";
inline constexpr const char* kUnknownLiveCommand = "Comando ao vivo desconhecido: ";
inline constexpr const char* kFocusUnavailable = "TestBInputFocusUnavailable";
inline constexpr const char* kInvalidRead = "Endereço ou tamanho de leitura nativa inválido.";
inline constexpr const char* kInvalidReadySignal = "Invalid app readiness signal";
inline constexpr const char* kInitializationFailed = "Initialization failed";
inline constexpr const char* kInvalidGesture = "Gesto de teste B inválido: keyCode fora de 0 a 65535.";
inline constexpr std::uint64_t kBarrierWithoutWindow = 129;
inline constexpr std::size_t kExportLimit = 64u << 20;

// A file beside `path` for a tag: the last extension replaced by "." + tag
// (shot.png and "paint.png" give shot.paint.png; run gives run.paint.png).
std::string sibling_file(const std::string& path, std::string_view tag);

// Whether an "appReady" message is the one this run expects: protocol 1,
// the run's mode, a worker and assets, and the build's commit (which must exist).
bool ready_signal_accepted(const nlohmann::json& message, const std::string& smoke_mode,
                           const std::optional<std::string>& commit);

class MessageBridge {
 public:
  // The ports outlive the bridge.
  MessageBridge(BridgeSettings settings, PagePort& page, GameWindowPort& window, SessionPort& session);
  ~MessageBridge();

  // Serves one posted message; the form that served it (ignored when none).
  Form serve(const nlohmann::json& message, bool main_frame);
  // An envelope to the page: the answer to a message with `id`, or an
  // unsolicited update without one.
  void reply(const std::optional<nlohmann::json>& id, nlohmann::json value, const std::optional<std::string>& error);

  const BridgeSettings& settings() const { return settings_; }

 private:
  void capture_page(const nlohmann::json& id, const std::string& label);
  bool save_input(const nlohmann::json& message);
  void write_export(const nlohmann::json& id, const std::string& path, const std::string& bytes);
  void playback(const nlohmann::json& message);
  void live(const std::optional<nlohmann::json>& id, const std::string& operation);
  void relay(const nlohmann::json& message);
  // Whether the bridge still exists when an answer comes.
  std::function<bool()> alive() const;

  BridgeSettings settings_;
  PagePort& page_;
  GameWindowPort& window_;
  SessionPort& session_;
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

}  // namespace ostvar::research
