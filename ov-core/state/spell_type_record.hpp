// The spell type record: the characteristics of one of the five spell types, 46 bytes per type from
// memory_map::kSpellTypes (kSpellTypes): the lit area and the duration of its effect, its costs, its mana cost, its
// range and the text of its button. A spell number past the five records reads what follows them.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::spell_type {

using record::Field;

inline constexpr std::uint32_t kSize = 46;
inline constexpr std::uint32_t kTypes = 5;
// The executable keeps a sixth record after the five, the nova's (spell 5),
// which the initialisation file never writes: a type-20 structure offers the
// nova as spell 5, and its icon reads that record's costs and button text.
inline constexpr std::uint32_t kNova = 5;
inline constexpr std::uint32_t kRecords = kTypes + 1;

inline constexpr Field<u16> kEffectRadius{0};    // radius of the area spell 0 lights
inline constexpr Field<u16> kEffectDuration{2};  // frames an effect lasts
inline constexpr Field<u16> kLearningTime{4};
// The spell's three costs, paid in resources 2, 1 and 0; the panel and the
// parameter query take kCostResource1 as the first of them.
inline constexpr Field<u16> kCostResource2{6};
inline constexpr Field<u16> kCostResource1{8};
inline constexpr Field<u16> kCostResource0{10};
inline constexpr Field<u8> kManaCost{12};         // mana a cast takes from the caster
inline constexpr Field<u16> kSquaredRange{14};    // squared casting range
inline constexpr std::uint32_t kButtonText = 16;  // where the text of the spell's button begins

static_assert(kSquaredRange.end() == kButtonText && kButtonText < kSize);

}  // namespace ov_core::spell_type
