/*
 * Runs the in-game steps that read mouse and keys, find the mouse's zone, move the rain, set the
 * action icons and run the display effects, each on a memory image whose fields are read back
 * afterwards. A test builds an image, seeds fields by address, calls the step directly or by name,
 * then compares the result, the image and sometimes the event log. Refusals are compared by text
 * and address, both given to unported. Many seeds differ from the expected value, so a step that
 * writes nothing is caught. Images are values, so a copy taken before a call serves as the
 * unchanged reference.
 */
#include "input/screen_steps.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/call_by_name.hpp"
#include "input/field_hover.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/dismantling.hpp"
#include "support/fixture.hpp"
#include "support/input_fixture.hpp"

namespace screen_steps_test {

namespace {

using ov_core::EngineError;
using ov_core::i32;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::frame::EventLog;
using ov_core::frame::FrameEvent;
using ov_core::memory::MemoriaJogo;
namespace fx = ov_test::map;
namespace in = ov_test::input;
namespace fi = ov_core::screen_steps;

using ov_test::unported;

// The mouse over the view cell at column 5, row 3 (view origin 0, 0).
constexpr u32 kX = 5 * 32 + 7;
constexpr u32 kY = 3 * 32 + 30;
// Map tables hold 256 cells to a row, so row 3, column 5 is cell 773. Byte layers are indexed with
// kCell itself, 16-bit layers with 2 * kCell.
constexpr u32 kCell = 3 * 256 + 5;

// The common start for input tests that should succeed, or fail for one reason only. Class 30
// under the mouse yields hover text 44, which later tests use as proof that the step ran to its
// end. Tests that want a unit or structure looked up under the mouse must also write 0 to the
// cell's light byte.
MemoriaJogo idle_screen() {
  MemoriaJogo m = in::screen_image();
  in::mouse(m, kX, kY);
  fx::put8(m, fx::kClassMap + kCell, 30);  // a field
  return m;
}

// --- InputGame without host input ------------------------------------------------

TEST(InputGameIdle, OverAFieldResetsRecordsTheKeyReadsAndPublishesItsText) {
  MemoriaJogo m = idle_screen();
  // Leftovers of the previous frame.
  fx::put16(m, ov_core::memory_map::kCursorShape, 7700);
  // The shape and the frame are reset together; an expected 0 means something only because 5
  // stands here first.
  fx::put32(m, ov_core::memory_map::kCursorFrame, 5);
  for (u32 a : {ov_core::memory_map::kWork0, ov_core::memory_map::kWork1, ov_core::memory_map::kWork2,
                ov_core::memory_map::kWork3})
    fx::put16(m, a, 9);
  fx::put8(m, ov_core::memory_map::kSpaceFlag, 1);
  fx::put8(m, ov_core::memory_map::kFrameByte, 1);
  for (u32 a :
       {ov_core::memory_map::kPressedSlot, ov_core::memory_map::kUnitHovered, ov_core::memory_map::kStructureHovered})
    fx::put16(m, a, 4);
  // The mouse lies in no zone of this image, so the stale 7 has to become 0, the value for no
  // zone.
  fx::put16(m, ov_core::memory_map::kMouseZone, 7);

  // The true argument makes the log record everything, key reads included; the sequence compared
  // below depends on it.
  EventLog log(true);
  const auto r = fi::input(m, 0, log);
  // The streamed message is evaluated only when the assertion fails, so error() is not asked of a
  // successful result here.
  ASSERT_TRUE(r) << r.error().display();

  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kCursorShape), fi::kCursorArrow);
  EXPECT_EQ(fx::get32(m, ov_core::memory_map::kCursorFrame), 0u);
  for (u32 a : {ov_core::memory_map::kWork0, ov_core::memory_map::kWork1, ov_core::memory_map::kWork2,
                ov_core::memory_map::kWork3})
    EXPECT_EQ(fx::get16(m, a), 0u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kSpaceFlag), 0u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFrameByte), 0u);
  // 0xFFFF is the empty value of these three slots, since 0 is itself a usable slot number. The
  // seed 4 would otherwise pass for a pressed or hovered slot 4.
  for (u32 a :
       {ov_core::memory_map::kPressedSlot, ov_core::memory_map::kUnitHovered, ov_core::memory_map::kStructureHovered})
    EXPECT_EQ(fx::get16(m, a), 0xFFFFu);
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kMouseZone), 0u);

  // Escape, Shift, Ctrl, Delete, Alt, Space, Up, Down, Right, Left, Enter, X.
  const std::vector<std::pair<u32, u32>> reads = {{27, 0x429300}, {16, 0x429556}, {17, 0x4295FC}, {46, 0x42967E},
                                                  {18, 0x4296AD}, {32, 0x4296DC}, {38, 0x4296F1}, {40, 0x42970B},
                                                  {39, 0x429732}, {37, 0x42974C}, {13, 0x429773}, {88, 0x429781}};
  // The sizes must agree before the loop indexes the log by the list's positions; an ASSERT stops
  // the test where an EXPECT would go on and read past the end.
  ASSERT_EQ(log.events().size(), reads.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    // A fresh event per read leaves the fields not named here at their defaults, so the
    // whole-event comparison also fails if the step fills in something extra. The site differs for
    // each key, which pins the order of the reads as well as the keys.
    FrameEvent want;
    want.kind = 1;
    want.id = 2;
    want.site = reads[i].second;
    want.args[0] = reads[i].first;
    EXPECT_EQ(log.events()[i], want) << i;
  }

  // The field's text, waiting to show.
  namespace hv = ov_core::field_hover;
  // The text address is published on the first frame although the dwell count is only 1. The value
  // stays 0xFFFF because a field has no number to show with its text.
  EXPECT_EQ(fx::get32(m, ov_core::memory_map::kHoverText), in::text_address(44));
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kHoverValue), 0xFFFFu);
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kDwellCount), 1u);
  // Running the same image again with the mouse unmoved raises the count from 1 to 2: the dwell
  // survives between frames in the image, not in the caller.
  ASSERT_TRUE(fi::input(m, 0, log));
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kDwellCount), 2u);
}

// With a log built with false, the twelve key reads leave no event, and the step still succeeds.
TEST(InputGameIdle, KeyReadsAreOnlyRecordedWhenTheLogRecordsEverything) {
  MemoriaJogo m = idle_screen();
  EventLog log(false);
  ASSERT_TRUE(fi::input(m, 0, log));
  EXPECT_TRUE(log.events().empty());
}

// Two reasons for showing no text: ground of class 0, and a mouse on the margin. With a margin of
// one cell the border is 32 pixels, so x = 31 is still on it, and y = 16 * 32 = 512 is where the
// bottom band begins.
TEST(InputGameIdle, PlainGroundAndTheMarginShowNoText) {
  for (const auto& [x, y, margin] : std::vector<std::tuple<u32, u32, u8>>{
           {kX, kY, 0},      // plain ground
           {31, kY, 1},      // inside a margin of one cell
           {kX, 16 * 32, 1}  // on the bottom band the margin covers
       }) {
    MemoriaJogo m = in::screen_image();
    in::mouse(m, x, y);
    fx::put8(m, ov_core::memory_map::kViewMargin, margin);
    // A leftover text address, so that the expected 0 has to be written by the step.
    fx::put32(m, ov_core::memory_map::kHoverText, 0x55);
    // In the margin cases the cell under the mouse is a field, which would show text 44 away from
    // the margin; the margin must win over it. The cell is computed from the mouse because these
    // points are not at kCell.
    fx::put8(m, fx::kClassMap + in::cell_at(m, x, y), margin != 0 ? 30 : 0);
    EventLog log(false);
    const auto r = fi::input(m, 0, log);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fx::get32(m, ov_core::memory_map::kHoverText), 0u) << x << "," << y;
    // The dwell count still reaches 1 with no text to show.
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kDwellCount), 1u);
  }
}

// A mine covers two by two cells and its table entry holds only the top-left one, so the tile word
// tells which quarter is under the mouse and how far to step back. Word 594 is the bottom right:
// 773 - 257 = 516, which is row 2, column 4. Both the word and a matching entry are needed; the
// last three cases each break one of them.
TEST(InputGameIdle, EachCellOfAMineShowsItsTextAndCapacity) {
  struct Case {
    const char* what;
    u16 word;
    u32 reference;  // the mine's top-left cell, 0 for no mine in the table
    bool shown;
  };
  for (const Case& c : {Case{"top left", 597, kCell, true}, Case{"top right", 598, kCell - 1, true},
                        Case{"bottom left", 593, kCell - 256, true}, Case{"bottom right", 594, kCell - 257, true},
                        Case{"not mine ground", 595, kCell, false}, Case{"two columns right", 597, kCell - 2, false},
                        Case{"mine ground no mine holds", 597, 0, false}}) {
    MemoriaJogo m = in::screen_image();
    in::mouse(m, kX, kY);
    fx::put8(m, fx::kClassMap + kCell, 0);
    fx::put16(m, fx::kTileLayer + 2 * kCell, c.word);
    // An entry is four bytes, the top-left cell first and the capacity after it. Using entry 3
    // rather than 0 makes the step search the table.
    fx::put16(m, ov_core::memory_map::kMines + 4 * 3, static_cast<u16>(c.reference));
    fx::put16(m, ov_core::memory_map::kMines + 4 * 3 + 2, 250);
    EventLog log(false);
    const auto r = fi::input(m, 0, log);
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(fx::get32(m, ov_core::memory_map::kHoverText), c.shown ? in::text_address(91) : 0u) << c.what;
    // The hover value carries the entry's capacity, 250, when the text shows, and goes to 0xFFFF
    // otherwise.
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kHoverValue), c.shown ? 250u : 0xFFFFu) << c.what;
  }
}

// Zones 1 to 8 choose the cursor shape 7639 + z, so zone 1 gives 7640 and zone 8 gives 7647. Only
// zone 1 goes on to scroll; the others are refused at an address that moves by 4 per zone,
// 0x47204C for zone 2.
TEST(InputGameIdle, TopLeftCornerScrollsUpAndLeftOthersAreNotReproduced) {
  for (u32 z = 1; z <= 8; ++z) {
    MemoriaJogo m = idle_screen();
    // A tiny zone at the corner with the range narrowed to z alone, so the zone number is the one
    // thing that differs between rounds.
    in::set_zone(m, z, 0, 0, 1, 1);
    in::zone_range(m, z, z);
    in::mouse(m, 0, 0);
    // Column 3 can move left while row 0 cannot move up, so one call checks both the step and the
    // clamp: 3 becomes 2 and 0 must not wrap to 0xFFFF.
    fx::put16(m, ov_core::memory_map::kOriginX, 3);
    fx::put16(m, ov_core::memory_map::kOriginY, 0);
    fx::put32(m, ov_core::memory_map::kCursorFrame, 4);
    EventLog log(false);
    const auto r = fi::input(m, 0, log);
    // Checked before looking at the result: the shape and the zone are already written when a
    // direction is refused, so a refusal here does not leave the image as it was.
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kCursorShape), 7639 + z) << z;
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kMouseZone), z);
    if (z == 1) {
      ASSERT_TRUE(r) << r.error().display();
      EXPECT_EQ(fx::get16(m, ov_core::memory_map::kOriginX), 2u);
      EXPECT_EQ(fx::get16(m, ov_core::memory_map::kOriginY), 0u) << "a row at 0 stays";
      EXPECT_EQ(fx::get32(m, ov_core::memory_map::kHoverText), 0u);
    } else {
      ASSERT_FALSE(r) << z;
      EXPECT_EQ(r.error(), unported("ScrollTerrain direction", 0x472048 + 4 * (z - 1)));
    }
  }
}

// Each case changes the idle screen just enough to reach one refusal. The number of recorded key
// reads shows how far the step got: mode 8 is refused at 0x42966C, after the third read at
// 0x4295FC and before the fourth at 0x42967E, so 3 are expected. Moving a check across a key read
// changes its count.
TEST(InputGameIdle, EveryOtherPathStopsAtItsLegacyBranch) {
  struct Case {
    const char* what;
    std::function<void(MemoriaJogo&)> set;
    EngineError error;
    std::size_t bindings;  // key reads recorded before the failure
  };
  // Builds a setter for an input mode; v is captured by value because the returned function
  // outlives the call.
  auto mode = [](u16 v) { return [v](MemoriaJogo& m) { fx::put16(m, ov_core::memory_map::kInputMode, v); }; };
  const std::vector<Case> cases = {
      {"left button", [](MemoriaJogo& m) { fx::put8(m, ov_core::memory_map::kLeftDown, 1); },
       unported("InputGame mouse/button guard", 0x42934D), 1},
      {"pending right button", [](MemoriaJogo& m) { fx::put8(m, ov_core::memory_map::kPendingRight, 1); },
       unported("InputGame mouse/button guard", 0x42937B), 1},
      {"right button", [](MemoriaJogo& m) { fx::put8(m, ov_core::memory_map::kRightDown, 1); },
       unported("InputGame mouse/button guard", 0x4293A1), 1},
      {"digit focus", [](MemoriaJogo& m) { fx::put8(m, ov_core::memory_map::kDigitFlag, 3); },
       unported("InputGame focus flag", 0x4293DC), 1},
      {"mode 12", mode(12), unported("InputGame help page12", 0x429573), 2},
      {"mode 8", mode(8), unported("InputGame help page8/9", 0x42966C), 3},
      {"mode 9", mode(9), unported("InputGame help page8/9", 0x42966C), 3},
      {"mode 7", mode(7), unported("InputGame help page7", 0x42969B), 4},
      {"mode 2", mode(2), unported("InputGame help page2", 0x4296CA), 5},
      {"mode 13", mode(13), unported("InputGame help page13", 0x4297A2), 12},
      {"mode 3", mode(3), unported("InputGame hover help page", 0x429B8C), 12},
      {"zone 9",
       [](MemoriaJogo& m) {
         // The zone spans 0 to 799 by 0 to 599, so it holds the mouse at (167, 126) without moving
         // it off the field.
         in::set_zone(m, 9, 0, 0, 799, 599);
         in::zone_range(m, 9, 9);
       },
       unported("InputGame zone9", 0x42C29F), 12},
      {"zone 10",
       [](MemoriaJogo& m) {
         in::set_zone(m, 10, 0, 0, 799, 599);
         in::zone_range(m, 10, 10);
       },
       unported("InputGame zone>=10", 0x4297CD), 12},
      {"sack", [](MemoriaJogo& m) { fx::put8(m, fx::kClassMap + kCell, 66); }, unported("TerrainEstSac bag", 0x4766C9),
       12},
      {"structure on a lit cell",
       [](MemoriaJogo& m) {
         // Light byte 0 lets the step look for what stands on the cell; the other cases that
         // expect a unit to be found write it too.
         fx::put8(m, fx::light(0, kCell), 0);
         // A unit-map word with the top bit set names a structure, its slot times 32 below that
         // bit: slot 5 gives 0x80A0.
         fx::put16(m, fx::kUnitMap + 2 * kCell, 0x8000 + 32 * 5);
       },
       unported("InputGame structure hover", 0x429A8C), 12},
      {"unit on the lit cell",
       [](MemoriaJogo& m) {
         fx::put8(m, fx::light(0, kCell), 0);
         // To be found, a unit needs a live state such as 7, the placed byte set, and a cell that
         // covers the lit one.
         fx::put8(m, fx::unit_record(7) + ov_core::unit::kState.offset, 7);
         fx::put8(m, fx::unit_record(7) + ov_core::unit::kPlaced.offset, 1);
         fx::put16(m, fx::unit_record(7) + ov_core::unit::kCell.offset, kCell);
       },
       unported("ChercheIndiceEngin unit found", 0x44671C), 12},
      {"four-cell unit reaching the lit cell from its east",
       [](MemoriaJogo& m) {
         fx::put8(m, fx::light(0, kCell), 0);
         // Type 3 covers four cells and its recorded cell is on the east side, so a unit at 774
         // reaches west over 773. The test on units not covering the lit cell has the mirror case:
         // at 772 it does not reach it.
         fx::put8(m, fx::unit_record(7) + ov_core::unit::kType.offset, 3);
         fx::put8(m, fx::unit_record(7) + ov_core::unit::kState.offset, 7);
         fx::put8(m, fx::unit_record(7) + ov_core::unit::kPlaced.offset, 1);
         fx::put16(m, fx::unit_record(7) + ov_core::unit::kCell.offset, kCell + 1);
       },
       unported("ChercheIndiceEngin unit found", 0x44671C), 12},
      {"unit of a type past the table, cell lit",
       [](MemoriaJogo& m) {
         fx::put8(m, fx::light(0, kCell), 0);
         // Type 26 is refused as soon as the unit is asked whether it covers the cell, rather than
         // being treated as a miss.
         fx::put8(m, fx::unit_record(7) + ov_core::unit::kType.offset, 26);
         fx::put8(m, fx::unit_record(7) + ov_core::unit::kState.offset, 7);
         fx::put8(m, fx::unit_record(7) + ov_core::unit::kPlaced.offset, 1);
       },
       unported("EnginOccupeCase type outside domain", 0x44246E), 12},
      {"selected troops", [](MemoriaJogo& m) { fx::put16(m, ov_core::memory_map::kSelectionLists, 2); },
       unported("InputGame selected troops hover", 0x42A762), 12},
  };
  // A fresh image and log per case, so no setting or recorded read carries over into the next
  // count.
  for (const Case& c : cases) {
    MemoriaJogo m = idle_screen();
    c.set(m);
    EventLog log(true);
    const auto r = fi::input(m, 0, log);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().display();
    // Reads recorded before a refusal stay in the log; the step does not take them back.
    EXPECT_EQ(log.events().size(), c.bindings) << c.what;
  }
}

// Two units that each miss one condition for being found: state 4 with the placed byte set, and
// state 7 without it. The step must pass over both and go on to the field's own text.
TEST(InputGameIdle, UnitsOffTheMapOrDeadAreNotAsked) {
  MemoriaJogo m = idle_screen();
  fx::put8(m, fx::light(0, kCell), 0);
  fx::put8(m, fx::unit_record(1) + ov_core::unit::kState.offset, 4);  // dying, on the map
  fx::put8(m, fx::unit_record(1) + ov_core::unit::kPlaced.offset, 1);
  fx::put8(m, fx::unit_record(2) + ov_core::unit::kState.offset, 7);  // alive, off the map
  EventLog log(false);
  const auto r = fi::input(m, 0, log);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(fx::get32(m, ov_core::memory_map::kHoverText), in::text_address(44));
}

// Units that are alive and placed, yet not under the mouse. The first has 774 as its cell and 772
// as its next one, so neither is 773. The last has 773 in both and is still passed over because of
// state 14, so position alone does not decide.
TEST(InputGameIdle, UnitsNotCoveringTheLitCellAreNotUnderTheCursor) {
  struct Case {
    const char* what;
    u8 type, state, flying;
    u16 cell, entering;
  };
  const Case cases[] = {
      {"on another cell", 5, 7, 0, kCell + 1, kCell - 1},
      {"four-cell unit west of it", 3, 7, 0, kCell - 1, 0},
      {"in state 14 on it", 5, 14, 0, kCell, kCell},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = idle_screen();
    fx::put8(m, fx::light(0, kCell), 0);
    // A stale hovered unit, so the expected 0xFFFF shows that the slot is cleared when the search
    // finds nothing.
    fx::put16(m, ov_core::memory_map::kUnitHovered, 3);
    fx::put8(m, fx::unit_record(9) + ov_core::unit::kType.offset, c.type);
    fx::put8(m, fx::unit_record(9) + ov_core::unit::kState.offset, c.state);
    fx::put8(m, fx::unit_record(9) + ov_core::unit::kPlaced.offset, 1);
    fx::put8(m, fx::unit_record(9) + ov_core::unit::kAltitude.offset, c.flying);
    fx::put16(m, fx::unit_record(9) + ov_core::unit::kCell.offset, c.cell);
    fx::put16(m, fx::unit_record(9) + ov_core::unit::kNextCell.offset, c.entering);
    EventLog log(false);
    const auto r = fi::input(m, 0, log);
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kUnitHovered), 0xFFFFu) << c.what;
  }
}

// Called by name, the step takes its one argument as a word in a vector and returns 0 on success.
// No log is passed in, so the proof that it ran is the field's text.
TEST(InputGameIdle, ByNameItsBindingsAreDiscarded) {
  MemoriaJogo m = idle_screen();
  const std::vector<u32> args = {0};
  const auto r = ov_core::frame::call(m, "InputGame", args);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(fx::get32(m, ov_core::memory_map::kHoverText), in::text_address(44));
}

// --- MouseZone ---------------------------------------------------------------------------

TEST(MouseZone, FirstZoneOfTheRangeHoldingTheMouse) {
  MemoriaJogo m = in::screen_image();
  // Corners are signed and inclusive. Read as unsigned, -10 would be a huge left edge and (0, 0)
  // would fall outside.
  in::set_zone(m, 3, -10, -10, 9, 9);  // signed: holds (0, 0)
  in::set_zone(m, 4, 100, 100, 200, 200);
  in::set_zone(m, 5, 150, 150, 150, 150);
  in::set_zone(m, 6, 150, 150, 160, 160);
  struct Case {
    u32 x, y, first, last;
    u16 zone;
  };
  // Order decides between overlapping zones: (150, 150) lies in zones 4, 5 and 6 and gives 4, but
  // 5 once the range starts there. Zone 5 is a single point, which holds only because edges count
  // as inside. (201, 200) and (9, 10) are one pixel past an edge. A range of 6 to 5 is empty and
  // gives 0, the same answer as no zone.
  const Case cases[] = {{0, 0, 3, 6, 3},     {150, 150, 3, 6, 4}, {150, 150, 5, 6, 5}, {155, 155, 5, 6, 6},
                        {201, 200, 3, 6, 0}, {100, 200, 4, 4, 4}, {150, 150, 6, 5, 0}, {9, 10, 3, 3, 0}};
  for (const Case& c : cases) {
    in::mouse(m, c.x, c.y);
    in::zone_range(m, c.first, c.last);
    EXPECT_EQ(*fi::zone(m), c.zone) << c.x << "," << c.y << " " << c.first << ".." << c.last;
  }
}

TEST(MouseZone, ARangeReachingTheLastIndexWouldNeverEnd) {
  // The zone table declared out to zone 0xFFFF, no zone holding the mouse.
  MemoriaJogo m = ov_test::image_with({{0x5099A8, 0x100100}});
  fx::put16(m, ov_core::memory_map::kMouseX, 5);
  fx::put16(m, ov_core::memory_map::kMouseY, 5);
  // A 16-bit index that has passed 0xFFFF returns to 0 and so never exceeds the last zone. The
  // step therefore refuses the range when nothing in it holds the mouse, instead of looping.
  in::zone_range(m, 0xFFF0, 0xFFFF);
  const auto r = fi::zone(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), unported("MouseZone wrapping zone range", 0x479CAC));
}

// --- Rain ------------------------------------------------------------------------------------

void rain_at(MemoriaJogo& m, u32 drop, i32 h, i32 v, u8 phase) {
  // A drop takes six bytes: horizontal position, vertical position, then the phase byte at 4. The
  // mask keeps the low 16 bits of a negative position, which is how the signed field stores it.
  fx::put16(m, ov_core::memory_map::kRaindrops + 6 * drop, static_cast<u32>(h) & 0xFFFF);
  fx::put16(m, ov_core::memory_map::kRaindrops + 6 * drop + 2, static_cast<u32>(v) & 0xFFFF);
  fx::put8(m, ov_core::memory_map::kRaindrops + 6 * drop + 4, phase);
}

// The expected drifts fit 20 / (wind + 5), cut toward zero, with the wind taken from its low byte
// as a signed number. Wind -2 gives 20 / 3 = 6, wind -7 gives 20 / -2 = -10, and wind -256 has low
// byte 0, giving 20 / 5 = 4.
TEST(Rain, DropsDriftWithTheWind) {
  struct Case {
    i32 wind;
    i32 drift;
  };
  const Case cases[] = {{-1, 5}, {-2, 6}, {-3, 10}, {-4, 20}, {-6, -20}, {-7, -10}, {-256, 4}};
  for (const Case& c : cases) {
    MemoriaJogo m = in::screen_image();
    fx::put8(m, ov_core::memory_map::kRainFlag, 1);
    fx::put16(m, ov_core::memory_map::kWind, static_cast<u32>(c.wind) & 0xFFFF);
    rain_at(m, 0, 100, 0, 0);
    // Drop 119 shows that drops far down the table move too, and its values sit where the vertical
    // position and the phase both wrap.
    rain_at(m, 119, 300, 430, 3);
    ASSERT_TRUE(fi::rain(m)) << c.wind;
    // The drift is subtracted, and 510 is added before the remainder so that a small position
    // wraps to the right: a drop at 0 with drift 6 lands on 504. A negative drift moves the drop
    // the other way, 100 to 120 for wind -6.
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kRaindrops), static_cast<u32>((100 - c.drift + 510) % 510)) << c.wind;
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kRaindrops + 2), 20u);
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kRaindrops + 4), 1u);
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kRaindrops + 6 * 119), static_cast<u32>((300 - c.drift + 510) % 510))
        << c.wind;
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kRaindrops + 6 * 119 + 2), 4u) << "450 wraps to 4";
    // The phase runs 0 to 3 and returns to 0, while drop 0 goes from 0 to 1.
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kRaindrops + 6 * 119 + 4), 0u);
  }
}

TEST(Rain, LegacyRemaindersOfNegativePositionsStayNegative) {
  // Positions are signed and the remainder is taken toward zero, so a drop far
  // left of the screen keeps a negative position (legacy behaviour).
  MemoriaJogo m = in::screen_image();
  fx::put8(m, ov_core::memory_map::kRainFlag, 1);
  fx::put16(m, ov_core::memory_map::kWind, 0xFFFF);
  rain_at(m, 0, -600, -500, 0);
  ASSERT_TRUE(fi::rain(m));
  // The field is read back as unsigned, so it is cast to i16 to recover the sign. Here -600 - 5 +
  // 510 = -95, and the remainder by 510 leaves -95; the vertical position ends at -480 % 446 =
  // -34.
  EXPECT_EQ(static_cast<i32>(static_cast<ov_core::i16>(fx::get16(m, ov_core::memory_map::kRaindrops))),
            (-600 - 5 + 510) % 510);
  EXPECT_EQ(static_cast<i32>(static_cast<ov_core::i16>(fx::get16(m, ov_core::memory_map::kRaindrops + 2))),
            (-500 + 20) % 446);
}

// 0xFFFB is wind -5, which makes the divisor wind + 5 zero. Wind 5 in mode 3 is refused although
// mode 3 with wind -1 does nothing, so the wind's sign is checked before the mode.
TEST(Rain, UnreproducedWindsAndModes) {
  struct Case {
    u32 wind;
    u8 mode;
    const char* error;  // null: nothing changes
    u32 address;
  };
  const Case cases[] = {{0xFFFB, 1, "NextGouttes division zero", 0x45AD5E},
                        {0, 1, "NextGouttes non-negative wind", 0x45AC56},
                        {5, 3, "NextGouttes non-negative wind", 0x45AC56},
                        {0xFFFF, 2, "NextGouttes mode 2", 0x45AC6B},
                        {0xFFFF, 3, nullptr, 0}};
  for (const Case& c : cases) {
    MemoriaJogo m = in::screen_image();
    fx::put8(m, ov_core::memory_map::kRainFlag, c.mode);
    fx::put16(m, ov_core::memory_map::kWind, c.wind);
    rain_at(m, 0, 100, 100, 1);
    const MemoriaJogo before = m;
    const auto r = fi::rain(m);
    if (c.error == nullptr) {
      EXPECT_TRUE(r);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), unported(c.error, c.address));
    }
    // Holds for the refusals as well: a refused step must not have moved the drop first.
    EXPECT_EQ(m, before) << c.wind;
  }
}

TEST(Rain, InputGameRunsItWhileItRains) {
  MemoriaJogo m = idle_screen();
  fx::put8(m, ov_core::memory_map::kRainFlag, 1);
  fx::put16(m, ov_core::memory_map::kWind, 0xFFFE);
  EventLog log(false);
  ASSERT_TRUE(fi::input(m, 0, log));
  // Wind 0xFFFE is -2, drift 6; a drop at 0 goes to (0 - 6 + 510) % 510 = 504. The rain flag alone
  // makes the input step move the rain.
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kRaindrops), 504u);
}

// --- CalculIconeAction ----------------------------------------------------------------------

TEST(ActionIcons, OnlyIdleIconsWithoutASingleSelection) {
  // Exactly one selected unit, a selected structure or a busy slot is refused; none or two units
  // with idle slots pass. In the structure field 0xFFFF means none.
  struct Case {
    const char* what;
    u16 selected;
    u16 structure;
    u32 bad_slot;  // 10: all idle
    const char* error;
    u32 address;
  };
  const Case cases[] = {
      {"nothing selected", 0, 0xFFFF, 10, nullptr, 0},
      {"two units", 2, 0xFFFF, 10, nullptr, 0},
      {"one unit", 1, 0xFFFF, 10, "CalculIconeAction selected unit", 0x45E962},
      {"a structure", 0, 4, 10, "CalculIconeAction selected structure", 0x45E9BF},
      {"a busy slot", 0, 0xFFFF, 9, "CalculIconeAction icon slot", 0x45EA64},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = in::screen_image();
    // Player 2 is used so that the per-player strides matter: selection lists are 512 bytes apart
    // with the count first, selected structures 2 bytes apart. Reading player 0's entries would
    // miss the seeded values.
    fx::put8(m, ov_core::memory_map::kLocalPlayer, 2);
    fx::put16(m, ov_core::memory_map::kSelectionLists + 512 * 2, c.selected);
    fx::put16(m, ov_core::memory_map::kSelectedStructures + 2 * 2, c.structure);
    // Icon slots are six bytes with the busy word at offset 4. The value 10 is past the last slot,
    // 9, and leaves them all idle.
    if (c.bad_slot < 10) fx::put16(m, ov_core::memory_map::kActionIcons + 6 * c.bad_slot + 4, 1);
    const std::vector<u32> none;
    const auto r = ov_core::frame::call(m, "CalculIconeAction", none);
    if (c.error == nullptr) {
      ASSERT_TRUE(r) << c.what << ": " << r.error().display();
      EXPECT_EQ(*r, 10u);
      // The redraw byte changes only on success; the refused cases expect it still at 0.
      EXPECT_EQ(fx::get8(m, ov_core::memory_map::kPanelRedraw), 0xFFu);
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), unported(c.error, c.address)) << c.what;
      EXPECT_EQ(fx::get8(m, ov_core::memory_map::kPanelRedraw), 0u);
    }
  }
}

// --- AffGame --------------------------------------------------------------------------------

TEST(AffGame, AFrameTheDivisorSkipsChangesNothing) {
  MemoriaJogo m = in::screen_image();
  fx::put8(m, ov_core::memory_map::kDivisor, 3);
  // 100 % 3 is 1, so this frame is skipped, and the result is the quotient 100 / 3 = 33. The flip
  // counter of 5 would step if the effects ran, so the unchanged image shows they did not.
  fx::put32(m, ov_core::memory_map::kFrameCounter, 100);
  fx::put8(m, ov_core::memory_map::kFlipCounter, 5);
  const MemoriaJogo before = m;
  const auto r = fi::affgame(m);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, 33u);
  EXPECT_EQ(m, before);
  fx::put8(m, ov_core::memory_map::kDivisor, 0);
  // A divisor of 0 is refused before the frame counter is divided by it.
  EXPECT_EQ(fi::affgame(m).error(), unported("AffGame divisor zero", 0x417921));
}

TEST(AffGame, PlayResultAndPaletteStep) {
  struct Case {
    u32 frame;
    u8 every;
    u32 result;
    u8 every_after;
  };
  // The result is frame / 5 with the low byte cleared: 1286 / 5 = 257 = 0x101, which leaves 0x100
  // = 256, while 10 and 7 give quotients below 256 and so 0. A multiple of 5 leaves the pending
  // byte at 1; on the other frames a 1 found there is used up and becomes 0.
  const Case cases[] = {
      {10, 0, 0, 1},      // a multiple of 5: palette step
      {1286, 0, 256, 0},  // (1286 / 5) with its low byte cleared
      {1286, 1, 256, 0},  // drawn because forced, but no palette step
      {7, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = in::screen_image();
    fx::put32(m, ov_core::memory_map::kFrameCounter, c.frame);
    fx::put8(m, ov_core::memory_map::kEventPending, c.every);
    const auto r = fi::affgame(m);
    ASSERT_TRUE(r) << c.frame << ": " << r.error().display();
    EXPECT_EQ(*r, c.result) << c.frame;
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kEventPending), c.every_after) << c.frame;
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kGameMode), 18u);
  }
}

// Follows one image through three calls, so each call depends on the state the previous one left:
// 18 to 22 when the movie starts, 22 while it runs, and back to 18 once the running byte is 0. The
// calls must keep this order.
TEST(AffGame, APendingEventMovieTakesTheScreenAndGivesItBackWhenOver) {
  MemoriaJogo m = in::screen_image();
  fx::put32(m, ov_core::memory_map::kFrameCounter, 12);
  in::pending_event(m, 40, 3, 0);

  // Mode 18 with a movie pending: mode 22, the pending byte in the result.
  auto r = fi::affgame(m);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, 1u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kGameMode), 22u);
  // The pending byte is handed back in the result and cleared, so the movie is not started again
  // on the next frame.
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kEventPending), 0u);

  // Mode 22 while it runs: it stays, and the flip effect steps once.
  fx::put8(m, ov_core::memory_map::kFlipCounter, 2);
  // The permutation index is one byte, so stepping from 255 wraps to 0. The frame counter is still
  // 12, and on that frame the flip counter drops as well, from 2 to 1.
  fx::put8(m, ov_core::memory_map::kPermutationIndex, 255);
  r = fi::affgame(m);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, 1u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kGameMode), 22u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kPermutationIndex), 0u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), 1u);

  // Over: back to play.
  fx::put8(m, ov_core::memory_map::kEventRunning, 0);
  r = fi::affgame(m);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kGameMode), 18u);

  // ... which needs the display's palette.
  fx::put8(m, ov_core::memory_map::kGameMode, 22);
  // Without a palette word the return to play is refused, so the movie's end has this precondition
  // even though the movie itself has finished.
  fx::put32(m, ov_core::memory_map::kPaletteWord, 0);
  EXPECT_EQ(fi::affgame(m).error(), unported("DDSetPalette CreatePalette", 0x43EE95));
}

// Each case spoils one thing on an image that otherwise draws. The two movie-related needs differ:
// a palette is required even in plain play, while silencing the game matters only when the movie
// asks for its own sound.
TEST(AffGame, RefusedStates) {
  struct Case {
    const char* what;
    std::function<void(MemoriaJogo&)> set;
    EngineError error;
  };
  const std::vector<Case> cases = {
      {"menu mode", [](MemoriaJogo& m) { fx::put8(m, ov_core::memory_map::kGameMode, 16); },
       unported("AffGame mode", 0x4176A8)},
      {"order marker", [](MemoriaJogo& m) { fx::put16(m, ov_core::memory_map::kMarker, 0x0304); },
       unported("AffGame marker animation", 0x417BA2)},
      {"no palette", [](MemoriaJogo& m) { fx::put32(m, ov_core::memory_map::kPaletteWord, 0); },
       unported("DDSetPalette CreatePalette", 0x43EE95)},
      {"movie starting its sound with no screens to silence the game",
       [](MemoriaJogo& m) { in::pending_event(m, 40, 0, 1); }, unported("StopAllSound", 0x458390)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = in::screen_image();
    c.set(m);
    const auto r = fi::affgame(m);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().display();
  }
}

// The recentre request is used up at width 800 and left standing at 640; the call succeeds at both
// widths.
TEST(AffGame, MarginRecentringIsClearedOnTheWideScreen) {
  for (const u16 width : {u16{800}, u16{640}}) {
    MemoriaJogo m = in::screen_image();
    fx::put8(m, ov_core::memory_map::kRecentre, 1);
    fx::put16(m, ov_core::memory_map::kScreenWidth, width);
    ASSERT_TRUE(fi::affgame(m));
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kRecentre), width == 800 ? 0u : 1u);
  }
}

TEST(AffGame, CursorOutsideFlagIsKeptOnlyWithHostInput) {
  struct Case {
    u8 flag;
    u32 x, y;
    u8 after;
  };
  // Margin 1: inside is 32 < x < 768 and 32 < y < 512; the border keeps the flag.
  const Case cases[] = {{1, 100, 100, 0}, {1, 32, 100, 1}, {1, 100, 512, 1}, {0, 31, 100, 1},
                        {0, 100, 513, 1}, {0, 32, 32, 0},  {0, 768, 512, 0}, {1, 800, 20, 1}};
  for (const Case& c : cases) {
    for (const bool runtime : {false, true}) {
      MemoriaJogo m = in::screen_image();
      fx::put8(m, ov_core::memory_map::kViewMargin, 1);
      fx::put8(m, ov_core::memory_map::kCursorOutside, c.flag);
      in::mouse(m, c.x, c.y);
      if (runtime) {
        // Attaching the runtime stands for having host input. Without it the flag must come back
        // as it was seeded, whatever the mouse position.
        in::attach_runtime(m, 2);
        fx::put16(m, ov_core::memory_map::kMapWidth,
                  64);  // the scene's structure set stands in for the sampled origins
      }
      const auto r = fi::affgame(m);
      ASSERT_TRUE(r) << r.error().display();
      EXPECT_EQ(fx::get8(m, ov_core::memory_map::kCursorOutside), runtime ? c.after : c.flag) << c.x << "," << c.y;
    }
  }
}

// --- Display effects ----------------------------------------------------------------------

void projectile(MemoriaJogo& m, u32 i, u8 type, u8 frame) {
  // Projectile records are 56 bytes: type at 0, an in-use byte at 2, frame at 24. The in-use byte
  // must be set or the record is skipped by the checks.
  fx::put8(m, in::kProjectiles + 56 * i, type);
  fx::put8(m, in::kProjectiles + 56 * i + 2, 1);
  fx::put8(m, in::kProjectiles + 56 * i + 24, frame);
}

// The count passed in limits the number of steps, and the flip counter can end them sooner. With
// count 4 and counter 3 on frame 4, three steps bring the counter to 0 and the index from 9 to 12.
// On frame 5 the index still moves, by the count of 2 to 14, but the counter stays at 3.
TEST(DisplayEffects, FlipStepsInsideTheDomain) {
  MemoriaJogo m = in::screen_image();
  fx::put8(m, ov_core::memory_map::kFlipCounter, 3);
  fx::put8(m, ov_core::memory_map::kPermutationIndex, 9);
  fx::put32(m, ov_core::memory_map::kFrameCounter, 4);
  ASSERT_TRUE(fi::display_effects(m, 4));
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), 0u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kPermutationIndex), 12u);
  // Count 2 is the stage restore: the terrain flip effect of the scene.
  fx::put8(m, ov_core::memory_map::kFlipCounter, 3);
  fx::put32(m, ov_core::memory_map::kFrameCounter, 5);
  ASSERT_TRUE(fi::display_effects(m, 2));
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kPermutationIndex), 14u);
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), 3u);
}

TEST(DisplayEffects, ProjectilesInsideTheirFrameRange) {
  struct Case {
    u8 type, frame;
    bool admitted;
  };
  // The last frame admitted depends on the type: 31 for type 6 and 15 for type 1, each tested on
  // both sides of its limit. Type 9 accepts even 255. Types 0 and 35 are refused already at frame
  // 0.
  const Case cases[] = {{6, 31, true},  {6, 32, false}, {1, 15, true},   {1, 16, false}, {22, 15, true},
                        {25, 31, true}, {9, 255, true}, {34, 200, true}, {35, 0, false}, {0, 0, false}};
  for (const Case& c : cases) {
    for (const bool runtime : {false, true}) {
      MemoriaJogo m = in::screen_image();
      projectile(m, 40, c.type, c.frame);
      if (runtime) in::attach_runtime(m, 3);
      const auto r = fi::display_effects_for(m, 1, false);
      if (c.admitted) {
        EXPECT_TRUE(r) << int(c.type) << "/" << int(c.frame) << ": " << r.error().display();
      } else {
        ASSERT_FALSE(r) << int(c.type) << "/" << int(c.frame);
        // The verdict and the address are the same with or without a runtime; only the text of the
        // refusal changes.
        EXPECT_EQ(r.error(), unported(runtime ? "AffGame" : "Display projectile domain", 0x46FF70));
      }
    }
  }
  // A free record is not looked at.
  MemoriaJogo m = in::screen_image();
  // Type 35 would be refused in a used record, so passing here depends on the in-use byte alone.
  projectile(m, 3, 35, 0);
  fx::put8(m, in::kProjectiles + 56 * 3 + 2, 0);
  EXPECT_TRUE(fi::display_effects_for(m, 1, false));
}

TEST(DisplayEffects, ViewOriginsAndStructureScenes) {
  struct Case {
    const char* what;
    std::function<void(MemoriaJogo&)> set;
    bool from_affgame;
    const char* error;  // null: admitted
    u32 address;
  };
  // Builds a setter for a view origin, with both coordinates captured by value for use after the
  // lambda returns.
  auto origin = [](u32 x, u32 y) {
    return [x, y](MemoriaJogo& m) {
      fx::put16(m, ov_core::memory_map::kOriginX, x);
      fx::put16(m, ov_core::memory_map::kOriginY, y);
    };
  };
  // Without a runtime, only certain view origins are admitted, and calls from AffGame get a wider
  // set: (7, 0) passes only with from_affgame true. That set has edges of its own, since (19, 19)
  // passes and (19, 20) does not. Structure type 21 is the last one admitted and 22 the first
  // refused.
  const std::vector<Case> cases = {
      {"sampled origin", origin(24, 24), false, nullptr, 0},
      {"sampled extra origin", origin(39, 47), false, nullptr, 0},
      {"unsampled origin", origin(5, 5), false, "Display effect sampled origin", 0x415B77},
      {"top row only from AffGame", origin(7, 0), false, "Display effect sampled origin", 0x415B77},
      {"top row from AffGame", origin(7, 0), true, nullptr, 0},
      {"column 19 from AffGame", origin(19, 19), true, nullptr, 0},
      {"column 19 too low", origin(19, 20), true, "Display effect sampled origin", 0x415B77},
      {"narrow view", [](MemoriaJogo& m) { fx::put16(m, ov_core::memory_map::kViewWidth, 20); }, false,
       "Display effect viewport", 0x4178F7},
      {"standing structure",
       [](MemoriaJogo& m) {
         fx::put8(m, fx::structure_record(12) + ov_core::structure::kStatus.offset, 1);
         fx::put8(m, fx::structure_record(12) + ov_core::structure::kType.offset, 21);
       },
       false, nullptr, 0},
      {"structure type outside the table",
       [](MemoriaJogo& m) {
         fx::put8(m, fx::structure_record(12) + ov_core::structure::kStatus.offset, 1);
         fx::put8(m, fx::structure_record(12) + ov_core::structure::kType.offset, 22);
       },
       false, "AffGame", 0x407DD3},
      {"ruin",
       [](MemoriaJogo& m) {
         fx::put8(m, fx::structure_record(999) + ov_core::structure::kStatus.offset, 3);
         fx::put8(m, fx::structure_record(999) + ov_core::structure::kType.offset, 3);
       },
       false, "BatimentEstHabiter display mode3", 0x40863E},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = in::screen_image();
    // A flip counter of 1 on frame 2 drops to 0 if the effects run, and stays at 1 if a check
    // refuses first. It shows that the checks come before any change.
    fx::put8(m, ov_core::memory_map::kFlipCounter, 1);
    fx::put32(m, ov_core::memory_map::kFrameCounter, 2);
    c.set(m);
    const auto r = fi::display_effects_for(m, 1, c.from_affgame);
    if (c.error == nullptr) {
      ASSERT_TRUE(r) << c.what << ": " << r.error().display();
      EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), 0u) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), unported(c.error, c.address)) << c.what;
      EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), 1u) << c.what;
    }
  }
}

// With a runtime, the structures checked are those the map shows in view, not the whole table.
// That is why the same ruin in slot 8 first passes and is later refused.
TEST(DisplayEffects, WithHostInputAffGameDrawsTheScenesStructures) {
  // Any origin inside the map; a ruin among the scene's structures passes,
  // one outside them is not looked at.
  MemoriaJogo m = in::screen_image();
  in::attach_runtime(m, 2);
  fx::put16(m, ov_core::memory_map::kOriginX, 5);
  fx::put16(m, ov_core::memory_map::kOriginY, 5);
  const u32 cell = 5 + 256 * 5;
  // 0x80E0 puts structure 7 on cell 1285; with class 253 and discovery 0 on that cell it belongs
  // to the scene.
  fx::put16(m, fx::kUnitMap + 2 * cell, 0x8000 + 32 * 7);
  fx::put8(m, fx::kClassMap + cell, 253);
  fx::put8(m, fx::discovery(0, cell), 0);
  fx::put8(m, fx::structure_record(7) + ov_core::structure::kStatus.offset, 3);
  fx::put8(m, fx::structure_record(7) + ov_core::structure::kType.offset, 3);
  // Slot 8 holds a ruin that would be refused, but no map cell names it yet.
  fx::put8(m, fx::structure_record(8) + ov_core::structure::kStatus.offset, 3);
  fx::put8(m, fx::structure_record(8) + ov_core::structure::kType.offset, 12);
  EXPECT_TRUE(fi::display_effects_for(m, 1, true));
  // Without AffGame the origin must be a sampled one.
  const auto r = fi::display_effects_for(m, 1, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), unported("AffGame", 0x415B77));
  // A scene ruin of type 12 has no picture of its own.
  fx::put16(m, fx::kUnitMap + 2 * cell, 0x8000 + 32 * 8);
  EXPECT_EQ(fi::display_effects_for(m, 1, true).error(), unported("BatimentEstHabiter display mode3", 0x40863E));
}

// The image with the region holding `address` cut in two there: a table
// across the cut no longer lies in one region and is read field by field.
MemoriaJogo split_at(MemoriaJogo m, u32 address) {
  for (const auto& [base, bytes] : m.blocks()) {
    // A cut at a region's first byte would leave an empty half, so the address must lie strictly
    // inside.
    if (address <= base || address >= base + bytes.size()) continue;
    // The loop's base refers into the image's own block list, so it is copied before remove
    // changes that list. For the same reason the function returns straight after the change
    // instead of going on with the loop.
    const u32 at = base;
    auto whole = m.remove(at);
    EXPECT_TRUE(whole);
    const ov_core::Bytes all = *whole;
    // The two halves meet exactly at the address, so every byte keeps its place and only the
    // region boundary is new.
    EXPECT_TRUE(m.declare(at, ov_core::Bytes(all.begin(), all.begin() + (address - at))));
    EXPECT_TRUE(m.declare(address, ov_core::Bytes(all.begin() + (address - at), all.end())));
    return m;
  }
  // Records the failure without ending the test, so an image still has to be returned.
  ADD_FAILURE() << "no region holds " << address;
  return m;
}

// The checks answer the same whether the structure and projectile tables lie
// in one region or not: the first refusal in slot order, a structure's before
// a projectile's, and with a scene only the scene's structures looked at.
TEST(DisplayEffects, RefusalsInSlotOrderWhateverTheTablesLayout) {
  constexpr u32 kSceneCell = 5 + 256 * 5;
  // Status 5 with type 22: refused for its type, as opposed to the ruin helper, which is refused
  // for its status and gives a different text. The two texts tell which slot was reached first.
  const auto bad_type = [](MemoriaJogo& m, u32 s) {
    fx::put8(m, fx::structure_record(s) + ov_core::structure::kStatus.offset, 5);
    fx::put8(m, fx::structure_record(s) + ov_core::structure::kType.offset, 22);
  };
  const auto ruin = [](MemoriaJogo& m, u32 s, u8 type) {
    fx::put8(m, fx::structure_record(s) + ov_core::structure::kStatus.offset, 3);
    fx::put8(m, fx::structure_record(s) + ov_core::structure::kType.offset, type);
  };
  const auto in_scene = [](MemoriaJogo& m, u32 s) { fx::put16(m, fx::kUnitMap + 2 * kSceneCell, 0x8000 + 32 * s); };
  struct Case {
    const char* what;
    bool scene;
    std::function<void(MemoriaJogo&)> set;
    const char* error;  // null: admitted
    u32 address;
  };
  // Slots are chosen on both sides of the later cuts at structure 500 and projectile 50. In the
  // pair of first-refusal cases the two kinds of fault swap places, so the expected text follows
  // the slot order and not a preference for one kind. The setters capture the helpers by
  // reference, which works because the list lives no longer than they do.
  const std::vector<Case> cases = {
      {"nothing to refuse", false, [](MemoriaJogo&) {}, nullptr, 0},
      {"the first structure refuses", false,
       [&](MemoriaJogo& m) {
         ruin(m, 3, 12);
         bad_type(m, 5);
       },
       "BatimentEstHabiter display mode3", 0x40863E},
      {"the first structure refuses, later", false,
       [&](MemoriaJogo& m) {
         bad_type(m, 600);
         ruin(m, 999, 12);
       },
       "AffGame", 0x407DD3},
      {"a structure before a projectile", false,
       [&](MemoriaJogo& m) {
         projectile(m, 0, 35, 0);
         bad_type(m, 999);
       },
       "AffGame", 0x407DD3},
      {"a projectile alone", false, [&](MemoriaJogo& m) { projectile(m, 99, 1, 16); }, "AffGame", 0x46FF70},
      {"outside the scene nothing refuses", true,
       [&](MemoriaJogo& m) {
         in_scene(m, 7);
         ruin(m, 7, 3);
         bad_type(m, 2);
         ruin(m, 900, 12);
       },
       nullptr, 0},
      {"a scene structure refuses", true,
       [&](MemoriaJogo& m) {
         in_scene(m, 9);
         bad_type(m, 2);
         bad_type(m, 9);
       },
       "AffGame", 0x407DD3},
      {"a free scene slot passes", true, [&](MemoriaJogo& m) { in_scene(m, 9); }, nullptr, 0},
  };
  for (const Case& c : cases) {
    for (const bool split : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (split ? ", tables split" : ""));
      MemoriaJogo m = in::screen_image();
      in::attach_runtime(m, 2);
      fx::put8(m, ov_core::memory_map::kFlipCounter, 1);
      fx::put32(m, ov_core::memory_map::kFrameCounter, 2);
      // The scene cases use an origin that is not a sampled one, which is admitted only from
      // AffGame with a runtime; the others use the sampled origin (24, 24), so the origin is not
      // what refuses them.
      fx::put16(m, ov_core::memory_map::kOriginX, c.scene ? 5 : 24);
      fx::put16(m, ov_core::memory_map::kOriginY, c.scene ? 5 : 24);
      fx::put8(m, fx::kClassMap + kSceneCell, 253);
      fx::put8(m, fx::discovery(0, kSceneCell), 0);
      c.set(m);
      if (split) {
        // The cuts come after the seeding, so both layouts hold the same bytes. Moving the image
        // in and assigning the result back replaces it in one step.
        m = split_at(std::move(m), fx::structure_record(500) + ov_core::structure::kStatus.offset);
        m = split_at(std::move(m), in::kProjectiles + 56 * 50);
      }
      // From AffGame with a scene, else as the stage display asks.
      const auto r = fi::display_effects_for(m, 1, c.scene);
      if (c.error == nullptr) {
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), 0u);
      } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), unported(c.error, c.address));
        EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), 1u);
      }
    }
  }
}

// The one ruin the dismantle display recognises (an ownerless, damaged,
// empty cave of player 0's game at its first steps) is shown wherever it
// stands; any other ruin outside a scene's structures stops the step.
TEST(DisplayEffects, TheRecognisedRuinIsShownOutsideAScene) {
  // Several values sit exactly on their limit: ruin points 200, where 201 is refused, and door
  // frame 15, where 16 is refused. Progress 100 equals the hit points of type 3 written last;
  // lowering either one alone ends the recognition.
  const auto ruin = [](MemoriaJogo& m, u32 s) {
    fx::put8(m, fx::structure_record(s) + ov_core::structure::kOwner.offset, 200);
    fx::put8(m, fx::structure_record(s) + ov_core::structure::kStatus.offset, 3);
    fx::put8(m, fx::structure_record(s) + ov_core::structure::kType.offset, 3);
    fx::put16(m, fx::structure_record(s) + ov_core::structure::kDamage.offset, 5);
    fx::put16(m, fx::structure_record(s) + ov_core::structure::kProgress.offset, 100);
    fx::put16(m, fx::structure_record(s) + ov_core::structure::kRuinPoints.offset, 200);
    fx::put8(m, fx::structure_record(s) + ov_core::structure::kDoorFrame.offset, 15);
    fx::put16(m, fx::structure_type(3) + 4, 100);
  };
  struct Case {
    const char* what;
    std::function<void(MemoriaJogo&)> change;
    bool shown;
  };
  // Each change breaks one condition of the base ruin, so a case that is still shown points at the
  // one condition no longer checked.
  const std::vector<Case> cases = {
      {"the recognised ruin", [](MemoriaJogo&) {}, true},
      {"owned by a player",
       [](MemoriaJogo& m) { fx::put8(m, fx::structure_record(999) + ov_core::structure::kOwner.offset, 1); }, false},
      {"undamaged",
       [](MemoriaJogo& m) { fx::put16(m, fx::structure_record(999) + ov_core::structure::kDamage.offset, 0); }, false},
      {"not fully built",
       [](MemoriaJogo& m) { fx::put16(m, fx::structure_record(999) + ov_core::structure::kProgress.offset, 99); },
       false},
      {"another type",
       [](MemoriaJogo& m) { fx::put8(m, fx::structure_record(999) + ov_core::structure::kType.offset, 4); }, false},
      {"someone lodged",
       [](MemoriaJogo& m) { fx::put16(m, fx::structure_record(999) + ov_core::structure::kBag.offset, 1); }, false},
      {"too many ruin points",
       [](MemoriaJogo& m) { fx::put16(m, fx::structure_record(999) + ov_core::structure::kRuinPoints.offset, 201); },
       false},
      {"its door past frame 15",
       [](MemoriaJogo& m) { fx::put8(m, fx::structure_record(999) + ov_core::structure::kDoorFrame.offset, 16); },
       false},
      {"not yet stepped",
       [](MemoriaJogo& m) { fx::put8(m, fx::structure_record(999) + ov_core::structure::kDismantleStart.offset, 1); },
       false},
      {"the caves' hit points changed", [](MemoriaJogo& m) { fx::put16(m, fx::structure_type(3) + 4, 90); }, false},
      {"a game played as player 1", [](MemoriaJogo& m) { fx::put8(m, ov_core::memory_map::kLocalPlayer, 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = in::screen_image();
    fx::put8(m, ov_core::memory_map::kFlipCounter, 1);
    fx::put32(m, ov_core::memory_map::kFrameCounter, 2);
    ruin(m, 999);
    // Applied after the base ruin, since the change overwrites a field the ruin has just set.
    c.change(m);
    // The recognition is asked directly as well as through the display, so the two cannot drift
    // apart unnoticed.
    EXPECT_EQ(*ov_core::dismantling::admits(m, 999), c.shown);
    const auto r = fi::display_effects_for(m, 1, false);
    if (c.shown) {
      ASSERT_TRUE(r) << r.error().display();
      EXPECT_EQ(fx::get8(m, ov_core::memory_map::kFlipCounter), 0u);
    } else {
      EXPECT_EQ(r.error(), unported("BatimentEstHabiter display mode3", 0x40863E));
    }
  }
  // Beyond the structure table nothing is recognised.
  MemoriaJogo m = in::screen_image();
  // The table ends at slot 999, and asking for 1000 answers false rather than an error.
  EXPECT_FALSE(*ov_core::dismantling::admits(m, 1000));
}

// --- Strings ---------------------------------------------------------------------------------

TEST(CString, ReadsUpToTheTerminator) {
  MemoriaJogo m = in::screen_image();
  in::put_string(m, 0x509494, "C:\\OSTVAR");
  // The result holds the nine characters without the terminator; the doubled backslash in the
  // source is one byte.
  EXPECT_EQ(*fi::cstring(m, 0x509494), (ov_core::Bytes{'C', ':', '\\', 'O', 'S', 'T', 'V', 'A', 'R'}));
  // Putting the terminator on the first byte must give an empty string, not a refusal.
  fx::put8(m, ov_core::memory_map::kInstallDirectory, 0);
  EXPECT_TRUE(fi::cstring(m, 0x509494)->empty());
}

TEST(CString, AStringRunningOffTheAddressSpaceIsRefused) {
  MemoriaJogo m = ov_test::image_with({{0xFFFFFFF0u, 16}});
  // The region ends at the top of the 32-bit address space, so the loop stops when the address
  // wraps from 0xFFFFFFFF to 0. Every byte is an 'a', so no terminator is found.
  for (u32 a = 0xFFFFFFF0u; a != 0; ++a) fx::put8(m, a, 'a');
  const auto r = fi::cstring(m, 0xFFFFFFF4u);
  ASSERT_FALSE(r);
  // The refusal names the address where the string starts, not the one where reading had to stop.
  EXPECT_EQ(r.error(), unported("MenuInit unterminated path", 0xFFFFFFF4u));
  // Running into undeclared memory is the memory error.
  MemoriaJogo n = ov_test::image_with({{0x1000, 4}});
  for (u32 a = 0x1000; a < 0x1004; ++a) fx::put8(n, a, 'a');
  // The fourth 'a' is at 0x1003, so the read at 0x1004 fails with the image's own error kind. That
  // error is passed on as it is, not turned into the refusal for an unterminated string.
  EXPECT_EQ(fi::cstring(n, 0x1000).error().kind(), EngineError::Kind::UndeclaredAccess);
}

TEST(Guard, FailsOnlyOnANonZeroByte) {
  MemoriaJogo m = in::screen_image();
  EXPECT_TRUE(fi::guard(m, 0x4E0700, 0x401000, "guarded byte"));
  // The value 2 shows that the whole byte is tested, not just its lowest bit. The refusal carries
  // the address given as the third argument, not that of the byte.
  fx::put8(m, 0x4E0700, 2);
  EXPECT_EQ(fi::guard(m, 0x4E0700, 0x401000, "guarded byte").error(), unported("guarded byte", 0x401000));
}

}  // namespace

}  // namespace screen_steps_test
