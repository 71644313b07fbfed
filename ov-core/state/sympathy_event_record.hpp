// The sympathy event record: 16 bytes per event kind from memory_map::kSympathyEvents, what an
// event between two players (a gift, an attack, a peace round ...) does to
// their sympathies: it acts once it has been counted as often as its
// threshold says, then counting starts again.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::sympathy_event {

using record::Field;

inline constexpr std::uint32_t kSize = 16;

inline constexpr Field<i32> kChange{0};      // added to the sympathy, kept within -50 and 50
inline constexpr Field<u8> kScope{4};        // 1 acts on every ordered pair of players, else on the pair alone
inline constexpr Field<u32> kCount{8};       // times counted since it last acted
inline constexpr Field<u32> kThreshold{12};  // it acts when the count reaches this

static_assert(kThreshold.end() == kSize);

}  // namespace ov_core::sympathy_event
