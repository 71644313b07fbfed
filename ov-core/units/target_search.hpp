// What the target search (unit_step::find_target, "EnginTrouveCible") and
// its fast path share: the tests on a candidate's type and on a unit map
// entry, and the square and distance of the unit map's scan, named once.
#pragma once

#include <algorithm>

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
// Whether the unit map's scan for a unit of type `seeker` may take an
// occupant of type `type`: not an envoy nor a balloon, nor an airship but
// for the types that scan the table first.
constexpr bool map_target(u8 type, u8 seeker) {
  return !never_target(type) && (type != to_u8(UnitType::Airship) || scans_table(seeker));
}

// The cells the unit map's scan goes through: rows and columns `range`
// either side of (x, y), within the map.
struct Square {
  i32 row_first, row_last, col_first, col_last;
};
constexpr Square square_around(i32 x, i32 y, i32 range) {
  return {std::max(0, y - range), std::min(255, y + range), std::max(0, x - range), std::min(255, x + range)};
}
// The distance the scan compares, squared, from (x, y) to (xx, yy), in 16 bits.
constexpr u32 distance_squared(i32 x, i32 y, i32 xx, i32 yy) {
  return static_cast<u32>((x - xx) * (x - xx) + (y - yy) * (y - yy)) & 0xFFFFu;
}

}  // namespace ov_core::unit_step::target_search
