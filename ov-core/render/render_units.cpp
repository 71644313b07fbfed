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

// A unit of the painter's order: its record, its index, its cell's view
// pixel (x, y) and its body's (X, Y), moved by the record's offset.
struct Placed {
  uf::Unit u;
  ByteView record;
  ov_core::u32 index;
  i32 x, y;
  i32 X, Y;
};

// The ground shadow and one body sprite through the body paste.
Status body_at(Context& c, const Placed& p, ov_core::u32 sprite, i32 dx, i32 dy) {
  OV_TRY(c.shadow(p.X + 2, p.Y + 26, uf::kGroundShadow, 0));
  return c.corps_unit(p.X - dx, p.Y - dy, sprite, p.record);
}

// Dying: the body fades by darkening passes.
Status dying_body(Context& c, const Placed& p) {
  const uf::Unit& u = p.u;
  const ov_core::u8 t = u.type(), o = u.owner();
  if (t > 25) return stop(kDyingType, "AffDyingEngin unit type");
  if (t >= 11 && t <= 17) return {};
  if (!uf::owner_ok(o)) return stop(kAffCorpsEngin, "AffDyingEngin owner");
  if (!uf::direction_ok(u.direction())) return stop(kDyingDirection, "AffDyingEngin direction");
  const Dying& d = kDying[t];
  // A direction's row is as long as the type's death animation; a row and a
  // frame of at most 255 stay well inside the catalogue from any base.
  const ov_core::u32 sprite = d.base + static_cast<ov_core::u32>(u.group()) * u.get(unit::kDeathFrameCount) + u.frame();
  const i32 px = s16(i64{p.X} + d.dx), py = s16(i64{p.Y} + d.dy);
  const ov_core::u16 v = u.get(unit::kEatingStructure);
  if (v < 316) OV_TRY(c.corps_unit(px, py, sprite, p.record));
  ov_core::u32 passes = 0;
  if (v >= 300 && v < 315) {
    passes = (v - 300u) / 5;
  } else if (v >= 315 && v < 330) {
    passes = 3 - (v - 315u) / 5;
  }
  for (ov_core::u32 k = 0; k < passes; ++k) {
    OV_TRY(c.shadow(px, py, sprite, 0));
    if (o == uf::kNoOwner) OV_TRY(c.paint(2, 0, px, py, sprite));
  }
  return {};
}

// The late bodies of the wild owner's and the local troops (the attack body
// first, the movement body second), and the builders at their sites.
enum class Special { None, Hidden, LateFirst, LateSecond, Construction };

Result<Special> special_body(const uf::Unit& u) {
  const ov_core::u8 t = u.type(), s = u.state(), o = u.owner();
  if (t == 0 && o == 4) {
    if (s == 1) {
      const ov_core::u8 p = u.get(unit::kAttackPhase);
      if (p > 3) return Special::Hidden;
      return p == 0 ? Special::LateSecond : Special::LateFirst;
    }
    if (s == 2 || s == 7) return Special::LateSecond;
    if (s == 11 || s == 15) return Special::Construction;
    return Special::None;
  }
  if (o == 0 && (t == 0 || t == 1 || t == 5 || t == 8)) {
    if (s == 11 || s == 15) return Special::Construction;
    if (s == 19) return Special::LateSecond;
    return Special::None;
  }
  if (s == 11 || s == 15) {
    if (!uf::owner_ok(o)) return stop(kConstruction, kBuilderDomain);
    return Special::Construction;
  }
  return Special::None;
}

Status late_body(Context& c, const Placed& p, bool first) {
  const uf::Unit& u = p.u;
  const ov_core::u8 t = u.type();
  ov_core::u8 count = 0;
  if (first) {
    count = u.get(unit::kAttackFrameCount);
  } else {
    if (c.camera() != 0 || u.get(unit::kShake) != 0) return stop(kAffCorpsEngin, "late-S1 movement body +0x99/camera");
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
  if (u.selected() && u.owner() == c.camera()) {
    OV_TRY(c.bob(p.X, p.Y, uf::kSmallMarker, 1, 0, 0));
    if (!first) OV_TRY(c.order_markers(p.record));
  }
  OV_TRY(body_at(c, p, b.base + static_cast<ov_core::u32>(u.group()) * count + u.frame(), b.dx, b.dy));
  return c.unit_tail(p.record, p.x, p.y, p.index, 1);
}

// A builder at its site, or a repairer's body while it repairs.
Status builder_at_site(Context& c, const Placed& p) {
  const uf::Unit& u = p.u;
  const ov_core::u8 t = u.type();
  if (c.camera() != 0) return stop(kConstruction, kBuilderDomain);
  if (u.selected()) {
    OV_TRY(c.selection_marker(p.record, p.x, p.y));
    if (t == 7 && u.get(unit::kBuildType) == 9 && u.get(unit::kQueued) != 0) OV_TRY(c.bomb_queue(p.record, p.index));
  }
  if (t != 6 && t != 7) {
    // The marks of a builder at its site are anchored at the surface's
    // corner, not at the unit.
    return c.unit_tail(p.record, -u.offset_x(), 9 - u.offset_y(), p.index, 1);
  }
  const ov_core::u8 phase = u.get(unit::kWorkStep);
  if (phase >= 2) return c.unit_tail(p.record, p.x, p.y, p.index, 1);
  if (u.frame() >= 8 || !uf::direction_ok(u.direction()))
    return stop(kConstruction, "repair body outside the captured frame domain");
  const ov_core::u32 g = static_cast<ov_core::u32>(u.group());
  ov_core::u32 base = 0;
  if (t == 6) {
    base = phase == 0 ? (u.carrying() ? 3042u : 2978u) + 8 * g : 3170 + 4 * g;
  } else {
    base = phase == 0 ? (u.carrying() ? 1474u : 1346u) + 8 * g : 1410 + 8 * g;
  }
  OV_TRY(t == 6 ? body_at(c, p, base + u.frame(), 16, 20) : body_at(c, p, base + u.frame(), 26, 26));
  return c.unit_tail(p.record, p.x, p.y, p.index, 1);
}

// The overlay of the local player's own field units: the selection marker
// and the order markers.
Status own_overlay(Context& c, const Placed& p) {
  const uf::Unit& u = p.u;
  const ov_core::u8 t = u.type(), s = u.state(), o = u.owner();
  const bool worker_at_work = s == 5 && (t == 5 || t == 7 || t == 13);
  const bool domain = (uf::field_type(t) || (t == 13 && s == 5)) && o == 0 && c.camera() == 0 &&
                      (standing_state(u) || (s == 19 && t == 7) || worker_at_work);
  if (!domain) return stop(kAffEngin, kOverlayDomain);
  if (!(t == 13 && s == 5)) {
    if (u.get(unit::kShake) != 0) return stop(kAffEngin, kOverlayDomain);
    if (u.get(unit::kFrameCount) != walk_frames(t))
      return stop(kAffEngin, "input-overlay body count differs from initialized count");
  }
  if (u.selected()) OV_TRY(c.selection_marker(p.record, p.x, p.y));
  const bool markers = s == 2 || s == 7 || s == 13 || s == 16 || s == 18 || s == 20 || s == 21 || (s == 19 && t == 7) ||
                       (s == 1 && u.get(unit::kAttackPhase) == 0);
  if (markers) OV_TRY(c.order_markers(p.record));
  return {};
}

// The walking body of types 1 and 8.
Status walker_body(Context& c, const Placed& p, ov_core::u32 mode) {
  const uf::Unit& u = p.u;
  const ov_core::u8 t = u.type(), s = u.state(), o = u.owner();
  const ov_core::u8 n = walk_frames(t);
  const bool ok = o == 0 && c.camera() == 0 &&
                  (s == 2 || s == 7 || s == 13 || s == 21 || (s == 1 && u.get(unit::kAttackPhase) == 0)) &&
                  u.get(unit::kShake) == 0 && u.get(unit::kFrameCount) == n && uf::direction_ok(u.direction()) &&
                  u.frame() < n;
  if (!ok) return stop(kAffEngin, unit_text(p.index, t) + " outside captured type-1/8 body domain");
  const ov_core::u32 sprite = (t == 1 ? 2290u : 2450u) + n * static_cast<ov_core::u32>(u.group()) + u.frame();
  OV_TRY(t == 1 ? body_at(c, p, sprite, 23, 9) : body_at(c, p, sprite, 32, 30));
  return c.unit_tail(p.record, p.x, p.y, p.index, mode);
}

// The standing body of the other types.
Status standing_body(Context& c, const Placed& p, Body body, ov_core::u32 mode) {
  const uf::Unit& u = p.u;
  const ov_core::u8 t = u.type(), s = u.state(), o = u.owner();
  if (!has_standing_body(t)) return stop(kAffEngin, unit_text(p.index, t) + " has no committed body");
  const std::string outside = unit_text(p.index, t) + " state " + std::to_string(s) + " outside validated body domain";
  if (body == Body::Without || !standing_state(u)) return stop(kAffEngin, outside);
  if (o != 0 || c.camera() != 0 || !uf::direction_ok(u.direction()) || u.frame() > 7) return stop(kAffEngin, outside);
  const Standing b = standing(t);
  OV_TRY(body_at(c, p, (u.carrying() ? b.carrying : b.base) + 8 * static_cast<ov_core::u32>(u.group()) + u.frame(),
                 b.dx, b.dy));
  return c.unit_tail(p.record, p.x, p.y, p.index, mode);
}

}  // namespace

Status Context::unit(i32 x, i32 y, ov_core::u32 index, ByteView record) {
  const uf::Unit u{record};
  const ov_core::u8 t = u.type(), s = u.state(), o = u.owner();
  const Placed p{u, record, index, x, y, x + u.offset_x(), y + u.offset_y()};

  if (s == 4) return dying_body(*this, p);
  if (loaded_carrier::supports(record)) return loaded_carrier::draw(*this, x, y, index, record);
  if (movement_body_extra::supports(record)) return unit_display_extra(x, y, index, record);
  OV_ASSIGN(const Special special, special_body(u));
  switch (special) {
    case Special::Hidden:
      return {};
    case Special::LateFirst:
    case Special::LateSecond:
      return late_body(*this, p, special == Special::LateFirst);
    case Special::Construction:
      return builder_at_site(*this, p);
    case Special::None:
      break;
  }

  // How much of the unit its state shows.
  if (uf::field_type(t) && s == 13 && (u.get(unit::kShake) != 0 || u.get(unit::kFrameCount) != walk_frames(t)))
    return deplace_body(x, y, index, record);
  const Body body = body_class(u);
  if (body == Body::None) return {};

  // The work and attack bodies.
  if (t == 7 && s == 5 && (u.get(unit::kWorkStep) == 1 || u.get(unit::kWorkStep) == 2))
    return work_body(record, x, y, index, 0);
  OV_ASSIGN(const bool shown, unit_shown(record, index));
  const ov_core::u32 mode = shown ? 1 : 0;
  const bool worker = t == 5 || t == 7 || t == 13;
  if (s == 5 && !worker) return work_body(record, x, y, index, mode);
  if (t != 16) {
    const ov_core::u8 phase = u.get(unit::kAttackPhase);
    if (((s == 1 || s == 24) && phase >= 1 && phase <= 3) || (s == 22 && phase == 1))
      return attack_body(record, x, y, index, mode);
  }
  if (worker && s == 5 && o != camera_) return work_body(record, x, y, index, mode);

  if (shown) OV_TRY(own_overlay(*this, p));
  if (worker && s == 5) return work_body(record, x, y, index, mode);
  if (t == 1 || t == 8) return walker_body(*this, p, mode);
  return standing_body(*this, p, body, mode);
}

}  // namespace ov_core::render
