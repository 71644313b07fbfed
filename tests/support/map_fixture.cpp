/*
 * Builds the image that routine tests share: one region for the legacy data area and one host
 * region for each map layer, the unit table and the thread data, tied together by pointers.
 * game_image() makes it, the put and get helpers access it, and the plant helpers write structure
 * data through them. Any failed access prints its cause and aborts.
 */
#include "support/map_fixture.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace ov_test::map {

namespace {

// Moves the value out of a successful result and returns it by value, so the caller owns it after
// the result is gone.
template <class R>
auto must(R&& r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "map fixture %s: %s\n", what, r.error().display().c_str());
    std::abort();
  }
  return std::move(*r);
}

void must_ok(const ov_core::Status& s, const char* what) {
  if (!s) {
    std::fprintf(stderr, "map fixture %s: %s\n", what, s.error().display().c_str());
    std::abort();
  }
}

void declare(MemoriaJogo& m, u32 base, std::size_t size, u8 fill = 0) {
  must_ok(m.declare(base, ov_core::Bytes(size, fill)), "declare");
}

}  // namespace

MemoriaJogo game_image(u8 sight_fill) {
  MemoriaJogo m;
  // This region comes first among the needs of the pointer writes below: the words they set lie
  // inside it.
  declare(m, kDataBase, kDataEnd - kDataBase);
  declare(m, kCollisionMap, 0x10000);
  declare(m, kUnitMap, 0x20000);
  declare(m, kTileLayer, 0x20000);
  declare(m, kClassMap, 0x10000);
  declare(m, kObjectMap, 0x10000);
  // One region covers four players at 0x10000 bytes each. The sight counters below start at zero
  // whatever sight_fill is.
  declare(m, kDiscoveryMaps, 0x40000, sight_fill);
  declare(m, kLightMaps, 0x40000, sight_fill);
  declare(m, kSightCounters, 0x40000);
  declare(m, kUnits, 276u * kUnitSlots);
  declare(m, kThreadData, 228);

  put32(m, ov_core::memory_map::kCollisionMap, kCollisionMap);
  put32(m, ov_core::memory_map::kUnitMap, kUnitMap);
  put32(m, ov_core::memory_map::kTerrainWords, kTileLayer);
  put32(m, ov_core::memory_map::kClassMap, kClassMap);
  put32(m, ov_core::memory_map::kObjectMap, kObjectMap);
  for (u32 p = 0; p < 4; ++p) {
    put32(m, ov_core::memory_map::kDiscoveryMaps + 4 * p, kDiscoveryMaps + 0x10000 * p);
    put32(m, ov_core::memory_map::kLightMaps + 4 * p, kLightMaps + 0x10000 * p);
    put32(m, ov_core::memory_map::kSightCounters + 4 * p, kSightCounters + 0x10000 * p);
  }
  put32(m, ov_core::memory_map::kUnitTablePtr, kUnits);
  put32(m, ov_core::memory_map::kThreadDataPointer, kThreadData);
  put32(m, ov_core::memory_map::kThreadGetter, kThreadGetterValue);
  return m;
}

// The value is cut to the width written, so put8 of 0x1FF stores 0xFF and put16 keeps the low 16
// bits.
void put8(MemoriaJogo& m, u32 address, u32 value) { must_ok(m.set_u8(address, static_cast<u8>(value)), "put8"); }
void put16(MemoriaJogo& m, u32 address, u32 value) { must_ok(m.set_u16(address, static_cast<u16>(value)), "put16"); }
void put32(MemoriaJogo& m, u32 address, u32 value) { must_ok(m.set_u32(address, value), "put32"); }
u8 get8(const MemoriaJogo& m, u32 address) { return must(m.u8(address), "get8"); }
u16 get16(const MemoriaJogo& m, u32 address) { return must(m.u16(address), "get16"); }
u32 get32(const MemoriaJogo& m, u32 address) { return must(m.u32(address), "get32"); }

// The hole must lie wholly inside one region; a range that crosses a region's end or touches none
// ends in the abort at the bottom.
void punch_hole(MemoriaJogo& m, u32 address, u32 size) {
  for (const auto& [base, bytes] : m.blocks()) {
    const u32 end = base + static_cast<u32>(bytes.size());
    if (address < base || address + size > end) continue;
    ov_core::Bytes all = must(m.remove(base), "punch_hole");
    const std::size_t head = address - base;
    const std::size_t tail = head + size;
    // A side with no bytes is not declared. A 4-byte hole at 0x1010 in a 0x40-byte region at
    // 0x1000 leaves 0x10 bytes at 0x1000 and 0x2C bytes at 0x1014.
    if (head > 0)
      must_ok(m.declare(base, ov_core::Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(head))), "head");
    if (tail < all.size()) {
      must_ok(m.declare(address + size, ov_core::Bytes(all.begin() + static_cast<std::ptrdiff_t>(tail), all.end())),
              "tail");
    }
    return;
  }
  std::fprintf(stderr, "map fixture punch_hole: no region holds 0x%x\n", address);
  std::abort();
}

// Sets only the cell and the type; owner, status and the other fields keep what the record held,
// which is zero in a new image. The footprint comes from plant_structure_type().
void plant_structure(MemoriaJogo& m, u32 index, u32 type, u32 origin) {
  put16(m, structure_record(index) + ov_core::structure::kCell.offset, origin);
  put8(m, structure_record(index) + ov_core::structure::kType.offset, type);
}

void plant_structure_type(MemoriaJogo& m, u32 type, u32 width, u32 height) {
  put16(m, structure_type(type) + 0, width);
  put16(m, structure_type(type) + 2, height);
}

}  // namespace ov_test::map
