// The research records: the research items of the four branches (what each
// item costs, from which mission it exists or is granted, what it unlocks or
// raises) and each player's research record (how far each branch is reached,
// the branch under study and the progress on its next item).
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

// The research item: 12 bytes per item, 30 items per branch, four branches
// of 360 bytes from memory_map::kInventions.
namespace ov_core::research_item {

using record::Field;

inline constexpr std::uint32_t kSize = 12;

inline constexpr Field<u32> kCost{0};  // the research progress that makes the item
// Granted at a mission's start from this mission on; 100 never (made by research only).
inline constexpr Field<u8> kAppearance{4};
inline constexpr Field<u8> kMission{5};  // the item exists from this mission on
inline constexpr Field<u8> kKind{6};     // 0 technology, 1 unit bonus, 2 structure bonus; 255 ends the branch
// Technology: 1 a unit type, 3 a structure type (else a spell); a bonus: the bonus kind.
inline constexpr Field<u8> kSubKind{7};
inline constexpr Field<u8> kTarget{8};  // the unit type, structure type or spell; 30 all of them
inline constexpr Field<u8> kValue{9};   // the bonus

static_assert(kValue.end() <= kSize);

}  // namespace ov_core::research_item

// The player research record: 16 bytes per player 0..3 from memory_map::kResearch (and
// the same records kept between missions).
namespace ov_core::player_research {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 16;

inline constexpr Array<u8, 4> kLevels{0};  // items reached in each branch
inline constexpr Field<u8> kBranch{4};     // the branch under study
// The progress on the branch's next item, a double of 8 bytes; cleared as two words.
inline constexpr std::uint32_t kProgress = 8;
inline constexpr Field<u32> kProgressLow{8};
inline constexpr Field<u32> kProgressHigh{12};

static_assert(kLevels.end() <= kBranch.offset && kProgressHigh.end() == kSize);

}  // namespace ov_core::player_research

// The unit bonus record: 18 bytes per unit type, 468 per player 0..3 from
// memory_map::kBonusTable, the bonuses research gives the player's units of the type, one
// byte or word per bonus kind.
namespace ov_core::unit_bonus {

using record::Field;

inline constexpr std::uint32_t kSize = 18;

inline constexpr Field<u8> kCapacity{11};  // added to the bag capacity of the type's units (bonus kinds 1 and 7)

static_assert(kCapacity.end() <= kSize);

}  // namespace ov_core::unit_bonus
