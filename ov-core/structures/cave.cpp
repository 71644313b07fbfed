#include "structures/cave.hpp"

#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::cave {

namespace {

namespace mm = memory_map;

constexpr u8 kCave = 3;
constexpr u8 kColonist = 9;
constexpr u8 kHeldUnit = 1;  // bag code of a unit

// Colonists among the cave's bag slots up to its capacity (thirty at most: a
// larger capacity word does not make the bag longer). An entry naming no unit
// slot is nobody.
Result<u32> colonists(const memory::MemoriaJogo& m, u32 rec) {
  const u32 bag = rec + structure::kBag.offset;
  OV_ASSIGN(const u16 capacity, m.get(bag, bag::kCapacity));
  const u32 slots = capacity < bag::kEntries ? capacity : bag::kEntries;
  u32 n = 0;
  for (u32 i = 0; i < slots; ++i) {
    OV_ASSIGN(const u8 code, m.u8(bag + bag::kCodes.offset + i));
    if (code != kHeldUnit) continue;
    OV_ASSIGN(const u16 unit, m.u16(bag + bag::kValues.offset + 2 * i));
    if (unit >= mm::kUnitSlots) continue;
    OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    if (type == kColonist) ++n;
  }
  return n;
}

}  // namespace

Result<u32> step(memory::MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, mm::structure_record(s));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  if (type != kCave) return unported("BatimentNextEtape type-3 body", kStep);
  // Empty caves stay still.
  OV_ASSIGN(const u32 n, colonists(m, rec));
  if (n == 0) return 0u;
  // The entrance moves every other half-rate tick.
  OV_ASSIGN(const u32 half, m.u32(mm::kFrameCounter2));
  if ((half & 1u) != 0) return 3u;
  OV_ASSIGN(const u8 frame, m.get(rec, structure::kDoorFrame));
  OV_ASSIGN(const u8 door, m.get(rec, structure::kDoorDirection));
  if (door != 0) {
    if (frame < kEntranceOpen) OV_TRY(m.put(rec, structure::kDoorFrame, static_cast<u8>(frame + 1)));
    return u32{frame};
  }
  if (frame == 0) return 0u;
  OV_TRY(m.put(rec, structure::kDoorFrame, static_cast<u8>(frame - 1)));
  return u32{frame} + 256u * (frame - 1u);
}

Result<state::Registers> step_registers(memory::MemoriaJogo& m, state::Registers r) {
  OV_ASSIGN(const u32 answer, step(m, static_cast<u16>(r.eax & 0xFFFFu)));
  r.eax = answer;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::cave
