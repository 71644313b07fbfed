// The mission end test run at the end of every played tick: the stage's ten
// objective records are checked for the player, a met flag kept per objective,
// and the mission is decided won or lost. Also the mission zone of a cell and
// the check of a zone against an objective's zone list.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "state/objective_record.hpp"
#include "util/result.hpp"

namespace ov_core::mission_end {

// --- Objectives: 10 records of 10 bytes ------------------------------------------------
inline constexpr std::uint32_t kObjectiveCount = 10;
inline constexpr std::uint8_t kKindInventions = 3;
inline constexpr std::uint8_t kKindStructureInZone = 4;
inline constexpr std::uint8_t kKindAllied = 5;
inline constexpr std::uint8_t kNoObjective = 255;

// --- Zones: 400 zones of 10 bytes ----------------------------------------------------------
inline constexpr std::uint32_t kZoneSize = influence_zone::kSize;
inline constexpr std::uint32_t kZoneCount = 400;
inline constexpr std::uint16_t kNoZone = 255;

// --- Structures ------------------------------------------------------------------------------
inline constexpr std::uint8_t kNeutralOwner = 200;

// --- Where a refusal is reported ---------------------------------------------------------------
inline constexpr std::uint32_t kTestAddress = 0x4589DC;
inline constexpr std::uint32_t kOwnerArrayAddress = 0x458AA8;

// "TestFinDeMission" for the player: 0 while the mission goes on, non-zero
// once it has ended (the win flag says how).
Result<std::uint32_t> test(memory::MemoriaJogo& mem, std::uint32_t player);

// The first zone (255 skipped) whose bounds hold the cell, or 255.
Result<std::uint16_t> zone(const memory::MemoriaJogo& mem, std::uint16_t cell);

// Whether the zone is one of the objective record's three zones (255 in the
// record matches every zone).
Result<bool> zone_matches(const memory::MemoriaJogo& mem, std::uint32_t objective, std::uint16_t zone);

}  // namespace ov_core::mission_end
