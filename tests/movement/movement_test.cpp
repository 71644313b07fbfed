/*
 * Checks unit movement on small game images, mostly drawn as ASCII maps: single steps, path-finder
 * states, cell marks, occupancy, turning and lookup of routines by name. A test draws a scene, and
 * where a unit must walk, ready first fills in its speed, delays and the minimap layers. Each step
 * then calls displace once, and the test reads the result straight from the unit record and the
 * maps. A blocked unit goes from direct moves through request and answering to a route, and back
 * to direct moves on arrival. That state lives in the unit record, while the path finder's busy
 * and done flags sit at fixed addresses shared by all units.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "frame/call_by_name.hpp"
#include "movement/legacy_path.hpp"
#include "movement/modern_path.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/unit_voices.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/unit_record.hpp"
#include "support/ascii_map.hpp"
#include "support/cells.hpp"
#include "support/fixture.hpp"
#include "util/fatal.hpp"

namespace movement_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mv = ov_core::unit_movement;
namespace fp = ov_core::legacy_path;
namespace ascii = ov_test::ascii;
namespace map = ov_test::map;

using ov_test::cell;

u32 rec(u32 unit) { return map::unit_record(unit); }
u8 path_state(const MemoriaJogo& m, u32 unit) { return map::get8(m, rec(unit) + ov_core::unit::kPathState.offset); }
u16 at(const MemoriaJogo& m, u32 unit) { return map::get16(m, rec(unit) + ov_core::unit::kCell.offset); }
// Bit 0 of the collision byte is the ground-occupied mark; the mask drops the other bits so a
// result compares as 0 or 1. This map has one byte per cell, whereas the unit map has two, hence
// the doubled index wherever that one is read.
u8 ground(const MemoriaJogo& m, u16 c) { return map::get8(m, map::kCollisionMap + c) & 1u; }

// The minimap picture and its two mark layers, for the dots that follow a unit.
void minimap(MemoriaJogo& m) {
  // Each layer takes 128 * 128 = 0x4000 bytes and the bases are 0x10000 apart, so the three
  // regions neither overlap nor touch.
  constexpr u32 kBase = 0x3100000;
  for (u32 k = 0; k < 3; ++k) {
    ASSERT_TRUE(m.declare(kBase + 0x10000u * k, ov_core::Bytes(128 * 128, 0)).has_value());
    // The image holds pointers to the layers, not the layers themselves: three 32-bit addresses in
    // a row starting at kMinimapTerrain.
    map::put32(m, ov_core::memory_map::kMinimapTerrain + 4 * k, kBase + 0x10000u * k);
  }
  map::put16(m, ov_core::memory_map::kMinimapWidth, 128);
  map::put16(m, ov_core::memory_map::kMinimapHeight, 128);
}

// A walker ready to move: speed, facing on its direction, no sound to make.
void ready(MemoriaJogo& m, u32 unit, u8 speed = 8) {
  map::put8(m, rec(unit) + ov_core::unit::kSpeed.offset, speed);
  // With a delay of 1 a unit turns on every tick. The Rotate test uses 2 to show the wait.
  map::put8(m, rec(unit) + ov_core::unit::kTurnDelay.offset, 1);
  map::put8(m, rec(unit) + ov_core::unit::kFrameDelay.offset, 4);
  map::put8(m, rec(unit) + ov_core::unit::kFrameCount.offset, 4);
  map::put32(m, rec(unit) + ov_core::unit::kSound.offset, 0xFFFFFFFFu);
  // Player 3 is local, so the units of owner 0 in the walking scenes belong to someone else.
  // NextCase relies on this value to tell heard vehicles from unheard ones.
  map::put8(m, ov_core::memory_map::kLocalPlayer, 3);
  minimap(m);
}

// One game step of one unit. A failed ASSERT leaves only this helper, not the calling test, so the
// caller's later checks still run and may fail as a consequence.
void step(MemoriaJogo& m, u16 unit) {
  auto r = mv::displace(m, unit);
  ASSERT_TRUE(r.has_value()) << r.error().name() << " " << std::hex << r.error().address();
}

// Returns a value, so it has to use EXPECT: gtest's ASSERT macros only work in functions returning
// void. On an error the marker 0xDEADBEEF comes back, which lets the caller's comparison fail
// without dereferencing an empty result.
u32 by_name(MemoriaJogo& m, std::string_view name, std::vector<u32> args) {
  auto r = mv::call(m, name, args);
  EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().name());
  return r ? *r : 0xDEADBEEFu;
}

// Distance2d gives the squared distance: 3 * 3 + 4 * 4 = 25. The largest single-axis case, 65535
// squared, is 4294836225 and still fits in 32 bits.
TEST(MovementNames, DistanceAndDirection) {
  MemoriaJogo m = map::game_image();
  EXPECT_EQ(by_name(m, "Distance2d", {3, 4, 0, 0}), 25u);
  EXPECT_EQ(by_name(m, "Distance2d", {0, 0, 65535, 0}), 65535u * 65535u);
  EXPECT_EQ(by_name(m, "Distance2d", {0x10003, 0, 0, 0}), 9u);  // operands are their low 16 bits
  struct Case {
    u16 to;
    u32 code;
  };
  const u16 c = cell(5, 5);
  // Codes are odd and run clockwise: 1 west, 3 north-west, 5 north, 7 north-east, 9 east, 11
  // south-east, 13 south, 15 south-west; 0 means the same cell. Only the signs of the two
  // differences count here: (4,9) from (5,5) is one left and four down, yet gives the plain
  // diagonal 15.
  for (const Case k :
       {Case{cell(5, 5), 0}, Case{cell(5, 6), 13}, Case{cell(4, 4), 3}, Case{cell(4, 5), 1}, Case{cell(4, 9), 15},
        Case{cell(5, 1), 5}, Case{cell(9, 0), 7}, Case{cell(6, 5), 9}, Case{cell(8, 8), 11}}) {
    EXPECT_EQ(by_name(m, "CalculDirection", {c, k.to}), k.code) << k.to;
  }
}

// A name movement does not know ends as a returned error naming the next provider. A known name
// with too few arguments is different: it throws Fatal.
TEST(MovementNames, UnknownNamesGoOnToTheSpawnProviderAndTheChainReachesMovement) {
  ascii::Scene s = ascii::draw({"A..", "...", "..."}, {{'A', 0, 0, 0}});
  const EngineError end = EngineError::unported_callee("Core raid spawn provider", 0x457E6C);
  auto r = mv::call(s.memory, "NotARoutine", std::vector<u32>{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), end);
  // Through the core provider and through the frame's own chain.
  EXPECT_EQ(*ov_core::core_routines::call(s.memory, "ChercheIndiceEngin", std::vector<u32>{s.cell('A')}), 0u);
  EXPECT_EQ(*ov_core::frame::call(s.memory, "CalculDirection", std::vector<u32>{0, 1}), 9u);
  // The reverse of the call above: from cell 0, direction 9 (east) leads to cell 1.
  EXPECT_EQ(*ov_core::frame::call(s.memory, "CalculDirCase", std::vector<u32>{0, 9}), 1u);
  EXPECT_THROW((void)mv::call(s.memory, "DeplaceEngin", std::vector<u32>{}), ov_core::Fatal);
}

// A cell is 32 units of progress wide, so speed 8 needs 32 / 8 = 4 steps. The record's cell
// changes only when the crossing is complete; until then kNextCell and the offset carry the
// progress.
TEST(Displace, WalksCellByCellToTheDestinationAndMovesItsMarks) {
  ascii::Scene s = ascii::draw({".....", "A...B", "....."}, {{'A', 0, 18, 0, 2, 9, 0, 'B'}});
  MemoriaJogo& m = s.memory;
  ready(m, 0, 8);
  const u16 a = s.cell('A');
  // Speed 8: four steps per cell, the unit is on the next cell after the fourth.
  step(m, 0);
  EXPECT_EQ(map::get16(m, rec(0) + ov_core::unit::kNextCell.offset), a + 1);
  EXPECT_EQ(ground(m, a), 1u);
  EXPECT_EQ(ground(m, a + 1), 1u);  // both cells are held while crossing
  EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kOffsetX.offset), 8u);
  // These bring the progress to 24 of 32, so the unit still counts as being on its old cell.
  for (int i = 0; i < 2; ++i) step(m, 0);
  EXPECT_EQ(at(m, 0), a);
  step(m, 0);
  EXPECT_EQ(at(m, 0), a + 1);
  EXPECT_EQ(ground(m, a), 0u);
  EXPECT_EQ(map::get16(m, map::kUnitMap + 2u * a) & 0x4000u, 0u);  // the region label is back
  // The unit mark takes the place of the cell's region label while the unit stands there; for unit
  // 0 the stored word is exactly 0x4000.
  EXPECT_EQ(map::get16(m, map::kUnitMap + 2u * (a + 1)), 0x4000u);
  // Three cells remain at four steps each, which makes 12.
  for (int i = 0; i < 12; ++i) step(m, 0);
  EXPECT_EQ(at(m, 0), s.cell('B'));
  EXPECT_EQ(path_state(m, 0), mv::path_state::kDirect);
  // Arrived: further steps do nothing.
  step(m, 0);
  EXPECT_EQ(at(m, 0), s.cell('B'));
  EXPECT_EQ(ground(m, s.cell('B')), 1u);
  EXPECT_EQ(ground(m, a + 3), 0u);
}

// The wall covers three rows, so from the cell beside it both east and north-east are closed and
// the way round leads past its top or bottom end. Request, answer and route each take a step of
// their own, and the unit stays put until the route is ready.
TEST(Displace, ABlockedUnitAsksThePathFinderAndFollowsItsRoute) {
  ascii::Scene s =
      ascii::draw({".......", "...#...", ".A.#.B.", "...#...", "......."}, {{'A', 0, 18, 0, 2, 9, 0, 'B'}});
  MemoriaJogo& m = s.memory;
  ready(m, 0, 32);  // one step per cell
  step(m, 0);       // moves next to the wall
  step(m, 0);       // straight and counter-clockwise blocked: a route is needed
  EXPECT_EQ(path_state(m, 0), mv::path_state::kRequest);
  step(m, 0);
  EXPECT_EQ(path_state(m, 0), mv::path_state::kAnswering);
  step(m, 0);
  EXPECT_EQ(path_state(m, 0), mv::path_state::kRoute);
  // The bound of 20 turns a unit that never arrives into a failed check below instead of an
  // endless loop.
  for (int i = 0; i < 20 && at(m, 0) != s.cell('B'); ++i) step(m, 0);
  EXPECT_EQ(at(m, 0), s.cell('B'));
  EXPECT_EQ(path_state(m, 0), mv::path_state::kDirect);
}

// The path finder serves one request at a time. While the busy flag is set, a unit in the request
// state must leave the whole image untouched, its own timers included, so the step can simply be
// repeated later.
TEST(Displace, WaitsWhileAnotherUnitHoldsThePathFinder) {
  ascii::Scene s = ascii::draw({"A..B"}, {{'A', 0, 18, 0, 2, 9, 0, 'B'}});
  MemoriaJogo& m = s.memory;
  ready(m, 0);
  map::put8(m, rec(0) + ov_core::unit::kPathState.offset, mv::path_state::kRequest);
  map::put8(m, ov_core::memory_map::kPathRequestA, 1);
  const MemoriaJogo before = m;
  step(m, 0);
  EXPECT_EQ(m, before);
}

// A unit in the answering state needs the done flag set. With it at 0 the step returns an error
// rather than following a route that does not exist.
TEST(Displace, AnUnansweredRequestIsRefused) {
  ascii::Scene s = ascii::draw({"A..B"}, {{'A', 0, 18, 0, 2, 9, 0, 'B'}});
  map::put8(s.memory, rec(0) + ov_core::unit::kPathState.offset, mv::path_state::kAnswering);
  map::put8(s.memory, ov_core::memory_map::kDone, 0);
  auto r = mv::displace(s.memory, 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("DeplaceEngin unfinished continuation", 0x4493C8));
}

// The timer counts 1 to 19 while the unit waits; the twentieth step clears it and goes back to the
// request state. No speed is set up, as none of these states moves the unit.
TEST(Displace, WaitingRequestsAgainOnTheTwentiethStep) {
  ascii::Scene s = ascii::draw({"A..B"}, {{'A', 0, 18, 0, 2, 9, 0, 'B'}});
  MemoriaJogo& m = s.memory;
  map::put8(m, rec(0) + ov_core::unit::kPathState.offset, mv::path_state::kWaiting);
  for (int i = 1; i < 20; ++i) {
    step(m, 0);
    EXPECT_EQ(path_state(m, 0), mv::path_state::kWaiting);
    EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kTimer.offset), i);
  }
  step(m, 0);
  EXPECT_EQ(path_state(m, 0), mv::path_state::kRequest);
  EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kTimer.offset), 0u);
  // State 1 resets to direct moves; unknown states do nothing.
  map::put8(m, rec(0) + ov_core::unit::kPathState.offset, mv::path_state::kReset);
  step(m, 0);
  EXPECT_EQ(path_state(m, 0), mv::path_state::kDirect);
  map::put8(m, rec(0) + ov_core::unit::kPathState.offset, 9);
  const MemoriaJogo before = m;
  step(m, 0);
  EXPECT_EQ(m, before);
}

// The destination is the very next cell and another unit stands on it. The mover makes its own
// cell the destination, which ends the order without a path request.
TEST(Displace, ATakenDestinationEndsTheMoveOnTheNextCell) {
  ascii::Scene s = ascii::draw({"AB.."}, {{'A', 0, 18, 0, 2, 9, 0, 'B'}, {'B', 1, 0, 0}});
  MemoriaJogo& m = s.memory;
  ready(m, 0);
  map::put8(m, rec(0) + ov_core::unit::kTimer.offset, 7);
  step(m, 0);
  EXPECT_EQ(map::get16(m, rec(0) + ov_core::unit::kDestination.offset), s.cell('A'));
  EXPECT_EQ(path_state(m, 0), mv::path_state::kDirect);
  EXPECT_EQ(at(m, 0), s.cell('A'));
}

// choose_direct returns false when no direct cell is free. It then sets the request state and
// points kNextCell back at the unit's own cell, so no cell is left half claimed.
TEST(Displace, ThirdDirectTryRepeatsTheFirstDirectionAsLegacyBehaviour) {
  // East and north-east are blocked, south-east is free: the game never tries it.
  ascii::Scene s = ascii::draw({"..#..", ".A#.B", "....."}, {{'A', 0, 18, 0, 2, 9, 0, 'B'}});
  MemoriaJogo& m = s.memory;
  ready(m, 0);
  auto taken = mv::choose_direct(m, 0);
  ASSERT_TRUE(taken.has_value());
  EXPECT_FALSE(*taken);
  EXPECT_EQ(path_state(m, 0), mv::path_state::kRequest);
  EXPECT_EQ(map::get16(m, rec(0) + ov_core::unit::kNextCell.offset), s.cell('A'));
  // With north-east free it takes the counter-clockwise neighbour.
  map::put8(m, map::kCollisionMap + s.cell('A') + 1 - 256, 0);
  ASSERT_TRUE(*mv::choose_direct(m, 0));
  EXPECT_EQ(map::get16(m, rec(0) + ov_core::unit::kNextCell.offset), s.cell('A') + 1 - 256);
  EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kWantedDirection.offset), 7u);
}

TEST(Displace, ADirectStepIntoATakenCellIsTheSameWithTheUnitTableInPieces) {
  // A unit blocked by another: only a heavy vehicle may take the cell, over
  // another owner's small unit, which it crushes. The step writes the same
  // with the unit table in one region and cut in two, where the blocking
  // unit is looked up field by field.
  struct Case {
    const char* what;
    u8 type;
    u8 blocker_owner;
    bool taken;
  };
  const Case cases[] = {
      {"small unit, other owner", 0, 2, false},     {"small unit, same owner", 0, 0, false},
      {"heavy vehicle, other owner", 12, 2, true},  {"heavy vehicle, same owner", 12, 0, false},
      {"large vehicle, other owner", 11, 2, false},
  };
  for (const Case& c : cases) {
    // Types 11 and 12 cover two by two cells, so their scene needs a larger map with the blocker
    // beside the block.
    const bool large = c.type == 11 || c.type == 12;
    ascii::Scene s = large ? ascii::draw({".....", "AAB..", "AA..C"},
                                         {{'A', 0, c.type, 0, 2, 9, 0, 'C'}, {'B', 1, 0, c.blocker_owner}})
                           : ascii::draw({"AB.C"}, {{'A', 0, c.type, 0, 2, 9, 0, 'C'}, {'B', 1, 0, c.blocker_owner}});
    // The crushed unit's death is heard by a host that captures sounds.
    ov_core::player::Runtime capture;
    capture.input.capture_sounds = true;
    s.memory.attach_runtime(capture);
    MemoriaJogo whole = s.memory;
    ready(whole, 0);
    // Copied after ready, so both images start identical and any later difference comes from the
    // split alone.
    MemoriaJogo cut = whole;
    // The cut falls at the start of record 1, the blocker, so mover and blocker lie in different
    // regions and a single read cannot span both.
    ov_test::split_region(cut, rec(1));
    const auto a = mv::choose_direct(whole, 0);
    const auto b = mv::choose_direct(cut, 0);
    ASSERT_TRUE(a.has_value()) << c.what << ": " << a.error().display();
    ASSERT_TRUE(b.has_value()) << c.what << ": " << b.error().display();
    EXPECT_EQ(*a, c.taken) << c.what;
    EXPECT_EQ(*b, c.taken) << c.what;
    // State 4 is dying. The crushed unit enters it within choose_direct itself, so the cell is
    // already free to take when the call returns.
    EXPECT_EQ(map::get8(whole, rec(1) + ov_core::unit::kState.offset) == 4, c.taken) << c.what;
    // The regions must be joined again before comparing, since the images have to match in layout
    // as well as in bytes.
    ov_test::join_regions(cut, rec(1));
    EXPECT_EQ(cut, whole) << c.what;
  }
}

// The sound needs an owner who is the local player and bit 0 of the discovery byte clear: 0x00 and
// 0x20 are heard, 0x01 is not.
TEST(NextCase, AVehicleOnUndiscoveredGroundOfTheLocalPlayerWantsItsSound) {
  struct Case {
    u8 owner;
    u8 discovery;
    bool heard;
  };
  for (const Case k : {Case{3, 0x00, true}, Case{3, 0x20, true}, Case{3, 0x01, false}, Case{1, 0x00, false}}) {
    ascii::Scene s = ascii::draw({"....", "AA..", "AA.B"}, {{'A', 0, 11, k.owner, 2, 9, 0, 'B'}});
    MemoriaJogo& m = s.memory;
    ready(m, 0);
    map::put8(m, map::discovery(3, s.cell('A')), k.discovery);
    // The host captures sounds: the request is logged with the unit's volume.
    ov_core::player::Runtime capture;
    capture.input.capture_sounds = true;
    m.attach_runtime(capture);
    // Read before next_case, so the expected volume reflects the unit as it stood when the request
    // was made.
    const u32 loud = ov_core::unit_voices::unit_volume(m, 0).value();
    auto r = mv::next_case(m, 0);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    const auto requests = ov_core::player::fixture_sound_requests(m);
    if (k.heard) {
      EXPECT_EQ(requests,
                (std::vector<std::array<u32, 8>>{{0x4490F8, 1, 80, 11 * 0x10000 + 0x800, rec(0) + 260, 1, 1, loud}}));
      EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kSoundMark.offset), 1u);
    } else {
      EXPECT_TRUE(requests.empty());
      EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kSoundMark.offset), 0u);
    }
    // Heard or not, the vehicle goes on.
    EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kStepProgress.offset), 8u);
  }
}

TEST(Displace, TheModernPathFinderTakesOverWhenTheRulesAskForIt) {
  ascii::Scene s = ascii::draw({"A..B"}, {{'A', 0, 18, 0, 2, 9, 0, 'B'}});
  // The copy is taken before either image is touched, so both path finders start from the same
  // bytes.
  ascii::Scene direct = s;
  s.memory.set_rules(1);
  direct.memory.set_rules(1);
  // The step is the modern path finder's own, to the byte; the legacy path
  // finder's request block is left alone.
  const auto before = s.memory.read_copy(ov_core::memory_map::kPathRequestUnit, 2);
  ASSERT_TRUE(mv::displace(s.memory, 0).has_value());
  ASSERT_TRUE(ov_core::modern_path::displace(direct.memory, 0).has_value());
  EXPECT_TRUE(s.memory == direct.memory);
  EXPECT_EQ(s.memory.read_copy(ov_core::memory_map::kPathRequestUnit, 2).value(), before.value());
  // Without the rule bit the same unit walks with the legacy step.
  ascii::Scene legacy = ascii::draw({"A..B"}, {{'A', 0, 18, 0, 2, 9, 0, 'B'}});
  ASSERT_TRUE(mv::displace(legacy.memory, 0).has_value());
  EXPECT_FALSE(legacy.memory == direct.memory);
}

TEST(Displace, WalkingTroopsTireOnEveryStep) {
  // Types 0 to 10 and 25 get their fatigue step after each advance.
  ascii::Scene s = ascii::draw({"A..B"}, {{'A', 0, 2, 0, 2, 9, 0, 'B'}});
  MemoriaJogo& m = s.memory;
  ready(m, 0);
  map::put8(m, rec(0) + ov_core::unit::kHungerBonus.offset, 100);  // far from hungry
  for (int i = 0; i < 3; ++i) step(m, 0);
  EXPECT_EQ(map::get16(m, rec(0) + ov_core::unit::kHungerCounter.offset), 3u);  // fatigue counter
  // Other types do not tire.
  map::put8(m, rec(0) + ov_core::unit::kType.offset, 18);
  step(m, 0);
  EXPECT_EQ(map::get16(m, rec(0) + ov_core::unit::kHungerCounter.offset), 3u);
}

// The search favours the highest index among ground units, but altitude outranks index. Units that
// are dying (state 4) or not placed do not count, so the answer falls back from 7 to 2 once both
// rivals are ruled out.
TEST(Occupant, AnAirborneUnitWinsOverGroundUnitsFoundBefore) {
  ascii::Scene s = ascii::draw({"A.B"}, {{'A', 2, 0, 0}, {'B', 9, 0, 1}});
  MemoriaJogo& m = s.memory;
  const u16 a = s.cell('A');
  EXPECT_EQ(*mv::occupant(m, s.cell('B')), 9u);
  EXPECT_EQ(*mv::occupant(m, 1), mv::kNoUnit);
  // Two ground units on the cell: the higher index.
  map::put16(m, rec(5) + ov_core::unit::kCell.offset, a);
  map::put16(m, rec(5) + ov_core::unit::kNextCell.offset, a);
  map::put8(m, rec(5) + ov_core::unit::kState.offset, 2);
  map::put8(m, rec(5) + ov_core::unit::kPlaced.offset, 1);
  EXPECT_EQ(*mv::occupant(m, a), 5u);
  // An airborne unit anywhere later in the table answers at once.
  map::put16(m, rec(7) + ov_core::unit::kCell.offset, a);
  map::put16(m, rec(7) + ov_core::unit::kNextCell.offset, a);
  map::put8(m, rec(7) + ov_core::unit::kState.offset, 2);
  map::put8(m, rec(7) + ov_core::unit::kPlaced.offset, 1);
  map::put8(m, rec(7) + ov_core::unit::kAltitude.offset, 3);
  EXPECT_EQ(*mv::occupant(m, a), 7u);
  // Dying, empty and unplaced units are skipped.
  map::put8(m, rec(7) + ov_core::unit::kState.offset, 4);
  map::put8(m, rec(5) + ov_core::unit::kPlaced.offset, 0);
  EXPECT_EQ(*mv::occupant(m, a), 2u);
}

TEST(Rotate, TurnsOneSixteenthPerDelayTheShorterWay) {
  struct Case {
    u8 facing;
    u8 direction;
    u8 after;
  };
  // Facings run from 1 to 16 and wrap. From 16 to 3 is three steps up through 1 against thirteen
  // down, so the first turn gives 1; from 3 to 13 is ten up against six down, so it gives 2.
  for (const Case k : {Case{1, 5, 2}, Case{5, 1, 4}, Case{16, 3, 1}, Case{1, 15, 16}, Case{3, 13, 2}}) {
    ascii::Scene s = ascii::draw({"AA", "AA"}, {{'A', 0, 12, 0}});
    MemoriaJogo& m = s.memory;
    map::put8(m, rec(0) + ov_core::unit::kDirection.offset, k.facing);
    map::put8(m, rec(0) + ov_core::unit::kWantedDirection.offset, k.direction);
    map::put8(m, rec(0) + ov_core::unit::kTurnDelay.offset, 2);
    ASSERT_TRUE(mv::rotate(m, 0).has_value());
    EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kDirection.offset), k.facing);  // first tick of the delay
    // The heading frame follows the wanted direction at once, before the facing has moved:
    // direction 5 gives 2 * 5 - 1 = 9.
    EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kCharge.offset), 2 * k.direction - 1);
    ASSERT_TRUE(mv::rotate(m, 0).has_value());
    EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kDirection.offset), k.after)
        << int{k.facing} << "->" << int{k.direction};
    EXPECT_EQ(map::get8(m, rec(0) + ov_core::unit::kTurnCounter.offset), 0u);
  }
  // Facing already on its direction: only the heading frame of types 12 and 15.
  ascii::Scene s = ascii::draw({"AA", "AA"}, {{'A', 0, 15, 0, 2, 9}});
  map::put8(s.memory, rec(0) + ov_core::unit::kCharge.offset, 0);
  ASSERT_TRUE(mv::rotate(s.memory, 0).has_value());
  // Direction 9 gives 2 * 9 - 1 = 17, and the turn counter stays at 0 because there is nothing to
  // turn.
  EXPECT_EQ(map::get8(s.memory, rec(0) + ov_core::unit::kCharge.offset), 17u);
  EXPECT_EQ(map::get8(s.memory, rec(0) + ov_core::unit::kTurnCounter.offset), 0u);
}

// Both indices lie beyond the table, where a record address would point at unrelated memory.
// displace, occupy and advance each return an error for them.
TEST(Movement, UnitsPastTheUnitTableAreRefused) {
  MemoriaJogo m = map::game_image();
  for (u16 u : {u16{800}, u16{0xFFFF}}) {
    auto d = mv::displace(m, u);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().kind(), EngineError::Kind::UnportedCallee);
    EXPECT_FALSE(mv::occupy(m, u, 0, true).has_value());
    EXPECT_FALSE(mv::advance(m, u, 0).has_value());
  }
}

}  // namespace

}  // namespace movement_test
