#include "mission/mission_tail.hpp"

#include <array>
#include <vector>

#include "mission/mission_load.hpp"
#include "economy/market.hpp"
#include "basics/frame_core.hpp"
#include "input/player_sight.hpp"
#include "state/registers.hpp"
#include "structures/chain_habitation.hpp"
#include "research/chain_technology.hpp"
#include "util/fatal.hpp"

namespace ov_core::mission_tail {

namespace {

using memory::MemoriaJogo;
using mission_load::kStructureSlots;
using mission_load::structure_record;

using Entry = std::pair<std::uint8_t, std::uint16_t>;

constexpr std::uint32_t kPlayers = 4;

Status count_structures(MemoriaJogo& mem, std::uint32_t player) {
  // Count the player's live structures by type.
  std::array<std::uint8_t, kCountsPerPlayer> counts{};
  const std::uint32_t base = kStructureCounts + kCountsPerPlayer * player;
  OV_TRY(mission_load::fill(mem, base, kCountsPerPlayer, 0));
  // (counts are bytes and wrap like the legacy ones)
  for (std::uint32_t s = 0; s < kStructureSlots; ++s) {
    const std::uint32_t rec = structure_record(s);
    OV_ASSIGN(const std::uint8_t status, mem.u8(rec + mission_load::kStructureStatus));
    if (status == 0) continue;
    OV_ASSIGN(const std::uint8_t owner, mem.u8(rec + mission_load::kStructureOwner));
    if (owner != player) continue;
    OV_ASSIGN(const std::uint8_t type, mem.u8(rec + mission_load::kStructureType));
    if (type >= mission_load::kStructureTypeCount) return unported("BatimentInitCave type", kInitCaveAddress);
    counts[type] = static_cast<std::uint8_t>(counts[type] + 1);
  }
  OV_TRY(mem.write(base, counts));
  // The counts of types 18 and 3 also go to their own tables.
  OV_TRY(mem.set_u8(kType18Counts + player, counts[18]));
  return mem.set_u16(kType3Counts + 6 * player, counts[3]);
}

}  // namespace

Status load_tail(MemoriaJogo& mem) {
  // Technology of players 0 to 3.
  const chain_technology::Technology technology_routines;
  for (std::uint32_t p = 0; p < kPlayers; ++p) {
    state::Registers regs;
    regs.eax = p;
    OV_TRY(technology_routines.entry(mem, "EnginSetTechnologie", regs));
  }
  // Structure counts.
  for (std::uint32_t p = 0; p < kPlayers; ++p) OV_TRY(count_structures(mem, p));
  // The stored best units.
  OV_TRY(mission_load::copy(mem, kStoredBestUnits, kBestUnits, kBestUnitsSize));
  // Alliances, then sympathies, from the stored player records.
  OV_ASSIGN(const std::uint32_t current, mem.u32(mission_load::kPlayerRecordsCurrent));
  OV_ASSIGN(const std::uint32_t stored, mem.u32(mission_load::kPlayerRecordsStored));
  for (std::uint32_t k = 0; k < kPlayers; ++k) {
    const std::uint32_t offset = mission_load::kPlayerRecordSize * k + mission_load::kPlayerAlliance;
    OV_TRY(mission_load::copy(mem, current + offset, stored + offset, 1));
  }
  for (std::uint32_t k = 0; k < kPlayers; ++k) {
    const std::uint32_t offset = mission_load::kPlayerRecordSize * k + mission_load::kPlayerSympathies;
    OV_TRY(mission_load::copy(mem, current + offset, stored + offset, 8));
  }
  return {};
}

Result<bool> inhabited(const MemoriaJogo& mem, std::uint32_t index) {
  const std::uint32_t rec = structure_record(index);
  const std::uint32_t b = rec + mission_load::kStructureBag;
  OV_ASSIGN(const std::uint8_t type, mem.u8(rec + mission_load::kStructureType));
  // The bag holds at most its entry count.
  OV_ASSIGN(const std::uint16_t capacity, mem.u16(b + mission_load::kBagCapacity));
  if (capacity > mission_load::kBagEntries) return unported("BatimentEstHabiter Bag capacity", kBagCapacityAddress);
  // Over the capacity, not the count.
  for (std::uint32_t i = 0; i < capacity; ++i) {
    OV_ASSIGN(const std::uint8_t code, mem.u8(b + mission_load::kBagCodes + i));
    if (code != kCodeOccupant) continue;
    OV_ASSIGN(const std::uint16_t unit, mem.u16(b + mission_load::kBagValues + 2 * i));
    if (unit >= mission_load::kUnitSlots) return unported("BatimentEstHabiter unit index", kUnitIndexAddress);
    OV_ASSIGN(const std::uint32_t u, mission_load::unit_record(mem, unit));
    OV_ASSIGN(const std::uint8_t unit_type, mem.u8(u + mission_load::kUnitType));
    // Types 2 and 21 count any occupant but the listed unit types; others only unit type 9.
    if (type == 2 || type == 21) {
      if (unit_type != 3 && unit_type != 25 && (unit_type < 11 || unit_type > 17)) return true;
    } else if (unit_type == 9) {
      return true;
    }
  }
  return false;
}

Status habitable(MemoriaJogo& mem, std::uint32_t index) {
  const std::uint32_t rec = structure_record(index);
  OV_ASSIGN(const std::uint8_t owner, mem.u8(rec + mission_load::kStructureOwner));
  OV_ASSIGN(const std::uint8_t type, mem.u8(rec + mission_load::kStructureType));
  OV_TRY(technology(mem, owner, type));
  // Set-up by structure type.
  if (type == 3) {
    if (owner < kPlayers) {
      OV_ASSIGN(const std::uint16_t caves, mem.u16(kType3Counts + 6u * owner));
      if (caves != 0) OV_TRY(chain_habitation::level(mem, owner, kCaveLevelSite));
    }
  } else if (type == 4) {
    OV_TRY(mem.set_u16(rec + mission_load::kStructureWord120, 0));
  } else if (type == 9 || type == 12 || type == 17) {
    return mem.set_u16(rec + mission_load::kStructureWord132, 200);
  } else if (type >= mission_load::kStructureTypeCount) {
    return unported("BatimentHabitable type", kHabitableTypeAddress);
  }
  // Discover around the structure, then light it.
  OV_ASSIGN(const std::uint32_t centre, frame_core::building_cell(mem, index));
  const std::uint32_t radius = kStructureSight[type];
  const auto cell = static_cast<std::uint16_t>(centre & 0xFFFF);
  OV_TRY(player_sight::area(mem, cell, radius + 3, owner, 0));
  OV_TRY(player_sight::area(mem, cell, radius, owner, 1));
  return mem.set_u16(rec + mission_load::kStructureWord132, 200);
}

Status market_reset(MemoriaJogo& mem) {
  for (std::uint32_t p = 0; p < kPlayers; ++p) {
    OV_TRY(mem.set_u8(market::kTradeState + p, 0));
    OV_TRY(mem.set_u16(market::kAcceptance + 2 * p, 0));
    OV_TRY(mem.set_u8(market::kPartner + p, 255));
    OV_TRY(mem.set_u8(market::kSubmitted + p, 1));
    OV_TRY(mem.set_u8(market::kOpener + p, 0));
    OV_TRY(mem.set_u16(market::kProposalCount + 2 * p, 0));
    OV_TRY(mem.set_u16(market::kMarketCount + 2 * p, 0));
  }
  return {};
}

}  // namespace ov_core::mission_tail
