// The overlay of the viewer's own structure when it is selected or under the
// pointer: corner brackets that pulse around a selected structure, and the
// gauge panel with its health bar and the slots of what it holds (the units
// in its bag, a cave's stock, a habitation's growth, a hospital's healthy and
// wounded, a hangar's parked units).
#include <algorithm>
#include <string>

#include "economy/economy_routines.hpp"
#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "render/render_buildings_fields.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace bf = building_fields;

namespace {

// Places and draws the overlay in two independent parts: brackets when selected, the gauge panel
// when detail is asked for. structure_overlay turns cell and view origin into a screen position,
// then takes the bracket box from the structure type. For the panel, plate_and_health returns the
// point where the contents start, and the type decides which slots follow. Types 2, 3 and 4 are
// finished inside structure_overlay, the others through gauge_at. Anchors are indexed by facade
// number but the other tables by structure type, so the two indices must not be swapped.
constexpr ov_core::u32 kBracketBottomRight = 10871, kBracketBottomLeft = 10872, kBracketTopLeft = 10873,
                       kBracketTopRight = 10874;
// Unit and level slots are pasted with the owner as last argument; the plate, empty and wounded
// slots are pasted without one.
constexpr ov_core::u32 kPlate = 10875, kEmptySlot = 10811, kUnitSlot = 10812, kLevelSlot = 10813, kWoundedSlot = 10814;

// Overlay anchors by facade number (9 and 12 have none).
struct Anchor {
  i32 x, y;
};
// Entries 1 to 3 repeat the offsets that the type-1 and construction facades subtract, so the
// overlay lines up with those buildings. Change them together.
constexpr Anchor kAnchors[22] = {{27, 93},  {94, 154}, {150, 93}, {57, 47}, {47, 44}, {122, 106}, {48, 97}, {52, 76},
                                 {157, 62}, {0, 0},    {25, 37},  {44, 45}, {0, 0},   {91, 99},   {74, 47}, {61, 65},
                                 {84, 73},  {6, 33},   {28, 68},  {47, 46}, {61, 65}, {44, 45}};

// How far the gauge panel stands below the overlay origin, by structure type.
constexpr i32 kRise[22] = {82, 125, 90, 34, 14, 83, 66, 35, 35, 0, -6, 6, 0, 78, 50, 53, 50, 6, 20, 19, 53, 19};

// The sprite whose size is the bracket box, by structure type (9: the
// owner's selection word; 12: none).
constexpr ov_core::u32 kBracketSprite[22] = {7075, 7029, 7031, 7093, 7288, 7177, 7349, 7336, 7290, 0,    7348,
                                             7359, 0,    7159, 7229, 7316, 7250, 7279, 7342, 7268, 7316, 7278};

}  // namespace

// --- Bag column and the special contents ------------------------------------------------------------

Result<Context::SlotEnd> Context::bag_slots(ByteView record, i32 x, i32 y) {
  const bf::Building b{record};
  const ov_core::u32 n = b.bag(bag::kCapacity);
  // The capacity comes from the record itself, so it is checked against the record's size before
  // the loop reads that many codes.
  if (n + 78 > structure::kSize) return stop(kStructureBagSlots, "bag capacity beyond the structure record");
  const i32 top = y;
  for (ov_core::u32 i = 0; i < n; ++i) {
    // The ninth slot starts a second column 9 pixels to the left, back at the top. It happens
    // once, so any further slots continue down that column.
    if (i == 8) {
      x = s16(x - 9);
      y = top;
    }
    if (b.bag(bag::kCodes, i) == 1) {
      OV_TRY(bob(x, y, kUnitSlot, 1, 1, b.owner()));
    } else {
      OV_TRY(bob(x, y, kEmptySlot, 1, 0, 0));
    }
    y += 8;
  }
  // The position just after the last slot, from which callers place their extra row. Ten slots end
  // at x - 9 and y + 16; no slots leave the start unchanged.
  return SlotEnd{x, y};
}

namespace {

// A bag entry's unit record address; nothing for an index past the table.
Result<std::optional<ov_core::u32>> bag_unit(const Context& c, ByteView record, ov_core::u32 k) {
  // An entry outside the record stops the drawing, whereas a unit index outside the table gives an
  // empty result that callers skip.
  if (2 * k + 20 > structure::kSize) return stop(kStructureBagEntry, "bag entry beyond the structure record");
  const ov_core::u16 u = bf::Building{record}.bag(bag::kValues, k);
  if (u >= mm::kUnitSlots) return std::optional<ov_core::u32>{};
  OV_ASSIGN(const ov_core::u32 units, c.u32(mm::kUnitTablePtr));
  return std::optional<ov_core::u32>{units + unit::kSize * u};
}

}  // namespace

// Splits the bag in one pass: healthy type-9 units are pasted in a column as they are found, while
// wounded units of any type are only counted, for the row below. Healthy units of other types get
// no slot.
Status Context::contenance_hospi(ByteView record, i32 x, i32 y) {
  const bf::Building b{record};
  ov_core::u32 wounded = 0, healthy = 0;
  for (ov_core::u32 k = 0; k < b.bag(bag::kCount); ++k) {
    OV_ASSIGN(const std::optional<ov_core::u32> unit, bag_unit(*this, record, k));
    if (!unit) continue;
    OV_ASSIGN(const ov_core::u8 type, u8(*unit + unit::kType.offset));
    OV_ASSIGN(const ov_core::u16 life, u16(*unit + unit::kHitPoints.offset));
    OV_ASSIGN(const ov_core::u16 full, u16(mm::unit_type_record(type) + unit_type::kFullHitPoints.offset));
    // Any difference from the type's full hit points counts as wounded, and this is tested before
    // the type.
    if (life != full) {
      ++wounded;
    } else if (type == 9) {
      OV_TRY(bob(x, y, kUnitSlot, 1, 1, b.owner()));
      y += 8;
      ++healthy;
    }
  }
  OV_ASSIGN(const ov_core::u8 capacity, u8(mm::kStructureCapacity + structure_type::kSize * 19));
  OV_ASSIGN(const ov_core::u8 beds, u8(mm::kHospitalBeds));
  // The beds are part of the type-19 capacity: a capacity of 12 with 4 beds leaves 8 places in the
  // column.
  const ov_core::u32 places = static_cast<ov_core::u8>(capacity - beds);
  for (; healthy < places; ++healthy, y += 8) OV_TRY(bob(x, y, kEmptySlot, 1, 0, 0));
  // y has moved 8 pixels per slot, so the row of beds sits below the column's end, however long it
  // became.
  const i32 row = y + 48;
  ov_core::u32 j = 0;
  // One index runs through both loops, so empty beds follow the wounded. With 3 wounded and 5
  // beds, slots 0 to 2 are wounded and 3 and 4 empty; more wounded than beds are all drawn.
  for (; j < wounded; ++j) OV_TRY(bob(x + 32 + 8 * static_cast<i32>(j), row, kWoundedSlot, 1, 0, 0));
  for (; j < beds; ++j) OV_TRY(bob(x + 32 + 8 * static_cast<i32>(j), row, kEmptySlot, 1, 0, 0));
  return {};
}

Status Context::contenance_hangar(ByteView record, i32 x, i32 y) {
  const bf::Building b{record};
  // This slot is pasted whatever the bag holds. The first type-9 unit found is then left out of
  // the row below.
  OV_TRY(bob(x, y, kUnitSlot, 1, 1, b.owner()));
  bool skipped = false;
  ov_core::u32 k = 0;
  for (ov_core::u32 i = 0; i < b.bag(bag::kCount); ++i) {
    OV_ASSIGN(const std::optional<ov_core::u32> unit, bag_unit(*this, record, i));
    if (!unit) continue;
    OV_ASSIGN(const ov_core::u8 type, u8(*unit + unit::kType.offset));
    // The skip comes before the owner test, so the first type-9 unit uses it up whoever owns it.
    if (type == 9 && !skipped) {
      skipped = true;
      continue;
    }
    OV_ASSIGN(const ov_core::u8 owner, u8(*unit + unit::kOwner.offset));
    if (owner != b.owner()) continue;
    OV_TRY(bob(x + 32 + 8 * static_cast<i32>(k), y + 48, kUnitSlot, 1, 1, b.owner()));
    ++k;
  }
  OV_ASSIGN(const ov_core::u8 places, u8(mm::kHangarCapacity));
  // The row is filled up to half the capacity: 8 places give 4 slots. Units beyond that were
  // already drawn and add no empty slots.
  for (; k < places / 2u; ++k) OV_TRY(bob(x + 32 + 8 * static_cast<i32>(k), y + 48, kEmptySlot, 1, 0, 0));
  return {};
}

// --- Gauge panel ------------------------------------------------------------------------------------

namespace {

// The panel's corner, where the contents start. The plate sprite itself stands 9 pixels to its
// right.
struct Plate {
  i32 x, y;
};

// The plate and the health bar; where the contents start.
Result<Plate> plate_and_health(Context& c, ByteView record, i32 x, i32 y) {
  const bf::Building b{record};
  const ov_core::u8 t = b.type();
  i32 px = s16(x - (t == 11 ? 7 : 23));
  OV_ASSIGN(const ov_core::u16 origin_x, c.u16(mm::kOriginX));
  // Only with the view at the map's left edge is the panel pushed back on screen, since there the
  // view cannot scroll further left to show it.
  if (origin_x == 0) px = std::max(px, 0);
  const i32 py = s16(y + (t < 22 ? kRise[t] : 0));
  OV_TRY(c.bob(px + 9, py, kPlate, 1, 0, 0));
  OV_ASSIGN(const ov_core::u32 time, construction_time(c, t));
  if (time == 0)
    return stop(kDamageLevel, t == 4 ? "type4 gauge zero maximum health" : "structure gauge zero maximum health");
  const i32 built = static_cast<i32>((ov_core::u32{b.progress()} * 200u / time) & 0xFFFF);
  const i32 damage = static_cast<i32>((ov_core::u32{b.damage()} * 200u / time) & 0xFFFF);
  // Progress and damage share a scale where 200 is the full construction time, and the bar is 60
  // pixels at most for a sound building. Complete with a quarter damaged gives 200 - 50 = 150, so
  // q is 45 and the bar covers rows py + 16 to py + 60.
  const i32 q = (60 * (built - damage)) / 200;
  const ov_core::u32 uq = static_cast<ov_core::u32>(q);
  // The colour changes by thirds of the bar: 0 to 20, 21 to 40, and above.
  const ov_core::u32 colour = uq < 21 ? 145 : uq < 41 ? 180 : 48;
  OV_TRY(c.filled(px + 10, py - q + 61, px + 14, py + 60, colour));
  return Plate{px, py};
}

}  // namespace

// Types 8 and 19 have contents of their own; the rest show the plain bag column. The panel comes
// first so that the slots are pasted over it.
Status Context::gauge_at(ByteView record, i32 x, i32 y) {
  OV_ASSIGN(const Plate p, plate_and_health(*this, record, x, y));
  const ov_core::u8 t = bf::Building{record}.type();
  if (t == 8) return contenance_hangar(record, p.x, p.y);
  if (t == 19) return contenance_hospi(record, p.x, p.y);
  OV_ASSIGN(const SlotEnd end, bag_slots(record, p.x, p.y));
  (void)end;
  return {};
}

// --- The overlay --------------------------------------------------------------------------------------

Status Context::structure_overlay(ByteView record, ov_core::u16 cell, ov_core::u16 word, bool selected, bool detail) {
  const bf::Building b{record};
  const i32 facade = bf::facade_number(word);
  if (facade < 0) return stop(kOverlayFacadeWord, "structure overlay outside a facade word");
  OV_ASSIGN(const ov_core::u16 origin_x, u16(mm::kOriginX));
  OV_ASSIGN(const ov_core::u16 origin_y, u16(mm::kOriginY));
  const Anchor a = kAnchors[facade];
  // A cell holds its column in the low byte and its row above it. Cell 773 is column 5, row 3;
  // with the origin at 2, 1 its corner is at 96, 64 before the anchor is taken off.
  const i32 sx = 32 * (i32{cell} % 256 - i32{origin_x}) - a.x;
  const i32 sy = 32 * (i32{cell} / 256 - i32{origin_y}) - a.y;
  const ov_core::u8 t = b.type();
  const ov_core::u32 site = selected ? kOverlaySelected : kOverlayHovered;
  const ov_core::u32 owner = b.owner();

  // The box the brackets frame.
  i32 w = 0, h = 0;
  // Must precede the table lookups below, which have 22 entries each.
  if (t > 21) return stop(site, "structure overlay type outside the jump tables");
  if (t == 12) return {};
  if (t == 2 || t == 3) {
    if (owner > 4) return stop(site, "structure selection outside types 2/3, owners 0..4");
    // These two use fixed sizes instead of a sprite's. The heights 153 and 97 equal the reveal
    // heights of the construction facade's variants.
    w = t == 2 ? 175 : 83;
    h = t == 2 ? 153 : 97;
  } else if (t == 4) {
    if (owner > 4 || camera_ >= 4) return stop(kOverlayHovered, "type4 overlay owner/camera");
    OV_ASSIGN(const render_assets::Sprite* box, sprite(kBracketSprite[4]));
    w = box->width;
    h = box->height;
  } else {
    ov_core::u32 id = kBracketSprite[t];
    if (t == 9) {
      // Type 9 has no fixed sprite: the number is read from a table of 16-bit words, one per
      // owner, so it still needs the range check below.
      OV_ASSIGN(id, u16(mm::kSelectedStructures + 2u * owner));
    }
    if (id == 0 || id > assets_->sprite_count())
      return stop(kBobGetTaille, "BobGetTaille outside the loaded bob catalog");
    OV_ASSIGN(const render_assets::Sprite* box, sprite(id));
    w = box->width;
    h = box->height;
  }

  // The brackets pulse inward with the half-rate counter.
  if (selected) {
    OV_ASSIGN(const ov_core::u32 half, u32(mm::kFrameCounter2));
    // p runs from 0 to 7 and moves all four corners inward together. For type 2 at p = 3 the left
    // brackets stand at sx - 17 and the right ones at sx + 172.
    const i32 p = static_cast<i32>(half % 8);
    const i32 r = (t == 2 || t == 3) ? w : w + 3;
    OV_TRY(bob(s16(sx + p - 20), s16(sy + p), kBracketTopLeft, 1, 1, owner));
    OV_TRY(bob(s16(sx + p - 20), s16(sy + h - p), kBracketBottomLeft, 1, 1, owner));
    OV_TRY(bob(s16(sx + r - p), s16(sy + p), kBracketTopRight, 1, 1, owner));
    OV_TRY(bob(s16(sx + r - p), s16(sy + h - p), kBracketBottomRight, 1, 1, owner));
  }
  // Brackets and panel are separate choices: a structure can have either one without the other.
  if (!detail) return {};
  if (t != 2 && t != 3 && t != 4) return gauge_at(record, sx, sy);

  OV_ASSIGN(const Plate plate, plate_and_health(*this, record, sx, sy));
  if (t == 2) {
    OV_ASSIGN(const SlotEnd end, bag_slots(record, plate.x, plate.y));
    (void)end;
    return {};
  }
  if (t == 3) {
    // The cave's stock level beside its bag.
    OV_ASSIGN(const SlotEnd end, bag_slots(record, plate.x, plate.y));
    // Levels are 6 bytes apart per owner. Seven slots are always drawn, the first ones filled up
    // to the stock, so a stock above 7 looks the same as 7.
    OV_ASSIGN(const ov_core::u8 stock, u8(mm::kCaveLevel + 6u * owner));
    for (ov_core::u32 j = 0; j < 7; ++j) {
      const i32 x = end.x + 63 + 8 * static_cast<i32>(j);
      if (stock > j) {
        OV_TRY(bob(x, end.y + 32, kLevelSlot, 1, 1, owner));
      } else {
        OV_TRY(bob(x, end.y + 32, kEmptySlot, 1, 0, 0));
      }
    }
    return {};
  }
  // A habitation: its bag column, then the growth row its owner's bonus leaves.
  if (b.bag(bag::kCapacity) > bf::kBagEntries) return stop(kStructureBagSlots, "type4 bag exceeds inline slots");
  OV_ASSIGN(const SlotEnd end, bag_slots(record, plate.x, plate.y));
  OV_ASSIGN(const ov_core::u32 bonus, economy::bonus(*image_, static_cast<ov_core::u8>(owner), 9, 2, 0));
  const ov_core::u32 k = bonus & 0xFFFF;
  // A bonus of 4 or more leaves no row. Returning here also keeps the unsigned 4 - k in the loop
  // from wrapping round.
  if (k > 3) return {};
  const ov_core::u16 growth = b.get(structure::kDeliveries);
  // 0xFFFF counts as no growth; taken as a number it would fill the whole row. With k = 1 and
  // growth 2, two of the three slots are filled.
  const ov_core::u32 v = growth == 0xFFFF ? 0 : growth;
  for (ov_core::u32 j = 0; j < 4 - k; ++j) {
    const i32 x = end.x + 32 + 8 * static_cast<i32>(j);
    if (v > j) {
      OV_TRY(bob(x, end.y + 32, kLevelSlot, 1, 1, owner));
    } else {
      OV_TRY(bob(x, end.y + 32, kEmptySlot, 1, 0, 0));
    }
  }
  return {};
}

}  // namespace ov_core::render
