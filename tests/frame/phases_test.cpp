// What the main loop's phases write and record: the loop between frames, the
// CalculGame step, the music request, the mission end count, the frees and the
// event log's retention, and a world step that fails in a phase.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "mission/play_start.hpp"
#include "recording_routines.hpp"
#include "services/message_boxes.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/sprite_bank_record.hpp"
#include "support/fixture.hpp"
#include "support/world_fixture.hpp"
#include "testkit/synthetic_cd.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "util/fatal.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace phases_test {

namespace {

using ov_core::EngineError;
using ov_core::Result;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::frame::EventLog;
using ov_core::frame::FrameEvent;
using ov_core::frame::FrameInput;
using ov_core::memory::MemoriaJogo;
using ov_test::RecordingRoutines;
namespace loop = ov_core::frame::loop;
namespace event_kind = ov_core::frame::event_kind;

// Lies well above the legacy range that loop_image declares, as a block given out by the host
// would.
constexpr u32 kHostBlocks = 0x7000000;

// Sets the two bytes that phases 2 and 3 check before doing their work: the play mode and the
// active host. Tests of the refusals overwrite one of them. Recording of everything is on until a
// test turns it off.
MemoriaJogo loop_image() {
  MemoriaJogo image = ov_test::image_with({{0x400000, 0x200000}});
  EXPECT_TRUE(image.set_u8(ov_core::memory_map::kGameMode, ov_core::game_mode::kPlay).has_value());
  EXPECT_TRUE(image.set_u8(ov_core::memory_map::kHostActive, 1).has_value());
  return image;
}

// A frame record with recognisable register and stack words.
FrameInput host_frame() {
  FrameInput f;
  // Every word starts out different, so a copied value shows which word it came from.
  for (u32 i = 0; i < FrameInput::kWords; ++i) f.words[i] = 0x1000 + i;
  f.words[0] = 0x12345;  // mouse x: only its low 16 bits reach the image
  f.words[1] = 77;
  // The low byte agrees with the zero quit byte in the image, while 0xAB in the next byte makes
  // the word easy to recognise in the recorded events.
  f.words[13] = 0xAB00;  // low byte 0, the quit byte's value
  return f;
}

// Gives the five players the types 1, 0, 0, 0 and 0, for tests that run the game step on recorded
// routines instead of the engine's own.
RecordingRoutines quiet_players() {
  RecordingRoutines r;
  r.player_types({1, 0, 0, 0, 0});
  return r;
}

// --- Between frames ------------------------------------------------------------------

TEST(BetweenFrames, UpdatesTheFrameRecordCursorAndButtonEdges) {
  MemoriaJogo image = loop_image();
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kLeftDown, 1).has_value());
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kLeftReleased, 1).has_value());
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kRightDown, 1).has_value());  // still held: no release
  RecordingRoutines r;
  const FrameInput in = host_frame();
  const auto out = ov_core::frame::phase(image, 2, in, r);
  ASSERT_TRUE(out.has_value());
  // The right-hand sides read the incoming record, not the one being built. That matters for word
  // 10: word 6 receives its old value, and word 10 itself ends up 4 lower.
  FrameInput expected = in;
  expected.words[3] = in.words[1];
  expected.words[4] = 3;
  expected.words[5] = in.words[12];
  expected.words[6] = in.words[10];
  expected.words[10] = in.words[10] - 4;
  EXPECT_EQ(out->input, expected);
  // 0x12345 is cut to its low 16 bits, 0x2345, while word 0 of the returned record keeps the full
  // value.
  EXPECT_EQ(image.u16(ov_core::memory_map::kMouseX).value(), 0x2345u);
  EXPECT_EQ(image.u16(ov_core::memory_map::kMouseY).value(), 77u);
  // A button's down byte is cleared only together with its release flag. The left button had both
  // set and loses both; the right one is still held and stays down.
  EXPECT_EQ(image.u8(ov_core::memory_map::kLeftDown).value(), 0u);
  EXPECT_EQ(image.u8(ov_core::memory_map::kLeftReleased).value(), 0u);
  EXPECT_EQ(image.u8(ov_core::memory_map::kRightDown).value(), 1u);
}

// One starting value of the frame counter, with how much the two slower counters must rise in a
// single pass.
struct CounterCase {
  u32 c;
  u32 second;  // expected raises of 0x508F80 and 0x508F84
  u32 third;
};

TEST(BetweenFrames, FrameCountersFollowTheFrameCounter) {
  // The raised counter decides: the second goes up when it is even, the third when it divides by
  // 3. From 1 it becomes 2 and raises the second, from 2 it becomes 3 and raises the third, and
  // from 5 it becomes 6 and raises both. 0xFFFFFFFF wraps to 0, which also counts for both.
  const CounterCase cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {5, 1, 1}, {0xFFFFFFFF, 1, 1}};
  for (const CounterCase& c : cases) {
    MemoriaJogo image = loop_image();
    ASSERT_TRUE(image.set_u32(ov_core::memory_map::kFrameCounter, c.c).has_value());
    // Starting at 10 and 20 shows that the counters are raised, not set.
    ASSERT_TRUE(image.set_u32(ov_core::memory_map::kFrameCounter2, 10).has_value());
    ASSERT_TRUE(image.set_u32(ov_core::memory_map::kFrameCounter3, 20).has_value());
    RecordingRoutines r;
    ASSERT_TRUE(ov_core::frame::phase(image, 2, FrameInput{}, r).has_value()) << c.c;
    EXPECT_EQ(image.u32(ov_core::memory_map::kFrameCounter).value(), c.c + 1) << c.c;
    EXPECT_EQ(image.u32(ov_core::memory_map::kFrameCounter2).value(), 10 + c.second) << c.c;
    EXPECT_EQ(image.u32(ov_core::memory_map::kFrameCounter3).value(), 20 + c.third) << c.c;
  }
}

TEST(BetweenFrames, PublishesOnlyTheBoundaryAfterTheMessagesWithoutRecordAll) {
  MemoriaJogo image = loop_image();
  image.set_record_all(false);
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kCdAudio0, 4).has_value());
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kCdAudio1, 5).has_value());
  RecordingRoutines r;
  // An unusual answer, so that it can be found again in the first register of the boundary below:
  // the event carries what AffGame returned.
  r.answer("AffGame", 0x77);
  const FrameInput in = host_frame();
  const auto out = ov_core::frame::phase(image, 2, in, r);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->events.size(), 1u);
  const FrameEvent& h = out->events[0];
  EXPECT_EQ(h.kind, event_kind::kBoundary);
  EXPECT_EQ(h.id, u32{'h'});
  EXPECT_EQ(h.site, 0x460225u);
  EXPECT_EQ(h.args, (std::array<u32, 5>{4, 5, 0, 0, 0}));
  // After the routine's answer come words 11, 13 and 12, in that order and not in the order of the
  // record.
  EXPECT_EQ(h.registers, (std::array<u32, 4>{0x77, in.words[11], in.words[13], in.words[12]}));
  EXPECT_EQ(h.stack, (std::array<u32, 4>{in.words[14], in.words[15], in.words[16], in.words[17]}));
  // One bit for each stack word: 15 marks all four as recorded.
  EXPECT_EQ(h.stack_mask, 15u);
}

TEST(BetweenFrames, RecordsBoundariesAndCallsWithRecordAll) {
  MemoriaJogo image = loop_image();
  RecordingRoutines r;
  const FrameInput in = host_frame();
  const auto out = ov_core::frame::phase(image, 2, in, r);
  ASSERT_TRUE(out.has_value());
  std::vector<std::pair<u32, u32>> seen;
  for (const FrameEvent& e : out->events) seen.emplace_back(e.kind == event_kind::kBinding ? e.id : e.id, e.site);
  // The order is checked along with the content: boundary 'g' comes before 'h', and the two calls
  // follow with their own numbers, 6 and 7, in place of a letter.
  const std::vector<std::pair<u32, u32>> expected = {{'g', 0x460220}, {'h', 0x460225}, {6, 0x4601D8}, {7, 0x47504B}};
  EXPECT_EQ(seen, expected);
  // The stack address is given relative to word 10 as it came in, before the phase lowers it by 4.
  // The other four arguments all repeat word 13.
  EXPECT_EQ(out->events[2].args, (std::array<u32, 5>{in.words[10] + 24, 0xAB00, 0xAB00, 0xAB00, 0xAB00}));
  EXPECT_EQ(out->events[3].args[0], in.words[10]);
  EXPECT_EQ(out->events[3].result, 1u);
  EXPECT_EQ(out->events[0].args[0], 0u);  // 'g' carries no audio bytes
}

TEST(BetweenFrames, LeavingOrWaitingInTheLegacyLoopIsNotReproduced) {
  {
    MemoriaJogo image = loop_image();
    // A quit byte other than zero would leave the loop, and that path is refused with an error.
    ASSERT_TRUE(image.set_u8(ov_core::memory_map::kQuitByte, 2).has_value());
    RecordingRoutines r;
    EXPECT_EQ(ov_core::frame::phase(image, 2, FrameInput{}, r).error().display(), "WinMain quit path at 0x460227");
  }
  {
    MemoriaJogo image = loop_image();
    ASSERT_TRUE(image.set_u8(ov_core::memory_map::kHostActive, 0).has_value());
    RecordingRoutines r;
    EXPECT_EQ(ov_core::frame::phase(image, 2, FrameInput{}, r).error().display(), "WinMain WaitMessage at 0x460214");
    // The refusal comes before the counter is raised, so a waiting loop does not count a frame.
    EXPECT_EQ(image.u32(ov_core::memory_map::kFrameCounter).value(), 0u);
  }
}

// --- CalculGame ------------------------------------------------------------------------

TEST(CalculGame, SetsTheCursorShapeRecordsTheMouseAndRaisesTheStackWord) {
  MemoriaJogo image = loop_image();
  // The image's mouse position differs from the one in the frame record (0x2345 and 77), so the
  // event checked at the end shows that the step reads the image.
  ASSERT_TRUE(image.set_u16(ov_core::memory_map::kMouseX, 300).has_value());
  ASSERT_TRUE(image.set_u16(ov_core::memory_map::kMouseY, 200).has_value());
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kCdAudio0, 1).has_value());  // no music request
  RecordingRoutines r = quiet_players();
  FrameInput in = host_frame();
  const auto out = ov_core::frame::phase(image, 3, in, r);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(image.u16(ov_core::memory_map::kCursorShape).value(), 7640u);
  // The 4 that the phase between frames takes off word 10 is added back here, so a pair of phases
  // 2 and 3 leaves the word where it started.
  in.words[10] += 4;
  EXPECT_EQ(out->input, in);
  ASSERT_FALSE(out->events.empty());
  EXPECT_EQ(out->events[0].kind, event_kind::kBinding);
  EXPECT_EQ(out->events[0].id, 8u);
  EXPECT_EQ(out->events[0].site, 0x42C8A5u);
  EXPECT_EQ(out->events[0].args, (std::array<u32, 5>{300, 200, 0, 0, 0}));
}

TEST(CalculGame, OtherGameModesAreNotReproduced) {
  // Any mode tried here other than play has to end in this same refusal, the zero of an unset byte
  // included.
  for (const u8 mode : {u8{0}, u8{16}, u8{19}}) {
    MemoriaJogo image = loop_image();
    ASSERT_TRUE(image.set_u8(ov_core::memory_map::kGameMode, mode).has_value());
    RecordingRoutines r = quiet_players();
    EXPECT_EQ(ov_core::frame::phase(image, 3, FrameInput{}, r).error(),
              EngineError::unported_callee("CalculGame game state", 0x42C868))
        << int{mode};
  }
}

// The number is checked first: no routine may have been called by the time the refusal comes back.
TEST(CalculGame, PhaseNumbersOutsideOneToThreeAreRefused) {
  for (const u32 p : {0u, 4u, 0xFFFFFFFFu}) {
    MemoriaJogo image = loop_image();
    RecordingRoutines r;
    EXPECT_EQ(ov_core::frame::phase(image, p, FrameInput{}, r).error(), EngineError::invalid_frame_phase(p));
    EXPECT_TRUE(r.calls().empty());
  }
}

// --- The music request -------------------------------------------------------------------

TEST(MusicRequest, TakesTheNextPermutationEntryAndWrapsItsIndex) {
  MemoriaJogo image = loop_image();
  image.set_record_all(false);
  // The last entry of the 256: it is used before the one-byte index moves on, so the track comes
  // from entry 255 and the index then becomes 0.
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kPermutationIndex, 255).has_value());
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kPermutation + 255, 0x11).has_value());  // odd: track 3
  RecordingRoutines r = quiet_players();
  EventLog log(false);
  // The third argument comes back in the event's third register with its low byte cleared:
  // 0x12345678 turns into 0x12345600.
  ASSERT_TRUE(ov_core::frame::body(image, log, 0x12345678, r).has_value());
  EXPECT_EQ(image.u8(ov_core::memory_map::kPermutationIndex).value(), 0u);
  ASSERT_EQ(log.events().size(), 1u);
  const FrameEvent& f = log.events()[0];
  EXPECT_EQ(f.id, u32{'f'});
  EXPECT_EQ(f.site, 0x42D32Du);
  EXPECT_EQ(f.registers, (std::array<u32, 4>{3, 0, 0x12345600, 2}));
  // Unlike the 'h' boundary, this one records no stack words, hence the empty mask.
  EXPECT_EQ(f.stack_mask, 0u);
}

TEST(MusicRequest, IsNotMadeWhileTheCdAudioByteIsSet) {
  MemoriaJogo image = loop_image();
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kCdAudio0, 1).has_value());
  RecordingRoutines r = quiet_players();
  EventLog log(false);
  ASSERT_TRUE(ov_core::frame::body(image, log, 0, r).has_value());
  EXPECT_TRUE(log.events().empty());
  // The index stays put as well, so the entry that was due is kept for the next request instead of
  // being skipped.
  EXPECT_EQ(image.u8(ov_core::memory_map::kPermutationIndex).value(), 0u);
}

// --- Mission end ------------------------------------------------------------------------

TEST(MissionEnd, AnUndecidedMissionOnlyStoresTheResult) {
  MemoriaJogo image = loop_image();
  // The old 9 shows that the result is stored even when it is 0. The count of ticks since the end
  // must not start yet, and no routine is called.
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kMissionResult, 9).has_value());
  RecordingRoutines r;
  ASSERT_TRUE(ov_core::frame::mission_end(image, 0, r).has_value());
  EXPECT_EQ(image.u8(ov_core::memory_map::kMissionResult).value(), 0u);
  EXPECT_EQ(image.u32(ov_core::memory_map::kTicksSinceEnd).value(), 0u);
  EXPECT_TRUE(r.calls().empty());
}

TEST(MissionEnd, Mission6PostsItsEventOnceAndTheResultScreenOpensOnTheHundredthTick) {
  MemoriaJogo image = loop_image();
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kMissionNumber, 6).has_value());
  RecordingRoutines r;
  // Each call counts one tick. The event goes out on the first, and the result screen is asked for
  // at 100 and again at 101, so it opens on every tick from the hundredth that this loop reaches,
  // not just once.
  for (int tick = 1; tick <= 101; ++tick) ASSERT_TRUE(ov_core::frame::mission_end(image, 2, r).has_value());
  const std::vector<std::string> expected = {"message_box_set(10,500)", "result_screen", "result_screen"};
  EXPECT_EQ(r.calls(), expected);
  EXPECT_EQ(image.u32(ov_core::memory_map::kTicksSinceEnd).value(), 101u);
  EXPECT_EQ(image.u8(ov_core::memory_map::kMissionResult).value(), 2u);
}

TEST(MissionEnd, OtherMissionsPostNoEvent) {
  MemoriaJogo image = loop_image();
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kMissionNumber, 7).has_value());
  // Starting at 98, the first call brings the count to 99 and must do nothing; the second reaches
  // 100 and opens the screen.
  ASSERT_TRUE(image.set_u32(ov_core::memory_map::kTicksSinceEnd, 98).has_value());
  RecordingRoutines r;
  ASSERT_TRUE(ov_core::frame::mission_end(image, 1, r).has_value());
  EXPECT_TRUE(r.calls().empty());
  ASSERT_TRUE(ov_core::frame::mission_end(image, 1, r).has_value());
  EXPECT_EQ(r.calls(), std::vector<std::string>{"result_screen"});
}

// The engine's own routines post mission 6's closing event to the message box
// ring, its text and movie name looked up in the events text.
TEST(MissionEnd, Mission6EventReachesTheMessageBoxRing) {
  MemoriaJogo image = loop_image();
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kMissionNumber, 6).has_value());
  // The same key, 500, stands in both sections: [TEXTE] gives the message and [EVENEMENT] the
  // movie.
  const std::string ini = "[TEXTE]\r\n500=Vitoria\r\n[EVENEMENT]\r\n500=FIM.FLC\r\n";
  // Both the text and the file name have to be in the image before the mission ends; with neither,
  // the same call fails, as the next test shows.
  ASSERT_TRUE(ov_core::message_boxes::install_events(image, ov_core::Bytes(ini.begin(), ini.end())));
  const std::string name = "EVENTS.INI";
  ASSERT_TRUE(image.write(ov_core::memory_map::kEventsFileName, ov_core::Bytes(name.begin(), name.end() + 1)));
  ASSERT_TRUE(ov_core::frame::mission_end(image, 2, ov_core::tick_routines::legacy_routines()).has_value());
  // The ring starts empty, so the event lands in its first entry and the write index goes from 0
  // to 1.
  const u32 entry = ov_core::memory_map::kMessageBoxes;
  EXPECT_EQ(image.u8(entry + ov_core::message_box::kKind.offset).value(), 10u);
  EXPECT_EQ(image.u16(entry + ov_core::message_box::kNumber.offset).value(), 500u);
  // Eight bytes cover the seven letters and the closing zero, so an unterminated text would be
  // noticed.
  EXPECT_EQ(image.read_copy(entry + ov_core::message_box::kText.offset, 8).value(),
            ov_core::Bytes({'V', 'i', 't', 'o', 'r', 'i', 'a', 0}));
  EXPECT_EQ(image.read_copy(entry + ov_core::message_box::kMovie.offset, 8).value(),
            ov_core::Bytes({'F', 'I', 'M', '.', 'F', 'L', 'C', 0}));
  EXPECT_EQ(image.u16(ov_core::memory_map::kMessageBoxWrite).value(), 1u);
}

// The failure of the message box must come back through mission_end unchanged, not be swallowed
// because the box is only a side effect.
TEST(MissionEnd, Mission6EventWithoutTheEventsTextFailsAsTheMessageBoxesDo) {
  MemoriaJogo image = loop_image();
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kMissionNumber, 6).has_value());
  const auto r = ov_core::frame::mission_end(image, 2, ov_core::tick_routines::legacy_routines());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("MessageBoxSet EVENTS filename 0x509094 not bound (bytes-only "
                                                    "EVENTS entry; bind the EVENTS host)",
                                                    0x469A68));
}

// --- Event log ---------------------------------------------------------------------------

TEST(EventLog, WithoutRecordAllKeepsOnlyThePublishedBoundaries) {
  struct Case {
    u32 kind, id, site;
    bool kept;
  };
  // Kind, letter and site must fit together. 'f' is kept at two sites, but not at 0x460225, which
  // belongs to 'h', and 'h' is dropped at 0x42D32D. A log that records everything keeps even the
  // last, meaningless case.
  const Case cases[] = {{2, 'h', 0x460225, true},  {2, 'f', 0x42D32D, true},  {2, 'f', 0x4684BD, true},
                        {2, 'g', 0x460220, false}, {2, 'h', 0x42D32D, false}, {2, 'f', 0x460225, false},
                        {1, 'h', 0x460225, false}, {3, 0, 0, false}};
  for (const Case& c : cases) {
    EventLog plain(false);
    EventLog all(true);
    FrameEvent e;
    e.kind = c.kind;
    e.id = c.id;
    e.site = c.site;
    plain.push(e);
    all.push(e);
    EXPECT_EQ(plain.events().size(), c.kept ? 1u : 0u) << c.kind << " " << c.id << " " << c.site;
    EXPECT_EQ(all.events().size(), 1u);
  }
}

TEST(EventLog, BindingsNeedRecordAllAndAtMostFiveWords) {
  EventLog plain(false);
  const u32 five[5] = {1, 2, 3, 4, 5};
  ov_core::frame::binding(plain, 9, 0x401000, five, 7);
  EXPECT_TRUE(plain.events().empty());
  EventLog all(true);
  ov_core::frame::binding(all, 9, 0x401000, five, 7);
  ASSERT_EQ(all.events().size(), 1u);
  EXPECT_EQ(all.events()[0].args, (std::array<u32, 5>{1, 2, 3, 4, 5}));
  // An event has room for five argument words. A sixth throws instead of being cut off without
  // notice.
  const u32 six[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_THROW(ov_core::frame::binding(all, 9, 0x401000, six, 7), ov_core::Fatal);
}

// --- Frees -------------------------------------------------------------------------------

TEST(Free, RecordsTheLegacyFreeAndKeepsTheBytesWithRecordAll) {
  MemoriaJogo image = ov_test::image_with({{kHostBlocks, 48}});
  ASSERT_TRUE(image.set_u8(kHostBlocks + 5, 0x5A).has_value());
  MemoriaJogo freed;
  EventLog log(true);
  ASSERT_TRUE(ov_core::frame::free(image, log, freed, kHostBlocks).has_value());
  EXPECT_EQ(image.region_count(), 0u);
  ASSERT_EQ(log.events().size(), 5u);
  // The legacy free shows as two pairs of calls, 3 then 4 and 3 then 5. In each pair the first
  // returns the block's address and the second returns 0.
  const u32 ids[4] = {3, 4, 3, 5};
  const u32 sites[4] = {0x467ED8, 0x467EE0, 0x467EE8, 0x467EF0};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(log.events()[i].id, ids[i]);
    EXPECT_EQ(log.events()[i].site, sites[i]);
    EXPECT_EQ(log.events()[i].result, (i % 2 == 0) ? kHostBlocks : 0u);
  }
  // The fifth event stands for the free itself, with the block's address as argument and its size,
  // 48, as result.
  EXPECT_EQ(log.events()[4].kind, event_kind::kFree);
  EXPECT_EQ(log.events()[4].args[0], kHostBlocks);
  EXPECT_EQ(log.events()[4].result, 48u);
  // The block is gone from the image, but its content has moved to the second image, where the
  // planted byte can still be read.
  EXPECT_EQ(freed.u8(kHostBlocks + 5).value(), 0x5Au);
}

TEST(Free, WithoutRecordAllDropsTheBytesSilently) {
  MemoriaJogo image = ov_test::image_with({{kHostBlocks, 48}});
  image.set_record_all(false);
  MemoriaJogo freed;
  EventLog log(false);
  ASSERT_TRUE(ov_core::frame::free(image, log, freed, kHostBlocks).has_value());
  EXPECT_TRUE(log.events().empty());
  // With recording off nobody asks for the old bytes, so the second image stays empty.
  EXPECT_EQ(freed.region_count(), 0u);
}

// Only the start address of a block names it. With offset 4 the call fails before it logs or
// removes anything.
TEST(Free, AnAddressInsideABlockIsNotABlock) {
  MemoriaJogo image = ov_test::image_with({{kHostBlocks, 48}});
  MemoriaJogo freed;
  EventLog log(true);
  EXPECT_EQ(ov_core::frame::free(image, log, freed, kHostBlocks + 4).error(),
            EngineError::undeclared_access(kHostBlocks + 4, 1));
  EXPECT_TRUE(log.events().empty());
  EXPECT_EQ(image.region_count(), 1u);
}

TEST(DeleteBank, FreesEveryEntryWithItsPictureThenTheTableAndTheHeader) {
  // Header at +0 (2 entries), table at +0x100, entries at +0x200 (with a
  // picture at +0x300) and a zero slot.
  const u32 header = kHostBlocks, table = kHostBlocks + 0x100, entry = kHostBlocks + 0x200,
            picture = kHostBlocks + 0x300;
  // The table's 8 bytes hold two addresses of 4 bytes each, matching the count of 2 in the header.
  MemoriaJogo image = ov_test::image_with({{header, 8}, {table, 8}, {entry, 12}, {picture, 64}});
  ASSERT_TRUE(image.set_u16(header, 2).has_value());
  ASSERT_TRUE(image.set_u32(header + ov_core::loaded_sprite_bank::kEntries.offset, table).has_value());
  // The zero slot comes first, so the walk has to step over it and go on to the real entry instead
  // of stopping there.
  ASSERT_TRUE(image.set_u32(table, 0).has_value());
  ASSERT_TRUE(image.set_u32(table + 4, entry).has_value());
  ASSERT_TRUE(image.set_u32(entry + ov_core::loaded_sprite::kPixels.offset, picture).has_value());
  MemoriaJogo freed;
  EventLog log(true);
  ASSERT_TRUE(ov_core::frame::delete_bank(image, log, freed, header).has_value());
  EXPECT_EQ(image.region_count(), 0u);
  // The log also holds the calls made around each free, so only the free events are taken to get
  // the order of the blocks.
  std::vector<u32> order;
  for (const FrameEvent& e : log.events())
    if (e.kind == event_kind::kFree) order.push_back(e.args[0]);
  // Each block goes before the one that holds its address: the picture before its entry, the entry
  // before the table, the table before the header. The other way round, an address would be read
  // from a block already gone.
  EXPECT_EQ(order, (std::vector<u32>{picture, entry, table, header}));
  EXPECT_EQ(freed.u16(header).value(), 0u);  // the count was cleared before the header went
}

// The image has no blocks at all, so the call succeeds only if address 0 is turned away before
// anything is read.
TEST(DeleteBank, AddressZeroIsNoBank) {
  MemoriaJogo image;
  MemoriaJogo freed;
  EventLog log(true);
  EXPECT_TRUE(ov_core::frame::delete_bank(image, log, freed, 0).has_value());
  EXPECT_TRUE(log.events().empty());
}

// --- World steps ---------------------------------------------------------------------------

TEST(PhaseInAWorld, AFailingTickLeavesTheWorldAsItWas) {
  auto world = ov_core::world::World::load(loop_image(), ov_core::world::Clock{0, 0, 30});
  ASSERT_TRUE(world.has_value());
  const MemoriaJogo before = world->memory();
  RecordingRoutines r = quiet_players();
  // Makes one routine inside the tick fail, so that the step stops partway through and whatever it
  // had written by then must be undone.
  r.fail_at("CalculMatiere", EngineError::unported_callee("test routine", 0x401000));
  const ov_test::RoutinesPhase phase(r);
  const auto out = world->frame_step(3, FrameInput{}, phase);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().display(), "test routine at 0x401000");
  EXPECT_TRUE(world->memory() == before);
  // A failed step counts neither as a revision nor as a tick.
  EXPECT_EQ(world->revision(), 0u);
  EXPECT_EQ(world->ticks(), 0u);
}

// Runs the engine's own routines on an image that lacks a loaded mission. Which error comes back
// is left open; what counts is that the step fails and the world stays unchanged.
TEST(PhaseInAWorld, TheEnginesTickFailsCleanlyOnAnImageWithoutAMission) {
  auto world = ov_core::world::World::load(loop_image(), ov_core::world::Clock{0, 0, 30});
  ASSERT_TRUE(world.has_value());
  const MemoriaJogo before = world->memory();
  EXPECT_FALSE(world->frame_step(3, FrameInput{}, ov_core::tick_routines::legacy_phase()).has_value());
  EXPECT_TRUE(world->memory() == before);
  EXPECT_EQ(world->revision(), 0u);
}

TEST(PhaseInAWorld, APlayedTickRaisesTicksAndRevisionAndKeepsThePublishedEvents) {
  auto world = ov_core::world::World::load(loop_image(), ov_core::world::Clock{0, 0, 30});
  ASSERT_TRUE(world.has_value());
  RecordingRoutines r = quiet_players();
  const ov_test::RoutinesPhase phase(r);
  ASSERT_TRUE(world->frame_step(2, host_frame(), phase).has_value());
  ASSERT_TRUE(world->frame_step(3, host_frame(), phase).has_value());
  // Both phases make a new revision, but only phase 3 plays a tick, so the two numbers differ.
  EXPECT_EQ(world->revision(), 2u);
  EXPECT_EQ(world->ticks(), 1u);
  EXPECT_EQ(world->memory().u32(ov_core::memory_map::kGameTick).value(), 1u);
}

}  // namespace

namespace {

// --- The synthetic CD -------------------------------------------------------------------------

// The boundaries a step publishes when it does not record everything.
bool published(const FrameEvent& e) {
  // The same three pairs of letter and site that an event log keeps when it does not record
  // everything.
  return e.kind == event_kind::kBoundary &&
         ((e.id == 'h' && e.site == 0x460225) || (e.id == 'f' && (e.site == 0x42D32D || e.site == 0x4684BD)));
}

// Runs the phases one after another on the synthetic CD's image in play, in
// each execution mode, until one fails; the images and the failure must agree
// between the modes, and a failed step must leave the world as it was.
void run_alike_in_every_mode(const std::vector<u32>& phases) {
  const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  std::optional<MemoriaJogo> first_image;
  std::optional<EngineError> first_error;
  std::size_t first_steps = 0;
  for (const u32 mode : {0u, 1u, 2u}) {
    // Each mode starts from its own freshly built image, so no mode sees what an earlier one
    // wrote.
    auto image = ov_test::synthetic_tick_image(cd.files(), {});
    ASSERT_TRUE(image.has_value()) << image.error().display();
    auto world = ov_core::world::World::load(std::move(*image), ov_core::world::Clock{0, 0, 30});
    ASSERT_TRUE(world.has_value());
    ASSERT_TRUE(world->set_execution_mode(mode).has_value()) << mode;
    FrameInput in = ov_test::synthetic_frame_input();
    std::optional<EngineError> error;
    std::size_t steps = 0;
    // The frame record returned by one step becomes the input of the next, as in the running loop,
    // so a difference between modes would carry on into later steps.
    for (const u32 p : phases) {
      const auto before = ov_test::snapshot(*world);
      const auto out = world->frame_step(p, in, ov_core::tick_routines::legacy_phase());
      if (!out) {
        // A failing phase does not fail the test by itself: the world must equal its snapshot, and
        // the error is kept for comparison with the other modes.
        EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(*world)), "") << mode;
        error = out.error();
        break;
      }
      in = *out;
      ++steps;
      // Every step publishes its 'h' boundary or music request, whatever it records.
      if (mode == 1) {
        // Only this mode is held to the short list of events; the other two may record more.
        for (const FrameEvent& e : world->frame_events()) EXPECT_TRUE(published(e)) << mode;
      }
    }
    // Mode 0 runs first and sets the reference: its final image, its error if there was one, and
    // the number of steps it completed.
    if (mode == 0) {
      first_image = world->memory();
      first_error = error;
      first_steps = steps;
      continue;
    }
    // Comparing the steps as well as the error makes sure that a failing mode stopped at the same
    // phase, since the same error could come from an earlier one.
    EXPECT_EQ(steps, first_steps) << mode;
    EXPECT_EQ(error, first_error) << mode;
    EXPECT_EQ(ov_test::image_difference(*first_image, world->memory()), "") << mode;
  }
}

// Phase 1 runs once at the start, followed by one round of phases 2 and 3.
TEST(SyntheticCdTick, TheStartPhaseEndsAlikeInEveryMode) { run_alike_in_every_mode({1, 2, 3}); }

// Two rounds without the start phase, so the second round works on what the first left in the
// image and in the frame record.
TEST(SyntheticCdTick, FramesBetweenAndTicksRunAlikeInEveryMode) { run_alike_in_every_mode({2, 3, 2, 3}); }

TEST(SyntheticCdTick, TheLoopBetweenFramesRunsOnTheStartUpImage) {
  auto image = ov_test::synthetic_tick_image(ov_test::synthetic_cd().files(), {});
  ASSERT_TRUE(image.has_value());
  auto world = ov_core::world::World::load(std::move(*image), ov_core::world::Clock{0, 0, 30});
  ASSERT_TRUE(world.has_value());
  ASSERT_TRUE(world->set_execution_mode(1).has_value());
  const auto out = world->frame_step(2, ov_test::synthetic_frame_input(), ov_core::tick_routines::legacy_phase());
  ASSERT_TRUE(out.has_value()) << out.error().display();
  // The start-up frame record brings kLoopStack in word 10, and the phase lowers it by 4, as it
  // does on the hand-made image.
  EXPECT_EQ(out->words[10], ov_core::play_start::kLoopStack - 4);
  // Mode 1 keeps just the published events, and this phase has a single one.
  ASSERT_EQ(world->frame_events().size(), 1u);
  EXPECT_EQ(world->frame_events()[0].id, u32{'h'});
  EXPECT_EQ(world->memory().u32(ov_core::memory_map::kFrameCounter).value(), 1u);
}

}  // namespace

}  // namespace phases_test
