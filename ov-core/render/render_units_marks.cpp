// The marks drawn around a unit's body: its health bar, food icon,
// experience mark, bag dots and charge pips, the selection marker and the
// markers of where it works and of the cells it still has to lay.
#include <algorithm>
#include <string>

#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_units_fields.hpp"
#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/unit_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace uf = unit_fields;

namespace {

constexpr ov_core::u32 kFoodIcons = 7723;
constexpr ov_core::u32 kRankMarks = 7750;
constexpr ov_core::u32 kDotEmpty = 10811;
constexpr ov_core::u32 kDotUnit = 10812;
constexpr ov_core::u32 kDotGoods = 10813;
constexpr ov_core::u32 kSecondCellMarker = 7747;
constexpr ov_core::u32 kTargetMarker = 7749;
constexpr ov_core::u32 kQueuedMarker = 7375;

// The tail anchor lies this far up and left of the unit, by type.
struct MarkOffset {
  i32 m, c;
};
MarkOffset mark_offset(ov_core::u8 type) {
  if (type == 3 || type == 25) return {15, 24};
  if (type == 16) return {32, 41};
  return {0, 9};
}

// Types that show food and experience.
bool fed_type(ov_core::u8 type) { return type < 11 || type == 25; }

// The food icon blinks while the unit is full and its hunger counter is low.
bool blink_window(const uf::Unit& u) {
  return u.get(unit::kHungerCounter) < 100 && u.get(unit::kFood) == u.get(unit::kFoodRefill);
}
bool blink_off(const uf::Unit& u) { return blink_window(u) && ((u.get(unit::kHungerCounter) & 0xFF) / 5) % 2 == 1; }
bool blink_on(const uf::Unit& u) { return blink_window(u) && ((u.get(unit::kHungerCounter) & 0xFF) / 5) % 2 == 0; }

}  // namespace

Result<bool> Context::unit_shown(ByteView record, ov_core::u32 index) const {
  const uf::Unit u{record};
  if (u.get(unit::kHighlight) != 0 || u.selected()) return true;
  OV_ASSIGN(const ov_core::u16 hovered, u16(mm::kUnitHovered));
  if (hovered == (index & 0xFFFF)) return true;
  OV_ASSIGN(const ov_core::u8 details, u8(mm::kSpaceFlag));
  return details != 0;
}

Status Context::unit_tail(ByteView record, i32 x, i32 y, ov_core::u32 index, ov_core::u32 mode) {
  const uf::Unit u{record};
  const MarkOffset o = mark_offset(u.type());
  const i32 ax = x + u.offset_x() - o.m;
  const i32 ay = y + u.offset_y() - o.c;
  bool details = false;
  if ((mode & 1) != 0) {
    if (u.owner() == camera_ && u.selected()) {
      details = true;
    } else {
      OV_ASSIGN(const ov_core::u16 hovered, u16(mm::kUnitHovered));
      OV_ASSIGN(const ov_core::u8 key, u8(mm::kSpaceFlag));
      details = hovered == (index & 0xFFFF) || key != 0;
    }
  }
  return tail_at(record, ax, ay, mode, details);
}

Status Context::tail_at(ByteView record, i32 x, i32 y, ov_core::u32 mode, bool details) {
  const uf::Unit u{record};
  const ov_core::u8 type = u.type();
  if (!details) {
    if (fed_type(type) && blink_on(u)) {
      const ov_core::u32 icon = kFoodIcons + u.get(unit::kFood);
      if (u.owner() <= 4) {
        OV_TRY(bob(x - 8, y - 2, icon, 1, 1, u.owner()));
      } else if (u.owner() == uf::kNoOwner) {
        OV_TRY(bob(x - 8, y - 2, icon, 1, 0, 0));
      } else {
        return stop(kFoodIcon, "owner has no player table");
      }
    }
    if ((mode & 1) != 0) return experience(record, x, y, 0);
    return {};
  }
  if (u.owner() != camera_) return {};
  // Health: a dark frame with a fill showing the share of the type's full
  // hit points left (hit points over the full count fill the frame). A type
  // outside the type table, or one with no full count, has nothing to measure
  // against.
  if (type >= unit_type::kTypes) return stop(kHealthBar, "unit type outside the type table has no health bar");
  OV_ASSIGN(const ov_core::u16 full, u16(mm::unit_type_record(type) + unit_type::kFullHitPoints.offset));
  if (full == 0) return stop(kHealthBar, "unit type with no full hit points has no health bar");
  const ov_core::u32 hp = std::min<ov_core::u32>(u.get(unit::kHitPoints), full);
  OV_TRY(filled(x - 11, y, x - 8, y + 15, 2));
  const ov_core::u32 colour = 100 * hp > 75u * full ? 48 : (100 * hp > 35u * full ? 180 : 145);
  OV_TRY(filled(x - 11, y + 15 - static_cast<i32>(hp * 15 / full), x - 9, y + 14, colour));
  if (fed_type(type) && !blink_off(u)) OV_TRY(bob(x - 8, y - 2, kFoodIcons + u.get(unit::kFood), 1, 1, u.owner()));
  OV_TRY(experience(record, x, y, 1));
  OV_TRY(unit_bag_dots(record, x, y + 10));
  if (type == 14 || type == 16) {
    for (ov_core::u32 k = 0; k < 5; ++k)
      OV_TRY(bob(x + 8 * static_cast<i32>(k), y + 30, u.get(unit::kCharge) > k ? kDotGoods : kDotEmpty, 1, 0, 0));
  }
  return {};
}

Status Context::experience(ByteView record, i32 x, i32 y, ov_core::u32 mode) {
  const uf::Unit u{record};
  if (!fed_type(u.type())) return {};
  const ov_core::u32 rank = u.get(unit::kExperience) >> 5;
  if (rank == 0) return {};
  const bool highlight = u.get(unit::kHighlight) != 0;
  if (highlight || mode == 0) {
    if (!highlight) return {};
    OV_ASSIGN(const ov_core::u32 counter, u32(mm::kFrameCounter));
    if (counter % 5 != 0) return {};
  }
  return bob(x - 8, y - 2, kRankMarks + rank, 1, 0, 0);
}

Status Context::unit_bag_dots(ByteView record, i32 x, i32 y) {
  const uf::Unit u{record};
  const ov_core::u16 n = u.bag(bag::kCapacity);
  if (n <= 1) return {};
  // A bag holds thirty entries; a capacity beyond them would walk into the
  // rest of the record.
  if (n > bag::kEntries) return stop(kAffContenanceEngin, "AffContenanceEngin bag capacity beyond its 30 entries");
  i32 dot_y = y;
  for (ov_core::u32 i = 0; i < n; ++i) {
    const ov_core::u8 code = u.bag(bag::kCodes, i);
    if (code == 1) {
      OV_TRY(bob(x, dot_y, kDotUnit, 1, 1, u.owner()));
      dot_y += 8;
    } else if (code == 2) {
      // One dot per sack of goods anywhere in the bag.
      ov_core::u32 g = 0;
      for (ov_core::u32 j = 0; j < n; ++j) {
        const ov_core::u16 value = u.bag(bag::kValues, j);
        if (u.bag(bag::kCodes, j) == 2 && (value == 1 || value == 2)) ++g;
      }
      if (g == 0) return stop(kAffContenanceEngin, "AffContenanceEngin goods slot with no sack");
      for (ov_core::u32 k = 0; k < g; ++k) {
        OV_TRY(bob(x, dot_y, kDotGoods, 1, 0, 0));
        dot_y += 8;
      }
      i += g - 1;
    } else {
      OV_TRY(bob(x, dot_y, kDotEmpty, 1, 0, 0));
      dot_y += 8;
    }
  }
  return {};
}

Status Context::selection_marker(ByteView record, i32 x, i32 y) {
  const uf::Unit u{record};
  const i32 X = x + u.offset_x();
  const i32 Y = y + u.offset_y();
  if (is_large(u.type())) return bob(X - 32, Y - 32, uf::kLargeMarker, 1, 0, 0);
  return bob(X, Y, uf::kSmallMarker, 1, 0, 0);
}

Status Context::work_selection(ByteView record, i32 x, i32 y) {
  const uf::Unit u{record};
  if (!u.selected() || u.owner() != camera_) return {};
  OV_TRY(selection_marker(record, x, y));
  return order_markers(record);
}

Status Context::order_markers(ByteView record) {
  const uf::Unit u{record};
  const ov_core::u8 mode = u.get(unit::kWorkMode);
  if (!u.selected() || (mode != 1 && mode != 2) || u.state() == 17) return {};
  OV_ASSIGN(const ov_core::u16 x0, u16(mm::kOriginX));
  OV_ASSIGN(const ov_core::u16 y0, u16(mm::kOriginY));
  OV_ASSIGN(const ov_core::u16 w, u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 h, u16(mm::kViewHeight));
  OV_ASSIGN(const ov_core::u32 counter, u32(mm::kFrameCounter));
  const ov_core::u32 blink = (counter / 5) & 1;
  ov_core::u16 target = u.get(unit::kDepot);
  if (mode == 2) {
    if (target > 999) return stop(kDepotMarker, "depot marker structure index outside the table");
    OV_ASSIGN(const ov_core::u32 cell, core_routines::building_cell(*image_, target));
    target = static_cast<ov_core::u16>(cell);
  }
  auto mark = [&](ov_core::u16 cell, ov_core::u32 sprite) -> Status {
    const ov_core::u32 cx = cell & 0xFF, cy = cell >> 8;
    if (cx < x0 || cx >= ov_core::u32{x0} + w || cy < y0 || cy >= ov_core::u32{y0} + h) return {};
    return bob(static_cast<i32>(cx - x0) * 32, static_cast<i32>(cy - y0) * 32, sprite, 1, 0, 0);
  };
  OV_TRY(mark(u.get(unit::kWorkSite), kSecondCellMarker + blink));
  return mark(target, kTargetMarker + blink);
}

Status Context::bomb_queue(ByteView record, ov_core::u32 index) {
  const uf::Unit u{record};
  const ov_core::u16 count = u.get(unit::kQueued);
  if (count == 0) return {};
  // The record keeps ten queued cells; a longer count would read the fields
  // after them and then other units.
  if (count > uf::kQueueCells) return stop(kAffEngin, "queued cell count beyond the ten cells of the record");
  OV_ASSIGN(const ov_core::u32 at, mm::unit_record(*image_, index));
  OV_ASSIGN(const ov_core::u16 x0, u16(mm::kOriginX));
  OV_ASSIGN(const ov_core::u16 y0, u16(mm::kOriginY));
  OV_ASSIGN(const ov_core::u16 w, u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 h, u16(mm::kViewHeight));
  for (ov_core::u32 k = 0; k < count; ++k) {
    OV_ASSIGN(const ov_core::u16 cell, get(at, unit::kQueue, k));
    const ov_core::u32 cx = cell & 0xFF, cy = cell >> 8;
    if (cx < x0 || cx >= ov_core::u32{x0} + w || cy < y0 || cy >= ov_core::u32{y0} + h) continue;
    OV_TRY(bob(static_cast<i32>(cx - x0) * 32, static_cast<i32>(cy - y0) * 32, kQueuedMarker, 1, 0, 0));
  }
  return {};
}

}  // namespace ov_core::render
