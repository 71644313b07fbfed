/*
 * Drives the map pointer handler, the box selection and the armed pointer modes over an in-memory
 * image, and checks what they leave behind in it. A test builds a fresh image with pointer_screen,
 * plants units or structures, sets the buttons and the mouse, calls into pi, then reads back the
 * order slot, cursor, mode, marker or box. The image carries the state between calls, so a test
 * that calls twice sees what its first call left. Mouse and buttons have to be set before the
 * call, because the handlers read them from the image. Cells are numbered x + 256 * y throughout.
 */
#include "input/pointer_on_map.hpp"

#include "input/player_input.hpp"
#include "input/pointer_modes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "common/session_addresses.hpp"
#include "input/player_orders.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/placement_check.hpp"
#include "support/input_fixture.hpp"
#include "support/map_fixture.hpp"

namespace pointer_on_map_test {

namespace {

namespace pi = ov_core::player_input;
namespace in = ov_test::input;
namespace map = ov_test::map;
using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// The slots are 16 bytes apart: a 16-bit tag at +0, then the order's 16-bit words from +2 on.
constexpr u32 kSlots = 0x3800000;  // order slot of player p at + 16 p
constexpr u32 kPlayer = 0;
// Tag of a slot without an order. pointer_screen puts it in the slots, so finding it after a call
// means that the call ordered nothing.
constexpr u32 kTagNone = 0xFFFF;

// The mouse position is held as 16-bit pixels; the button fields on the next line are single bytes
// holding 0 or 1.
constexpr u32 kMouseX = 0x5099A8, kMouseY = 0x5099AA;
constexpr u32 kLeftHeld = 0x5099AE, kLeftReleased = 0x5099AF, kDoubleClick = 0x5099B0, kRightHeld = 0x5099B1;
constexpr u32 kMode = 0x4E05AE, kCursor = 0x49A010, kCursorFrame = 0x49A014;
// Cell of the click marker; 0xFFFF means that no marker is shown.
constexpr u32 kMarker = 0x496204, kMarkerSprite = 0x4E05AC;
constexpr u32 kUnitHovered = 0x496AC2, kStructureHovered = 0x496AC4;
// Start and end of the box as cells. The four corner fields below hold the same box in screen
// pixels, so both sets have to agree.
constexpr u32 kBoxFlag = 0x4E19B0, kBoxStart = 0x4E19B2, kBoxEnd = 0x4E19B4;
constexpr u32 kBoxX0 = 0x49A024, kBoxY0 = 0x49A026, kBoxX1 = 0x49A028, kBoxY1 = 0x49A02A;
constexpr u32 kSelection = ov_core::memory_map::kSelectionLists;

// The play screen with player 0 seeing the whole map, order slots for the
// players, frame counters and an attached runtime (for the key reads).
MemoriaJogo pointer_screen() {
  // The layers written below hold one byte for each of the 256 x 256 cells. Zero means discovered
  // and in sight, and tests hide a cell by putting 0x10 there.
  MemoriaJogo m = in::screen_image();
  EXPECT_TRUE(m.write(map::discovery(kPlayer, 0), Bytes(0x10000, 0)));
  EXPECT_TRUE(m.write(map::light(kPlayer, 0), Bytes(0x10000, 0)));
  EXPECT_TRUE(m.declare(kSlots, Bytes(5 * 16, 0)));
  for (u32 p = 0; p < 5; ++p) {
    // The slots are reached through a table of 4-byte pointers, so both the pointer and the slot
    // need setting up: player 2's pointer, at +8, holds kSlots + 32.
    map::put32(m, ov_core::memory_map::kOrderSlots + 4 * p, kSlots + 16 * p);
    map::put16(m, kSlots + 16 * p, kTagNone);
  }
  map::put8(m, ov_core::memory_map::kLocalPlayer, kPlayer);
  map::put32(m, ov_core::memory_map::kFrameCounter2, 23);  // cursor frames: 23 mod 5 = 3, mod 6 = 5, and 7 = 7
  // Separate from the counter above: the deposit cursor takes its frame from this one, 11 mod 3 =
  // 2.
  map::put32(m, ov_common::session_addresses::kFrameCounter3, 11);
  // A selection list starts with its count, so a zero word empties it whatever follows. The lists
  // lie 512 bytes apart, one for each player.
  for (u32 p = 0; p < 4; ++p) map::put16(m, kSelection + 512 * p, 0);
  in::attach_runtime(m, 2);
  return m;
}

// Writes player 0's list: the count, then 16-bit unit indices. {5, 6} becomes 2, 5, 6 at +0, +2
// and +4. Entries of an earlier, longer list stay behind the count, which alone says how many are
// valid.
void select(MemoriaJogo& m, std::initializer_list<u32> units) {
  map::put16(m, kSelection, static_cast<u32>(units.size()));
  u32 i = 0;
  for (u32 u : units) map::put16(m, kSelection + 2 + 2 * i++, u);
}

// A living unit standing on `cell`.
void unit(MemoriaJogo& m, u32 index, u32 owner, u32 type, u16 cell) {
  // Fills in the unit's record only. The current and the next cell are the same, so the unit
  // stands still rather than being between two cells.
  const u32 r = map::unit_record(index);
  map::put8(m, r + ov_core::unit::kOwner.offset, owner);
  map::put8(m, r + ov_core::unit::kType.offset, type);
  // State 7 stands for a living unit in these tests; a test that needs another state overwrites
  // this byte afterwards.
  map::put8(m, r + ov_core::unit::kState.offset, 7);
  map::put16(m, r + ov_core::unit::kCell.offset, cell);
  map::put16(m, r + ov_core::unit::kNextCell.offset, cell);
  // With this byte at 0 the unit may not be selected, which the group mode test relies on.
  map::put8(m, r + ov_core::unit::kPlaced.offset, 1);
}

// An order slot as read back. The defaulted comparison covers the tag and all four words, so an
// expected order must also give the zeros in the words it does not use.
struct Slot {
  u32 tag;
  std::array<u32, 4> words;
  friend bool operator==(const Slot&, const Slot&) = default;
};

// Reads the first 10 of the slot's 16 bytes; the last 6 are not compared.
Slot slot(const MemoriaJogo& m, u32 player) {
  const u32 a = kSlots + 16 * player;
  return {map::get16(m, a), {map::get16(m, a + 2), map::get16(m, a + 4), map::get16(m, a + 6), map::get16(m, a + 8)}};
}

// Click is the frame in which the left button is released, Held one in which it is still down.
// Most orders are expected on Click only.
enum class Button { None, Held, Click, Right };

// Writes all four button bytes each time, so nothing of an earlier call's buttons is left in a
// test that points twice.
void buttons(MemoriaJogo& m, Button b, bool double_click = false) {
  // On a click both left-button bytes are set: the frame of the release still counts as held.
  map::put8(m, kLeftHeld, b == Button::Held || b == Button::Click);
  map::put8(m, kLeftReleased, b == Button::Click);
  map::put8(m, kRightHeld, b == Button::Right);
  map::put8(m, kDoubleClick, double_click);
}

u16 cursor(const MemoriaJogo& m) { return map::get16(m, kCursor); }

// The map handler at (x, y).
ov_core::Status point_at(MemoriaJogo& m, u32 x, u32 y, pi::Input& record) {
  // The mouse goes into the image first, as the handler takes its position from there. `record` is
  // not cleared here, so a caller that wants to see only this call's output passes a new one.
  in::mouse(m, x, y);
  return pi::map(record, m, kPlayer);
}

// With 32-pixel cells, 100 / 32 = 3 and 70 / 32 = 2, which makes the cell 3 + 512 = 515.
const u32 kX = 100, kY = 70;  // cell (3, 2) with the view at the origin
const u16 kCell = 3 + 256 * 2;

// Runs the map handler once per case with no mode armed. What is selected, what stands under the
// pointer and which button is used together decide between an order, a box and a mere change of
// cursor.
TEST(PointerOnTheMap, GesturesWriteTheirOrders) {
  struct Case {
    const char* what;
    std::vector<u32> selection;  // units of player 0, each of type 2 away from the cell
    Button button;
    bool double_click;
    std::optional<u32> under;  // unit type of an own unit standing on the cell
    Slot order;
    u16 cursor;
    bool marker;
    bool box;  // a box was started on the cell
  };
  // What an untouched slot reads as: the tag from pointer_screen and the zeros it was declared
  // with.
  const Slot none{kTagNone, {0, 0, 0, 0}};
  const Case cases[] = {
      {"hover over open ground with a selection", {7}, Button::None, false, {}, none, pi::shape::kMove, false, false},
      {"click on open ground with a selection",
       {7},
       Button::Click,
       false,
       {},
       {5, {kCell, 0, 0, 0}},
       pi::shape::kMove,
       true,
       false},
      {"right button over open ground", {7}, Button::Right, false, {}, none, pi::shape::kMove, false, false},
      {"click on open ground with nothing selected", {}, Button::Click, false, {}, none, 7640, false, true},
      {"button down on open ground starts a box", {}, Button::Held, false, {}, none, 7640, false, true},
      {"button down on an own unit, nothing selected", {}, Button::Held, false, 2, none, 7640, false, true},
      {"pointer on an own unit, nothing selected", {}, Button::None, false, 2, none, pi::shape::kOwn, false, false},
      {"double click on the first selected unit of type 5 unloads",
       {4},
       Button::None,
       true,
       5,
       {9, {4, 2, 1, 0}},
       pi::shape::kOwn,
       false,
       false},
      {"double click on the first selected unit of type 6",
       {4},
       Button::None,
       true,
       6,
       {9, {4, 2, 0, 0}},
       pi::shape::kOwn,
       false,
       false},
      {"double click on the first selected unit of type 7",
       {4},
       Button::None,
       true,
       7,
       {9, {4, 2, 2, 0}},
       pi::shape::kOwn,
       false,
       false},
      {"double click on a selected unit of type 8 writes nothing",
       {4},
       Button::None,
       true,
       8,
       none,
       pi::shape::kOwn,
       false,
       false},
      {"double click on a unit that is not the first selected",
       {7, 4},
       Button::None,
       true,
       5,
       none,
       pi::shape::kOwn,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pointer_screen();
    for (u32 u : c.selection) {
      // Unit 4 is the one that stands under the pointer and is planted below with the case's type.
      // The others are parked on (40, 40), where the pointer cannot meet them.
      if (u != 4) unit(m, u, kPlayer, 2, static_cast<u16>(40 + 256 * 40));
    }
    select(m, std::initializer_list<u32>{});
    if (!c.selection.empty()) {
      // The list is written by hand because select takes an initializer list, which cannot be made
      // from a vector at run time. The order is kept: with {7, 4}, unit 4 is not the first
      // selected, so its double click must not unload.
      map::put16(m, kSelection, static_cast<u32>(c.selection.size()));
      for (u32 i = 0; i < c.selection.size(); ++i) map::put16(m, kSelection + 2 + 2 * i, c.selection[i]);
    }
    if (c.under) unit(m, 4, kPlayer, *c.under, kCell);
    buttons(m, c.button, c.double_click);
    // A known value to start from: the cases that expect 7640 expect the cursor to read the same
    // after the call.
    map::put16(m, kCursor, 7640);

    pi::Input record;
    ASSERT_TRUE(point_at(m, kX, kY, record));
    EXPECT_EQ(slot(m, kPlayer), c.order);
    EXPECT_EQ(cursor(m), c.cursor);
    EXPECT_EQ(map::get16(m, kUnitHovered), c.under ? 4 : 0xFFFF);
    // Only the case that sends the selection to open ground leaves a marker; a click that starts a
    // box must not.
    EXPECT_EQ(map::get16(m, kMarker), c.marker ? kCell : 0xFFFF);
    if (c.marker) {
      EXPECT_EQ(map::get16(m, kMarkerSprite), 7683);
    }
    EXPECT_EQ(map::get8(m, kBoxFlag), c.box ? 1 : 0);
    if (c.box) {
      // A box starts as a single cell, so start and end are equal, while its pixel corners are one
      // apart: (100, 70) to (101, 71).
      EXPECT_EQ(map::get16(m, kBoxStart), kCell);
      EXPECT_EQ(map::get16(m, kBoxEnd), kCell);
      EXPECT_EQ(map::get16(m, kBoxX0), kX);
      EXPECT_EQ(map::get16(m, kBoxY0), kY);
      EXPECT_EQ(map::get16(m, kBoxX1), kX + 1);
      EXPECT_EQ(map::get16(m, kBoxY1), kY + 1);
    }
  }
}

// Calls the handler twice on one image, first over open ground with a selection, then over an own
// unit with none, because the two cursors have different numbers of frames.
TEST(PointerOnTheMap, TheCursorFramesFollowTheAnimationCounters) {
  MemoriaJogo m = pointer_screen();
  unit(m, 7, kPlayer, 2, static_cast<u16>(40 + 256 * 40));
  select(m, {7});
  buttons(m, Button::None);
  pi::Input record;
  ASSERT_TRUE(point_at(m, kX, kY, record));
  // Eight frames, picked with a mask: 23 is 10111 in binary, and its low three bits give 7.
  EXPECT_EQ(map::get32(m, kCursorFrame), 23u & 7u);
  unit(m, 4, kPlayer, 2, kCell);
  select(m, {});
  ASSERT_TRUE(point_at(m, kX, kY, record));
  EXPECT_EQ(cursor(m), pi::shape::kOwn);
  // Five frames, picked by remainder: 23 - 20 = 3. The mask used for the move cursor would give 7
  // here.
  EXPECT_EQ(map::get32(m, kCursorFrame), 23u % 5u);
}

TEST(PointerOnTheMap, NothingHappensUnderTheViewMargin) {
  // Margin 1 on a 25 x 17 view: the first and last 32 pixels of each side.
  for (const auto& [x, y] : std::vector<std::pair<u32, u32>>{{10, 100}, {100, 20}, {770, 100}, {100, 520}}) {
    // The view is 25 * 32 = 800 pixels wide and 17 * 32 = 544 high, so the inner area ends at 768
    // and 512. Each point is outside on one axis only: 10 and 20 are below 32, 770 is past 768 and
    // 520 past 512.
    MemoriaJogo m = pointer_screen();
    map::put8(m, ov_core::memory_map::kViewMargin, 1);
    unit(m, 7, kPlayer, 2, static_cast<u16>(40 + 256 * 40));
    select(m, {7});
    buttons(m, Button::Click);
    // Neither a planted unit nor the 0xFFFF for none. If it is still there after the call, the
    // handler left the hover field alone instead of clearing it.
    map::put16(m, kUnitHovered, 0x1234);
    pi::Input record;
    ASSERT_TRUE(point_at(m, x, y, record)) << x << "," << y;
    EXPECT_EQ(record, pi::Input{}) << x << "," << y;
    EXPECT_EQ(slot(m, kPlayer).tag, kTagNone) << x << "," << y;
    EXPECT_EQ(map::get16(m, kUnitHovered), 0x1234) << x << "," << y;
  }
  // Just inside the margin the cell is handled.
  MemoriaJogo m = pointer_screen();
  map::put8(m, ov_core::memory_map::kViewMargin, 1);
  unit(m, 7, kPlayer, 2, static_cast<u16>(40 + 256 * 40));
  select(m, {7});
  buttons(m, Button::Click);
  pi::Input record;
  // The first pixel inside the margin on both axes: 32 / 32 = 1, so the order names cell (1, 1),
  // which is 257.
  ASSERT_TRUE(point_at(m, 32, 32, record));
  EXPECT_EQ(slot(m, kPlayer), (Slot{5, {1 + 256, 0, 0, 0}}));
}

// On an undiscovered cell with a spell chosen, the pointer mode decides: mode 0 sends the
// selection, mode 12 queues the destination if the rules allow it, and mode 4 refuses. The last
// case has no spell, so the move comes from the ordinary handler.
TEST(PointerOnTheMap, UndiscoveredCellsWithASpellChosen) {
  struct Case {
    u16 mode;
    u32 rules;
    u32 spell;
    std::optional<Slot> order;  // nullopt: the normal handler ran (no spell chosen)
    u16 cursor;
  };
  const Case cases[] = {
      {0, 0, 3, Slot{5, {kCell, 0, 0, 0}}, pi::shape::kMove},
      {12, 2, 3, Slot{40, {kCell, 0, 0, 0}}, pi::shape::kMove},
      {12, 0, 3, Slot{kTagNone, {0, 0, 0, 0}}, pi::shape::kForbidden},
      {4, 0, 3, Slot{kTagNone, {0, 0, 0, 0}}, pi::shape::kForbidden},
      {0, 0, 0, std::nullopt, pi::shape::kMove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " rules " << c.rules << " spell " << c.spell);
    MemoriaJogo m = pointer_screen();
    // Rules value 2 turns on the order queue. Of the two mode 12 cases, only the one with it gets
    // order 40; the other gets the forbidden cursor and no order.
    m.set_rules(c.rules);
    // Hides this one cell from player 0; its light byte stays 0, so the discovery layer alone
    // makes the difference.
    map::put8(m, map::discovery(kPlayer, kCell), 0x10);
    map::put8(m, ov_core::memory_map::kChosenSpell, c.spell);
    map::put16(m, kMode, c.mode);
    unit(m, 7, kPlayer, 2, static_cast<u16>(40 + 256 * 40));
    select(m, {7});
    buttons(m, Button::Click);
    pi::Input record;
    ASSERT_TRUE(point_at(m, kX, kY, record));
    EXPECT_EQ(cursor(m), c.cursor);
    if (c.order) {
      EXPECT_EQ(slot(m, kPlayer), *c.order);
      EXPECT_EQ(map::get16(m, kMarker), 0xFFFF);  // no marker from here
    } else {
      EXPECT_EQ(slot(m, kPlayer), (Slot{5, {kCell, 0, 0, 0}}));
    }
  }
}

// Mode 1 sends the selection on the release of the button, not while it is down, and then falls
// back to mode 0. The first call proves that holding neither orders nor ends the mode.
TEST(PointerOnTheMap, TheMoveModeSendsTheSelectionAndEnds) {
  MemoriaJogo m = pointer_screen();
  unit(m, 7, kPlayer, 2, static_cast<u16>(40 + 256 * 40));
  select(m, {7});
  map::put16(m, kMode, 1);
  buttons(m, Button::Held);
  pi::Input record;
  ASSERT_TRUE(point_at(m, kX, kY, record));
  EXPECT_EQ(slot(m, kPlayer).tag, kTagNone);
  EXPECT_EQ(map::get16(m, kMode), 1);
  buttons(m, Button::Click);
  ASSERT_TRUE(point_at(m, kX, kY, record));
  EXPECT_EQ(slot(m, kPlayer), (Slot{5, {kCell, 0, 0, 0}}));
  EXPECT_EQ(map::get16(m, kMode), 0);
}

// A blocked cell stops a selection of type 2 but not one of type 16. The third case shows that
// type 2 may go there once the cell is free, so the block is what refuses it.
TEST(PointerOnTheMap, ForbiddenGroundForLandUnits) {
  struct Case {
    bool blocked;
    u32 type;
    u16 cursor;
  };
  for (const Case c :
       {Case{true, 2, pi::shape::kForbidden}, Case{true, 16, pi::shape::kMove}, Case{false, 2, pi::shape::kMove}}) {
    MemoriaJogo m = pointer_screen();
    map::put8(m, map::kCollisionMap + kCell, c.blocked ? 1 : 0);
    unit(m, 7, kPlayer, c.type, static_cast<u16>(40 + 256 * 40));
    select(m, {7});
    buttons(m, Button::Click);
    pi::Input record;
    ASSERT_TRUE(point_at(m, kX, kY, record));
    EXPECT_EQ(cursor(m), c.cursor) << c.blocked << " " << c.type;
    // The expected tag follows from the expected cursor: order 5 goes with the move cursor, and
    // the forbidden cursor leaves the slot empty.
    EXPECT_EQ(slot(m, kPlayer).tag, c.cursor == pi::shape::kMove ? 5u : kTagNone) << c.blocked << " " << c.type;
  }
}

TEST(PointerOnTheMap, TheEKeyTiresTheSelection) {
  MemoriaJogo m = pointer_screen();
  // 69 is the code of the letter E, and the high bit of the 16-bit key state marks a key that is
  // down. The key is enough by itself: no mouse button is set below.
  m.runtime()->input.keys[69] = 0x8000;
  unit(m, 7, kPlayer, 2, static_cast<u16>(40 + 256 * 40));
  select(m, {7});
  buttons(m, Button::None);
  pi::Input record;
  ASSERT_TRUE(point_at(m, kX, kY, record));
  EXPECT_EQ(slot(m, kPlayer), (Slot{37, {0, 0, 0, 0}}));
}

// The unit belongs to player 1, so the text does not depend on owning it. The second half darkens
// the cell and expects no text and no hovered unit.
TEST(PointerOnTheMap, HoverNamesTheUnitUnderTheCursor) {
  MemoriaJogo m = pointer_screen();
  unit(m, 4, 1, 9, kCell);
  buttons(m, Button::None);
  pi::Input record;
  ASSERT_TRUE(point_at(m, kX, kY, record));
  // The text is an address in a table of 50-byte names indexed by unit type: type 9 lies 450 bytes
  // past the base.
  EXPECT_EQ(record.text, 0x4965BAu + 50 * 9);
  EXPECT_EQ(record.value, 0xFFFFu);
  EXPECT_EQ(map::get16(m, kUnitHovered), 4);
  EXPECT_EQ(map::get16(m, kStructureHovered), 0xFFFF);

  // Out of sight: nothing under the cursor is known.
  map::put8(m, map::light(kPlayer, kCell), 0x10);
  // The first call left 4 here. Without this reset the last check would see that old value and say
  // nothing about the dark cell.
  map::put16(m, kUnitHovered, 0xFFFF);
  // A second record, since the first still holds the name from the call above.
  pi::Input dark;
  ASSERT_TRUE(point_at(m, kX, kY, dark));
  EXPECT_EQ(dark, pi::Input{});
  EXPECT_EQ(map::get16(m, kUnitHovered), 0xFFFF);
}

TEST(BoxSelection, TheDraggedCornerFollowsTheMouseInsideTheView) {
  MemoriaJogo m = pointer_screen();
  // A view origin other than (0, 0) shows that the box's end cell is given in map cells, not in
  // cells of the view.
  map::put16(m, ov_core::memory_map::kOriginX, 5);  // view origin (5, 3)
  map::put16(m, ov_core::memory_map::kOriginY, 3);
  ASSERT_TRUE(pi::drag(m, kX, kY, kCell));
  buttons(m, Button::Held);
  in::mouse(m, 900, 300);  // right of the view: held at its last pixel column
  ASSERT_TRUE(pi::box_selection(m, kPlayer));
  EXPECT_EQ(map::get16(m, kBoxX1), 799);
  EXPECT_EQ(map::get16(m, kBoxY1), 300);
  // The held corner (799, 300) is view cell (24, 9); adding the origin (5, 3) gives map cell (29,
  // 12), or 12 * 256 + 29 = 3101.
  EXPECT_EQ(map::get16(m, kBoxEnd), (3 + 300 / 32) * 256 + 799 / 32 + 5);
  EXPECT_EQ(map::get8(m, kBoxFlag), 1);
  EXPECT_EQ(cursor(m), pi::shape::kBox);
  // The stored mouse position is shifted by 7 pixels while the box lives.
  EXPECT_EQ(map::get16(m, kMouseX), 893);
  // The shift works on the real mouse position and not on the held corner: 900 - 7 = 893 above,
  // 300 - 7 = 293 here.
  EXPECT_EQ(map::get16(m, kMouseY), 293);

  // Without the button (or without a box) nothing happens.
  MemoriaJogo idle = pointer_screen();
  ASSERT_TRUE(pi::drag(idle, kX, kY, kCell));
  buttons(idle, Button::None);
  // A copy of the whole image, taken after the box was started. Comparing all of it catches a
  // stray write anywhere, not only in the box fields.
  const MemoriaJogo before = idle;
  ASSERT_TRUE(pi::box_selection(idle, kPlayer));
  EXPECT_TRUE(idle == before);
}

// Checks the predicates that read one cell, by class code and by tile. The same image serves all
// cases, which works because each case rewrites both values for the cell.
TEST(CellPredicates, ReadTheMapLayers) {
  MemoriaJogo m = pointer_screen();
  const u32 obstacles = 0x3900000;
  // One flag byte for each of the tiles 0 to 701. Tile 702 is the first without one, and there the
  // class code decides: code 5 is an obstacle, code 12 is not.
  ASSERT_TRUE(m.declare(obstacles, Bytes(702, 0)));
  // The table is found through this pointer, so it has to be set before the obstacle predicate is
  // asked.
  map::put32(m, ov_core::memory_map::kObstacleTablePtr, obstacles);
  // Marks tile 12 as an obstacle. It is the only flagged tile, so the tile 0 case with code 5
  // shows that a low tile ignores its class code.
  map::put8(m, obstacles + 12, 1);
  struct Case {
    const char* what;
    u8 code;
    u16 tile;
    bool sack;
    u8 sack_kind;
    bool field;
    bool mine;
    bool obstacle;
  };
  // The values sit at the limits: codes 29 and 52 are fields and 53 is not. A sack's kind is its
  // code less 66, so 68 gives 2, and 255 stands for no sack. Tiles 593 and 598 are a mine although
  // 595, between them, is not, so the mine test is not a plain range.
  const Case cases[] = {
      {"plain", 0, 0, false, 255, false, false, false},
      {"field low", 29, 0, false, 255, true, false, false},
      {"field high", 52, 0, false, 255, true, false, false},
      {"past the fields", 53, 0, false, 255, false, false, false},
      {"sack 0", 66, 0, true, 0, false, false, false},
      {"sack 2", 68, 0, true, 2, false, false, false},
      {"owned object", 70, 0, false, 255, false, false, false},
      {"mine tile 593", 0, 593, false, 255, false, true, false},
      {"mine tile 598", 0, 598, false, 255, false, true, false},
      {"tile 595", 0, 595, false, 255, false, false, false},
      {"obstacle tile", 0, 12, false, 255, false, false, true},
      {"high tile, impassable code", 5, 702, false, 255, false, false, true},
      {"high tile, code 12", 12, 702, false, 255, false, false, false},
      {"low tile, impassable code", 5, 0, false, 255, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map::put8(m, map::kClassMap + kCell, c.code);
    // The class map has one byte per cell and the tile layer two, hence the doubled cell number.
    map::put16(m, map::kTileLayer + 2 * kCell, c.tile);
    EXPECT_EQ(*pi::obj(m, kCell), c.code);
    EXPECT_EQ(*pi::sack(m, kCell), c.sack);
    EXPECT_EQ(*pi::sack_kind(m, kCell), c.sack_kind);
    EXPECT_EQ(*pi::field(m, kCell), c.field);
    EXPECT_EQ(*pi::mine(m, kCell), c.mine);
    EXPECT_EQ(*pi::obstacle(m, kCell), c.obstacle);
  }
  // 3 collides and 2 does not, so it is the lowest bit that counts and not whether the byte is
  // zero.
  map::put8(m, map::kCollisionMap + kCell, 3);
  EXPECT_TRUE(*pi::collision(m, kCell));
  map::put8(m, map::kCollisionMap + kCell, 2);
  EXPECT_FALSE(*pi::collision(m, kCell));
}

TEST(CellPredicates, OnlyPlayersWithSightMapsDiscoverOrSee) {
  MemoriaJogo m = pointer_screen();
  for (u32 p = 0; p < 4; ++p) {
    // Gives each layer a different blind player: player 1 has not discovered the cell, and player
    // 2 does not see it. A predicate that read the wrong layer or the wrong player's map would
    // fail for one of them.
    map::put8(m, map::discovery(p, kCell), p == 1 ? 0x10 : 0x0F);  // edge bits do not hide the cell
    map::put8(m, map::light(p, kCell), p == 2 ? 0x10 : 0);
  }
  // Players 4 and 200 have no sight maps and must get false for both questions, even though
  // players 0 and 3 get true.
  for (u32 p : {0u, 1u, 2u, 3u, 4u, 200u}) {
    EXPECT_EQ(*pi::discovered(m, kCell, p), p < 4 && p != 1) << p;
    EXPECT_EQ(*pi::lit(m, kCell, p), p < 4 && p != 2) << p;
  }
}

TEST(UnitPredicates, KindOwnerMirrorAndLand) {
  MemoriaJogo m = pointer_screen();
  unit(m, 3, 2, 16, kCell);
  map::put8(m, map::unit_record(3) + ov_core::unit::kEffects.offset, 0x04);
  EXPECT_EQ(*pi::kind(m, 3), 16);
  EXPECT_EQ(*pi::owner(m, 3), 2);
  EXPECT_TRUE(*pi::mirror(m, 3));
  // All bits but 0x04 are set, which shows that the mirror test looks at that one bit and not at
  // any effect.
  map::put8(m, map::unit_record(3) + ov_core::unit::kEffects.offset, 0xFB);
  EXPECT_FALSE(*pi::mirror(m, 3));

  unit(m, 5, kPlayer, 2, kCell);
  unit(m, 6, kPlayer, 17, kCell);
  // With nothing selected the answer is still true: land says that no living flyer is in the
  // selection, not that there is a walker.
  select(m, {});
  EXPECT_TRUE(*pi::land(m, kPlayer));
  select(m, {5});
  EXPECT_TRUE(*pi::land(m, kPlayer));
  select(m, {5, 6});
  EXPECT_FALSE(*pi::land(m, kPlayer));
  map::put8(m, map::unit_record(6) + ov_core::unit::kState.offset, 4);  // a dying flyer does not count
  EXPECT_TRUE(*pi::land(m, kPlayer));
}

TEST(UnitPredicates, EnteringIsRefusedBeforeTheChainsAreAsked) {
  MemoriaJogo m = pointer_screen();
  unit(m, 5, kPlayer, 2, kCell);
  select(m, {5});
  // Units of these types refuse entry whoever asks. Unit 5 is a plain type 2 here, so the refusal
  // comes from the target alone.
  for (const u32 type : {2u, 10u, 16u, 18u}) {
    unit(m, 9, 1, type, kCell);
    EXPECT_FALSE(*pi::can_enter(m, kPlayer, 9)) << type;
  }
  // Type 12 is not among those refused above. What is new in this step is the mirror bit on the
  // selected unit 5, and one such unit refuses entry for the whole selection.
  unit(m, 9, 1, 12, kCell);
  map::put8(m, map::unit_record(5) + ov_core::unit::kEffects.offset, 0x04);  // a mirror unit in the selection
  EXPECT_FALSE(*pi::can_enter(m, kPlayer, 9));
}

}  // namespace

namespace {

// A talking own unit (its voice handle is set, so selecting it asks for no
// new sound) standing on `cell`.
void talking_unit(MemoriaJogo& m, u32 index, u16 cell) {
  unit(m, index, kPlayer, 2, cell);
  map::put32(m, map::unit_record(index) + ov_core::unit::kSound.offset, 0x1234);
}

// The box runs from cell (3, 2) to (5, 3) and holds an own unit and another player's; a second own
// unit is outside. Only unit 5 meets both conditions, being inside and owned by the player.
TEST(BoxSelection, ReleasingTheBoxSelectsTheOwnUnitsInside) {
  MemoriaJogo m = pointer_screen();
  const u16 inside = 4 + 256 * 3;
  talking_unit(m, 5, inside);
  talking_unit(m, 6, 20 + 256 * 12);  // outside the box
  unit(m, 8, 1, 2, 3 + 256 * 3);      // another player's, inside
  ASSERT_TRUE(pi::drag(m, kX, kY, kCell));
  buttons(m, Button::Click);
  in::mouse(m, 170, 120);  // cell (5, 3)
  ASSERT_TRUE(pi::box_selection(m, kPlayer));
  // The mouse at (170, 120) gives 170 / 32 = 5 and 120 / 32 = 3, so the end cell is 773.
  const u16 end = 5 + 256 * 3;
  // Order 1 carries the two corner cells, not the units found. The local selection list, checked
  // next, is filled in the same call.
  EXPECT_EQ(slot(m, kPlayer), (Slot{1, {kCell, end, 0, 0}}));
  EXPECT_EQ(map::get16(m, kSelection), 1);
  EXPECT_EQ(map::get16(m, kSelection + 2), 5);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kPickedKind), 1);
  EXPECT_EQ(map::get8(m, kBoxFlag), 0);
  EXPECT_EQ(cursor(m), pi::shape::kBox);
}

// The only unit in the box is another player's, so no order is written, the selection stays empty
// and the pick is reset to kind 3 with 0xFFFF. The box still ends.
TEST(BoxSelection, ABoxOverNoOwnUnitSelectsNothing) {
  MemoriaJogo m = pointer_screen();
  unit(m, 8, 1, 2, kCell);  // another player's unit
  // Set by hand, because box_selection is called directly and the map handler, which finds the
  // hovered unit, does not run here.
  map::put16(m, kUnitHovered, 8);
  map::put16(m, kStructureHovered, 0xFFFF);
  ASSERT_TRUE(pi::drag(m, kX, kY, kCell));
  buttons(m, Button::Click);
  in::mouse(m, kX, kY);
  ASSERT_TRUE(pi::box_selection(m, kPlayer));
  EXPECT_EQ(slot(m, kPlayer).tag, kTagNone);
  EXPECT_EQ(map::get16(m, kSelection), 0);
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kPickedKind), 3);
  EXPECT_EQ(map::get16(m, ov_core::memory_map::kPicked), 0xFFFF);
  EXPECT_EQ(map::get8(m, kBoxFlag), 0);
}

}  // namespace

namespace {

// The input pass over the map (zone 0): a box drawn over an own unit selects
// it, then a click on open ground sends it there.
TEST(PointerOnTheMap, TheInputPassSelectsByBoxThenMovesByClick) {
  // One image goes through three frames, so each step builds on the last: the box must exist
  // before the release selects, and the selection before the click can send anyone.
  MemoriaJogo m = pointer_screen();
  const u16 at = 4 + 256 * 3;
  talking_unit(m, 5, at);

  // Button down on the unit: a box of one cell starts.
  buttons(m, Button::Held);
  // Five pixels into cell (4, 3) on both axes: (133, 101).
  in::mouse(m, 4 * 32 + 5, 3 * 32 + 5);
  auto r = pi::input(m, kPlayer);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(map::get8(m, kBoxFlag), 1);
  EXPECT_EQ(map::get16(m, kBoxStart), at);

  // Released on the next frame: the unit is selected by order 1.
  buttons(m, Button::Click);
  // The position is written again because the box handling shifts the stored mouse by 7 pixels.
  // 133 would become 126, which lies in column 3 instead of 4.
  in::mouse(m, 4 * 32 + 5, 3 * 32 + 5);
  r = pi::input(m, kPlayer);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(slot(m, kPlayer), (Slot{1, {at, at, 0, 0}}));
  EXPECT_EQ(map::get16(m, kSelection), 1);
  EXPECT_EQ(map::get16(m, kSelection + 2), 5);
  EXPECT_EQ(map::get8(m, kBoxFlag), 0);

  // A click on open ground: order 5 to that cell.
  map::put16(m, kSlots, kTagNone);
  // The tag was put back to none just above, so the order checked below comes from this click and
  // is not the selection order of the frame before.
  buttons(m, Button::Click);
  in::mouse(m, kX, kY);
  r = pi::input(m, kPlayer);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(slot(m, kPlayer), (Slot{5, {kCell, 0, 0, 0}}));
}

}  // namespace

namespace {

// --- Armed modes ------------------------------------------------------------------------------

constexpr u32 kArmed = 0x496207, kSpyAction = 0x496209, kPanelFirst = 0x4E0628, kNova = 0x4E062C;
// The redraw flag is a byte that is set to 1 when a mode disarms itself; the ticks are a 32-bit
// counter that paces the nova's countdown.
constexpr u32 kRedraw = 0x496D48, kTicks = 0x508F7C;
const Slot kNoOrder{kTagNone, {0, 0, 0, 0}};

// A structure of `owner` and `type` standing on `cell` of the unit map.
void structure_on(MemoriaJogo& m, u32 s, u32 owner, u32 type, u16 cell) {
  // Needs both the record and the map word below: the record gives owner and type, while the unit
  // map tells the handlers which structure covers the cell.
  map::plant_structure(m, s, type, cell);
  map::put8(m, map::structure_record(s) + ov_core::structure::kOwner.offset, owner);
  map::put8(m, map::structure_record(s) + ov_core::structure::kStatus.offset, 1);
  // The top bit marks a structure and its number starts at bit 5. Structure 300 becomes 0x2580
  // and, with the mark, 0xA580. Numbers up to 1023 fit under the mark.
  map::put16(m, map::kUnitMap + 2u * cell, 0x8000u | (s << 5));
}

// Mode 12 adds an own unit under the pointer with order 36, or queues open ground with order 40.
// Queueing needs the rule and a selection; adding a unit needs neither. When neither applies, the
// cursor keeps its earlier value.
TEST(ArmedModes, TheGroupModeAddsUnitsAndQueuesDestinations) {
  enum class Under { Ground, OwnUnit, UnselectableUnit, Structure };
  struct Case {
    const char* what;
    u32 rules;
    bool selection;
    Under under;
    bool blocked;
    u32 walker_type;  // type of the selected unit
    Button button;
    Slot order;
    u16 cursor;
  };
  const Case cases[] = {
      {"release over an own unit adds it",
       0,
       true,
       Under::OwnUnit,
       false,
       2,
       Button::Click,
       {36, {4, 0, 0, 0}},
       pi::shape::kOwn},
      {"the release byte alone adds it",
       0,
       false,
       Under::OwnUnit,
       false,
       2,
       Button::None,
       {36, {4, 0, 0, 0}},
       pi::shape::kOwn},
      {"a unit that may not be selected", 2, true, Under::UnselectableUnit, false, 2, Button::Click, kNoOrder, 7640},
      {"click on open ground queues it",
       2,
       true,
       Under::Ground,
       false,
       2,
       Button::Click,
       {40, {kCell, 0, 0, 0}},
       pi::shape::kMove},
      {"pointer over open ground", 2, true, Under::Ground, false, 2, Button::None, kNoOrder, pi::shape::kMove},
      {"without the order-queue rule", 0, true, Under::Ground, false, 2, Button::Click, kNoOrder, 7640},
      {"with nothing selected", 2, false, Under::Ground, false, 2, Button::Click, kNoOrder, 7640},
      {"over a structure", 2, true, Under::Structure, false, 2, Button::Click, kNoOrder, 7640},
      {"blocked ground for walkers", 2, true, Under::Ground, true, 2, Button::Click, kNoOrder, pi::shape::kForbidden},
      {"blocked ground for flyers",
       2,
       true,
       Under::Ground,
       true,
       16,
       Button::Click,
       {40, {kCell, 0, 0, 0}},
       pi::shape::kMove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pointer_screen();
    m.set_rules(c.rules);
    map::put16(m, kMode, 12);
    map::put16(m, kCursor, 7640);
    // Planted even when the case selects nothing, so that such a case differs from the others in
    // its selection list alone.
    unit(m, 7, kPlayer, c.walker_type, static_cast<u16>(40 + 256 * 40));
    if (c.selection) select(m, {7});
    if (c.under == Under::OwnUnit || c.under == Under::UnselectableUnit) {
      unit(m, 4, kPlayer, 2, kCell);
      if (c.under == Under::UnselectableUnit) map::put8(m, map::unit_record(4) + ov_core::unit::kPlaced.offset, 0);
    }
    if (c.under == Under::Structure) structure_on(m, 3, kPlayer, 2, kCell);
    map::put8(m, map::kCollisionMap + kCell, c.blocked ? 1 : 0);
    buttons(m, c.button);
    // Compares pointers, so it picks out the second case by its place in the table. A case
    // inserted before it would take over this special set-up.
    if (c.what == cases[1].what) map::put8(m, kLeftReleased, 1);  // released, the press not seen
    pi::Input record;
    // The map finds no unit that may not be selected; the page is shown one.
    const auto r = c.under == Under::UnselectableUnit
                       ? (map::put16(m, kUnitHovered, 4), pi::group_mode(m, kPlayer, kCell))
                       : point_at(m, kX, kY, record);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(slot(m, kPlayer), c.order);
    EXPECT_EQ(cursor(m), c.cursor);
    // Unlike the move and attack modes, this one stays armed after it has written an order, so
    // further units or cells can be added.
    EXPECT_EQ(map::get16(m, kMode), 12);
  }
}

// The mode ends only when an attack was ordered. A forbidden target leaves mode 2 armed, so the
// player can point at another one.
TEST(ArmedModes, TheAttackModeAttacksWhatTheSelectionMayAndEnds) {
  struct Case {
    const char* what;
    u32 target_type;
    bool attacks;
  };
  const Case cases[] = {
      {"a unit the selection may attack", 2, true},
      // The selection may not attack a saboteur, yet the mode offers it.
      {"a saboteur", 10, true},
      {"a unit of type 17", 17, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pointer_screen();
    map::put16(m, kMode, 2);
    unit(m, 7, kPlayer, 2, static_cast<u16>(40 + 256 * 40));
    select(m, {7});
    unit(m, 4, 1, c.target_type, kCell);
    buttons(m, Button::Click);
    pi::Input record;
    const auto r = point_at(m, kX, kY, record);
    ASSERT_TRUE(r) << r.error().display();
    // The first selected unit is noted whether or not the attack goes ahead.
    EXPECT_EQ(map::get16(m, kPanelFirst), 7);
    if (c.attacks) {
      EXPECT_EQ(cursor(m), pi::shape::kAttack);
      // The second word is the index of the target, unit 4.
      EXPECT_EQ(slot(m, kPlayer), (Slot{14, {1, 4, 0, 0}}));
      EXPECT_EQ(map::get16(m, kMode), 0);
    } else {
      EXPECT_EQ(cursor(m), pi::shape::kForbidden);
      EXPECT_EQ(slot(m, kPlayer), kNoOrder);
      EXPECT_EQ(map::get16(m, kMode), 2);
    }
  }
}

// A structure number past the unit table names no unit: when the selection
// may not attack structure 900, the mode reads no unit record for it.
TEST(ArmedModes, AStructureTargetPastTheUnitTableIsNoSaboteur) {
  MemoriaJogo m = pointer_screen();
  // Opens a gap from unit record 800 to the last unit slot, at 276 bytes a record. The selected
  // unit 7 lies below it, so the mode can still read what it needs.
  map::punch_hole(m, map::unit_record(800), 276u * (map::kUnitSlots - 800));
  unit(m, 7, kPlayer, 6, static_cast<u16>(40 + 256 * 40));  // a type that never attacks
  select(m, {7});
  buttons(m, Button::Click);
  const auto r = pi::attack_mode(m, kPlayer, 3, 900);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(cursor(m), pi::shape::kForbidden);
  EXPECT_EQ(slot(m, kPlayer), kNoOrder);
}

// A sale needs an own structure that is not of type 17 and not kept from sale; each refused case
// breaks exactly one of these. Number 300 does not fit in a byte, so the order must carry the
// whole word.
TEST(ArmedModes, TheSellModeSellsOwnSaleableStructures) {
  struct Case {
    const char* what;
    u32 owner;
    u32 type;
    u32 kept;  // +116: not for sale
    Slot order;
    u16 cursor;
  };
  const Case cases[] = {
      {"an own structure", kPlayer, 2, 0, {10, {300, 0, 0, 0}}, pi::shape::kSell},
      {"another player's", 1, 2, 0, kNoOrder, pi::shape::kForbidden},
      {"of type 17", kPlayer, 17, 0, kNoOrder, pi::shape::kForbidden},
      {"kept from sale", kPlayer, 2, 1, kNoOrder, pi::shape::kForbidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pointer_screen();
    map::put16(m, kMode, 7);
    structure_on(m, 300, c.owner, c.type, kCell);
    map::put8(m, map::structure_record(300) + ov_core::structure::kClaim.offset, c.kept);
    map::put16(m, ov_core::memory_map::kSelectedStructures, 300);  // the structure is selected
    buttons(m, Button::Click);
    const auto r = pi::sell_mode(m, kPlayer, kCell);
    ASSERT_TRUE(r) << r.error().display();
    // sell_mode is given only the cell and finds the structure itself through the unit map. It
    // notes the structure even when it may not be sold.
    EXPECT_EQ(map::get16(m, kStructureHovered), 300);
    EXPECT_EQ(slot(m, kPlayer), c.order);
    EXPECT_EQ(cursor(m), c.cursor);
    // The sold structure leaves the selection at once. After a refusal the selection stays, and in
    // both cases the mode remains 7.
    EXPECT_EQ(map::get16(m, ov_core::memory_map::kSelectedStructures), c.order.tag == 10 ? 0xFFFF : 300)
        << "the selection is dropped after a sale";
    EXPECT_EQ(map::get16(m, kMode), 7);
  }
  // Open ground: nothing under the pointer.
  MemoriaJogo m = pointer_screen();
  buttons(m, Button::Click);
  ASSERT_TRUE(pi::sell_mode(m, kPlayer, kCell));
  EXPECT_EQ(map::get16(m, kStructureHovered), 0xFFFF);
  EXPECT_EQ(cursor(m), pi::shape::kForbidden);
}

TEST(ArmedModes, TheTrapModeLaysWhileTrapsAreLeftAndEndsOtherwise) {
  struct Case {
    const char* what;
    u32 type;
    u32 queued;
    u32 state;
    u32 stock;
    bool lays;
  };
  // A trap can be laid while fewer than 10 are queued and the queued ones, plus one if the unit is
  // in state 22, are below the stock. With a stock of 5, 4 + 1 is refused and 3 + 1 is allowed; 10
  // queued is refused even with a stock of 20.
  const Case cases[] = {
      {"traps left", 14, 3, 7, 5, true},
      {"a full work list", 14, 10, 7, 20, false},
      {"as many queued as in stock", 14, 5, 7, 5, false},
      {"one being laid counts", 14, 4, 22, 5, false},
      {"one being laid, one left", 14, 3, 22, 5, true},
      {"not a trap layer", 2, 0, 7, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pointer_screen();
    map::put16(m, kMode, 10);
    map::put8(m, kArmed, 4);
    unit(m, 7, kPlayer, c.type, static_cast<u16>(40 + 256 * 40));
    map::put8(m, map::unit_record(7) + ov_core::unit::kState.offset, c.state);
    map::put16(m, map::unit_record(7) + ov_core::unit::kQueued.offset, c.queued);
    map::put8(m, map::unit_record(7) + ov_core::unit::kCharge.offset, c.stock);
    select(m, {7});
    buttons(m, Button::Click);
    const auto r = pi::trap_mode(m, kPlayer, kCell);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(map::get16(m, kPanelFirst), 7);
    // While traps are left the mode stays armed for the next one. Otherwise it disarms fully: mode
    // 0, armed byte 0xFF and a redraw.
    if (c.lays) {
      EXPECT_EQ(slot(m, kPlayer), (Slot{32, {kCell, 0, 0, 0}}));
      EXPECT_EQ(cursor(m), pi::shape::kTrap);
      EXPECT_EQ(map::get16(m, kMode), 10);
    } else {
      EXPECT_EQ(slot(m, kPlayer), kNoOrder);
      EXPECT_EQ(map::get16(m, kMode), 0);
      EXPECT_EQ(map::get8(m, kArmed), 0xFF);
      EXPECT_EQ(map::get8(m, kRedraw), 1);
    }
  }
}

// The spy order carries the whole structure index (here above 255).
TEST(ArmedModes, TheSpyModeActsOnTheStructureItsActionWants) {
  struct Case {
    const char* what;
    u32 spy_type;
    u32 action;
    u32 structure_type;
    Slot order;
    u16 cursor;
    u16 mode_after;
  };
  // Action 1 wants a structure of type 3 and action 3 one of type 7. The wrong type shows the
  // forbidden cursor and keeps mode 11, while a selection without spies ends the mode and leaves
  // the cursor alone.
  const Case cases[] = {
      {"action 1 on a type-3 structure", 8, 1, 3, {34, {3, 300, 1, 0}}, pi::shape::kSpy, 11},
      {"action 3 on a type-7 structure", 8, 3, 7, {34, {3, 300, 3, 0}}, pi::shape::kSpy, 11},
      {"action 3 on a type-3 structure", 8, 3, 3, kNoOrder, pi::shape::kForbidden, 11},
      {"action 1 on a type-7 structure", 8, 1, 7, kNoOrder, pi::shape::kForbidden, 11},
      {"no spies selected", 2, 1, 3, kNoOrder, 7640, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pointer_screen();
    map::put16(m, kMode, 11);
    map::put16(m, kCursor, 7640);
    map::put8(m, kSpyAction, c.action);
    unit(m, 7, kPlayer, c.spy_type, static_cast<u16>(40 + 256 * 40));
    select(m, {7});
    structure_on(m, 300, 1, c.structure_type, kCell);
    // spy_mode is given no cell and takes its target from this field. If the number were cut to a
    // byte, 300 would turn into 44.
    map::put16(m, kStructureHovered, 300);
    buttons(m, Button::Click);
    const auto r = pi::spy_mode(m, kPlayer);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(slot(m, kPlayer), c.order);
    EXPECT_EQ(cursor(m), c.cursor);
    EXPECT_EQ(map::get16(m, kMode), c.mode_after);
  }
}

TEST(ArmedModes, TheNovaGoesOffOnAPressOrWhenItsCountdownRunsOut) {
  struct Case {
    const char* what;
    u32 ticks;
    u32 countdown;
    bool held;
    bool fires;
    u32 countdown_after;
  };
  // The countdown moves only on ticks divisible by 32, and it is lowered before it is tested for
  // 0. So 1 on tick 96 becomes 0 and fires, 0 on tick 32 becomes 0xFFFF and waits, and 0 on tick
  // 33 is not lowered and fires. A press fires at any count and sets it to 0.
  const Case cases[] = {
      {"waiting", 33, 5, false, false, 5},
      {"a 32nd tick counts down", 64, 5, false, false, 4},
      {"a press fires", 33, 5, true, true, 0},
      {"the last step fires", 96, 1, false, true, 0},
      // Legacy behaviour: a countdown at 0 on a 32nd tick wraps to 0xFFFF
      // and the nova waits for a press.
      {"a countdown at 0 wraps on a 32nd tick", 32, 0, false, false, 0xFFFF},
      {"a countdown at 0 fires between them", 33, 0, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pointer_screen();
    map::put16(m, kMode, 13);
    map::put8(m, kArmed, 9);
    map::put32(m, kTicks, c.ticks);
    map::put16(m, kNova, c.countdown);
    // The button being down is enough here; unlike most orders, the nova does not wait for the
    // release.
    buttons(m, c.held ? Button::Held : Button::None);
    const auto r = pi::nova_mode(m, kPlayer, kCell);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(map::get16(m, kNova), c.countdown_after);
    // Firing disarms the mode completely, so the nova goes off once. While waiting, the mode stays
    // armed and shows its own cursor.
    if (c.fires) {
      EXPECT_EQ(slot(m, kPlayer), (Slot{39, {kCell, 0, 0, 0}}));
      EXPECT_EQ(map::get16(m, kMode), 0);
      EXPECT_EQ(map::get8(m, kArmed), 0xFF);
      EXPECT_EQ(map::get8(m, kRedraw), 1);
    } else {
      EXPECT_EQ(slot(m, kPlayer), kNoOrder);
      EXPECT_EQ(cursor(m), pi::shape::kNova);
      EXPECT_EQ(map::get16(m, kMode), 13);
    }
  }
}

// The list is full when the selected unit is the player's own, of type 7 and has ten pieces
// queued. The last three cases each change one of these.
TEST(ArmedModes, AWallBuilderWithTenPiecesQueuedHasAFullList) {
  struct Case {
    u32 owner;
    u32 type;
    u32 queued;
    bool full;
  };
  for (const Case c :
       {Case{kPlayer, 7, 10, true}, Case{kPlayer, 7, 9, false}, Case{1, 7, 10, false}, Case{kPlayer, 14, 10, false}}) {
    MemoriaJogo m = pointer_screen();
    unit(m, 7, c.owner, c.type, static_cast<u16>(40 + 256 * 40));
    map::put16(m, map::unit_record(7) + ov_core::unit::kQueued.offset, c.queued);
    select(m, {7});
    const auto full = pi::wall_complete(m, kPlayer);
    ASSERT_TRUE(full) << full.error().display();
    EXPECT_EQ(*full, c.full) << c.owner << " " << c.type << " " << c.queued;
  }
}

}  // namespace

namespace {

// A double click on the first selected unit of type 13 unloads resource 1
// first when its bag holds some, else what it carries.
TEST(PointerOnTheMap, ADoubleClickedType13UnloadsByWhatItsBagHolds) {
  for (const bool holds : {false, true}) {
    SCOPED_TRACE(holds);
    MemoriaJogo m = pointer_screen();
    unit(m, 4, kPlayer, 13, kCell);
    // The bag lies inside the unit record, 10 bytes from its start.
    const u32 bag = map::unit_record(4) + 10;
    map::put16(m, bag + ov_core::bag::kCapacity.offset, 30);  // capacity
    // The capacity is set in both runs, so the only difference between them is the one entry, and
    // it alone changes the unload order.
    if (holds) {
      map::put16(m, bag, 1);  // one entry: resource 1 (code 2)
      map::put16(m, bag + ov_core::bag::kValues.entry<0>().offset, 1);
      map::put8(m, bag + ov_core::bag::kCodes.entry<0>().offset, 2);
    }
    select(m, {4});
    buttons(m, Button::None, true);
    pi::Input record;
    const auto r = point_at(m, kX, kY, record);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(slot(m, kPlayer), holds ? (Slot{9, {4, 2, 1, 0}}) : (Slot{9, {4, 1, 0, 0}}));
  }
}

}  // namespace

namespace {

// --- The two-step deposit ---------------------------------------------------------------------

constexpr u32 kDepositKind = 0x4E05B0, kDepositSource = 0x4E05B2, kDepositWork = 0x4E05B4;

TEST(Deposit, AClickChoosesWhereTheLoadComesFrom) {
  // The button being held only shows the cursor. The release stores kind, source cell and work,
  // and moves from mode 8 to mode 9, which waits for the second click.
  for (const Button b : {Button::Held, Button::Click}) {
    MemoriaJogo m = pointer_screen();
    map::put16(m, kMode, 8);
    buttons(m, b);
    ASSERT_TRUE(pi::arm_deposit(m, kCell, 1, 2));
    EXPECT_EQ(cursor(m), pi::shape::kDepot);
    // This cursor has three frames and follows the third counter, 11 mod 3 = 2; the second
    // counter, at 23, would give the same, so the values do not tell the two apart.
    EXPECT_EQ(map::get32(m, kCursorFrame), 11u % 3);
    const bool armed = b == Button::Click;
    EXPECT_EQ(map::get16(m, kMode), armed ? 9 : 8);
    EXPECT_EQ(map::get16(m, kDepositKind), armed ? 1 : 0);
    EXPECT_EQ(map::get16(m, kDepositSource), armed ? kCell : 0);
    EXPECT_EQ(map::get8(m, kDepositWork), armed ? 2 : 0);
  }
}

// The order's tag depends on the stored source kind and the destination: 7 for kind 1 onto ground,
// 6 and 19 for kinds 0 and 3 into a depot. Its third word is the destination, either the cell or
// the structure number 300.
TEST(Deposit, TheSecondClickSendsTheLoadToGroundOrAnOwnDepot) {
  constexpr u16 kSource = 9 + 256 * 9;
  constexpr u16 kHere = 7694;   // nothing to do here
  constexpr u16 kThere = 7744;  // put it down here
  enum class Under { Ground, OwnDepot, OthersDepot, OwnNonDepot };
  struct Case {
    const char* what;
    Under under;
    u16 kind;  // the stored source kind
    Button button;
    Slot order;
    u16 mode;  // afterwards
    u16 cursor;
  };
  const Case cases[] = {
      {"a field's load onto open ground", Under::Ground, 1, Button::Click, {7, {kSource, 1, kCell, 2}}, 0, kThere},
      {"a mine's load into an own depot", Under::OwnDepot, 0, Button::Click, {6, {kSource, 2, 300, 2}}, 0, kThere},
      {"a depot's load into an own depot", Under::OwnDepot, 3, Button::Click, {19, {kSource, 2, 300, 2}}, 0, kThere},
      {"a sack's load, not yet released", Under::Ground, 2, Button::Held, kNoOrder, 9, kThere},
      {"another player's depot", Under::OthersDepot, 1, Button::Click, kNoOrder, 9, kHere},
      {"an own structure that is no depot", Under::OwnNonDepot, 1, Button::Click, kNoOrder, 9, kHere},
      {"a source kind past the four", Under::Ground, 4, Button::Click, kNoOrder, 0, kThere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pointer_screen();
    unit(m, 3, kPlayer, 5, 1 + 256 * 1);
    select(m, {3});
    // Writes what the first click would have stored, so the second step is tested without relying
    // on arm_deposit.
    map::put16(m, kMode, 9);
    map::put16(m, kDepositKind, c.kind);
    map::put16(m, kDepositSource, kSource);
    map::put8(m, kDepositWork, 2);
    if (c.under != Under::Ground) {
      // A depot is a structure of type 4; type 2 stands for one that is not. The two refused cases
      // differ from the accepted one in the owner or in the type.
      structure_on(m, 300, c.under == Under::OthersDepot ? 1 : kPlayer, c.under == Under::OwnNonDepot ? 2 : 4, kCell);
    }
    buttons(m, c.button);
    pi::Input record;
    const auto r = point_at(m, kX, kY, record);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(slot(m, kPlayer), c.order);
    EXPECT_EQ(map::get16(m, kMode), c.mode);
    EXPECT_EQ(cursor(m), c.cursor);
    // The marker goes with the end of the mode and not with an order: a source kind of 4 writes no
    // order, yet still ends the mode and marks the cell.
    const bool done = c.button == Button::Click && c.mode == 0;
    EXPECT_EQ(map::get16(m, kMarker), done ? kCell : 0xFFFF);
  }
}

}  // namespace

namespace {

// --- Placing a structure -------------------------------------------------------------------------

constexpr u32 kFits = 0x4E05B8, kGrid = 0x4E05B9;
// A tile word that the placement check accepts as ground to build on. The tests use 300 and 0 for
// ground that it rejects.
constexpr u16 kBuildable = 350;

void ground(MemoriaJogo& m, u16 cell, u16 word) { map::put16(m, map::kTileLayer + 2u * cell, word); }

// Buildable ground all round (x0, y0) for a few cells.
void buildable_round(MemoriaJogo& m, u32 x0, u32 y0) {
  // Covers 5 x 5 cells, more than the 3 x 2 footprint needs. The mask keeps coordinates in 0 to
  // 255, so round x = 255 the block goes on at column 0 of the same rows, and round x = 0 at
  // column 254.
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const u32 x = (x0 + static_cast<u32>(dx)) & 0xFF;
      const u32 y = (y0 + static_cast<u32>(dy)) & 0xFF;
      ground(m, static_cast<u16>(x + 256 * y), kBuildable);
    }
  }
}

// Reads the footprint's result bytes row by row; for a width of 3, the cell in column c of row r
// is at 3 * r + c.
std::vector<u8> grid(const MemoriaJogo& m, u32 n) {
  std::vector<u8> out;
  for (u32 i = 0; i < n; ++i) out.push_back(map::get8(m, kGrid + i));
  return out;
}

TEST(Placement, EveryCellOfTheFootprintIsTested) {
  using Grid = std::vector<u8>;
  struct Case {
    const char* what;
    u32 x, y;  // the centre
    std::function<void(MemoriaJogo&)> change;
    u32 fits;
    Grid cells;  // three by two, row by row
  };
  const auto none = [](MemoriaJogo&) {};
  // For a width of 3 the footprint starts at x - 1, and for a height of 2 at y - 1. Centre (10,
  // 10) covers columns 9 to 11 and rows 9 to 10, so (11, 10) is the last entry and (9, 9) the
  // first. At x = 0 it would start at -1 and all six entries are 0. At x = 255 the cell in column
  // 256 of row 9 is number 2560, which is (0, 10), the third entry.
  const Case cases[] = {
      {"on buildable ground", 10, 10, none, 1, {1, 1, 1, 1, 1, 1}},
      {"at x = w div 2", 1, 10, none, 1, {1, 1, 1, 1, 1, 1}},
      {"at x = w div 2 - 1", 0, 10, none, 0, {0, 0, 0, 0, 0, 0}},
      {"one cell of other ground",
       10,
       10,
       [](MemoriaJogo& m) { ground(m, 11 + 256 * 10, 300); },
       0,
       {1, 1, 1, 1, 1, 0}},
      {"one cell not yet discovered",
       10,
       10,
       [](MemoriaJogo& m) { map::put8(m, map::discovery(kPlayer, 9 + 256 * 9), 1); },
       0,
       {0, 1, 1, 1, 1, 1}},
      // Legacy behaviour: a footprint reaching column 256 runs on into the
      // first column of the next row.
      {"the right edge runs on into the next row (legacy)",
       255,
       10,
       [](MemoriaJogo& m) { ground(m, 0 + 256 * 10, 300); },
       0,
       {1, 1, 0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pointer_screen();
    map::plant_structure_type(m, 2, 3, 2);
    unit(m, 3, kPlayer, 7, 1 + 256 * 1);
    buildable_round(m, c.x, c.y);
    // Has to come after buildable_round, which would otherwise overwrite the one bad cell.
    c.change(m);
    const auto r = ov_core::placement_check::placeable(m, 2, static_cast<u16>(c.x + 256 * c.y), 3);
    ASSERT_TRUE(r) << r.error().display();
    // The verdict comes back twice, as the result and as a byte in the image, and both must agree
    // with the grid, which fits only if no entry is 0.
    EXPECT_EQ(*r, c.fits);
    EXPECT_EQ(map::get8(m, kFits), c.fits);
    EXPECT_EQ(grid(m, 6), c.cells);
  }
  // A type past the table, or a footprint larger than its grid, is refused
  // before anything is written.
  MemoriaJogo m = pointer_screen();
  unit(m, 3, kPlayer, 7, 1 + 256 * 1);
  EXPECT_EQ(ov_core::placement_check::placeable(m, 22, kCell, 3).error(),
            EngineError::unported_callee("BatimentPosable type past the table", 0x42A002));
  // 10 by 9 would need 90 grid entries. It replaces type 2's size, so the type is valid this time
  // and only the footprint is refused.
  map::plant_structure_type(m, 2, 10, 9);
  EXPECT_EQ(ov_core::placement_check::placeable(m, 2, 10 + 256 * 10, 3).error(),
            EngineError::unported_callee("BatimentPosable footprint past its grid", 0x42A002));
  EXPECT_EQ(map::get8(m, kFits), 0);
}

// Mode 3 first checks the selection: without a builder of type 7, or with a full wall list, it
// ends at once. After that the ground decides, and only the release on a fitting place writes
// order 4 with the type and the cell.
TEST(Placement, TheBuilderShowsWhereItFitsAndAClickOrdersIt) {
  struct Case {
    const char* what;
    u32 first_type;  // 0xFF: nothing selected
    u8 armed;
    bool fits;
    u16 queued;  // wall pieces the builder has queued
    Button button;
    Slot order;
    u16 mode;  // afterwards
  };
  const Case cases[] = {
      {"nothing selected", 0xFF, 2, true, 0, Button::Click, kNoOrder, 0},
      {"not a builder", 5, 2, true, 0, Button::Click, kNoOrder, 0},
      {"a place that does not fit", 7, 2, false, 0, Button::Click, kNoOrder, 3},
      {"a place that fits, not clicked", 7, 2, true, 0, Button::Held, kNoOrder, 3},
      {"a place that fits, clicked", 7, 2, true, 0, Button::Click, {4, {2, kCell, 0, 0}}, 0},
      {"a wall piece stays armed", 7, 9, true, 0, Button::Click, {4, {9, kCell, 0, 0}}, 3},
      {"a wall builder with ten pieces queued", 7, 9, true, 10, Button::Click, kNoOrder, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = pointer_screen();
    // Both types cover a single cell, so the ground word written below decides by itself whether
    // the place fits.
    map::plant_structure_type(m, 2, 1, 1);
    map::plant_structure_type(m, 9, 1, 1);
    map::put16(m, kMode, 3);
    map::put8(m, kArmed, c.armed);
    if (c.first_type != 0xFF) {
      unit(m, 3, kPlayer, c.first_type, 1 + 256 * 1);
      // The unit is marked as selected in its own record as well as in the list.
      map::put8(m, map::unit_record(3) + ov_core::unit::kSelected.offset, 1);
      map::put16(m, map::unit_record(3) + ov_core::unit::kQueued.offset, c.queued);
      select(m, {3});
    }
    ground(m, kCell, c.fits ? kBuildable : 0);
    buttons(m, c.button);
    pi::Input record;
    const auto r = point_at(m, kX, kY, record);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(slot(m, kPlayer), c.order);
    EXPECT_EQ(map::get16(m, kMode), c.mode);
    // The armed type is dropped exactly when the mode ends. A wall piece, type 9, keeps both after
    // its order so that the next piece can follow; type 2 is placed once.
    EXPECT_EQ(map::get8(m, kArmed), c.mode == 0 ? 0xFF : c.armed);
  }
}

}  // namespace

}  // namespace pointer_on_map_test
