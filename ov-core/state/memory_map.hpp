// The one map of the legacy game's memory: every legacy global address the
// engine reads or writes, named once and grouped by what it holds, with the
// layouts of the records that live there and checked accessors for them.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_core::memory_map {

// Bag record layout (inside unit records at +10 and structure records at +12).
inline constexpr std::uint32_t kBagCount = 0;
inline constexpr std::uint32_t kBagCapacity = 2;
inline constexpr std::uint32_t kBagWord4 = 4;
inline constexpr std::uint32_t kBagValues = 6;  // thirty u16
inline constexpr std::uint32_t kBagCodes = 66;  // thirty u8
inline constexpr std::uint32_t kBagLoad = 102;
inline constexpr std::uint32_t kBagEntries = 30;
inline constexpr std::uint32_t kBagSize = 104;

// --- Player records: five 20-byte records at [0x5080A8] (current), [0x5080AC] (stored) ---------
inline constexpr std::uint32_t kPlayerRecordsCurrent = 0x5080A8;
inline constexpr std::uint32_t kPlayerRecordsStored = 0x5080AC;
inline constexpr std::uint32_t kPlayerRecordSize = 20;
inline constexpr std::uint32_t kPlayerAlliance = 6;     // u8
inline constexpr std::uint32_t kPlayerSympathies = 12;  // four i16

// --- Unit records: 800 records of 276 bytes from [0x4E19A0] ----------------------------------------
inline constexpr std::uint32_t kUnitTablePtr = 0x4E19A0;
inline constexpr std::uint32_t kUnitSlots = 800;
inline constexpr std::uint32_t kUnitSize = 276;
inline constexpr std::uint32_t kUnitOwner = 0;           // u8
inline constexpr std::uint32_t kUnitType = 1;            // u8
inline constexpr std::uint32_t kUnitState = 2;           // u8
inline constexpr std::uint32_t kUnitCell = 8;            // u16
inline constexpr std::uint32_t kUnitBag = 10;            // bag record
inline constexpr std::uint32_t kUnitPlaced = 114;        // u8
inline constexpr std::uint32_t kUnitHitPoints = 154;     // u16
inline constexpr std::uint32_t kUnitExperience = 175;    // u8
inline constexpr std::uint32_t kUnitRange = 176;         // u8: low byte of the type's squared range
inline constexpr std::uint32_t kUnitSight = 187;         // u8: low byte of the type's sight radius
inline constexpr std::uint32_t kUnitByte188 = 188;       // u8
inline constexpr std::uint32_t kUnitByte189 = 189;       // u8
inline constexpr std::uint32_t kUnitTypeValue = 218;     // u8, per type
inline constexpr std::uint32_t kUnitEffects = 220;       // u8
inline constexpr std::uint32_t kUnitSightBonus = 245;    // u8
inline constexpr std::uint32_t kUnitByte246 = 246;       // u8
inline constexpr std::uint32_t kUnitByte247 = 247;       // u8
inline constexpr std::uint32_t kUnitFatigueExtra = 248;  // u8
inline constexpr std::uint32_t kUnitReload = 258;        // u16
inline constexpr std::uint32_t kUnitSound = 260;         // u32
inline constexpr std::uint32_t kUnitGroup = 268;         // u32
inline constexpr std::uint32_t kUnitWord272 = 272;       // u32
inline constexpr std::uint8_t kStateOffMap = 14;         // not on the map
inline constexpr std::uint32_t kUnitTypeCount = 26;

// Unit type records: 26 records of 50 bytes.
inline constexpr std::uint32_t kUnitTypes = 0x4965AE;
inline constexpr std::uint32_t kUnitTypeSize = 50;
inline constexpr std::uint32_t kUnitTypeSightRadius = 42;  // u16
inline constexpr std::uint32_t kUnitTypeRange = 44;        // u16, squared
inline constexpr std::uint32_t kUnitTypeReload = 48;       // u16

// --- Structure records: 1000 records of 276 bytes at 0x49A0C8 --------------------------------------
inline constexpr std::uint32_t kStructureTable = 0x49A0C8;
inline constexpr std::uint32_t kStructureSlots = 1000;
inline constexpr std::uint32_t kStructureSize = 276;
inline constexpr std::uint32_t kStructureCell = 2;       // u16: reference (top-left) cell
inline constexpr std::uint32_t kStructureOwner = 4;      // u8
inline constexpr std::uint32_t kStructureStatus = 5;     // u8: 0 empty slot
inline constexpr std::uint32_t kStructureType = 8;       // u8
inline constexpr std::uint32_t kStructureBag = 12;       // bag record
inline constexpr std::uint32_t kStructureWord120 = 120;  // u16
inline constexpr std::uint32_t kStructureWord132 = 132;  // u16
inline constexpr std::uint32_t kStructureTypeCount = 22;

constexpr std::uint32_t structure_record(std::uint32_t slot) { return kStructureTable + kStructureSize * slot; }
constexpr std::uint32_t unit_type_record(std::uint32_t type) { return kUnitTypes + kUnitTypeSize * type; }

// The address of unit record `index` (the table address is read from the
// image); AddressOverflow past the 32-bit address space.
Result<std::uint32_t> unit_record(const memory::MemoriaJogo& mem, std::uint32_t index);

// --- Image helpers ---------------------------------------------------------------------------

// Writes n equal bytes from the address.
Status fill(memory::MemoriaJogo& mem, std::uint32_t address, std::uint32_t n, std::uint8_t byte);

// Copies n bytes inside the image: all n are read first, then written.
Status copy(memory::MemoriaJogo& mem, std::uint32_t destination, std::uint32_t source, std::uint32_t n);

// Empties the bag record at the address, field by field in the legacy order.
Status bag_reset(memory::MemoriaJogo& mem, std::uint32_t bag);

}  // namespace ov_core::memory_map
