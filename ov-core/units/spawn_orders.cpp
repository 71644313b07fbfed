// Move orders, order resets and the passability regions of the unit map.
#include "state/memory_map.hpp"
#include "units/spawn.hpp"
#include "units/spawn_internal.hpp"

namespace ov_core::spawn {

namespace {

using namespace unit_field;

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
  OV_ASSIGN(const u8 t, memory.u8(u + kType));

  // A unit standing square on its cell stops its animation (not a balloon).
  OV_ASSIGN(const u8 offset_x, memory.u8(u + kOffsetX));
  if (offset_x == 0) {
    OV_ASSIGN(const u8 offset_y, memory.u8(u + kOffsetY));
    if (offset_y == 0 && t != kBalloon) {
      OV_TRY(memory.set_u8(u + kTickCounter, 0));
      OV_TRY(memory.set_u8(u + kFrame, 0));
    }
  }

  // A type-13 unit lets go of the structure its order held.
  if (t == kStructureWorker) {
    OV_ASSIGN(const u16 m, memory.u16(u + kOrderStructure));
    if (m != 0xFFFF) {
      if (m >= memory_map::kStructureSlots) return unported(kBadOrderStructure, addr::kProviderAddress);
      OV_ASSIGN(const u32 s, memory_map::structure_record(m));
      OV_TRY(memory.set_u8(s + structure_field::kWorkers, 0));
      OV_ASSIGN(const u8 stage, memory.u8(s + structure_field::kStage));
      if (stage == 15) {
        OV_ASSIGN(const u8 busy, memory.u8(s + structure_field::kBusy));
        if (busy != 0) OV_TRY(memory.set_u8(s + structure_field::kBusy, 0));
      }
    }
  }

  // The target becomes the cell being entered.
  OV_ASSIGN(const u16 next, memory.u16(u + kNextCell));
  OV_TRY(memory.set_u16(u + kTarget, next));

  // Give up a pending path request.
  OV_TRY(release(memory, index));

  // At rest, no path and no work.
  OV_TRY(memory.set_u8(u + kPathState, 0));
  OV_TRY(memory.set_u8(u + kWorkMode, 0));
  OV_TRY(memory.set_u16(u + kHarvestCell, 0xFFFF));
  OV_TRY(memory.set_u8(u + kState, 2));
  return {};
}

Result<u32> order(MemoriaJogo& memory, u32 index, u32 cell) {
  OV_ASSIGN(const u32 u, unit_for_write(memory, index, "SetDeplaceEngin unit index"));
  const u16 c = static_cast<u16>(cell);

  // Drop the old order and any pending path request.
  OV_TRY(reset_order(memory, index));
  OV_TRY(memory.set_u8(u + kPathState, 0));
  OV_TRY(release(memory, index));

  // A harvester sent onto a harvest cell gets a harvest order.
  OV_ASSIGN(const u8 t, memory.u8(u + kType));
  if (t == kHarvester) {
    OV_ASSIGN(const u32 classes, memory.u32(memory_map::kClassMap));
    OV_ASSIGN(const u8 cls, memory.u8(classes + c));
    if (cls == kHarvestClassA || cls == kHarvestClassB) {
      OV_TRY(reset_order(memory, index));
      OV_TRY(memory.set_u8(u + kState, 5));
      OV_TRY(memory.set_u8(u + kHarvest, 1));
      OV_TRY(memory.set_u16(u + kTarget, c));
      OV_TRY(release(memory, index));
      OV_TRY(memory.set_u8(u + kPathState, 0));
      OV_TRY(memory.set_u16(u + kHarvestCell, c));
      return u;
    }
  }

  // A plain move.
  OV_TRY(memory.set_u16(u + kTarget, c));
  OV_TRY(release(memory, index));
  OV_TRY(memory.set_u8(u + kPathState, 0));
  OV_TRY(memory.set_u8(u + kState, 2));
  OV_TRY(memory.set_u16(u + kWord184, 0xFFFF));
  OV_TRY(memory.set_u16(u + kHarvestCell, 0xFFFF));
  OV_TRY(memory.set_u8(u + kByte190, 255));
  OV_TRY(memory.set_u16(u + kOrderStructure, 0xFFFF));
  return u;
}

Result<u16> region(const MemoriaJogo& memory, u32 cell) {
  OV_ASSIGN(const u32 map, memory.u32(memory_map::kUnitMap));
  OV_ASSIGN(const u16 d, memory.u16(map + 2u * (cell & 0xFFFFu)));
  if (d < 0x4000) return d;
  if (d < 0x8000) {
    // A unit stands here: the label it saved when it took the cell.
    OV_ASSIGN(const u32 u, unit(memory, (d >> 3) & 0x7FFu));
    return memory.u16(u + kSavedLabels + 2u * (d & 3u));
  }
  // A structure: the label saved under this cell of its footprint.
  const u32 s = (d >> 5) & 0x3FFu;
  OV_ASSIGN(const u32 record, memory_map::structure_record(s));
  return memory.u16(record + structure_field::kSavedLabels + 2u * (d & 31u));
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
