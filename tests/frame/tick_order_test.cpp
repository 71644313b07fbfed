// The order of the legacy routines in the main loop's phases, recorded call by
// call: a reordering, a missing call or an extra one fails these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "recording_routines.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "support/fixture.hpp"

namespace tick_order_test {

namespace {

using ov_core::EngineError;
using ov_core::u32;
using ov_core::u8;
using ov_core::frame::FrameInput;
using ov_core::memory::MemoriaJogo;
using ov_test::RecordingRoutines;
namespace loop = ov_core::frame::loop;
using Calls = std::vector<std::string>;

// The legacy globals the loop reads, all zero; game mode 18, view at (3, 4).
MemoriaJogo loop_image() {
  // The region starts at 0x400000 and has to hold every global set below, since a write outside it
  // would fail the expectation.
  MemoriaJogo image = ov_test::image_with({{0x400000, 0x200000}});
  EXPECT_TRUE(image.set_u8(ov_core::memory_map::kGameMode, ov_core::game_mode::kPlay).has_value());
  EXPECT_TRUE(image.set_u16(ov_core::memory_map::kOriginX, 3).has_value());
  EXPECT_TRUE(image.set_u16(ov_core::memory_map::kOriginY, 4).has_value());
  EXPECT_TRUE(image.set_u16(ov_core::memory_map::kViewWidth, 25).has_value());
  EXPECT_TRUE(image.set_u16(ov_core::memory_map::kViewHeight, 17).has_value());
  // Starts at 1 as a marker: a tick that runs to its end clears it, while one that stops early
  // leaves it, and the tests tell the two apart by it.
  EXPECT_TRUE(image.set_u8(ov_core::memory_map::kDoubleClick, 1).has_value());
  EXPECT_TRUE(image.set_u8(ov_core::memory_map::kHostActive, 1).has_value());  // as start-up leaves it
  return image;
}

// Everything after the players' turns in a played tick of local player 0.
Calls played_part(const char* icons = "CalculIconeAction") {
  // The icon step is the one entry that differs when a player runtime is attached, so it is a
  // parameter. The (3,4) arguments further down are the view origin set in loop_image.
  return {"MessageBoxCalcul",
          icons,
          "ProjectileCalcul",
          "CalculEnginNextEtape",
          "CalculBatimentNextEtape",
          "RechercheCalcul",
          "PlayerInitAllianceCompteur",
          "SetUpdateChamp",
          "UpdateChamp",
          "CalculMatiere",
          "order_queue_tick",
          "CalculCompteurMarche(0)",
          "CalculCompteurProposition(0,0)",
          "NextAnimTerrain(3,4)",
          "NextAnimVeget(3,4)",
          "PlayerAttaqueCalculSympa",
          "TestFinDeMission(0)"};
}

Calls join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Players 0 (human, local) and 1 to 4 (computers) of mission 7.
Calls player_turns() {
  // The human's input call must stay at index 1, because the runtime test replaces that element by
  // position.
  Calls c = {"PlayerGetType(0)", "input_game(0)", "InputSend(0)"};
  // A computer player gets no input or send call. The mission number is asked again for each one,
  // and the 7 in the expected text is the answer single_player sets up.
  for (u32 p = 1; p <= 4; ++p) {
    c.push_back("PlayerGetType(" + std::to_string(p) + ")");
    c.push_back("MissionGetNum");
    c.push_back("CalculNextReflect(" + std::to_string(p) + ",7)");
  }
  return c;
}

// Four players are processed although five take a turn: player 4 has no entry here.
const Calls kProcess = {"ProcessInputGame(0)", "ProcessInputGame(1)", "ProcessInputGame(2)", "ProcessInputGame(3)"};

RecordingRoutines single_player() {
  RecordingRoutines r;
  r.player_types({1, 2, 2, 2, 2});
  // Without this answer the recorder gives 0, as the (0,0) and (1,0) calls in the computer local
  // player test show.
  r.answer("MissionGetNum", 7);
  return r;
}

// The whole call list is compared for equality, so a new, moved or dropped routine in the tick
// means changing the expected lists above as well.
TEST(TickOrder, PlayedTickCallsEveryRoutineInTheLegacyOrder) {
  MemoriaJogo image = loop_image();
  RecordingRoutines r = single_player();
  ov_core::frame::EventLog log(false);
  ASSERT_TRUE(ov_core::frame::body(image, log, 0, r).has_value());
  EXPECT_EQ(r.calls(), join({{"EvenementEnCours"}, player_turns(), kProcess, played_part()}));
  EXPECT_EQ(image.u32(ov_core::memory_map::kGameTick).value(), 1u);
  EXPECT_EQ(image.u8(ov_core::memory_map::kDoubleClick).value(), 0u);
}

TEST(TickOrder, WithAPlayerRuntimeTheRuntimesRoutinesTakeThePlainOnesPlaces) {
  MemoriaJogo image = loop_image();
  image.attach_runtime(ov_core::player::Runtime{});
  RecordingRoutines r = single_player();
  ov_core::frame::EventLog log(false);
  ASSERT_TRUE(ov_core::frame::body(image, log, 0, r).has_value());
  Calls turns = player_turns();
  // Index 1 is input_game(0). The runtime's input takes its place while the type query before it
  // and InputSend after it stay.
  turns[1] = "runtime_input(0)";
  const Calls process = {"runtime_process(0)", "runtime_process(1)", "runtime_process(2)", "runtime_process(3)"};
  EXPECT_EQ(r.calls(), join({{"EvenementEnCours"}, turns, process, played_part("runtime_icons")}));
}

TEST(TickOrder, AnEventInProgressEndsTheTickAtOnce) {
  MemoriaJogo image = loop_image();
  RecordingRoutines r = single_player();
  // The value is 0x101: its low byte is 1, which counts as an event in progress. The next test
  // uses 0x100, whose low byte is 0.
  r.answer("EvenementEnCours", 0x100 | 1);
  ov_core::frame::EventLog log(true);
  ASSERT_TRUE(ov_core::frame::body(image, log, 0, r).has_value());
  EXPECT_EQ(r.calls(), Calls{"EvenementEnCours"});
  EXPECT_TRUE(log.events().empty());
  EXPECT_EQ(image.u8(ov_core::memory_map::kDoubleClick).value(), 1u);  // left as it was
}

TEST(TickOrder, OnlyTheLowByteOfTheEventAnswerCounts) {
  MemoriaJogo image = loop_image();
  RecordingRoutines r = single_player();
  r.answer("EvenementEnCours", 0x100);
  ov_core::frame::EventLog log(false);
  ASSERT_TRUE(ov_core::frame::body(image, log, 0, r).has_value());
  // Reaching the last routine of a played tick shows that the answer 0x100 did not end it.
  EXPECT_EQ(r.calls().back(), "TestFinDeMission(0)");
}

TEST(TickOrder, AComputerLocalPlayerRunsItsInputAfterItsReflexionWithoutInputSend) {
  MemoriaJogo image = loop_image();
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kLocalPlayer, 1).has_value());
  RecordingRoutines r;
  // Players 2 to 4 have type 0, so they are asked their type and get no further call.
  r.player_types({2, 2, 0, 0, 0});
  ov_core::frame::EventLog log(false);
  ASSERT_TRUE(ov_core::frame::body(image, log, 0, r).has_value());
  const Calls expected = {"EvenementEnCours", "PlayerGetType(0)", "MissionGetNum",          "CalculNextReflect(0,0)",
                          "PlayerGetType(1)", "MissionGetNum",    "CalculNextReflect(1,0)", "input_game(1)",
                          "PlayerGetType(2)", "PlayerGetType(3)", "PlayerGetType(4)"};
  // The first eleven calls cover the five turns: one event query, three calls for player 0, four
  // for the local player 1, and three bare type queries.
  EXPECT_EQ(Calls(r.calls().begin(), r.calls().begin() + 11), expected);
  // The turns go on to player 4, yet the current player ends as the local player 1.
  EXPECT_EQ(image.u8(ov_core::memory_map::kCurrentPlayer).value(), 1u);
}

TEST(TickOrder, ANetworkGameAsksFourPlayersAndStopsAtTheWholeMapVegetation) {
  MemoriaJogo image = loop_image();
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kNetworkByte, 1).has_value());
  RecordingRoutines r;
  r.player_types({1, 0, 0, 0, 0});
  ov_core::frame::EventLog log(false);
  const auto done = ov_core::frame::body(image, log, 0, r);
  ASSERT_FALSE(done.has_value());
  // No failure is set on the recorder, so this error comes from the loop itself, at the place
  // where a single-player tick calls NextAnimVeget.
  EXPECT_EQ(done.error().display(), "NextAnimVegetFullMap at 0x472c55");
  const Calls& c = r.calls();
  // Searching backwards from position 0 can match only at the start of the string, so this is a
  // prefix test that counts type queries whatever their player.
  EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const std::string& s) { return s.rfind("PlayerGetType", 0) == 0; }),
            4);
  EXPECT_EQ(c.back(), "NextAnimTerrain(3,4)");
}

// The players' turns and the input processing still run in this mode and the double click is still
// cleared. What drops out is the played part, and with it the count of the game tick.
TEST(TickOrder, GameMode16PlaysNothingInASinglePlayerGame) {
  MemoriaJogo image = loop_image();
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kGameMode, ov_core::game_mode::kPauseMenu).has_value());
  RecordingRoutines r = single_player();
  ov_core::frame::EventLog log(false);
  ASSERT_TRUE(ov_core::frame::body(image, log, 0, r).has_value());
  EXPECT_EQ(r.calls(), join({{"EvenementEnCours"}, player_turns(), kProcess}));
  EXPECT_EQ(image.u8(ov_core::memory_map::kDoubleClick).value(), 0u);
  EXPECT_EQ(image.u32(ov_core::memory_map::kGameTick).value(), 0u);
}

TEST(TickOrder, AnotherHumanPlayerWouldNeedTheNetwork) {
  MemoriaJogo image = loop_image();
  RecordingRoutines r;
  r.player_types({1, 1, 2, 2, 2});
  ov_core::frame::EventLog log(false);
  const auto done = ov_core::frame::body(image, log, 0, r);
  ASSERT_FALSE(done.has_value());
  // Player 1 is human but not local, so its input would have to be received. The tick fails there,
  // before players 2 to 4 are asked their type.
  EXPECT_EQ(done.error(), EngineError::unported_callee("InputReceive", 0x45ED03));
  EXPECT_EQ(r.calls().back(), "PlayerGetType(1)");
}

TEST(TickOrder, AFailingRoutineEndsTheTickThere) {
  MemoriaJogo image = loop_image();
  RecordingRoutines r = single_player();
  const EngineError error = EngineError::unported_callee("test routine", 0x401000);
  r.fail_at("CalculMatiere", error);
  ov_core::frame::EventLog log(false);
  EXPECT_EQ(ov_core::frame::body(image, log, 0, r).error(), error);
  // The failing call is itself recorded, so it is the last entry. The error comes back unchanged,
  // and the double click keeps its 1 because clearing it comes later in the tick.
  EXPECT_EQ(r.calls().back(), "CalculMatiere");
  EXPECT_EQ(image.u8(ov_core::memory_map::kDoubleClick).value(), 1u);
}

TEST(TickOrder, StartPhaseRunsTheStageSetUpThenOneTickWithTheZoneAnswer) {
  MemoriaJogo image = loop_image();
  // A non-zero start value makes the reset visible: the start phase must bring the counter back to
  // 0.
  ASSERT_TRUE(image.set_u32(ov_core::memory_map::kFrameCounter, 9).has_value());
  RecordingRoutines r = single_player();
  // The low byte is zero and the upper three are distinctive, so the event's word shows where its
  // parts come from: 0xABCDEF00 with the low byte set to 1 gives 0xABCDEF01.
  r.answer("InitGameZone", 0xABCDEF00);
  const auto out = ov_core::frame::phase(image, 1, FrameInput{}, r);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(r.calls(),
            join({{"stage_flip_effects", "SetClipping(0,0,799,543)", "menu", "InitGameZone(1,0)", "EvenementEnCours"},
                  player_turns(),
                  kProcess,
                  played_part()}));
  EXPECT_EQ(image.u32(ov_core::memory_map::kFrameCounter).value(), 0u);
  // The tick's value word is InitGameZone's answer: its music request keeps
  // the answer's upper bytes.
  ASSERT_EQ(out->events.size(), 1u);
  EXPECT_EQ(out->events[0].registers[2], 0xABCDEF01u);
}

TEST(TickOrder, BetweenFramesWithoutRuntimeCallsOnlyAffGame) {
  MemoriaJogo image = loop_image();
  RecordingRoutines r;
  ASSERT_TRUE(ov_core::frame::phase(image, 2, FrameInput{}, r).has_value());
  EXPECT_EQ(r.calls(), Calls{"AffGame"});
}

// The recorded between call stands for the whole phase, so AffGame is not called from here. The
// frame counter starts at 0 in the image and the phase itself does not advance it.
TEST(TickOrder, BetweenFramesWithARuntimeIsTheInputModulesLoop) {
  MemoriaJogo image = loop_image();
  image.attach_runtime(ov_core::player::Runtime{});
  RecordingRoutines r;
  ASSERT_TRUE(ov_core::frame::phase(image, 2, FrameInput{}, r).has_value());
  EXPECT_EQ(r.calls(), Calls{"between"});
  EXPECT_EQ(image.u32(ov_core::memory_map::kFrameCounter).value(), 0u);
}

// Not even the event query is made, so no player takes a turn and no types need to be set on the
// recorder. The double click is cleared all the same.
TEST(TickOrder, CalculGameInEventMovieModeRunsTheMovieTickOnly) {
  MemoriaJogo image = loop_image();
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kGameMode, ov_core::game_mode::kEventMovie).has_value());
  RecordingRoutines r;
  ASSERT_TRUE(ov_core::frame::phase(image, 3, FrameInput{}, r).has_value());
  EXPECT_EQ(r.calls(), Calls{"event_movie_tick"});
  EXPECT_EQ(image.u8(ov_core::memory_map::kDoubleClick).value(), 0u);
}

}  // namespace

}  // namespace tick_order_test
