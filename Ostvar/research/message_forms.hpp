// The research page's messages: which form serves a message, in the order
// the forms are tested, and the checks on the fields they read. A message is
// served only when it comes from the page's main frame, is a JSON object and
// its "action" is text; a field of the wrong type counts as absent.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/session/commands.hpp"

namespace ostvar::research {

// The largest message the page may post (an export of recorded input is at
// most 64 MiB).
inline constexpr std::size_t kMessageLimit = 80u << 20;

// A text the page posted, read within the message limit and the depth limit
// of JSON from outside; none when it is larger, nested deeper or not JSON
// (such a message is ignored, as one of no form).
std::optional<nlohmann::json> page_message(std::string_view text);

// The engine actions relayed to the interpreter, in the order they are tested.
inline constexpr std::array<std::string_view, 14> kEngineActions{"init",    "reset",  "select",   "order",   "pause",
                                                                 "play",    "speed",  "step",     "pump",    "state",
                                                                 "economy", "combat", "interact", "playback"};
bool engine_action(std::string_view action);

// What the forms' conditions read of the command line.
struct SessionOptions {
  bool smoke_test = false;          // "--smoke-test" given
  bool screenshot = false;          // "--screenshot" given
  bool test_b_session = false;      // "--test-b-session" given
  bool test_b_record_only = false;  // "--test-b-record-only" with it
};

// The eight forms, in the order they are tested; `ignored` when none serves.
enum class Form {
  ignored,
  smoke_progress,             // "smokeProgress"
  app_initialization_failed,  // "appInitializationFailed"
  app_ready,                  // "appReady"
  capture,                    // "capture": a picture of the page
  recording_indicator,        // "recordingIndicator"
  save_input,                 // "saveInput": recorded input exported
  playback,                   // "playback" with a text "operation": see playback_route
  relay,                      // one of the engine actions
};

Form message_form(const nlohmann::json& message, bool main_frame, const SessionOptions& options);

// The text of a field, or none when it is absent or not text.
std::optional<std::string> text_field(const nlohmann::json& message, std::string_view name);
// The message's "id" when it has one (any JSON value).
std::optional<nlohmann::json> message_id(const nlohmann::json& message);

// The "capture" labels the page may ask for ("final" is the application's own).
bool page_capture_label(std::string_view label);

// How a "playback" message is served, by its operation, in the order the
// operations are tested; `relay` when none serves it (it then goes to the
// interpreter, `pause_and_hide` first pausing and hiding the game window).
enum class Playback {
  live,                 // any text beginning "live-"
  test_b_gesture,       // a test-B session, the game window open, "gesture" an object
  test_b_result,        // a test-B session, "result" an object
  record_barrier,       // always
  record_native_smoke,  // "--smoke-test" given, the game window open
  native_capture,       // the game window open, "--screenshot" given
  read,                 // the game window open and visible
  relay,
};
struct GameWindowState {
  bool open = false;
  bool visible = false;
};
struct PlaybackRoute {
  Playback playback = Playback::relay;
  bool pause_and_hide = false;
};
PlaybackRoute playback_route(const nlohmann::json& message, const SessionOptions& options, GameWindowState window,
                             bool session_window_visible);

// The command a "live-" operation runs: "live-open" resets, another names
// its command ("live-play" ...); none for a name that is no command.
std::optional<session::Command> live_command(std::string_view operation);

// A memory read's address: "0x" (in either case) and hexadecimal
// digits, or decimal digits alone, within 32 bits; none otherwise.
std::optional<std::uint32_t> read_address(std::string_view text);
struct ReadRequest {
  std::uint32_t address = 0;
  std::uint32_t size = 0;
};
// "address" (text) and "size" (an integer from 1 to 256); none when either is wrong.
std::optional<ReadRequest> read_request(const nlohmann::json& message);
inline constexpr std::uint32_t kReadLimit = 256;

}  // namespace ostvar::research
