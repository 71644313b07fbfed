// Putting a created unit on the map, and the searches for a free cell, a field
// cell and structures by index, type and owner.
#include <vector>

#include "services/core_routines.hpp"
#include "services/sight.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"
#include "units/spawn_internal.hpp"

namespace ov_core::spawn {

namespace {

using memory_map::kUnitFootprint;
constexpr u8 kFieldClass = 28;
constexpr u32 kFieldLimit = 201;  // the field search keeps this many cells
constexpr u32 kRings = 29;

constexpr std::string_view kStackCapacity = "GetRandCaseTypeBatPlayer stack capacity";
constexpr u32 kStackCapacityAddress = 0x48933F;
constexpr u32 kStackEntries = 200;

// Whether a unit whose footprint is `size` cells fits at candidate X (32-bit,
// cut to 16 bits where the map is read).
Result<bool> fits(const MemoriaJogo& m, u32 X, u8 size, u8 mask) {
  if (size == 0 || size >= 4) return true;
  auto clear = [&](u32 cell) -> Result<bool> {
    OV_ASSIGN(const u32 map, m.u32(memory_map::kCollisionMap));
    OV_ASSIGN(const u8 byte, m.u8(map + (cell & 0xFFFFu)));
    return (byte & mask) == 0;
  };
  if (size == 1) return clear(X);
  // A 2 × 2 unit whose lower-right cell is X: never in column 0 or row 0.
  if ((X & 0xFFu) == 0 || (X & 0xFFFFu) < 256) return false;
  for (const u32 cell : {X, X - 1, X - 257, X - 256}) {
    OV_ASSIGN(const bool free, clear(cell));
    if (!free) return false;
  }
  return true;
}

}  // namespace

Result<u32> place(MemoriaJogo& memory, u32 index) {
  OV_ASSIGN(const u32 u, unit_for_write(memory, index, "PlaceEngin unit index"));

  // Its cells taken, and the unit on the map.
  OV_ASSIGN(const u16 first_cell, memory.get(u, unit::kCell));
  OV_TRY(core_routines::set_unit_collision(memory, index, first_cell));
  OV_TRY(memory.put(u, unit::kPlaced, 1));

  OV_ASSIGN(const u8 o, memory.get(u, unit::kOwner));
  OV_ASSIGN(const u16 c, memory.get(u, unit::kCell));

  // The monsters and nobody's units see nothing; the players discover a
  // ring beyond what they see.
  if (o != addr::kMonsters && o != addr::kNoOwner) {
    OV_ASSIGN(const u8 r, memory.get(u, unit::kSightRadius));
    OV_ASSIGN(const u8 e, memory.get(u, unit::kSightBonus));
    OV_TRY(sight::area(memory, c, u32{e} + r + 2, o, sight::kDiscover));
    OV_TRY(sight::area(memory, c, u32{e} + r, o, sight::kAddSight));
  }
  return minimap(memory, o, c, 4);
}

Result<u32> free_cell(const MemoriaJogo& memory, u32 cell, u32 type) {
  const u32 x = cell & 0xFFu;
  const u32 y = (cell >> 8) & 0xFFu;
  OV_ASSIGN(const u16 width, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 height, memory.u16(memory_map::kMapHeight));

  // A cell off the map has no free cell near it.
  if (x >= width || y >= height) return 0xFFFFu;

  // The unit's footprint and collision layer.
  const u32 t = type & 0xFFFFu;
  OV_ASSIGN(const u8 size, memory.u8(kUnitFootprint + t));
  const u8 mask = (t == 16 || t == 17) ? 2 : 1;

  // Rings around the cell: top row, bottom row, left column, right column.
  for (u32 Q = 1; Q <= kRings; ++Q) {
    const u32 K = cell - 257u * Q;
    auto candidate = [&](u32 X) -> Result<bool> { return fits(memory, X, size, mask); };

    // The rows: a column one past the last is still tried.
    const bool top = y >= Q;
    const bool bottom = y + Q < height;
    if (top) {
      for (u32 k = 0; k <= 2 * Q; ++k) {
        if (x - Q + k > width) continue;
        OV_ASSIGN(const bool ok, candidate(K + k));
        if (ok) return (K + k) & 0xFFFFu;
      }
    }
    if (bottom) {
      for (u32 k = 0; k <= 2 * Q; ++k) {
        if (x - Q + k > width) continue;
        OV_ASSIGN(const bool ok, candidate(K + 512u * Q + k));
        if (ok) return (K + 512u * Q + k) & 0xFFFFu;
      }
    }

    // The columns, from the corner row on; the bound compares the column
    // with the map's height.
    auto column_tried = [&](u32 k) {
      return x - Q + 1 + k<height&& static_cast<i32>(k)> static_cast<i32>(Q) - static_cast<i32>(y) - 2;
    };
    if (x >= Q) {
      for (u32 k = 0; k + 2 <= 2 * Q; ++k) {
        if (!column_tried(k)) continue;
        OV_ASSIGN(const bool ok, candidate(K + 256u * k));
        if (ok) return (K + 256u * k) & 0xFFFFu;
      }
    }
    if (x + Q < width) {
      for (u32 k = 0; k + 2 <= 2 * Q; ++k) {
        if (!column_tried(k)) continue;
        OV_ASSIGN(const bool ok, candidate(K + 2 * Q + 256u * k));
        if (ok) return (K + 2 * Q + 256u * k) & 0xFFFFu;
      }
    }
  }

  return 0xFFFFu;
}

Result<u32> random_field(MemoriaJogo& memory) {
  // Field cells column by column, at most 201 of them.
  std::vector<u32> cells;
  cells.reserve(kFieldLimit);
  OV_ASSIGN(const u32 classes, memory.u32(memory_map::kClassMap));
  for (u32 x = 0; x < 256 && cells.size() < kFieldLimit; ++x) {
    for (u32 y = 0; y < 256; ++y) {
      if (cells.size() == kFieldLimit) break;
      const u32 c = x + 256 * y;
      OV_ASSIGN(const u8 cls, memory.u8(classes + c));
      if (cls == kFieldClass) cells.push_back(c);
    }
  }

  // No field at all.
  if (cells.empty()) return 0xFFFFu;

  // A full list: the last cell is taken one further on (legacy).
  if (cells.size() == kFieldLimit) cells.back() += 1;

  // One of them at random.
  OV_ASSIGN(const u32 r, core_routines::random(memory));
  return cells[r % cells.size()];
}

Result<u32> structure_cell(const MemoriaJogo& memory, u32 structure) {
  const u32 s = structure & 0xFFFFu;
  OV_ASSIGN(const u32 record, memory_map::structure_record(s));
  OV_ASSIGN(const u16 c, memory.get(record, structure::kCell));
  return ((69u * s) & 0x7F0000u) | c;
}

Result<u32> find_structure(const MemoriaJogo& memory, u32 first, u32 type, u32 owner) {
  for (u32 i = first; (i & 0xFFFFu) < memory_map::kStructureSlots; ++i) {
    OV_ASSIGN(const u32 s, memory_map::structure_record(i & 0x3FFu));
    OV_ASSIGN(const u8 o, memory.get(s, structure::kOwner));
    if (o != (owner & 0xFFu)) continue;
    OV_ASSIGN(const u8 t, memory.get(s, structure::kType));
    if (t == (type & 0xFFu)) return i;
  }
  return 0xFFFFu;
}

Result<u32> random_structure(MemoriaJogo& memory, u32 owner, u32 type) {
  std::vector<u32> found;
  for (u32 s = 0; s < memory_map::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 record, memory_map::structure_record(s));
    OV_ASSIGN(const u8 o, memory.get(record, structure::kOwner));
    if (o != (owner & 0xFFu)) continue;
    OV_ASSIGN(const u8 t, memory.get(record, structure::kType));
    if (t != (type & 0xFFu)) continue;
    if (found.size() == kStackEntries) return unported(kStackCapacity, kStackCapacityAddress);
    found.push_back(s);
  }
  if (found.empty()) return 0xFFFFu;
  OV_ASSIGN(const u32 r, core_routines::random(memory));
  OV_ASSIGN(const u32 record, memory_map::structure_record(found[r % found.size()]));
  OV_ASSIGN(const u16 c, memory.get(record, structure::kCell));
  return u32{c};
}

}  // namespace ov_core::spawn
