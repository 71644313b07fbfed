/*
 * Turns text posted by the page into JSON, picks the form that serves it and checks the fields
 * that form reads. message_form makes the first choice from the action, the session options and
 * the field types; a playback message is then split further by playback_route, from its operation
 * and the state of the windows. live_command and read_request turn what is left into a command or
 * a bounded memory read. Nothing here keeps state, and a missing or mistyped field gives none or
 * false, so the tests fall through to the next form.
 */
#include "Ostvar/research/message_forms.hpp"

#include <algorithm>
#include <utility>

#include "common/json_reader.hpp"

namespace ostvar::research {

namespace {

bool object_field(const nlohmann::json& message, std::string_view name) {
  const auto at = message.find(name);
  return at != message.end() && at->is_object();
}

bool boolean_field(const nlohmann::json& message, std::string_view name) {
  const auto at = message.find(name);
  return at != message.end() && at->is_boolean();
}

// Tested after each digit, so the value fits 32 bits before the next step and the 64-bit
// multiplication cannot wrap, however long the text.
constexpr std::uint64_t kLargest = 0xFFFFFFFFull;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<nlohmann::json> page_message(std::string_view text) {
  if (text.size() > kMessageLimit) return std::nullopt;
  auto parsed = ov_common::json_reader::parse(text);
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed.value);
}

bool engine_action(std::string_view action) {
  return std::find(kEngineActions.begin(), kEngineActions.end(), action) != kEngineActions.end();
}

std::optional<std::string> text_field(const nlohmann::json& message, std::string_view name) {
  if (!message.is_object()) return std::nullopt;
  const auto at = message.find(name);
  if (at == message.end() || !at->is_string()) return std::nullopt;
  return at->get<std::string>();
}

// An explicit null still counts: {"id": null} gives an optional holding JSON null, which passes
// the tests for an id in message_form.
std::optional<nlohmann::json> message_id(const nlohmann::json& message) {
  if (!message.is_object()) return std::nullopt;
  const auto at = message.find("id");
  if (at == message.end()) return std::nullopt;
  return *at;
}

bool page_capture_label(std::string_view label) { return label == "before" || label == "after" || label == "paint"; }

// A form whose extra conditions fail does not end the search. "playback" is also an engine action,
// so {"action": "playback"} without a text operation misses the playback form and is relayed,
// while a "capture" with an unknown label matches nothing and is ignored.
Form message_form(const nlohmann::json& message, bool main_frame, const SessionOptions& options) {
  if (!main_frame || !message.is_object()) return Form::ignored;
  const auto action = text_field(message, "action");
  if (!action) return Form::ignored;
  if (options.smoke_test) {
    if (*action == "smokeProgress") return Form::smoke_progress;
    if (*action == "appInitializationFailed") return Form::app_initialization_failed;
    if (*action == "appReady") return Form::app_ready;
  }
  if (*action == "capture" && options.smoke_test && options.screenshot) {
    const auto label = text_field(message, "label");
    if (label && page_capture_label(*label) && message_id(message)) return Form::capture;
  }
  if (*action == "recordingIndicator" && boolean_field(message, "active")) return Form::recording_indicator;
  if (*action == "saveInput" && message_id(message) && object_field(message, "content")) return Form::save_input;
  if (*action == "playback" && text_field(message, "operation")) return Form::playback;
  if (engine_action(*action)) return Form::relay;
  return Form::ignored;
}

PlaybackRoute playback_route(const nlohmann::json& message, const SessionOptions& options, GameWindowState window,
                             bool session_window_visible) {
  const std::string operation = text_field(message, "operation").value_or("");
  if (operation.rfind("live-", 0) == 0) return {Playback::live};
  if (operation == "test-b-gesture" && options.test_b_session && window.open && object_field(message, "gesture"))
    return {Playback::test_b_gesture};
  if (operation == "test-b-result" && options.test_b_session && object_field(message, "result"))
    return {Playback::test_b_result};
  if (operation == "record-barrier") return {Playback::record_barrier};
  if (operation == "record-native-smoke" && options.smoke_test && window.open) return {Playback::record_native_smoke};
  if (operation == "native-capture" && window.open && options.screenshot) return {Playback::native_capture};
  if (operation == "read" && window.open && window.visible) return {Playback::read};
  // An operation whose conditions failed above also lands here: "read" with a hidden game window
  // is relayed with pause_and_hide false, whereas "open" with the session window visible and the
  // game window open gives true.
  const bool engine_side = operation == "open" || operation == "reset" || operation == "phase" || operation == "frame";
  return {Playback::relay, session_window_visible && window.open && engine_side};
}

// The text is passed on with its "live-" prefix; only "live-open" is mapped here.
std::optional<session::Command> live_command(std::string_view operation) {
  return operation == "live-open" ? session::Command::reset : session::parse_command(operation);
}

// Without the prefix, letters are refused: "0x1F" gives 1 * 16 + 15 = 31, but "1F" gives none, as
// do "0x" and "4294967296", one above the limit.
std::optional<std::uint32_t> read_address(std::string_view text) {
  std::uint64_t value = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::string_view digits = text.substr(2);
    if (digits.empty()) return std::nullopt;
    for (const char c : digits) {
      const int digit = hex_value(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      if (value > kLargest) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > kLargest) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<ReadRequest> read_request(const nlohmann::json& message) {
  const auto address_text = text_field(message, "address");
  if (!address_text) return std::nullopt;
  const auto address = read_address(*address_text);
  const auto size = message.find("size");
  if (!address || size == message.end() || !size->is_number_integer()) return std::nullopt;
  // Signed and unsigned integers are stored apart. Each is range-checked in its own type before
  // narrowing, so 4294967297 is refused rather than cut to 1.
  if (size->is_number_unsigned()) {
    const auto n = size->get<std::uint64_t>();
    if (n < 1 || n > kReadLimit) return std::nullopt;
    return ReadRequest{*address, static_cast<std::uint32_t>(n)};
  }
  const auto n = size->get<std::int64_t>();
  if (n < 1 || n > kReadLimit) return std::nullopt;
  return ReadRequest{*address, static_cast<std::uint32_t>(n)};
}

}  // namespace ostvar::research
