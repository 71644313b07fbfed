// The economy provider: the legacy routines of the economy, research,
// resource-display and player-relations family, answered by name for the frame
// loop, the market, the unit and structure routines and the computer players.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::frame_economy {

// Where a name the provider does not answer is reported.
constexpr u32 kProviderAddress = 0x42C868;

// --- Player data -------------------------------------------------------------
constexpr u32 kPlayerRecordsPtr = 0x5080A8;  // u32: address of the 20-byte player records
constexpr u32 kPlayerRecordSize = 20;
constexpr u32 kPlayerType = 1;              // u8: 1 human, 2 computer
constexpr u32 kPlayerAllianceMask = 6;      // u8: bit q set when allied with q
constexpr u32 kResourceRecords = 0x4E2EA8;  // + 32p + 8r: resource record r of player p
constexpr u32 kResourceStock = 2;           // u16
constexpr u32 kPlayerColour = 0x4E24DC;     // u8 per player
constexpr u32 kInventionCount = 0x50871C;   // u8 per player
constexpr u32 kHangarLists = 0x4E296C;      // + 20p: ten u16 per player

// --- Structures and bonuses --------------------------------------------------
constexpr u32 kStructureTable = 0x49A0C8;  // 276-byte structure records
constexpr u32 kStructureSize = 276;
constexpr u32 kStructureType = 8;      // u8
constexpr u32 kBonusTable = 0x4DFBA0;  // + 468p + 18t: bonus record of unit type t
constexpr u32 kBonusPlayerSize = 468;
constexpr u32 kBonusRecordSize = 18;

// Runs the economy routine `name` (exact bytes) with its argument words and
// returns the legacy eax. A name it does not answer ends in UnportedCallee
// "Economy frame provider" at 0x42C868. A list shorter than the routine reads
// is a programming error.
Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::span<const u32> args);

// "BonusGetValEngin": the bonus of a player's unit type for a bonus kind; 0 for
// the owners 4 and 200, `fallback` for the kinds without a field (8, 13 and up).
Result<u32> bonus(const memory::MemoriaJogo& mem, u8 player, u8 unit_type, u8 kind, u32 fallback);

}  // namespace ov_core::frame_economy
