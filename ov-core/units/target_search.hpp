// What the target search (unit_step::find_target, "EnginTrouveCible") and
// its fast path share: the tests on a candidate's type and on a unit map
// entry, named once.
#pragma once

#include "state/codes.hpp"
#include "util/bytes.hpp"

namespace ov_core::unit_step::target_search {

// The answer when no target is found.
inline constexpr u32 kNone = 0xFFFF;
// Where an occupant outside the unit table is refused.
inline constexpr u32 kOccupantSite = 0x453F74;
// A unit map entry shows an occupant when its top two bits are 01; its unit
// is bits 3 to 13.
inline constexpr u16 kOccupantMask = 0xC000;
inline constexpr u16 kOccupant = 0x4000;
constexpr bool occupant(u16 entry) { return (entry & kOccupantMask) == kOccupant; }
constexpr u32 occupant_unit(u16 entry) { return (u32{entry} >> 3) & 0x7FFu; }

// Envoys and balloons are never targets.
constexpr bool never_target(u8 type) { return type == to_u8(UnitType::Envoy) || type == to_u8(UnitType::Balloon); }
// Hand-to-hand fighters (type 2) and spies look through the unit table
// first; any other type only over the unit map.
constexpr bool scans_table(u8 type) { return type == to_u8(UnitType::Type2) || type == to_u8(UnitType::Spy); }

}  // namespace ov_core::unit_step::target_search
