/*
 * Keeps a list of selected units for each of four players in the memory image, together with a
 * selected flag in each unit's record. append writes the entry and sets the flag; retire clears
 * the flag and closes the gap in the list. Box selection and both deselections build on retire but
 * clear the flag themselves first, because retire leaves it alone when the list is empty.
 * Structure selection stands apart: one word per player, written after tests on the structure's
 * type, status and bag. What the local player selects can also be answered by a voice.
 */
#include "services/selection_lists.hpp"

#include <algorithm>

#include "services/unit_voices.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/selection_list_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::selection {

using unit_voices::ask;
using unit_voices::sound;
using unit_voices::volume;
namespace voice_site = unit_voices::site;

namespace {

// Unit types that cover a block of two by two cells; in_zone tests the other types by a single
// cell.
constexpr u8 kWideFootprint[] = {3, 11, 12, 13, 14, 15, 16, 25};
// Subtracted from the unit's cell, whose low byte is x and high byte y, so that cell is the
// block's corner with the largest x and y. A unit at 0x0A05 covers 0x0A05, 0x0A04, 0x0904 and
// 0x0905.
constexpr u16 kWideOffsets[] = {0, 1, 0x101, 0x100};
constexpr u32 kUnitTypes = unit_type::kTypes;

}  // namespace

Result<u32> list_of(u32 player, u32 site) {
  // Only the low byte names the player, so 0x102 means player 2.
  const u32 p = player & 0xFF;
  if (p >= kPlayers) return unported("selection list of a player above 3", site);
  return memory_map::kSelectionLists + player::kSelectionStride * p;
}

Result<std::vector<u16>> entries(MemoriaJogo& m, u32 player, u32 site) {
  OV_ASSIGN(const u32 list, list_of(player, site));
  OV_ASSIGN(const u16 raw, m.get(list, selection_list::kCount));
  // A count above the list's capacity would read the next player's list.
  const u32 n = std::min<u32>(raw, kSelectionCapacity);
  std::vector<u16> out;
  out.reserve(n);
  for (u32 i = 0; i < n; ++i) {
    OV_ASSIGN(const u16 unit, m.get(list, selection_list::kUnits, i));
    out.push_back(unit);
  }
  return out;
}

// Filters a copy; the stored list and its count stay as they are.
Result<std::vector<u16>> living(MemoriaJogo& m, u32 player, u32 site) {
  OV_ASSIGN(std::vector<u16> units, entries(m, player, site));
  std::vector<u16> out;
  out.reserve(units.size());
  for (const u16 unit : units) {
    OV_ASSIGN(const bool alive, player::alive(m, unit));
    if (alive) out.push_back(unit);
  }
  return out;
}

Status set_selected_structure(MemoriaJogo& m, u8 player, u16 s, u32 site) {
  // Only players 0 to 3 have the word; the next one holds another global.
  if (player >= kPlayers) return unported("selected structure of a player above 3", site);
  // The structure index is not checked here, which lets kNoStructure be stored to mean no
  // selection.
  return m.set_u16(memory_map::kSelectedStructures + 2u * player, s);
}

// Does not test whether the unit is alive; append and select ask that first.
Result<bool> selectable(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u8 st, m.get(r, unit::kState));
  if (st == to_u8(UnitState::OffMap)) return false;
  if (st == 13) {
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    OV_ASSIGN(const u8 guard, m.get(r, unit::kAltitude));
    // In state 13 a unit of type 16 can be selected only while its altitude byte is exactly 50.
    if (type == 16 && guard != 50) return false;
  }
  OV_ASSIGN(const u8 flag, m.get(r, unit::kPlaced));
  return flag != 0;
}

// Bounds are inclusive and must come ordered, as select prepares them. One covered cell inside the
// box is enough.
Result<bool> in_zone(MemoriaJogo& m, u16 unit, u16 x1, u16 y1, u16 x2, u16 y2) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type >= kUnitTypes) return false;
  OV_ASSIGN(const u16 at, m.get(r, unit::kCell));
  const bool wide = std::find(std::begin(kWideFootprint), std::end(kWideFootprint), type) != std::end(kWideFootprint);
  const std::size_t cells = wide ? std::size(kWideOffsets) : 1;
  for (std::size_t i = 0; i < cells; ++i) {
    const u16 c = static_cast<u16>(at - kWideOffsets[i]);
    const u16 x = c & 0xFF;
    const u16 y = c >> 8;
    if (x1 <= x && x <= x2 && y1 <= y && y <= y2) return true;
  }
  return false;
}

// Without strict, neither the owner nor an existing entry is checked, so the caller must avoid
// duplicates. A unit that finds the list full keeps its flag as it was, and the call still
// succeeds.
Status append(MemoriaJogo& m, u16 unit, u8 player, bool strict, u32 site) {
  OV_ASSIGN(const u32 list, list_of(player, site));
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  if (strict) {
    OV_ASSIGN(const bool living, player::alive(m, unit));
    if (!living) return {};
    OV_ASSIGN(const bool may, selectable(m, unit));
    if (!may) return {};
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    if (owner != player) return {};
    OV_ASSIGN(const u8 flag, m.get(r, unit::kSelected));
    if (flag != 0) return {};
  }
  OV_ASSIGN(const u16 count, m.get(list, selection_list::kCount));
  // The list holds 255 units; a full one takes no more.
  if (count >= kSelectionCapacity) return {};
  // The old count is the index of the new entry: with 254 units the new one goes to index 254 and
  // the count becomes 255, the last that fits.
  OV_TRY(m.put(list, selection_list::kCount, static_cast<u16>(count + 1)));
  OV_TRY(m.put(list, selection_list::kUnits, count, unit));
  return m.put(r, unit::kSelected, 1);
}

Status retire(MemoriaJogo& m, u16 unit, u8 player, u32 site) {
  OV_ASSIGN(const u32 list, list_of(player, site));
  OV_ASSIGN(const u16 raw, m.get(list, selection_list::kCount));
  // An empty list returns before the flag is touched, so callers that need it cleared do so
  // beforehand.
  if (raw == 0) return {};
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_TRY(m.put(r, unit::kSelected, 0));
  // Entries past the list's capacity belong to the next player's list.
  const u32 n = std::min<u32>(raw, kSelectionCapacity);
  for (u32 i = 0; i < n; ++i) {
    OV_ASSIGN(const u16 entry, m.get(list, selection_list::kUnits, i));
    if (entry != unit) continue;
    // Later entries move down one place to keep the list's order. Taking 7 out of 4, 7, 9 copies 9
    // to index 1 and sets the count to 2; the old last place is not wiped.
    for (u32 j = i + 1; j < n; ++j) {
      OV_ASSIGN(const u16 next, m.get(list, selection_list::kUnits, j));
      OV_TRY(m.put(list, selection_list::kUnits, j - 1, next));
    }
    return m.put(list, selection_list::kCount, static_cast<u16>(n - 1));
  }
  return {};
}

Status deselect(MemoriaJogo& m, u8 player, u32 site) {
  // Called only for its check: a player above 3 is refused before anything is written.
  OV_TRY(list_of(player, site));
  // Walks the unit slots rather than the list, since retire shifts list entries during the walk.
  for (u32 u = 0; u < memory_map::kUnitSlots; ++u) {
    OV_ASSIGN(const bool living, player::alive(m, u));
    if (!living) continue;
    OV_ASSIGN(const u32 r, player::unit(m, u));
    OV_ASSIGN(const u8 flag, m.get(r, unit::kSelected));
    if (flag == 0) continue;
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    if (owner != player) continue;
    OV_TRY(m.put(r, unit::kSelected, 0));
    OV_TRY(retire(m, static_cast<u16>(u), player));
  }
  return {};
}

// Answers the record address whether or not the unit was selected.
Result<u32> deselect_unit(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u8 flag, m.get(r, unit::kSelected));
  if (flag == 0) return r;
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_TRY(m.put(r, unit::kSelected, 0));
  // Only players 0 to 3 have a list the unit could stand in.
  if (owner < kPlayers) OV_TRY(retire(m, unit, owner));
  return r;
}

Status select(MemoriaJogo& m, u8 player, u16 corner1, u16 corner2, u32 site) {
  OV_TRY(list_of(player, site));
  // Sorts x and y separately, so any two opposite corners do. Corners 0x0A14 and 0x050A give x 10
  // to 20 and y 5 to 10.
  const u16 x1 = std::min<u16>(corner1 & 0xFF, corner2 & 0xFF);
  const u16 x2 = std::max<u16>(corner1 & 0xFF, corner2 & 0xFF);
  const u16 y1 = std::min<u16>(corner1 >> 8, corner2 >> 8);
  const u16 y2 = std::max<u16>(corner1 >> 8, corner2 >> 8);
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  bool voiced = false;
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
    const u16 u = static_cast<u16>(i);
    OV_ASSIGN(const bool living, player::alive(m, u));
    if (!living) continue;
    OV_ASSIGN(const bool may, selectable(m, u));
    if (!may) continue;
    OV_ASSIGN(const u32 r, player::unit(m, u));
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    if (owner != player) continue;
    // What was selected before is selected again only inside the box.
    OV_ASSIGN(const u8 flag, m.get(r, unit::kSelected));
    // The old selection must go before the box test: strict append refuses a unit whose flag is
    // still set, and a unit outside the box has to end up unselected.
    if (flag != 0) {
      OV_TRY(m.put(r, unit::kSelected, 0));
      OV_TRY(retire(m, u, player));
    }
    OV_ASSIGN(const bool inside, in_zone(m, u, x1, y1, x2, y2));
    if (!inside) continue;
    OV_TRY(append(m, u, player, true));
    // The first unit that may speak answers for the box.
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    // A unit skipped here leaves voiced false, so a later unit in the box can still answer.
    if (voiced || type == to_u8(UnitType::Envoy) || player != local || (type >= 11 && type <= 16)) continue;
    if (type >= 17) {
      OV_TRY(ask(m, u, 8, 0));
    } else {
      OV_ASSIGN(const u8 st, m.get(r, unit::kState));
      // A type 7 unit that is building or repairing answers with voice 22 instead of 8, after a
      // request on its sound handle with flag 0.
      if (type == 7 && (st == to_u8(UnitState::Building) || st == to_u8(UnitState::Repairing))) {
        OV_TRY(sound(m, voice_site::kSelectVoice, 0, {r + unit::kSound.offset, 22, 0, 0}, false, 0));
        OV_TRY(ask(m, u, 22, 0));
      } else {
        OV_TRY(ask(m, u, 8, 0));
      }
    }
    voiced = true;
  }
  return {};
}

Result<bool> bag_has(MemoriaJogo& m, u32 bag, u32 mode) {
  OV_ASSIGN(const u16 capacity, m.get(bag, bag::kCapacity));
  // A bag has 30 places; a larger capacity word would read past them.
  const u32 n = std::min<u32>(capacity, bag::kEntries);
  // Goes through all places up to the capacity, as places with another code may lie between units.
  // Only code 1 marks a value that is read as a unit index.
  for (u32 i = 0; i < n; ++i) {
    OV_ASSIGN(const u8 code, m.u8(bag + bag::kCodes.offset + i));
    if (code != 1) continue;
    OV_ASSIGN(const u16 unit, m.u16(bag + bag::kValues.offset + 2 * i));
    OV_ASSIGN(const u32 r, player::unit(m, unit));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    if (mode == 1) {
      // Any mode other than 1 comes to the type 9 test.
      if (!is_non_troop(type)) return true;
    } else if (type == 9) {
      return true;
    }
  }
  return false;
}

Status select_structure(MemoriaJogo& m, u16 s, u32 site) {
  // Structure indices above 999 have no record.
  if (s >= memory_map::kStructureSlots) return unported("structure index above 999", site);
  OV_ASSIGN(const u32 r, memory_map::structure_record(s));
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  OV_ASSIGN(const u8 owner, m.get(r, structure::kOwner));
  // Neutral structures and the monsters' have no owner who could select them.
  if (owner >= kPlayers) return {};
  // Type 12 needs neither a status nor a unit in its bag, and is selected without a voice.
  if (type == 12) return set_selected_structure(m, owner, s);
  OV_ASSIGN(const u8 status, m.get(r, structure::kStatus));
  if (status == 0) return {};
  const u32 bag = r + structure::kBag.offset;
  bool chosen = false;
  // Types 2 and 21 first look for a troop. Type 21 stops if there is none, while type 2 falls back
  // on the type 9 test that the remaining types take directly.
  if (type == 2 || type == 21) {
    OV_ASSIGN(chosen, bag_has(m, bag, 1));
    if (!chosen && type == 21) return {};
  }
  if (!chosen) {
    OV_ASSIGN(chosen, bag_has(m, bag, 0));
    if (!chosen) return {};
  }
  // The selection is stored before the voice, so it holds even when another player owns the
  // structure or no voice is asked for.
  OV_TRY(set_selected_structure(m, owner, s));
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  if (owner != local) return {};
  OV_ASSIGN(const u16 at, m.get(r, structure::kCell));
  OV_ASSIGN(const u32 loud, volume(m, at));
  OV_ASSIGN(const u32 handle, m.get(r, structure::kSound));
  // The voice is asked for only while the structure's handle reads silent, so a sound it already
  // has is not replaced.
  if (handle != unit_voices::kSilent) return {};
  // The second register carries the type in its high word: type 2 gives 0x20800 and type 21 gives
  // 0x150800.
  return sound(m, voice_site::kStructureVoice, 1, {66, type * 0x10000u + 0x800u, r + structure::kSound.offset, 0}, true,
               loud);
}

}  // namespace ov_core::selection
