/*
 * Takes each message of the research page, sorts it by form and carries it out on the session, the
 * game window or a file, or relays it to the session as text. serve() is the entry; playback
 * messages are routed a second time, by the window's and session's state at that moment. Most
 * answers return through reply(), which wraps them in the envelope with the commit. Work that
 * finishes later calls back into the bridge, so those callbacks hold a liveness test and make it
 * before touching any member.
 */
#include "Ostvar/research/message_bridge.hpp"

#include <cerrno>
#include <filesystem>
#include <limits>
#include <span>
#include <utility>

#include "Ostvar/research/reply_envelope.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "common/sha256.hpp"

namespace ostvar::research {

namespace {

using nlohmann::json;
namespace file_io = ov_common::file_io;

// A view without a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Pretty-printed with sorted keys (a JSON object keeps its keys sorted).
std::optional<std::string> pretty(const json& value) {
  // Strict handling makes dump throw on a string that is not valid UTF-8, which becomes an empty
  // result here instead of an exception in the caller.
  try {
    return value.dump(2, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// Only a JSON true counts; a missing field, 1 or "true" is false.
bool boolean_true(const json& message, const char* name) {
  const auto at = message.find(name);
  return at != message.end() && at->is_boolean() && at->get<bool>();
}

}  // namespace

// Fields that are missing or of the wrong type are left unset or false. Only an integer keyCode
// outside 0 to 65535 refuses the whole gesture: 65535 is taken, 65536 or -1 gives an empty result.
std::optional<Gesture> read_gesture(const json& table) {
  Gesture gesture;
  const auto boolean = [&](const char* name) {
    const auto at = table.find(name);
    return at != table.end() && at->is_boolean() && at->get<bool>();
  };
  const auto number = [&](const char* name) -> std::optional<double> {
    const auto at = table.find(name);
    if (at == table.end() || !at->is_number()) return std::nullopt;
    return at->get<double>();
  };
  gesture.control = boolean("control");
  gesture.x = number("x");
  gesture.y = number("y");
  gesture.right = boolean("right");
  gesture.double_click = boolean("double");
  if (const auto code = table.find("keyCode"); code != table.end() && code->is_number_integer()) {
    // Unsigned values are compared as unsigned, since one above the signed 64-bit range would
    // change its value when read as signed; once in range, the signed read below is exact.
    const bool in_range = code->is_number_unsigned()
                              ? code->get<std::uint64_t>() <= 0xFFFF
                              : code->get<std::int64_t>() >= 0 && code->get<std::int64_t>() <= 0xFFFF;
    if (!in_range) return std::nullopt;
    gesture.key_code = static_cast<std::uint16_t>(code->get<std::int64_t>());
  }
  if (const auto down = table.find("down"); down != table.end() && down->is_boolean()) gesture.down = down->get<bool>();
  return gesture;
}

// Replaces the last extension only, adding the dot: "out/run.json" with the tag "input.json" gives
// "out/run.input.json", beside the original.
std::string sibling_file(const std::string& path, std::string_view tag) {
  return std::filesystem::path(path).replace_extension(std::string(tag)).string();
}

// The commit must be known: without that test, a message with no commit would match an unset one,
// as two empty optionals compare equal. The protocol must be an integer, so 1.0 is refused.
bool ready_signal_accepted(const json& message, const std::string& smoke_mode,
                           const std::optional<std::string>& commit) {
  const auto protocol = message.find("protocol");
  const bool protocol_one = protocol != message.end() && protocol->is_number_integer() && *protocol == 1;
  return protocol_one && text_field(message, "mode") == smoke_mode && boolean_true(message, "worker") &&
         boolean_true(message, "assets") && commit.has_value() && text_field(message, "commit") == commit;
}

MessageBridge::MessageBridge(BridgeSettings settings, PagePort& page, GameWindowPort& window, SessionPort& session)
    : settings_(std::move(settings)), page_(page), window_(window), session_(session) {}

MessageBridge::~MessageBridge() = default;

// The returned test holds only a weak reference, so it does not prolong token_'s life and turns
// false once the last owner lets the token go. Callbacks capture `this` as a plain pointer and
// must run the test first.
std::function<bool()> MessageBridge::alive() const {
  return [token = std::weak_ptr<int>(token_)] { return !token.expired(); };
}

void MessageBridge::reply(const std::optional<json>& id, json value, const std::optional<std::string>& error) {
  page_.evaluate(receive_call(page_json(reply_envelope(id, std::move(value), error, settings_.commit))));
}

// Returns the form that was served, so a caller can tell a handled message from an ignored one.
// The cases read the fields of their form without checking them again, so message_form must choose
// a form only when its required fields are present and of the right type.
Form MessageBridge::serve(const json& message, bool main_frame) {
  const Form form = message_form(message, main_frame, settings_.options);
  switch (form) {
    case Form::ignored:
      break;
    case Form::smoke_progress:
      session_.smoke_progress(message);
      break;
    case Form::app_initialization_failed:
      session_.finish_smoke(
          {{"passed", false}, {"error", text_field(message, "error").value_or(kInitializationFailed)}});
      break;
    case Form::app_ready:
      if (ready_signal_accepted(message, settings_.smoke_mode, settings_.commit)) {
        session_.smoke_ready(message);
      } else {
        session_.finish_smoke({{"passed", false}, {"error", kInvalidReadySignal}});
      }
      break;
    case Form::capture:
      capture_page(*message_id(message), *text_field(message, "label"));
      break;
    case Form::recording_indicator:
      if (window_.state().open) window_.set_recording(message.at("active").get<bool>());
      break;
    case Form::save_input:
      // An export that cannot be serialised or is too large counts as ignored and gets no reply.
      if (!save_input(message)) return Form::ignored;
      break;
    case Form::playback:
      playback(message);
      break;
    case Form::relay:
      relay(message);
      break;
  }
  return form;
}

void MessageBridge::capture_page(const json& id, const std::string& label) {
  // The label becomes part of the name: with "run.png" as the screenshot output, the label "after"
  // gives "run.after.png".
  const std::string path = sibling_file(*settings_.screenshot_output, label + ".png");
  page_.snapshot([this, live = alive(), id, path](std::optional<std::vector<std::uint8_t>> png) {
    if (!live()) return;
    // The answer starts as a failure, which stands when the snapshot is missing or empty. A failed
    // write replaces only the error text, a good one the whole object. It goes to the page
    // directly, without reply()'s envelope.
    json answer = {{"id", id}, {"ok", false}, {"error", kCaptureFailure}};
    if (png && !png->empty()) {
      const int error = file_io::write(path, *png);
      if (error != 0) {
        answer["error"] = file_io::write_error(path, error);
      } else {
        answer = {{"id", id}, {"ok", true}, {"capture", {{"sha256", ov_common::sha256::hex_of(*png)}, {"path", path}}}};
      }
    }
    page_.evaluate(receive_call(page_json(answer)));
  });
}

// False means that the message was refused without an answer; true that a reply was sent or will
// follow once the user has chosen a path.
bool MessageBridge::save_input(const json& message) {
  const auto serialised = pretty(message.at("content"));
  if (!serialised || serialised->size() > kExportLimit) return false;
  const json id = *message_id(message);
  const auto text = text_field(message, "text");
  // The page's own text wins over the serialised content and is written byte for byte, so it has
  // to pass the size limit and parse as an object itself. The added line feed counts too: content
  // of exactly kExportLimit bytes passes the first check, but is one over here and is answered
  // with kInvalidExport.
  const std::string bytes = text ? *text : *serialised + "\n";
  bool object = false;
  if (bytes.size() <= kExportLimit) {
    const auto parsed = ov_common::json_reader::parse(bytes);
    object = parsed.ok() && parsed.value.is_object();
  }
  if (!object) {
    reply(id, json::object(), std::string(kInvalidExport));
    return true;
  }
  // The test B output comes first, then the smoke output if the message asks for it; both write
  // without a dialog. Otherwise the user picks the path.
  if (settings_.test_b_output) {
    write_export(id, sibling_file(*settings_.test_b_output, "input.json"), bytes);
  } else if (boolean_true(message, "smokeEvidence") && settings_.smoke_output) {
    write_export(id, sibling_file(*settings_.smoke_output, "input.json"), bytes);
  } else {
    const std::string proposed = boolean_true(message, "script") ? "monde01-input.json" : "monde01-macos-journal.json";
    page_.choose_export(proposed, [this, live = alive(), id, bytes](std::optional<std::string> path) {
      if (!live()) return;
      // A cancelled dialog is a normal answer with saved false, not an error.
      if (!path) {
        reply(id, {{"saved", false}}, std::nullopt);
        return;
      }
      write_export(id, *path, bytes);
    });
  }
  return true;
}

void MessageBridge::write_export(const json& id, const std::string& path, const std::string& bytes) {
  const int error = file_io::write(path, bytes_of(bytes));
  if (error != 0) {
    reply(id, json::object(), file_io::write_error(path, error));
    return;
  }
  // The digest is taken from the bytes handed to the write, so the page can compare it with what
  // it sent.
  reply(id, {{"saved", true}, {"path", path}, {"sha256", ov_common::sha256::hex_of(bytes_of(bytes))}}, std::nullopt);
}

void MessageBridge::playback(const json& message) {
  const auto id = message_id(message);
  const std::string operation = *text_field(message, "operation");
  const bool session_visible = session_.session_window_visible();
  const PlaybackRoute route = playback_route(message, settings_.options, window_.state(), session_visible);
  // Shared by the cases whose result goes to the page as it is, with no error to tell apart.
  const auto answer = [this, live = alive(), id](const json& value) {
    if (live()) reply(id, value, std::nullopt);
  };
  switch (route.playback) {
    case Playback::live:
      live(id, operation);
      return;
    case Playback::test_b_gesture: {
      const auto gesture = read_gesture(message.at("gesture"));
      if (!gesture) {
        reply(id, json::object(), std::string(kInvalidGesture));
        return;
      }
      // An empty frame means the gesture could not be given with the window in focus, and is
      // reported as an error.
      window_.gesture(*gesture, [this, live = alive(), id](std::optional<std::uint64_t> frame) {
        if (!live()) return;
        if (!frame)
          reply(id, json::object(), std::string(kFocusUnavailable));
        else
          reply(id, {{"frame", *frame}, {"focused", true}}, std::nullopt);
      });
      return;
    }
    case Playback::test_b_result: {
      json result = message.at("result");
      // Overwrites any commit the page put in its result, with null when none is known. This case
      // sends no reply: the result goes to the file, a failed verdict is noted, and only then does
      // the session end.
      result["commit"] = settings_.commit ? json(*settings_.commit) : json(nullptr);
      if (const auto text = pretty(result)) file_io::write(*settings_.test_b_output, bytes_of(*text));
      // A session whose result failed ends the program with a failure status.
      if (const auto passed = result.find("passed"); passed != result.end() && *passed == false)
        self_checks::note_failed_verdict();
      session_.end_test_b();
      return;
    }
    case Playback::record_barrier:
      // With no window there is no frame to wait for, so a fixed value is answered at once.
      if (!window_.state().open) {
        reply(id, {{"frame", kBarrierWithoutWindow}}, std::nullopt);
        return;
      }
      window_.input_barrier([answer](std::uint64_t frame) { answer({{"frame", frame}}); });
      return;
    case Playback::record_native_smoke:
      window_.record_native_smoke(text_field(message, "stage").value_or(""),
                                  [this, live = alive(), id](json value, const std::optional<std::string>& error) {
                                    if (live()) reply(id, error ? json::object() : std::move(value), error);
                                  });
      return;
    case Playback::native_capture:
      window_.capture(sibling_file(*settings_.screenshot_output, "metal.png"), answer);
      return;
    case Playback::read: {
      const auto request = read_request(message);
      if (!request) {
        reply(id, json::object(), std::string(kInvalidRead));
        return;
      }
      window_.read(request->address, request->size, [this, live = alive(), id](const json& value) {
        if (!live()) return;
        // The window reports a failed read as an "error" text inside its value; it is moved to the
        // reply's error so that the page sees one kind of failure.
        if (const auto error = text_field(value, "error"))
          reply(id, json::object(), *error);
        else
          reply(id, value, std::nullopt);
      });
      return;
    }
    case Playback::relay:
      // The window is paused and hidden before the request leaves for the session.
      if (route.pause_and_hide) window_.pause_and_hide();
      relay(message);
      return;
  }
}

void MessageBridge::live(const std::optional<json>& id, const std::string& operation) {
  // The operation is checked first, so an unknown one never opens the window.
  const std::optional<session::Command> command = live_command(operation);
  if (!command) {
    reply(id, json::object(), kUnknownLiveCommand + operation);
    return;
  }
  // Only a closed window is opened, with its mode taken from the options: a record-only test B
  // session gives validation true and benchmark input false, a full one the reverse unless it is
  // also a smoke test. A failed open ends the request with an error, and the command is not
  // performed.
  if (!window_.state().open) {
    const bool validation = settings_.options.smoke_test || settings_.options.test_b_record_only;
    const bool benchmark_input = settings_.options.test_b_session && !settings_.options.test_b_record_only;
    if (const auto error = window_.open(validation, benchmark_input)) {
      reply(id, json::object(), kNativeFailure + *error);
      return;
    }
    // serve() drops indicator messages while the window is closed, so the page is called once it
    // has opened.
    page_.evaluate("window.syncRecordingIndicator();");
  }
  window_.bring_to_front();
  window_.perform(*command, [this, live = alive(), id](const json& status) {
    if (live()) reply(id, status, std::nullopt);
  });
}

void MessageBridge::relay(const json& message) {
  try {
    // The compact form has no raw line feeds, as those inside strings are escaped, so a message
    // stays on one line.
    session_.relay(message.dump(-1, ' ', false, json::error_handler_t::strict));
  } catch (const json::exception&) {
    // A message that cannot be serialised is dropped.
  }
}

}  // namespace ostvar::research
