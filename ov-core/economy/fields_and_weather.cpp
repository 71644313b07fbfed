// The weather and the crop fields: the wind that turns now and then, and the
// growth and spreading of crop fields, swept row by row; also the idle step
// of units standing still.
#include <bit>

#include "economy/economy_routines.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "util/arith.hpp"

namespace ov_core::economy {

namespace {

using memory::MemoriaJogo;

// Where the steps that are reached by address report their refusals.
constexpr u32 kSetUpdateChamp = 0x475328;
constexpr u32 kUpdateChamp = 0x478806;
constexpr u32 kIdleStep = 0x456966;

// Crop-field object codes.
constexpr u8 kSeedField = 28;
constexpr u8 kCropAFirst = 29;
constexpr u8 kCropALast = 40;
constexpr u8 kCropBFirst = 41;
constexpr u8 kCropBLast = 52;
constexpr u32 kWindPeriod = 100;

// The maps the crop-field sweep reads, one entry per cell.
struct FieldMaps {
  u32 terrain = 0;  // u16 per cell
  u32 objects = 0;  // u8 per cell
  u32 mask = 0;     // u8 per cell
};

Result<FieldMaps> field_maps(const MemoriaJogo& mem) {
  FieldMaps m;
  OV_ASSIGN(m.terrain, mem.u32(memory_map::kTerrainWords));
  OV_ASSIGN(m.objects, mem.u32(memory_map::kClassMap));
  OV_ASSIGN(m.mask, mem.u32(memory_map::kCollisionMap));
  return m;
}

bool sowable_terrain(u16 terrain) { return (terrain >= 132 && terrain <= 134) || (terrain >= 157 && terrain <= 220); }

Status spread_on(MemoriaJogo& mem, const FieldMaps& maps, u16 cell) {
  const u16 neighbours[4] = {static_cast<u16>(cell - 1), static_cast<u16>(cell + 1), static_cast<u16>(cell - 256),
                             static_cast<u16>(cell + 256)};
  for (const u16 n : neighbours) {
    OV_ASSIGN(const u16 terrain, mem.u16(maps.terrain + 2 * u32{n}));
    if (!sowable_terrain(terrain)) continue;
    OV_ASSIGN(const u8 object, mem.u8(maps.objects + n));
    if (object != 0) continue;
    OV_ASSIGN(const u8 mask, mem.u8(maps.mask + n));
    if ((mask & 1) != 0) continue;
    OV_ASSIGN(const u32 r, core_routines::random(mem));
    return mem.set_u8(maps.objects + n, (r & 1) != 0 ? kCropBFirst : kCropAFirst);
  }
  return {};
}

// One cell of the crop-field sweep; the object code is read again at each test.
Status field_step(MemoriaJogo& mem, const FieldMaps& maps, u16 cell) {
  const u32 at = maps.objects + cell;
  // A seeding field sows a neighbour one time in five.
  OV_ASSIGN(u8 o, mem.u8(at));
  if (o == kSeedField) {
    OV_ASSIGN(const u32 r, core_routines::random(mem));
    if (r % 5 == 0) OV_TRY(spread_on(mem, maps, cell));
  }
  // Only growing crops go on.
  OV_ASSIGN(o, mem.u8(at));
  if (o < kCropAFirst || o > kCropBLast) return {};
  // One crop in ten changes.
  OV_ASSIGN(const u32 r, core_routines::random(mem));
  if (r % 10 != 0) return {};
  // A ripe crop is gone and sows a neighbour.
  OV_ASSIGN(o, mem.u8(at));
  if (o == kCropALast || o == kCropBLast) {
    OV_TRY(mem.set_u8(at, 0));
    return spread_on(mem, maps, cell);
  }
  // Young crops grow.
  if ((o >= kCropAFirst && o <= 35) || (o >= kCropBFirst && o <= 47)) return mem.set_u8(at, static_cast<u8>(o + 1));
  // Older crops grow one time in five and sow a neighbour otherwise.
  OV_ASSIGN(const u32 r2, core_routines::random(mem));
  if (r2 % 5 == 0) return mem.set_u8(at, static_cast<u8>(o + 1));
  return spread_on(mem, maps, cell);
}

}  // namespace

Result<double> f64_read(const MemoriaJogo& mem, u32 address) {
  OV_ASSIGN(const u32 lo, mem.u32(address));
  OV_ASSIGN(const u32 hi, mem.u32(address + 4));
  return std::bit_cast<double>((u64{hi} << 32) | lo);
}

Status weather(MemoriaJogo& mem) {
  // Only the cleared weather byte lasts.
  OV_TRY(mem.set_u8(memory_map::kRainFlag, 0));
  // The wind turns every 100 frames.
  OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
  if (frame % kWindPeriod != 0) return {};
  OV_ASSIGN(const u32 r, core_routines::random(mem));
  OV_ASSIGN(const u16 raw, mem.u16(memory_map::kWind));
  i32 wind = arith::sext16(raw) + (r % 5 <= 2 ? 1 : -1);
  if (wind == 5) wind = 4;
  if (wind == -5) wind = -4;
  return mem.set_u16(memory_map::kWind, static_cast<u16>(static_cast<i16>(wind)));
}

Status request_sweep(MemoriaJogo& mem) {
  OV_ASSIGN(const u16 period, mem.u16(memory_map::kSweepPeriod));
  if (period == 0) return unported("SetUpdateChamp division by zero", kSetUpdateChamp);
  OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
  if (frame % period == 0) OV_TRY(mem.set_u8(memory_map::kSweepRequest, 1));
  return {};
}

Status sweep_row(MemoriaJogo& mem) {
  // Nothing to do between sweeps.
  OV_ASSIGN(const u16 row, mem.u16(memory_map::kSweepRow));
  OV_ASSIGN(const u8 request, mem.u8(memory_map::kSweepRequest));
  if (row <= 1 && request == 0) return {};
  // The map has 256 rows.
  if (row > 255) return unported("UpdateChamp row outside captured grid", kUpdateChamp);
  // The inner cells of the row, west to east.
  OV_ASSIGN(const FieldMaps maps, field_maps(mem));
  for (u32 x = 1; x <= 254; ++x) OV_TRY(field_step(mem, maps, static_cast<u16>(row * 256u + x)));
  // The next row; after the last one the sweep is over.
  if (row == 255) {
    OV_TRY(mem.set_u16(memory_map::kSweepRow, 1));
    return mem.set_u8(memory_map::kSweepRequest, 0);
  }
  return mem.set_u16(memory_map::kSweepRow, static_cast<u16>(row + 1));
}

Status spread(MemoriaJogo& mem, u16 cell) {
  OV_ASSIGN(const FieldMaps maps, field_maps(mem));
  return spread_on(mem, maps, cell);
}

Status idle_unit(MemoriaJogo& mem, u32 unit) {
  // The unit's record.
  OV_ASSIGN(const u32 record, core_routines::unit(mem, unit));
  if ((unit & 0xFFFF) >= memory_map::kUnitSlots) return unported("EnginNextEtape:state7 unit index", kIdleStep);
  // Its type.
  OV_ASSIGN(const u8 type, mem.u8(record + kUnitType));
  // Balloons drift.
  if (type == 17) return unit_movement::balloon_animation(mem, static_cast<u16>(unit));
  // Vehicles and boats do nothing, nor do types past the table.
  if ((type >= 11 && type <= 16) || type > 25) return {};
  // Now and then the unit changes its idle pose.
  OV_ASSIGN(const u32 r, core_routines::random(mem));
  if (r % 200 != 0) return {};
  OV_ASSIGN(const u8 next, mem.u8(record + kUnitIdleNext));
  const u8 v = static_cast<u8>((next & 0x0F) + 1);
  OV_TRY(mem.set_u8(record + kUnitIdleFrame, v));
  return mem.set_u8(record + kUnitIdleNext, v);
}

}  // namespace ov_core::economy
