/*
 * Checks unit movement on small maps drawn as text, by calling the movement functions and reading
 * unit records and map layers back as raw bytes. A step has an order: passage tells whether a cell
 * can be entered and which units stand there, register_step claims the cell with those slots, and
 * advance then adds the speed until the unit arrives. occupy is tested alone for the markers it
 * writes and takes back. next_case is the outer call that also looks at the heading, while the
 * animation functions change frames and altitude. Unit 0 is the mover in most scenes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "movement/legacy_path.hpp"
#include "movement/unit_movement.hpp"
#include "services/unit_voices.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/ascii_map.hpp"
#include "support/fixture.hpp"

namespace advance_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mv = ov_core::unit_movement;
namespace ascii = ov_test::ascii;
namespace map = ov_test::map;

// Address of a unit's record; field offsets are added to it.
u32 rec(u32 unit) { return map::unit_record(unit); }
u8 byte(const MemoriaJogo& m, u32 unit, u32 f) { return map::get8(m, rec(unit) + f); }

// Gives the scene three terrain layers and their size, which the walking scenes need. The ASSERT
// inside leaves this helper only, not the test that called it.
void minimap(MemoriaJogo& m) {
  constexpr u32 kBase = 0x3100000;
  for (u32 k = 0; k < 3; ++k) {
    // A layer takes 128 * 128 = 0x4000 bytes and the bases are 0x10000 apart, so the regions do
    // not overlap. Its address goes into entry k of a table of 4-byte pointers.
    ASSERT_TRUE(m.declare(kBase + 0x10000u * k, ov_core::Bytes(128 * 128, 0)).has_value());
    map::put32(m, ov_core::memory_map::kMinimapTerrain + 4 * k, kBase + 0x10000u * k);
  }
  map::put16(m, ov_core::memory_map::kMinimapWidth, 128);
  map::put16(m, ov_core::memory_map::kMinimapHeight, 128);
}

// Unit 0 (type 18, owner 1) on A, its next cell taken towards B.
ascii::Scene walker(std::vector<std::string> rows, u8 direction, u8 speed) {
  ascii::Scene s = ascii::draw(std::move(rows), {{'A', 0, 18, 1, 2, direction, 0, 'B'}});
  minimap(s.memory);
  map::put8(s.memory, rec(0) + ov_core::unit::kSpeed.offset, speed);
  // The step has to be registered before advance can be called on it. EXPECT is used because a
  // gtest ASSERT cannot appear in a function that returns a value.
  EXPECT_TRUE(mv::register_step(s.memory, 0, s.cell('B'), direction, mv::kEmptySlots, true).has_value());
  return s;
}

// True in the call that enters the next cell. An error also returns false, but it is recorded as a
// test failure first.
bool advance(MemoriaJogo& m, u8 reduction = 0) {
  auto r = mv::advance(m, 0, reduction);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().name());
  return r && *r;
}

// A cell is 32 units of progress and a call adds speed minus reduction, so the count is 32 divided
// by that, rounded up: speed 5 needs 7 calls, and 10 less 2 needs 4. What goes beyond 32 is
// dropped: seven calls at 5 make 35, yet progress restarts at 0 and not at 3.
TEST(Advance, CrossesACellInTheStepsItsSpeedGives) {
  struct Case {
    u8 speed;
    u8 reduction;
    int steps;
  };
  for (const Case k : {Case{8, 0, 4}, Case{32, 0, 1}, Case{5, 0, 7}, Case{10, 2, 4}, Case{40, 0, 1}}) {
    ascii::Scene s = walker({"AB."}, 9, k.speed);
    // Starts at 1 so that i is the number of calls made so far, leaving the last call to the check
    // after the loop.
    for (int i = 1; i < k.steps; ++i) {
      EXPECT_FALSE(advance(s.memory, k.reduction)) << int{k.speed};
      EXPECT_EQ(byte(s.memory, 0, ov_core::unit::kStepProgress.offset), i * (k.speed - k.reduction));
      // In direction 9 the unit moves along X alone, so the offset equals the progress.
      EXPECT_EQ(byte(s.memory, 0, ov_core::unit::kOffsetX.offset), i * (k.speed - k.reduction));
    }
    EXPECT_TRUE(advance(s.memory, k.reduction)) << int{k.speed};
    EXPECT_EQ(map::get16(s.memory, rec(0) + ov_core::unit::kCell.offset), s.cell('B'));
    EXPECT_EQ(byte(s.memory, 0, ov_core::unit::kStepProgress.offset), 0u);
    EXPECT_EQ(byte(s.memory, 0, ov_core::unit::kOffsetX.offset), 0u);
  }
}

TEST(Advance, ADiagonalStepMovesBothOffsetsAsWrappingBytes) {
  ascii::Scene s = walker({"..B", ".A.", "..."}, 7, 8);  // north-east
  MemoriaJogo& m = s.memory;
  advance(m);
  EXPECT_EQ(byte(m, 0, ov_core::unit::kOffsetX.offset), 8u);
  // Going north lowers Y: 0 - 8 is 248 in an unsigned byte.
  EXPECT_EQ(byte(m, 0, ov_core::unit::kOffsetY.offset), 248u);
  // Two more calls bring progress to 24, and the fourth one reaches 32 and enters the cell.
  for (int i = 0; i < 2; ++i) advance(m);
  EXPECT_TRUE(advance(m));
  EXPECT_EQ(byte(m, 0, ov_core::unit::kOffsetX.offset), 0u);
  EXPECT_EQ(byte(m, 0, ov_core::unit::kOffsetY.offset), 0u);
  // The old cell is free, the new one held; the sight moved with the unit.
  EXPECT_EQ(map::get8(m, map::kCollisionMap + s.cell('A')) & 1u, 0u);
  EXPECT_EQ(map::get8(m, map::kCollisionMap + s.cell('B')) & 1u, 1u);
}

// The route buffer begins with its 16-bit cell count. Entering a cell takes one off, but a count
// of 0 has to stay 0 and not wrap to 65535.
TEST(Advance, TheCellEnteredLeavesTheRouteOnlyWhenItHasCells) {
  for (const u16 count : {u16{0}, u16{1}, u16{3}}) {
    ascii::Scene s = walker({"AB"}, 9, 32);
    map::put16(s.memory, ascii::route_buffer(0), count);
    advance(s.memory);
    EXPECT_EQ(map::get16(s.memory, ascii::route_buffer(0)), count == 0 ? 0 : count - 1);
  }
}

// Three cases: another owner's trap fires, the unit's own trap does not, and a balloon (type 17)
// passes over even another owner's trap.
TEST(Advance, ATrapOfAnotherOwnerGoesOffAndOthersStayInPlace) {
  struct Case {
    u8 type;
    u8 trap_owner;
    bool fires;
  };
  for (const Case k : {Case{18, 2, true}, Case{18, 1, false}, Case{17, 2, false}}) {
    ascii::Scene s = ascii::draw({"AB"}, {{'A', 0, k.type, 1, 2, 9, 0, 'B'}});
    MemoriaJogo& m = s.memory;
    minimap(m);
    map::put8(m, rec(0) + ov_core::unit::kSpeed.offset, 32);
    ASSERT_TRUE(mv::register_step(m, 0, s.cell('B'), 9, mv::kEmptySlots, true).has_value());
    // A trap is class 70 in the class map, with its owner in the object map at the same cell.
    map::put8(m, map::kClassMap + s.cell('B'), 70);
    map::put8(m, map::kObjectMap + s.cell('B'), k.trap_owner);
    // Calls the function directly, because the helper above would count the expected error as a
    // failure.
    auto r = mv::advance(m, 0, 0);
    if (k.fires) {
      // The trap's hit has no attacker: the damage routine reads row 26 of
      // the damage table, which this scene does not hold.
      ASSERT_FALSE(r.has_value());
      // The error is the evidence that the trap fired. The address is that of the 4-byte table
      // entry 26, at 4 * 26 = 104.
      EXPECT_EQ(r.error(), ov_core::EngineError::undeclared_access(4 * 26, 4)) << r.error().display();
    } else {
      ASSERT_TRUE(r.has_value()) << r.error().name();
      EXPECT_EQ(map::get8(m, map::kClassMap + s.cell('B')), 70u);
      EXPECT_EQ(map::get8(m, map::kObjectMap + s.cell('B')), k.trap_owner);
    }
  }
}

// occupy saves the label it overwrites in the unit's record and puts it back on release. On a cell
// that holds a structure it succeeds without touching the marker, both when taking and when
// releasing.
TEST(Occupy, WritesOnlyItsOwnMarkersAndTakesThemBack) {
  ascii::Scene s = ascii::draw({"A.S"}, {{'A', 3, 18, 0}}, {{'S', 2, 1, 0}});
  MemoriaJogo& m = s.memory;
  // A cell number has the row in its high byte and the column in its low byte, so 1 is the dot
  // between A and S.
  const u16 free_cell = 1;
  const u16 label = map::get16(m, map::kUnitMap + 2u * free_cell);
  ASSERT_TRUE(mv::occupy(m, 3, free_cell, true).has_value());
  // The marker is 0x4000 plus the unit number shifted left by 3, here 0x4018. The map has 16-bit
  // entries, hence the doubled index.
  EXPECT_EQ(map::get16(m, map::kUnitMap + 2u * free_cell), 0x4000u | (3u << 3));
  EXPECT_EQ(map::get16(m, rec(3) + ov_core::unit::kSavedLabels.offset), label);
  ASSERT_TRUE(mv::occupy(m, 3, free_cell, false).has_value());
  EXPECT_EQ(map::get16(m, map::kUnitMap + 2u * free_cell), label);
  EXPECT_EQ(map::get8(m, map::kCollisionMap + free_cell) & 1u, 0u);
  // A structure's marker is neither overwritten nor cleared.
  const u16 structure = map::get16(m, map::kUnitMap + 2u * s.cell('S'));
  ASSERT_TRUE(mv::occupy(m, 3, s.cell('S'), true).has_value());
  EXPECT_EQ(map::get16(m, map::kUnitMap + 2u * s.cell('S')), structure);
  ASSERT_TRUE(mv::occupy(m, 3, s.cell('S'), false).has_value());
  EXPECT_EQ(map::get16(m, map::kUnitMap + 2u * s.cell('S')), structure);
}

TEST(Occupy, LargeUnitsMarkFourCellsWithTheFourCellBit) {
  ascii::Scene s = ascii::draw({"....", "....", "...."}, {});
  MemoriaJogo& m = s.memory;
  map::put8(m, rec(4) + ov_core::unit::kType.offset, 12);
  const u16 anchor = 0x0202;
  ASSERT_TRUE(mv::occupy(m, 4, anchor, true).has_value());
  // The anchor is the lower right cell; the others are to its left, diagonally up-left, and above.
  // The order matters because the index i is stored in the marker's low two bits, so the cell
  // above (i = 3) holds 0x4027 for unit 4.
  const u16 cells[] = {anchor, u16(anchor - 1), u16(anchor - 257), u16(anchor - 256)};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(map::get16(m, map::kUnitMap + 2u * cells[i]), 0x4000u | (4u << 3) | 4u | i);
    EXPECT_EQ(map::get8(m, map::kCollisionMap + cells[i]) & 1u, 1u);
  }
  // Balloons only take the air bit.
  map::put8(m, rec(5) + ov_core::unit::kType.offset, 17);
  ASSERT_TRUE(mv::occupy(m, 5, 0x0003, true).has_value());
  // Compared whole, not masked: bit 0, the ground bit, must stay clear.
  EXPECT_EQ(map::get8(m, map::kCollisionMap + 3), 2u);
}

// Type 12 may enter a cell held by another owner's small unit, but not one held by its own side's
// unit or by a large one.
TEST(Passage, HeavyVehiclesCrushOtherOwnersSmallUnitsOnly) {
  struct Case {
    u8 type;
    u8 owner;
    bool passable;
  };
  for (const Case k : {Case{0, 2, true}, Case{0, 1, false}, Case{11, 2, false}, Case{3, 2, false}}) {
    // Types 11 and 3 cover four cells themselves and need a drawing with a 2 by 2 block.
    const bool large = k.type == 11 || k.type == 3;
    ascii::Scene s = large ? ascii::draw({"....", "HHBB", "HHBB"}, {{'H', 0, 12, 1}, {'B', 1, k.type, k.owner}})
                           : ascii::draw({"...", "HHB", "HH."}, {{'H', 0, 12, 1}, {'B', 1, k.type, k.owner}});
    // One cell east of the anchor, so the vehicle's right-hand column lands on B.
    const u16 target = static_cast<u16>(s.cell('H') + 1);
    auto p = mv::passage(s.memory, 0, target);
    ASSERT_TRUE(p.has_value()) << p.error().name();
    EXPECT_EQ(p->passable, k.passable) << int{k.type} << "/" << int{k.owner};
    // The unit in the way is reported even when the answer is no.
    EXPECT_EQ(p->slots[0], 1u);
  }
}

// passage merely reports the units in the way; register_step puts them to death. The slots must
// therefore be handed on from one call to the other, where walker can pass empty ones.
TEST(Passage, AHeavyVehicleTakingACellPutsTheUnitsItCrushesToDeath) {
  ascii::Scene s = ascii::draw({"...", "HHB", "HH."}, {{'H', 0, 12, 1}, {'B', 1, 0, 2}});
  // The death is heard by a host that captures sounds.
  ov_core::player::Runtime capture;
  capture.input.capture_sounds = true;
  s.memory.attach_runtime(capture);
  auto p = mv::passage(s.memory, 0, static_cast<u16>(s.cell('H') + 1));
  ASSERT_TRUE(p.has_value());
  ASSERT_EQ(p->slots[0], 1u);
  auto r = mv::register_step(s.memory, 0, static_cast<u16>(s.cell('H') + 1), 9, p->slots, true);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  // State 4 is what a unit put to death is left in.
  EXPECT_EQ(map::get8(s.memory, rec(1) + ov_core::unit::kState.offset), 4u);
  // The vehicle itself drives on.
  EXPECT_NE(map::get8(s.memory, rec(0) + ov_core::unit::kState.offset), 4u);
}

TEST(Passage, EdgesAndUnknownTypes) {
  ascii::Scene s = ascii::draw({"HH.A", "HH..", "...."}, {{'H', 0, 12, 1}, {'A', 1, 18, 1}});
  MemoriaJogo& m = s.memory;
  // Large units never enter the first row or column.
  EXPECT_FALSE(mv::passage(m, 0, 0x0003)->passable);
  EXPECT_TRUE(mv::passage(m, 0, 0x0202)->passable);
  // Unit 1 already stands on this cell, and its own marker does not block it.
  EXPECT_TRUE(mv::passage(m, 1, 0x0003)->passable);
  map::put8(m, rec(1) + ov_core::unit::kType.offset, 26);
  auto r = mv::passage(m, 1, 0x0003);
  ASSERT_FALSE(r.has_value());
  // An unknown type is an error, not a plain refusal to pass.
  EXPECT_EQ(r.error(), EngineError::unported_callee("EnginPeutPasser type", 0x448B9F));
}

// Headings run from 1 to 16 in a circle, so the distance is taken the short way round: 16 and 1
// are one apart, 15 and 1 are two apart and allowed, 14 and 1 are three apart and refused.
TEST(CanAdvance, FacingWithinTwoSixteenthsOfTheDirection) {
  ascii::Scene s = ascii::draw({"A"}, {{'A', 0, 18, 0}});
  MemoriaJogo& m = s.memory;
  struct Case {
    u8 facing;
    u8 direction;
    bool yes;
  };
  for (const Case k : {Case{16, 1, true}, Case{5, 1, false}, Case{3, 1, true}, Case{15, 1, true}, Case{14, 1, false},
                       Case{9, 9, true}, Case{12, 9, false}}) {
    map::put8(m, rec(0) + ov_core::unit::kDirection.offset, k.facing);
    map::put8(m, rec(0) + ov_core::unit::kWantedDirection.offset, k.direction);
    EXPECT_EQ(*mv::can_advance(m, rec(0)), k.yes) << int{k.facing} << "/" << int{k.direction};
  }
  // The values just outside the range 1 to 16 at either end.
  for (const u8 bad : {u8{0}, u8{17}}) {
    map::put8(m, rec(0) + ov_core::unit::kDirection.offset, bad);
    auto r = mv::can_advance(m, rec(0));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), EngineError::unported_callee("CalculNextCase orientation", 0x4490FD));
  }
}

TEST(NextCase, AUnitBetweenCellsFacingItsWayAdvancesAndABadHeadingIsRefused) {
  struct Case {
    u8 heading;  // both the facing and the direction of travel
    bool refused;
  };
  for (const Case k : {Case{9, false}, Case{16, false}, Case{0, true}, Case{17, true}}) {
    ascii::Scene s = walker({"AB."}, 9, 8);
    MemoriaJogo& m = s.memory;
    // Needed so that next_case finds the unit between two cells, with progress 8 of 32.
    ASSERT_FALSE(advance(m));  // a quarter of the way
    map::put8(m, rec(0) + ov_core::unit::kDirection.offset, k.heading);
    map::put8(m, rec(0) + ov_core::unit::kWantedDirection.offset, k.heading);
    const auto r = mv::next_case(m, 0);
    if (k.refused) {
      ASSERT_FALSE(r.has_value()) << int{k.heading};
      EXPECT_EQ(r.error(), EngineError::unported_callee("CalculNextCase orientation", 0x4490FD));
      // Progress still at 8 shows that the heading was rejected before anything was added.
      EXPECT_EQ(byte(m, 0, ov_core::unit::kStepProgress.offset), 8u);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error().display();
      EXPECT_EQ(byte(m, 0, ov_core::unit::kStepProgress.offset), 16u) << int{k.heading};
    }
  }
}

// With a delay of 2 the frame changes on every second call, and with 3 frames it goes 0, 1, 2 and
// back to 0: calls 2, 4 and 6 give 1, 2 and 0.
TEST(Animation, FramesCycleOnTheirTicksAndZeroFramesAreRefused) {
  ascii::Scene s = ascii::draw({"A"}, {{'A', 0, 18, 0}});
  MemoriaJogo& m = s.memory;
  map::put8(m, rec(0) + ov_core::unit::kFrameDelay.offset, 2);
  map::put8(m, rec(0) + ov_core::unit::kFrameCount.offset, 3);
  std::vector<u8> frames;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(mv::animation(m, 0).has_value());
    frames.push_back(byte(m, 0, ov_core::unit::kFrame.offset));
  }
  EXPECT_EQ(frames, (std::vector<u8>{0, 1, 1, 2, 2, 0, 0, 1}));
  map::put8(m, rec(0) + ov_core::unit::kFrameCount.offset, 0);
  // One tick short of the delay, so the very next call has to change frame and meets the frame
  // count of 0.
  map::put8(m, rec(0) + ov_core::unit::kFrameTick.offset, 1);
  auto r = mv::animation(m, 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("CalculNextCase animation division", 0x449039));
}

TEST(Advance, AUnitRecordCutInTwoWalksAsAWholeOneDoes) {
  // The walk read through one view of a whole record, and field by field
  // from a record cut in two between fields it reads: step after step, the
  // same bytes everywhere, the cells entered and the animation's frames
  // included.
  const u32 cuts[] = {ov_core::unit::kState.offset + 1,  ov_core::unit::kStepProgress.offset,
                      ov_core::unit::kFrameDelay.offset, ov_core::unit::kOffsetY.offset,
                      ov_core::unit::kDirection.offset,  ov_core::unit::kHungerCounter.offset};
  for (const u32 cut : cuts) {
    // At speed 11 a cell takes three calls (11, 22, then past 32), so nine steps include both
    // partial moves and arrivals.
    ascii::Scene whole = walker({"AB...."}, 9, 11);
    map::put8(whole.memory, rec(0) + ov_core::unit::kFrameDelay.offset, 2);
    map::put8(whole.memory, rec(0) + ov_core::unit::kFrameCount.offset, 3);
    // Copied before the first step, so both memories start from the same bytes and differ in the
    // split alone.
    MemoriaJogo pieces = whole.memory;
    ov_test::split_region(pieces, rec(0) + cut);
    for (int step = 0; step < 9; ++step) {
      const auto a = mv::next_case(whole.memory, 0);
      const auto b = mv::next_case(pieces, 0);
      ASSERT_TRUE(a.has_value() && b.has_value()) << cut << " step " << step;
      const auto c = mv::animation(whole.memory, 0);
      const auto d = mv::animation(pieces, 0);
      ASSERT_TRUE(c.has_value() && d.has_value()) << cut << " step " << step;
    }
    // Makes sure the unit has left A; two units that never moved would also compare equal.
    EXPECT_NE(map::get16(whole.memory, rec(0) + ov_core::unit::kCell.offset), whole.cell('A')) << cut;
    // The pieces are joined again first, so that the comparison is not about how the regions are
    // divided.
    ov_test::join_regions(pieces, rec(0) + cut);
    EXPECT_EQ(pieces, whole.memory) << cut;
  }
}

TEST(Balloon, SinksThenClimbsBackToFullHeightAndStops) {
  ascii::Scene s = ascii::draw({"A."}, {{'A', 0, 17, 1, 2, 9, 45}});
  MemoriaJogo& m = s.memory;
  // A fixed seed makes the random sway the same on each run.
  map::put32(m, ov_core::memory_map::kRandomSeed, 12345);  // seed of the game's generator
  map::put8(m, ov_core::memory_map::kLocalPlayer, 0);
  map::put8(m, map::discovery(0, s.cell('A')), 0x1F);  // undiscovered: no sound
  bool climbed = false;
  bool stopped = false;
  u8 lowest = 45;
  // The limit ends the loop if the balloon never gets back up; the check of stopped then fails.
  for (int i = 0; i < 20000 && !stopped; ++i) {
    ASSERT_TRUE(mv::balloon_animation(m, 0).has_value());
    const u8 altitude = byte(m, 0, ov_core::unit::kAltitude.offset);
    lowest = std::min(lowest, altitude);
    const u8 climbing = byte(m, 0, ov_core::unit::kClimbing.offset);
    EXPECT_LE(byte(m, 0, ov_core::unit::kTurretTurnCounter.offset), 16u);
    // The flag is zero both while sinking and after the climb, so climbed remembers which of the
    // two it is.
    if (climbing != 0) {
      climbed = true;
      EXPECT_LT(altitude, 50u);
    } else if (climbed) {
      EXPECT_EQ(altitude, 50u);  // climbing ends in the call that reaches 50
      stopped = true;
    }
  }
  // The start is 45, so this asks for a real descent before the climb.
  EXPECT_LT(lowest, 40u);
  EXPECT_TRUE(climbed);
  EXPECT_TRUE(stopped);
}

TEST(Balloon, StartingToClimbOverDiscoveredGroundWantsItsSound) {
  ascii::Scene s = ascii::draw({"A."}, {{'A', 0, 17, 1, 2, 9, 30}});
  MemoriaJogo& m = s.memory;
  map::put8(m, ov_core::memory_map::kLocalPlayer, 0);
  map::put8(m, map::discovery(0, s.cell('A')), 0);
  // 0xFFFFFFFF marks that no sound is playing, the state in which a new one may be asked for.
  map::put32(m, rec(0) + ov_core::unit::kSound.offset, 0xFFFFFFFFu);
  map::put8(m, rec(0) + ov_core::unit::kSwayFlag.offset, 0);
  map::put8(m, rec(0) + ov_core::unit::kTurretTurnCounter.offset, 1);  // shrinks to 0 this call
  // Kept so that the second half can replay the same call from the same bytes, after the first
  // attempt has changed m.
  const MemoriaJogo start = m;
  // Without a runtime the request reaches the sound library, whose state no
  // manifest vouches for here.
  auto r = mv::balloon_animation(m, 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee(
                           "SoundRequestProvider outside accepted unopened private sound image", 0x48AA79));
  // The climb flag is set before the sound is requested, so it stays set although the call failed.
  EXPECT_EQ(byte(m, 0, ov_core::unit::kClimbing.offset), 1u);
  // A host that captures sounds gets the request, with the unit's volume.
  m = start;
  ov_core::player::Runtime capture;
  capture.input.capture_sounds = true;
  m.attach_runtime(capture);
  // Worked out before the call, from the same state the call starts with, and expected as the last
  // word of the request.
  const u32 loud = ov_core::unit_voices::unit_volume(m, 0).value();
  ASSERT_TRUE(mv::balloon_animation(m, 0).has_value());
  EXPECT_EQ(ov_core::player::fixture_sound_requests(m),
            (std::vector<std::array<u32, 8>>{{0x447D72, 1, 80, 17 * 0x10000 + 0x800, rec(0) + 260, 0, 1, loud}}));
  EXPECT_EQ(byte(m, 0, ov_core::unit::kClimbing.offset), 1u);
  // Takes the capturing host away again. From here a sound request would fail as the first call
  // did, so the success of the last call shows that none was made.
  m.take_runtime();
  // With a sound already playing nothing more is asked.
  map::put8(m, rec(0) + ov_core::unit::kClimbing.offset, 0);
  map::put8(m, rec(0) + ov_core::unit::kTurretTurnCounter.offset, 1);
  map::put8(m, rec(0) + ov_core::unit::kSwayFlag.offset, 0);
  map::put32(m, rec(0) + ov_core::unit::kSound.offset, 7);
  map::put8(m, rec(0) + ov_core::unit::kSoundMark.offset, 9);
  ASSERT_TRUE(mv::balloon_animation(m, 0).has_value());
  // With sound 7 already playing, the mark is reset from 9 to 0 instead.
  EXPECT_EQ(byte(m, 0, ov_core::unit::kSoundMark.offset), 0u);
}

}  // namespace

}  // namespace advance_test
