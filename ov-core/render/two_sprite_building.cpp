// The two-sprite building of word 0x398: it rises out of its scaffold while
// it is built, stands grey while nobody lives in it, shows its owner's
// colours once inhabited, sinks shaking while it is dismantled and burns
// when damaged.
#include <algorithm>

#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_buildings_fields.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace bf = building_fields;

namespace {

constexpr ov_core::u32 kScaffold = 7288;
constexpr ov_core::u32 kBody = 7289;
// The reveal edge climbs this many rows, from Y + 77 to Y, once for the scaffold and once more for
// the body.
constexpr i32 kReveal = 77;

}  // namespace

// Each edge is cut to 16 bits both in memory and in clip_, so the two copies agree. A negative
// edge would wrap, -1 to 65535, which is why callers hold left and top at 0 or more.
Status Context::two_sprite_clip(i32 left, i32 top, i32 right, i32 bottom) {
  OV_TRY(put_u16("stage_objects_clip", mm::kClipLeft, static_cast<ov_core::u16>(left)));
  OV_TRY(put_u16("stage_objects_clip", mm::kClipRight, static_cast<ov_core::u16>(right)));
  OV_TRY(put_u16("stage_objects_clip", mm::kClipTop, static_cast<ov_core::u16>(top)));
  OV_TRY(put_u16("stage_objects_clip", mm::kClipBottom, static_cast<ov_core::u16>(bottom)));
  clip_ = Clip{static_cast<ov_core::u32>(left) & 0xFFFF, static_cast<ov_core::u32>(top) & 0xFFFF,
               static_cast<ov_core::u32>(right) & 0xFFFF, static_cast<ov_core::u32>(bottom) & 0xFFFF};
  return {};
}

Status Context::two_sprite_grey(i32 x, i32 y) {
  observe("PasteGrisCmp", kPasteGrisCmp, {static_cast<ov_core::u32>(x), static_cast<ov_core::u32>(y), kBody, 1});
  return remap_sprite(x, y, kBody);
}

Result<ov_core::u32> Context::two_sprite_jitter() {
  OV_ASSIGN(const ov_core::u8 v, permutation_step(*this, "stage_objects_permutation"));
  return v % 3u;
}

Status Context::two_sprite_facade(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record) {
  const bf::Building b{record};
  OV_ASSIGN(const ov_core::u32 time, construction_time(*this, b.type()));
  if (time == 0) return stop(kDamageLevel, "BatimentGetEtat zero maximum health");
  OV_ASSIGN(const ov_core::u16 vw_cells, u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 vh_cells, u16(mm::kViewHeight));
  const i32 W = 32 * i32{vw_cells}, H = 32 * i32{vh_cells};
  i32 X = s16(x - 47), Y = s16(y - 44);
  OV_ASSIGN(const bool lived_in, inhabited(s));

  if (!b.built()) {
    // Under construction: the scaffold, then the building, from the bottom up.
    const i32 L = static_cast<i32>(bf::level(b.progress(), time));
    // Up to level 99 the scaffold shows alone while its upper edge climbs: level 0 gives Y + 77,
    // level 50 gives Y + 38, level 99 gives Y.
    if (L <= 99) {
      OV_TRY(two_sprite_clip(std::max(X, 0), std::max(s16(Y + (100 - L) * kReveal / 100), 0), W - 1, H - 1));
      return bob(X, Y, kScaffold, 1, 0, 0);
    }
    // From level 100 the climb repeats for the body: level 150 puts the line at Y + 38, with
    // scaffold above it and body below.
    const i32 line = s16(Y + (200 - L) * kReveal / 100);
    OV_TRY(two_sprite_clip(0, 0, W - 1, std::min(H - 1, line)));
    OV_TRY(bob(X, Y, kScaffold, 1, 0, 0));
    OV_TRY(two_sprite_clip(std::max(X, 0), std::max(line, 0), W - 1, H - 1));
    OV_TRY(bob(X, Y, kBody, 1, 0, 0));
    if (!lived_in) OV_TRY(two_sprite_grey(X, Y));
    return {};
  }
  // The jitters, each 0 to 2, are taken in the order bottom, top, X; another order would hand each
  // edge a different step of the sequence.
  if (b.status() == 3 && !lived_in) {
    // Sinking, shaken by three steps of the random permutation.
    OV_ASSIGN(const ov_core::u32 j1, two_sprite_jitter());
    const i32 bottom = std::min(H - 1, s16(Y + kReveal + static_cast<i32>(j1)));
    OV_ASSIGN(const ov_core::u32 j2, two_sprite_jitter());
    // Jitter aside, 200 points put the top at Y, and 123 points put it at Y + 77, where it meets
    // the bottom edge.
    const i32 top = std::max(s16(Y + 200 + static_cast<i32>(j2) - i32{b.get(structure::kRuinPoints)}), 0);
    OV_TRY(two_sprite_clip(0, top, W, bottom));
    OV_ASSIGN(const ov_core::u32 j3, two_sprite_jitter());
    X = s16(X + static_cast<i32>(j3));
    // Drawing from the lowered top keeps the upper part of the sprite in view, so the building
    // slides down instead of being wiped away from above. The flames take the same X and Y and
    // follow it.
    Y = top;
  }
  if (lived_in) {
    OV_TRY(bob(X, Y, kBody, 1, 1, b.owner()));
  } else {
    OV_TRY(bob(X, Y, kBody, 1, 0, 0));
    OV_TRY(two_sprite_grey(X, Y));
  }
  if (b.damage() != 0) OV_TRY(aff_flamme(X, Y, cell, s, 4));
  return {};
}

}  // namespace ov_core::render
