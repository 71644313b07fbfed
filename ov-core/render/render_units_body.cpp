// The body paste every unit drawer goes through: the owner's colours (a
// second pass for the wild owner 4, grey for units without owner), the grey
// and flicker effects, the armour glow and the caster's mana aura.
#include <string>

#include "economy/economy_routines.hpp"
#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_units_fields.hpp"
#include "state/codes.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace uf = unit_fields;

namespace {

constexpr ov_core::u32 kArmourLarge = 11069;
constexpr ov_core::u32 kArmourSmall = 11133;
constexpr ov_core::u32 kManaSprites[4] = {11389, 11421, 11453, 11485};
constexpr ov_core::u8 kManaBonus = 12;

// Where a body sprite lies against its unit's anchor, by type: the body is
// pasted at (anchor - dx, anchor - dy).
constexpr i32 kArmourOffset[26][2] = {{40, 22}, {23, 9},  {32, 16}, {45, 56},  {40, 32}, {11, 11}, {16, 20},
                                      {26, 26}, {32, 30}, {19, 14}, {24, 12},  {41, 52}, {52, 48}, {55, 56},
                                      {42, 45}, {49, 66}, {78, 54}, {79, 212}, {36, 48}, {16, 16}, {46, 54},
                                      {23, 15}, {54, 54}, {22, 16}, {32, 32},  {45, 56}};

// The second body sprite of the two-part types, 0 for the others.
ov_core::u32 second_body(const uf::Unit& u) {
  if (u.type() == 15) return 4464 + 2u * u.get(unit::kTurretDirection);
  if (u.type() == 12) return 4656 + 2u * u.get(unit::kTurretDirection);
  return 0;
}

}  // namespace

Status Context::paint(ov_core::u32 kind, ov_core::u32 player, i32 x, i32 y, ov_core::u32 sprite) {
  if (kind == 0) return bob(x, y, sprite, 1, 0, 0);
  if (kind == 1) return bob(x, y, sprite, 1, 1, player);
  observe("PasteGrisCmp", kPasteGrisCmp, {static_cast<ov_core::u32>(x), static_cast<ov_core::u32>(y), sprite, 1});
  return remap_sprite(x, y, sprite);
}

Status Context::corps_pass(ov_core::u32 kind, ov_core::u32 player, i32 x, i32 y, ov_core::u32 sprite, ByteView record) {
  const uf::Unit u{record};
  const ov_core::u8 effects = u.get(unit::kEffects);
  const bool grey = (effects & uf::kEffectGrey) != 0;
  // A flickering unit takes one byte of the random permutation per pass.
  bool effect = grey;
  if ((effects & uf::kEffectFlicker) != 0) {
    OV_ASSIGN(const ov_core::u8 v, u8(mm::kPermutationIndex));
    OV_ASSIGN(const ov_core::u8 r, u8(mm::kPermutation + v));
    OV_TRY(put_u8("rng_u8", mm::kPermutationIndex, static_cast<ov_core::u8>(v + 1)));
    effect = (r & 1) != 0;
  }
  const ov_core::u32 second = second_body(u);
  if (!effect) {
    OV_TRY(paint(kind, player, x, y, sprite));
    if (second != 0) OV_TRY(paint(kind, player, x, y, second));
    return {};
  }
  if (!grey) {
    // The flicker's bright phase: the unit shows as a glow.
    OV_TRY(shadow(x, y, sprite, 1));
    if (second != 0) OV_TRY(shadow(x, y, second, 1));
    return {};
  }
  OV_TRY(paint(kind, player, x, y, sprite));
  if (second == 0) return paint(2, 0, x, y, sprite);
  OV_TRY(paint(kind, player, x, y, second));
  OV_TRY(paint(2, 0, x, y, sprite));
  return paint(2, 0, x, y, second);
}

Status Context::corps_unit(i32 x, i32 y, ov_core::u32 sprite, ByteView record) {
  const uf::Unit u{record};
  const ov_core::u8 owner = u.owner();
  const ov_core::u8 type = u.type();
  if (!uf::owner_ok(owner)) return stop(kAffCorpsEngin, "AffCorpsEngin owner has no player palette");
  if (owner == 0) {
    OV_TRY(corps_pass(0, 0, x, y, sprite, record));
  } else if (owner <= 3) {
    OV_TRY(corps_pass(1, owner, x, y, sprite, record));
  } else if (owner == 4) {
    OV_TRY(corps_pass(type >= 20 && type <= 24 ? 0 : 1, 4, x, y, sprite, record));
    OV_TRY(corps_pass(1, 4, x, y, sprite, record));
  } else {
    // No owner: the body in grey, its effects ignored.
    OV_TRY(paint(0, 0, x, y, sprite));
    OV_TRY(paint(2, 0, x, y, sprite));
    if (const ov_core::u32 second = second_body(u); second != 0) {
      OV_TRY(paint(0, 0, x, y, second));
      OV_TRY(paint(2, 0, x, y, second));
    }
  }
  if ((u.get(unit::kEffects) & uf::kEffectArmour) != 0) {
    if (type > 25) return stop(kArmourSize, "AffCorpsEngin armour size of kind > 25");
    const i64 ax = i64{x} + kArmourOffset[type][0];
    const i64 ay = i64{y} + kArmourOffset[type][1];
    OV_ASSIGN(const ov_core::u32 counter, u32(mm::kFrameCounter));
    const ov_core::u32 f = counter & 63;
    if (is_large(type)) {
      OV_TRY(shadow(s16(ax - 42), s16(ay - 42), kArmourLarge + f, 1));
    } else {
      OV_TRY(shadow(s16(ax - 14), s16(ay - 14), kArmourSmall + f, 1));
    }
    x = s16(ax);
    y = s16(ay);
  }
  if (type == ov_core::to_u8(ov_core::UnitType::Caster)) {
    const ov_core::u8 charge = u.get(unit::kCharge);
    if (charge == 0) return {};
    OV_ASSIGN(const ov_core::u32 bonus,
              economy::bonus(*image_, owner, ov_core::to_u8(ov_core::UnitType::Caster), kManaBonus, 0));
    const ov_core::u32 t = (bonus + 10) & 0xFF;
    if (t <= 4) return stop(kManaAura, "type4 mana silhouette zero divisor");
    const ov_core::u32 g = ((charge - 1u) & 0xFF) / (t / 5);
    OV_ASSIGN(const ov_core::u32 counter, u32(mm::kFrameCounter));
    const ov_core::u32 code = g * 128 + (counter & 31);
    for (const ov_core::u32 base : kManaSprites) OV_TRY(shadow(s16(i64{x} + 38), s16(i64{y} + 8), base + code, 1));
  }
  return {};
}

}  // namespace ov_core::render
