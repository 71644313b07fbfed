/*
 * Checks what hovering over a map cell gives: whether the cell is a field, which text is published
 * and how long it has been held, and how a cell the local player has not discovered is routed.
 * field_hover::lookup finds the text for a cell, and publish stores a text with its dwell count,
 * so repeated publish calls on one image build on each other. hover_undiscovered::route returns
 * whether it dealt with the cell, may set the cursor, and answers with an error for orders and
 * drags it does not carry out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "input/field_cells.hpp"
#include "input/field_hover.hpp"
#include "input/hover_undiscovered.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"
#include "support/input_fixture.hpp"

namespace hover_text_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace fx = ov_test::map;
namespace in = ov_test::input;
namespace hover = ov_core::field_hover;
namespace undiscovered = ov_core::hover_undiscovered;

constexpr u32 kCell = 0x0203;

TEST(FieldCells, FieldCodesAreTwentyNineToFiftyTwo) {
  MemoriaJogo m = in::screen_image();
  // The codes sit on both sides of each bound: 28 and 53 are out, 29 and 52 are in.
  for (const auto& [code, field] : std::vector<std::pair<u8, bool>>{
           {0, false}, {28, false}, {29, true}, {40, true}, {52, true}, {53, false}, {66, false}}) {
    fx::put8(m, fx::kClassMap + kCell, code);
    EXPECT_EQ(*ov_core::field_cells::is_field(m, kCell), field) << int(code);
    // The routine by its legacy name takes the cell from the low half of eax.
    ov_core::state::Registers r;
    r.eax = 0xABCD0000u | kCell;
    r.ebx = 7;
    // The stack pointer must come back 4 higher, as after a return that pops its address, and ebx
    // must be kept.
    r.esp = 0x1000;
    const ov_core::frame::RegisterRow* row =
        ov_core::frame::find_row(ov_core::field_cells::register_routines(), "TerrainEstGC");
    ASSERT_NE(row, nullptr);
    const auto out = row->routine(m, r);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->eax, field ? 1u : 0u);
    EXPECT_EQ(out->esp, 0x1004u);
    EXPECT_EQ(out->ebx, 7u);
    const auto text = hover::lookup(m, kCell);
    ASSERT_TRUE(text);
    // A cell that is not a field gives text 0 and not an error; a field gives text 44.
    EXPECT_EQ(*text, (hover::Lookup{field, field ? in::text_address(44) : 0}));
  }
}

// An unreadable class cell must surface as an error, not pass for a cell without a field.
TEST(FieldCells, MissingObjectMapIsAMemoryError) {
  MemoriaJogo m = in::screen_image();
  fx::punch_hole(m, fx::kClassMap + kCell, 1);
  const auto r = hover::lookup(m, kCell);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), EngineError::Kind::UndeclaredAccess);
}

TEST(HoverPublish, DwellCountsUpForTheSameTextAndRestartsForANewOne) {
  MemoriaJogo m = in::screen_image();
  fx::put16(m, ov_core::memory_map::kDwellLimit, 3);
  const u32 a = in::text_address(44);
  const u32 b = in::text_address(91);
  struct Step {
    u32 text, value, delay;
    u16 count;
  };
  // A new text waits (delay bit 0) or shows at once; the same text counts up
  // to the limit and stays there.
  const Step steps[] = {{a, 0xFFFF, 1, 1},  {a, 0xFFFF, 1, 2}, {a, 0xFFFF, 0, 3}, {a, 0xFFFF, 1, 3},
                        {b, 0x12345, 0, 3}, {a, 0, 2, 3},      {0, 0xFFFF, 1, 1}};
  for (const Step& s : steps) {
    ASSERT_TRUE(hover::publish(m, s.text, s.value, s.delay));
    EXPECT_EQ(fx::get32(m, ov_core::memory_map::kHoverText), s.text);
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kDwellCount), s.count);
    // The value is stored in 16 bits, so 0x12345 reads back as 0x2345.
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kHoverValue), s.value & 0xFFFF);
  }
}

// The undiscovered-cell routing.
struct RouteCase {
  const char* what;
  bool discovered;
  u16 mode;
  u8 spell;
  bool selection;
  bool click;
  bool dragging;
  bool handled;
  u16 shape;  // 0: cursor untouched
  u32 frame;
};

TEST(UndiscoveredHover, RoutesByModeSpellAndSelection) {
  const RouteCase cases[] = {
      {"discovered cell", true, 0, 1, true, false, false, false, 0, 0},
      {"no spell chosen", false, 0, 0, true, false, false, false, 0, 0},
      {"spell cast mode", false, 5, 1, true, false, false, false, 0, 0},
      {"nova mode", false, 13, 1, true, false, false, false, 0, 0},
      {"no selection", false, 0, 1, false, false, false, true, 0, 0},
      {"selection, normal mode", false, 0, 1, true, false, false, true, 7669, 0x2D & 7},
      {"selection, group mode", false, 12, 1, true, false, false, true, 7694, 0},
      {"drag without a held button", false, 0, 1, false, false, true, true, 0, 0},
  };
  for (const RouteCase& c : cases) {
    MemoriaJogo m = in::screen_image();
    // Bit 0x10 set means not yet discovered; 0 means discovered.
    fx::put8(m, fx::discovery(0, kCell), c.discovered ? 0 : 0x10);
    fx::put16(m, ov_core::memory_map::kInputMode, c.mode);
    fx::put8(m, ov_core::memory_map::kChosenSpell, c.spell);
    if (c.selection) fx::put16(m, ov_core::memory_map::kSelectionLists, 2);
    fx::put8(m, ov_core::memory_map::kBoxSelection, c.dragging ? 1 : 0);
    // The normal-mode cursor frame is the low three bits of this counter: 0x2D & 7 = 5.
    fx::put32(m, ov_core::memory_map::kFrameCounter2, 0x2D);
    // Shape 1 and frame 99 are markers that no case expects route to write, so finding them again
    // shows the cursor was left alone.
    fx::put16(m, ov_core::memory_map::kCursorShape, 1);
    fx::put32(m, ov_core::memory_map::kCursorFrame, 99);
    const auto r = undiscovered::route(m, kCell, 0);
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(*r, c.handled) << c.what;
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kCursorShape), c.shape == 0 ? 1 : c.shape) << c.what;
    EXPECT_EQ(fx::get32(m, ov_core::memory_map::kCursorFrame), c.shape == 0 ? 99 : c.frame) << c.what;
  }
}

TEST(UndiscoveredHover, OrdersAndDragsOverTheCellAreNotReproduced) {
  {
    MemoriaJogo m = in::screen_image();
    fx::put8(m, ov_core::memory_map::kChosenSpell, 1);
    fx::put16(m, ov_core::memory_map::kSelectionLists, 1);
    fx::put8(m, ov_core::memory_map::kLeftDown, 1);
    fx::put8(m, ov_core::memory_map::kLeftReleased, 1);
    const auto r = undiscovered::route(m, kCell, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::unported_callee("InputGame undiscovered order EnvoieOrdre", 0x45ECD4));
  }
  {
    MemoriaJogo m = in::screen_image();
    fx::put8(m, ov_core::memory_map::kChosenSpell, 1);
    // The same drag without the button held is handled in the table above; the held button turns
    // it into this error.
    fx::put8(m, ov_core::memory_map::kBoxSelection, 1);
    fx::put8(m, ov_core::memory_map::kLeftDown, 1);
    const auto r = undiscovered::route(m, kCell, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::unported_callee("InputGame undiscovered drag continuation", 0x42B86E));
  }
}

TEST(UndiscoveredHover, DiscoveryIsTheLocalPlayersEvenForAnotherPlayer) {
  MemoriaJogo m = in::screen_image();
  fx::put8(m, ov_core::memory_map::kLocalPlayer, 1);
  fx::put8(m, ov_core::memory_map::kChosenSpell, 1);
  fx::put8(m, fx::discovery(0, kCell), 0);     // player 0 has seen it ...
  fx::put8(m, fx::discovery(1, kCell), 0x10);  // ... the local player 1 has not
  EXPECT_TRUE(*undiscovered::route(m, kCell, 0));
  // Player 0's byte stays 0 throughout, so the change of result comes from the local player's byte
  // alone, although the call passes 0.
  fx::put8(m, fx::discovery(1, kCell), 0);
  EXPECT_FALSE(*undiscovered::route(m, kCell, 0));
}

}  // namespace

}  // namespace hover_text_test
