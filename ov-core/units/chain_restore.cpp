/*
 * Sends units to a structure to unload, and takes resources out of a player's stock. An order for
 * a selection passes unit by unit through the single-unit order, which sets up the unit's record
 * and then redirects its movement. Index checks come before the writes they guard.
 */
#include "units/chain_restore.hpp"

#include "basics/frame_core.hpp"
#include "input/player_orders.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "structures/chain_habitation.hpp"
#include "units/frame_spawn.hpp"

namespace ov_core::chain_restore {

namespace {

namespace field {
constexpr u32 kDestination = 126;      // u16
constexpr u32 kPathState = 136;        // u8
constexpr u32 kDeliveryStep = 137;     // u8
constexpr u32 kWorkSite = 178;         // u16
constexpr u32 kTargetStructure = 192;  // u16
}  // namespace field

}  // namespace

// Leaves the unit's state alone, so a caller that wants a new one sets it itself, as unload does.
// The path state is cleared after the release, so it ends at 0 whatever the release does.
Status target(MemoriaJogo& m, u16 unit, u16 cell) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_TRY(m.set_u16(r + field::kDestination, cell));
  OV_TRY(frame_spawn::release(m, unit));
  return m.set_u8(r + field::kPathState, 0);
}

// Returns the address of the unit's record. The structure's cell, cut to 16 bits, serves as both
// work site and destination.
Result<u32> unload(MemoriaJogo& m, u16 unit, u16 s, u32 site) {
  // Structure indices past the table would read the globals that follow it.
  if (s >= memory_map::kStructureSlots) return unported("SetDechargeCaveEngin structure index above 999", site);
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_TRY(m.set_u8(r + memory_map::kUnitState, kUnloadState));
  OV_TRY(m.set_u8(r + field::kDeliveryStep, 0));
  OV_ASSIGN(const u32 work, frame_core::building_cell(m, s));
  OV_TRY(m.set_u16(r + field::kWorkSite, static_cast<u16>(work)));
  OV_TRY(m.set_u16(r + field::kTargetStructure, s));
  OV_TRY(target(m, unit, static_cast<u16>(work)));
  return r;
}

Status select_unload(MemoriaJogo& m, u8 player, u16 s, u32 site) {
  if (player >= player_orders::kPlayers) return unported("selection list of a player above 3", site);
  const u32 list = memory_map::kSelectionLists + player::kSelectionStride * player;
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  bool answered = false;
  // The count is read again before each entry; it never reaches past the list.
  for (u32 i = 0;; ++i) {
    OV_ASSIGN(const u16 count, m.u16(list));
    if (i >= count || i >= player_orders::kSelectionCapacity) break;
    // The list is a 16-bit count followed by 16-bit unit numbers, so entry 3 lies at list + 8.
    OV_ASSIGN(const u16 unit, m.u16(list + 2 + 2 * i));
    OV_ASSIGN(const bool living, player::alive(m, unit));
    if (!living) continue;
    OV_TRY(unload(m, unit, s, site));
    // Dead units are skipped above and do not use up the answer.
    if (!answered && player == local) OV_TRY(player_orders::ask(m, unit, 15, 0));
    answered = true;
  }
  return {};
}

// Each counter stops at zero on its own and a shortfall is not reported: counters of 30 and 100
// debited by 50 become 0 and 50.
Status debit(MemoriaJogo& m, u8 resource, u16 amount, u8 player) {
  constexpr u32 kDebitSite = 0x423635;
  constexpr u8 kResources = 4;
  if (player >= chain_habitation::kPlayers) return unported("BatimentEnleveMatiere player above 3", kDebitSite);
  if (resource >= kResources) return unported("BatimentEnleveMatiere resource above 3", kDebitSite);
  const u32 slot = memory_map::kPlayerStock + chain_habitation::kStockPlayerSize * player +
                   chain_habitation::kStockResourceSize * resource;
  // The second counter first, then the first.
  for (const u32 counter : {slot + 2, slot}) {
    OV_ASSIGN(const u16 held, m.u16(counter));
    OV_TRY(m.set_u16(counter, held < amount ? u16{0} : static_cast<u16>(held - amount)));
  }
  OV_ASSIGN(const u16 caves, m.u16(memory_map::kPlayerBuildCounters + chain_habitation::kCaveStride * player));
  // Called after both counters are written, so it finds the reduced stock.
  if (caves != 0) OV_TRY(chain_habitation::level(m, player, chain_habitation::kSiteDebit));
  return {};
}

}  // namespace ov_core::chain_restore
