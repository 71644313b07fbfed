#include "support/entry_fixture.hpp"

#include <cstdio>
#include <cstdlib>

#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "support/unit_fixture.hpp"

namespace ov_test::entry {

namespace mm = ov_core::memory_map;

namespace {

template <class R>
auto must(R r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "entry fixture %s: %s\n", what, r.error().display().c_str());
    std::abort();
  }
  if constexpr (!std::is_void_v<typename R::value_type>) return *r;
}

}  // namespace

MemoriaJogo world() {
  MemoriaJogo m = unit::world(64, 64);
  // Human players 0 to 3, nobody allied.
  must(m.declare(kPlayerRecords, ov_core::Bytes(20 * 5, 0)), "player records");
  sd(m, mm::kPlayerRecordsCurrent, kPlayerRecords);
  for (u32 p = 0; p < 4; ++p) sb(m, kPlayerRecords + 20 * p + 1, 1);
  // Unit types.
  for (u32 t = 0; t < mm::kUnitTypeCount; ++t) {
    const u32 r = mm::unit_type_record(t);
    sw(m, r + mm::kUnitTypeRecruitTime, kRecruitTime);
    sw(m, r + mm::kUnitTypeFirstCost, 2);
    sw(m, r + mm::kUnitTypeFirstCost + 2, 3);
    sw(m, r + mm::kUnitTypeFirstCost + 4, 4);
    sw(m, r + mm::kUnitTypeFullHitPoints, kFullHitPoints);
    sw(m, r + mm::kUnitTypeHungerPeriod, kHungerPeriod);
  }
  // Structure types: their sizes, places and solid footprints.
  for (u32 t = 0; t < mm::kStructureTypeCount; ++t) {
    const u32 side = (t == 9 || t == 12) ? 1 : 3;
    const u32 r = mm::kStructureTypes + mm::kStructureTypeSize * t;
    sw(m, r + mm::kStructureTypeWidth, side);
    sw(m, r + mm::kStructureTypeHeight, side);
    sb(m, mm::kStructureCapacity + mm::kStructureTypeSize * t, 10);
    for (u32 i = 0; i < side * side; ++i) sb(m, ov_core::memory_map::kStructureFootprints[t] + i, 1);
  }
  sb(m, mm::kHangarCapacity, 10);
  sb(m, mm::kHospitalBeds, 4);
  sw(m, mm::kPathRequestUnit, 0xFFFF);
  for (u32 p = 0; p < 4; ++p) sw(m, mm::kSelectedStructures + 2 * p, 0xFFFF);
  // An empty experience queue.
  for (u32 i = 0; i < 20; ++i) sb(m, mm::kStoredBestUnits + 2 * i, 255);
  ov_core::player::Runtime runtime;
  runtime.input.capture_sounds = true;
  m.attach_runtime(runtime);
  return m;
}

void put_unit(MemoriaJogo& m, u16 u, u8 owner, u8 type, u16 at, u8 state) {
  const u32 r = unit(u);
  sb(m, r + mm::kUnitOwner, owner);
  sb(m, r + mm::kUnitType, type);
  sb(m, r + mm::kUnitState, state);
  sw(m, r + mm::kUnitCell, at);
  sw(m, r + 124, at);
  sw(m, r + 126, at);
  sw(m, r + mm::kUnitHitPoints, kFullHitPoints);
  sb(m, r + 144, 9);  // facing east
  sb(m, r + 145, 9);
  sb(m, r + mm::kUnitSight, kSight);
  sd(m, r + mm::kUnitSound, 0xFFFFFFFF);
  sw(m, r + 178, 0xFFFF);
  sw(m, r + 184, 0xFFFF);
  sw(m, r + 192, 0xFFFF);
  sw(m, unit_bag(u) + mm::kBagCapacity, 5);
}

void put_structure(MemoriaJogo& m, u16 s, u8 owner, u8 type, u16 origin, u8 status) {
  const u32 r = structure(s);
  sw(m, r + mm::kStructureCell, origin);
  sb(m, r + mm::kStructureOwner, owner);
  sb(m, r + mm::kStructureStatus, status);
  sb(m, r + mm::kStructureType, type);
  sd(m, r + mm::kStructureSound, 0xFFFFFFFF);
  sw(m, r + 136, 0xFFFF);
  sw(m, structure_bag(s) + mm::kBagCapacity, 10);
}

void hold(MemoriaJogo& m, u32 bag, u16 value, u8 code) {
  const u16 n = w(m, bag + mm::kBagCount);
  sw(m, bag + mm::kBagValues + 2 * n, value);
  sb(m, bag + mm::kBagCodes + n, code);
  sw(m, bag + mm::kBagCount, n + 1);
  sw(m, bag + mm::kBagLoad, w(m, bag + mm::kBagLoad) + 1);
}

std::vector<u16> held(const MemoriaJogo& m, u32 bag) {
  std::vector<u16> out;
  for (u32 i = 0; i < w(m, bag + mm::kBagCount); ++i) out.push_back(w(m, bag + mm::kBagValues + 2 * i));
  return out;
}

void caves(MemoriaJogo& m, u32 p, u16 count, u16 capacity) {
  sw(m, mm::kPlayerBuildCounters + 6 * p, count);
  sw(m, mm::kCaveCapacity + 6 * p, capacity);
}

std::vector<std::array<u32, 8>> sounds(const MemoriaJogo& m) { return ov_core::player::fixture_sound_requests(m); }

u8 b(const MemoriaJogo& m, u32 address) { return must(m.u8(address), "read"); }
u16 w(const MemoriaJogo& m, u32 address) { return must(m.u16(address), "read"); }
u32 d(const MemoriaJogo& m, u32 address) { return must(m.u32(address), "read"); }
void sb(MemoriaJogo& m, u32 address, u32 v) { must(m.set_u8(address, static_cast<u8>(v)), "write"); }
void sw(MemoriaJogo& m, u32 address, u32 v) { must(m.set_u16(address, static_cast<u16>(v)), "write"); }
void sd(MemoriaJogo& m, u32 address, u32 v) { must(m.set_u32(address, v), "write"); }

}  // namespace ov_test::entry
