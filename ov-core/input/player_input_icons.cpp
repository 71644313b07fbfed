// The panel's action icons while the host's input is attached: the icon list
// of the single selected unit or of the selected structure, four entries at a
// time with the two scroll arrows, each icon enabled by what the player can
// afford and what the structure is doing.
#include "input/player_input.hpp"

#include <algorithm>

#include "state/memory_map.hpp"
#include "state/player.hpp"

namespace ov_core::player_input {

namespace {

using memory::MemoriaJogo;

constexpr u32 kIconSlots = 10;
constexpr u32 kSlotSize = 6;
constexpr u32 kLeftArrow = 8;
constexpr u32 kRightArrow = 9;
constexpr u16 kEmpty = 10673;
constexpr u16 kArrow = 10703;

constexpr u32 kListSize = 104;
constexpr u32 kStructureListRow = 2288;
constexpr u32 kEntries = 30;

// Icon bytes.
constexpr u8 kIconsUnit = 0;
constexpr u8 kIconsStructure = 1;
constexpr u8 kIconsNone = 0xFF;

// What the codes need that is not built here.
constexpr u32 kResourcesSite = 0x45E962;
constexpr u32 kCasterSite = 0x45E962;

constexpr u32 kUnitType = 1;  // u8 of a unit record

Status clear(MemoriaJogo& image, u32 from, u32 to) {
  for (u32 s = from; s <= to; ++s) OV_TRY(icon(image, s, kEmpty, 1, 0));
  return {};
}

// One visible slot from list entry k.
Status entry(MemoriaJogo& image, u32 list, u32 k, u32 slot, u32 kind) {
  OV_ASSIGN(const u16 value, image.u16(list + 6 + 2 * k));
  OV_ASSIGN(const u8 code, image.u8(list + 66 + k));
  switch (code) {
    case 0:
      return icon(image, slot, kEmpty, 1, 0);
    case 2:
      return icon(image, slot, static_cast<u16>(value + 10736), 1, 0);
    case 3:
    case 6:
      // Whether the player can afford the structure or the unit.
      return unported("CalculIconeAction affordable icon", kResourcesSite);
    case 4:
      if (kind == 1) return unported("CalculIconeAction caster icon", kCasterSite);
      return unported("CalculIconeAction affordable icon", kResourcesSite);
    case 7:
      if (kind == 1) {
        OV_ASSIGN(const u8 local, image.u8(memory_map::kLocalPlayer));
        OV_ASSIGN(const u16 first, player::first(image, local));
        OV_ASSIGN(const u32 unit, player::unit(image, first));
        OV_ASSIGN(const u8 type, image.u8(unit + kUnitType));
        if (type == 14) {
          OV_ASSIGN(const u8 traps, image.u8(unit + 218));
          return icon(image, slot, static_cast<u16>((value & 0xFF) + 10722), traps != 0 ? 1 : 0, 0);
        }
      }
      return icon(image, slot, static_cast<u16>((value & 0xFF) + 10722), 1, 0);
    default:
      return {};  // the slot keeps what it showed
  }
}

}  // namespace

Status icon(MemoriaJogo& image, u32 slot, u16 sprite, u16 enabled, u16 extra) {
  const u32 at = memory_map::kActionIcons + kSlotSize * slot;
  OV_ASSIGN(const u16 old_sprite, image.u16(at));
  OV_ASSIGN(const u16 old_enabled, image.u16(at + 2));
  OV_ASSIGN(const u16 old_extra, image.u16(at + 4));
  if (old_sprite == sprite && old_enabled == enabled && old_extra == extra) return {};
  OV_TRY(image.set_u16(at, sprite));
  OV_TRY(image.set_u16(at + 2, enabled));
  OV_TRY(image.set_u16(at + 4, extra));
  return image.set_u8(memory_map::kEventPending, 1);
}

Status icon_scroll(MemoriaJogo& image, u32 list, i32 step) {
  OV_ASSIGN(const u16 was, image.u16(list + 4));
  i64 first = was;
  // Scrolling back stops at the first entry: a step larger than the entries
  // before the first shown would turn it into an index past the list.
  if (step < 0 && first != 0) first = std::max<i64>(0, first + step);
  OV_ASSIGN(const u16 bound, image.u16(list));
  if (step > 0 && first + 4 < bound) first += step;
  if (static_cast<u16>(first) == was) return {};
  return image.set_u16(list + 4, static_cast<u16>(first));
}

Status fill_icons(MemoriaJogo& image, u32 list, u32 kind) {
  OV_ASSIGN(const u16 first, image.u16(list + 4));
  OV_ASSIGN(const u16 bound, image.u16(list));
  OV_ASSIGN(const u16 limit, image.u16(list + 2));
  OV_TRY(icon(image, kLeftArrow, first != 0 ? kArrow : kEmpty, 1, 0));
  OV_TRY(icon(image, kRightArrow, u32{first} + 4 < bound ? kArrow : kEmpty, 1, 0));
  if (first >= limit) return clear(image, 0, 3);
  u32 slot = 0;
  for (; slot < 4; ++slot) {
    const u32 k = u32{first} + slot;
    if (k >= limit) break;
    // A list holds 30 entries; a limit beyond them would read the next list.
    if (k >= kEntries) return unported("CalculIconeAction entry past the icon list", kResourcesSite);
    OV_TRY(entry(image, list, k, slot, kind));
  }
  if (slot < 4) return clear(image, slot, 3);
  return {};
}

Status icons(MemoriaJogo& image) {
  OV_ASSIGN(const u8 q, image.u8(memory_map::kLocalPlayer));
  OV_ASSIGN(const u16 count, player::count(image, q));
  if (count == 1) {
    OV_TRY(image.set_u8(memory_map::kPanelRedraw, kIconsUnit));
    OV_ASSIGN(const u16 first, player::first(image, q));
    OV_ASSIGN(const u32 unit, player::unit(image, first));
    OV_ASSIGN(const u8 owner, image.u8(unit));
    // The bag table has a row for the players 0 to 4 only.
    if (owner > player::kMaxOrderPlayer) return unported("CalculIconeAction unit owner without icon lists", kResourcesSite);
    OV_ASSIGN(const u8 type, image.u8(unit + kUnitType));
    OV_ASSIGN(const u32 rows, image.u32(memory_map::kBagBlockTable));
    OV_ASSIGN(const u32 row, image.u32(rows + 4 * u32{owner}));
    return fill_icons(image, row + kListSize * type, 1);
  }
  OV_ASSIGN(const u16 structure, player::selected_structure(image, q));
  if (structure == 0xFFFF) {
    OV_TRY(clear(image, 0, kIconSlots - 1));
    return image.set_u8(memory_map::kPanelRedraw, kIconsNone);
  }
  OV_ASSIGN(const u32 record, memory_map::structure_record(structure));
  OV_ASSIGN(const u8 type, image.u8(record + 8));
  OV_TRY(fill_icons(image, memory_map::kStructureIconLists + kStructureListRow * q + kListSize * type, 3));
  return image.set_u8(memory_map::kPanelRedraw, kIconsStructure);
}

}  // namespace ov_core::player_input
