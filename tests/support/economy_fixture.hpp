// Synthetic images for the economy and the market: the stretch of the legacy
// executable that holds the economy's globals, structures and trade fields,
// five player records, a unit table and the three map layers the crop fields
// read, all zero unless a test plants values.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace ov_test::economy {

using ov_core::i16;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

inline constexpr u32 kPlayerRecords = 0x3000000;  // five 20-byte player records
inline constexpr u32 kUnits = 0x2000000;          // 800 unit records of 276 bytes
inline constexpr u32 kTerrainMap = 0x4000000;     // u16 per cell
inline constexpr u32 kObjectMap = 0x4100000;      // u8 per cell
inline constexpr u32 kMaskMap = 0x4200000;        // u8 per cell

// Builds the image: every market partner 255, every hangar slot empty, the
// random seed 1. Aborts the test binary on a declaration error.
MemoriaJogo image();

// Writes that must succeed.
void put8(MemoriaJogo& mem, u32 address, u8 value);
void put16(MemoriaJogo& mem, u32 address, u16 value);
void put32(MemoriaJogo& mem, u32 address, u32 value);
void put_f64(MemoriaJogo& mem, u32 address, double value);
// Reads that must succeed.
u8 get8(const MemoriaJogo& mem, u32 address);
u16 get16(const MemoriaJogo& mem, u32 address);
u32 get32(const MemoriaJogo& mem, u32 address);
double get_f64(const MemoriaJogo& mem, u32 address);

constexpr u32 unit_record(u32 unit) { return kUnits + 276 * unit; }
constexpr u32 structure_record(u32 s) { return 0x49A0C8 + 276 * s; }
constexpr u32 structure_bag(u32 s) { return structure_record(s) + 12; }
constexpr u32 player_record(u32 p) { return kPlayerRecords + 20 * p; }

// Player set-up.
void set_player_type(MemoriaJogo& mem, u32 p, u8 type);
void set_sympathy(MemoriaJogo& mem, u32 p, u32 q, i16 value);
i16 sympathy_of(const MemoriaJogo& mem, u32 p, u32 q);

// A unit of the given type and state.
void set_unit(MemoriaJogo& mem, u16 unit, u8 type, u8 state = 7);
// A structure of the given type whose bag has the capacity and holds the units
// (code 1 entries), count and load set to their number.
void set_structure(MemoriaJogo& mem, u16 s, u8 type, u16 capacity, std::initializer_list<u16> units);

// The legacy random generator's next seed (seed × 16807 mod 2^31 − 1).
u32 next_random(u32 seed);

}  // namespace ov_test::economy
