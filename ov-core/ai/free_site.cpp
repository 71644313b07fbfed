/*
 * Chooses the cell where a computer player can put up a structure of a given type. `search` walks
 * the ghost sites that `next_free_in` lets through, drops those with an owner, moves each
 * remaining site to its central cell and has `footprint_buildable` test the ground one cell at a
 * time. The nearest site that passes wins. One covering table serves the whole walk, which holds
 * only while nothing writes to the memory image during the search.
 */
#include "ai/free_site.hpp"

#include "services/core_routines.hpp"
#include "state/ai_task_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "structures/footprints.hpp"
#include "units/structure_cells.hpp"

namespace ov_core::free_site {

namespace {

namespace mm = memory_map;

// Both ends count: 349 and 420 pass, 348 and 421 fail.
constexpr u16 kFirstBuildable = 349;  // terrain words a structure may stand on
constexpr u16 kLastBuildable = 420;

struct Size {
  u32 width;
  u32 height;
};

// Only the low byte of `type` picks the record. A width or height of zero is possible, and the
// callers deal with it.
Result<Size> size_of(const MemoriaJogo& m, u32 type) {
  const u32 record = mm::kStructureTypes + structure_type::kSize * (type & 0xFFu);
  OV_ASSIGN(const u16 w, m.get(record, structure_type::kWidth));
  OV_ASSIGN(const u16 h, m.get(record, structure_type::kHeight));
  return Size{w, h};
}

// Whether the structure standing on `cell` claims it with its solid footprint.
Result<bool> claimed(MemoriaJogo& m, u16 word, u32 cell) {
  // Bits 5 to 14 hold the structure number: 0x8060 shifted by 5 is 0x403, and the mask drops the
  // flag bit to leave 3.
  OV_ASSIGN(const u32 record, mm::structure_record((word >> 5) & 0x3FFu));
  OV_ASSIGN(const u16 origin, m.get(record, structure::kCell));
  OV_ASSIGN(const u8 type, m.get(record, structure::kType));
  OV_ASSIGN(const Size s, size_of(m, type));
  if (s.width == 0 || s.height == 0) return false;
  // Signed, because the cell may lie before the structure's origin.
  const i64 offset = static_cast<i64>(cell) - static_cast<i64>(origin);
  for (u32 row = 0; row < s.height; ++row) {
    // Each row down takes 256 off the offset. With the origin at 0x0A0A, the cell 0x0B0C and width
    // 3, the offset is 258: row 0 is out of range, row 1 gives column 2, so footprint index 5 is
    // asked.
    const i64 column = offset - 256 * static_cast<i64>(row);
    if (column < 0 || column >= static_cast<i64>(s.width)) continue;
    OV_ASSIGN(const u32 solid, core_routines::collision(m, type, row * s.width + static_cast<u32>(column)));
    if ((solid & 0xFFu) != 0) return true;
  }
  return false;
}

// Whether a structure of `type` may stand on the cell.
Result<bool> buildable(MemoriaJogo& m, u32 type, u32 cell) {
  // A gate follows its own rule: the cell must carry the wall code and yield a direction. Terrain
  // and occupancy are not consulted.
  if (type == kGate) {
    OV_ASSIGN(const u8 code, mm::layer_u8(m, mm::kClassMap, cell));
    OV_ASSIGN(const u8 wall, m.u8(mm::kWallCode));
    if (code != wall) return false;
    OV_ASSIGN(const u8 direction, footprints::gate(m, static_cast<u16>(cell)));
    return direction != 255;
  }
  OV_ASSIGN(const u32 terrain, m.u32(mm::kTerrainWords));
  OV_ASSIGN(const u16 word, m.u16(terrain + 2 * cell));
  if (word < kFirstBuildable || word > kLastBuildable) return false;
  OV_ASSIGN(const u32 units, m.u32(mm::kUnitMap));
  OV_ASSIGN(const u16 occupant, m.u16(units + 2 * cell));
  // Without bit 15 the word names no structure, and the cell passes whatever else the word holds.
  if ((occupant & 0x8000u) == 0) return true;
  OV_ASSIGN(const bool taken, claimed(m, occupant, cell));
  return !taken;
}

// Whether the whole footprint of `type` around the central cell may be built on.
Result<bool> footprint_buildable(MemoriaJogo& m, u32 type, u32 centre, const Size& s) {
  const u32 x = centre & 0xFFu;
  const u32 y = centre >> 8;
  // The last column or row may be 256, one beyond the map.
  if (x < s.width / 2 || y < s.height / 2 || x + s.width - s.width / 2 - 1 > 256 ||
      y + s.height - s.height / 2 - 1 > 256) {
    return false;
  }
  if (s.width == 0 || s.height == 0) return true;
  // Even sizes lean to the top left. For centre 0x1414 and size 4 by 3 the origin is 0x1312,
  // covering columns 18 to 21 and rows 19 to 21. The bounds test above keeps this subtraction from
  // wrapping.
  const u32 origin = centre - s.width / 2 - 256 * (s.height / 2);
  for (u32 row = 0; row < s.height; ++row) {
    for (u32 column = 0; column < s.width; ++column) {
      OV_ASSIGN(const bool yes, buildable(m, type, origin + column + 256 * row));
      if (!yes) return false;
    }
  }
  return true;
}

u32 square(u32 a, u32 b) {
  const u32 d = a > b ? a - b : b - a;
  return d * d;
}

}  // namespace

// The reverse of the origin step in `footprint_buildable`; both must halve the size the same way
// or the wrong cells are tested.
Result<u16> central_cell(const MemoriaJogo& m, u32 site, u32 type) {
  OV_ASSIGN(const u16 cell, m.u16(mm::kGhostCells + 2 * site));
  OV_ASSIGN(const Size s, size_of(m, type));
  return static_cast<u16>(cell + 256 * (s.height / 2) + s.width / 2);
}

namespace {

// `next_free` with the covering answers of the image taken from `covering`.
Result<u32> next_free_in(const MemoriaJogo& m, u32 start, u32 type, structure_cells::Covering& covering) {
  OV_ASSIGN(const u16 count, m.u16(mm::kGhostCount));
  for (u32 i = start; i < count; ++i) {
    OV_ASSIGN(const u16 cell, m.u16(mm::kGhostCells + 2 * i));
    if (cell == kNoSite) continue;
    OV_ASSIGN(const u32 mask, m.u32(mm::kGhostMasks + 4 * i));
    // A set bit excludes the type. The number wraps at 32, so types 12 and 44 share a bit.
    if ((mask >> (type % 32)) & 1u) continue;
    OV_ASSIGN(const u32 structure, covering.at(cell));
    if (structure == kNoSite) return i;
  }
  return kNoSite;
}

}  // namespace

Result<u32> next_free(MemoriaJogo& m, u32 start, u32 type) {
  structure_cells::Covering covering(m);
  return next_free_in(m, start, type, covering);
}

Result<u32> search(MemoriaJogo& m, u32 type, Point mode, u32 point) {
  u32 w = point;
  if (mode == Point::address) {
    OV_ASSIGN(w, m.u32(point));
  }
  OV_ASSIGN(const Size s, size_of(m, type));
  u32 kept = kNone;
  u32 best = 0xFFFFFFFF;
  // Nothing below changes the image: one table answers every site.
  structure_cells::Covering covering(m);
  OV_ASSIGN(u32 i, next_free_in(m, 0, type, covering));
  while (i != kNoSite) {
    OV_ASSIGN(const u8 owner, m.u8(mm::kGhostOwners + i));
    if (owner == kFreeSite) {
      OV_ASSIGN(const u16 centre, central_cell(m, i, type));
      OV_ASSIGN(const bool fits, footprint_buildable(m, type, centre, s));
      if (fits) {
        OV_ASSIGN(const u16 p, m.u16(mm::kGhostCells + 2 * i));
        // Measured from the site's top-left cell, not its centre: from 0x0A0A to 0x0C0D is 9 + 4 =
        // 13.
        const u32 d = square(w & 0xFFu, p & 0xFFu) + square((w >> 8) & 0xFFFFu, p >> 8);
        // Accepting equality is what gives a tie to the later site.
        if (d <= best) {
          best = d;
          kept = i;
        }
      }
    }
    OV_ASSIGN(i, next_free_in(m, i + 1, type, covering));
  }
  if (kept == kNone) return kNone;
  // Widened to u32, so no 16-bit cell can be mistaken for `kNone`.
  OV_ASSIGN(const u16 centre, central_cell(m, kept, type));
  return u32{centre};
}

Result<u32> find(MemoriaJogo& m, u32 type, u32 cell) { return search(m, type, Point::cell, cell); }

Result<state::Registers> search_registers(MemoriaJogo& m, state::Registers r) {
  OV_ASSIGN(const u32 type, m.get(r.eax, rule_arguments::kFirst));
  OV_ASSIGN(const u32 point, m.get(r.eax, rule_arguments::kSecond));
  OV_ASSIGN(const u32 value, search(m, type, Point::address, point));
  r.eax = value;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::free_site
