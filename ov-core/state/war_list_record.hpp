// The war list record: one of the 16 lists each of players 0 to 3 and the monsters keeps of the enemies one
// of its groups fights, 272 bytes from memory_map::kWarLists (4,420 bytes per player): the group, the cell the
// fight centres on (the key the list is found by), the battle task that hears of it and up to 32 enemies
// sorted by threat, each with the force committed against it.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::war_list {

using record::Field;

inline constexpr std::uint32_t kSize = 272;

inline constexpr Field<u32> kGroup{0};    // the AI group at war, 0xFFFFFFFF none
inline constexpr Field<u32> kCentre{4};   // cell the fight centres on (a signed cell), 0xFFFFFFFF a free list
inline constexpr Field<u32> kTask{8};     // the battle task woken by news of the fight, 0xFFFFFFFF none
inline constexpr Field<u16> kRadius{12};  // cells around the centre scanned for an enemy
inline constexpr Field<u16> kCount{14};   // enemies listed, kMaxEntries at most
// The enemies, kMaxEntries entries of war_entry::kSize bytes from here, the strongest threat first.
inline constexpr std::uint32_t kEntries = 16;
inline constexpr std::uint32_t kMaxEntries = 32;

static_assert(kCount.end() == kEntries && kEntries + kMaxEntries * 8 == kSize);

}  // namespace ov_core::war_list

// One enemy of a war list, 8 bytes.
namespace ov_core::war_entry {

using record::Field;

inline constexpr std::uint32_t kSize = 8;

inline constexpr Field<u16> kEnemy{0};   // a unit index, or a structure index with bit 15 set
inline constexpr Field<u16> kForce{2};   // the attack value of the members sent against it
inline constexpr Field<u16> kThreat{4};  // the low byte of its type's strength

static_assert(kThreat.end() <= kSize);

}  // namespace ov_core::war_entry
