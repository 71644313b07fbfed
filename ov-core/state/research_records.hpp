// The research records: the research items of the four branches (what each
// item costs, from which mission it exists or is granted, what it unlocks or
// raises) and each player's research record (how far each branch is reached,
// the branch under study and the progress on its next item).
#pragma once

#include <array>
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

using record::AnyField;
using record::Field;

inline constexpr std::uint32_t kSize = 18;
inline constexpr std::uint32_t kKinds = 13;  // bonus kinds 0 to 12

inline constexpr Field<u16> kFatigue{0};     // kind 0: added to the hunger period
inline constexpr Field<u8> kGrowth{2};       // kind 2: a dwelling's growth (unit type 9)
inline constexpr Field<u16> kReload{4};      // kind 3: taken from the reload time
inline constexpr Field<u8> kRange{6};        // kind 4: added to the squared range
inline constexpr Field<u16> kAttack{8};      // kind 5: added to the attack, and to damage against structures
inline constexpr Field<u8> kDefence{10};     // kind 6: added to the target's defence
inline constexpr Field<u8> kCapacity{11};    // kind 1: added to the bag capacity of the type's units
inline constexpr Field<u8> kKind7{12};       // kind 7 as it is read
inline constexpr Field<u8> kKind8{13};       // kind 8 as it is written
inline constexpr Field<u8> kManaPeriod{14};  // kind 9: the mana period of unit type 4
inline constexpr Field<u8> kKind11{15};
inline constexpr Field<u8> kCharge{16};  // kind 12: the charge cap and starting mana of unit type 4
inline constexpr Field<u8> kKind10{17};

static_assert(kKind10.end() == kSize);

// The field of each bonus kind as "BonusSetEngin" writes it and as
// "BonusGetValEngin" reads it. The two legacy routines disagree at kinds 7
// and 8: kind 7 is written into kind 1's byte (+11) but read from +12, which
// no research item writes; kind 8 is written at +13 and has no field to read,
// its reader answering the caller's default. Saved games hold what the writer
// left, so both tables stay as they are.
inline constexpr std::array<AnyField, kKinds> kWritten = {kFatigue, kCapacity, kGrowth,   kReload, kRange,
                                                          kAttack,  kDefence,  kCapacity, kKind8,  kManaPeriod,
                                                          kKind10,  kKind11,   kCharge};
inline constexpr std::array<AnyField, kKinds> kRead = {kFatigue, kCapacity, kGrowth, kReload,    kRange,
                                                       kAttack,  kDefence,  kKind7,  AnyField{}, kManaPeriod,
                                                       kKind10,  kKind11,   kCharge};

}  // namespace ov_core::unit_bonus
