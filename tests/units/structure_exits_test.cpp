/*
 * Checks where units leave a structure: the exit position computed from its type, size and origin,
 * the free cell searched for around it, and the exit cell written to its record. Each test builds
 * a new game image, plants a structure in slot 7 and, where terrain matters, closes the collision
 * map except for a few cells. A cell number holds the row in its upper byte and the column in its
 * lower, so 0x1213 is one column right of 0x1212 and 0x1112 one row above it. Register variants
 * are also checked for the upper half of eax, which can come from other registers or the stack.
 */
#include "units/structure_exits.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

#include "frame/routine_table.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/map_fixture.hpp"

namespace structure_exits_test {

namespace {

using ov_core::EngineError;
using ov_core::Result;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;
namespace exits = ov_core::structure_exits;
namespace fx = ov_test::map;

// All cells closed to ground units but `open`.
void only_open(MemoriaJogo& m, std::initializer_list<u32> open) {
  // Closing comes first, since it covers all 65536 cells and would wipe the open ones. A second
  // call on the same image therefore replaces the open set instead of adding to it.
  for (u32 c = 0; c < 0x10000; c += 0x100) {
    for (u32 x = 0; x < 0x100; ++x) fx::put8(m, fx::kCollisionMap + c + x, 1);
  }
  for (const u32 c : open) fx::put8(m, fx::kCollisionMap + c, 0);
}

// The structure index goes in eax; esi and edi are the words whose upper halves can show up in a
// position. The default esp is a usable stack, while 0 stands for having no frame to read.
Registers structure_regs(u32 s, u32 esi = 0, u32 edi = 0, u32 esp = 0x4F0000) {
  Registers r;
  r.eax = s;
  r.esi = esi;
  r.edi = edi;
  r.esp = esp;
  return r;
}

TEST(ExitPosition, ByTypeAndMode) {
  struct Case {
    const char* what;
    u8 type;
    u32 width, height, origin;
    u32 esi, edi;
    u32 position;
  };
  // Mode 1 gives cell 0x1010 + 0x0103 = 0x1113 under esi's upper half 0xABCD; esi's lower half
  // 0x1234 leaves no trace. Mode 2 goes one row up, 0x0505 - 0x0100 = 0x0405, under edi's 0x0007.
  // Mode 3 lands two rows above the origin, 0x2020 - 0x0200 = 0x1E20, with the upper half filled
  // with ones.
  const Case cases[] = {
      {"mode 0", 2, 5, 4, 0x1010, 0xAAAA0000, 0xBBBB0000, 0x1212},
      {"mode 1: word 4's upper half", 0, 5, 4, 0x1010, 0xABCD1234, 0, 0xABCD1113},
      {"mode 2: word 5's upper half", 1, 2, 2, 0x0505, 0xFFFF0000, 0x00070009, 0x00070405},
      {"mode 3: height - 4 below zero", 8, 6, 3, 0x2020, 0, 0, 0xFFFF1E20},
      {"mode 4: width - 1", 18, 3, 3, 0x3030, 0, 0, 0x3032},
      {"type 9 has no exit", 9, 5, 4, 0x1010, 0, 0, 0},
      {"type 12 has no exit", 12, 5, 4, 0x1010, 0, 0, 0},
      {"type 17 has no exit", 17, 5, 4, 0x1010, 0, 0, 0},
      {"a type past the table has no exit", 22, 5, 4, 0x1010, 0, 0, 0},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = fx::game_image();
    // Type 22 has no entry to plant, so its size is left out and the position must come back as 0.
    if (k.type < 22) fx::plant_structure_type(m, k.type, k.width, k.height);
    fx::plant_structure(m, 7, k.type, k.origin);
    // Only the low 16 bits of eax select the structure: 0xFFFF0007 still means slot 7.
    const Result<u32> p = exits::position(m, structure_regs(0xFFFF0007, k.esi, k.edi));
    ASSERT_TRUE(p.has_value()) << k.what;
    EXPECT_EQ(*p, k.position) << k.what;
    auto r = exits::position_registers(m, structure_regs(7, k.esi, k.edi));
    ASSERT_TRUE(r.has_value()) << k.what;
    EXPECT_EQ(r->eax, k.position) << k.what;
    EXPECT_EQ(r->esp, 0x4F0000u) << k.what;
  }
}

// Neighbours are tried row by row from the top, and the first free one ends the search. With
// 0x1311 and 0x1213 open, 0x1213 wins because row 0x12 comes before row 0x13, although 0x1311 has
// the lower column.
TEST(ExitCell, FirstFreeNeighbourOfTheExitPosition) {
  // Type 2, 5 × 4 at 0x1010: exit position 0x1212.
  struct Case {
    const char* what;
    std::initializer_list<u32> open;
    u16 cell;
  };
  const Case cases[] = {
      {"nothing free: the position itself", {}, 0x1212},
      {"row above first", {0x1213, 0x1113}, 0x1113},
      {"then the position's own row", {0x1311, 0x1213}, 0x1213},
      {"the position is never its own neighbour", {0x1212, 0x1313}, 0x1313},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = fx::game_image();
    fx::plant_structure_type(m, 2, 5, 4);
    fx::plant_structure(m, 7, 2, 0x1010);
    only_open(m, k.open);
    const Result<u16> c = exits::exit_cell(m, 7);
    ASSERT_TRUE(c.has_value()) << k.what;
    EXPECT_EQ(*c, k.cell) << k.what;
  }
}

TEST(ExitCell, TypesWithoutExitAndRefusals) {
  MemoriaJogo m = fx::game_image();
  // A type without an exit is a successful answer of cell 0, not an error, so callers have to tell
  // the two apart.
  for (const u8 type : {u8{9}, u8{12}, u8{17}}) {
    fx::plant_structure(m, 7, type, 0x1010);
    const Result<u16> c = exits::exit_cell(m, 7);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, 0) << int{type};
  }
  // The same type that gives position 0 is refused here, so the two routines differ on types past
  // the table.
  fx::plant_structure(m, 7, 22, 0x1010);
  const Result<u16> bad_type = exits::exit_cell(m, 7);
  ASSERT_FALSE(bad_type.has_value());
  EXPECT_EQ(bad_type.error(), EngineError::unported_callee("RechercheDecalageSortie", 0x41D23D));
  // Index 0xFFFF (no structure) is not read from past the table.
  const Result<u16> nobody = exits::exit_cell(m, 0xFFFF);
  ASSERT_FALSE(nobody.has_value());
  EXPECT_EQ(nobody.error(), EngineError::unported_callee("RechercheDecalageSortie structure index", 0x41D23D));
}

TEST(RechercheDecalageSortie, OnARegisterRecord) {
  struct Case {
    const char* what;
    std::initializer_list<u32> open;
    u32 esp;
    u32 eax;
  };
  // The first case runs with esp 0 because an unshifted position needs nothing from the stack. In
  // the last, one row up counts as 0xFF00 below the residue 5: 0x1212 + 0x0005FF00 - 1 =
  // 0x00061111, so the 5 becomes 6.
  const Case cases[] = {
      {"the position itself", {}, 0, 0x1212},
      {"shifted right: upper half from the caller's frame", {0x1213}, 0x4F0000, 0x00051213},
      // Legacy behaviour: a shift one row up carries into the upper half.
      {"shifted up: the row difference carries", {0x1111}, 0x4F0000, 0x00061111},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = fx::game_image();
    fx::plant_structure_type(m, 2, 5, 4);
    fx::plant_structure(m, 7, 2, 0x1010);
    only_open(m, k.open);
    // This word, 30 bytes below esp, is the residue that ends up in the upper half of a shifted
    // answer.
    fx::put16(m, 0x4F0000 - 30, 5);
    auto r = exits::exit_cell_registers(m, structure_regs(0xAB0007, 0, 0, k.esp));
    ASSERT_TRUE(r.has_value()) << k.what << ": " << r.error().display();
    EXPECT_EQ(r->eax, k.eax) << k.what;
  }
  MemoriaJogo m = fx::game_image();
  fx::plant_structure_type(m, 2, 5, 4);
  fx::plant_structure(m, 7, 2, 0x1010);
  only_open(m, {0x1213});
  // A shift with esp 0 has no residue to read, so the call must fail rather than invent an upper
  // half.
  auto r = exits::exit_cell_registers(m, structure_regs(7, 0, 0, 0));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("RechercheDecalageSortie stack residue", 0x41D2A6));
}

// Unlike the search above, this one does not stop at a free neighbour: later ones overwrite
// earlier ones. With 0x1010, 0x1110 and 0x1211 open, the lowest row is visited last and 0x1211
// remains.
TEST(StoreExitCell, TheLastFreeNeighbourOfTheDefaultExitStays) {
  // Type 2, 5 × 4 at 0x1010: default exit cell 0x1111.
  struct Case {
    const char* what;
    std::initializer_list<u32> open;
    u16 stored;
  };
  const Case cases[] = {
      {"no free neighbour keeps the default", {}, 0x1111},
      {"the bottom right wins whenever it is free", {0x1010, 0x1112, 0x1212}, 0x1212},
      {"otherwise the latest in the order", {0x1010, 0x1211, 0x1110}, 0x1211},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = fx::game_image();
    fx::plant_structure_type(m, 2, 5, 4);
    fx::plant_structure(m, 7, 2, 0x1010);
    only_open(m, k.open);
    const Result<u16> e = exits::store_exit_cell(m, 7);
    ASSERT_TRUE(e.has_value()) << k.what;
    // The returned cell is the default even when another was stored; the chosen one is found only
    // in the record's order parameter.
    EXPECT_EQ(*e, 0x1111) << k.what;
    EXPECT_EQ(fx::get16(m, fx::structure_record(7) + ov_core::structure::kOrderParameter.offset), k.stored) << k.what;
  }
}

TEST(StoreExitCell, EdgesAreJudgedFromTheFootprintCentreLegacyBehaviour) {
  // A 3 × 4 structure at column 0: the default exit cell (255, 16) lies across
  // the row end, and its right-hand neighbour is the first cell of row 17.
  MemoriaJogo m = fx::game_image();
  // The default exit lies one row down and one column left of the origin: 0x1000 + 0x0100 - 1 =
  // 0x10FF. Adding one column to that gives 0x1100, the only open cell.
  fx::plant_structure_type(m, 2, 3, 4);
  fx::plant_structure(m, 7, 2, 0x1000);
  only_open(m, {0x1100});
  const Result<u16> e = exits::store_exit_cell(m, 7);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(*e, 0x10FF);
  EXPECT_EQ(fx::get16(m, fx::structure_record(7) + ov_core::structure::kOrderParameter.offset), 0x1100);
}

TEST(ExitSearch, CandidatesAndLargeUnits) {
  // Type 2, 5 × 4 at 0x1010: default exit cell 0x1111. A footprint index below
  // zero reads as solid (its upper byte is set), so the rows above the exit cell
  // are taken as soon as their terrain is free.
  struct Case {
    const char* what;
    u8 unit_type;
    std::initializer_list<u32> open;
    bool refusal;
    u16 cell;
  };
  // For type 12, 0x0F10 qualifies because 0x0E0F, 0x0E10 and 0x0F0F are open too. The earlier
  // 0x0F0F fails, as its block would need the closed 0x0E0E and 0x0F0E.
  const Case cases[] = {
      {"a small unit takes the first free candidate", 5, {0x0F10, 0x0F0F}, true, 0x0F0F},
      {"a type-12 unit needs the 2 x 2 block ending at it", 12, {0x0F10, 0x0F0F, 0x0E0F, 0x0E10, 0x0F11}, true, 0x0F10},
      {"nothing free: refusal", 5, {}, true, 0xFFFF},
      {"nothing free: the default exit cell", 5, {}, false, 0x1111},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = fx::game_image();
    fx::plant_structure_type(m, 2, 5, 4);
    fx::plant_structure(m, 7, 2, 0x1010);
    fx::put32(m, ov_core::memory_map::kUnitTablePtr, fx::kUnits);
    fx::put8(m, fx::unit_record(3) + ov_core::unit::kType.offset, k.unit_type);
    only_open(m, k.open);
    // The flag picks the routine: with nothing free, tent_exit answers 0xFFFF as a successful
    // result, while hangar_exit falls back to the default exit cell.
    const Result<u16> c = k.refusal ? exits::tent_exit(m, 7, 3) : exits::hangar_exit(m, 7, 3);
    ASSERT_TRUE(c.has_value()) << k.what << ": " << c.error().display();
    EXPECT_EQ(*c, k.cell) << k.what;
  }
}

TEST(ExitRows, ThePositionAndTheExitCellAreAnsweredByTheirNamesOnly) {
  for (const char* name : {"CalculPosition", "RechercheDecalageSortie"}) {
    EXPECT_NE(ov_core::frame::find_row(exits::register_routines(), name), nullptr) << name;
  }
  // Lookup is exact and case-sensitive, so the lower-case spelling and the empty name must find no
  // row.
  for (const char* name : {"MiniMapSetPos", "calculposition", "BatimentDecouvre", ""}) {
    EXPECT_EQ(ov_core::frame::find_row(exits::register_routines(), name), nullptr) << name;
  }
}

}  // namespace

}  // namespace structure_exits_test
