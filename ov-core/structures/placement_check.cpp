/*
 * Tests a structure's footprint cell by cell and leaves the result in game memory as well as in
 * the return value. placeable first marks the whole grid and the overall flag as fitting, then
 * cell_fits judges each cell and every failure clears that cell's byte and the flag. The flag is
 * read back at the end as the answer. An error partway through leaves the grid and flag partly
 * updated.
 */
#include "structures/placement_check.hpp"

#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/footprints.hpp"

namespace ov_core::placement_check {

namespace {

namespace mm = memory_map;

constexpr u16 kBuildableFirst = 349;  // terrain words of buildable ground
constexpr u16 kBuildableLast = 420;
constexpr u8 kNoGate = 255;
constexpr u32 kLastCoordinate = 257;  // a footprint may reach two cells past the 256 columns and rows

Status clear_grid(MemoriaJogo& m, u32 cells) {
  OV_TRY(mm::fill(m, mm::kPlacementGrid, cells, 0));
  return m.set_u8(mm::kPlacementFits, 0);
}

// Whether one cell of the footprint fits.
Result<bool> cell_fits(MemoriaJogo& m, u8 type, u16 cell, u16 unit) {
  // A gate replaces wall: its cells need the wall code and a gate direction, and skip the terrain,
  // discovery and collision tests below.
  if (type == to_u8(StructureType::Gate)) {
    OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
    OV_ASSIGN(const u8 object, m.u8(objects + cell));
    OV_ASSIGN(const u8 wall, m.u8(mm::kWallCode));
    if (object != wall) return false;
    OV_ASSIGN(const u8 direction, footprints::gate(m, cell));
    return direction != kNoGate;
  }
  OV_ASSIGN(const u32 terrain, m.u32(mm::kTerrainWords));
  OV_ASSIGN(const u16 word, m.u16(terrain + 2u * cell));
  if (word < kBuildableFirst || word > kBuildableLast) return false;
  OV_ASSIGN(const u32 record, mm::unit_record(m, unit));
  OV_ASSIGN(const u8 owner, m.get(record, unit::kOwner));
  // Only players 0 to 3 have discovery maps.
  if (owner >= 4) return unported("BatimentPosable owner without a discovery map", kPosableSite);
  OV_ASSIGN(const u32 discovery, m.u32(mm::kDiscoveryMaps + 4u * owner));
  OV_ASSIGN(const u8 seen, m.u8(discovery + cell));
  if (seen != 0) return false;
  OV_ASSIGN(const u32 flags, m.u32(mm::kCollisionMap));
  OV_ASSIGN(const u8 flag, m.u8(flags + cell));
  // Bit 0 clear means no collision here; when it is set, the answer depends on the unit passed in.
  if ((flag & 1) == 0) return true;
  return footprints::occupies_mode(m, unit, cell, 1);
}

}  // namespace

Result<u32> placeable(MemoriaJogo& m, u8 type, u16 c, u16 unit) {
  if (type >= structure_type::kTypes) return unported("BatimentPosable type past the table", kPosableSite);
  const u32 record = mm::kStructureTypes + structure_type::kSize * type;
  OV_ASSIGN(const u16 w, m.get(record, structure_type::kWidth));
  OV_ASSIGN(const u16 h, m.get(record, structure_type::kHeight));
  // Widened before multiplying, since two large u16 values would overflow int.
  const u32 cells = u32{w} * h;
  // The grid holds no more cells than fit before the hover text.
  if (cells > mm::kPlacementGridSize) return unported("BatimentPosable footprint past its grid", kPosableSite);
  OV_TRY(m.set_u8(mm::kPlacementFits, 1));
  OV_TRY(mm::fill(m, mm::kPlacementGrid, cells, 1));
  const u32 x = c & 0xFFu;
  const u32 y = c >> 8;
  // Halves round down, so a width of 3 needs x of at least 1.
  if (x < w / 2u || y < h / 2u || x + w - w / 2u > kLastCoordinate || y + h - h / 2u > kLastCoordinate) {
    OV_TRY(clear_grid(m, cells));
    return u32{0};
  }
  // Top-left cell: a 3 by 3 footprint on 0x0A14 (row 10, column 20) starts at 0x0913.
  const u32 first = c - w / 2u - 256u * (h / 2u);
  for (u32 row = 0; row < h; ++row) {
    for (u32 column = 0; column < w; ++column) {
      const u16 at = static_cast<u16>(first + column + 256u * row);
      OV_ASSIGN(const bool ok, cell_fits(m, type, at, unit));
      // No early exit on failure, so the grid shows every cell that does not fit.
      if (ok) continue;
      OV_TRY(m.set_u8(mm::kPlacementGrid + row * w + column, 0));
      OV_TRY(m.set_u8(mm::kPlacementFits, 0));
    }
  }
  OV_ASSIGN(const u8 all, m.u8(mm::kPlacementFits));
  return u32{all};
}

}  // namespace ov_core::placement_check
