// The structure record: one of the 1,000 structures of a game (a cave, a workshop, a stretch of wall, a
// turret ...), 276 bytes: where it stands, who owns it, how far it is built or damaged, what it holds, the
// order it carries out (a recruit, a vehicle, a flight, a repair), its door and who sees it lit.
#pragma once

#include <cstdint>

#include "state/bag_record.hpp"
#include "state/record_field.hpp"

namespace ov_core::structure {

using record::Array;
using record::Field;
using record::Nested;

inline constexpr std::uint32_t kSize = 276;

inline constexpr Field<u8> kByte0{0};  // 255 in a free slot and once a dismantled structure is gone
inline constexpr Field<u16> kCell{2};  // top-left cell of the footprint; 0xFFFF in a free slot
inline constexpr Field<u8> kOwner{4};  // player 0..3, 200 nobody, 255 a free slot
// 0 free slot, 2 being built, 3 being dismantled, 4 taking a unit in, 5 standing.
inline constexpr Field<u8> kStatus{5};
inline constexpr Field<u16> kDamage{6};        // damage not yet repaired; while being built, the work owed
inline constexpr Field<u8> kType{8};           // structure type 1..21 (StructureType), 255 none
inline constexpr Field<u16> kProgress{10};     // build progress, up to the type's full progress
inline constexpr Nested<bag::kSize> kBag{12};  // its lodgers, stock or offer

// --- The order under way ----------------------------------------------------------------------
// Not 0 while the structure is taken: a transport or worker bound for it, an order, a flight or a repair
// running, a turret's target held. It may not be sold then.
inline constexpr Field<u8> kClaim{116};
inline constexpr Field<u8> kDoorDirection{117};  // not 0 opens the door, 0 shuts it
inline constexpr Field<u8> kDoorFrame{118};      // door frame 0 shut .. 7 open; a gate's leaf, a turret's firing frame
// Deliveries counted (0xFFFF reset); a turret's fire timer, a dwelling's growth.
inline constexpr Field<u16> kDeliveries{120};
inline constexpr Field<u8> kRepairFlag{122};
// The unit type recruited or repaired or the spell learnt, 255 none; a turret's target kind (1 a unit, 3 a
// structure).
inline constexpr Field<u8> kOrderType{123};
inline constexpr Field<u16> kOrderParameter{124};  // per type: the exit cell, a wall's shape, a gate's direction
// kOrderParameter and kOrderPhase read as one word by a hangar: above 0x7FFFFF (phase 128 on) a departure.
inline constexpr Field<u32> kOrderParameterAndPhase{124};
inline constexpr Field<u16> kOrderPhase{126};
inline constexpr Field<i16> kFlightDx{128};  // a launched unit's offset from the structure
inline constexpr Field<i16> kFlightDy{130};
inline constexpr Field<u16> kRuinPoints{132};  // worn down while dismantled; a sold type-20 structure's timer
inline constexpr Field<u16> kOrderUnit{134};   // unit the order made or handles, a turret's target; 0xFFFF none
inline constexpr Field<u16> kAtDoor{136};      // unit at the door; 0xFFFF none
// A garage (type 14): the unit type under repair, whose dial the renderer draws; the low byte of kAtDoor.
inline constexpr Field<u8> kRepairedType{136};
inline constexpr Field<u8> kTurretDirection{138};  // a turret's facing 1..32
inline constexpr Field<u8> kTurretWanted{139};     // the direction 1..32 it turns to
inline constexpr Field<u32> kOrderProgress{140};   // progress of the recruit, vehicle or spell, 0 while idle
inline constexpr Field<u8> kDismantleStart{144};   // not 0 until the first dismantling step (set once sold)
// Words that start-up sets (0, 0, 0 and 0xFFFF) and nothing else reads or writes.
inline constexpr Field<u16> kWord194{194};
inline constexpr Field<u16> kWord196{196};
inline constexpr Field<u16> kWord198{198};
inline constexpr Field<u16> kWord200{200};

// --- The footprint, sound, type 20 and sight -------------------------------------------------------
// Unit-map words found under the footprint's solid cells. The record has room
// for 26 before the sound handle; the unit map's structure words carry a
// 5-bit slot, so a reader given slots 26 to 31 reads the words from +256 on.
inline constexpr Array<u16, 26> kSavedLabels{204};
inline constexpr Field<u32> kSound{256};             // handle of its playing sound, 0xFFFFFFFF none
inline constexpr Field<u8> kProgressionState{260};   // type 20: 0 idle, 1 paying steps, 2 steps paid, 3 ended
inline constexpr Field<u32> kProgressionSteps{264};  // type 20: the steps paid so far
inline constexpr Array<u8, 4> kLit{272};             // lit for player 0..3
inline constexpr Field<u32> kLitAll{272};            // the four lit flags as one word, cleared at start-up

static_assert(kBag.end() == kClaim.offset && kSavedLabels.end() == kSound.offset && kLit.end() == kSize);

}  // namespace ov_core::structure

// The structure type record: the characteristics of one of the 22 structure
// types, 52 bytes per type from memory_map::kStructureTypes. (Counted from four bytes
// further instead, every offset is four less.)
namespace ov_core::structure_type {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 52;
inline constexpr std::uint32_t kTypes = 22;

inline constexpr Field<u16> kWidth{0};         // footprint width, cells
inline constexpr Field<u16> kHeight{2};        // footprint height, cells
inline constexpr Field<u16> kFullProgress{4};  // build progress of a finished structure, its hit points
inline constexpr Field<u32> kMask{8};          // address of width × height bytes, row by row: not 0 a solid cell
inline constexpr Array<u16, 3> kCosts{12};     // paid in resources 1 and 2; the third is only shown
inline constexpr Field<u8> kCapacity{18};      // units a structure of the type houses (its bag's capacity)
inline constexpr std::uint32_t kName = 19;     // the type's name, NUL-terminated, kNameSize bytes at most
inline constexpr std::uint32_t kNameSize = 30;

static_assert(kCosts.end() == kCapacity.offset && kName + kNameSize <= kSize);

}  // namespace ov_core::structure_type
