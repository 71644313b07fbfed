// The records each computer player keeps for its own play: its status (research thresholds, the survival
// phase, elimination), the heads of its group lists, and its build, resource and war records. The monsters
// have group lists (player 4) but none of the other records.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

// The status record: 16 bytes per player 0..3 at memory_map::kAiStatusRecord + 16 × player.
namespace ov_core::ai_status {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 16;

inline constexpr Field<u8> kSurvivalDone{0};  // the survival phase is over
inline constexpr Field<u8> kColonists{1};     // colonists are being raised
inline constexpr Field<u8> kCityBuild{2};     // the city kernel may build
inline constexpr Field<u8> kWarFlag{3};       // the war kernel is at war
inline constexpr Field<u8> kEliminated{4};    // not 0 once the player is eliminated
// Cumulative research thresholds of branches 0..3 (out of 100), 255 a closed branch.
inline constexpr Array<u8, 4> kThresholds{5};
inline constexpr Field<u32> kThresholdWord{5};  // the four thresholds as one u32, 0 while none is chosen
inline constexpr Field<u8> kIdle{9};            // turns in a row without a structure or a unit

static_assert(kIdle.end() <= kSize);

}  // namespace ov_core::ai_status

// The group lists: 96 bytes per player 0..4 (4 the monsters) at memory_map::kAiGroupLists + 96 × player, the first
// group of each of the player's kinds of group, each group chaining to the next of its kind. The u32 just before player
// 0's record (memory_map::kAiGroupCursor) is where the search for a free group starts.
namespace ov_core::ai_groups {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 96;
inline constexpr std::uint32_t kKinds = 20;

inline constexpr Array<u32, kKinds> kFirst{0};  // first group of kind k, 0xFFFFFFFF none
inline constexpr Field<u32> kWaiting{80};       // first group waiting for a unit, 0xFFFFFFFF none

static_assert(kWaiting.end() <= kSize);

}  // namespace ov_core::ai_groups

// The build record: 124 bytes per player 0..3 at memory_map::kMissionAiBuild + 124 × player, what the city kernel
// counts and waits for.
namespace ov_core::ai_build {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 124;
inline constexpr std::uint32_t kStructureTypes = 22;

inline constexpr Array<u16, kStructureTypes> kBuilt{0};               // structures of type t standing
inline constexpr Array<u16, kStructureTypes> kUnderConstruction{44};  // structures of type t being built
inline constexpr Field<u32> kCityPeriod{88};                          // frames between two turns of the city kernel
inline constexpr Field<u32> kFallbackGroup{92};  // the group (of kind 11) idle colonists fall back to
inline constexpr Field<u32> kColonistGroup{96};  // the group (of kind 10) of the colonists off the map
inline constexpr Field<u32> kBuildOrder{100};    // the step of the build order reached
inline constexpr Field<u32> kWaiting{104};       // first task waiting for a structure, 0xFFFFFFFF none
inline constexpr Field<u32> kTotalBuilt{108};    // structures counted in all

static_assert(kTotalBuilt.end() <= kSize);

}  // namespace ov_core::ai_build

// The resource record: 168 bytes per player 0..3 at memory_map::kAiResources + 168 × player, what the resource kernel
// knows of the stock, the fields harvested and the caves and depots supplied.
namespace ov_core::ai_resources {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 168;
inline constexpr std::uint32_t kFieldSlots = 5;
inline constexpr std::uint32_t kFieldSlotSize = 8;

inline constexpr Array<u32, 4> kStock{0};      // the stock of resources 0..2 (the AI's numbering) seen last
inline constexpr Array<u32, 4> kPrevious{16};  // the stock seen the time before
inline constexpr Array<u32, 3> kRequested{32};
inline constexpr Field<u32> kCeiling{48};
inline constexpr Field<u32> kThreshold52{52};
inline constexpr Field<u32> kThreshold56{56};
inline constexpr Field<u32> kThreshold60{60};
inline constexpr Field<u32> kPeriod{64};   // frames between two turns of the resource kernel
inline constexpr Field<u32> kWaiting{68};  // first task waiting for resources, 0xFFFFFFFF none
inline constexpr Field<u32> kGrowth{72};
inline constexpr Field<u32> kMode{76};  // 0 to 3, chosen by the resource kernel
// From 84, five field slots of 8 bytes: the group harvesting a field and the field's cell.
inline constexpr Field<u32> kFieldGroup{84};  // slot 0's group, 0xFFFFFFFF none
inline constexpr Field<u32> kFieldCell{88};   // slot 0's cell, 0xFFFFFFFF none
inline constexpr Field<u32> kMineGroup{124};  // the group working the mine, 0xFFFFFFFF none
inline constexpr Field<u32> kMine{128};       // the mine worked, 0xFFFFFFFF none
inline constexpr Field<u32> kRotation{132};
inline constexpr Field<u32> kFieldsUsed{136};
inline constexpr Array<u16, 8> kCaveSlots{140};  // 0xFFFF a free slot
inline constexpr Field<u8> kFirstCave{156};
inline constexpr Field<u8> kFirstDepot{157};

// The group and the cell of field slot `k` (below kFieldSlots: the caller checks).
constexpr Field<u32> field_group(std::uint32_t k) { return {kFieldGroup.offset + kFieldSlotSize * k}; }
constexpr Field<u32> field_cell(std::uint32_t k) { return {kFieldCell.offset + kFieldSlotSize * k}; }

static_assert(kFirstDepot.end() <= kSize && kFieldCell.end() - kFieldGroup.offset == kFieldSlotSize);

}  // namespace ov_core::ai_resources

// The war record: 4,420 bytes per player 0..3 at memory_map::kMissionAiWar + 4,420 × player, what the war kernel
// decided, its reserve group, its 16 war lists (state/war_list_record.hpp) and the unit types it may build.
namespace ov_core::ai_war {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 4420;
inline constexpr std::uint32_t kLists = 16;
inline constexpr std::uint32_t kListSize = 272;
inline constexpr std::uint32_t kUnitTypes = 26;

inline constexpr Field<u32> kPeriod{0};                       // frames between two turns of the war kernel
inline constexpr Field<u32> kReserveGroup{4};                 // the group of kind 9 that holds the reserve
inline constexpr Field<u32> kReserveFactor{8};                // reserve strength per structure built
inline constexpr Array<u32, 3> kBuildSlots{12};               // the unit types chosen to build, 255 none
inline constexpr Field<u32> kDecision{24};                    // the war kernel's last decision
inline constexpr std::uint32_t kListsOffset = 40;             // the war lists, kListSize bytes each
inline constexpr Array<u8, kUnitTypes> kUnitTypeFlags{4392};  // not 0: unit type t may be built now

static_assert(kListsOffset + kLists * kListSize <= kUnitTypeFlags.offset && kUnitTypeFlags.end() <= kSize);

}  // namespace ov_core::ai_war

// A target category: 24 bytes per category at memory_map::kTargetCategories + 24 × category, the structure
// types a computer player's attack may aim at together. The count is read as the table holds it: a count
// past five reads on into the next category's bytes.
namespace ov_core::target_category {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 24;

inline constexpr Field<u32> kCount{0};     // the structure types it holds
inline constexpr Array<u32, 5> kTypes{4};  // the structure types

static_assert(kTypes.end() == kSize);

}  // namespace ov_core::target_category
