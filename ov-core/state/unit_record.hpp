// Field offsets inside a unit record (276 bytes; the records themselves are
// found through the memory map). One named set for the modules that read and
// write units, so that each offset is written down once.
#pragma once

#include <cstdint>

#include "state/memory_map.hpp"

namespace ov_core::unit_record {

namespace mm = memory_map;

inline constexpr std::uint32_t kOwner = mm::kUnitOwner;  // u8
inline constexpr std::uint32_t kType = mm::kUnitType;    // u8
inline constexpr std::uint32_t kState = mm::kUnitState;  // u8: 2 under a move order, 6 waiting on a path, 7 idle
inline constexpr std::uint32_t kFood = 4;                // u16: food level
inline constexpr std::uint32_t kCell = mm::kUnitCell;    // u16
inline constexpr std::uint32_t kOnMap = mm::kUnitPlaced; // u8: non-zero while the unit is on the map
inline constexpr std::uint32_t kNextCell = 124;          // u16
inline constexpr std::uint32_t kDestination = 126;       // u16
inline constexpr std::uint32_t kBetweenX = 134;          // u8: 0 when square on a cell
inline constexpr std::uint32_t kBetweenY = 135;          // u8
inline constexpr std::uint32_t kPathState = 136;         // u8
inline constexpr std::uint32_t kWait = 139;              // u8: countdown bits 0-4, re-plan bit 5, attempts bits 6-7
inline constexpr std::uint32_t kWantedDirection = 144;   // u8: the facing the unit turns to
inline constexpr std::uint32_t kDirection = 145;         // u8
inline constexpr std::uint32_t kFlying = 171;            // u8: non-zero selects collision class 2
inline constexpr std::uint32_t kQueue = 196;             // ten u16: cells of queued works
inline constexpr std::uint32_t kQueued = 216;            // u16: works still queued

}  // namespace ov_core::unit_record
