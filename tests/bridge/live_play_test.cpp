// Input phases and order tags of a live session in play, on a scripted engine.
#include "bridge/live_session.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_engine.hpp"

namespace live_play_test {

using ov_bridge::LiveSession;

// A session in play mode after its first advance.
std::unique_ptr<LiveSession> playing() {
  // phase_index is -1 before the first advance and 0 after the load. Setting it by hand skips the
  // load, so phases_run holds only the phases a test asks for.
  auto s = fake_engine::session();
  s->play = 1;
  s->status.phase_index = 0;
  return s;
}

OvHostInput input(std::uint32_t x, std::uint32_t y) {
  OvHostInput h{};
  // live_input_phase refuses a record whose size field is not the expected one, so this must be
  // filled in.
  h.size = sizeof h;
  h.flags = OV_ENTRADA_CURSOR;
  h.x = x;
  h.y = y;
  return h;
}

TEST(LivePlayTest, AFrameIsAnInputPhaseThenAGamePhase) {
  auto s = playing();
  const auto h = input(120, 340);
  ASSERT_EQ(ov_bridge::live_input_phase(s.get(), 2, &h), 0);
  EXPECT_EQ(s->status.phase_index, 1);
  EXPECT_EQ(s->cursor_x, 120u);
  EXPECT_EQ(s->cursor_y, 340u);
  // The input phase moves phase_index on but completes no frame; frames rises only with the game
  // phase.
  EXPECT_EQ(s->status.frames, 0u);
  ASSERT_EQ(ov_bridge::live_input_phase(s.get(), 3, &h), 0);
  EXPECT_EQ(s->status.phase_index, 2);
  EXPECT_EQ(s->status.frames, 1u);
  EXPECT_EQ(ov_bridge::live_declared_frames(s.get()), 1u);
  EXPECT_EQ(s->status.counter, 77u);
  EXPECT_EQ(s->status.stop_phase, 3u);
  EXPECT_EQ(s->status.logic_ns, 10u);
  EXPECT_EQ(fake_engine::script.phases_run, (std::vector<std::uint32_t>{2, 3}));
}

TEST(LivePlayTest, InputOutOfTurnOrStateIsRefusedWithoutStopping) {
  struct Case {
    const char* what;
    // Each change breaks a condition of a call that would otherwise succeed, in the session, the
    // record or the phase number. A refusal returns 1, runs no engine phase and does not set
    // stopped.
    std::function<void(LiveSession&, OvHostInput&, std::uint32_t&)> change;
  };
  const Case cases[] = {
      {"a game phase when the input phase is due", [](auto&, auto&, auto& phase) { phase = 3; }},
      {"phase 1", [](auto&, auto&, auto& phase) { phase = 1; }},
      {"validation mode", [](auto& s, auto&, auto&) { s.validation = 1; }},
      {"before the first advance", [](auto& s, auto&, auto&) { s.status.phase_index = -1; }},
      {"another record size", [](auto&, auto& h, auto&) { h.size = 44; }},
      {"neither mode before frame 128",
       [](auto& s, auto&, auto&) {
         // One short of the limit: after 127 finished frames host input is still refused, while
         // the session built after the loop has 128 and is accepted.
         s.play = 0;
         s.status.frames = 127;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = playing();
    auto h = input(1, 1);
    std::uint32_t phase = 2;
    c.change(*s, h, phase);
    EXPECT_EQ(ov_bridge::live_input_phase(s.get(), phase, &h), 1);
    EXPECT_EQ(s->status.stopped, 0u);
    EXPECT_TRUE(fake_engine::script.phases_run.empty());
  }
  auto s = playing();
  s->play = 0;
  s->status.frames = 128;
  const auto h = input(1, 1);
  EXPECT_EQ(ov_bridge::live_input_phase(s.get(), 2, &h), 0) << "from frame 128 host input drives the frames";
  EXPECT_EQ(ov_bridge::live_input_phase(s.get(), 2, nullptr), 1);
  EXPECT_EQ(ov_bridge::live_input_phase(nullptr, 2, &h), 1);
}

TEST(LivePlayTest, AFailedPhaseStopsTheSessionWithItsLabel) {
  for (std::uint32_t phase : {2u, 3u}) {
    auto s = playing();
    const auto h = input(1, 1);
    // Phase 3 is accepted only after phase 2, which must therefore succeed before the failure is
    // scripted below. In the second round that also needs session() to have cleared the error left
    // by the first.
    if (phase == 3) {
      ASSERT_EQ(ov_bridge::live_input_phase(s.get(), 2, &h), 0);
    }
    fake_engine::script.entrada_rc = OV_ERRO_MEMORIA;
    fake_engine::script.error_text = "escrita fora da imagem";
    EXPECT_EQ(ov_bridge::live_input_phase(s.get(), phase, &h), 3);
    EXPECT_EQ(s->status.stopped, 1u);
    // The label follows the phase, but the frame number is 1 in both rounds because a failed phase
    // 2 or 3 leaves the first frame incomplete.
    EXPECT_EQ(std::string(s->status.message), std::string(phase == 2 ? "entrada entre quadros" : "entrada CalculGame") +
                                                  " · quadro 1 · ABI 3: escrita fora da imagem");
    EXPECT_EQ(ov_bridge::live_input_phase(s.get(), phase, &h), 1) << "a stopped session refuses";
  }
}

OvPlayerEvent event(std::uint32_t kind, std::uint32_t tag) {
  OvPlayerEvent e{};
  e.kind = kind;
  // The tag sits in data[1], where live_order_tags reads it for events of kind 7.
  e.data[1] = tag;
  return e;
}

TEST(LivePlayTest, OrderTagsAreTheOrderEventsInOrder) {
  auto s = playing();
  fake_engine::script.player_events = {event(7, 0x11), event(6, 0x99), event(7, 0x22), event(10, 0x88)};
  std::uint32_t tags[4] = {};
  // Events of kind 6 and 10 are skipped without leaving gaps, so four events give two tags, in
  // slots 0 and 1.
  EXPECT_EQ(ov_bridge::live_order_tags(s.get(), tags, 4), 2u);
  EXPECT_EQ(tags[0], 0x11u);
  EXPECT_EQ(tags[1], 0x22u);
  EXPECT_EQ(s->status.stopped, 0u);
}

TEST(LivePlayTest, OrderTagsNeverOverrunEitherBuffer) {
  struct Case {
    const char* what;
    std::function<void()> script;
    std::uint32_t capacity;
    const char* message;
  };
  // Only the first case is limited by the caller's capacity. 129 events are too many for the
  // session's event buffer although 200 tags would fit, and a reported count of 4096 is refused
  // even though the script holds a single event.
  const Case cases[] = {
      {"more tags than the caller holds",
       [] {
         fake_engine::script.player_events = {event(7, 1), event(7, 2), event(7, 3)};
       },
       2, "OrderDiagnosticCapacityExceeded"},
      {"more events than the buffer holds", [] { fake_engine::script.player_events.assign(129, event(7, 1)); }, 200,
       "InputDiagnosticsCapacityOrABIError"},
      {"an engine that counts past the buffer",
       [] {
         fake_engine::script.player_events = {event(7, 1)};
         fake_engine::script.reported_count = 4096;
       },
       200, "InputDiagnosticsCapacityOrABIError"},
      {"a failing engine", [] { fake_engine::script.eventos_rc = OV_ERRO_HANDLE; }, 8,
       "InputDiagnosticsCapacityOrABIError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = playing();
    c.script();
    // The vector has exactly the stated capacity, so a tag written past that limit would fall
    // outside it.
    std::vector<std::uint32_t> tags(c.capacity);
    EXPECT_EQ(ov_bridge::live_order_tags(s.get(), tags.data(), c.capacity), ov_bridge::kOrderTagFailure);
    EXPECT_EQ(s->status.stopped, 1u);
    EXPECT_STREQ(s->status.message, c.message);
  }
  std::uint32_t tag = 0;
  EXPECT_EQ(ov_bridge::live_order_tags(nullptr, &tag, 1), ov_bridge::kOrderTagFailure);
}

TEST(LivePlayTest, SelectionDifficultyRulesAndOrderQueueGoThroughTheSession) {
  auto s = playing();
  std::strcpy(s->mission.data(), "MONDE07.ETA");
  s->difficulty = 1;
  char name[16];
  std::uint32_t difficulty = 9;
  // The size of the buffer decides, not the length of the name: MONDE07.ETA needs 12 bytes with
  // its terminator, yet 15 is refused and 16 accepted.
  EXPECT_EQ(ov_bridge::live_selection(s.get(), name, 15, &difficulty), 1);
  ASSERT_EQ(ov_bridge::live_selection(s.get(), name, sizeof name, &difficulty), 0);
  EXPECT_STREQ(name, "MONDE07.ETA");
  EXPECT_EQ(difficulty, 1u);

  // Difficulty 2 is accepted and 3 is not, and the session itself answers with 1.
  EXPECT_EQ(ov_bridge::live_set_difficulty(s.get(), 3), 1);
  EXPECT_EQ(ov_bridge::live_set_difficulty(s.get(), 2), 0);
  EXPECT_EQ(s->difficulty, 2u);

  EXPECT_EQ(ov_bridge::live_set_rules(s.get(), 3), 0);
  EXPECT_EQ(ov_bridge::live_rules(s.get()), 3u);
  // The engine judges the rules value, and its error code comes back unchanged.
  EXPECT_EQ(ov_bridge::live_set_rules(s.get(), 4), static_cast<int>(OV_ERRO_ARGUMENTO)) << "the engine's code";

  fake_engine::script.queue = {0x10, 0x20};
  std::uint16_t queue[4] = {};
  std::uint32_t count = 0;
  ASSERT_EQ(ov_bridge::live_order_queue(s.get(), 5, queue, 4, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(queue[1], 0x20);
  // The count is a required output: without it the call is refused even when the queue buffer is
  // large enough.
  EXPECT_EQ(ov_bridge::live_order_queue(s.get(), 5, queue, 4, nullptr), 1);
  s->shell = 3;
  EXPECT_EQ(ov_bridge::live_order_queue(s.get(), 5, queue, 4, &count), 1) << "a front-end screen is open";
  // The screen is closed again so that the refusals below come from validation mode alone.
  s->shell = 0;

  s->validation = 1;
  EXPECT_EQ(ov_bridge::live_set_difficulty(s.get(), 0), 1);
  EXPECT_EQ(ov_bridge::live_set_rules(s.get(), 0), 1);
  EXPECT_EQ(ov_bridge::live_order_queue(s.get(), 5, queue, 4, &count), 1);
  EXPECT_EQ(ov_bridge::live_rules(s.get()), 3u) << "reading the rules works in any mode";
  // Without a world the answer is 0, not the 3 set earlier.
  s->world = 0;
  EXPECT_EQ(ov_bridge::live_rules(s.get()), 0u);
}

}  // namespace live_play_test
