// Research of the players: the items of the four research branches that a
// player has reached, what each item unlocks or raises (unit and structure
// technology, spells, unit and structure bonuses), and the rebuild of all
// research state at every mission start from the stored branch levels.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/research_records.hpp"
#include "util/result.hpp"

namespace ov_core::research_items {

// --- Research items: 4 branches x 30 items x 12 bytes -------------------------------
inline constexpr std::uint32_t kBranchSize = 360;
inline constexpr std::uint32_t kItemsPerBranch = 30;
inline constexpr std::uint32_t kBranches = 4;
inline constexpr std::uint8_t kKindTechnology = 0;
inline constexpr std::uint8_t kKindUnitBonus = 1;
inline constexpr std::uint8_t kKindStructureBonus = 2;
inline constexpr std::uint8_t kNoItem = 255;
inline constexpr std::uint8_t kNeverGranted = 100;
inline constexpr std::uint8_t kAllTargets = 30;

// --- Player research records: 16 bytes per player ------------------------------------
inline constexpr std::uint32_t kResearchBytes = 64;

// --- Technology tables ----------------------------------------------------------------
inline constexpr std::uint32_t kSpellCount = 5;
inline constexpr std::uint32_t kPlayers = 4;

// --- Bonus tables -----------------------------------------------------------------------
inline constexpr std::uint32_t kUnitBonusPlayerSize = 468;
inline constexpr std::uint32_t kStructureBonusPlayerSize = 44;

// --- Where a refusal is reported ------------------------------------------------------------
inline constexpr std::uint32_t kRecalculateAddress = memory_map::kResearchRecalculateAddress;
inline constexpr std::uint32_t kBonusSetEnginAddress = 0x428A67;

constexpr std::uint32_t item(std::uint32_t branch, std::uint32_t index) {
  return memory_map::kInventions + kBranchSize * branch + research_item::kSize * index;
}
constexpr std::uint32_t research(std::uint32_t player) {
  return memory_map::kResearch + player_research::kSize * player;
}
constexpr std::uint32_t unit_bonus_entry(std::uint32_t player, std::uint32_t type) {
  return memory_map::kBonusTable + kUnitBonusPlayerSize * player + unit_bonus::kSize * type;
}

// RechercheCalculNew: resets technology and bonuses, re-applies every item the
// stored branch levels hold, then grants the items the mission number gives.
Status recalculate(memory::MemoriaJogo& mem);

// Applies item `index` of `branch` for the player; with `announce` the local
// player is told about items only reached by research.
Status effect(memory::MemoriaJogo& mem, std::uint8_t player, std::uint32_t index, std::uint32_t branch, bool announce);

// Completes the next item of the player's current branch.
Status complete(memory::MemoriaJogo& mem, std::uint8_t player);

// BonusSetEngin: writes a bonus value of one unit type (or of every unit type
// the kind admits, for target 30) into the player's unit bonus table.
Status unit_bonus(memory::MemoriaJogo& mem, std::uint8_t player, std::uint8_t target, std::uint8_t kind,
                  std::uint8_t value);

// A structure research bonus: sub-kind 1 the carrying bonus of a unit type,
// sub-kind 6 the structure bonus entry of a structure type (30: all).
Status structure_bonus(memory::MemoriaJogo& mem, std::uint8_t player, std::uint8_t target, std::uint8_t sub_kind,
                       std::uint8_t value);

// EnginSetTechnologie for the player: its offer bags again.
Status unit_technology(memory::MemoriaJogo& mem, std::uint8_t player);

// Rebuilds the technology bags of every live structure, in slot order.
Status structure_technology(memory::MemoriaJogo& mem);

}  // namespace ov_core::research_items
