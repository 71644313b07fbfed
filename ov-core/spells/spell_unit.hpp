// The unit record fields the spells read and write, under the names the spell
// code uses for them (each bound to the unit record layout the spawn code
// writes), and the unit type groups the spells tell apart.
#pragma once

#include "state/memory_map.hpp"
#include "units/spawn.hpp"
#include "util/bytes.hpp"

namespace ov_core::spell_unit {

namespace uf = spawn::unit_field;

constexpr u32 kFood = uf::kEnergy;                     // u16
constexpr u32 kStepByte = uf::kByte6;                  // u8
constexpr u32 kBagCount = uf::kBagCount;               // u16
constexpr u32 kBagCapacity = uf::kBagCapacity;         // u16
constexpr u32 kBagWord = uf::kBagWord;                 // u16
constexpr u32 kBagValues = uf::kBagValues;             // 30 × u16
constexpr u32 kBagCodes = uf::kBagCodes;               // 30 × u8
constexpr u32 kBagLoad = uf::kBagLoad;                 // u16
constexpr u32 kBagEntries = uf::kBagEntries;           // a bag holds at most this many
constexpr u32 kHunger = uf::kFatigue;                  // u16
constexpr u32 kFoodRefill = uf::kEnergyAtCreation;     // u16
constexpr u32 kRangedFlag = uf::kTypeFlag;             // u8
constexpr u32 kHomeCell = uf::kNextCell;               // u16: the cell the unit holds
constexpr u32 kDestination = uf::kTarget;              // u16
constexpr u32 kHoldA = uf::kOffsetX;                   // u8: non-zero while between cells
constexpr u32 kHoldB = uf::kOffsetY;                   // u8
constexpr u32 kOccupation = uf::kAltitude;             // u8: non-zero for flying units
constexpr u32 kOrderTarget = uf::kWord184;             // u16: attack target, or a cell
constexpr u32 kMana = memory_map::kUnitTypeValue;      // u8: a caster's charge
constexpr u32 kEffects = memory_map::kUnitEffects;     // u8: bit k while spell effect k lasts
constexpr u32 kEffectTimers = 224;                     // u32 + 4k: frames left of effect k
constexpr u32 kEffectCount = 5;                        // effects 0 to 4 have a timer
constexpr u32 kSpell = 244;                            // u8: the spell a caster casts
constexpr u32 kOrderFrame = memory_map::kUnitWord272;  // u32: frame of the last order

constexpr u8 kNoOwner = 200;
constexpr u8 kMonsters = 4;
constexpr u16 kNone = 0xFFFF;

// Units of two cells a side: types 3, 11 to 16 and 25.
constexpr bool large(u32 type) { return type == 3 || (type >= 11 && type <= 16) || type == 25; }

}  // namespace ov_core::spell_unit
