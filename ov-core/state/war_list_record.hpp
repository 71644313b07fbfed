// The war list record: one of the 16 battles a computer player (or the monsters) keeps track of, 272 bytes:
// the group fighting it, the cell it is keyed by and the zone around it, and the enemies seen there. A
// computer player's 16 lists lie in its war record (state/ai_player_records.hpp) from byte 40 on, the
// monsters' at 0x520234.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::war_list {

using record::Field;

inline constexpr std::uint32_t kSize = 272;
inline constexpr std::uint32_t kEnemySlots = 32;
inline constexpr std::uint32_t kEnemySize = 8;

inline constexpr Field<u32> kGroup{0};     // the group fighting, 0xFFFFFFFF none
inline constexpr Field<u32> kKey{4};       // the cell the list is keyed by, the centre of its zone; 0xFFFFFFFF none
inline constexpr Field<u32> kWaiting{8};   // the task waiting on the battle, 0xFFFFFFFF none
inline constexpr Field<u16> kRadius{12};   // the half-width of its zone, in cells
inline constexpr Field<u16> kEnemies{14};  // enemies listed
inline constexpr std::uint32_t kEnemyList = 16;  // kEnemySlots entries of kEnemySize bytes

static_assert(kEnemyList + kEnemySlots * kEnemySize == kSize);

}  // namespace ov_core::war_list
