/*
 * Takes entries out of a unit's bag and puts them on the map: a resource becomes a sack on a cell
 * that accepts it, a held unit is set down near its carrier. The place is looked for first and the
 * entry leaves the bag only once there is one, so an unchanged count tells the emptying loop that
 * nothing was dropped. A sack is kept in two map layers, object code and amount, which the
 * searches read and the deposit writes. Random picks can miss, so the retry loops watch the random
 * seed and a counter to be sure they end.
 */
#include "units/cargo.hpp"

#include <array>

#include "services/ai_messages.hpp"
#include "services/core_routines.hpp"
#include "services/selection_lists.hpp"
#include "services/sight.hpp"
#include "spells/spell_duplication.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/cell_search.hpp"
#include "units/entering.hpp"
#include "units/spawn.hpp"

namespace ov_core::cargo {

namespace {

namespace mm = memory_map;

constexpr u8 kColonist = 9;
constexpr u8 kNobody = 200;
constexpr u8 kMonsters = 4;
constexpr u32 kLostWithCarrier = 2;  // bit of the unit flags: lost when its carrier dies
constexpr u32 kPutDown = 66;         // computer players' message: a unit released or put down
constexpr u32 kMinimapMark = 4;
constexpr u32 kRings = 5;
// A sack finds a cell again after a missed pick, and a dead carrier's bag is
// tried again after a missed pick, at most this many times in a row.
constexpr u32 kRetries = 1000;

// Serves for the unit put down, whose state becomes idle only if this holds, and for the carrier,
// where it separates a plain release from the losses of a dying one.
bool alive_state(u8 state) { return state != to_u8(UnitState::Free) && state != to_u8(UnitState::Dying); }

// The column is the low byte and the row the high one: x = 3, y = 2 gives 515. Coordinates off the
// grid must be dropped before this, since x = 256, y = 0 would give 256, the first cell of row 1.
u16 cell_at(int x, int y) { return static_cast<u16>(x + 256 * y); }
bool on_grid(int x, int y) { return x >= 0 && x <= 255 && y >= 0 && y <= 255; }

Result<u32> unit_address(const MemoriaJogo& m, u32 unit) { return mm::unit_record(m, unit); }

// The amount alone does not say what lies on a cell: the object code is in the other layer,
// kClassMap, and has to be checked before this number is read as a count of sacks.
Result<u8> sack_amount(const MemoriaJogo& m, u16 cell) { return mm::layer_u8(m, mm::kObjectMap, cell); }
Status set_sack_amount(MemoriaJogo& m, u16 cell, u8 amount) {
  return mm::set_layer_u8(m, mm::kObjectMap, cell, amount);
}
Result<u8> object_at(const MemoriaJogo& m, u16 cell) { return mm::layer_u8(m, mm::kClassMap, cell); }
Status set_object(MemoriaJogo& m, u16 cell, u8 code) { return mm::set_layer_u8(m, mm::kClassMap, cell, code); }

Status set_collision(MemoriaJogo& m, u16 unit, u16 cell) {
  OV_TRY(core_routines::set_unit_collision(m, unit, cell));
  return {};
}

// Whether any unit held in the carrier's bag (scanned to its capacity) is a troop.
Result<bool> troop_aboard(MemoriaJogo& m, u32 bag) { return bags::holds_troop(m, bag); }

// A vehicle without troops aboard goes to nobody.
Status abandon_if_empty(MemoriaJogo& m, u16 carrier, u32 record) {
  // The bag is searched as it stands now, so release_carried calls this last, once the released
  // unit's entry is gone.
  OV_ASSIGN(const u8 type, m.get(record, unit::kType));
  if (type < 11 || type > 17) return {};
  OV_ASSIGN(const bool troop, troop_aboard(m, record + unit::kBag.offset));
  if (troop) return {};
  OV_TRY(spawn::reset_order(m, carrier));
  OV_TRY(selection::deselect_unit(m, carrier));
  OV_TRY(entering::retire(m, carrier));
  OV_TRY(m.put(record, unit::kOwner, kNobody));
  OV_ASSIGN(const u16 cell, m.get(record, unit::kCell));
  OV_TRY(set_collision(m, carrier, cell));
  OV_TRY(m.put(record, unit::kPlaced, 1));
  // The owner is already 200 here, so this sets the minimap mark and adds no sight for a player.
  return sight(m, record);
}

// One ring of `find_info`: left and right columns, then the top and bottom rows.
template <class Visit>
Result<bool> walk_ring(int x, int y, int g, Visit visit) {
  for (int i = -g; i <= g; ++i) {
    const std::array<std::array<int, 2>, 4> cells = {{{x - g, y + i}, {x + g, y + i}, {x + i, y - g}, {x + i, y + g}}};
    // The columns include the corners, so the rows leave them out at both ends of the loop. Each
    // cell is then visited once, 8g in all: for g = 1, 2 + 4 + 2 = 8.
    const std::size_t n = (i > -g && i < g) ? 4 : 2;
    for (std::size_t k = 0; k < n; ++k) {
      if (!on_grid(cells[k][0], cells[k][1])) continue;
      OV_ASSIGN(const bool stop, visit(cell_at(cells[k][0], cells[k][1])));
      if (stop) return true;
    }
  }
  return false;
}

}  // namespace

Result<u16> remove_index(MemoriaJogo& m, u32 bag, u32 slot) {
  OV_ASSIGN(const u16 n, m.get(bag, bag::kCount));
  // A slot outside the entries held would take the count below zero.
  if (slot >= n || n > bag::kEntries) return unported("BagRetireIndice slot outside the bag", bags::kUnknownEntry);
  // The load falls by one per entry, whatever its code.
  OV_ASSIGN(const u16 load, m.get(bag, bag::kLoad));
  OV_TRY(m.put(bag, bag::kLoad, static_cast<u16>(load - 1)));
  OV_ASSIGN(const u16 value, m.u16(bag + bag::kValues.offset + 2 * slot));
  const u32 last = n - 1u;
  // Codes and values are parallel arrays and move together. With 4 entries and slot 1, entries 2
  // and 3 move to 1 and 2, slot 3 is cleared and the count becomes 3.
  for (u32 j = slot + 1; j < n; ++j) {
    OV_ASSIGN(const u8 c, m.u8(bag + bag::kCodes.offset + j));
    OV_TRY(m.set_u8(bag + bag::kCodes.offset + j - 1, c));
    OV_ASSIGN(const u16 v, m.u16(bag + bag::kValues.offset + 2 * j));
    OV_TRY(m.set_u16(bag + bag::kValues.offset + 2 * (j - 1), v));
  }
  OV_TRY(m.set_u8(bag + bag::kCodes.offset + last, 0));
  OV_TRY(m.set_u16(bag + bag::kValues.offset + 2 * last, 0));
  OV_TRY(m.put(bag, bag::kCount, static_cast<u16>(last)));
  return value;
}

Status sight(MemoriaJogo& m, u32 record) {
  OV_ASSIGN(const u8 owner, m.get(record, unit::kOwner));
  OV_ASSIGN(const u16 cell, m.get(record, unit::kCell));
  if (owner != kMonsters && owner != kNobody) {
    OV_ASSIGN(const u8 radius, m.get(record, unit::kSightRadius));
    OV_ASSIGN(const u8 bonus, m.get(record, unit::kSightBonus));
    const u32 r = u32{radius} + bonus;
    // Discovery reaches two cells further than sight: radius 5 with bonus 1 discovers to 8 and
    // sees to 6.
    OV_TRY(sight::area(m, cell, r + 2, owner, sight::kDiscover));
    OV_TRY(sight::area(m, cell, r, owner, sight::kAddSight));
  }
  OV_TRY(sight::minimap(m, owner, cell, kMinimapMark));
  return {};
}

Status place_released(MemoriaJogo& m, u16 unit, u16 cell) {
  OV_ASSIGN(const u32 r, unit_address(m, unit));
  // Destination, next cell and current cell are made equal, and the offsets below zeroed, so no
  // part of an earlier walk is left. The cell must be written before sight runs, which reads it
  // back from the record.
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(m.put(r, unit::kNextCell, cell));
  OV_TRY(m.put(r, unit::kCell, cell));
  OV_TRY(spawn::release(m, unit));
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (alive_state(state)) {
    OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Idle)));
    OV_TRY(spawn::release(m, unit));
  }
  OV_TRY(m.put(r, unit::kTargetStructure, 0xFFFF));
  OV_TRY(m.put(r, unit::kTarget, 0xFFFF));
  OV_TRY(m.put(r, unit::kOffsetY, 0));
  OV_TRY(m.put(r, unit::kOffsetX, 0));
  OV_TRY(set_collision(m, unit, cell));
  OV_TRY(m.put(r, unit::kPlaced, 1));
  return sight(m, r);
}

Status release_carried(MemoriaJogo& m, u16 carrier, u32 slot, u16 carried) {
  OV_ASSIGN(const u32 k, unit_address(m, carrier));
  OV_ASSIGN(const u16 carrier_cell, m.get(k, unit::kCell));
  OV_ASSIGN(const u16 place, spell_duplication::find_place(m, carrier_cell, carried));
  // Without a place the unit stays in the bag and the count does not change, which drop_all takes
  // as a failed drop.
  if (place != kNoCell) {
    OV_ASSIGN(const u16 out, remove_index(m, k + unit::kBag.offset, slot));
    OV_ASSIGN(const u32 r, unit_address(m, out));
    OV_ASSIGN(const u8 carrier_state, m.get(k, unit::kState));
    if (alive_state(carrier_state)) {
      OV_TRY(place_released(m, out, place));
    } else {
      // A dying carrier: units marked to go down with it are lost, the others
      // get out with half their hit points (the larger half of an odd number).
      OV_ASSIGN(const u8 flags, m.get(r, unit::kEffects));
      if (core_routines::get_bit(flags, kLostWithCarrier) != 0) {
        OV_ASSIGN(const u8 state, m.get(r, unit::kState));
        if (alive_state(state)) {
          OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Free)));
          OV_TRY(spawn::release(m, out));
        }
      } else {
        OV_ASSIGN(const u16 hp, m.get(r, unit::kHitPoints));
        // Subtracting the rounded-down half keeps the larger one: 7 becomes 4, and a unit with 1
        // hit point keeps it.
        OV_TRY(m.put(r, unit::kHitPoints, static_cast<u16>(hp - hp / 2)));
        OV_TRY(place_released(m, out, place));
      }
    }
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    if (type == kColonist) {
      OV_TRY(ai_messages::unit_message(m, out, kPutDown, 0));
    }
  }
  return abandon_if_empty(m, carrier, k);
}

Result<bool> accepts(const MemoriaJogo& m, u16 cell, u8 code) {
  OV_ASSIGN(const u8 object, object_at(m, cell));
  // A different code is accepted only if it is 0, an empty cell. For the same code the test is for
  // exactly 31, so a full pile must hold that very number to be refused.
  if (object != code) return object == 0;
  OV_ASSIGN(const u8 amount, sack_amount(m, cell));
  return amount != kFullPile;
}

Status deposit(MemoriaJogo& m, u16 cell, u8 kind) {
  const u8 code = static_cast<u8>(kind + kFirstSack);
  u32 retries = 0;
  for (;;) {
    if (cell == kNoCell) return unported("SacDepot without a free cell", kSackDeposit);
    OV_ASSIGN(const u8 object, object_at(m, cell));
    if (object != code) {
      if (object != 0) return {};  // another object swallows the sack
      // The amount is set along with the code, so a count left on the cell by something else is
      // not taken for this pile's.
      OV_TRY(set_sack_amount(m, cell, 1));
      return set_object(m, cell, code);
    }
    OV_ASSIGN(const u8 amount, sack_amount(m, cell));
    // 30 becomes 31 and is stored; at 31 the sum is 32 and the sack has to go elsewhere.
    if (amount + 1 < 32) return set_sack_amount(m, cell, static_cast<u8>(amount + 1));
    // A full pile: the sack goes to a cell around it.
    OV_TRY(set_sack_amount(m, cell, kFullPile));
    // The pile has just been written as exactly 31 so that accepts refuses it. An amount of 40
    // left as it was would be accepted, and the search would return this same cell again and
    // again.
    OV_ASSIGN(const u32 seed, m.u32(mm::kRandomSeed));
    OV_ASSIGN(const Found found, find_info(m, cell, code));
    if (found.cell != kNoCell) {
      cell = found.cell;
      continue;
    }
    // No cell picked: pick again while accepting cells were passed over and the
    // generator moved on; never put the sack on the "no cell" word.
    OV_ASSIGN(const u32 after, m.u32(mm::kRandomSeed));
    // An unmoved seed would give the same draws and the same miss, so trying again only makes
    // sense when it has changed.
    if (!found.missed || after == seed || ++retries >= kRetries) {
      return unported("SacDepot repeated-cell retry continuation", kSackDeposit);
    }
  }
}

Result<bool> drop_one(MemoriaJogo& m, u16 unit, u32 slot) {
  OV_ASSIGN(const u32 r, unit_address(m, unit));
  const u32 bag = r + unit::kBag.offset;
  OV_ASSIGN(const u16 value, m.u16(bag + bag::kValues.offset + 2 * slot));
  OV_ASSIGN(const u8 code, m.u8(bag + bag::kCodes.offset + slot));
  if (code == bags::code::kResource) {
    OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
    // The cell is found before the entry is removed, so a failed search leaves the resource in the
    // bag.
    OV_ASSIGN(const Found found, find_info(m, cell, static_cast<u8>(value + kFirstSack)));
    if (found.cell == kNoCell) return found.missed;
    OV_ASSIGN(const u16 kind, remove_index(m, bag, slot));
    OV_TRY(deposit(m, found.cell, static_cast<u8>(kind)));
    return false;
  }
  if (code == bags::code::kUnit) OV_TRY(release_carried(m, unit, slot, value));
  return false;
}

Status drop_slot(MemoriaJogo& m, u16 unit, u32 slot) {
  // The result of the search is dropped: success here does not mean that the slot was emptied,
  // which only the bag's count shows.
  OV_TRY(drop_one(m, unit, slot));
  return {};
}

Status drop_all(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, unit_address(m, unit));
  const u32 bag = r + unit::kBag.offset;
  u32 retries = 0;
  for (;;) {
    OV_ASSIGN(const u16 n, m.get(bag, bag::kCount));
    if (n == 0) return {};
    OV_ASSIGN(const u32 seed, m.u32(mm::kRandomSeed));
    // Slot 0 is enough, as the later entries move down after each removal.
    OV_ASSIGN(const bool missed, drop_one(m, unit, 0));
    OV_ASSIGN(const u16 after, m.get(bag, bag::kCount));
    if (after != n) {
      // The limit is per entry: a success starts the count of misses afresh.
      retries = 0;
      continue;
    }
    OV_ASSIGN(const u32 seed_after, m.u32(mm::kRandomSeed));
    // Only a missed random pick is worth another try. A held unit with no place, or a code that
    // drop_one does not handle, gives false and is refused at once.
    if (missed && seed_after != seed && ++retries < kRetries) continue;
    return unported("Death cargo no-removal retry continuation", kDeathCargo);
  }
}

Result<u16> find_free(MemoriaJogo& m, u16 cell, u8 code, u16 unit) {
  auto fits = [&](u16 c) -> Result<bool> {
    OV_ASSIGN(const bool ok, accepts(m, c, code));
    if (!ok) return false;
    OV_ASSIGN(const cell_search::Passage p, cell_search::passage(m, unit, c, cell_search::kGround));
    return p.passable;
  };
  OV_ASSIGN(const bool here, fits(cell));
  if (here) return cell;
  const int x = cell & 0xFF;
  const int y = cell >> 8;
  for (int i = 1; i <= static_cast<int>(kRings); ++i) {
    // The draw still moves the generator on, once per ring searched, so taking it out would change
    // the random numbers that follow.
    OV_TRY(core_routines::random(m));  // drawn and not used
    auto candidate = [&](int cx, int cy) -> Result<bool> {
      if (!on_grid(cx, cy)) return false;
      return fits(cell_at(cx, cy));
    };
    OV_ASSIGN(const bool top_left, candidate(x - i, y - i));
    if (top_left) return cell_at(x - i, y - i);
    OV_ASSIGN(const bool top_right, candidate(x + i, y - i));
    if (top_right) return cell_at(x + i, y - i);
    // The top corners are done, so the columns start one row lower and reach the bottom corners at
    // the last k, where the rows are left out. For i = 1 that is 2 + 4 + 2 = 8 cells.
    for (int k = 0; k < 2 * i; ++k) {
      const std::array<std::array<int, 2>, 4> cells = {
          {{x - i, y - i + 1 + k}, {x + i, y - i + 1 + k}, {x - i + 1 + k, y - i}, {x - i + 1 + k, y + i}}};
      const std::size_t n = k < 2 * i - 1 ? 4 : 2;
      for (std::size_t q = 0; q < n; ++q) {
        OV_ASSIGN(const bool ok, candidate(cells[q][0], cells[q][1]));
        if (ok) return cell_at(cells[q][0], cells[q][1]);
      }
    }
  }
  return kNoCell;
}

Result<Found> find_info(MemoriaJogo& m, u16 cell, u8 code) {
  OV_ASSIGN(const bool here, accepts(m, cell, code));
  if (here) return Found{cell, false};
  const int x = cell & 0xFF;
  const int y = cell >> 8;
  Found out;
  for (int g = 1; g <= static_cast<int>(kRings); ++g) {
    OV_ASSIGN(const u32 draw, core_routines::random(m));
    // The pick runs from 0 to 8g - 1 and is matched against accepting cells counted from 1, so 0
    // takes none. On ring 1 with three accepting cells, picks 1 to 3 take one, while 0 and 4 to 7
    // miss and the search goes on to ring 2.
    const u32 pick = draw % (8u * static_cast<u32>(g));
    u32 counted = 0;
    u16 picked = kNoCell;
    OV_ASSIGN(const bool stop, walk_ring(x, y, g, [&](u16 c) -> Result<bool> {
                OV_ASSIGN(const bool ok, accepts(m, c, code));
                if (!ok) return false;
                if (++counted == pick) {
                  picked = c;
                  return true;
                }
                // Stays set through the later rings, so a search that ends with no cell still
                // tells bad luck from a lack of room.
                out.missed = true;
                return false;
              }));
    if (stop) return Found{picked, false};
  }
  return out;
}

Result<u16> find(MemoriaJogo& m, u16 cell, u8 code) {
  OV_ASSIGN(const Found found, find_info(m, cell, code));
  return found.cell;
}

}  // namespace ov_core::cargo
