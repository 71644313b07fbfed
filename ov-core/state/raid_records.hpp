// The monsters' raid records: the spawn spots of the mission (100 records of 12 bytes at 0x50A9D0), where
// the raid groups appear, and the stocked raid actions (16 bytes each), the objectives the raid groups
// carry out.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

// A spawn spot: 12 bytes.
namespace ov_core::spot {

using record::Field;

inline constexpr std::uint32_t kSize = 12;
inline constexpr std::uint32_t kSlots = 100;

inline constexpr Field<u16> kCell{0};     // where raids appear, 0xFFFF none
inline constexpr Field<u16> kMask{2};     // bit r set: raid description r may spawn here
inline constexpr Field<u16> kPeriod{4};   // frames between two raids; 0 an ambush spot
inline constexpr Field<u8> kLast{6};      // the raid description spawned last
inline constexpr Field<u32> kSpawned{8};  // the frame of the last spawn

static_assert(kSpawned.end() == kSize);

}  // namespace ov_core::spot

// A stocked raid action: 16 bytes.
namespace ov_core::raid_action {

using record::Field;

inline constexpr std::uint32_t kSize = 16;

inline constexpr Field<u32> kUnits{0};           // monster units committed
inline constexpr Field<u32> kGroup{4};           // the raid group
inline constexpr Field<u32> kCountdown{8};       // a field hold's countdown; the low byte of the posted task otherwise
inline constexpr Field<u16> kTarget{12};         // the objective's cell or structure
inline constexpr Field<u16> kCode{14};           // what the action is: 46 ambush, 47 field raid, 48 cave attack ...
inline constexpr Field<u32> kTargetAndCode{12};  // kTarget and kCode as one u32, as an action is moved

static_assert(kCode.end() == kSize);

}  // namespace ov_core::raid_action
