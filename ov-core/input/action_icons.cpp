// The panel's action icons while the host's input is attached: the icon list
// of the single selected unit or of the selected structure, four entries at a
// time with the two scroll arrows, each icon enabled by what the player can
// afford and what the structure is doing.
#include "input/player_input.hpp"

#include <algorithm>
#include <array>

#include "input/input_sites.hpp"
#include "input/player_input_internal.hpp"
#include "services/core_routines.hpp"
#include "spells/spell_orders.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/screen_records.hpp"
#include "state/spell_type_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/recruitment.hpp"

namespace ov_core::player_input {

using namespace detail;

namespace {

using memory::MemoriaJogo;

constexpr u32 kIconSlots = 10;
constexpr u16 kEmpty = 10673;
constexpr u16 kArrow = 10703;

constexpr u32 kListSize = 104;
constexpr u32 kStructureListRow = 2288;

// Icon bytes.
constexpr u8 kIconsUnit = 0;
constexpr u8 kIconsStructure = 1;
constexpr u8 kIconsNone = 0xFF;

using input_sites::kActionIcons;

// Players 0 to 3 have a row of unit icon lists.
constexpr u32 kIconListRows = 4;

// Sprite bases by code.
constexpr u16 kSpyBase = 10736;
constexpr u16 kStructureBase = 10681;
constexpr u16 kSpellBase = 10730;
constexpr u16 kUnitBase = 10703;
constexpr u16 kUnitType25 = 10721;
constexpr u16 kTrapBase = 10722;

constexpr u8 kTrapLayer = 14;

// The panel's icon strip: the band of the four icons and the arrows below it.
constexpr u16 kBandTopSmall = 420;
constexpr u16 kBandTopLarge = 548;
constexpr u16 kBandHeight = 50;
constexpr u16 kArrowHeight = 52;
struct Span {
  u16 from, to;
};
constexpr Span kIconSpans[4] = {{31, 89}, {91, 149}, {151, 209}, {211, 269}};
constexpr Span kLeftArrowSpan = {8, 30};
constexpr Span kRightArrowSpan = {272, 294};
bool within(u16 v, Span s) { return v >= s.from && v <= s.to; }
Status clear(MemoriaJogo& image, u32 from, u32 to) {
  for (u32 s = from; s <= to; ++s) OV_TRY(icon(image, s, kEmpty, 1, 0));
  return {};
}

// What the local player's selected structure is doing: the unit type or
// spell under way and whether it is busy. No selected structure is idle.
struct Work {
  u16 structure = 0xFFFF;
  u8 type = 0xFF;
  bool busy = false;
};
Result<Work> work(MemoriaJogo& image, u8 q) {
  OV_ASSIGN(const u16 s, player::selected_structure(image, q));
  Work w;
  if (s == 0xFFFF) return w;
  // The selection word reaches 65,534; the table holds 1,000 records.
  if (s >= memory_map::kStructureSlots)
    return unported("CalculIconeAction selected structure past the table", kActionIcons);
  OV_ASSIGN(const u32 record, memory_map::structure_record(s));
  OV_ASSIGN(w.type, image.get(record, structure::kOrderType));
  OV_ASSIGN(const u32 progress, image.get(record, structure::kOrderProgress));
  w.structure = s;
  w.busy = progress != 0;
  return w;
}

// A recruit or a spell: under way in the selected structure it shows how far
// it has come, while the structure is busy with another it is disabled, else
// it is enabled when the player can afford it.
Status work_icon(MemoriaJogo& image, u32 slot, u16 sprite, const Work& w, u8 v, u8 q, std::array<u16, 3> costs) {
  if (w.structure != 0xFFFF && w.type == v) {
    OV_ASSIGN(const u32 done, recruitment::status(image, w.structure, v));
    return icon(image, slot, sprite, 0, static_cast<u16>(done));
  }
  if (w.busy) return icon(image, slot, sprite, 0, 0);
  OV_ASSIGN(const bool affordable, core_routines::has_resources(image, q, costs[0], costs[1], costs[2]));
  return icon(image, slot, sprite, affordable ? 1 : 0, 0);
}

// One visible slot from list entry k.
Status entry(MemoriaJogo& image, u32 list, u32 k, u32 slot, u32 kind) {
  OV_ASSIGN(const u16 value, image.get(list, bag::kValues, k));
  OV_ASSIGN(const u8 code, image.get(list, bag::kCodes, k));
  const u8 v = static_cast<u8>(value & 0xFF);
  OV_ASSIGN(const u8 q, image.u8(memory_map::kLocalPlayer));
  switch (code) {
    case 0:
      return icon(image, slot, kEmpty, 1, 0);
    case 2:
      return icon(image, slot, static_cast<u16>(value + kSpyBase), 1, 0);
    case 3: {
      const u16 sprite = static_cast<u16>(v + kStructureBase);
      OV_ASSIGN(const Costs c, cost(image, v));
      if (kind == 3) {
        OV_ASSIGN(const Work w, work(image, q));
        if (w.busy) return icon(image, slot, sprite, 0, 0);
      }
      OV_ASSIGN(const bool affordable, core_routines::has_resources(image, q, c.first, c.second, 0));
      return icon(image, slot, sprite, affordable ? 1 : 0, 0);
    }
    case 4: {
      if (kind == 1) {
        // A caster's spell: enabled while it has the mana for it.
        OV_ASSIGN(const u16 caster, player::first(image, q));
        return spell_orders::caster_icon(image, caster, v, static_cast<u8>(slot));
      }
      OV_ASSIGN(const Costs c, spell_cost(image, v));
      OV_ASSIGN(const Work w, work(image, q));
      return work_icon(image, slot, static_cast<u16>(v + kSpellBase), w, v, q, {c.second, c.first, 0});
    }
    case 6: {
      const u16 sprite = v == 25 ? kUnitType25 : static_cast<u16>(v + kUnitBase);
      OV_ASSIGN(const Costs c, unit_cost(image, v));
      OV_ASSIGN(const Work w, work(image, q));
      return work_icon(image, slot, sprite, w, v, q, {c.first, c.third, c.second});
    }
    case 7: {
      const u16 sprite = static_cast<u16>(v + kTrapBase);
      if (kind == 1) {
        OV_ASSIGN(const u16 first, player::first(image, q));
        OV_ASSIGN(const u32 unit, player::unit(image, first));
        OV_ASSIGN(const u8 type, image.get(unit, unit::kType));
        if (type == kTrapLayer) {
          OV_ASSIGN(const u8 traps, image.get(unit, unit::kCharge));
          return icon(image, slot, sprite, traps != 0 ? 1 : 0, 0);
        }
      }
      return icon(image, slot, sprite, 1, 0);
    }
    default:
      return {};  // the slot keeps what it showed
  }
}

}  // namespace

Status icon(MemoriaJogo& image, u32 slot, u16 sprite, u16 enabled, u16 extra) {
  const u32 at = memory_map::kActionIcons + action_icon::kSize * slot;
  OV_ASSIGN(const u16 old_sprite, image.get(at, action_icon::kSprite));
  OV_ASSIGN(const u16 old_enabled, image.get(at, action_icon::kKind));
  OV_ASSIGN(const u16 old_extra, image.get(at, action_icon::kValue));
  if (old_sprite == sprite && old_enabled == enabled && old_extra == extra) return {};
  OV_TRY(image.put(at, action_icon::kSprite, sprite));
  OV_TRY(image.put(at, action_icon::kKind, enabled));
  OV_TRY(image.put(at, action_icon::kValue, extra));
  return image.set_u8(memory_map::kEventPending, 1);
}

Status icon_scroll(MemoriaJogo& image, u32 list, i32 step) {
  OV_ASSIGN(const u16 was, image.get(list, bag::kFirstShown));
  i64 first = was;
  // Scrolling back stops at the first entry: a step larger than the entries
  // before the first shown would turn it into an index past the list.
  if (step < 0 && first != 0) first = std::max<i64>(0, first + step);
  OV_ASSIGN(const u16 bound, image.u16(list));
  if (step > 0 && first + 4 < bound) first += step;
  if (static_cast<u16>(first) == was) return {};
  return image.put(list, bag::kFirstShown, static_cast<u16>(first));
}

Result<u16> icon_zone(const MemoriaJogo& image, u16 x, u16 y) {
  OV_ASSIGN(const u16 width, image.u16(memory_map::kScreenWidth));
  const u16 top = width == kSmallWidth ? kBandTopSmall : kBandTopLarge;
  if (y >= top && y <= top + kBandHeight) {
    for (u16 s = 0; s < 4; ++s) {
      if (within(x, kIconSpans[s])) return s;
    }
  }
  if (y >= top && y <= top + kArrowHeight) {
    if (within(x, kLeftArrowSpan)) return static_cast<u16>(kLeftArrow);
    if (within(x, kRightArrowSpan)) return static_cast<u16>(kRightArrow);
  }
  return u16{0xFFFF};
}

Result<u32> bag(const MemoriaJogo& image, u16 unit) {
  OV_ASSIGN(const u32 record, memory_map::unit_record(image, unit));
  OV_ASSIGN(const u8 owner, image.get(record, unit::kOwner));
  // The bag table has a row for the players 0 to 3 only.
  if (owner >= kIconListRows) return unported("CalculIconeAction unit owner without icon lists", kActionIcons);
  OV_ASSIGN(const u8 type, image.get(record, unit::kType));
  OV_ASSIGN(const u32 rows, image.u32(memory_map::kBagBlockTable));
  OV_ASSIGN(const u32 row, image.u32(rows + 4 * u32{owner}));
  return row + kListSize * type;
}

Result<Costs> cost(const MemoriaJogo& image, u32 type) {
  if (type >= structure_type::kTypes) return unported("structure icon type past the type table", kActionIcons);
  const u32 at = memory_map::kStructureTypes + structure_type::kSize * type + structure_type::kCosts.offset;
  Costs c;
  OV_ASSIGN(c.first, image.get(at, action_icon::kSprite));
  OV_ASSIGN(c.second, image.get(at, action_icon::kKind));
  OV_ASSIGN(c.third, image.get(at, action_icon::kValue));
  return c;
}

Result<Costs> unit_cost(const MemoriaJogo& image, u32 type) {
  if (type >= unit_type::kTypes) return unported("unit icon type past the type table", kActionIcons);
  const u32 at = memory_map::unit_type_record(type) + unit_type::kCosts.offset;
  Costs c;
  OV_ASSIGN(c.first, image.get(at, action_icon::kSprite));
  OV_ASSIGN(c.second, image.get(at, action_icon::kKind));
  OV_ASSIGN(c.third, image.get(at, action_icon::kValue));
  return c;
}

// The spell records end where the display divisor begins.
static_assert(memory_map::kSpellTypes + spell_type::kSize * spell_type::kRecords <= memory_map::kDivisor);

// A spell's costs: the five spells' records and the nova's after them, which a
// type-20 structure's list offers; a number past them would read the globals
// that follow.
Result<Costs> spell_cost(const MemoriaJogo& image, u32 spell) {
  if (spell >= spell_type::kRecords) return unported("spell icon past the spell table", kActionIcons);
  const u32 at = memory_map::kSpellTypes + spell_type::kSize * spell + spell_type::kCostResource2.offset;
  Costs c;
  OV_ASSIGN(c.first, image.get(at, action_icon::kSprite));
  OV_ASSIGN(c.second, image.get(at, action_icon::kKind));
  return c;
}

Status fill_icons(MemoriaJogo& image, u32 list, u32 kind) {
  OV_ASSIGN(const u16 first, image.get(list, bag::kFirstShown));
  OV_ASSIGN(const u16 bound, image.u16(list));
  OV_ASSIGN(const u16 limit, image.get(list, bag::kCapacity));
  OV_TRY(icon(image, kLeftArrow, first != 0 ? kArrow : kEmpty, 1, 0));
  OV_TRY(icon(image, kRightArrow, u32{first} + 4 < bound ? kArrow : kEmpty, 1, 0));
  if (first >= limit) return clear(image, 0, 3);
  u32 slot = 0;
  for (; slot < 4; ++slot) {
    const u32 k = u32{first} + slot;
    if (k >= limit) break;
    // A list holds 30 entries; a limit beyond them would read the next list.
    if (k >= kIconEntries) return unported("CalculIconeAction entry past the icon list", kActionIcons);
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
    OV_ASSIGN(const u32 list, bag(image, first));
    return fill_icons(image, list, 1);
  }
  OV_ASSIGN(const Work w, work(image, q));
  if (w.structure == 0xFFFF) {
    OV_TRY(clear(image, 0, kIconSlots - 1));
    return image.set_u8(memory_map::kPanelRedraw, kIconsNone);
  }
  OV_ASSIGN(const u32 list, structure_icon_list(image, q, w.structure));
  OV_TRY(fill_icons(image, list, 3));
  return image.set_u8(memory_map::kPanelRedraw, kIconsStructure);
}

Result<u32> structure_icon_list(const MemoriaJogo& image, u32 player, u16 structure) {
  if (structure >= memory_map::kStructureSlots)
    return unported("structure icon list of a structure past the table", kActionIcons);
  OV_ASSIGN(const u32 record, memory_map::structure_record(structure));
  OV_ASSIGN(const u8 type, image.get(record, structure::kType));
  // A row holds one list per structure type; a type past them, or a player
  // past the four rows, would read another list or what follows the rows.
  if (type >= structure_type::kTypes || player >= kIconListRows) {
    return unported("structure icon list past the rows", kActionIcons);
  }
  return memory_map::kStructureIconLists + kStructureListRow * player + kListSize * type;
}

}  // namespace ov_core::player_input
