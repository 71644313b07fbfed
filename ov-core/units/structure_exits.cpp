/*
 * Works out the cell where a unit leaves a structure, from the structure's origin, type and
 * footprint size. There are two starting points: position applies a row of the per-type table
 * kExits, and exit_cell then prefers a free neighbour of that cell; exit_frame uses one formula
 * for the types it accepts, and store_exit_cell and exit_search look around its result. Structure
 * indices are checked in structure_at before a record is read. The register forms at the end also
 * rebuild the upper half of eax.
 */
#include "units/structure_exits.hpp"

#include <array>
#include <optional>

#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::structure_exits {

namespace {

namespace mm = memory_map;

constexpr u32 kExitStackAddress = 0x41D2A6;  // a shifted exit cell whose caller gave no frame

constexpr u32 kExitStackWord = 30;  // the caller's word below esp that gives a shifted exit its upper half
constexpr u8 kBlocked = 0x01;       // collision bit of cells closed to ground units

// How a structure type's exit position is found.
struct ExitRow {
  // When false, position and exit_cell answer 0 and the other columns are not used.
  bool has_exit;
  i32 x_back;
  i32 y_back;
  // In the rows with an exit, these values equal the builder offsets in kConstructionOffsets of
  // structure_cells.cpp, so a change to either table should be weighed against the other.
  i32 cell_back;
  i32 cell_forward;
  u8 mode;  // the upper half: 0 none, 1 word 4, 2 word 5, 3 height − 4, 4 width − 1
};

constexpr std::array<ExitRow, structure_type::kTypes> kExits = {{
    {true, 3, 2, 0x201, 0x102, 1},  // 0
    {true, 1, 1, 0x300, 0xFF, 2},   // 1
    {true, 4, 2, 0x101, 0x102, 0},  // 2
    {true, 4, 2, 0x202, 0x102, 0},  // 3
    {true, 4, 2, 0x100, 0x102, 0},  // 4
    {true, 1, 0, 0x202, 0x102, 0},  // 5
    {true, 4, 2, 0x100, 0x102, 0},  // 6
    {true, 4, 1, 0x300, 0x102, 0},  // 7
    {true, 6, 4, 0x202, 0x102, 3},  // 8
    {false, 0, 0, 0, 0, 0},         // 9
    {true, 3, 2, 0, 0x102, 1},      // 10
    {true, 3, 2, 0, 0x102, 1},      // 11
    {false, 0, 0, 0, 0, 0},         // 12
    {true, 4, 1, 0x200, 0x102, 0},  // 13
    {true, 6, 4, 0x300, 0x102, 0},  // 14
    {true, 4, 1, 0x100, 0x102, 0},  // 15
    {true, 4, 2, 0x100, 0x102, 0},  // 16
    {false, 0, 0, 0, 0, 0},         // 17
    {true, 1, 1, 0x201, 0x001, 4},  // 18
    {true, 4, 2, 0x100, 0x102, 0},  // 19
    {true, 4, 1, 0x100, 0x102, 0},  // 20
    {true, 4, 2, 0x100, 0x102, 0},  // 21
}};

struct Structure {
  u32 record = 0;
  u16 origin = 0;
  u8 owner = 0;
  u8 type = 0;
};

// A structure of the table; indices past it (0xFFFF: none) are refused rather
// than read from whatever follows the table.
Result<Structure> structure_at(const MemoriaJogo& m, u32 s, std::string_view text, u32 address) {
  // Only the low half is the index, so a register with leftovers in its upper half is accepted.
  if ((s & 0xFFFFu) >= mm::kStructureSlots) return unported(text, address);
  OV_ASSIGN(const u32 r, mm::structure_record(s & 0xFFFFu));
  OV_ASSIGN(const u16 origin, m.get(r, structure::kCell));
  OV_ASSIGN(const u8 owner, m.get(r, structure::kOwner));
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  return Structure{r, origin, owner, type};
}

struct Size {
  u16 width = 0;
  u16 height = 0;
};

// The footprint size of a type 0 to 21 (the caller checks the type).
Result<Size> size_of(const MemoriaJogo& m, u8 type) {
  const u32 t = mm::kStructureTypes + structure_type::kSize * type;
  OV_ASSIGN(const u16 w, m.get(t, structure_type::kWidth));
  OV_ASSIGN(const u16 h, m.get(t, structure_type::kHeight));
  return Size{w, h};
}

// The caller passes the map's address, read once from kCollisionMap. The map holds one byte per
// cell, and bits other than kBlocked do not count here.
Result<bool> free_cell(const MemoriaJogo& m, u32 collisions, u16 cell) {
  OV_ASSIGN(const u8 b, m.u8(collisions + cell));
  return (b & kBlocked) == 0;
}

// The default exit cell and the footprint centre (as a cell) of a structure.
struct ExitFrame {
  Structure structure;
  Size size;
  u16 exit = 0;
  i32 xc = 0;
  i32 yc = 0;
};

// For a footprint 6 wide and 5 high at 0x2020, the exit is 0x2020 + 2 + 0x200 = 0x2222 and the
// centre is 0x2020 + 3 + 0x200 = 0x2223, split into xc 0x23 and yc 0x22. The centre serves only
// for the map edge tests of the searches.
Result<ExitFrame> exit_frame(const MemoriaJogo& m, u32 s) {
  OV_ASSIGN(const Structure st, structure_at(m, s, "Exit cell structure index", kExitCellAddress));
  if (st.type >= structure_type::kTypes) return unported("Exit cell structure type", kExitCellAddress);
  OV_ASSIGN(const Size size, size_of(m, st.type));
  const u16 e = static_cast<u16>(st.origin + size.width - 4u + 256u * (size.height - 3u));
  const u16 centre = static_cast<u16>(st.origin + size.width / 2u + 256u * (size.height / 2u));
  return ExitFrame{st, size, e, centre & 0xFF, centre >> 8};
}

}  // namespace

Result<u32> position(const MemoriaJogo& m, const Registers& regs) {
  OV_ASSIGN(const Structure st, structure_at(m, regs.eax, "CalculPosition structure index", kPositionAddress));
  // An unknown type gives 0 here, the same as a type without an exit, while exit_cell refuses it.
  if (st.type >= structure_type::kTypes || !kExits[st.type].has_exit) return 0u;
  const ExitRow& row = kExits[st.type];
  OV_ASSIGN(const Size size, size_of(m, st.type));
  u32 upper = 0;
  switch (row.mode) {
    case 1:
      upper = regs.esi;
      break;
    case 2:
      upper = regs.edi;
      break;
    case 3:
      // Only bits 16 and up are kept below, so this adds nothing unless the subtraction wraps: a
      // height of 3 gives 0xFFFFFFFF and so an upper half of 0xFFFF.
      upper = u32{size.height} - 4u;
      break;
    case 4:
      upper = u32{size.width} - 1u;
      break;
    default:
      break;
  }
  // For type 2 with a footprint 5 wide and 4 high at 0x1010, the sum is 0x1010 + 5 − 4 − 0x101 +
  // 0x102 + 256 × (4 − 2) = 0x1212. The arithmetic is on 32 unsigned bits, so a carry out of the
  // cell part goes into the upper half.
  return u32{st.origin} + size.width - static_cast<u32>(row.x_back) - static_cast<u32>(row.cell_back) +
         static_cast<u32>(row.cell_forward) + 256u * (u32{size.height} - static_cast<u32>(row.y_back)) +
         (upper & 0xFFFF0000u);
}

Result<u16> exit_cell(const MemoriaJogo& m, u32 s) {
  OV_ASSIGN(const Structure st, structure_at(m, s, "RechercheDecalageSortie structure index", kExitCellAddress));
  if (st.type >= structure_type::kTypes) return unported("RechercheDecalageSortie", kExitCellAddress);
  if (!kExits[st.type].has_exit) return u16{0};
  Registers at;
  at.eax = s & 0xFFFFu;
  // Only the low 16 bits of this answer are used, so it does not matter that esi and edi are not
  // passed on for modes 1 and 2.
  OV_ASSIGN(const u32 p, position(m, at));
  OV_ASSIGN(const u32 collisions, m.u32(mm::kCollisionMap));
  const i32 x = static_cast<i32>(p & 0xFFu);
  const i32 y = static_cast<i32>((p >> 8) & 0xFFu);
  // The neighbours row by row from the top left, inside the cell range.
  for (i32 ny = y - 1; ny <= y + 1; ++ny) {
    if (ny < 0 || ny > 255) continue;
    for (i32 nx = x - 1; nx <= x + 1; ++nx) {
      if (nx < 0 || nx > 255 || (nx == x && ny == y)) continue;
      const u16 c = static_cast<u16>(nx + 256 * ny);
      OV_ASSIGN(const bool free, free_cell(m, collisions, c));
      if (free) return c;
    }
  }
  // The table's own cell is skipped by the search without a look at its collision byte, and is the
  // answer only when no neighbour is free.
  return static_cast<u16>(p);
}

// Writes its result into the structure's order parameter. The default exit goes in first, so the
// field holds a cell even when no neighbour is free; with all eight free and no edge in the way it
// ends as exit + 257.
Result<u16> store_exit_cell(MemoriaJogo& m, u32 s) {
  OV_ASSIGN(const ExitFrame f, exit_frame(m, s));
  OV_TRY(m.put(f.structure.record, structure::kOrderParameter, f.exit));
  OV_ASSIGN(const u32 collisions, m.u32(mm::kCollisionMap));
  // Every free neighbour in turn: the last one stays. The edges are judged
  // from the footprint's centre, not from the exit cell (legacy behaviour).
  for (i32 dy = -1; dy <= 1; ++dy) {
    if ((dy < 0 && f.yc == 0) || (dy > 0 && f.yc == 255)) continue;
    for (i32 dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      if ((dx < 0 && f.xc == 0) || (dx > 0 && f.xc == 255)) continue;
      const u16 c = static_cast<u16>(f.exit + dx + 256 * dy);
      OV_ASSIGN(const bool free, free_cell(m, collisions, c));
      if (free) OV_TRY(m.put(f.structure.record, structure::kOrderParameter, c));
    }
  }
  // The default exit is returned, which differs from the stored cell whenever a neighbour was
  // free.
  return f.exit;
}

// Tries a block of 7 by 7 cells around the default exit, from two rows above to four below and two
// columns left to four right, and returns the first that passes. A candidate needs free terrain
// and a nonzero collision tile; the two lambdas turn these into plain yes or no answers and pass
// errors on.
Result<u16> exit_search(MemoriaJogo& m, u32 s, u32 unit, bool none_is_refusal) {
  OV_ASSIGN(const ExitFrame f, exit_frame(m, s));
  const u32 type = f.structure.type;
  auto terrain_free = [&](u16 c) -> Result<bool> {
    OV_ASSIGN(const u32 hit, spawn::terrain_collision(m, c, 1));
    return hit == 0;
  };
  auto solid = [&](u32 index) -> Result<bool> {
    OV_ASSIGN(const u32 tile, core_routines::collision(m, type, index & 0xFFFFu));
    return tile != 0;
  };
  // The unit's type is asked for once, when a candidate first needs it.
  std::optional<bool> large;
  for (i32 i = -2; i <= 4; ++i) {
    if (f.yc + i < 0 || f.yc + i > 255) continue;
    for (i32 j = 0; j <= 6; ++j) {
      // Offset (0, 0) is the default exit itself, so it is never tested as a candidate.
      if (i == 0 && j == 2) continue;
      if (f.xc - 2 + j < 0 || f.xc - 2 + j > 255) continue;
      const u16 d = static_cast<u16>(f.exit + (j - 2) + 256 * i);
      OV_ASSIGN(const bool open, terrain_free(d));
      if (!open) continue;
      // With a width of 6, i = 1 and j = 3 ask for tile 1 × 4 + 1 = 5. A negative number is cut to
      // 16 bits by the lambda.
      OV_ASSIGN(const bool tile, solid(static_cast<u32>(i * (static_cast<i32>(f.size.width) - 2) + j - 2)));
      if (!tile) continue;
      if (!large) {
        OV_ASSIGN(const u32 t, core_routines::unit_byte_into_table_word(m, unit, unit::kType));
        // The word also carries other bits, so only its low byte is compared. Since the unit is
        // read this late, an error in reading it cannot arise when no candidate passes the earlier
        // tests.
        large = (t & 0xFFu) >= 11 && (t & 0xFFu) <= 15;
      }
      if (!*large) return d;
      // A four-cell unit needs the 2 × 2 block that ends at the candidate.
      bool fits = true;
      for (const u16 back : {u16{0}, u16{1}, u16{256}, u16{257}}) {
        OV_ASSIGN(const bool again, solid(d));
        if (!again) {
          fits = false;
          break;
        }
        // For candidate 0x2222 the terrain is tested at 0x2222, 0x2221, 0x2122 and 0x2121.
        OV_ASSIGN(const bool clear, terrain_free(static_cast<u16>(d - back)));
        if (!clear) {
          fits = false;
          break;
        }
      }
      if (fits) return d;
    }
  }
  // The two callers differ here: tent_exit gets 0xFFFF and its caller must check for it, while
  // hangar_exit gets the default exit, which was not tested.
  return none_is_refusal ? u16{0xFFFF} : f.exit;
}

Result<u16> hangar_exit(MemoriaJogo& m, u32 s, u32 unit) { return exit_search(m, s, unit, false); }
Result<u16> tent_exit(MemoriaJogo& m, u32 s, u32 unit) { return exit_search(m, s, unit, true); }

Result<Registers> position_registers(MemoriaJogo& m, const Registers& regs) {
  Registers out = regs;
  OV_ASSIGN(out.eax, position(m, regs));
  return out;
}

Result<Registers> exit_cell_registers(MemoriaJogo& m, const Registers& regs) {
  Registers out = regs;
  Registers at = regs;
  at.eax &= 0xFFFFu;
  OV_ASSIGN(const u32 p, position(m, at));
  OV_ASSIGN(const u16 g, exit_cell(m, at.eax));
  // Equality means that the search did not move the exit, so position's full value, upper half
  // included, is the answer and no stack word is needed.
  if (g == (p & 0xFFFFu)) {
    out.eax = p;
    return out;
  }
  // A shifted exit takes its upper half from the caller's frame.
  if (regs.esp == 0) return unported("RechercheDecalageSortie stack residue", kExitStackAddress);
  OV_ASSIGN(const u16 upper, m.u16(regs.esp - kExitStackWord));
  // Replaces x and adds the change in y as a byte, so a move upwards carries into the upper half.
  // From p = 0x1212 to g = 0x1111 the sum is 0x11 + 0x1200 + 0xFF00 = 0x11111: the low half is g,
  // with a carry of 1 on top of the stack word.
  out.eax = (g & 0xFFu) + (p & 0xFFFFFF00u) + 256u * (((u32{g} >> 8) - (p >> 8)) & 0xFFu) + 65536u * upper;
  return out;
}

namespace {

constexpr frame::RegisterRow kRows[] = {
    {"CalculPosition", position_registers},
    {"RechercheDecalageSortie", exit_cell_registers},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::structure_exits
