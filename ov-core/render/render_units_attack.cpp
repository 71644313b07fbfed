// The bodies of units striking: troops, the caster, the large creatures and
// the vehicles, each with its shadow, its body through the body paste and its
// marks; the units that strike without a body of their own show their marks.
#include <string>

#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_units_fields.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace uf = unit_fields;

namespace {

constexpr char kTroopDomain[] = "attack body outside small owner-0 troop domain";

// The offsets are added to the unit's position and so are negative, whereas Troop holds positive
// ones that are subtracted. One frame index serves both sprite bases, because shadows and bodies
// are laid out alike, 192 sprites apart.
struct Creature {
  i32 dx, dy;
  ov_core::u32 body, shadow;
};
// Indexed by type - 20. corps_unit adds its own kArmourOffset entry back to the pasted position to
// find the anchor for the armour glow, so an offset changed here, in kTroops or in the vehicle
// cases has to change there too.
constexpr Creature kCreatures[5] = {{-46, -54, 5557, 5749},
                                    {-23, -15, 5173, 5365},
                                    {-54, -54, 5941, 6133},
                                    {-22, -16, 6325, 6517},
                                    {-32, -32, 6709, 6901}};

struct Troop {
  ov_core::u32 base;
  i32 dx, dy;
};

}  // namespace

// Picks a drawing by type; what the switch leaves falls through to the troop checks below it.
// unit() calls this for attack phases 1 to 3 in states 1 and 24, and for phase 1 in state 22.
// Markers go down first, then the shadow, then the body, so that each lies over the one before.
Status Context::attack_body(ByteView record, i32 x, i32 y, ov_core::u32 index, ov_core::u32 mode) {
  const uf::Unit u{record};
  const ov_core::u8 type = u.type();
  const i32 X = x + u.offset_x();
  const i32 Y = y + u.offset_y();
  const bool own_selected = u.selected() && u.owner() == camera_;
  // Each direction group owns a row of attack frames: group 2 with 10 frames at frame 3 gives 23,
  // which for type 0 is sprite 2146 + 23 = 2169.
  const ov_core::u32 frame_index = static_cast<ov_core::u32>(u.group() * u.get(unit::kAttackFrameCount) + u.frame());

  switch (as_unit_type(type)) {
    case UnitType::FieldWorker:
    case UnitType::Gatherer:
    case UnitType::Builder:
    case UnitType::Colonist:
    case UnitType::Envoy:
    case UnitType::Harvester:
    case UnitType::Balloon:
    case UnitType::Type18:
    case UnitType::Type19: {
      // No body: the marker and the marks.
      if (own_selected) {
        if (type == 13) {
          OV_TRY(bob(X - 32, Y - 32, uf::kLargeMarker, 1, 0, 0));
        } else {
          OV_TRY(bob(X, Y, uf::kSmallMarker, 1, 0, 0));
        }
      }
      // Details go to the player's own selected unit, to the hovered unit, or to all while the key
      // flag is set. Mode 0 leaves them off without reading either value. The index is masked
      // because the hovered one is stored in 16 bits.
      bool details = false;
      if (mode != 0) {
        if (own_selected) {
          details = true;
        } else {
          OV_ASSIGN(const ov_core::u16 hovered, u16(mm::kUnitHovered));
          OV_ASSIGN(const ov_core::u8 key, u8(mm::kSpaceFlag));
          details = hovered == (index & 0xFFFF) || key != 0;
        }
      }
      if (type == 17) return tail_at(record, X - 32, Y - 9, mode, details);
      return tail_at(record, 0, 0, mode, details);
    }
    case UnitType::Monster20:
    case UnitType::Monster21:
    case UnitType::Monster22:
    case UnitType::Monster23:
    case UnitType::Monster24: {
      if (!uf::owner_ok(u.owner()) || !uf::direction_ok(u.direction()))
        return stop(kAttackBody, "type20..24 attack owner/direction");
      if (own_selected) OV_TRY(bob(X, Y, uf::kSmallMarker, 1, 0, 0));
      const Creature& c = kCreatures[type - 20];
      const i32 px = X + c.dx, py = Y + c.dy;
      OV_TRY(shadow(px, py, c.shadow + frame_index, 0));
      OV_TRY(corps_unit(px, py, c.body + frame_index, record));
      // The tail takes the cell's pixel x, y, not X, Y, which already include the record's offset.
      return unit_tail(record, x, y, index, mode);
    }
    case UnitType::Type3:
    case UnitType::Vehicle11:
    case UnitType::Carrier:
    case UnitType::Trapper:
    case UnitType::Vehicle15:
    case UnitType::Type25:
      return vehicle_attack_body(record, x, y, index, mode);
    case UnitType::Caster: {
      if (!uf::owner_ok(u.owner()) || !uf::direction_ok(u.direction()))
        return stop(kCasterBody, "caster attack body outside owner/effect/direction");
      if (own_selected) OV_TRY(bob(X, Y, uf::kSmallMarker, 1, 0, 0));
      OV_TRY(shadow(X + 2, Y + 26, uf::kGroundShadow, 0));
      // State 22 also arrives here and gets the ground shadow and the marks but no body. Frame
      // index 23 gives sprite 2761 in state 1 and 2921 in state 24.
      if (u.state() == 1 || u.state() == 24) {
        const ov_core::u32 base = u.state() == 1 ? 2738 : 2898;
        OV_TRY(corps_unit(X - 40, Y - 32, base + frame_index, record));
      }
      return unit_tail(record, x, y, index, mode);
    }
    default:
      break;
  }
  // Has to come before the troop branch, which would also accept type 8. This path paints no
  // selection marker and passes mode 1 whatever the caller gave.
  if (type == 8 && u.owner() == 4) {
    if (!uf::direction_ok(u.direction())) return stop(kAttackBody, "type8 owner4 attack direction");
    OV_TRY(shadow(X + 2, Y + 26, uf::kGroundShadow, 0));
    OV_TRY(corps_unit(X - 32, Y - 30, 2530 + frame_index, record));
    return unit_tail(record, x, y, index, 1);
  }
  if (type <= 2 || type == 8) {
    const ov_core::u8 n = u.get(unit::kAttackFrameCount);
    // A frame at or past the count would run into the next direction's row, and a count of 0 has
    // no frame to show.
    if (!uf::owner_ok(u.owner()) || !uf::direction_ok(u.direction()) || n == 0 || u.frame() >= n)
      return stop(kAttackBody, kTroopDomain);
    // Indexed by type; the condition above admits only 0, 1, 2 and 8, so the empty entries are
    // never read.
    static constexpr Troop kTroops[9] = {{2146, 40, 22}, {2354, 23, 9}, {3266, 32, 16}, {}, {}, {}, {}, {},
                                         {2530, 32, 30}};
    const Troop& t = kTroops[type];
    if (own_selected) OV_TRY(bob(X, Y, uf::kSmallMarker, 1, 0, 0));
    OV_TRY(shadow(X + 2, Y + 26, uf::kGroundShadow, 0));
    OV_TRY(corps_unit(X - t.dx, Y - t.dy, t.base + frame_index, record));
    return unit_tail(record, x, y, index, mode);
  }
  return stop(kAttackBody, kTroopDomain);
}

Status Context::vehicle_attack_body(ByteView record, i32 x, i32 y, ov_core::u32 index, ov_core::u32 mode) {
  const uf::Unit u{record};
  const ov_core::u8 type = u.type();
  const ov_core::u8 d = u.direction();
  if (!uf::owner_ok(u.owner()) || !uf::direction_ok(d)) return stop(kAttackBody, "vehicle attack owner/direction");
  const i32 X = x + u.offset_x();
  const i32 Y = y + u.offset_y();
  // Two neighbouring directions share a row: 5 and 6 both give o = 3 and v = 2.
  const ov_core::u32 o = (d + 1u) / 2;
  const ov_core::u32 v = o - 1;
  const ov_core::u32 f = u.frame();
  const ov_core::u32 n = u.get(unit::kAttackFrameCount);
  // Odd directions animate with f, even ones hold a single sprite. With a frame count of 8 and f =
  // 2, direction 3 gives 1 + 2 + 8 = 11 and direction 4 gives 1 + 0 + 16 = 17. The stride is the
  // ordinary frame count, not the attack count n.
  const ov_core::u32 e = v + ((d & 1) != 0 ? f : 0) + (d >> 1) * ov_core::u32{u.get(unit::kFrameCount)};
  if (u.selected() && u.owner() == camera_) {
    OV_TRY(bob(X - 32, Y - 32, uf::kLargeMarker, 1, 0, 0));
    if (type == 14) OV_TRY(bomb_queue(record, index));
  }
  ov_core::u32 shade = 0, body = 0;
  i32 px = X, py = Y;
  switch (as_unit_type(type)) {
    case UnitType::Type3:
      // Shadow rows are 8 frames long while body rows are n long. For o = 3, f = 2 and n = 10 the
      // shadow is 3700 and the body 3512.
      shade = f + 8 * o + 3674;
      body = f + (o - 1) * n + 3490;
      px -= 45;
      py -= 56;
      break;
    case UnitType::Type25:
      shade = f + 8 * o + 4058;
      body = f + (o - 1) * n + 3874;
      px -= 45;
      py -= 56;
      break;
    case UnitType::Vehicle11:
      shade = f + n * v + 4282;
      body = f + n * v + 4226;
      px -= 41;
      py -= 52;
      break;
    case UnitType::Trapper:
      shade = f + n * v + 4898;
      body = f + n * v + 4850;
      px -= 42;
      py -= 45;
      break;
    case UnitType::Carrier:
      shade = e + 4722;
      body = e + 4626;
      px -= 52;
      py -= 48;
      break;
    case UnitType::Vehicle15:
      shade = e + 4530;
      body = e + 4434;
      px -= 49;
      py -= 66;
      break;
    // Stops before sprite 0 could be painted for a type without a case.
    default:
      return stop(kAttackBody, "vehicle attack owner/direction");
  }
  OV_TRY(shadow(s16(px), s16(py), shade, 0));
  OV_TRY(corps_unit(s16(px), s16(py), body, record));
  return unit_tail(record, x, y, index, mode);
}

}  // namespace ov_core::render
