// Records and neighbours shared by the entry orders, the arrival states, the
// recruitment and the stock intake.
#include "economy/market.hpp"
#include "spells/spell_duplication.hpp"
#include "state/codes.hpp"
#include "state/player.hpp"
#include "state/unit_record.hpp"
#include "structures/ownership.hpp"
#include "units/cell_search.hpp"
#include "units/entering_internal.hpp"
#include "units/spawn.hpp"

namespace ov_core::entering::detail {

Result<u32> unit_record(const MemoriaJogo& m, u32 u, std::string_view what, u32 site) {
  // A unit index past the table (0xFFFF for none among them) names no unit.
  if ((u & 0xFFFFu) >= memory_map::kUnitSlots) return unported(what, site);
  return memory_map::unit_record(m, u & 0xFFFFu);
}

// Only the low 16 bits of the index count, so 0x10005 names structure 5. An index past the table
// fails with the caller's text and site before an address is computed from it.
Result<u32> structure_record(u32 s, std::string_view what, u32 site) {
  if ((s & 0xFFFFu) >= memory_map::kStructureSlots) return unported(what, site);
  return memory_map::structure_record(s & 0xFFFFu);
}

// Ends the entry, whether it was refused or, for mended_flyer, is over. A unit no longer alive is
// left untouched and still counts as success, so its state is not overwritten with Idle.
Status give_up(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const bool living, player::alive(m, u));
  if (!living) return {};
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Idle)));
  return spawn::release(m, u);
}

Status re_aim(MemoriaJogo& m, u16 u, u32 r, u16 cell) {
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(spawn::release(m, u));
  // Cleared after the release, so the path state is 0 on return whatever the release left there.
  return m.put(r, unit::kPathState, 0);
}

// --- Neighbours --------------------------------------------------------------------------------

Result<bool> passable(MemoriaJogo& m, u16 u, u16 cell, u8 layer) {
  if (layer == 1) return cell_search::passable(m, u, cell);
  return cell_search::passable_layer(m, u, cell, layer);
}
Status habitable(MemoriaJogo& m, u16 s) {
  OV_TRY(ownership::habitable(m, s));
  return {};
}
Result<bool> lodge_unit(MemoriaJogo& m, u16 carrier, u16 unit) {
  OV_ASSIGN(const u8 aboard, spell_duplication::lodge_unit(m, carrier, unit));
  // Any nonzero answer counts as lodged; on 0, calculate_unit gives the boarding up.
  return aboard != 0;
}
Result<bool> open_trade(MemoriaJogo& m, u16 s, u16 unit, u32) { return market::lodge(m, s, unit); }

}  // namespace ov_core::entering::detail
