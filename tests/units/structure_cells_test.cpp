#include "units/structure_cells.hpp"

#include <gtest/gtest.h>

#include <string>

#include "frame/routine_table.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/map_fixture.hpp"
#include "support/results.hpp"
#include "util/error.hpp"
#include "util/result.hpp"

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
  map::put8(m, map::structure_record(index) + ov_core::structure::kStatus.offset, 5);
  map::put8(m, map::structure_record(index) + ov_core::structure::kOwner.offset, owner);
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

// The walk the covering answers follow: every slot in turn, the first
// standing one whose footprint rows hold the cell on unsigned cell numbers.
ov_core::Result<u32> walked(const MemoriaJogo& m, u16 cell) {
  for (u32 s = 0; s < ov_core::memory_map::kStructureSlots; ++s) {
    const u32 record = map::structure_record(s);
    OV_ASSIGN(const u8 status, m.get(record, ov_core::structure::kStatus));
    if (status == 0) continue;
    OV_ASSIGN(const u8 type, m.get(record, ov_core::structure::kType));
    OV_ASSIGN(const u16 origin, m.get(record, ov_core::structure::kCell));
    OV_ASSIGN(const u16 width, m.get(map::structure_type(type), ov_core::structure_type::kWidth));
    OV_ASSIGN(const u16 height, m.get(map::structure_type(type), ov_core::structure_type::kHeight));
    for (u32 row = 0; row < height; ++row) {
      if (u32{cell} - origin - 256u * row < width) return s;
    }
  }
  return u32{0xFFFF};
}

// Overlapping footprints, one running across the right edge, one at the end
// of the cell numbers, types without width or height, a structure whose
// status is 0 and a wide one in a high slot.
MemoriaJogo crowded() {
  auto m = map::game_image();
  map::plant_structure_type(m, 4, 3, 2);
  map::plant_structure_type(m, 7, 0, 2);
  map::plant_structure_type(m, 8, 2, 0);
  map::plant_structure_type(m, 9, 40, 3);
  map::plant_structure_type(m, 10, 1, 300);
  standing(m, 6, 4, 0x040A);
  standing(m, 2, 4, 0x050B);  // overlaps structure 6's lower row
  standing(m, 1, 7, 0x040A);  // no width
  standing(m, 3, 8, 0x0600);  // no height
  standing(m, 9, 4, 0x07FE);  // runs on into row 8
  standing(m, 12, 4, 0xFFFE);
  standing(m, 500, 9, 0x0308);            // under structures 6 and 2
  standing(m, 999, 10, 0x0A10);           // a column past the last row
  map::plant_structure(m, 4, 4, 0x0300);  // status 0
  return m;
}

// The table answers as `covering` and as a walk of every slot would, in
// whatever order the cells are asked, each table read only as far as needed.
TEST(StructureCells, ATableOfCoveringAnswersMatchesAWalkOfEverySlot) {
  const MemoriaJogo m = crowded();
  struct Case {
    u16 cell;
    u32 slot;
  };
  // The high slots first, then the lower ones they overlap.
  const Case cases[] = {{0x0A10, 999},    {0x0321, 500},    {0x040A, 6},      {0x050C, 2},
                        {0x050A, 6},      {0x0800, 9},      {0x0900, 9},      {0x0300, 0xFFFF},
                        {0x0600, 0xFFFF}, {0x0409, 500},    {0x0349, 0xFFFF}, {0xFFFF, 12},
                        {0xFFFD, 0xFFFF}, {0x0000, 0xFFFF}, {0x0510, 500},    {0xFF10, 999}};
  cells::Covering table(m);
  for (const Case c : cases) {
    EXPECT_EQ(ov_test::must(table.at(c.cell)), c.slot) << c.cell;
    EXPECT_EQ(ov_test::must(walked(m, c.cell)), c.slot) << c.cell;
  }
  // Every cell of the rows holding footprints, upwards with one table and
  // downwards with another, and the register routine on its own; with and
  // without the footprint reaching over most rows.
  for (const bool tall : {true, false}) {
    MemoriaJogo image = crowded();
    if (!tall) map::put8(image, map::structure_record(999) + ov_core::structure::kStatus.offset, 0);
    cells::Covering up(image);
    cells::Covering down(image);
    for (u32 i = 0; i < 0x0B00; i += 1) {
      const u16 low = static_cast<u16>(0x0200 + i);
      const u16 high = static_cast<u16>(0xFFFF - i);
      const u32 below = ov_test::must(walked(image, low));
      EXPECT_EQ(ov_test::must(up.at(low)), below) << low << tall;
      EXPECT_EQ(ov_test::must(down.at(high)), ov_test::must(walked(image, high))) << high << tall;
      EXPECT_EQ(ov_test::must(cells::covering(image, regs(0xABCD0000u | low))).eax, below) << low << tall;
    }
  }
}

// A record that cannot be read fails the cells whose walk reaches it, with
// the error of that read, and no other cell, whatever was asked before.
TEST(StructureCells, AnUnreadableRecordFailsTheCellsWhoseWalkReachesIt) {
  struct Case {
    const char* what;
    u32 hole;
    u32 size;
    u8 status;  // of structure 300, of type 9
  };
  const u32 record = map::structure_record(300);
  const Case cases[] = {
      {"status", record + 5, 1, 1},
      {"type", record + 8, 1, 1},
      {"cell", record + 2, 2, 1},
      {"width", map::structure_type(9), 2, 1},
      {"height", map::structure_type(9) + 2, 2, 1},
      {"type of a slot with status 0", record + 8, 1, 0},
      {"height of a type nobody stands on", map::structure_type(9) + 2, 2, 0},
  };
  for (const Case& c : cases) {
    auto m = map::game_image();
    map::plant_structure_type(m, 4, 3, 2);
    map::plant_structure_type(m, 9, 2, 2);
    standing(m, 6, 4, 0x040A);
    standing(m, 700, 4, 0x2020);
    map::plant_structure(m, 300, 9, 0x3030);
    map::put8(m, record + ov_core::structure::kStatus.offset, c.status);
    map::punch_hole(m, c.hole, c.size);
    const std::string error = ov_core::EngineError::undeclared_access(c.hole, c.size).display();
    const std::string beyond = c.status != 0 ? error : "ok";
    cells::Covering table(m);
    EXPECT_EQ(ov_test::must(table.at(0x040B)), 6u) << c.what;
    EXPECT_EQ(ov_test::shown(table.at(0x2021)), beyond) << c.what;
    EXPECT_EQ(ov_test::shown(table.at(0x7777)), beyond) << c.what;
    EXPECT_EQ(ov_test::must(table.at(0x050C)), 6u) << c.what;
    EXPECT_EQ(ov_test::shown(walked(m, 0x2021)), beyond) << c.what;
    EXPECT_EQ(ov_test::shown(cells::covering(m, regs(0x2021))), beyond) << c.what;
    EXPECT_EQ(ov_test::must(cells::covering(m, regs(0x050C))).eax, 6u) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(ov_test::must(table.at(0x2021)), 700u) << c.what;
    }
  }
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
  map::put8(m, map::structure_record(5) + ov_core::structure::kStatus.offset, 0);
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
    map::put8(m, record + ov_core::structure::kDoorFrame.offset, c.frame);
    map::put8(m, record + ov_core::structure::kDoorDirection.offset, c.direction);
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
