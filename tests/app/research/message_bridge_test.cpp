// The research page's message bridge over a fake page and a fake game
// window: what each form answers, what reaches the interpreter, and what the
// game window is asked to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/research/message_bridge.hpp"
#include "common/sha256.hpp"
#include "support/temp_dir.hpp"

namespace message_bridge_test {
namespace {

using nlohmann::json;
using namespace ostvar::research;

// The page: its calls kept, its snapshot and export panel answered as set.
struct FakePage : PagePort {
  std::vector<std::string> calls;
  // Handed to the snapshot callback as it is; empty plays a picture that could not be taken.
  std::optional<std::vector<std::uint8_t>> picture;
  // The path the export panel answers with; empty means the person cancelled.
  std::optional<std::string> chosen;
  std::vector<std::string> proposed;
  void evaluate(const std::string& script) override { calls.push_back(script); }
  // The callback runs before the call returns, here and in the other fakes, so a test can check
  // the reply right after serve() without an event loop.
  void snapshot(std::function<void(std::optional<std::vector<std::uint8_t>>)> done) override { done(picture); }
  void choose_export(const std::string& name, std::function<void(std::optional<std::string>)> done) override {
    proposed.push_back(name);
    done(chosen);
  }
  // The argument of the last `window.receive(...)` call.
  json last_reply() const {
    // Needs at least one call, and the reply must be the latest script: the prefix check fails if
    // something else was evaluated after it.
    const std::string& call = calls.back();
    const std::string prefix = "window.receive(";
    EXPECT_EQ(call.rfind(prefix, 0), 0u) << call;
    // Cuts the prefix from the front and the two closing characters `);` from the end, which
    // leaves the JSON argument alone.
    return json::parse(call.substr(prefix.size(), call.size() - prefix.size() - 2));
  }
};

// The game window: what it was asked, and answers that come at once.
struct FakeWindow : GameWindowPort {
  // Starts out as no window. Tests that need an open one set it directly, which leaves `opened`
  // and `asked` empty.
  GameWindowState shown{};
  std::optional<std::string> open_error;
  std::vector<std::string> asked;
  // Empty until set_recording() is called, which tells "never told" from "told false".
  std::optional<bool> recording;
  bool focus = true;
  json read_answer = {{"read_hex", "1f000000"}};
  std::vector<std::pair<bool, bool>> opened;  // validation, benchmark input

  GameWindowState state() const override { return shown; }
  std::optional<std::string> open(bool validation, bool benchmark_input) override {
    // A failed open is not recorded and leaves `shown` as it was, so `opened` counts successes
    // only.
    if (open_error) return open_error;
    opened.emplace_back(validation, benchmark_input);
    // From here state() reports an open window, which is how a later live command can find it and
    // not open a second one.
    shown = {true, true};
    return std::nullopt;
  }
  void bring_to_front() override { asked.push_back("front"); }
  void perform(ostvar::session::Command command, Answer status) override {
    asked.emplace_back(ostvar::session::name(command));
    // Only play reports a running game, so a reply shows which command produced it.
    status({{"mission", "MONDE01.ETA"}, {"native_running", command == ostvar::session::Command::play}});
  }
  void set_recording(bool on) override { recording = on; }
  // The fake answers with a different frame for each call, 200 here, 201 for a gesture and 202 for
  // a smoke record, so a reply can be traced to the call behind it.
  void input_barrier(std::function<void(std::uint64_t)> done) override { done(200); }
  void gesture(const Gesture& g, std::function<void(std::optional<std::uint64_t>)> done) override {
    // Coordinates are looked at first, then the key code; a gesture with neither counts as
    // modifiers.
    asked.push_back(g.x ? "click" : g.key_code ? "key" : "modifiers");
    done(focus ? std::optional<std::uint64_t>(201) : std::nullopt);
  }
  void record_native_smoke(const std::string& stage,
                           std::function<void(json, std::optional<std::string>)> done) override {
    asked.push_back("smoke " + stage);
    done({{"frame", 202}}, std::nullopt);
  }
  void capture(const std::string& path, Answer answer) override {
    asked.push_back("capture " + path);
    answer({{"error", "NativePixelsUnavailable"}});
  }
  void read(std::uint32_t address, std::uint32_t size, Answer answer) override {
    asked.push_back("read " + std::to_string(address) + " " + std::to_string(size));
    answer(read_answer);
  }
  void pause_and_hide() override { asked.push_back("pause and hide"); }
};

// The research session around the bridge: what it was told, kept.
struct Session : SessionPort {
  explicit Session(BridgeSettings settings = {}) : bridge(with_commit(std::move(settings)), page, window, *this) {}
  static BridgeSettings with_commit(BridgeSettings s) {
    // Fills in a commit only when the test gave none, so the replies have a known value to be
    // compared with.
    if (!s.commit) s.commit = "abc123";
    return s;
  }
  void relay(const std::string& line) override { relayed.push_back(line); }
  void smoke_progress(const json& p) override { progress = p; }
  void smoke_ready(const json& r) override { ready = r; }
  void finish_smoke(json result) override { finished.push_back(std::move(result)); }
  void end_test_b() override { ++ended; }
  bool session_window_visible() override { return session_visible; }

  FakePage page;
  FakeWindow window;
  std::vector<std::string> relayed;
  std::optional<json> progress;
  std::optional<json> ready;
  std::vector<json> finished;
  int ended = 0;
  bool session_visible = true;
  // Declared last on purpose: members are built in declaration order and destroyed in reverse, so
  // the page and the window passed to the bridge exist before it and outlive it.
  MessageBridge bridge;
};

// The message is taken by value and the two routing keys are written last, so they win over the
// same keys in `more`.
json playback(const char* operation, json more = json::object()) {
  more["action"] = "playback";
  more["operation"] = operation;
  return more;
}

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string, so a
// missing export shows up as a failed comparison.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Five messages go in and three come out: `eval` is not an engine action, and `state` came with
// the flag false. The expected lines have their keys in alphabetical order because nlohmann::json
// objects are sorted, so `id` before `frames` in the message comes out after it.
TEST(MessageBridge, EngineActionsAreRelayedAsTheyCameAndNothingElse) {
  Session s;
  s.bridge.serve({{"action", "step"}, {"id", 4}, {"frames", 10}}, true);
  s.bridge.serve({{"action", "eval"}, {"code", "import os"}}, true);
  s.bridge.serve({{"action", "state"}}, false);  // an embedded frame
  s.bridge.serve({{"action", "playback"}, {"operation", "frame"}, {"id", "f"}}, true);
  s.bridge.serve({{"action", "interact"}, {"events", {{{"kind", "key down"}, {"key", 16}}}}}, true);
  EXPECT_EQ(s.relayed, (std::vector<std::string>{
                           R"({"action":"step","frames":10,"id":4})",
                           R"({"action":"playback","id":"f","operation":"frame"})",
                           R"({"action":"interact","events":[{"key":16,"kind":"key down"}]})",
                       }));
  // The bridge itself answers neither the relayed messages nor the two it dropped.
  EXPECT_TRUE(s.page.calls.empty());
}

TEST(MessageBridge, LiveOpenMakesTheWindowOnceAndResetsItEachTime) {
  BridgeSettings settings;
  settings.options.test_b_session = true;
  Session s(settings);
  s.bridge.serve(playback("live-open", {{"id", 1}}), true);
  EXPECT_EQ(s.window.opened, (std::vector<std::pair<bool, bool>>{{false, true}}));
  // The page is asked to sync its recording indicator as the window opens, before the reply is
  // sent.
  EXPECT_EQ(s.page.calls.front(), "window.syncRecordingIndicator();");
  EXPECT_EQ(s.page.last_reply(),
            json({{"ok", true},
                  {"id", 1},
                  {"playback", {{"mission", "MONDE01.ETA"}, {"native_running", false}, {"commit", "abc123"}}}}));
  s.bridge.serve(playback("live-open", {{"id", 2}}), true);
  s.bridge.serve(playback("live-play", {{"id", 3}}), true);
  EXPECT_EQ(s.window.opened.size(), 1u);
  // Every live command brings the window forward before it is performed, and each live-open
  // performs a reset, also when the window is already there.
  EXPECT_EQ(s.window.asked,
            (std::vector<std::string>{"front", "live-reset", "front", "live-reset", "front", "live-play"}));
  EXPECT_EQ(s.page.last_reply()["playback"]["native_running"], true);
  EXPECT_TRUE(s.relayed.empty());
}

// The name is checked before the window is touched, so a mistyped command cannot open one. The
// refusal still carries the id and the commit, which lets the page match it to its request.
TEST(MessageBridge, AnUnknownLiveCommandIsRefusedWithoutOpeningOrAskingTheWindow) {
  Session s;
  s.bridge.serve(playback("live-whatever", {{"id", 4}}), true);
  EXPECT_TRUE(s.window.opened.empty());
  EXPECT_TRUE(s.window.asked.empty());
  EXPECT_EQ(s.page.last_reply(), json({{"ok", false},
                                       {"id", 4},
                                       {"error", "Comando ao vivo desconhecido: live-whatever"},
                                       {"playback", {{"commit", "abc123"}}}}));
}

TEST(MessageBridge, TheWindowsModesAndItsFailure) {
  struct Case {
    // The flags are given by position: the first alone asks for validation, the third alone for
    // benchmark input, and the fourth on top of the third turns that into validation.
    SessionOptions options;
    std::pair<bool, bool> opened;  // validation, benchmark input
  };
  const std::vector<Case> cases{
      {{}, {false, false}},
      {{true, false, false, false}, {true, false}},
      {{false, false, true, false}, {false, true}},
      {{false, false, true, true}, {true, false}},
  };
  for (const auto& c : cases) {
    BridgeSettings settings;
    settings.options = c.options;
    // A new session for each case, because a window that is already open would not be opened again
    // with other modes.
    Session s(settings);
    // Even a status request opens the window when there is none.
    s.bridge.serve(playback("live-status", {{"id", 1}}), true);
    ASSERT_EQ(s.window.opened.size(), 1u);
    EXPECT_EQ(s.window.opened[0], c.opened);
  }
  Session s;
  // When the window cannot open, its reason is passed on behind a fixed prefix and the command is
  // not performed.
  s.window.open_error = "no session";
  s.bridge.serve(playback("live-open", {{"id", 1}}), true);
  EXPECT_EQ(
      s.page.last_reply(),
      json({{"ok", false}, {"id", 1}, {"error", "Falha nativa: no session"}, {"playback", {{"commit", "abc123"}}}}));
  EXPECT_TRUE(s.window.asked.empty());
}

TEST(MessageBridge, EngineSidePlaybackPausesAndHidesAnOpenWindowFirst) {
  Session s;
  s.bridge.serve(playback("reset", {{"id", 1}}), true);  // no window: only relayed
  EXPECT_TRUE(s.window.asked.empty());
  s.window.shown = {true, true};
  s.bridge.serve(playback("reset", {{"id", 2}}), true);
  EXPECT_EQ(s.window.asked, std::vector<std::string>{"pause and hide"});
  // The fake's window still counts as open here, since pause_and_hide() only records the request.
  // So the unchanged count below comes from the hidden session window alone, while the message is
  // relayed all the same.
  s.session_visible = false;
  s.bridge.serve(playback("open", {{"id", 3}}), true);
  EXPECT_EQ(s.window.asked.size(), 1u);
  EXPECT_EQ(s.relayed.size(), 3u);
}

TEST(MessageBridge, TheInputBarrier) {
  Session s;
  s.bridge.serve(playback("record-barrier", {{"id", "b"}}), true);
  // Without a window the bridge answers at once with frame 129, a value the fake never gives.
  EXPECT_EQ(s.page.last_reply()["playback"], json({{"frame", 129}, {"commit", "abc123"}}));
  // The first flag alone is enough for the barrier to go to the window, whose frame is 200.
  s.window.shown = {true, false};
  s.bridge.serve(playback("record-barrier", {{"id", "b"}}), true);
  EXPECT_EQ(s.page.last_reply()["playback"]["frame"], 200);
}

// The address arrives as text and the size as a number. `0X1F` is read as 31, so the prefix may be
// upper case. Sizes 0 and 257 are refused, as are a prefix without digits and a negative address,
// and none of these may reach the window.
TEST(MessageBridge, MemoryReads) {
  Session s;
  s.window.shown = {true, true};
  struct Case {
    json address;
    json size;
    std::optional<std::string> asked;  // none: refused before the window
  };
  const std::vector<Case> cases{
      {"0X1F", 4, "read 31 4"}, {"0x1F", 0, {}}, {"0x1F", 257, {}}, {"0x", 4, {}}, {"-1", 4, {}},
  };
  for (const auto& c : cases) {
    // Cleared for each case, or the request of the first case would still be there when the
    // refused ones expect nothing.
    s.window.asked.clear();
    s.bridge.serve(playback("read", {{"id", 1}, {"address", c.address}, {"size", c.size}}), true);
    if (c.asked) {
      EXPECT_EQ(s.window.asked, std::vector<std::string>{*c.asked});
      EXPECT_EQ(s.page.last_reply()["playback"]["read_hex"], "1f000000");
    } else {
      EXPECT_TRUE(s.window.asked.empty());
      EXPECT_EQ(s.page.last_reply()["error"], "Endereço ou tamanho de leitura nativa inválido.") << c.address;
    }
  }
  // Outside validation mode the window's refusal is the error.
  s.window.read_answer = {{"error", "Leitura de memória disponível no modo Validar."}};
  s.bridge.serve(playback("read", {{"id", 1}, {"address", "16"}, {"size", 2}}), true);
  EXPECT_EQ(s.page.last_reply()["error"], "Leitura de memória disponível no modo Validar.");
  EXPECT_EQ(s.page.last_reply()["ok"], false);
}

TEST(MessageBridge, TestBGesturesAndResult) {
  ov_test::TempDir dir;
  BridgeSettings settings;
  settings.options.test_b_session = true;
  settings.test_b_output = dir / "t.json";
  Session s(settings);
  s.window.shown = {true, true};
  // Coordinates may be fractional, and the reply takes its frame from the window's answer, 201.
  s.bridge.serve(playback("test-b-gesture", {{"id", 1}, {"gesture", {{"x", 100}, {"y", 200.5}}}}), true);
  EXPECT_EQ(s.page.last_reply()["playback"], json({{"frame", 201}, {"focused", true}, {"commit", "abc123"}}));
  s.bridge.serve(playback("test-b-gesture", {{"id", 2}, {"gesture", {{"keyCode", 36}, {"down", true}}}}), true);
  s.bridge.serve(playback("test-b-gesture", {{"id", 3}, {"gesture", {{"control", true}}}}), true);
  EXPECT_EQ(s.window.asked, (std::vector<std::string>{"click", "key", "modifiers"}));
  // A key code of 70,000, above the 16-bit maximum of 65,535, is refused as an invalid gesture
  // even though the window has focus.
  s.bridge.serve(playback("test-b-gesture", {{"id", 4}, {"gesture", {{"keyCode", 70000}, {"down", true}}}}), true);
  EXPECT_EQ(s.page.last_reply()["error"], kInvalidGesture);
  // The window now answers without a frame, which the bridge must report as lost focus and not as
  // a gesture that was made.
  s.window.focus = false;
  s.bridge.serve(playback("test-b-gesture", {{"id", 5}, {"gesture", {{"x", 1}, {"y", 1}}}}), true);
  EXPECT_EQ(s.page.last_reply()["error"], "TestBInputFocusUnavailable");

  // The result ends the test-B session once; the commit is added to the page's fields before they
  // are written to the output path.
  s.bridge.serve(playback("test-b-result", {{"result", {{"passed", true}, {"steps", 3}}}}), true);
  EXPECT_EQ(s.ended, 1);
  EXPECT_EQ(json::parse(read_text(dir / "t.json")), json({{"commit", "abc123"}, {"passed", true}, {"steps", 3}}));
  // Position 0 pins the layout: nothing comes before the brace, the indent is two spaces, and
  // `commit` sorts ahead of `passed`.
  EXPECT_EQ(read_text(dir / "t.json").find("{\n  \"commit\""), 0u);  // pretty, keys sorted
}

TEST(MessageBridge, ExportsOfRecordedInput) {
  ov_test::TempDir dir;
  const json content = {{"events", {{{"frame", 130}, {"kind", "key down"}}}}, {"version", 1}};
  // The form the bridge gives an export that comes as `content` only: a two-space indent and a
  // final line feed.
  const std::string pretty = content.dump(2) + "\n";
  // The digest covers the exact bytes of the file, the final line feed included.
  const auto digest = [](const std::string& text) {
    return ov_common::sha256::hex_of({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  {  // A test-B session saves beside its result.
    BridgeSettings settings;
    settings.options.test_b_session = true;
    settings.test_b_output = dir / "t.json";
    Session s(settings);
    s.bridge.serve({{"action", "saveInput"}, {"id", 1}, {"content", content}}, true);
    // The export's name comes from the result's path, with `.json` replaced by `.input.json`.
    EXPECT_EQ(read_text(dir / "t.input.json"), pretty);
    EXPECT_EQ(
        s.page.last_reply()["playback"],
        json({{"saved", true}, {"path", dir / "t.input.json"}, {"sha256", digest(pretty)}, {"commit", "abc123"}}));
  }
  {  // The self-check's evidence goes beside its report; a text is saved as it is.
    BridgeSettings settings;
    settings.options.smoke_test = true;
    settings.smoke_output = dir / "r.json";
    Session s(settings);
    // Differs from `content` and has no final line feed, so the check below proves that the text
    // wins over the content and is not formatted again.
    const std::string text = "{\"typed\": true}";
    s.bridge.serve({{"action", "saveInput"}, {"id", 1}, {"content", content}, {"text", text}, {"smokeEvidence", true}},
                   true);
    EXPECT_EQ(read_text(dir / "r.input.json"), text);
    // `[1]` is valid JSON, but an export must be an object. The refusal has to come before the
    // file is opened for writing, or the earlier export would be lost.
    s.bridge.serve({{"action", "saveInput"}, {"id", 2}, {"content", content}, {"text", "[1]"}, {"smokeEvidence", true}},
                   true);
    EXPECT_EQ(s.page.last_reply()["error"], "Entrada exportada inválida");
    EXPECT_EQ(read_text(dir / "r.input.json"), text);  // the earlier export stays
    // A text nested deeper than JSON from outside may be is no export either.
    const std::string deep = "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The brackets balance, so the nesting of 100,000 arrays is what gets this text refused.
    s.bridge.serve({{"action", "saveInput"}, {"id", 3}, {"content", content}, {"text", deep}, {"smokeEvidence", true}},
                   true);
    EXPECT_EQ(s.page.last_reply()["error"], "Entrada exportada inválida");
    EXPECT_EQ(read_text(dir / "r.input.json"), text);
  }
  {  // Otherwise the person chooses, or cancels.
    Session s;
    s.page.chosen = dir / "chosen.json";
    // The `script` flag only changes the proposed name here: monde01-input.json with it,
    // monde01-macos-journal.json without. What is saved is the same formatted content.
    s.bridge.serve({{"action", "saveInput"}, {"id", 1}, {"content", content}, {"script", true}}, true);
    EXPECT_EQ(read_text(dir / "chosen.json"), pretty);
    // A cancelled panel is answered with `saved` false, so the page is not left waiting.
    s.page.chosen.reset();
    s.bridge.serve({{"action", "saveInput"}, {"id", 2}, {"content", content}}, true);
    EXPECT_EQ(s.page.proposed, (std::vector<std::string>{"monde01-input.json", "monde01-macos-journal.json"}));
    EXPECT_EQ(s.page.last_reply()["playback"], json({{"saved", false}, {"commit", "abc123"}}));
    // A folder standing at the chosen name: the error names it, nothing is lost.
    std::filesystem::create_directories(dir / "taken.json");
    // A directory cannot be replaced by a file, so the write fails after the person has chosen,
    // and that failure must reach the page too.
    s.page.chosen = dir / "taken.json";
    s.bridge.serve({{"action", "saveInput"}, {"id", 3}, {"content", content}}, true);
    EXPECT_EQ(s.page.last_reply()["ok"], false);
    EXPECT_NE(s.page.last_reply()["error"].get<std::string>().find("taken.json"), std::string::npos);
  }
}

TEST(MessageBridge, PageCapturesAnswerWithTheirOwnEnvelope) {
  ov_test::TempDir dir;
  BridgeSettings settings;
  settings.options = {true, true, false, false};
  settings.smoke_output = dir / "r.json";
  settings.screenshot_output = dir / "shot.png";
  Session s(settings);
  // Four bytes are no complete picture: the bridge writes and hashes what the page hands over
  // without decoding it.
  s.page.picture = std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'};
  s.bridge.serve({{"action", "capture"}, {"label", "paint"}, {"id", 7}}, true);
  // The label goes between the screenshot's name and its extension. In the literal the hex escape
  // ends before `P`, which is no hex digit, so the string is the same four bytes.
  EXPECT_EQ(read_text(dir / "shot.paint.png"), "\x89PNG");
  // A page capture has its own `capture` key, and neither `playback` nor the commit appears in the
  // reply.
  EXPECT_EQ(
      s.page.last_reply(),
      json({{"id", 7},
            {"ok", true},
            {"capture", {{"sha256", ov_common::sha256::hex_of(*s.page.picture)}, {"path", dir / "shot.paint.png"}}}}));
  s.page.picture.reset();
  s.bridge.serve({{"action", "capture"}, {"label", "before"}, {"id", 8}}, true);
  EXPECT_EQ(s.page.last_reply(), json({{"id", 8}, {"ok", false}, {"error", "Falha na captura nativa"}}));
  // The number of calls is compared because last_reply() would still find the answer to the
  // request before.
  const auto calls = s.page.calls.size();
  s.bridge.serve({{"action", "capture"}, {"label", "final"}, {"id", 9}}, true);
  EXPECT_EQ(s.page.calls.size(), calls);  // not a page capture: no answer
  // The game picture goes beside the screenshot, its table answered as it is.
  s.window.shown = {true, true};
  s.bridge.serve(playback("native-capture", {{"id", 10}}), true);
  EXPECT_EQ(s.window.asked.back(), "capture " + (dir / "shot.metal.png"));
  // The window's error stays inside the table while the reply itself succeeds, so the page has to
  // look into `playback` to learn that no picture was made.
  EXPECT_EQ(s.page.last_reply()["ok"], true);
  EXPECT_EQ(s.page.last_reply()["playback"]["error"], "NativePixelsUnavailable");
  s.bridge.serve(playback("record-native-smoke", {{"id", 11}, {"stage", "press"}}), true);
  EXPECT_EQ(s.window.asked.back(), "smoke press");
  EXPECT_EQ(s.page.last_reply()["playback"]["frame"], 202);
}

TEST(MessageBridge, TheSelfChecksSignals) {
  BridgeSettings settings;
  settings.options.smoke_test = true;
  // The signal that passes. Each wrong case below changes one field of it, so a refusal can be put
  // down to that field.
  const json good = {{"action", "appReady"}, {"protocol", 1},  {"mode", "exercise"},
                     {"worker", true},       {"assets", true}, {"commit", "abc123"}};
  {
    Session s(settings);
    s.bridge.serve({{"action", "smokeProgress"}, {"step", "economy"}}, true);
    EXPECT_EQ((*s.progress)["step"], "economy");
    s.bridge.serve(good, true);
    // The accepted signal is handed on whole, and being ready does not finish the self-check.
    EXPECT_EQ(s.ready, good);
    EXPECT_TRUE(s.finished.empty());
    // Without an error text a general one is filled in; the next message shows that the page's own
    // text is kept when there is one.
    s.bridge.serve({{"action", "appInitializationFailed"}}, true);
    s.bridge.serve({{"action", "appInitializationFailed"}, {"error", "no worker"}}, true);
    EXPECT_EQ(s.finished, (std::vector<json>{{{"passed", false}, {"error", "Initialization failed"}},
                                             {{"passed", false}, {"error", "no worker"}}}));
  }
  struct Case {
    const char* name;
    json change;
  };
  // Types count as well as values: the text `"1"` is not protocol 1, and the text `"true"` is not
  // true.
  const std::vector<Case> wrong{
      {"protocol 2", {{"protocol", 2}}},          {"protocol as text", {{"protocol", "1"}}},
      {"another mode", {{"mode", "inspection"}}}, {"no worker", {{"worker", false}}},
      {"assets as text", {{"assets", "true"}}},   {"another commit", {{"commit", "def"}}},
  };
  for (const auto& c : wrong) {
    Session s(settings);
    json message = good;
    // update() overwrites the one key and keeps the others, on a copy, so `good` stays intact for
    // the next case.
    message.update(c.change);
    s.bridge.serve(message, true);
    // A wrong signal must not leave the session waiting: it is not passed on as ready, and the
    // self-check finishes as failed.
    EXPECT_FALSE(s.ready) << c.name;
    EXPECT_EQ(s.finished, std::vector<json>{json({{"passed", false}, {"error", "Invalid app readiness signal"}})})
        << c.name;
  }
  // With no commit of its own the build has nothing to compare with, so even a signal that is
  // otherwise right is refused.
  EXPECT_FALSE(ready_signal_accepted(good, "exercise", std::nullopt));  // a build without its commit
  EXPECT_TRUE(ready_signal_accepted(good, "exercise", std::string("abc123")));
}

TEST(MessageBridge, TheRecordingIndicatorReachesAnOpenWindowOnly) {
  Session s;
  s.bridge.serve({{"action", "recordingIndicator"}, {"active", true}}, true);
  // Tests whether the optional holds a value, not the value: without a window set_recording() must
  // not be called at all.
  EXPECT_FALSE(s.window.recording);
  s.window.shown = {true, false};
  s.bridge.serve({{"action", "recordingIndicator"}, {"active", true}}, true);
  EXPECT_EQ(s.window.recording, true);
  // The indicator is a notice, not a request, so the page gets no reply in either case.
  EXPECT_TRUE(s.page.calls.empty());
}

// Only the last extension is replaced, so `run.final.json` keeps its `final`; a name without one
// just gets the suffix added.
TEST(MessageBridge, SiblingFiles) {
  EXPECT_EQ(sibling_file("/r/shot.png", "paint.png"), "/r/shot.paint.png");
  EXPECT_EQ(sibling_file("/r/run", "input.json"), "/r/run.input.json");
  EXPECT_EQ(sibling_file("/r/run.final.json", "metal.png"), "/r/run.final.metal.png");
}

}  // namespace
}  // namespace message_bridge_test
