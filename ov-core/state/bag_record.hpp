// The bag record: the 104-byte container of up to thirty entries (a u16 value and a u8 code saying what it
// is) that a unit carries (its load, its passengers), a structure holds (its lodgers, its stock) and each
// player keeps per unit and structure type (what they offer).
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::bag {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 104;
inline constexpr std::uint32_t kEntries = 30;

inline constexpr Field<u16> kCount{0};             // entries held
inline constexpr Field<u16> kCapacity{2};          // entries it may hold, 30 at most
inline constexpr Field<u16> kFirstShown{4};        // cleared when the bag is set up; an icon list's first shown entry
inline constexpr Array<u16, kEntries> kValues{6};  // entry i's value
inline constexpr Array<u8, kEntries> kCodes{66};   // entry i's code: what its value is (a unit, a resource ...)
inline constexpr Field<u16> kLoad{102};            // the weight of what it holds; the bytes 96 to 101 are spare

static_assert(kCodes.end() <= kLoad.offset && kLoad.end() == kSize);

}  // namespace ov_core::bag
