// Units at work: the peasants, builders, lumberjacks and the siege engine in
// their work animations (empty-handed or carrying), and every other type at
// work by its marks only; and the inhabited cave with its animated parts.
#include <string>

#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_units_fields.hpp"
#include "state/structure_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace uf = unit_fields;

namespace {

// Cave fields of the structure record.
constexpr ov_core::u32 kCaveFire = 116;       // ov_core::u8: the hearth burns
// Read only when the door frame is 15, where it adds the looping part 7151 to 7158.
constexpr ov_core::u32 kCaveDoorFlag = 117;   // ov_core::u8
constexpr ov_core::u32 kCaveDoorFrame = 118;  // ov_core::u8: 0..7 opening, 8 and on open

struct WorkBody {
  ov_core::u32 base = 0;  // 0: no body
  // Frames in each direction group, the step from one group to the next.
  ov_core::u32 n = 8;
};

}  // namespace

// The work step picks the animation for types 5, 6, 7 and 13. A step with no body of its own still
// gets its markers and usually the tail, but some steps return before the tail.
Status Context::work_body(ByteView record, i32 x, i32 y, ov_core::u32 index, ov_core::u32 mode) {
  const uf::Unit u{record};
  const ov_core::u8 t = u.type();
  const bool own = u.owner() == camera_;
  if (t != 5 && t != 6 && t != 7 && t != 13) {
    OV_TRY(work_selection(record, x, y));
    bool details = false;
    if (mode != 0) {
      if (own && u.selected()) {
        details = true;
      } else {
        OV_ASSIGN(const ov_core::u16 hovered, u16(mm::kUnitHovered));
        OV_ASSIGN(const ov_core::u8 key, u8(mm::kSpaceFlag));
        details = hovered == (index & 0xFFFF) || key != 0;
      }
    }
    return tail_at(record, 0, 0, mode, details);
  }
  // Types 5, 6 and 7 index rows by fixed widths, so their frame must stay within 0 to 7. Type 13
  // uses its own frame count instead.
  const bool counts_ok = t == 13 || (u.get(unit::kFrameCount) == 8 && u.frame() <= 7);
  if (!uf::owner_ok(u.owner()) || camera_ != 0 || !counts_ok || !uf::direction_ok(u.direction()))
    return stop(kWorkerBody, "worker outside captured owner/count/effect bound");
  const i32 X = x + u.offset_x();
  const i32 Y = y + u.offset_y();
  const ov_core::u8 h = u.get(unit::kWorkStep);
  // Directions 1 to 16 give 1 to 8. For type 5, 1594 + 8 * 1 is 1602, the start of its walking
  // row.
  const ov_core::u32 g = (u.direction() + 1u) / 2;  // the bases lie one group below the first frame

  if (t == 13) {
    if (u.owner() == 0) OV_TRY(order_markers(record));
    ov_core::u32 shade = 0, body = 0;
    if (h == 1) {
      shade = 4402, body = 4338;
    } else if (h <= 4) {
      shade = 4370, body = 4306;
    } else {
      return unit_tail(record, x, y, index, mode);
    }
    const ov_core::u32 d = u.direction();
    // The same layout as types 11 to 16 have in deplace_body. With a count of 3, direction 3 at
    // frame 2 gives 3 + 1 + 2 = 6.
    const ov_core::u32 l =
        ov_core::u32{u.get(unit::kFrameCount)} * (d >> 1) + ((d - 1) >> 1) + ((d & 1) != 0 ? u.frame() : 0u);
    OV_TRY(shadow(X - 55, Y - 56, (shade + l) & 0xFFFF, 0));
    OV_TRY(corps_unit(X - 55, Y - 56, (body + l) & 0xFFFF, record));
    return unit_tail(record, x, y, index, mode);
  }

  WorkBody w;
  i32 dx = 0, dy = 0;
  if (t == 5) {
    dx = dy = 11;
    // Steps above 3 leave the base at 0, so no body is drawn. Empty-handed in direction 3 at frame
    // 2, the sprite is 1594 + 16 + 2 = 1612.
    if (h == 0 || h == 2 || h == 3) {
      w = {u.carrying() ? 1690u : 1594u, 8};
    } else if (h == 1) {
      w = {1662, 4};
    }
  } else if (t == 6) {
    dx = 16, dy = 20;
    if (u.owner() == 0 && u.selected()) OV_TRY(selection_marker(record, x, y));
    if (h == 0 || h == 1) {
      w = {u.carrying() ? 3034u : 2970u, 8};
    } else if (h == 2) {
      // This step shows the carrying row whatever the bag holds.
      w = {3034, 8};
    } else if (h == 3) {
      if (own) return order_markers(record);
      return {};
    }
  } else {
    dx = dy = 26;
    // Steps 1 and 2 have neither body nor tail, just the markers of a selected unit.
    if (h == 1 || h == 2) return work_selection(record, x, y);
    if (h == 0 || h == 3 || h == 4 || h == 5) {
      w = {u.carrying() ? 1466u : 1338u, 8};
    } else if (h == 12) {
      w = {1402, 8};
    }
  }
  // order_markers tests the selection itself, so an unselected unit adds nothing here.
  if (own) OV_TRY(order_markers(record));
  if (w.base == 0) return unit_tail(record, x, y, index, mode);
  OV_TRY(shadow(X + 2, Y + 26, uf::kGroundShadow, 0));
  OV_TRY(corps_unit(X - dx, Y - dy, w.base + w.n * g + u.frame(), record));
  return unit_tail(record, x, y, index, mode);
}

Status Context::inhabited_cave(ByteView structure, i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s) {
  const ov_core::u8 owner = structure[structure::kOwner.offset];
  const ov_core::u8 status = structure[structure::kStatus.offset];
  // The owner limit also bounds the level lookup below, which steps 6 bytes per owner.
  if (owner > 4 || status < 3 || status > 5)
    return stop(kInhabitedCave, "inhabited CAVE outside owners0..4 modes3..5 domain");
  OV_ASSIGN(const ov_core::u8 level, u8(mm::kCaveLevel + 6u * owner));
  OV_ASSIGN(const ov_core::u32 half_rate, u32(mm::kFrameCounter2));
  // Adding the cell sets caves out of step with each other: counter 10 and cell 3 give phase 5.
  const ov_core::u32 h = (half_rate + cell) & 7;
  const ov_core::u8 fire = structure[kCaveFire];
  const ov_core::u8 door_open = structure[kCaveDoorFlag];
  const ov_core::u8 door = structure[kCaveDoorFrame];
  OV_TRY(bob(x - 57, y - 47, 7094, 1, 1, owner));
  OV_TRY(bob(x - 54, y - 37, 7095 + h, 1, 0, 0));
  OV_TRY(bob(x - 14, y - 47, 7103 + h, 1, 0, 0));
  OV_TRY(bob(x + 3, y - 24, 7111 + h, 1, 0, 0));
  // Without fire the part rests on its first sprite, 7127.
  OV_TRY(bob(x - 45, y - 1, fire != 0 ? 7127 + h : 7127, 1, 0, 0));
  OV_TRY(bob(x - 36, y - 31, 7135u + level, 1, 0, 0));
  // The two door rows have separate bases and heights: frame 7 is sprite 7126, frame 8 is 7145 and
  // sits 3 pixels higher.
  if (door < 8) {
    OV_TRY(bob(x + 7, y - 6, 7119u + door, 1, 0, 0));
  } else {
    OV_TRY(bob(x + 7, y - 9, 7137u + door, 1, 0, 0));
  }
  if (door == 15 && door_open != 0) OV_TRY(bob(x + 7, y - 9, 7151 + h, 1, 0, 0));
  // Flames come last so that they lie over the other parts, and their status becomes the result.
  if (le::u16_at(structure.data() + structure::kDamage.offset) != 0) return aff_flamme(x - 57, y - 47, cell, s, 3);
  return {};
}

}  // namespace ov_core::render
