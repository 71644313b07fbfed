// The mission end test run at the end of every played tick: the stage's ten
// objective records are checked for the player, a met flag kept per objective,
// and the mission is decided won or lost. Also the mission zone of a cell and
// the check of a zone against an objective's zone list.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_core::frame_missions {

// --- Objectives: 10 records of 10 bytes ------------------------------------------------
inline constexpr std::uint32_t kObjectives = 0x4E1D20;
inline constexpr std::uint32_t kObjectiveSize = 10;
inline constexpr std::uint32_t kObjectiveCount = 10;
inline constexpr std::uint32_t kObjectiveKind = 0;         // u8
inline constexpr std::uint32_t kObjectiveParam = 2;        // u16
inline constexpr std::uint32_t kObjectiveZones = 4;        // three u16 zone numbers; 255 any
inline constexpr std::uint32_t kMetFlags = 0x4E1D88;       // u8 per objective
inline constexpr std::uint32_t kWinFlag = 0x4E1D84;        // u8: 1 won
inline constexpr std::uint32_t kForeignOwners = 0x4E1D85;  // u8, missions 8 and 13
inline constexpr std::uint8_t kKindInventions = 3;
inline constexpr std::uint8_t kKindStructureInZone = 4;
inline constexpr std::uint8_t kKindAllied = 5;
inline constexpr std::uint8_t kNoObjective = 255;

// --- Zones: 400 zones of 10 bytes ----------------------------------------------------------
inline constexpr std::uint32_t kZones = 0x50C614;
inline constexpr std::uint32_t kZoneSize = 10;
inline constexpr std::uint32_t kZoneCount = 400;
inline constexpr std::uint16_t kNoZone = 255;

// --- Counts kept by the frame loops --------------------------------------------------------
inline constexpr std::uint32_t kLivingUnits = 0x4E1928;       // + 2 owner: u16, owners 0 to 4
inline constexpr std::uint32_t kLocalLivingUnits = 0x4E1A3A;  // u16
inline constexpr std::uint32_t kStructureCounts = 0x4DFAA8;   // + 4 owner: u32, owners 0 to 3
inline constexpr std::uint32_t kMissionNumber = 0x496FE4;     // u8

// --- Structures ------------------------------------------------------------------------------
inline constexpr std::uint32_t kStructureTable = 0x49A0C8;
inline constexpr std::uint32_t kStructureSlots = 1000;
inline constexpr std::uint32_t kStructureSize = 276;
inline constexpr std::uint32_t kStructureOwner = 4;   // u8
inline constexpr std::uint32_t kStructureStatus = 5;  // u8
inline constexpr std::uint32_t kStructureType = 8;    // u8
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

}  // namespace ov_core::frame_missions
