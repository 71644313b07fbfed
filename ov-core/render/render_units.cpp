// One unit of the painter's order: the dying body with its fade, the carrier
// and the movement body, the attack and work bodies, the builders at their
// sites and the standing bodies, with the selection marker, the work markers
// and the marks around them. Units outside what is drawn stop the frame with
// a text that names them.
#include <string>

#include "render/drawer_addresses.hpp"
#include "render/loaded_carrier.hpp"
#include "render/movement_body_extra.hpp"
#include "render/render.hpp"
#include "render/render_units_fields.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace uf = unit_fields;

namespace {

constexpr char kOverlayDomain[] = "input overlay outside captured owner-0 normal field-unit domain";
constexpr char kBuilderDomain[] = "builder construction body outside the admitted owner/marker domain";

struct Dying {
  ov_core::u32 base;
  i32 dx, dy;
};
// By type; types 11..17 never die in view.
constexpr Dying kDying[26] = {{2226, -40, -22},
                              {2386, -23, -9},
                              {3346, -32, -16},
                              {3554, -45, -56},
                              {2818, -40, -32},
                              {1762, -11, -11},
                              {3106, -16, -20},
                              {1538, -26, -26},
                              {2610, -32, -30},
                              {1890, -19, -14},
                              {2018, -24, -12},
                              {},
                              {},
                              {},
                              {},
                              {},
                              {},
                              {},
                              {2226, -36, -48},
                              {2226, -16, -16},
                              {5621, -46, -54},
                              {5237, -23, -15},
                              {6005, -54, -54},
                              {6389, -22, -16},
                              {6773, -32, -32},
                              {3938, -45, -56}};

struct Standing {
  ov_core::u32 base, carrying;
  i32 dx, dy;
};
Standing standing(ov_core::u8 type) {
  switch (as_unit_type(type)) {
    case UnitType::Type0:
      return {2082, 2082, 40, 22};
    case UnitType::Type2:
      return {3202, 3202, 32, 16};
    case UnitType::FieldWorker:
      return {1602, 1698, 11, 11};
    case UnitType::Gatherer:
      return {2978, 3042, 16, 20};
    case UnitType::Builder:
      return {1346, 1474, 26, 26};
    default:
      return {1826, 1826, 19, 14};  // 9
  }
}
bool has_standing_body(ov_core::u8 type) {
  return type == 0 || type == 2 || type == 5 || type == 6 || type == 7 || type == 9;
}

enum class Body { None, With, Without };

// How much of a unit its state shows.
Body body_class(const uf::Unit& u) {
  const ov_core::u8 t = u.type(), s = u.state(), p = u.get(unit::kAttackPhase);
  auto attack_phase = [&] {
    if (p == 0) return Body::With;
    if ((s == 22 && p > 1) || (s != 22 && p > 3)) return Body::None;
    return Body::Without;
  };
  if (uf::field_type(t)) {
    if (s == 1 || s == 22 || s == 24) return attack_phase();
    if (s == 13) return Body::With;  // the caller sends odd walkers to the movement body first
    if (uf::full_body_state(s)) return Body::With;
    if (s == 4 || s == 5 || s == 11) return Body::Without;
    return Body::None;
  }
  if (s > 30) return Body::None;
  if (uf::full_body_state(s)) return Body::With;
  if (s == 4 || s == 5 || s == 11) return Body::Without;
  if (s == 1 || s == 22 || s == 24) return attack_phase();
  return Body::None;
}

ov_core::u8 walk_frames(ov_core::u8 type) { return type == 8 ? 10 : 8; }

// The states a standing body or an overlay is drawn in.
bool standing_state(const uf::Unit& u) {
  const ov_core::u8 t = u.type(), s = u.state();
  if (s == 2 || s == 7 || s == 13 || s == 21) return true;
  if (s == 1 && u.get(unit::kAttackPhase) == 0) return true;
  if (s == 19 && t == 7) return true;
  return (s == 16 || s == 17 || s == 18 || s == 20) && t >= 5 && t <= 7;
}

std::string unit_text(ov_core::u32 index, ov_core::u8 type) {
  return "AffEngin unit " + std::to_string(index) + " type " + std::to_string(type);
}

}  // namespace

Status Context::unit(i32 x, i32 y, ov_core::u32 index, ByteView record) {
  const uf::Unit u{record};
  const ov_core::u8 t = u.type(), s = u.state(), o = u.owner();
  const i32 X = x + u.offset_x();
  const i32 Y = y + u.offset_y();

  // The ground shadow and one body sprite through the body paste.
  auto body_at = [&](ov_core::u32 sprite, i32 dx, i32 dy) -> Status {
    OV_TRY(shadow(X + 2, Y + 26, uf::kGroundShadow, 0));
    return corps_unit(X - dx, Y - dy, sprite, record);
  };

  // Dying: the body fades by darkening passes.
  if (s == 4) {
    if (t > 25) return stop(kDyingType, "AffDyingEngin unit type");
    if (t >= 11 && t <= 17) return {};
    if (!uf::owner_ok(o)) return stop(kAffCorpsEngin, "AffDyingEngin owner");
    if (!uf::direction_ok(u.direction())) return stop(kDyingDirection, "AffDyingEngin direction");
    const Dying& d = kDying[t];
    const ov_core::u32 sprite =
        d.base + static_cast<ov_core::u32>(u.group()) * u.get(unit::kDeathFrameCount) + u.frame();
    const i32 px = s16(i64{X} + d.dx), py = s16(i64{Y} + d.dy);
    const ov_core::u16 v = u.get(unit::kEatingStructure);
    if (v < 316) OV_TRY(corps_unit(px, py, sprite, record));
    ov_core::u32 passes = 0;
    if (v >= 300 && v < 315) {
      passes = (v - 300u) / 5;
    } else if (v >= 315 && v < 330) {
      passes = 3 - (v - 315u) / 5;
    }
    for (ov_core::u32 k = 0; k < passes; ++k) {
      OV_TRY(shadow(px, py, sprite, 0));
      if (o == uf::kNoOwner) OV_TRY(paint(2, 0, px, py, sprite));
    }
    return {};
  }
  if (loaded_carrier::supports(record)) return loaded_carrier::draw(*this, x, y, index, record);
  if (movement_body_extra::supports(record)) return unit_display_extra(x, y, index, record);

  // The late bodies of the wild owner's and the local troops, and builders.
  enum class Late { None, First, Second };
  Late late = Late::None;
  bool construction = false;
  if (t == 0 && o == 4) {
    if (s == 1) {
      const ov_core::u8 p = u.get(unit::kAttackPhase);
      if (p > 3) return {};
      late = p == 0 ? Late::Second : Late::First;
    } else if (s == 2 || s == 7) {
      late = Late::Second;
    } else if (s == 11 || s == 15) {
      construction = true;
    }
  } else if (o == 0 && (t == 0 || t == 1 || t == 5 || t == 8)) {
    if (s == 11 || s == 15) {
      construction = true;
    } else if (s == 19) {
      late = Late::Second;
    }
  } else if (s == 11 || s == 15) {
    if (!uf::owner_ok(o)) return stop(kConstruction, kBuilderDomain);
    construction = true;
  }

  if (late != Late::None) {
    const bool first = late == Late::First;
    ov_core::u8 count = 0;
    if (first) {
      count = u.get(unit::kAttackFrameCount);
    } else {
      if (camera_ != 0 || u.get(unit::kShake) != 0) return stop(kAffCorpsEngin, "late-S1 movement body +0x99/camera");
      count = u.get(unit::kFrameCount);
    }
    const ov_core::u8 required = first ? 10 : walk_frames(t);
    if (!uf::direction_ok(u.direction()) || count != required || u.frame() >= count)
      return stop(kLateBodyCount, "late-S1 direction/animation count");
    Standing b{};
    if (t == 0) {
      b = {first ? 2146u : 2082u, 0, 40, 22};
    } else if (t == 1) {
      b = {2290, 0, 23, 9};
    } else if (t == 5) {
      b = {u.carrying() ? 1698u : 1602u, 0, 11, 11};
    } else {
      b = {2450, 0, 32, 30};
    }
    if (u.selected() && o == camera_) {
      OV_TRY(bob(X, Y, uf::kSmallMarker, 1, 0, 0));
      if (!first) OV_TRY(order_markers(record));
    }
    OV_TRY(body_at(b.base + static_cast<ov_core::u32>(u.group()) * count + u.frame(), b.dx, b.dy));
    return unit_tail(record, x, y, index, 1);
  }

  if (construction) {
    if (camera_ != 0) return stop(kConstruction, kBuilderDomain);
    if (u.selected()) {
      OV_TRY(selection_marker(record, x, y));
      if (t == 7 && u.get(unit::kBuildType) == 9 && u.get(unit::kQueued) != 0) OV_TRY(bomb_queue(record, index));
    }
    if (t != 6 && t != 7) {
      // The marks of a builder at its site are anchored at the surface's
      // corner, not at the unit.
      return unit_tail(record, -u.offset_x(), 9 - u.offset_y(), index, 1);
    }
    const ov_core::u8 phase = u.get(unit::kWorkStep);
    if (phase >= 2) return unit_tail(record, x, y, index, 1);
    if (u.frame() >= 8 || !uf::direction_ok(u.direction()))
      return stop(kConstruction, "repair body outside the captured frame domain");
    const ov_core::u32 g = static_cast<ov_core::u32>(u.group());
    ov_core::u32 base = 0;
    if (t == 6) {
      base = phase == 0 ? (u.carrying() ? 3042u : 2978u) + 8 * g : 3170 + 4 * g;
    } else {
      base = phase == 0 ? (u.carrying() ? 1474u : 1346u) + 8 * g : 1410 + 8 * g;
    }
    OV_TRY(t == 6 ? body_at(base + u.frame(), 16, 20) : body_at(base + u.frame(), 26, 26));
    return unit_tail(record, x, y, index, 1);
  }

  // How much of the unit its state shows.
  if (uf::field_type(t) && s == 13 && (u.get(unit::kShake) != 0 || u.get(unit::kFrameCount) != walk_frames(t)))
    return deplace_body(x, y, index, record);
  const Body body = body_class(u);
  if (body == Body::None) return {};

  if (t == 7 && s == 5 && (u.get(unit::kWorkStep) == 1 || u.get(unit::kWorkStep) == 2))
    return work_body(record, x, y, index, 0);
  OV_ASSIGN(const bool shown, unit_shown(record, index));
  const ov_core::u32 mode = shown ? 1 : 0;
  const bool worker = t == 5 || t == 7 || t == 13;
  if (s == 5 && !worker) return work_body(record, x, y, index, mode);
  if (t != 16) {
    const ov_core::u8 p = u.get(unit::kAttackPhase);
    if (((s == 1 || s == 24) && p >= 1 && p <= 3) || (s == 22 && p == 1)) return attack_body(record, x, y, index, mode);
  }
  if (worker && s == 5 && o != camera_) return work_body(record, x, y, index, mode);

  if (shown) {
    // The overlay of the local player's own field units.
    const bool worker_at_work = s == 5 && worker;
    const bool domain = (uf::field_type(t) || (t == 13 && s == 5)) && o == 0 && camera_ == 0 &&
                        (standing_state(u) || (s == 19 && t == 7) || worker_at_work);
    if (!domain) return stop(kAffEngin, kOverlayDomain);
    if (!(t == 13 && s == 5)) {
      if (u.get(unit::kShake) != 0) return stop(kAffEngin, kOverlayDomain);
      if (u.get(unit::kFrameCount) != walk_frames(t))
        return stop(kAffEngin, "input-overlay body count differs from initialized count");
    }
    if (u.selected()) OV_TRY(selection_marker(record, x, y));
    const bool markers = s == 2 || s == 7 || s == 13 || s == 16 || s == 18 || s == 20 || s == 21 ||
                         (s == 19 && t == 7) || (s == 1 && u.get(unit::kAttackPhase) == 0);
    if (markers) OV_TRY(order_markers(record));
  }

  if (worker && s == 5) return work_body(record, x, y, index, mode);
  if (t == 1 || t == 8) {
    const ov_core::u8 n = walk_frames(t);
    const bool ok = o == 0 && camera_ == 0 &&
                    (s == 2 || s == 7 || s == 13 || s == 21 || (s == 1 && u.get(unit::kAttackPhase) == 0)) &&
                    u.get(unit::kShake) == 0 && u.get(unit::kFrameCount) == n && uf::direction_ok(u.direction()) &&
                    u.frame() < n;
    if (!ok) return stop(kAffEngin, unit_text(index, t) + " outside captured type-1/8 body domain");
    const ov_core::u32 sprite = (t == 1 ? 2290u : 2450u) + n * static_cast<ov_core::u32>(u.group()) + u.frame();
    OV_TRY(t == 1 ? body_at(sprite, 23, 9) : body_at(sprite, 32, 30));
    return unit_tail(record, x, y, index, mode);
  }
  if (!has_standing_body(t)) return stop(kAffEngin, unit_text(index, t) + " has no committed body");
  const std::string outside = unit_text(index, t) + " state " + std::to_string(s) + " outside validated body domain";
  if (body == Body::Without || !standing_state(u)) return stop(kAffEngin, outside);
  if (o != 0 || camera_ != 0 || !uf::direction_ok(u.direction()) || u.frame() > 7) return stop(kAffEngin, outside);
  const Standing b = standing(t);
  OV_TRY(
      body_at((u.carrying() ? b.carrying : b.base) + 8 * static_cast<ov_core::u32>(u.group()) + u.frame(), b.dx, b.dy));
  return unit_tail(record, x, y, index, mode);
}

}  // namespace ov_core::render
