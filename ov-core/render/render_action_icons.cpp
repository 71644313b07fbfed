// The action icon zone of the bottom panel: four slots between two scroll
// arrows, each showing an action of the selection with a progress mask or a
// count. The zone keeps its pixels between frames, so it is drawn only when
// the whole screen is.
#include <algorithm>

#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_panel.hpp"
#include "state/memory_map.hpp"
#include "state/screen_records.hpp"

namespace ov_core::render {

namespace mm = memory_map;

namespace {

constexpr ov_core::u32 kLeftArrow = 8;
constexpr ov_core::u32 kRightArrow = 9;

constexpr ov_core::u16 kEmpty = 10673;
constexpr ov_core::u32 kSlotFrame = 10679;
constexpr ov_core::u32 kPressed = 10806;
constexpr ov_core::u32 kFullMask = 10781;  // the mask at 0 %; 42 masks down to 100 %

constexpr i32 kZoneTop = 547;
constexpr ov_core::u32 kIconTop = 549;
constexpr i32 kCountTop = 582;

// The arrows: sprite when the record is empty, when pressed, otherwise.
struct Arrow {
  ov_core::u32 record;
  i32 x;
  ov_core::u32 empty;
  ov_core::u32 pressed;
  ov_core::u32 idle;
};
constexpr Arrow kArrows[2] = {{kLeftArrow, 8, 10677, 10809, 10807}, {kRightArrow, 272, 10678, 10810, 10808}};

using panel::paste;

Status arrow(Context& c, const Arrow& a, ov_core::u16 pressed) {
  OV_ASSIGN(const ov_core::u16 icon, c.u16(mm::kActionIcons + action_icon::kSize * a.record));
  return paste(c, a.x, kZoneTop, icon == kEmpty ? a.empty : pressed == a.record ? a.pressed : a.idle);
}

// "PasteNoirBlancCmp": the surface under the mask's opaque pixels turns
// black and white, up to the surface's edges (not the clip rectangle).
Status black_and_white(Context& c, ov_core::u32 x, ov_core::u32 y, ov_core::u32 mask) {
  c.observe("PasteNoirBlancCmp", kPasteNoirBlancCmp, {x, y, mask, 0});
  if (mask < 1 || mask > render_assets::kCatalogueSize)
    return stop(kAffZoneIconeAction, "AffZoneIconeAction percent mask outside the catalog");
  OV_ASSIGN(const render_assets::Sprite* s, c.assets().sprite(mask));
  OV_ASSIGN(const ov_core::u32 table_at, c.u32(mm::kBlackWhiteTable));
  OV_ASSIGN(const Bytes table, c.read(table_at, 256));
  const ov_core::u32 rows = std::min<ov_core::u32>(s->height, kSurfaceHeight - y);
  const ov_core::u32 columns = std::min<ov_core::u32>(s->width, kSurfaceWidth - x);
  ov_core::u8* surface = c.renderer().surface_mut().data();
  for (ov_core::u32 i = 0; i < rows; ++i) {
    for (ov_core::u32 j = 0; j < columns; ++j) {
      if (!s->opaque(j, i)) continue;
      ov_core::u8& p = surface[std::size_t{y + i} * kSurfaceWidth + std::size_t{x} + j];
      p = table[p];
    }
  }
  return {};
}

// A count of 0 to 999 under the icon: hundreds and tens only when they show.
Status count(Context& c, i32 x, ov_core::u16 value) {
  if (value >= 1000) return stop(kAffZoneIconeAction, "AffZoneIconeAction counter outside 0..999");
  const ov_core::u32 hundreds = value / 100u;
  const ov_core::u32 tens = value / 10u % 10u;
  if (hundreds != 0) OV_TRY(paste(c, x + 22, kCountTop, panel::digit(hundreds)));
  if (hundreds != 0 || tens != 0) OV_TRY(paste(c, x + 34, kCountTop, panel::digit(tens)));
  return paste(c, x + 46, kCountTop, panel::digit(value % 10u));
}

}  // namespace

Status Context::action_icons() {
  OV_ASSIGN(const ov_core::u8 force, u8(mm::kEventPending));
  if (force == 0) return {};
  OV_ASSIGN(const ov_core::u16 pressed, u16(mm::kPressedSlot));
  OV_TRY(arrow(*this, kArrows[0], pressed));
  for (ov_core::u32 i = 0; i < 4; ++i) {
    const ov_core::u32 ux = 31 + 60 * i;
    const i32 x = static_cast<i32>(ux);
    const ov_core::u32 record = mm::kActionIcons + action_icon::kSize * i;
    OV_ASSIGN(const ov_core::u16 icon, get(record, action_icon::kSprite));
    if (icon == kEmpty) {
      OV_TRY(paste(*this, x, kZoneTop, kEmpty + i));
      continue;
    }
    OV_TRY(paste(*this, x, kZoneTop, kSlotFrame));
    OV_TRY(paste(*this, x + 2, static_cast<i32>(kIconTop), icon));
    OV_ASSIGN(const ov_core::u16 kind, get(record, action_icon::kKind));
    OV_ASSIGN(const ov_core::u16 value, get(record, action_icon::kValue));
    switch (kind) {
      case 0:  // progress: a mask of 42 steps greys what is still to come
        OV_TRY(black_and_white(*this, ux + 2, kIconTop, kFullMask - ov_core::u32{value} * 42 / 100));
        break;
      case 1:
        break;
      case 2:
        OV_TRY(count(*this, x, value));
        break;
      default:
        return stop(kAffZoneIconeAction, "AffZoneIconeAction slot kind outside 1.5");
    }
    if (pressed == i) OV_TRY(paste(*this, x + 2, static_cast<i32>(kIconTop), kPressed));
  }
  return arrow(*this, kArrows[1], pressed);
}

}  // namespace ov_core::render
