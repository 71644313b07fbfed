/*
 * Moves the campaign on by one mission and saves in game memory what the following mission starts
 * from. Both ways of advancing share one helper that raises the mission number and builds the
 * stage path; the victory route then asks a predicate from the caller before it runs the
 * carry-over steps. Their order matters: the research catch-up relies on the raised mission number
 * and must come before the research records are copied, or the copy would lack the levels gained.
 */
#include "mission/mission_campaign.hpp"

#include <utility>

#include "mission/mission_load.hpp"
#include "mission/type_tables.hpp"
#include "research/research_items.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/research_records.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::mission_campaign {

namespace {

using memory::MemoriaJogo;

// The next mission's number and path, for both the advance and `next`.
Result<std::string> next_path(MemoriaJogo& mem) {
  OV_ASSIGN(const std::uint8_t mission, mem.u8(memory_map::kMissionNumber));
  // The sum is cut to eight bits, so 255 is followed by 0.
  const auto number = static_cast<std::uint8_t>(mission + 1);
  // Stored before the path is built or accepted, so each call moves on by one more mission.
  OV_TRY(mem.set_u8(memory_map::kMissionNumber, number));
  OV_ASSIGN(const std::string name, mission_load::mission_name(mem, number));
  OV_ASSIGN(const std::string prefix, type_tables::string(mem, memory_map::kPathPrefix));
  return prefix + name;
}

}  // namespace

// The predicate owns the moved string, so it can outlive the caller's copy.
Acceptance same_path(std::string host_path) {
  return [host = std::move(host_path)](const std::string& path) { return path == host; };
}

Acceptance same_path_if(std::string host_path, bool permitted) {
  return [host = std::move(host_path), permitted](const std::string& path) { return permitted && path == host; };
}

Result<bool> advance_after_victory(MemoriaJogo& mem, const Acceptance& accept) {
  OV_ASSIGN(const std::string path, next_path(mem));
  // The host may refuse the next mission.
  if (!accept(path)) return false;
  // Carry the campaign over to the next mission.
  OV_TRY(adjust_ai_research(mem));
  OV_TRY(store_experience(mem));
  OV_TRY(store_research(mem));
  OV_TRY(store_players(mem));
  return true;
}

Result<std::string> next(MemoriaJogo& mem) { return next_path(mem); }

Status adjust_ai_research(MemoriaJogo& mem) {
  OV_ASSIGN(const std::uint8_t count, mem.u8(memory_map::kInventionCount));
  OV_ASSIGN(const std::uint8_t mission, mem.u8(memory_map::kMissionNumber));
  OV_ASSIGN(const std::uint32_t players, mem.u32(memory_map::kPlayerRecordsCurrent));
  for (std::uint8_t p = 1; p < kPlayers; ++p) {
    OV_ASSIGN(const std::uint8_t type, mem.get(players + alliance::kSize * p, alliance::kPlayerType));
    // After a victory the number is already raised here, so winning mission 2 gives 3 and is the
    // first win followed by a catch-up.
    if (type != kComputerPlayer || mission < 3) continue;
    const std::uint32_t record = research_items::research(p);
    OV_ASSIGN(const std::uint8_t branch, mem.get(record, player_research::kBranch));
    // The branch serves as an offset into the record, so a larger value would read some other
    // field as a level.
    if (branch >= research_items::kBranches) {
      return unported("Research catch-up branch outside the research record", research_items::kRecalculateAddress);
    }
    OV_ASSIGN(const std::uint8_t cap, mem.u8(memory_map::kResearchCaps + branch));
    for (std::uint32_t i = 0; i < count; ++i) {
      // Read again on each pass, so completing stops once the level reaches the cap; the invention
      // count bounds the loop even if it never does.
      OV_ASSIGN(const std::uint8_t level, mem.u8(record + branch));
      if (level < cap) OV_TRY(research_items::complete(mem, p));
    }
  }
  return {};
}

Status store_experience(MemoriaJogo& mem) {
  // Every best-unit slot empty.
  for (std::uint32_t slot = 0; slot < kPlayers * kBestUnitSlots; ++slot) {
    // With the low byte first, 0x00FF puts type 255 in the slot's first byte and experience 0 in
    // its second.
    OV_TRY(mem.set_u16(memory_map::kBestUnits + 2 * slot, kEmptyBestUnit));
  }
  // Each live unit takes its owner's least experienced slot if it has more.
  for (std::uint32_t i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const std::uint32_t unit, spawn::unit(mem, i));
    OV_ASSIGN(const std::uint8_t state, mem.get(unit, unit::kState));
    if (state == 0 || state == 4) continue;
    OV_ASSIGN(const std::uint8_t owner, mem.get(unit, unit::kOwner));
    OV_ASSIGN(const std::uint8_t experience, mem.get(unit, unit::kExperience));
    const std::uint32_t slots = memory_map::kBestUnits + kBestUnitPlayerSize * owner;
    std::uint32_t lowest = 0;
    std::uint8_t smallest = 0;
    for (std::uint32_t k = 0; k < kBestUnitSlots; ++k) {
      OV_ASSIGN(const std::uint8_t e, mem.u8(slots + 2 * k + 1));
      if (k == 0 || e < smallest) {
        smallest = e;
        lowest = k;
      }
    }
    // With slots at 5, 3, 3, 9 and 7, a unit with 4 replaces the second slot, the first of the
    // equal lowest. A unit with 3 is passed over, and one with 0 never gets in, even when a slot
    // is empty.
    if (smallest >= experience) continue;
    // The best-unit slots hold players 0 to 3 only; another owner would write
    // into the table that follows.
    if (owner >= kPlayers)
      return unported("Store experience owner outside the best-unit slots", memory_map::kBestUnits);
    OV_ASSIGN(const std::uint8_t type, mem.get(unit, unit::kType));
    OV_TRY(mem.set_u8(slots + 2 * lowest + 1, experience));
    OV_TRY(mem.set_u8(slots + 2 * lowest, type));
  }
  return {};
}

Status store_research(MemoriaJogo& mem) {
  OV_ASSIGN(const Bytes records, mem.read_copy(memory_map::kResearch, research_items::kResearchBytes));
  return mem.write(memory_map::kStoredResearch, records);
}

// Copies just the masks and the sympathies; the other fields of the stored records keep their
// values.
Status store_players(MemoriaJogo& mem) {
  OV_ASSIGN(const std::uint32_t current, mem.u32(memory_map::kPlayerRecordsCurrent));
  OV_ASSIGN(const std::uint32_t stored, mem.u32(memory_map::kPlayerRecordsStored));
  constexpr std::uint32_t kSize = alliance::kSize;
  for (std::uint32_t p = 0; p < kPlayers; ++p) {
    OV_ASSIGN(const std::uint8_t mask, mem.get(current + kSize * p, alliance::kAllies));
    OV_TRY(mem.put(stored + kSize * p, alliance::kAllies, mask));
  }
  for (std::uint32_t p = 0; p < kPlayers; ++p) {
    for (std::uint32_t q = 0; q < kPlayers; ++q) {
      // Sympathies are two bytes each, so q = 3 lies 6 bytes after q = 0 in the player's record.
      const std::uint32_t field = kSize * p + alliance::kSympathies.offset + 2 * q;
      OV_ASSIGN(const std::uint16_t sympathy, mem.u16(current + field));
      OV_TRY(mem.set_u16(stored + field, sympathy));
    }
  }
  return {};
}

}  // namespace ov_core::mission_campaign
