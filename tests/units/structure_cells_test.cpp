#include "units/structure_cells.hpp"

#include <gtest/gtest.h>

#include "frame/routine_table.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "support/map_fixture.hpp"
#include "support/results.hpp"

namespace structure_cells_test {

namespace {

namespace cells = ov_core::structure_cells;
namespace map = ov_test::map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;

Registers regs(u32 eax, u32 edx = 0, u32 ecx = 0, u32 ebx = 0) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = ebx;
  r.ecx = ecx;
  r.esi = 0x44;
  r.esp = 0x520100;
  return r;
}

void solid(MemoriaJogo& m, u32 type, u32 width, u32 height, std::initializer_list<u32> tiles) {
  map::plant_structure_type(m, type, width, height);
  for (const u32 t : tiles) map::put8(m, ov_core::memory_map::kStructureFootprints[type] + t, 1);
}

void standing(MemoriaJogo& m, u32 index, u32 type, u32 origin, u8 owner = 0) {
  map::plant_structure(m, index, type, origin);
  map::put8(m, map::structure_record(index) + 5, 5);
  map::put8(m, map::structure_record(index) + 4, owner);
}

// Footprints are 3 x 2 from (10, 4): rows at 0x40A..0x40C and 0x50A..0x50C.
TEST(StructureCells, TheStructureOnACellIsTheLowestWhoseFootprintHoldsIt) {
  auto m = map::game_image();
  map::plant_structure_type(m, 4, 3, 2);
  standing(m, 6, 4, 0x040A);
  standing(m, 2, 4, 0x050B);  // overlaps structure 6's lower row
  map::plant_structure_type(m, 7, 0, 2);
  standing(m, 1, 7, 0x040A);  // a type without width covers nothing
  struct Case {
    u16 cell;
    u32 eax;
  };
  for (const Case c : {Case{0x040A, 6}, Case{0x050C, 2}, Case{0x050A, 6}, Case{0x040D, 0xFFFF}, Case{0x060D, 2},
                       Case{0x0409, 0xFFFF}}) {
    EXPECT_EQ(ov_test::must(cells::covering(m, regs(c.cell))).eax, c.eax) << c.cell;
  }
}

// The rows are compared on cell numbers: a footprint at the map's right edge
// runs on into the next row's first cells.
TEST(StructureCells, AFootprintRunsOnAcrossTheRightEdgeLegacyBehaviour) {
  auto m = map::game_image();
  map::plant_structure_type(m, 4, 3, 2);
  standing(m, 9, 4, 0x07FE);
  EXPECT_EQ(ov_test::must(cells::covering(m, regs(0x0800))).eax, 9u);
  EXPECT_EQ(ov_test::must(cells::covering(m, regs(0x0900))).eax, 9u);
}

TEST(StructureCells, AStructuresCellCarriesABitOfItsIndexAboveItLegacyBehaviour) {
  auto m = map::game_image();
  standing(m, 1, 4, 0x1234);
  standing(m, 950, 4, 0x0102);
  EXPECT_EQ(ov_test::must(cells::origin_cell(m, regs(1))).eax, 0x1234u);
  EXPECT_EQ(ov_test::must(cells::origin_cell(m, regs(950))).eax, 0x10102u);  // 950 × 69 = 0x1000E
  EXPECT_EQ(ov_test::shown(cells::origin_cell(m, regs(1000))), "GetCaseIndiceBatiment index at 0x41aac4");
}

// A 2 x 2 type whose top-left tile is open: from (9, 4) the first solid
// neighbour, rows first, is (10, 5)... unless (10, 4) is solid.
TEST(StructureCells, TheAdjacentCellIsTheFirstSolidNeighbourRowsFirst) {
  auto m = map::game_image();
  solid(m, 5, 2, 2, {1, 2, 3});
  standing(m, 3, 5, 0x040A);
  const u32 esp = 0x520100;
  map::put16(m, esp - 26, 0x12);
  map::put16(m, esp - 34, 0x34);
  // From (9, 4): (10, 3) no, (10, 4) open tile, (10, 5) solid: dy = +1, dx = +1.
  auto r = ov_test::must(cells::solid_beside(m, regs(3, 0, 0x0409)));
  EXPECT_EQ(r.eax & 0xFFFF, 0x050Au);
  EXPECT_EQ(r.eax, (0x0409u + 0x100u + 1u + 0x12000000u + 0x340000u));
  // From (12, 3): (11, 2) .. (11, 4): (11, 4) is tile 1, dy = +1, dx = -1.
  r = ov_test::must(cells::solid_beside(m, regs(3, 0, 0x030C)));
  EXPECT_EQ(r.eax & 0xFFFF, 0x040Bu);
  // Far away: none.
  EXPECT_EQ(ov_test::must(cells::solid_beside(m, regs(3, 0, 0x2020))).eax, 0xFFFFu);
  // Found, but no stack to take the upper half from.
  auto no_stack = regs(3, 0, 0x0409);
  no_stack.esp = 0;
  EXPECT_EQ(ov_test::shown(cells::solid_beside(m, no_stack)), "BatimentGetCaseAdjacent stack residue at 0x423997");
  EXPECT_EQ(ov_test::shown(cells::solid_beside(m, regs(1000, 0, 0x0409))), "BatimentGetCaseAdjacent index at 0x423a6b");
}

TEST(StructureCells, ABuildersPlaceComesFromTheTypesOffset) {
  auto m = map::game_image();
  struct Case {
    u32 eax;
    u32 out;
  };
  for (const Case c : {Case{0, 0x201}, Case{0xFFFFFF01, 0x300}, Case{17, 0x001}, Case{21, 0x100}, Case{22, 0}}) {
    EXPECT_EQ(ov_test::must(cells::builder_offset(m, regs(c.eax))).eax, c.out) << c.eax;
  }
}

TEST(StructureCells, ACaveIsPreferredToANearerSanctuary) {
  auto m = map::game_image();
  solid(m, 2, 1, 1, {0});
  solid(m, 3, 1, 1, {0});
  standing(m, 4, 2, 0x0506, 1);  // sanctuary beside the cell
  standing(m, 5, 3, 0xF0F0, 1);  // cave across the map
  standing(m, 6, 3, 0x0505, 2);  // another player's cave
  const Registers r = ov_test::must(cells::nearest_cave(m, regs(0x0505, 0, 1)));
  EXPECT_EQ(r.eax, 5u);
  EXPECT_EQ(r.ecx, 1000u);
  // Without caves, the nearest sanctuary; ties keep the lower index.
  map::put8(m, map::structure_record(5) + 5, 0);
  standing(m, 7, 2, 0x0504, 1);
  standing(m, 8, 2, 0x0406, 1);
  EXPECT_EQ(ov_test::must(cells::nearest_cave(m, regs(0x0505, 0, 1))).eax, 4u);
  EXPECT_EQ(ov_test::must(cells::nearest_cave(m, regs(0x0505, 0, 3))).eax, 0xFFFFu);
}

TEST(StructureCells, APipeIsAnExitWhileItsDoorOpensAtFrame15) {
  auto m = map::game_image();
  const u32 record = map::structure_record(40);
  struct Case {
    u8 frame;
    u8 direction;
    u32 flag;
  };
  for (const Case c : {Case{15, 1, 1}, Case{15, 0, 0}, Case{7, 1, 0}, Case{14, 9, 0}}) {
    map::put8(m, record + 118, c.frame);
    map::put8(m, record + 117, c.direction);
    const Registers r = ov_test::must(cells::pipe_open(m, regs(40)));
    EXPECT_EQ(r.eax, (record & 0x5FFF00u) + c.flag);
    EXPECT_EQ(r.esp, 0x520104u);  // raised as the small queries raise it
  }
  EXPECT_EQ(ov_test::shown(cells::pipe_open(m, regs(1000))), "TuyauEstSortie invalid structure at 0x420c7c");
}

TEST(StructureCells, AnsweredByTheirNamesOnly) {
  for (const char* name :
       {"ChercheCaseBatiment", "GetCaseIndiceBatiment", "BatimentGetCaseAdjacent", "BatimentGetDecalageConstruction",
        "ChercheBatimentProximiteCaveOuSanctuaire", "TuyauEstSortie"}) {
    EXPECT_NE(ov_core::frame::find_row(cells::register_routines(), name), nullptr) << name;
  }
  for (const char* name : {"EnginEstVivan", "enginEstVivant", "BagPrend", "iagVilleSendMessage", "VoixOffAsk", ""}) {
    EXPECT_EQ(ov_core::frame::find_row(cells::register_routines(), name), nullptr) << name;
  }
}

}  // namespace

}  // namespace structure_cells_test
