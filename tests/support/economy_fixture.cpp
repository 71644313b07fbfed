/*
 * Sets up a zeroed memory image for economy tests and offers checked reads and writes on it.
 * image() must run before the other helpers, because it declares the regions they address and
 * plants the pointers to the tables outside the executable's range. The setters for players, units
 * and structures compute a record address and write through the put functions, so a refused access
 * anywhere ends the test program with a message.
 */
#include "support/economy_fixture.hpp"
#include "common/session_addresses.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

#include <bit>
#include <cstdio>
#include <cstdlib>

namespace ov_test::economy {

namespace {

constexpr u32 kExecutableBegin = 0x494000;
constexpr u32 kExecutableEnd = 0x51C000;

[[noreturn]] void die(const char* what, const ov_core::EngineError& e) {
  std::fprintf(stderr, "economy fixture %s: %s\n", what, e.display().c_str());
  std::abort();
}

void declare(MemoriaJogo& mem, u32 base, std::size_t size) {
  if (auto r = mem.declare(base, ov_core::Bytes(size, 0)); !r) die("declare", r.error());
}

}  // namespace

void put8(MemoriaJogo& mem, u32 address, u8 value) {
  if (auto r = mem.set_u8(address, value); !r) die("put", r.error());
}
void put16(MemoriaJogo& mem, u32 address, u16 value) {
  if (auto r = mem.set_u16(address, value); !r) die("put", r.error());
}
void put32(MemoriaJogo& mem, u32 address, u32 value) {
  if (auto r = mem.set_u32(address, value); !r) die("put", r.error());
}
// The value's bit pattern is stored as two words, the low one first: 1.0 becomes 0 followed by
// 0x3FF00000.
void put_f64(MemoriaJogo& mem, u32 address, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  put32(mem, address, static_cast<u32>(bits));
  put32(mem, address + 4, static_cast<u32>(bits >> 32));
}
u8 get8(const MemoriaJogo& mem, u32 address) {
  auto r = mem.u8(address);
  if (!r) die("get", r.error());
  return *r;
}
u16 get16(const MemoriaJogo& mem, u32 address) {
  auto r = mem.u16(address);
  if (!r) die("get", r.error());
  return *r;
}
u32 get32(const MemoriaJogo& mem, u32 address) {
  auto r = mem.u32(address);
  if (!r) die("get", r.error());
  return *r;
}
double get_f64(const MemoriaJogo& mem, u32 address) {
  // The high word is widened to 64 bits before the shift, since a 32-bit value cannot be shifted
  // by 32. The bits are joined unchanged, so a stored double reads back exactly.
  const std::uint64_t bits = (std::uint64_t{get32(mem, address + 4)} << 32) | get32(mem, address);
  return std::bit_cast<double>(bits);
}

MemoriaJogo image() {
  MemoriaJogo mem;
  // This range holds globals at fixed addresses; the other regions are reached through pointer
  // words written below.
  declare(mem, kExecutableBegin, kExecutableEnd - kExecutableBegin);
  declare(mem, kPlayerRecords, 5 * 20);
  declare(mem, kUnits, 800 * 276);
  declare(mem, kTerrainMap, 2 * 65536);
  declare(mem, kObjectMap, 65536);
  declare(mem, kMaskMap, 65536);
  put32(mem, ov_common::session_addresses::kPlayerRecords, kPlayerRecords);
  put32(mem, ov_core::memory_map::kUnitTablePtr, kUnits);
  put32(mem, ov_core::memory_map::kTerrainWords, kTerrainMap);
  put32(mem, ov_core::memory_map::kClassMap, kObjectMap);
  put32(mem, ov_core::memory_map::kCollisionMap, kMaskMap);
  put32(mem, ov_core::memory_map::kRandomSeed, 1);
  for (u32 p = 0; p < 4; ++p) {
    put8(mem, ov_core::memory_map::kContactPlayer + p, 255);
    put8(mem, ov_core::memory_map::kSubmitted + p, 1);
    // Ten halfwords fill the 20 bytes of each player's list. 0xFFFF stands for an empty slot,
    // because the image's zero would read as an index.
    for (u32 i = 0; i < 10; ++i) put16(mem, ov_core::memory_map::kHangarLists + 20 * p + 2 * i, 0xFFFF);
  }
  return mem;
}

void set_player_type(MemoriaJogo& mem, u32 p, u8 type) {
  put8(mem, player_record(p) + ov_core::alliance::kPlayerType.offset, type);
}

void set_sympathy(MemoriaJogo& mem, u32 p, u32 q, i16 value) {
  // Sympathy is directed: this sets what p holds for q and leaves q's own entry alone. A negative
  // value is stored in two's complement, -1 as 0xFFFF, and sympathy_of() casts it back.
  put16(mem, player_record(p) + ov_core::alliance::kSympathies.entry<0>().offset + 2 * q, static_cast<u16>(value));
}

i16 sympathy_of(const MemoriaJogo& mem, u32 p, u32 q) {
  return static_cast<i16>(get16(mem, player_record(p) + ov_core::alliance::kSympathies.entry<0>().offset + 2 * q));
}

void set_unit(MemoriaJogo& mem, u16 unit, u8 type, u8 state) {
  put8(mem, unit_record(unit) + ov_core::unit::kType.offset, type);
  put8(mem, unit_record(unit) + ov_core::unit::kState.offset, state);
}

void set_structure(MemoriaJogo& mem, u16 s, u8 type, u16 capacity, std::initializer_list<u16> units) {
  put8(mem, structure_record(s) + ov_core::structure::kType.offset, type);
  const u32 bag = structure_bag(s);
  put16(mem, bag + ov_core::bag::kCapacity.offset, capacity);
  // Values and codes are parallel arrays sharing one index, with two bytes per value and one per
  // code. Units {7, 9} put values at offsets 0 and 2, codes at 0 and 1, and make count and load 2.
  u32 i = 0;
  for (const u16 u : units) {
    put16(mem, bag + ov_core::bag::kValues.entry<0>().offset + 2 * i, u);
    put8(mem, bag + ov_core::bag::kCodes.entry<0>().offset + i, 1);
    ++i;
  }
  put16(mem, bag, static_cast<u16>(i));
  put16(mem, bag + ov_core::bag::kLoad.offset, static_cast<u16>(i));
}

u32 next_random(u32 seed) {
  // The product needs 64 bits: a seed near 2^31 times 16807 does not fit in 32. Seed 1 gives
  // 16807.
  const auto v = static_cast<u32>((std::uint64_t{seed} * 16807u) % 2147483647u);
  // A remainder of 0, as from seed 0 or 2147483647, is returned as 2147483647, so the result is
  // never 0.
  return v == 0 ? 2147483647u : v;
}

}  // namespace ov_test::economy
