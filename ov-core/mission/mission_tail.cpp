/*
 * Finishes a mission load in game memory and answers, for placement, whether a structure is
 * inhabited and what follows from that. Placement asks inhabited for a live structure and calls
 * habitable when the answer is true, which brings in the owner's technology and lights the map
 * around it. Once placement is done, load_tail rebuilds the per-player counts and relations, and
 * market_reset follows as the last step. State is shared through fixed memory tables indexed by
 * player or structure slot, and a failed step returns at once, leaving earlier writes in place.
 */
#include "mission/mission_tail.hpp"

#include <array>
#include <vector>

#include "economy/market.hpp"
#include "mission/mission_load.hpp"
#include "research/technology.hpp"
#include "services/core_routines.hpp"
#include "services/sight.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/registers.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/ownership.hpp"
#include "util/fatal.hpp"

namespace ov_core::mission_tail {

namespace {

using memory::MemoriaJogo;
using memory_map::kStructureSlots;
using memory_map::structure_record;

using Entry = std::pair<std::uint8_t, std::uint16_t>;

constexpr std::uint32_t kPlayers = 4;

// Tallies in a local array and writes the table once at the end, so a bad type stops the load with
// this player's counts at zero instead of half filled.
Status count_structures(MemoriaJogo& mem, std::uint32_t player) {
  // Count the player's live structures by type.
  std::array<std::uint8_t, kCountsPerPlayer> counts{};
  const std::uint32_t base = memory_map::kStructureHeader + kCountsPerPlayer * player;
  OV_TRY(memory_map::fill(mem, base, kCountsPerPlayer, 0));
  // (counts are bytes and wrap like the legacy ones)
  for (std::uint32_t s = 0; s < kStructureSlots; ++s) {
    OV_ASSIGN(const std::uint32_t rec, memory_map::structure_record(s));
    OV_ASSIGN(const std::uint8_t status, mem.get(rec, structure::kStatus));
    // Status 0 marks an empty slot, whose owner and type bytes must not be counted.
    if (status == 0) continue;
    OV_ASSIGN(const std::uint8_t owner, mem.get(rec, structure::kOwner));
    if (owner != player) continue;
    OV_ASSIGN(const std::uint8_t type, mem.get(rec, structure::kType));
    if (type >= structure_type::kTypes) return unported("BatimentInitCave type", kInitCaveAddress);
    // The cast keeps the low byte: a 256th structure of one type brings its count back to 0.
    counts[type] = static_cast<std::uint8_t>(counts[type] + 1);
  }
  OV_TRY(mem.write(base, counts));
  // The counts of types 18 and 3 also go to their own tables.
  OV_TRY(mem.set_u8(memory_map::kType18Counts + player, counts[18]));
  // This table holds 16-bit words 6 bytes apart, so player 2's word is at offset 12. habitable
  // reads the same word for a type 3 structure.
  return mem.set_u16(memory_map::kPlayerBuildCounters + 6 * player, counts[3]);
}

}  // namespace

Status load_tail(MemoriaJogo& mem) {
  // Technology of players 0 to 3.
  for (std::uint32_t p = 0; p < kPlayers; ++p) {
    state::Registers regs;
    // The routine takes its player number in eax.
    regs.eax = p;
    OV_TRY(technology::offer_bags(mem, regs));
  }
  // Structure counts.
  for (std::uint32_t p = 0; p < kPlayers; ++p) OV_TRY(count_structures(mem, p));
  // The stored best units.
  OV_TRY(memory_map::copy(mem, memory_map::kStoredBestUnits, memory_map::kBestUnits, kBestUnitsSize));
  // Alliances, then sympathies, from the stored player records.
  OV_ASSIGN(const std::uint32_t current, mem.u32(memory_map::kPlayerRecordsCurrent));
  OV_ASSIGN(const std::uint32_t stored, mem.u32(memory_map::kPlayerRecordsStored));
  for (std::uint32_t k = 0; k < kPlayers; ++k) {
    // Only the allies byte and, in the next loop, the 8 sympathy bytes are copied; the rest of
    // each current record stays as it is.
    const std::uint32_t offset = alliance::kSize * k + alliance::kAllies.offset;
    OV_TRY(memory_map::copy(mem, current + offset, stored + offset, 1));
  }
  for (std::uint32_t k = 0; k < kPlayers; ++k) {
    const std::uint32_t offset = alliance::kSize * k + alliance::kSympathies.offset;
    OV_TRY(memory_map::copy(mem, current + offset, stored + offset, 8));
  }
  return {};
}

// Stops at the first occupant that qualifies and writes nothing. A capacity of 0 gives false.
Result<bool> inhabited(const MemoriaJogo& mem, std::uint32_t index) {
  OV_ASSIGN(const std::uint32_t rec, memory_map::structure_record(index));
  const std::uint32_t b = rec + structure::kBag.offset;
  OV_ASSIGN(const std::uint8_t type, mem.get(rec, structure::kType));
  // The bag holds at most its entry count.
  OV_ASSIGN(const std::uint16_t capacity, mem.get(b, bag::kCapacity));
  // Checked before the scan, since a larger capacity would carry the reads past the bag's arrays.
  if (capacity > bag::kEntries) return unported("BatimentEstHabiter Bag capacity", kBagCapacityAddress);
  // Over the capacity, not the count.
  for (std::uint32_t i = 0; i < capacity; ++i) {
    OV_ASSIGN(const std::uint8_t code, mem.u8(b + bag::kCodes.offset + i));
    // The code says what the entry holds; only for an occupant is the value at the same position a
    // unit slot.
    if (code != technology_bags::kCodeOccupant) continue;
    OV_ASSIGN(const std::uint16_t unit, mem.u16(b + bag::kValues.offset + 2 * i));
    if (unit >= memory_map::kUnitSlots) return unported("BatimentEstHabiter unit index", kUnitIndexAddress);
    OV_ASSIGN(const std::uint32_t u, memory_map::unit_record(mem, unit));
    OV_ASSIGN(const std::uint8_t unit_type, mem.get(u, unit::kType));
    // Types 2 and 21 count any occupant but the listed unit types; others only unit type 9.
    if (type == 2 || type == 21) {
      // For example, a unit of type 10 makes a type 2 structure inhabited, while one of type 12 is
      // passed over and the scan goes on.
      if (unit_type != 3 && unit_type != 25 && (unit_type < 11 || unit_type > 17)) return true;
    } else if (unit_type == 9) {
      return true;
    }
  }
  return false;
}

// Repeats no inhabited test, so the caller decides first. The owner's technology is applied before
// the type is examined.
Status habitable(MemoriaJogo& mem, std::uint32_t index) {
  OV_ASSIGN(const std::uint32_t rec, memory_map::structure_record(index));
  OV_ASSIGN(const std::uint8_t owner, mem.get(rec, structure::kOwner));
  OV_ASSIGN(const std::uint8_t type, mem.get(rec, structure::kType));
  OV_TRY(technology_bags::technology(mem, owner, type));
  // Set-up by structure type.
  if (type == 3) {
    // Owners from 4 up have no counter word, so the level step is left out for them.
    if (owner < kPlayers) {
      OV_ASSIGN(const std::uint16_t caves, mem.u16(memory_map::kPlayerBuildCounters + 6u * owner));
      if (caves != 0) OV_TRY(ownership::level(mem, owner, memory_map::kCaveLevelSite));
    }
  } else if (type == 4) {
    OV_TRY(mem.put(rec, structure::kDeliveries, 0));
  } else if (type == 9 || type == 12 || type == 17) {
    // These types return here and never reach the sight step, whatever radius the table gives
    // them.
    return mem.put(rec, structure::kRuinPoints, 200);
  } else if (type >= structure_type::kTypes) {
    // Must come before the radius lookup, which uses the type as an index.
    return unported("BatimentHabitable type", ownership::kHabitableAddress);
  }
  // Discover around the structure, then light it.
  OV_ASSIGN(const std::uint32_t centre, core_routines::building_cell(mem, index));
  const std::uint32_t radius = kStructureSight[type];
  const auto cell = static_cast<std::uint16_t>(centre & 0xFFFF);
  // The wider ring goes first: a type 2 structure has radius 10, so 13 is discovered and 10 is
  // lit.
  OV_TRY(sight::area(mem, cell, radius + 3, owner, 0));
  OV_TRY(sight::area(mem, cell, radius, owner, 1));
  return mem.put(rec, structure::kRuinPoints, 200);
}

// Byte tables step by p and word tables by 2 * p.
Status market_reset(MemoriaJogo& mem) {
  for (std::uint32_t p = 0; p < kPlayers; ++p) {
    OV_TRY(mem.set_u8(memory_map::kTradeState + p, 0));
    OV_TRY(mem.set_u16(memory_map::kAcceptance + 2 * p, 0));
    // 255 lies outside the player numbers 0 to 3, whereas 0 would be a player.
    OV_TRY(mem.set_u8(memory_map::kContactPlayer + p, 255));
    OV_TRY(mem.set_u8(memory_map::kSubmitted + p, 1));
    OV_TRY(mem.set_u8(memory_map::kOwnContact + p, 0));
    OV_TRY(mem.set_u16(memory_map::kProposalCount + 2 * p, 0));
    OV_TRY(mem.set_u16(memory_map::kMarketCount + 2 * p, 0));
  }
  return {};
}

}  // namespace ov_core::mission_tail
