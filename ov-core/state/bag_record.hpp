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

// The codes of the entries: what an entry's value is.
namespace code {
inline constexpr std::uint8_t kEmpty = 0;          // value 0
inline constexpr std::uint8_t kUnit = 1;           // a unit held (lodged, transported, training): its index
inline constexpr std::uint8_t kResource = 2;       // one unit of a resource: the resource type 0..3
inline constexpr std::uint8_t kStructureType = 3;  // a structure type on offer
inline constexpr std::uint8_t kSpell = 4;          // a spell on offer: the spell number
inline constexpr std::uint8_t kSize = 5;           // "BagAccepte" takes the asked size as the need
inline constexpr std::uint8_t kUnitType = 6;       // a unit type on offer (recruitment or production)
inline constexpr std::uint8_t kOffer = 7;          // a further kind on offer
}  // namespace code

}  // namespace ov_core::bag
