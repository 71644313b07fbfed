// The structure loop's rule, read top to bottom through the record fields:
// what "CalculBatimentNextEtape" does once per game tick. Its fast path is
// structure_loop_fast.cpp; a change to the rule is made here first.
#include "structures/structure_loop.hpp"

#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "structures/dismantling.hpp"
#include "structures/structure_loop_internal.hpp"
#include "structures/structure_step.hpp"
#include "util/arith.hpp"

namespace ov_core::structure_step {

Result<u32> loop_plain(MemoriaJogo& mem) {
  // Empty the hangar table.
  OV_TRY(economy::reset_hangars(mem));
  OV_ASSIGN(const u16 divisor, mem.u16(memory_map::kStructureDivisor));
  if (divisor == 0) return unported("CalculBatimentNextEtape divide by zero", kLoopSite);
  // Clear flag A once every `divisor` frames.
  OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
  if (frame % divisor == 0) OV_TRY(mem.set_u8(memory_map::kStructureFlagA, 0));
  // Count the structures per owner afresh.
  for (u32 o = 0; o < 4; ++o) OV_TRY(mem.set_u32(memory_map::kStructuresByOwner + 4 * o, 0));

  // Every standing structure in order.
  for (u32 i = 0; i < memory_map::kStructureSlots; ++i) {
    OV_ASSIGN(const u32 s, memory_map::structure_record(i));
    OV_ASSIGN(const u8 status, mem.get(s, structure::kStatus));
    if (status == 0) continue;
    // Counted for its owner, but for walls, gates and crystals.
    OV_ASSIGN(const u8 owner, mem.get(s, structure::kOwner));
    OV_ASSIGN(const u8 type, mem.get(s, structure::kType));
    if (owner <= 3 && detail::counted(type)) {
      const u32 count = memory_map::kStructuresByOwner + 4u * owner;
      OV_ASSIGN(const u32 n, mem.u32(count));
      OV_TRY(mem.set_u32(count, n + 1u));
    }
    // A structure being taken down is dismantled.
    if (status == detail::kTakenDown) {
      OV_TRY(dismantling::dismantle(mem, i));
      continue;
    }
    // Its own step.
    OV_TRY(next(mem, i));
    // Discovery by the other players: a player who has not discovered the
    // structure's cell discovers the structure when he has discovered a
    // cell of its footprint. The tests answer in their low byte.
    OV_ASSIGN(const u32 cell_word, core_routines::building_cell(mem, i));
    const u32 cell = arith::low16(cell_word);
    for (u32 p = 0; p < 4; ++p) {
      OV_ASSIGN(const u8 now_owner, mem.get(s, structure::kOwner));
      if (p == now_owner) continue;
      OV_ASSIGN(const u32 cell_seen,
                core_routines::cell_test(mem, cell, p, core_routines::CellTest::CaseEstDecouverte));
      if ((cell_seen & 0xFFu) != 0) continue;
      OV_ASSIGN(const u32 seen, core_routines::building_visible(mem, i, p, false));
      if ((seen & 0xFFu) != 0) OV_TRY(core_routines::building_discover(mem, i, p));
    }
    // Lighting: a player sees the structure while he sees a cell of the ring
    // round its footprint; the structure is lit or put out for him when that
    // changes.
    for (u32 j = 0; j < 4; ++j) {
      OV_ASSIGN(const u8 now_owner, mem.get(s, structure::kOwner));
      if (j == now_owner) continue;
      OV_ASSIGN(const u32 contour, core_routines::building_visible(mem, i, j, true));
      const bool lit = (contour & 0xFFu) != 0;
      OV_ASSIGN(const u8 flag, mem.get(s, structure::kLit, j));
      if (lit != (flag != 0)) {
        OV_TRY(core_routines::building_light(mem, i, j, lit ? 1u : 0u));
        OV_TRY(mem.put(s, structure::kLit, j, lit ? 1 : 0));
      }
    }
  }
  OV_TRY(mem.set_u8(memory_map::kStructureFlagB, 0));
  return 0u;
}

}  // namespace ov_core::structure_step
