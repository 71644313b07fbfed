// Input recording: the record button's rule, the keys held when a recording
// starts, the recording's file, the input barrier,
// and a recorded run replayed into a new session.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/input/input_recording.hpp"
#include "bridge/live_session.hpp"
#include "common/sha256.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/live_fixture.hpp"

namespace {

using live_fixture::Game;
using nlohmann::json;
using ostvar::input::InputRecording;
using ostvar::input::InputReplay;
using ostvar::input::LiveInputEvent;
using ostvar::input::Message;
using ostvar::input::RecordedInput;

// --- The record button and the held keys ---------------------------------------------------

TEST(RecordButtonTest, StartingWaitsForFrame128AndStoppingNever) {
  struct Case {
    std::uint64_t status_frames;
    bool recording;
    bool acts;
  };
  for (const Case c : {Case{0, false, false}, Case{100, false, false}, Case{127, false, false}, Case{128, false, true},
                       Case{5000, false, true}, Case{0, true, true}, Case{100, true, true}}) {
    // The barrier is the frame at which new input would take effect, one past the frames already
    // done. With 127 frames done it is 128 and a start is refused; with 128 done it is 129 and the
    // start acts. The stop cases pass at barriers 1 and 101, so stopping ignores the number.
    const auto barrier = c.status_frames + 1;
    EXPECT_EQ(ostvar::input::record_button_acts(barrier, c.recording), c.acts)
        << "frame " << c.status_frames << (c.recording ? " recording" : "");
  }
}

TEST(RecordButtonTest, HeldKeysOpenTheRecordingInAscendingOrderEachOnce) {
  // The list is unsorted and holds 38 twice on purpose: {38, 16, 38, 17} must come out as 16, 17,
  // 38, each stamped with the frame given, 200.
  const auto items = ostvar::input::held_key_items({38, 16, 38, 17}, 200);
  const json shift = {{"kind", "key"}, {"vkey", 16}, {"down", true}};
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], (RecordedInput{200, shift}));
  EXPECT_EQ(items[1].event["vkey"], 17);
  EXPECT_EQ(items[2].event["vkey"], 38);
  EXPECT_EQ(items[2].to_json(), json({{"frame", 200}, {"event", {{"kind", "key"}, {"vkey", 38}, {"down", true}}}}));
  EXPECT_TRUE(ostvar::input::held_key_items({}, 200).empty());
  // Before frame 129 no input takes effect: the keys are pressed at 129.
  EXPECT_EQ(ostvar::input::held_key_items({16}, 50), (std::vector<RecordedInput>{{129, shift}}));
}

// --- Events and the recording's file ---------------------------------------------------------

TEST(InputRecordingTest, EveryKindOfEventComesBackFromItsRecord) {
  // The samples cover what a careless round trip would lose: a negative coordinate, the optional
  // last argument of a mouse event, a key going up as well as down, and a page event that carries
  // just one flag.
  for (const LiveInputEvent& e :
       {LiveInputEvent::mouse(Message::LeftDown, {400, 300}, 1),
        LiveInputEvent::mouse(Message::RightUp, {-3, 7}, 0, true), LiveInputEvent::key(16, true),
        LiveInputEvent::key(38, false), LiveInputEvent::page(true)}) {
    EXPECT_EQ(ostvar::input::input_event_from_json(e.to_json()), e) << e.to_json().dump();
  }
}

TEST(InputRecordingTest, RecordsThatAreNoEventAreRefused) {
  // Each text is well-formed JSON, so json::parse succeeds and the refusal has to come from
  // input_event_from_json. Wrong types are refused rather than converted: 1.5 is not rounded,
  // "yes" is not taken as true and 1 does not pass for a cancel flag. Key codes end at 255, so 256
  // is the first one too large.
  for (const char* text : {R"([1])", R"({})", R"({"kind": "wheel"})", R"({"kind": 3})",
                           R"({"kind": "mouse", "msg": 513, "x": 1, "y": 2})",                        // no wParam
                           R"({"kind": "mouse", "msg": 512, "x": 1.5, "y": 2, "wParam": 0})",         // not an integer
                           R"({"kind": "mouse", "msg": 519, "x": 1, "y": 2, "wParam": 0})",           // no such message
                           R"({"kind": "mouse", "msg": 513, "x": 4294967296, "y": 2, "wParam": 0})",  // past 32 bits
                           R"({"kind": "mouse", "msg": 513, "x": 1, "y": 2, "wParam": -1})",
                           R"({"kind": "mouse", "msg": 513, "x": 1, "y": 2, "wParam": 0, "cancel": 1})",
                           R"({"kind": "key", "vkey": 256, "down": true})", R"({"kind": "key", "vkey": 16})",
                           R"({"kind": "key", "vkey": 16, "down": "yes"})", R"({"kind": "page"})"}) {
    EXPECT_FALSE(ostvar::input::input_event_from_json(json::parse(text))) << text;
  }
}

TEST(InputRecordingTest, ItemsAreKeptOnlyWhileOnAndANewRecordingDropsTheOld) {
  InputRecording r;
  // The same item is offered before and after start(), so the difference in the result can come
  // only from the recording being on.
  r.add(130, LiveInputEvent::key(16, true).to_json());
  EXPECT_TRUE(r.items().empty());
  r.start();
  r.add(130, LiveInputEvent::key(16, true).to_json());
  r.stop();
  r.add(131, LiveInputEvent::key(16, false).to_json());
  ASSERT_EQ(r.items().size(), 1u);
  // stop() leaves the items readable for an export; it is the next start() that empties the list.
  r.start();
  EXPECT_TRUE(r.items().empty());
  EXPECT_TRUE(r.active());
}

TEST(InputRecordingTest, AnExportedRecordingReadsBackAsItWas) {
  ov_test::TempDir dir;
  InputRecording r;
  r.start();
  // Two items share frame 129. Their order has to survive the file, because a replay hands out
  // events of one frame in the order they are listed.
  r.add(129, LiveInputEvent::key(16, true).to_json());
  r.add(129, LiveInputEvent::mouse(Message::LeftDown, {10, 20}, 1).to_json());
  r.add(140, LiveInputEvent::mouse(Message::LeftUp, {10, 20}, 0).to_json());
  const std::string path = (dir.path() / "gravacao.json").string();
  // export_to answers with an error text, so an empty optional is the success case.
  ASSERT_EQ(r.export_to(path), std::nullopt);
  const auto read = ostvar::input::read_recording(path);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.items, r.items());
  EXPECT_EQ(json::parse(std::ifstream(path))["format"], "ostvar-entrada");

  // A folder in the way: the error names the file.
  const std::string blocked = (dir.path() / "pasta").string();
  // A directory already stands at the path, so it cannot be opened as a file for writing and the
  // export has to report it.
  std::filesystem::create_directory(blocked);
  const auto error = r.export_to(blocked);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find(blocked), std::string::npos) << *error;
}

TEST(InputRecordingTest, ABadRecordingIsRefusedNamingTheFileAndTheItem) {
  const json key = LiveInputEvent::key(16, true).to_json();
  // Wraps a list in a valid header, so that a case gets past the format and version checks to the
  // items themselves. The calls need their extra pair of braces: nlohmann::json turns a braced
  // list of string-keyed pairs into an object, and one more level makes it an array holding that
  // object.
  const auto items = [](json list) { return json{{"format", "ostvar-entrada"}, {"version", 1}, {"items", list}}; };
  struct Case {
    json recording;
    std::string error;
  };
  // The cases follow the document from the outside in: the top-level type, the format, the
  // version, the list, then a single item. Frames may repeat but not go back, so 140 followed by
  // 139 fails at item 1, and 128 fails because 129 is the earliest frame input can have.
  const Case cases[] = {
      {json::array(), "r.json: not a recording (a JSON object is expected)"},
      {json{{"format", "other"}, {"version", 1}, {"items", json::array()}},
       "r.json: not a recording (\"format\" is not \"ostvar-entrada\")"},
      {json{{"format", "ostvar-entrada"}, {"version", 2}, {"items", json::array()}},
       "r.json: recording version 2, only 1 is read"},
      {json{{"format", "ostvar-entrada"}, {"version", 1}}, "r.json: \"items\" is not a list"},
      {items({1}), "r.json: item 0: not an object"},
      {items({{{"frame", -1}, {"event", key}}}), "r.json: item 0: \"frame\" is not a frame number"},
      {items({{{"frame", 128}, {"event", key}}}), "r.json: item 0: frame 128 is before frame 129"},
      {items({{{"frame", 140}, {"event", key}}, {{"frame", 139}, {"event", key}}}),
       "r.json: item 1: frame 139 comes after frame 140"},
      {items({{{"frame", 140}, {"event", {{"kind", "key"}}}}}), "r.json: item 0: \"event\" is not an input event"},
  };
  for (const Case& c : cases) {
    const auto read = ostvar::input::parse_recording(c.recording, "r.json");
    EXPECT_EQ(read.error, c.error) << c.recording.dump();
    // A refusal gives back no items at all. In the case of frames 140 and 139, item 0 is good by
    // itself and is still not returned.
    EXPECT_TRUE(read.items.empty());
  }
  ov_test::TempDir dir;
  const std::string path = (dir.path() / "x.json").string();
  { std::ofstream(path) << "{not json"; }
  // The unnamed stream above is destroyed at the end of its statement, which flushes and closes
  // the file before it is read here.
  EXPECT_EQ(ostvar::input::read_recording(path).error, path + ": not JSON");
  EXPECT_NE(ostvar::input::read_recording(dir.path().string()).error.find(dir.path().string()), std::string::npos);
  // Nested 100,000 deep: refused by its depth, naming the file, never parsed.
  const std::string deep = (dir.path() / "deep.json").string();
  { std::ofstream(deep) << "{\"items\": " << std::string(100000, '[') << std::string(100000, ']') << "}"; }
  EXPECT_EQ(ostvar::input::read_recording(deep).error, deep + ": nested deeper than 64 levels; not read");
}

// due_by(n) hands over the items not yet given whose frame is n or earlier, so a caller may skip
// frames without losing events.
TEST(InputRecordingTest, AReplayHandsEachEventOnceByItsFrame) {
  InputReplay replay({{129, LiveInputEvent::key(16, true).to_json()},
                      {129, LiveInputEvent::key(38, true).to_json()},
                      {135, LiveInputEvent::key(38, false).to_json()}});
  EXPECT_TRUE(replay.due_by(128).empty());
  // Both events of frame 129 come together, in the order of the recording.
  EXPECT_EQ(replay.due_by(129), (std::vector{LiveInputEvent::key(16, true), LiveInputEvent::key(38, true)}));
  EXPECT_TRUE(replay.due_by(134).empty());
  EXPECT_FALSE(replay.finished());
  // Frame 135 was never asked for by number; asking for 200 still delivers its event. last_frame()
  // then answers 135, the frame of the last item, not the last frame asked about.
  EXPECT_EQ(replay.due_by(200), std::vector{LiveInputEvent::key(38, false)});
  EXPECT_TRUE(replay.finished());
  EXPECT_EQ(replay.last_frame(), 135u);
}

// --- Through the live game -----------------------------------------------------------------

// The world's memory and the picture after the last frame.
struct Digests {
  // Hex SHA-256 of the projected world; it stays empty if the projection cannot be had.
  std::string world;
  std::string surface;
  friend bool operator==(const Digests&, const Digests&) = default;
};

Digests digests_of(ov_bridge::LiveSession* s) {
  Digests d;
  std::uint32_t needed = 0;
  // The first call passes no buffer and a size of 0, so the "buffer too small" code is the
  // expected answer and brings the size needed. The second call fills a buffer of exactly that
  // size.
  if (s->engine.projetar_tudo(s->world, nullptr, 0, &needed) == OV_ERRO_BUFFER_PEQUENO) {
    std::vector<std::uint8_t> projection(needed);
    if (s->engine.projetar_tudo(s->world, projection.data(), needed, &needed) == OV_OK)
      d.world = ov_common::sha256::hex_of(projection);
  }
  d.surface = ov_common::sha256::hex_of({ov_bridge::live_pixels(s), ov_bridge::kSurfaceBytes});
  return d;
}

// Needs a paused game that has not stopped, since live-step advances no frame otherwise. The first
// step after a reset runs the load phase and leaves the count at 0, so reaching frame 100 takes
// 101 steps.
void step_to(Game& g, std::uint64_t frames) {
  while (g.status().frames < frames) g.command("live-step");
}

TEST(InputBarrierTest, TellsTheFirstFrameNewInputTakesEffectAtAndNothingOnceTheGameIsGone) {
  Game g;
  g.command("live-reset");
  std::vector<std::uint64_t> frames;
  const auto keep = [&frames](std::uint64_t f) { frames.push_back(f); };
  // Asked with 0 frames done, the barrier answers 1, the plain next frame. It is not raised to
  // 129, the earliest frame at which input acts; held_key_items does that for the keys it writes.
  g.game->input_barrier(keep);
  g.settle();
  step_to(g, 140);
  g.game->input_barrier(keep);
  g.settle();
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 141}));

  // Input sent after the barrier is due at the barrier's frame.
  g.game->set_recording(true);
  // The barrier and the event go in one after the other with no step between them, so both must
  // name frame 141.
  g.game->input_barrier(keep);
  g.game->input_event(LiveInputEvent::key(16, true));
  g.settle();
  ASSERT_EQ(g.main.recorded_events.size(), 1u);
  EXPECT_EQ(g.main.recorded_events[0].first, frames.back());

  // The game is destroyed while the question still waits on the queue. The callback must then not
  // run, which leaves the three answers already kept.
  g.game->input_barrier(keep);
  g.game.reset();
  g.settle();
  EXPECT_EQ(frames.size(), 3u);
}

// Records a run, sends the recording through its file and replays it into a fresh session. A run
// without input stands between the two, to show that the input mattered.
TEST(InputReplayTest, ARecordedRunReplayedIntoANewSessionReachesTheSameWorldAndPicture) {
  constexpr std::uint64_t kEnd = 260;
  InputRecording recording;
  Digests recorded;
  Digests without_input;
  {
    Game g;
    g.command("live-reset");
    step_to(g, 100);
    // Held before the recording starts: it opens the recording.
    g.game->input_event(LiveInputEvent::key(16, true));
    // With 128 frames done the barrier is 129, the earliest frame a recording can hold. The Shift
    // press sent at frame 100 was also due at 129, so writing it there repeats what the engine
    // saw.
    step_to(g, 128);
    std::vector<int> held = {16};
    recording.start();
    g.game->set_recording(true);
    // The held keys can be written only once the barrier has told the frame, so they are added in
    // its callback. The settle below runs it before any other item is added, which keeps them at
    // the head of the list.
    g.game->input_barrier([&recording, held](std::uint64_t frame) {
      for (const auto& item : ostvar::input::held_key_items(held, frame)) recording.add(item.frame, item.event);
    });
    g.settle();
    // A box drawn with Shift held, orders by the right button, a key.
    const auto send = [&g](LiveInputEvent e) {
      g.game->input_event(e);
      g.settle();
    };
    // The last argument holds the Win32 mouse flags: 1 for the left button and 4 for Shift. The
    // release below keeps just the 4, as Shift is still down then.
    send(LiveInputEvent::mouse(Message::LeftDown, {100, 100}, 1 | 4));
    step_to(g, 140);
    send(LiveInputEvent::mouse(Message::MouseMove, {700, 500}, 1 | 4));
    step_to(g, 150);
    send(LiveInputEvent::mouse(Message::LeftUp, {700, 500}, 4));
    send(LiveInputEvent::key(16, false));
    step_to(g, 160);
    send(LiveInputEvent::mouse(Message::RightDown, {400, 200}, 2));
    send(LiveInputEvent::mouse(Message::RightUp, {400, 200}, 0));
    step_to(g, 200);
    send(LiveInputEvent::key(32, true));
    send(LiveInputEvent::key(32, false));
    g.game->set_recording(false);
    // The events the game took while recording, after the held keys.
    for (const auto& [frame, event] : g.main.recorded_events) recording.add(frame, event.to_json());
    // Must come after the loop above: add() drops what it is given once the recording is off.
    recording.stop();
    step_to(g, kEnd);
    ASSERT_EQ(g.game->stop_report(), "");
    recorded = digests_of(g.game->session().bridge());
  }
  // One held key, three events for the box, the release of Shift, two for the right button and two
  // for key 32 make 9.
  ASSERT_EQ(recording.items().size(), 9u);
  EXPECT_EQ(recording.items().front(), (RecordedInput{129, LiveInputEvent::key(16, true).to_json()}));

  ov_test::TempDir dir;
  const std::string path = (dir.path() / "entrada.json").string();
  ASSERT_EQ(recording.export_to(path), std::nullopt);
  auto read = ostvar::input::read_recording(path);
  ASSERT_EQ(read.error, "");

  {
    Game g;
    g.command("live-reset");
    step_to(g, kEnd);
    without_input = digests_of(g.game->session().bridge());
  }
  // This also fails if both projections came back empty, so the equality at the end cannot rest on
  // two missing digests.
  EXPECT_NE(without_input.world, recorded.world) << "the recorded input changed the world";

  Game g;
  g.command("live-reset");
  InputReplay replay(std::move(read.items));
  while (g.status().frames < kEnd) {
    // Events are handed over before the step that makes their frame. With 128 frames done this
    // asks for 129, and input_event makes them due at 129 again, as in the recorded run.
    for (const auto& e : replay.due_by(g.status().frames + 1)) g.game->input_event(e);
    g.settle();
    g.command("live-step");
  }
  EXPECT_TRUE(replay.finished());
  EXPECT_EQ(g.game->stop_report(), "");
  EXPECT_EQ(digests_of(g.game->session().bridge()), recorded);
}

TEST(FrameTimeSummaryTest, ADiagnosticRunReportsItsFrameTimes) {
  for (const bool diagnostic : {true, false}) {
    auto setup = Game::defaults();
    setup.diagnostic = diagnostic;
    Game g(std::move(setup));
    g.command("live-reset");
    g.command("live-play");
    g.queue.run();
    for (int i = 0; i < 3; ++i) {
      // Moving the clock to the next due time lets exactly one more paced frame run each time
      // round.
      g.clock.now = g.queue.next_due();
      g.queue.run();
    }
    const auto s = g.command("live-pause");
    if (diagnostic) {
      EXPECT_GE(s["native_metrics"]["frameSamples"].get<int>(), 3) << s["native_metrics"].dump();
      EXPECT_TRUE(s["native_metrics"].contains("framesOver33_3ms"));
    } else {
      EXPECT_FALSE(s["native_metrics"].contains("frameSamples"));
    }
  }
}

}  // namespace
