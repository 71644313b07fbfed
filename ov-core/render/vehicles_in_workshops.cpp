// Vehicles inside the structures that assemble or repair them: the vehicle
// with its shadow, animated on the half-rate counter, placed by the
// structure's own offsets and clipped to the structure's opening.
#include <algorithm>

#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_buildings_fields.hpp"
#include "state/structure_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace bf = building_fields;

namespace {

// Sprite bases and pixel offsets of one vehicle type. Each direction takes four numbers from the
// base: type 13 in direction 5 at animation step 2 has body 4306 + 20 + 2 = 4328 and shadow 4392.
struct Vehicle {
  ov_core::u32 shadow, body, extra;
  i32 repair_dx, repair_dy, workshop_dx, workshop_dy;
};

// Vehicle types 11 to 15.
constexpr Vehicle kVehicles[5] = {{4250, 4194, 0, -76, 50, 46, 32},
                                  {4722, 4626, 4677, -84, 40, 20, 20},
                                  {4370, 4306, 0, -85, 48, 32, 32},
                                  {4866, 4818, 0, -72, 50, 34, 34},
                                  {4530, 4434, 4489, -83, 24, 30, 16}};

// The clip rectangle back from the saved clip block.
Status restore_saved_clip(Context& c) {
  // The block holds left, right, top, bottom, while set_clip takes left, top, right, bottom.
  OV_ASSIGN(const ov_core::u16 left, c.u16(mm::kSavedClip));
  OV_ASSIGN(const ov_core::u16 right, c.u16(mm::kSavedClip + 2));
  OV_ASSIGN(const ov_core::u16 top, c.u16(mm::kSavedClip + 4));
  OV_ASSIGN(const ov_core::u16 bottom, c.u16(mm::kSavedClip + 6));
  return c.set_clip(left, top, right, bottom);
}

// The view's opening, one column and one row beyond the view.
Status opening_clip(Context& c, i32 left, i32 top) {
  OV_ASSIGN(const ov_core::u16 w, c.u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 h, c.u16(mm::kViewHeight));
  // Left and top are raised to 0 before the cast, as a negative offset would turn into a huge
  // unsigned edge.
  return c.set_clip(static_cast<ov_core::u32>(std::max(s16(left), 0)), static_cast<ov_core::u32>(std::max(s16(top), 0)),
                    32u * w, 32u * h);
}

}  // namespace

Status Context::vehicle_sprite(ov_core::u32 type, i32 x, i32 y, ov_core::u32 direction, ByteView record, bool counter) {
  const bf::Building b{record};
  // Phases 0 and 1 keep the direction given; any other phase turns the vehicle one direction on,
  // so the 5 passed by vehicle_atelier becomes 6.
  if (counter && (b.get(structure::kOrderPhase) & ~1u) != 0) ++direction;
  const Vehicle& v = type >= 11 && type <= 14 ? kVehicles[type - 11] : kVehicles[4];
  if (b.owner() > 4) return stop(kOwnerPalette, "AfficheSpriteVehicule owner palette table outside players");
  OV_ASSIGN(const ov_core::u32 half, u32(mm::kFrameCounter2));
  // The step runs 0, 1, 2, so the fourth number of each direction is not reached here.
  const ov_core::u32 a = half % 3;
  const i32 X = s16(x + b.get(structure::kFlightDx)), Y = s16(y + b.get(structure::kFlightDy));
  // The shadow goes first so that the body covers it.
  OV_TRY(shadow(X, Y, v.shadow + 4 * direction + a, 0));
  OV_TRY(bob(X, Y, v.body + 4 * direction + a, 1, 1, b.owner()));
  if (type == 15) OV_TRY(bob(X, Y, 4489, 1, 1, b.owner()));
  if (type == 12) OV_TRY(bob(X, Y, 4677, 1, 1, b.owner()));
  return {};
}

Status Context::vehicle_atelier(i32 x, i32 y, ov_core::u16 cell) {
  // The first structure, by index, whose footprint covers the cell decides.
  for (ov_core::u32 s = 0; s < mm::kStructureSlots; ++s) {
    OV_ASSIGN(const ov_core::u32 address, mm::structure_record(s));
    OV_ASSIGN(const ov_core::u8 status, get(address, structure::kStatus));
    if (status == 0) continue;
    OV_ASSIGN(const ov_core::u16 anchor, get(address, structure::kCell));
    OV_ASSIGN(const ov_core::u8 type, get(address, structure::kType));
    const ov_core::u32 table = mm::kStructureTypes + structure_type::kSize * type;
    OV_ASSIGN(const ov_core::u16 width, u16(table + structure_type::kWidth.offset));
    OV_ASSIGN(const ov_core::u16 height, u16(table + structure_type::kHeight.offset));
    // Cells are numbered 256 to a row. The subtraction below is unsigned, so a cell left of the
    // anchor wraps to a huge value and fails the width test: with anchor 1000, width 3 and two
    // rows, cell 1257 gives 1 in row 1 and is covered, while cell 999 is not.
    bool covered = false;
    // Rows past 255 put the difference below zero, which covers nothing.
    for (ov_core::u32 r = 0; r < std::min<ov_core::u32>(height, 256) && !covered; ++r)
      covered = ov_core::u32{cell} - anchor - 256u * r < width;
    if (!covered) continue;

    OV_ASSIGN(const Bytes record, read(address, structure::kSize));
    const bf::Building b{record};
    // A covering structure of another type, or one whose door is not at frame 7, ends the search
    // with nothing drawn; later slots are not tried.
    if (b.type() != 5 || b.get(structure::kDoorFrame) != 7 || b.get(structure::kDoorDirection) == 0) return {};
    const i32 work = static_cast<i16>(b.get(structure::kOrderPhase));
    if (work < 2) OV_TRY(opening_clip(*this, x - 65, y - 102));
    const ov_core::u32 k = b.get(structure::kOrderType);
    if (k < 11 || k > 15)
      return stop(kAffVehiculeAtelier, "AffVehiculeAtelier vehicle type outside 11..15 (uninitialised sprite)");
    const Vehicle& v = kVehicles[k - 11];
    OV_TRY(vehicle_sprite(k, s16(x - 154 + v.workshop_dx), s16(y - 202 + v.workshop_dy), 5, record, true));
    if (work == 0) OV_TRY(restore_saved_clip(*this));
    return {};
  }
  return {};
}

Status Context::vehicle_repair(i32 x, i32 y, ByteView record) {
  const bf::Building b{record};
  const ov_core::u16 work = b.get(structure::kOrderPhase);
  // At a non-zero phase the vehicle shows whatever the door does; at phase 0 it needs door frame 7
  // and a non-zero door direction.
  if (work == 0 && !(b.get(structure::kDoorFrame) == 7 && b.get(structure::kDoorDirection) != 0)) return {};
  const ov_core::u32 k = b.get(structure::kOrderType);
  if (k < 11 || k > 15) return stop(kAffVehiculeReparer, "AffVehiculeReparer vehicle type outside 11..15");
  OV_TRY(opening_clip(*this, x - 61, y + 6));
  const Vehicle& v = kVehicles[k - 11];
  // The direction changes from 2 to 6 at phase 2. The phase is read as signed, so 0xFFFF counts as
  // -1 and keeps 2. The final false stops vehicle_sprite from turning the vehicle further.
  OV_TRY(
      vehicle_sprite(k, s16(x + v.repair_dx), s16(y + v.repair_dy), static_cast<i16>(work) < 2 ? 2 : 6, record, false));
  // Without this, whatever is drawn next would still be cut to the opening.
  return restore_saved_clip(*this);
}

}  // namespace ov_core::render
