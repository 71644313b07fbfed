/*
 * Decides for one player whether the mission is over, and keeps the flags that record how. The
 * test walks the objective records, evaluates each by its kind against resources, inventions,
 * structures in zones or alliances, and stores the result in that objective's flag byte. Their
 * conjunction gives the verdict, which mission 6 replaces with a test of its own and which the
 * loss of the local player's last unit overrides. Zones are rectangles of map cells; an objective
 * lists up to three of them.
 */
#include "objectives/mission_end.hpp"

#include <array>
#include <optional>

#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/objective_record.hpp"
#include "state/structure_record.hpp"

namespace ov_core::mission_end {

namespace {

using memory::MemoriaJogo;

// The index is not checked here; callers pass one below kObjectiveCount.
constexpr std::uint32_t objective(std::uint32_t i) { return memory_map::kMissionEnds + objective::kSize * i; }

// A flag byte is written only when its value changes.
Status set_flag(MemoriaJogo& mem, std::uint32_t address, std::uint8_t value) {
  OV_ASSIGN(const std::uint8_t old, mem.u8(address));
  if (old == value) return {};
  return mem.set_u8(address, value);
}

// The zone of a structure's cell.
Result<std::uint16_t> structure_zone(MemoriaJogo& mem, std::uint32_t s) {
  OV_ASSIGN(const std::uint32_t cell, core_routines::building_cell(mem, s));
  return zone(mem, static_cast<std::uint16_t>(cell));
}

// Kind 4: the last structure of the player with the objective's type decides
// whether the objective is met.
Result<bool> structure_in_zone(MemoriaJogo& mem, std::uint32_t player, std::uint32_t record, std::uint16_t type,
                               bool& matched) {
  // Each structure that passes the filter overwrites the result, while `matched` only ever turns
  // true. With one in slot 3 inside the zones and one in slot 9 outside, the answer is false but
  // `matched` stays true.
  bool met = false;
  for (std::uint32_t s = 0; s < memory_map::kStructureSlots; ++s) {
    OV_ASSIGN(const std::uint32_t structure, memory_map::structure_record(s));
    OV_ASSIGN(const std::uint8_t status, mem.get(structure, structure::kStatus));
    OV_ASSIGN(const std::uint8_t owner, mem.get(structure, structure::kOwner));
    OV_ASSIGN(const std::uint8_t stype, mem.get(structure, structure::kType));
    if (status == 0 || owner != player || stype != type) continue;
    OV_ASSIGN(const std::uint16_t z, structure_zone(mem, s));
    OV_ASSIGN(met, zone_matches(mem, record, z));
    if (met) matched = true;
  }
  return met;
}

// Kind 5: allied with every other player that still has units or structures.
Result<bool> allied_with_survivors(MemoriaJogo& mem, std::uint32_t player) {
  // An unallied player counts only while it has units or structures left, so with every rival
  // wiped out the objective is met without any alliance.
  bool met = true;
  for (std::uint32_t q = 0; q < 4; ++q) {
    if (q == player) continue;
    OV_ASSIGN(const std::uint32_t allied, economy::allied(mem, player, q));
    if (allied != 0) continue;
    OV_ASSIGN(const std::uint16_t units, mem.u16(memory_map::kUnitsPerOwner + 2 * q));
    OV_ASSIGN(const std::uint32_t structures, mem.u32(memory_map::kStructuresByOwner + 4 * q));
    if (units != 0 || structures != 0) met = false;
  }
  return met;
}

// Missions 8 and 13: how many other owners hold a structure of the matched
// objective's type in its zones.
Status count_foreign_owners(MemoriaJogo& mem, std::uint32_t player, std::uint32_t record) {
  OV_ASSIGN(const std::uint16_t type, mem.get(record, objective::kParam));
  // One mark per owner, so several structures of the same owner count once: three of owner 0 and
  // one of owner 2 give 2.
  std::array<bool, 4> marked{};
  for (std::uint32_t s = 0; s < memory_map::kStructureSlots; ++s) {
    OV_ASSIGN(const std::uint32_t structure, memory_map::structure_record(s));
    OV_ASSIGN(const std::uint8_t status, mem.get(structure, structure::kStatus));
    OV_ASSIGN(const std::uint8_t owner, mem.get(structure, structure::kOwner));
    OV_ASSIGN(const std::uint8_t stype, mem.get(structure, structure::kType));
    if (status == 0 || owner == player || owner == kNeutralOwner || stype != type) continue;
    OV_ASSIGN(const std::uint16_t z, structure_zone(mem, s));
    OV_ASSIGN(const bool inside, zone_matches(mem, record, z));
    if (!inside) continue;
    // The owner indexes the array, so a value past its end is refused before the write.
    if (owner >= marked.size()) return unported("TestFinDeMission owner array", kOwnerArrayAddress);
    marked[owner] = true;
  }
  std::uint8_t count = 0;
  for (const bool m : marked) count = static_cast<std::uint8_t>(count + (m ? 1 : 0));
  // Written even when the count is zero, so an earlier count does not linger.
  return mem.set_u8(memory_map::kMission9Variant, count);
}

}  // namespace

// A cell packs its column in the low byte and its row in the high byte: 0x0A05 is x 5, y 10.
// Bounds are inclusive, and where zones overlap the lowest index wins.
Result<std::uint16_t> zone(const MemoriaJogo& mem, std::uint16_t cell) {
  const std::uint32_t x = cell & 0xFFu;
  const std::uint32_t y = cell >> 8;
  for (std::uint32_t z = 0; z < kZoneCount; ++z) {
    // This index doubles as the answer for a cell in no zone, so it must never be returned as a
    // match.
    if (z == kNoZone) continue;
    const std::uint32_t at = memory_map::kInfluence + kZoneSize * z;
    OV_ASSIGN(const std::uint16_t x_min, mem.get(at, influence_zone::kXMin));
    OV_ASSIGN(const std::uint16_t y_min, mem.get(at, influence_zone::kYMin));
    OV_ASSIGN(const std::uint16_t x_max, mem.get(at, influence_zone::kXMax));
    OV_ASSIGN(const std::uint16_t y_max, mem.get(at, influence_zone::kYMax));
    if (x_min <= x && x <= x_max && y_min <= y && y <= y_max) return static_cast<std::uint16_t>(z);
  }
  return kNoZone;
}

// A kNoZone entry accepts any zone, even a cell outside all of them, and ends the search: with {4,
// kNoZone, 7} the third entry is never reached.
Result<bool> zone_matches(const MemoriaJogo& mem, std::uint32_t record, std::uint16_t z) {
  for (std::uint32_t k = 0; k < 3; ++k) {
    OV_ASSIGN(const std::uint16_t listed, mem.get(record, objective::kZones, k));
    if (listed == kNoZone || listed == z) return true;
  }
  return false;
}

// Returns 0 while the mission goes on; on a nonzero result the win flag tells a win from a loss.
Result<std::uint32_t> test(MemoriaJogo& mem, std::uint32_t player) {
  const std::uint32_t p = player & 0xFFu;
  bool all_met = true;
  // The last kind 4 objective for which some structure matched, whether or not it ended up met;
  // the owner count at the end needs its type and zones.
  std::optional<std::uint32_t> matched_kind4;
  // Each objective; an empty first one is never met, other kinds leave their flag alone.
  for (std::uint32_t i = 0; i < kObjectiveCount; ++i) {
    const std::uint32_t record = objective(i);
    OV_ASSIGN(const std::uint8_t kind, mem.get(record, objective::kKind));
    OV_ASSIGN(const std::uint16_t param, mem.get(record, objective::kParam));
    // Left empty, the objective has no say: neither its flag nor the verdict changes.
    std::optional<bool> met;
    if (kind <= 2) {
      std::array<std::uint32_t, 4> args = {p, 0, 0, 0};
      // The kind selects which of the three amounts is asked for: kind 1 with parameter 500 gives
      // {p, 0, 500, 0}.
      args[1u + kind] = param;
      OV_ASSIGN(const std::uint32_t enough, economy::enough_resources(mem, args[0], args[1], args[2], args[3]));
      met = enough != 0;
    } else if (kind == kKindInventions) {
      OV_ASSIGN(const std::uint32_t n, economy::inventions(mem, p));
      met = (n & 0xFFu) >= param;
    } else if (kind == kKindStructureInZone) {
      bool matched = false;
      OV_ASSIGN(met, structure_in_zone(mem, p, record, param, matched));
      if (matched) matched_kind4 = i;
    } else if (kind == kKindAllied) {
      OV_ASSIGN(met, allied_with_survivors(mem, p));
    } else if (kind == kNoObjective && i == 0) {
      // An empty first objective thus keeps a mission without objectives from counting as won at
      // once.
      met = false;
    }
    if (!met) continue;
    // Recomputed on each call, so a flag can fall back to 0 when its objective no longer holds.
    OV_TRY(set_flag(mem, memory_map::kMissionEndFlags + i, *met ? 1 : 0));
    if (!*met) all_met = false;
  }
  // In mission 6, winning is lighting the first zone's corner.
  OV_ASSIGN(const std::uint8_t mission, mem.u8(memory_map::kMissionNumber));
  std::uint32_t m = all_met ? 1 : 0;
  if (mission == 6) {
    OV_ASSIGN(const std::uint16_t x_min, mem.get(memory_map::kInfluence, influence_zone::kXMin));
    OV_ASSIGN(const std::uint16_t y_min, mem.get(memory_map::kInfluence, influence_zone::kYMin));
    // The same packing as a cell index: x 5, y 10 gives 2565.
    const std::uint32_t corner = x_min + 256u * y_min;
    OV_ASSIGN(const std::uint32_t lit,
              core_routines::cell_test(mem, corner, p, core_routines::CellTest::CaseEstIlluminee));
    m = lit & 0xFFu;
  }
  // Set before the loss test below, which can clear it again, so losing the last unit prevails
  // over met objectives.
  if (m != 0) OV_TRY(set_flag(mem, memory_map::kWinFlag, 1));
  // Without a living unit of the local player the mission ends, lost.
  OV_ASSIGN(const std::uint16_t local_units, mem.u16(memory_map::kLocalLivingUnits));
  if (local_units == 0) {
    OV_TRY(set_flag(mem, memory_map::kWinFlag, 0));
    m = 1;
  } else if (m == 0) {
    return 0u;
  }
  // Only a won mission 8 or 13 goes on.
  OV_ASSIGN(const std::uint8_t won, mem.u8(memory_map::kWinFlag));
  // A lost mission must return here: it may have no matched kind 4 objective, which the check
  // below refuses.
  if (won == 0 || (mission != 8 && mission != 13)) return m;
  // Count the other owners of the matched structure objective.
  if (!matched_kind4) return unported("TestFinDeMission uninitialized record", kTestAddress);
  OV_TRY(count_foreign_owners(mem, p, objective(*matched_kind4)));
  return m;
}

}  // namespace ov_core::mission_end
