// The movement body: units walking, flying and most animated ones, shaken
// while they move on rough ground, with their shadows, the flying creature
// raised by its height and the balloon in its parts; the test that sends
// units to it, its gate, the carrier entry and the probes that draw one unit
// this way outside a frame.
#include <string>

#include "render/drawer_addresses.hpp"
#include "render/loaded_carrier.hpp"
#include "render/movement_body_extra.hpp"
#include "render/render.hpp"
#include "render/render_units_fields.hpp"
#include "state/codes.hpp"
#include "state/unit_record.hpp"

namespace ov_core {

namespace mm = memory_map;
namespace uf = render::unit_fields;

namespace {

constexpr char kTransportText[] = "transport display outside proved owner0 type5 state18 body";

// Types 0 to 25 match the 26 rows of kBodies, so this test must pass before the table is indexed.
bool body_type(ov_core::u8 t) { return t <= 25; }

struct BodySprites {
  ov_core::u32 base, carrying;  // carrying: the base while the bag holds something (0: same)
  // Subtracted from the unit's point to place the body, and a shadow of its own too, so the two
  // stay aligned.
  i32 dx, dy;
  ov_core::u32 shadow;  // 0: the ground shadow
};
// Indexed by unit type, so the order of the rows matters. Row 17 has no base because deplace_body
// draws that type in parts with its own sprite numbers; rows 18 and 19 borrow the walking row of
// type 0.
constexpr BodySprites kBodies[26] = {
    {2082, 0, 40, 22, 0},    {2290, 0, 23, 9, 0},     {3202, 0, 32, 16, 0},          {3426, 0, 45, 56, 3618},
    {2674, 0, 40, 32, 0},    {1602, 1698, 11, 11, 0}, {2978, 3042, 16, 20, 0},       {1346, 1474, 26, 26, 0},
    {2450, 0, 32, 30, 0},    {1826, 0, 19, 14, 0},    {1954, 0, 24, 12, 0},          {4194, 0, 41, 52, 4250},
    {4626, 0, 52, 48, 4722}, {4306, 0, 55, 56, 4370}, {4818, 0, 42, 45, 4866},       {4434, 0, 49, 66, 4530},
    {4965, 0, 78, 54, 5037}, {0, 0, 79, 212, 0},      {uf::kFootWalk, 0, 36, 48, 0}, {uf::kFootWalk, 0, 16, 16, 0},
    {5493, 0, 46, 54, 5685}, {5109, 0, 23, 15, 5301}, {5877, 0, 54, 54, 6069},       {6261, 0, 22, 16, 6453},
    {6645, 0, 32, 32, 6837}, {3810, 0, 45, 56, 4002}};

// The size test comes first because the field reads need a whole record. A shake of 0 also keeps
// deplace_body from taking a random number for such a unit.
bool transport_record(ByteView record) {
  if (record.size() != unit::kSize) return false;
  const uf::Unit u{record};
  const ov_core::u8 mode = u.get(unit::kWorkMode);
  return u.owner() == 0 && u.type() == 5 && u.state() == 18 && (mode == 1 || mode == 2) && u.get(unit::kShake) == 0 &&
         u.get(unit::kEffects) == 0;
}

// A probe's context: the image's clip block and its local player as camera.
render::Result<movement_body_extra::Display> probe(render::Renderer& renderer, const memory::MemoriaJogo& image,
                                                   const render::Registers& registers, bool transport) {
  OV_ASSIGN(render::Context c, renderer.fixture_context(image));
  OV_ASSIGN(const ov_core::u8 local, image.u8(mm::kLocalPlayer));
  if (local > 3) return render::invalid("camera must be 0..3");
  c.set_camera(local);
  movement_body_extra::Display out;
  out.index = registers.edx & 0xFFFF;
  OV_ASSIGN(const ov_core::u32 address, mm::unit_record(image, out.index));
  OV_ASSIGN(const Bytes record, image.read_copy(address, unit::kSize));
  // A refused record still gives a Display, with its stop set and no writes, rather than an error.
  if (transport && (!transport_record(record) || local != 0)) {
    out.stop = render::Error::stop(render::kAffEngin, kTransportText);
    return out;
  }
  // The low 16 bits of eax and ecx are a signed position: 0xFFF0 in eax means x = -16.
  const render::Status drawn =
      c.unit_display_extra(static_cast<i16>(registers.eax), static_cast<i16>(registers.ecx), out.index, record);
  // A stop is returned inside the result, beside the writes made before it; other kinds of error
  // end the probe.
  if (!drawn) {
    if (drawn.error().kind() != render::Error::Kind::Stop) return Unexpected<render::Error>(drawn.error());
    out.stop = drawn.error();
  }
  for (const auto& [at, byte] : c.overlay()) out.writes.emplace_back(at, byte);
  out.observations = std::move(c.observations());
  return out;
}

}  // namespace

// --- Which units the movement body draws --------------------------------------------------------

bool movement_body_extra::supports(ByteView record) {
  if (record.size() != unit::kSize) return false;
  const uf::Unit u{record};
  const ov_core::u8 t = u.type(), s = u.state(), p = u.get(unit::kAttackPhase), o = u.owner();
  if (!body_type(t)) return false;
  const bool full = uf::full_body_state(s);
  // These types follow one rule whatever their owner; the types that leave the switch are judged
  // by owner, state and experience below.
  switch (t) {
    case 2:
    case 3:
    case 4:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 17:
    case 18:
    case 19:
    case 25:
      return full || ((s == 1 || s == 22 || s == 24) && p == 0);
    case 16:
      return full || s == 1 || s == 24 || (s == 22 && p == 0);
    default:
      break;
  }
  // Walking workers pass only for owners 1 to 4 or kNoOwner. Those of owner 0 are refused here,
  // and loaded_carrier takes the narrow case it supports.
  const bool worker = t >= 5 && t <= 7;
  const bool walking = s == 16 || s == 17 || s == 18 || s == 20;
  if (s == 3 || s == 6 || s == 8 || s == 9 || s == 23 || s == 30) return true;
  if ((s == 22 || s == 24) && p == 0) return true;
  if (walking && !worker) return true;
  if (o == uf::kNoOwner && (full || (s == 1 && p == 0))) return true;
  if (o >= 1 && o <= 4 &&
      (s == 2 || s == 7 || s == 19 || (s == 1 && p == 0) || (worker && walking) || (t <= 9 && (s == 13 || s == 21))))
    return true;
  // For owner 0, state 19 counts once the animation has run out: with 8 frames, frame 7 is refused
  // and frame 8 accepted.
  if ((t == 0 || t == 1 || t == 5 || t == 8) && s == 19 && u.frame() >= u.get(unit::kFrameCount)) return true;
  if ((t == 6 || t == 9) && s == 19) return true;
  // 32 is the first experience value that gives a rank, since experience() shifts it right by
  // five: 31 gives 0, 32 gives 1.
  return t != 7 && u.get(unit::kExperience) >= 32 && (s == 2 || s == 7 || (s == 1 && p == 0));
}

render::Result<movement_body_extra::Display> movement_body_extra::display(render::Renderer& renderer,
                                                                          const memory::MemoriaJogo& image,
                                                                          const render::Registers& registers) {
  return probe(renderer, image, registers, false);
}

bool loaded_carrier::supports(ByteView record) { return transport_record(record); }

render::Status loaded_carrier::draw(render::Context& context, i32 x, i32 y, ov_core::u32 index, ByteView record) {
  if (!transport_record(record) || context.camera() != 0) return render::stop(render::kAffEngin, kTransportText);
  return context.unit_display_extra(x, y, index, record);
}

render::Result<movement_body_extra::Display> loaded_carrier::display(render::Renderer& renderer,
                                                                     const memory::MemoriaJogo& image,
                                                                     const render::Registers& registers) {
  return probe(renderer, image, registers, true);
}

// --- The gate and the body ----------------------------------------------------------------------

namespace render {

Status Context::unit_display_extra(i32 x, i32 y, ov_core::u32 index, ByteView record) {
  const uf::Unit u{record};
  const ov_core::u8 t = u.type(), s = u.state(), p = u.get(unit::kAttackPhase);
  // Wider than supports(), as it ignores owner, frame and experience: a type 0 unit of owner 0 in
  // state 2 with no experience passes here but not there.
  const bool admitted = body_type(t) && (uf::full_body_state(s) || ((s == 1 || s == 22 || s == 24) && p == 0) ||
                                         (t == 16 && (s == 1 || s == 24)));
  if (!admitted && !transport_record(record))
    return stop(render::kAffEngin, "unit-display-extra requires a small normal movement body");
  return deplace_body(x, y, index, record);
}

// Draws from the ground up: selection and order markers, shadow, body, then the tail marks. A stop
// part way leaves the earlier pieces drawn.
Status Context::deplace_body(i32 x, i32 y, ov_core::u32 index, ByteView record) {
  const uf::Unit u{record};
  const ov_core::u8 t = u.type();
  if (!body_type(t)) return stop(render::kAffDeplaceEngin, "AffDeplaceEngin kind outside the body table");
  const BodySprites& body = kBodies[t];
  const ov_core::u32 base = body.carrying != 0 && u.carrying() ? body.carrying : body.base;
  i32 X = x + u.offset_x();
  i32 Y = y + u.offset_y();
  const ov_core::u8 d = u.direction();

  // A moving unit shakes by a random part of its amplitude.
  const ov_core::u8 amplitude = u.get(unit::kShake);
  // The amplitude must not be 0, as it is the divisor below. A unit with either offset at 0 stands
  // still in this respect and takes no random byte.
  if (u.get(unit::kCell) != u.get(unit::kDestination) && u.offset_x() != 0 && u.offset_y() != 0 && amplitude != 0) {
    OV_ASSIGN(const ov_core::u8 v, u8(mm::kPermutationIndex));
    OV_ASSIGN(const ov_core::u8 r, u8(mm::kPermutation + v));
    // Each shake uses up one table entry, and the byte index wraps from 255 to 0. With r = 200 and
    // an amplitude of 3 the shift is 2 pixels.
    OV_TRY(put_u8("rng_u8", mm::kPermutationIndex, static_cast<ov_core::u8>(v + 1)));
    const i32 m = r % amplitude;
    if (d == 5 || d == 13) {
      X += m;
    } else {
      Y += m;
    }
  }
  // The markers use the shaken X and Y, so they move with the body.
  if (u.selected() && u.owner() == camera_) {
    if (is_large(t)) {
      OV_TRY(bob(X - 32, Y - 32, uf::kLargeMarker, 1, 0, 0));
      if (t == 14) OV_TRY(bomb_queue(record, index));
    } else {
      OV_TRY(bob(X, Y, uf::kSmallMarker, 1, 0, 0));
    }
    OV_TRY(order_markers(record));
  }
  const i64 frames = u.get(unit::kFrameCount);
  i64 frame_index = 0;
  if (t >= 11 && t <= 16) {
    // Odd directions have a full run of frames and even ones a single still between the runs. With
    // 8 frames, direction 1 covers 0 to 7, direction 2 is 8, direction 3 covers 9 to 16.
    frame_index = (d >> 1) * frames + static_cast<i16>(d - 1) / 2 + ((d & 1) != 0 ? u.frame() : 0);
  } else if (uf::takes_foot_rows(t)) {
    // Frame 5 of a 12-frame walk becomes 5 * 8 / 12 = 3; in group 2 that is index 19, sprite 2101.
    frame_index =
        u.group() * i64{uf::kFootWalkRow} + uf::row_frame(u.frame(), u.get(unit::kFrameCount), uf::kFootWalkRow);
  } else {
    frame_index = u.group() * frames + u.frame();
  }
  const ov_core::u32 sprite = static_cast<ov_core::u16>(base + frame_index);

  if (t == 17) {
    // The balloon: its shadow on the ground by height, the envelope in the
    // owner's colours, the basket, the flag.
    if (u.owner() > 4) return stop(render::kAffBallon, "AffBallon owner has no player palette");
    const i32 bx = X - 79, by = Y - 212;
    const i32 layer = u.get(unit::kAltitude);
    // The shadow sprite changes with height, 37 giving 4962, but its place does not: only the
    // three parts below are raised by layer.
    const ov_core::u32 ground = layer < 35 ? 4961 : (layer < 40 ? 4962 : (layer < 45 ? 4963 : 4964));
    OV_TRY(shadow(bx + 30, by + 199, ground, 0));
    ov_core::u32 envelope = 0, basket = 0;
    if (u.get(unit::kClimbing) != 0) {
      // Multiplying by 171 and shifting by 9 divides by about three, so this sprite changes every
      // third frame while the basket changes on each. Frame 7 gives 4923 and 4917.
      envelope = 4921 + (((ov_core::u32{u.frame()} * 171) >> 9) & 3);
      basket = 4914 + (u.frame() & 3u);
    } else {
      envelope = 4925 + ov_core::u32{u.get(unit::kTurretTurnCounter)};
      basket = 4918 + ov_core::u32{u.get(unit::kTurretDirection)};
    }
    OV_ASSIGN(const ov_core::u32 counter, u32(mm::kFrameCounter));
    OV_TRY(bob(bx + 74, by - layer + 184, envelope, 1, 1, u.owner()));
    OV_TRY(bob(bx, by - layer, basket, 1, 0, 0));
    OV_TRY(bob(bx + 96, by - layer + 15, 4941 + counter % 20, 1, 1, u.owner()));
    // Undoes the offsets that unit_tail adds again. The tail point comes out at X - 32, Y, without
    // the height.
    return unit_tail(record, bx - u.offset_x() + 47, by - u.offset_y() + 212, index, 1);
  }

  if (body.shadow == 0) {
    OV_TRY(shadow(X + 2, Y + 26, uf::kGroundShadow, 0));
  } else {
    // A shadow row is laid out like its body row, so the same frame index serves both.
    OV_TRY(shadow(X - body.dx, Y - body.dy, static_cast<ov_core::u16>(body.shadow + frame_index), 0));
  }
  if (!uf::owner_ok(u.owner())) return stop(render::kAffCorpsEngin, "unit-display-extra body owner dependency");
  // Subtracting 1 unsigned turns sprite 0 into a huge number, so one comparison refuses both 0 and
  // numbers past the catalogue.
  if (sprite - 1u >= render_assets::kCatalogueSize)
    return stop(render::kAffCorpsEngin,
                "unit-display-extra sprite " + std::to_string(sprite) + " outside original catalog");
  // A flying creature is drawn raised by its height.
  const i32 lift = t == 16 ? u.get(unit::kAltitude) + 20 : 0;
  OV_TRY(corps_unit(X - body.dx, Y - body.dy - lift, sprite, record));
  // unit_tail adds the offsets itself, so they are taken off here while the shake stays in.
  return unit_tail(record, X - u.offset_x(), Y - u.offset_y(), index, 1);
}

}  // namespace render
}  // namespace ov_core
