/*
 * Builds a small world with uniform unit and structure types, then lets a test place units and
 * structures, fill their bags and look at the outcome. world() comes first, since it declares the
 * player records, fills the type tables and attaches the runtime that captures sounds. The placing
 * helpers write records, hold() and held() work on a bag's address whether it belongs to a unit or
 * a structure, and all direct memory access passes through must(), which aborts on an error.
 */
#include "support/entry_fixture.hpp"

#include <cstdio>
#include <cstdlib>

#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/unit_fixture.hpp"

namespace ov_test::entry {

namespace mm = ov_core::memory_map;

namespace {

// Serves reads and writes alike: a result with a value returns a copy of it, while for a void
// result the return is compiled out and the function itself returns void.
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
  // Byte 1 of a 20-byte record is the player's type. The fifth record stays zero.
  for (u32 p = 0; p < 4; ++p) sb(m, kPlayerRecords + 20 * p + 1, 1);
  // Unit types.
  for (u32 t = 0; t < ov_core::unit_type::kTypes; ++t) {
    const u32 r = mm::unit_type_record(t);
    sw(m, r + ov_core::unit_type::kRecruitTime.offset, kRecruitTime);
    // Every type costs 2, 3 and 4 of its three goods; the distinct amounts let a test tell which
    // cost was charged.
    sw(m, r + ov_core::unit_type::kCosts.offset, 2);
    sw(m, r + ov_core::unit_type::kCosts.offset + 2, 3);
    sw(m, r + ov_core::unit_type::kCosts.offset + 4, 4);
    sw(m, r + ov_core::unit_type::kFullHitPoints.offset, kFullHitPoints);
    sw(m, r + ov_core::unit_type::kHungerPeriod.offset, kHungerPeriod);
  }
  // Structure types: their sizes, places and solid footprints.
  for (u32 t = 0; t < ov_core::structure_type::kTypes; ++t) {
    // Types 9 and 12 cover one cell and all others 3 x 3, so the loop below marks either 1 or 9
    // footprint bytes as solid.
    const u32 side = (t == 9 || t == 12) ? 1 : 3;
    const u32 r = mm::kStructureTypes + ov_core::structure_type::kSize * t;
    sw(m, r + ov_core::structure_type::kWidth.offset, side);
    sw(m, r + ov_core::structure_type::kHeight.offset, side);
    sb(m, mm::kStructureCapacity + ov_core::structure_type::kSize * t, 10);
    for (u32 i = 0; i < side * side; ++i) sb(m, ov_core::memory_map::kStructureFootprints[t] + i, 1);
  }
  sb(m, mm::kHangarCapacity, 10);
  sb(m, mm::kHospitalBeds, 4);
  // 0xFFFF means none for the path request and the selections, as zero would name index 0.
  sw(m, mm::kPathRequestUnit, 0xFFFF);
  for (u32 p = 0; p < 4; ++p) sw(m, mm::kSelectedStructures + 2 * p, 0xFFFF);
  // An empty experience queue.
  for (u32 i = 0; i < 20; ++i) sb(m, mm::kStoredBestUnits + 2 * i, 255);
  ov_core::player::Runtime runtime;
  // Capturing has to be on for sounds() to have requests to return.
  runtime.input.capture_sounds = true;
  m.attach_runtime(runtime);
  return m;
}

// Fills the unit's record only; the map layers are not touched, so a test that needs the unit on
// the map marks it separately. The bag gets a capacity but keeps any contents it already has.
void put_unit(MemoriaJogo& m, u16 u, u8 owner, u8 type, u16 at, u8 state) {
  const u32 r = unit(u);
  sb(m, r + ov_core::unit::kOwner.offset, owner);
  sb(m, r + ov_core::unit::kType.offset, type);
  sb(m, r + ov_core::unit::kState.offset, state);
  sw(m, r + ov_core::unit::kCell.offset, at);
  // Current cell, next cell and destination agree, so the unit has nowhere to go.
  sw(m, r + ov_core::unit::kNextCell.offset, at);
  sw(m, r + ov_core::unit::kDestination.offset, at);
  // The same figure as the type's full hit points, so the unit starts undamaged.
  sw(m, r + ov_core::unit::kHitPoints.offset, kFullHitPoints);
  sb(m, r + ov_core::unit::kWantedDirection.offset, 9);  // facing east
  sb(m, r + ov_core::unit::kDirection.offset, 9);
  sb(m, r + ov_core::unit::kSightRadius.offset, kSight);
  sd(m, r + ov_core::unit::kSound.offset, 0xFFFFFFFF);
  sw(m, r + ov_core::unit::kWorkSite.offset, 0xFFFF);
  sw(m, r + ov_core::unit::kTarget.offset, 0xFFFF);
  sw(m, r + ov_core::unit::kTargetStructure.offset, 0xFFFF);
  sw(m, unit_bag(u) + ov_core::bag::kCapacity.offset, 5);
}

// Like put_unit(), this writes the record and the bag's capacity, not the map. The capacity of 10
// matches the one world() gives every structure type.
void put_structure(MemoriaJogo& m, u16 s, u8 owner, u8 type, u16 origin, u8 status) {
  const u32 r = structure(s);
  sw(m, r + ov_core::structure::kCell.offset, origin);
  sb(m, r + ov_core::structure::kOwner.offset, owner);
  sb(m, r + ov_core::structure::kStatus.offset, status);
  sb(m, r + ov_core::structure::kType.offset, type);
  sd(m, r + ov_core::structure::kSound.offset, 0xFFFFFFFF);
  sw(m, r + ov_core::structure::kAtDoor.offset, 0xFFFF);
  sw(m, structure_bag(s) + ov_core::bag::kCapacity.offset, 10);
}

void hold(MemoriaJogo& m, u32 bag, u16 value, u8 code) {
  // The old count is the index of the first free slot. With two entries held, the value goes to
  // offset 4, the code to offset 2, and the count becomes 3. Load rises by one whatever the code,
  // and the caller keeps the count within the bag's capacity.
  const u16 n = w(m, bag + ov_core::bag::kCount.offset);
  sw(m, bag + ov_core::bag::kValues.offset + 2 * n, value);
  sb(m, bag + ov_core::bag::kCodes.offset + n, code);
  sw(m, bag + ov_core::bag::kCount.offset, n + 1);
  sw(m, bag + ov_core::bag::kLoad.offset, w(m, bag + ov_core::bag::kLoad.offset) + 1);
}

// Returns the values in slot order, without their codes; an empty bag gives an empty list.
std::vector<u16> held(const MemoriaJogo& m, u32 bag) {
  std::vector<u16> out;
  for (u32 i = 0; i < w(m, bag + ov_core::bag::kCount.offset); ++i)
    out.push_back(w(m, bag + ov_core::bag::kValues.offset + 2 * i));
  return out;
}

void caves(MemoriaJogo& m, u32 p, u16 count, u16 capacity) {
  // Count and capacity are each spaced 6 bytes apart per player, so player 2's values lie 12 bytes
  // after player 0's.
  sw(m, mm::kPlayerBuildCounters + 6 * p, count);
  sw(m, mm::kCaveCapacity + 6 * p, capacity);
}

std::vector<std::array<u32, 8>> sounds(const MemoriaJogo& m) { return ov_core::player::fixture_sound_requests(m); }

u8 b(const MemoriaJogo& m, u32 address) { return must(m.u8(address), "read"); }
u16 w(const MemoriaJogo& m, u32 address) { return must(m.u16(address), "read"); }
u32 d(const MemoriaJogo& m, u32 address) { return must(m.u32(address), "read"); }
// The narrow writes take a u32 to spare callers a cast and keep only the low bits: sb() stores
// 0x1FF as 0xFF.
void sb(MemoriaJogo& m, u32 address, u32 v) { must(m.set_u8(address, static_cast<u8>(v)), "write"); }
void sw(MemoriaJogo& m, u32 address, u32 v) { must(m.set_u16(address, static_cast<u16>(v)), "write"); }
void sd(MemoriaJogo& m, u32 address, u32 v) { must(m.set_u32(address, v), "write"); }

}  // namespace ov_test::entry
