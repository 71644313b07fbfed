// The monsters' raid actions: the stocked objectives the raid groups carry out, 16 bytes each. The spots
// where the raid groups appear are in state/spot_record.hpp.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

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
