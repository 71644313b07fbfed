// The research page's messages: the form that serves each, in the order the
// forms are tested, the playback operations' routes and the memory read's
// fields.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/research/message_forms.hpp"

namespace message_forms_test {
namespace {

using nlohmann::json;
using namespace ostvar::research;

// The flags are positional: after the two named below comes the one for a test-B session, so
// reordering the fields of SessionOptions would silently change what these sets mean. kPlain takes
// the defaults, and the cases that use it count on all the conditions being off.
const SessionOptions kPlain{};
const SessionOptions kSmoke{true, true, false, false};  // "--smoke-test" and "--screenshot"
const SessionOptions kSmokeOnly{true, false, false, false};
const SessionOptions kTestB{false, false, true, false};

// Each row sends one message through message_form as if from the page's main frame and compares
// the single form chosen. The options matter as much as the message, because several actions are
// served only during a self-check.
TEST(MessageForms, TheFirstFormThatMatchesServes) {
  struct Case {
    const char* name;
    json message;
    SessionOptions options;
    Form form;
  };
  // Many rows come in near pairs that differ in one field or option, so a failure points at the
  // condition that broke. What a failed match falls back to depends on the action: playback is
  // also an engine action, so without a text operation it is relayed, while capture is not one, so
  // without an id it is ignored.
  const std::vector<Case> cases{
      {"progress with the self-check", {{"action", "smokeProgress"}, {"step", 3}}, kSmokeOnly, Form::smoke_progress},
      {"progress without it", {{"action", "smokeProgress"}}, kPlain, Form::ignored},
      {"initialisation failed", {{"action", "appInitializationFailed"}}, kSmokeOnly, Form::app_initialization_failed},
      {"ready, whatever its fields", {{"action", "appReady"}, {"protocol", "x"}}, kSmokeOnly, Form::app_ready},
      {"ready without the self-check", {{"action", "appReady"}}, kPlain, Form::ignored},
      {"a capture", {{"action", "capture"}, {"label", "paint"}, {"id", 1}}, kSmoke, Form::capture},
      {"a capture without an id", {{"action", "capture"}, {"label", "paint"}}, kSmoke, Form::ignored},
      {"the final capture is the application's",
       {{"action", "capture"}, {"label", "final"}, {"id", 1}},
       kSmoke,
       Form::ignored},
      {"a capture without --screenshot",
       {{"action", "capture"}, {"label", "before"}, {"id", 1}},
       kSmokeOnly,
       Form::ignored},
      {"a capture without --smoke-test",
       {{"action", "capture"}, {"label", "before"}, {"id", 1}},
       kPlain,
       Form::ignored},
      {"the recording indicator",
       {{"action", "recordingIndicator"}, {"active", true}},
       kPlain,
       Form::recording_indicator},
      {"the indicator with a text", {{"action", "recordingIndicator"}, {"active", "yes"}}, kPlain, Form::ignored},
      {"an export", {{"action", "saveInput"}, {"id", 2}, {"content", json::object()}}, kPlain, Form::save_input},
      {"an export of a list", {{"action", "saveInput"}, {"id", 2}, {"content", json::array()}}, kPlain, Form::ignored},
      {"an export without id", {{"action", "saveInput"}, {"content", json::object()}}, kPlain, Form::ignored},
      {"playback with an operation", {{"action", "playback"}, {"operation", "live-play"}}, kPlain, Form::playback},
      {"playback without one is relayed", {{"action", "playback"}}, kPlain, Form::relay},
      {"playback with a numeric one is relayed", {{"action", "playback"}, {"operation", 3}}, kPlain, Form::relay},
      {"an engine action", {{"action", "economy"}, {"id", 9}}, kPlain, Form::relay},
      {"an action outside the list", {{"action", "eval"}}, kPlain, Form::ignored},
      {"capture without the self-check is no engine action", {{"action", "capture"}, {"id", 1}}, kPlain, Form::ignored},
      {"an action that is not text", {{"action", 5}}, kPlain, Form::ignored},
      {"no action", {{"id", 1}}, kPlain, Form::ignored},
      {"not an object", json::array({"state"}), kPlain, Form::ignored},
  };
  // EXPECT rather than ASSERT keeps the loop going after a mismatch, and the streamed name tells
  // which row failed.
  for (const auto& c : cases) EXPECT_EQ(message_form(c.message, true, c.options), c.form) << c.name;
  // From an embedded frame nothing is served.
  EXPECT_EQ(message_form({{"action", "state"}}, false, kPlain), Form::ignored);
  // With the same self-check options the main frame would get app_ready, so the false second
  // argument alone causes the refusal.
  EXPECT_EQ(message_form({{"action", "appReady"}}, false, kSmoke), Form::ignored);
}

// The list is compared position by position, so moving an action fails here just as adding or
// removing one does.
TEST(MessageForms, TheFourteenEngineActionsInOrder) {
  const std::vector<std::string> expected{"init", "reset", "select", "order",   "pause",  "play",     "speed",
                                          "step", "pump",  "state",  "economy", "combat", "interact", "playback"};
  // This has to stop the test on a mismatch, since the loop indexes kEngineActions by the expected
  // size and would run past the end of a shorter list.
  ASSERT_EQ(kEngineActions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(kEngineActions[i], expected[i]);
    EXPECT_TRUE(engine_action(expected[i]));
  }
  // Matching is exact: case, a trailing space and the empty text all count. saveInput and capture
  // have forms of their own and live-open is a playback operation, so none of them may pass as an
  // engine action.
  for (const char* other : {"", "INIT", "init ", "saveInput", "capture", "live-open"})
    EXPECT_FALSE(engine_action(other));
}

TEST(MessageForms, PlaybackOperationsAndTheirConditions) {
  // The first flag says that a game window exists and the second that it is shown, so a hidden
  // window still counts as open.
  const GameWindowState none{};
  const GameWindowState hidden{true, false};
  const GameWindowState shown{true, true};
  struct Case {
    const char* name;
    json message;
    SessionOptions options;
    GameWindowState window;
    bool session_visible;
    Playback playback;
    // Set in addition to the playback value, not in place of it: the rows that expect it are still
    // relayed.
    bool pause_and_hide;
  };
  // The extra fields are taken by value, so the two fixed keys can be added to the copy. They are
  // assigned last and would replace keys of the same name in the extras.
  const auto op = [](const char* operation, json more = json::object()) {
    more["action"] = "playback";
    more["operation"] = operation;
    return more;
  };
  // An operation whose conditions are not met is relayed, not dropped. A read needs a shown
  // window, while the focus routine and the game capture accept a hidden one. Pausing and hiding
  // needs the right operation, a visible session and an existing window together; the phase row
  // has a hidden window and still expects it.
  const std::vector<Case> cases{
      {"live-open without a window", op("live-open"), kPlain, none, true, Playback::live, false},
      {"any live- command", op("live-whatever"), kPlain, shown, true, Playback::live, false},
      {"a gesture in a test-B session", op("test-b-gesture", {{"gesture", {{"x", 1}}}}), kTestB, shown, true,
       Playback::test_b_gesture, false},
      {"a gesture without a window", op("test-b-gesture", {{"gesture", json::object()}}), kTestB, none, false,
       Playback::relay, false},
      {"a gesture outside a test-B session", op("test-b-gesture", {{"gesture", json::object()}}), kPlain, shown, false,
       Playback::relay, false},
      {"a test-B result", op("test-b-result", {{"result", json::object()}}), kTestB, none, false,
       Playback::test_b_result, false},
      {"a test-B result that is no table", op("test-b-result", {{"result", 1}}), kTestB, none, false, Playback::relay,
       false},
      {"the barrier, always", op("record-barrier"), kPlain, none, false, Playback::record_barrier, false},
      {"the focus routine", op("record-native-smoke"), kSmokeOnly, hidden, false, Playback::record_native_smoke, false},
      {"the focus routine without a window", op("record-native-smoke"), kSmokeOnly, none, false, Playback::relay,
       false},
      {"a game capture", op("native-capture"), kSmoke, hidden, false, Playback::native_capture, false},
      {"a game capture without --screenshot", op("native-capture"), kSmokeOnly, hidden, false, Playback::relay, false},
      {"a read of a shown window", op("read"), kPlain, shown, false, Playback::read, false},
      {"a read of a hidden window is relayed", op("read"), kPlain, hidden, false, Playback::relay, false},
      {"reset with the session shown and a window open", op("reset"), kPlain, shown, true, Playback::relay, true},
      {"open, phase and frame as well", op("phase"), kPlain, hidden, true, Playback::relay, true},
      {"reset without a window is only relayed", op("reset"), kPlain, none, true, Playback::relay, false},
      {"reset with the session hidden", op("reset"), kPlain, shown, false, Playback::relay, false},
      {"another operation", op("step"), kPlain, shown, true, Playback::relay, false},
  };
  for (const auto& c : cases) {
    const auto route = playback_route(c.message, c.options, c.window, c.session_visible);
    EXPECT_EQ(route.playback, c.playback) << c.name;
    EXPECT_EQ(route.pause_and_hide, c.pause_and_hide) << c.name;
  }
  // Routing and naming are separate steps: the route accepts whatever follows the live- prefix,
  // and live_command then decides whether it names a command. Note that live-open maps to reset.
  EXPECT_EQ(live_command("live-open"), ostvar::session::Command::reset);
  EXPECT_EQ(live_command("live-step"), ostvar::session::Command::step);
  EXPECT_EQ(live_command("live-whatever"), std::nullopt) << "a name that is no command is no status request";
}

TEST(MessageForms, ReadAddressesAndSizes) {
  struct Case {
    // Both fields are JSON values rather than C++ types so that rows can carry wrong ones, such as
    // the number 31 as an address or the text "4" as a size.
    json address;
    json size;
    std::optional<std::uint32_t> read_at;  // none: refused
  };
  // Addresses are text, hexadecimal after 0x or 0X and decimal otherwise: 0x1F is 1 * 16 + 15 =
  // 31. The limit is on the value and not on the digits, so leading zeros pass, while 0x100000000,
  // which is 4294967296, is one past the largest 32-bit address. Sizes run from 1 to 256, both
  // included.
  const std::vector<Case> cases{
      {"0X1F", 4, 31},
      {"0x1f", 256, 31},
      {"31", 1, 31},
      {"0xFFFFFFFF", 1, 0xFFFFFFFFu},
      {"4294967295", 1, 0xFFFFFFFFu},
      {"0x00000000001F", 1, 31},
      {"0x1F", 0, std::nullopt},
      {"0x1F", 257, std::nullopt},
      {"0x1F", -1, std::nullopt},
      {"0x1F", 4.5, std::nullopt},
      {"0x1F", "4", std::nullopt},
      {"0x", 4, std::nullopt},
      {"0X", 4, std::nullopt},
      {"-1", 4, std::nullopt},
      {"+1", 4, std::nullopt},
      {"", 4, std::nullopt},
      {" 31", 4, std::nullopt},
      {"0x1G", 4, std::nullopt},
      {"0x100000000", 4, std::nullopt},
      {"4294967296", 4, std::nullopt},
      {31, 4, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto request = read_request({{"address", c.address}, {"size", c.size}});
    // Stopping here protects the dereference below: an accepted request in a row that expects a
    // refusal would otherwise read an empty optional.
    ASSERT_EQ(request.has_value(), c.read_at.has_value()) << c.address << " " << c.size;
    if (request) {
      EXPECT_EQ(request->address, *c.read_at) << c.address;
    }
  }
  // The table compares addresses only, so the size carried into the request is checked here.
  const auto request = read_request({{"address", "0X1F"}, {"size", 4}});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->size, 4u);
  // Neither field has a default; leaving out one of them refuses the read.
  EXPECT_FALSE(read_request({{"size", 4}}));
  EXPECT_FALSE(read_request({{"address", "1"}}));
}

// The page's texts are read within the limits of JSON from outside: a
// message nested a million deep (whose printing or relaying would recurse
// once per level and overflow the stack) or above the size limit is ignored
// before it is parsed.
TEST(MessageForms, PageTextsWithinTheirLimits) {
  const auto message = page_message(R"({"action": "state", "id": 7})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message_form(*message, true, kPlain), Form::relay);
  // The outer object is itself one level, so levels - 1 lists are opened inside it: nested(64) is
  // one object around 63 lists. The argument must be at least 1, because the unsigned subtraction
  // would wrap at 0.
  const auto nested = [](std::size_t levels) {
    return "{\"action\": \"state\", \"x\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  // 64 levels is the deepest text accepted and 65 the first refused.
  EXPECT_TRUE(page_message(nested(64)));
  EXPECT_FALSE(page_message(nested(65)));
  EXPECT_FALSE(page_message(nested(1000000)));
  EXPECT_FALSE(page_message("{\"action\": "));
  // Refused from its size alone, before a byte is looked at.
  std::string large = R"({"action": "state", "pad": ")";
  // The text is filled to kMessageLimit - 1 bytes and the closing quote and brace add two, which
  // makes it one byte over the limit. It is well-formed and shallow, so only its size can be the
  // reason for the refusal.
  large.resize(kMessageLimit - 1, 'x');
  large += "\"}";
  EXPECT_FALSE(page_message(large));
}

}  // namespace
}  // namespace message_forms_test
