// A small game image for routine tests: the legacy data area declared as one
// zero-filled region, the map layers, the per-player sight maps, the unit table
// and the runtime library's thread data declared as host regions with their
// pointers in place. Tests plant values through the helpers below.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"

namespace ov_test::map {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// The legacy data area declared as one region.
constexpr u32 kDataBase = 0x495000;
constexpr u32 kDataEnd = 0x523000;

// Host addresses of the layers the fixture declares.
constexpr u32 kCollisionMap = 0x2000000;   // pointer at 0x507DA8
constexpr u32 kUnitMap = 0x2100000;        // pointer at 0x4E0F38 (u16 per cell)
constexpr u32 kTileLayer = 0x2200000;      // pointer at 0x507D70 (u16 per cell)
constexpr u32 kClassMap = 0x2300000;       // pointer at 0x507D74
constexpr u32 kObjectMap = 0x2400000;      // pointer at 0x507DAC
constexpr u32 kDiscoveryMaps = 0x2500000;  // player p at +0x10000 × p, pointers at 0x507D78 + 4p
constexpr u32 kLightMaps = 0x2600000;      // pointers at 0x507D88 + 4p
constexpr u32 kSightCounters = 0x2700000;  // pointers at 0x507D98 + 4p
constexpr u32 kUnits = 0x2800000;          // 1000 unit records of 276 bytes, pointer at 0x4E19A0
constexpr u32 kUnitSlots = 1000;
constexpr u32 kThreadData = 0x3400000;                                       // 228 bytes, pointer at 0x522244
constexpr u32 kThreadGetterValue = ov_core::memory_map::kThreadGetterValue;  // stored at 0x4990CC

// An image with all of the above declared, the sight maps of players 0 to 3
// filled with `sight_fill` (0x10 = hidden) and the thread-data getter in place.
MemoriaJogo game_image(u8 sight_fill = 0x10);

// Writes that abort the test binary when the fixture is wrong.
void put8(MemoriaJogo& m, u32 address, u32 value);
void put16(MemoriaJogo& m, u32 address, u32 value);
void put32(MemoriaJogo& m, u32 address, u32 value);
u8 get8(const MemoriaJogo& m, u32 address);
u16 get16(const MemoriaJogo& m, u32 address);
u32 get32(const MemoriaJogo& m, u32 address);

// Addresses of per-player map bytes and of unit records in the fixture image.
constexpr u32 discovery(u32 player, u32 cell) { return kDiscoveryMaps + 0x10000u * player + cell; }
constexpr u32 light(u32 player, u32 cell) { return kLightMaps + 0x10000u * player + cell; }
constexpr u32 counter(u32 player, u32 cell) { return kSightCounters + 0x10000u * player + cell; }
constexpr u32 unit_record(u32 index) { return kUnits + 276u * index; }
constexpr u32 structure_record(u32 index) { return 0x49A0C8u + 276u * index; }
constexpr u32 structure_type(u32 type) { return 0x495D8Cu + 52u * type; }

// Splits the region holding [address, address + size) so that those bytes are
// no longer declared; the rest keeps its bytes.
void punch_hole(MemoriaJogo& m, u32 address, u32 size);

// A structure of `type` at `origin`, and the footprint size of the type.
void plant_structure(MemoriaJogo& m, u32 index, u32 type, u32 origin);
void plant_structure_type(MemoriaJogo& m, u32 type, u32 width, u32 height);

}  // namespace ov_test::map
