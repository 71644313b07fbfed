// Move orders, order resets and the passability regions of the unit map.
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"
#include "units/spawn_internal.hpp"

namespace ov_core::spawn {

namespace {

constexpr std::string_view kBadOrderStructure = "ResetOrdre order structure";

// Cell classes where a type-6 unit's move becomes a harvest order.
constexpr u8 kHarvestClassA = 66;
constexpr u8 kHarvestClassB = 54;
constexpr u8 kHarvester = 6;
constexpr u8 kStructureWorker = 13;
constexpr u8 kBalloon = 16;

}  // namespace

Status release(MemoriaJogo& memory, u32 index) {
  OV_ASSIGN(const u16 owner, memory.u16(memory_map::kPathRequestUnit));
  if ((index & 0xFFFFu) != owner) return {};
  OV_TRY(memory.set_u8(memory_map::kPathRequestA, 0));
  OV_TRY(memory.set_u8(memory_map::kPathRequestB, 0));
  OV_TRY(memory.set_u32(memory_map::kPathRequestWord, 0));
  OV_TRY(memory.set_u16(memory_map::kPathRequestUnit, addr::kNoUnit));
  return {};
}

Status reset_order(MemoriaJogo& memory, u32 index) {
  OV_ASSIGN(const u32 u, unit_for_write(memory, index, "ResetOrdre unit index"));
  OV_ASSIGN(const u8 t, memory.get(u, unit::kType));

  // A unit standing square on its cell stops its animation (not a balloon).
  OV_ASSIGN(const u8 offset_x, memory.get(u, unit::kOffsetX));
  if (offset_x == 0) {
    OV_ASSIGN(const u8 offset_y, memory.get(u, unit::kOffsetY));
    if (offset_y == 0 && t != kBalloon) {
      OV_TRY(memory.put(u, unit::kFrameTick, 0));
      OV_TRY(memory.put(u, unit::kFrame, 0));
    }
  }

  // A type-13 unit lets go of the structure its order held.
  if (t == kStructureWorker) {
    OV_ASSIGN(const u16 m, memory.get(u, unit::kTargetStructure));
    if (m != 0xFFFF) {
      if (m >= memory_map::kStructureSlots) return unported(kBadOrderStructure, addr::kProviderAddress);
      OV_ASSIGN(const u32 s, memory_map::structure_record(m));
      OV_TRY(memory.put(s, structure::kClaim, 0));
      OV_ASSIGN(const u8 stage, memory.get(s, structure::kDoorFrame));
      if (stage == 15) {
        OV_ASSIGN(const u8 busy, memory.get(s, structure::kDoorDirection));
        if (busy != 0) OV_TRY(memory.put(s, structure::kDoorDirection, 0));
      }
    }
  }

  // The target becomes the cell being entered.
  OV_ASSIGN(const u16 next, memory.get(u, unit::kNextCell));
  OV_TRY(memory.put(u, unit::kDestination, next));

  // Give up a pending path request.
  OV_TRY(release(memory, index));

  // At rest, no path and no work.
  OV_TRY(memory.put(u, unit::kPathState, 0));
  OV_TRY(memory.put(u, unit::kWorkMode, 0));
  OV_TRY(memory.put(u, unit::kWorkSite, 0xFFFF));
  OV_TRY(memory.put(u, unit::kState, 2));
  return {};
}

Result<u32> order(MemoriaJogo& memory, u32 index, u32 cell) {
  OV_ASSIGN(const u32 u, unit_for_write(memory, index, "SetDeplaceEngin unit index"));
  const u16 c = static_cast<u16>(cell);

  // Drop the old order and any pending path request.
  OV_TRY(reset_order(memory, index));
  OV_TRY(memory.put(u, unit::kPathState, 0));
  OV_TRY(release(memory, index));

  // A harvester sent onto a harvest cell gets a harvest order.
  OV_ASSIGN(const u8 t, memory.get(u, unit::kType));
  if (t == kHarvester) {
    OV_ASSIGN(const u32 classes, memory.u32(memory_map::kClassMap));
    OV_ASSIGN(const u8 cls, memory.u8(classes + c));
    if (cls == kHarvestClassA || cls == kHarvestClassB) {
      OV_TRY(reset_order(memory, index));
      OV_TRY(memory.put(u, unit::kState, 5));
      OV_TRY(memory.put(u, unit::kWorkStep, 1));
      OV_TRY(memory.put(u, unit::kDestination, c));
      OV_TRY(release(memory, index));
      OV_TRY(memory.put(u, unit::kPathState, 0));
      OV_TRY(memory.put(u, unit::kWorkSite, c));
      return u;
    }
  }

  // A plain move.
  OV_TRY(memory.put(u, unit::kDestination, c));
  OV_TRY(release(memory, index));
  OV_TRY(memory.put(u, unit::kPathState, 0));
  OV_TRY(memory.put(u, unit::kState, 2));
  OV_TRY(memory.put(u, unit::kTarget, 0xFFFF));
  OV_TRY(memory.put(u, unit::kWorkSite, 0xFFFF));
  OV_TRY(memory.put(u, unit::kBuildType, 255));
  OV_TRY(memory.put(u, unit::kTargetStructure, 0xFFFF));
  return u;
}

Result<u16> region(const MemoriaJogo& memory, u32 cell) {
  OV_ASSIGN(const u32 map, memory.u32(memory_map::kUnitMap));
  OV_ASSIGN(const u16 d, memory.u16(map + 2u * (cell & 0xFFFFu)));
  if (d < 0x4000) return d;
  if (d < 0x8000) {
    // A unit stands here: the label it saved when it took the cell.
    OV_ASSIGN(const u32 u, unit(memory, (d >> 3) & 0x7FFu));
    return memory.get(u, unit::kSavedLabels, d & 3u);
  }
  // A structure: the label saved under this cell of its footprint (slots 26 to
  // 31 read on past the saved labels, as the unit map's 5-bit slot allows).
  const u32 s = (d >> 5) & 0x3FFu;
  OV_ASSIGN(const u32 record, memory_map::structure_record(s));
  return memory.u16(record + structure::kSavedLabels.offset + 2u * (d & 31u));
}

Result<bool> accessible(const MemoriaJogo& memory, u32 a, u32 b) {
  OV_ASSIGN(const u16 width, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 height, memory.u16(memory_map::kMapHeight));
  auto on_map = [&](u32 c) { return (c & 0xFFu) < width && ((c >> 8) & 0xFFu) < height; };
  if (!on_map(a) || !on_map(b)) return false;
  OV_ASSIGN(const u16 ra, region(memory, a));
  OV_ASSIGN(const u16 rb, region(memory, b));
  return ra == rb;
}

}  // namespace ov_core::spawn
