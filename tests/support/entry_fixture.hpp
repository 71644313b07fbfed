// A game image for the tests of units going into structures and of
// recruitment: the unit fixture's 64 × 64 map with its minimap, human players
// 0 to 3 with player records, every unit type with 100 hit points, costs 2, 3
// and 4, a recruitment time of 10 and a hunger period of 500; every structure
// type 3 × 3 and solid (types 9 and 12 1 × 1) housing 10 units; hangars
// stocking while they hold at most 5, hospitals keeping 4 places for the
// wounded; a player runtime that captures sounds.
#pragma once

#include <array>
#include <vector>

#include "state/memory.hpp"
#include "support/cells.hpp"
#include "util/bytes.hpp"

namespace ov_test::entry {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u32 kPlayerRecords = 0x2A00000;  // five 20-byte player records, pointer at 0x5080A8
constexpr u16 kFullHitPoints = 100;
constexpr u16 kRecruitTime = 10;
constexpr u16 kHungerPeriod = 500;
constexpr u8 kSight = 3;

MemoriaJogo world();

constexpr u32 unit(u32 u) { return 0x2800000u + 276u * u; }
constexpr u32 structure(u32 s) { return 0x49A0C8u + 276u * s; }
constexpr u32 unit_bag(u32 u) { return unit(u) + 10; }
constexpr u32 structure_bag(u32 s) { return structure(s) + 12; }
using ov_test::cell;
// Player p's stock counter (0 first, 1 second) of resource r.
constexpr u32 stock(u32 p, u32 r, u32 counter) { return 0x4E2EA8u + 32u * p + 8u * r + 2u * counter; }

// A unit of `owner` and `type` on `cell` (home and destination there too), in
// `state`, facing east, at full health, with sight 3, silent, nothing targeted.
void put_unit(MemoriaJogo& m, u16 u, u8 owner, u8 type, u16 at, u8 state = 7);
// A structure of `owner` and `type` with its top-left cell at `origin`,
// standing (status 5), silent, with an empty bag of capacity 10.
void put_structure(MemoriaJogo& m, u16 s, u8 owner, u8 type, u16 origin, u8 status = 5);
// Appends an entry to the bag at `bag` (the fixture's own write).
void hold(MemoriaJogo& m, u32 bag, u16 value, u8 code);
// The bag's values, in slot order.
std::vector<u16> held(const MemoriaJogo& m, u32 bag);
// Player p's caves: count and capacity of each.
void caves(MemoriaJogo& m, u32 p, u16 count, u16 capacity);

// The captured sound requests: site, flag, eax, edx, ebx, ecx, volume flag, volume.
std::vector<std::array<u32, 8>> sounds(const MemoriaJogo& m);

u8 b(const MemoriaJogo& m, u32 address);
u16 w(const MemoriaJogo& m, u32 address);
u32 d(const MemoriaJogo& m, u32 address);
void sb(MemoriaJogo& m, u32 address, u32 v);
void sw(MemoriaJogo& m, u32 address, u32 v);
void sd(MemoriaJogo& m, u32 address, u32 v);

}  // namespace ov_test::entry
