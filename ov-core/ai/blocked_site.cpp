/*
 * Walks the free ghost sites of a structure type and looks in each footprint for a cell that stops
 * the player from building. `search` drives the walk, `occupied_cell` scans one footprint row by
 * row and `blocks` judges a single cell. Of the blocked sites the nearest to the reference cell
 * decides the answer. The register form unpacks its arguments from the block at eax and hands them
 * to `search`.
 */
#include "ai/blocked_site.hpp"

#include "ai/free_site.hpp"
#include "ai/search_walks.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "state/ai_task_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "structures/footprints.hpp"

namespace ov_core::blocked_site {

namespace {

namespace mm = memory_map;

// The structure covering the cell, 0xFFFF when none.
Result<u32> structure_on(MemoriaJogo& m, u32 cell) {
  OV_ASSIGN(const u32 s, core_routines::structure_on_cell(m, cell));
  return s & 0xFFFFu;
}

// A gate ignores structures: its cell must carry the wall code and `footprints::gate` must give a
// direction, 255 meaning none. For other types an empty cell or the player's own structure does
// not block.
Result<bool> blocks(MemoriaJogo& m, u32 type, u32 cell, u32 player) {
  if (type == free_site::kGate) {
    OV_ASSIGN(const u8 code, mm::layer_u8(m, mm::kClassMap, cell));
    OV_ASSIGN(const u8 wall, m.u8(mm::kWallCode));
    if (code != wall) return true;
    OV_ASSIGN(const u8 direction, footprints::gate(m, static_cast<u16>(cell)));
    return direction == 255;
  }
  OV_ASSIGN(const u32 s, structure_on(m, cell));
  if (s == kNoCell) return false;
  OV_ASSIGN(const u32 record, mm::structure_record(s));
  OV_ASSIGN(const u8 owner, m.get(record, structure::kOwner));
  return owner == kNeutral || owner != (player & 0xFFu);
}

}  // namespace

Result<u32> occupied_cell(MemoriaJogo& m, u32 type, u32 centre, u32 player) {
  const u32 record = mm::kStructureTypes + structure_type::kSize * (type & 0xFFu);
  OV_ASSIGN(const u16 w, m.get(record, structure_type::kWidth));
  OV_ASSIGN(const u16 h, m.get(record, structure_type::kHeight));
  if (w == 0 || h == 0) return kNoCell;
  // A cell is 256 * row + column, so a 3 by 3 footprint around 0x1010 starts at 0x0F0F. An even
  // size reaches one cell further before the centre than after it. The subtraction may wrap; the
  // 16-bit mask in the loop brings the cell back into range.
  const u32 origin = centre - 256u * (h / 2u) - w / 2u;
  for (u32 row = 0; row < h; ++row) {
    for (u32 column = 0; column < w; ++column) {
      const u32 cell = (origin + column + 256 * row) & 0xFFFFu;
      OV_ASSIGN(const bool yes, blocks(m, type, cell, player));
      if (yes) return cell;
    }
  }
  return kNoCell;
}

Result<u32> search(MemoriaJogo& m, u32 type, u32 reference, u32 player) {
  u32 best = 0xFFFFFFFF;
  // A gate site blocked by a cell that no structure covers remembers "none".
  u32 kept = kNoCell;
  OV_ASSIGN(u32 g, free_site::next_free(m, 0, type));
  while (g != free_site::kNoSite) {
    OV_ASSIGN(const u8 owner, m.u8(mm::kGhostOwners + g));
    if (owner == free_site::kFreeSite) {
      OV_ASSIGN(const u16 centre, free_site::central_cell(m, g, type));
      OV_ASSIGN(const u32 u, occupied_cell(m, type, centre, player));
      if (u != kNoCell) {
        OV_ASSIGN(const u16 site, m.u16(mm::kGhostCells + 2 * g));
        const u32 e =
            unit_movement::distance2d(reference & 0xFFu, (reference >> 8) & 0xFFFFu, site & 0xFFu, u32{site} >> 8);
        if (e <= best) {
          // `kept` and `best` change together, so a nearer gate site with no structure on its
          // blocking cell also replaces a structure remembered earlier.
          OV_ASSIGN(kept, structure_on(m, u));
          best = e;
        }
      }
    }
    OV_ASSIGN(g, free_site::next_free(m, g + 1, type));
  }
  if (kept == kNoCell) return kNone;
  return search_walks::structure_cell(m, kept);
}

Result<state::Registers> search_registers(MemoriaJogo& m, state::Registers r) {
  OV_ASSIGN(const u32 type, m.get(r.eax, rule_arguments::kFirst));
  OV_ASSIGN(const u32 reference, m.get(r.eax, rule_arguments::kSecond));
  OV_ASSIGN(const u32 player, m.get(r.eax, rule_arguments::kPlayer));
  OV_ASSIGN(const u32 value, search(m, type, reference, player));
  r.eax = value;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::blocked_site
