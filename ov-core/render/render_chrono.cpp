// Two pieces of the panel: the chrono dials over a corner of the view, which
// show how far the shown structure's recruitment and research have come, and
// the minimap with the outline of the visible part of the map.
#include <algorithm>

#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_buildings_fields.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "units/recruitment.hpp"

namespace ov_core::render {

namespace mm = memory_map;
using namespace building_fields;

namespace {

// Where the dials and the minimap report what they do not reproduce.

// Dial sprites: the shadow and outline, and the face showing k/32 (0 to 32).
constexpr ov_core::u32 kDialShadow = 7788;
constexpr ov_core::u32 kDialFace = 7755;
constexpr ov_core::u32 kDialSteps = 32;

constexpr ov_core::u8 kMinimapFrame = 20;
constexpr ov_core::u8 kViewOutline = 1;

bool has_dials(ov_core::u8 type) {
  switch (as_structure_type(type)) {
    case StructureType::Type1:
    case StructureType::Sanctuary:
    case StructureType::Workshop:
    case StructureType::School:
    case StructureType::Type13:
    case StructureType::Garage:
    case StructureType::Type15:
    case StructureType::TradingPost:
    case StructureType::AirshipPort:
    case StructureType::Temple:
      return true;
    default:
      return false;
  }
}

// One dial: the shadow, then the face for a percentage. A percentage past
// 100 (work finished but not yet collected) shows the full dial rather than
// whatever sprites follow the dial's faces.
Status dial(Context& c, i32 x, i32 y, u64 percent) {
  OV_TRY(c.shadow(x, y, kDialShadow, 0));
  const u64 step = std::min<u64>(percent * kDialSteps / 100, kDialSteps);
  return c.bob(x, y, kDialFace + static_cast<ov_core::u32>(step), 1, 0, 0);
}

}  // namespace

Status Context::chrono(bool panel_visible, ov_core::u16 carried) {
  // The structure shown: the hovered one, else the local player's selection.
  OV_ASSIGN(const ov_core::u8 local, u8(mm::kLocalPlayer));
  OV_ASSIGN(ov_core::u16 s, u16(mm::kStructureHovered));
  if (s == kNone) {
    OV_ASSIGN(s, u16(mm::kSelectedStructures + 2u * local));
  }
  if (s == kNone) return {};
  if (s >= mm::kStructureSlots) return stop(kChronoIndex, "AffChrono selected structure index");
  OV_ASSIGN(const ov_core::u32 record, mm::structure_record(s));
  OV_ASSIGN(const ov_core::u8 owner, get(record, structure::kOwner));
  OV_ASSIGN(const ov_core::u8 type, get(record, structure::kType));
  if (owner != local || !has_dials(type)) return {};
  OV_ASSIGN(const bool lived_in, inhabited(s));
  if (!lived_in) return {};

  // The corner: the top left of the view, or away from the minimap.
  OV_ASSIGN(const ov_core::u8 minimap_shown, u8(mm::kMinimapShown));
  OV_ASSIGN(const ov_core::u8 margin_byte, u8(mm::kViewMargin));
  OV_ASSIGN(const render_assets::Sprite* shadow_sprite, assets().sprite(kDialShadow));
  const i64 edge = 32 * i64{static_cast<i8>(margin_byte)};
  i64 x = 0;
  i64 y = 0;
  if (minimap_shown != 0) {
    OV_ASSIGN(const ov_core::u16 screen_w, u16(mm::kScreenWidth));
    OV_ASSIGN(const ov_core::u16 minimap_x, u16(mm::kMinimapX));
    y = edge;
    x = minimap_x > screen_w / 2 ? edge : i64{screen_w} - shadow_sprite->width - edge;
  }

  // The recruitment dial.
  // No dial for a workshop whose door is open and still opening, nor for a
  // garage outside its repair's phase 1.
  OV_ASSIGN(const ov_core::u8 recruiting, get(record, structure::kClaim));
  if (recruiting != 0) {
    const bool garage = as_structure_type(type) == StructureType::Garage;
    if (as_structure_type(type) == StructureType::Workshop) {
      OV_ASSIGN(const ov_core::u8 door, get(record, structure::kDoorFrame));
      OV_ASSIGN(const ov_core::u8 opening, get(record, structure::kDoorDirection));
      if (door == 7 && opening != 0) return {};
    }
    if (garage) {
      OV_ASSIGN(const ov_core::u16 phase, get(record, structure::kOrderPhase));
      if (phase != 1) return {};
    }
    OV_ASSIGN(const ov_core::u8 unit_type, get(record, garage ? structure::kRepairedType : structure::kOrderType));
    OV_ASSIGN(const ov_core::u32 percent, recruitment::status(image(), s, unit_type));
    OV_TRY(dial(*this, s16(x), s16(y), percent));
  }

  // The research dial, beside the recruitment dial.
  if (as_structure_type(type) != StructureType::Temple) return {};
  OV_ASSIGN(const ov_core::u8 researching, get(record, structure::kProgressionState));
  if (researching != 1) return {};
  // Beside the minimap it lies one dial's width along. With the minimap
  // hidden it takes the offset the panel's drawing left, unless the trade's
  // delivery dial took the panel's place: no offset is left then, and the
  // dial lies one dial's width along, as beside the minimap.
  const i64 offset = minimap_shown == 0 && panel_visible ? i64{carried} : i64{shadow_sprite->width};
  const i64 research_x = x == edge ? x + offset : x - offset;
  OV_ASSIGN(const ov_core::u16 duration, u16(mm::kNovaSteps));
  if (duration == 0) return stop(kChronoDivisor, "AffChrono research progress divisor");
  OV_ASSIGN(const ov_core::u32 progress, get(record, structure::kProgressionSteps));
  const u64 percent = (100 * u64{progress} / duration) % 65536;
  return dial(*this, s16(research_x), s16(y), percent);
}

Status Context::minimap() {
  OV_ASSIGN(const ov_core::u16 left, u16(mm::kMinimapX));
  OV_ASSIGN(const ov_core::u16 top, u16(mm::kMinimapY));
  OV_ASSIGN(const ov_core::u16 w, u16(mm::kMinimapWidth));
  OV_ASSIGN(const ov_core::u16 h, u16(mm::kMinimapHeight));
  OV_ASSIGN(const ov_core::u16 map_w, u16(mm::kMapWidth));
  OV_ASSIGN(const ov_core::u16 map_h, u16(mm::kMapHeight));
  if (w == 0 || h == 0 || map_w == 0 || map_h == 0 || u64{left} + w + 1 > kSurfaceWidth ||
      u64{top} + h + 1 > kSurfaceHeight)
    return stop(kAffMiniMap, "AffMiniMap outside captured geometry");
  // The frame, then the picture inside it, copied straight onto the surface.
  OV_TRY(outline(left, top, left + w + 1, top + h + 1, kMinimapFrame, 1));
  OV_ASSIGN(const ov_core::u32 pixels_at, u32(mm::kMinimapTerrain));
  OV_ASSIGN(const Bytes pixels, read(pixels_at, std::size_t{w} * h));
  ov_core::u8* surface = renderer().surface_mut().data();
  for (ov_core::u32 row = 0; row < h; ++row) {
    std::copy_n(pixels.data() + std::size_t{row} * w, w,
                surface + std::size_t{top + 1u + row} * kSurfaceWidth + left + 1u);
  }
  // The visible part of the map, scaled to the minimap.
  OV_ASSIGN(const ov_core::u16 origin_x, u16(mm::kOriginX));
  OV_ASSIGN(const ov_core::u16 origin_y, u16(mm::kOriginY));
  OV_ASSIGN(const ov_core::u16 view_w, u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 view_h, u16(mm::kViewHeight));
  const auto scaled = [](ov_core::u32 cells, ov_core::u32 size, ov_core::u32 map) { return cells * size / map; };
  const ov_core::u32 x0 = left + scaled(origin_x, w, map_w) + 1;
  const ov_core::u32 y0 = top + scaled(origin_y, h, map_h) + 1;
  const ov_core::u32 x1 = left + scaled(ov_core::u32{origin_x} + view_w, w, map_w) + 1;
  const ov_core::u32 y1 = top + scaled(ov_core::u32{origin_y} + view_h, h, map_h) + 1;
  return outline(s16(x0), s16(y0), s16(x1), s16(y1), kViewOutline, 1);
}

}  // namespace ov_core::render
