/*
 * Decides whether a selection may go into a structure or a carrier, sends units on their way in,
 * and answers questions about a structure's cells and its room. An order runs from select_enter
 * through set_enter, which picks the cell (a door from entry_cell or the building's centre), to
 * walk_in, which writes destination, target and state into the unit's record. The orders do not
 * call can_enter, so a caller that wants its rules kept has to ask it first. place_free is a
 * separate question, about room and not permission. Structure indices are checked against the
 * table before a record is used.
 */
#include "units/entering.hpp"

#include <algorithm>
#include <vector>

#include "services/core_routines.hpp"
#include "services/selection_lists.hpp"
#include "services/unit_voices.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/selection_list_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/entering_internal.hpp"
#include "units/spawn.hpp"

namespace ov_core::entering {

namespace {

using namespace detail;

constexpr u8 kWorkshop = 14;
constexpr u8 kPlant = 18;  // where type-16 units are made and mended
// This and kEntering are unit states, written by walk_in. The 21 that can_enter compares with a
// structure's type is another numbering.
constexpr u8 kEnteringByDoor = 21;
constexpr u8 kEntering = 13;
constexpr u8 kNoEntryFlag = 0x04;  // unit flags: this unit may not go in

Result<u32> order_structure(u16 s, u32 site) {
  // Structure indices past the table would read the globals that follow it.
  if (s >= memory_map::kStructureSlots) return unported("entry order structure index above 999", site);
  return memory_map::structure_record(s);
}

// The unit walks to `cell` for structure `s`, and when alive takes `state`.
Status walk_in(MemoriaJogo& m, u16 unit, u32 r, u16 s, u16 cell, u8 state) {
  // Destination, path state and target are written for a dead unit too; the living test below
  // holds back the new state and the second release.
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(spawn::release(m, unit));
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_TRY(m.put(r, unit::kTargetStructure, s));
  OV_ASSIGN(const bool living, player::alive(m, unit));
  if (!living) return {};
  OV_TRY(m.put(r, unit::kState, state));
  return spawn::release(m, unit);
}

// The answer of the first unit sent in, by structure and unit type; 0 none.
u32 entry_voice(u8 structure_type, u8 unit_type) {
  switch (as_structure_type(structure_type)) {
    case StructureType::Type1:
    case StructureType::Turret10:
    case StructureType::Type13:
      return 14;
    case StructureType::Sanctuary:
      // A 0 keeps the unit silent: select_enter asks for no voice then. Type 10 is silent here but
      // has an answer of its own, 36, at a trading post.
      return unit_type == 10 ? 0 : 10;
    case StructureType::TradingPost:
      return unit_type == 10 ? 36 : unit_type == 9 ? 25 : 0;
    default:
      return 0;
  }
}

// A living unit of a selection, as the entry test sees it.
struct Selected {
  u8 type = 0;
  // True when the hit points differ from the type's full value in either direction, so a unit
  // above full counts as well.
  bool damaged = false;
  u8 bombs = 0;
};

Result<u16> full_hit_points(const MemoriaJogo& m, u8 type) {
  return m.get(memory_map::unit_type_record(type), unit_type::kFullHitPoints);
}

// The rules of the entry test for the player's own structure of type `y`.
bool own_structure_admits(u8 y, const std::vector<Selected>& units) {
  // none_of and all_of are true over an empty list, so this flag keeps an empty selection from
  // passing the rules below. The hangar does without it and admits any selection.
  const bool any = !units.empty();
  const bool plain =
      any && std::none_of(units.begin(), units.end(), [](const Selected& x) { return is_non_troop(x.type); });
  const bool damaged = std::any_of(units.begin(), units.end(), [](const Selected& x) { return x.damaged; });
  switch (y) {
    case kHangar:
      return true;
    case 2:
      return plain;
    case kHospital:
      // One damaged unit lets the whole plain selection through. place_free later judges each unit
      // by itself and turns away the healthy ones that are not colonists.
      return plain && damaged;
    case kPlant:
      return any && std::all_of(units.begin(), units.end(), [](const Selected& x) { return x.type == 16; });
    case kWorkshop: {
      // Vehicles (type 25 does not count here) that need mending or rearming.
      const bool all = any && std::all_of(units.begin(), units.end(),
                                          [](const Selected& x) { return x.type == 3 || is_machine(x.type); });
      const bool needs =
          std::any_of(units.begin(), units.end(), [](const Selected& x) { return x.damaged || x.bombs != kFullBombs; });
      // Every unit must be a vehicle, but one in need is enough: three whole, fully armed vehicles
      // and a damaged one are admitted together.
      return all && needs;
    }
    default:
      return false;
  }
}

}  // namespace

Result<u32> entry_cell(MemoriaJogo& m, u16 s, u16 unit, u32 site) {
  OV_ASSIGN(const u32 rec, order_structure(s, site));
  OV_ASSIGN(const u8 y, m.get(rec, structure::kType));
  OV_ASSIGN(const u16 origin, m.get(rec, structure::kCell));
  if (y == kHangar) {
    OV_ASSIGN(const u32 r, player::unit(m, unit));
    OV_ASSIGN(const u8 k, m.get(r, unit::kType));
    // A cell is 256 × row + column, so 0x303 is three rows down and three columns right of the
    // origin, and 0x403 one row further. A hangar at 0x0A10 has its doors at 0x0D13 and, for type
    // 3 and machines, 0x0E13.
    return u32{origin} + (is_type3_or_machine(k) ? 0x403u : 0x303u);
  }
  // The upper half is what the legacy register held: that of s × 276.
  if (y == kWorkshop) return (((u32{s} * structure::kSize) & 0xFFFF0000u) | origin) + 0x402u;
  return 0u;
}

Status set_enter(MemoriaJogo& m, u16 unit, u16 s, u32 site) {
  // The structure index is checked before the unit's record is touched, so a refused order leaves
  // the unit as it was.
  OV_ASSIGN(const u32 rec, order_structure(s, site));
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u8 y, m.get(rec, structure::kType));
  OV_ASSIGN(const u8 k, m.get(r, unit::kType));
  OV_ASSIGN(const u8 status, m.get(rec, structure::kStatus));
  // Colonists do not use the hangar's door, and a machine ordered to a workshop that is already
  // taking a unit in does not use the workshop's. Both walk to the building's centre in state 13
  // instead.
  const bool door = (y == kHangar && k != kColonist) || (y == kWorkshop && is_machine(k) && status != kTakingIn);
  if (door) {
    OV_ASSIGN(const u32 e, entry_cell(m, s, unit, site));
    const u16 cell = static_cast<u16>(e);
    OV_TRY(m.put(r, unit::kWorkSite, cell));
    return walk_in(m, unit, r, s, cell, y == kHangar ? kEnteringByDoor : kEntering);
  }
  OV_ASSIGN(const u32 centre, core_routines::building_cell(m, s));
  u16 cell = static_cast<u16>(centre);
  if (y == kPlant && k == 16) {
    cell = static_cast<u16>(cell + 1);
    // The work site is written for doors and for type 16 at its plant; on the other ways in it
    // keeps its former value.
    OV_TRY(m.put(r, unit::kWorkSite, cell));
  }
  return walk_in(m, unit, r, s, cell, kEntering);
}

Status select_enter(MemoriaJogo& m, u8 player, u16 s, u32 site) {
  if (player >= selection::kPlayers) return unported("selection list of a player above 3", site);
  OV_ASSIGN(const u32 rec, order_structure(s, site));
  OV_ASSIGN(const u8 y, m.get(rec, structure::kType));
  const u32 list = memory_map::kSelectionLists + player::kSelectionStride * player;
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  bool first = true;
  // The count is read again before each position; it never reaches past the list.
  for (u32 i = 0;; ++i) {
    OV_ASSIGN(const u16 count, m.get(list, selection_list::kCount));
    if (i >= count || i >= selection::kSelectionCapacity) break;
    OV_ASSIGN(const u16 unit, m.get(list, selection_list::kUnits, i));
    OV_ASSIGN(const bool living, player::alive(m, unit));
    // A dead unit is passed over before the flag below is spent, so the answer falls to the first
    // living one.
    if (!living) continue;
    OV_TRY(set_enter(m, unit, s, site));
    if (!first) continue;
    // Spent even when the player is not the local one or the unit has no voice for this structure;
    // no later unit answers in its place.
    first = false;
    if (player != local) continue;
    OV_ASSIGN(const u32 r, player::unit(m, unit));
    OV_ASSIGN(const u8 k, m.get(r, unit::kType));
    const u32 voice = entry_voice(y, k);
    if (voice != 0) OV_TRY(unit_voices::ask(m, unit, voice, 0));
  }
  return {};
}

Result<bool> can_enter(MemoriaJogo& m, u8 player, u16 target, u8 kind) {
  if (player >= selection::kPlayers) return unported("EnginSelectPeutEntrer player above 3", site::kWalkIn);
  // The living units of the selection; one that may not go in ends the test.
  const u32 list = memory_map::kSelectionLists + player::kSelectionStride * player;
  OV_ASSIGN(const u16 count, m.get(list, selection_list::kCount));
  std::vector<Selected> units;
  for (u32 i = 0; i < count && i < selection::kSelectionCapacity; ++i) {
    OV_ASSIGN(const u16 u, m.get(list, selection_list::kUnits, i));
    OV_ASSIGN(const bool living, player::alive(m, u));
    // Skipped ahead of the flag test, so a dead unit carrying the no-entry flag does not block the
    // others.
    if (!living) continue;
    OV_ASSIGN(const u32 r, player::unit(m, u));
    OV_ASSIGN(const u8 flags, m.get(r, unit::kEffects));
    if ((flags & kNoEntryFlag) != 0) return false;
    Selected x;
    OV_ASSIGN(x.type, m.get(r, unit::kType));
    OV_ASSIGN(const u16 hp, m.get(r, unit::kHitPoints));
    OV_ASSIGN(const u16 full, full_hit_points(m, x.type));
    x.damaged = hp != full;
    OV_ASSIGN(x.bombs, m.get(r, unit::kCharge));
    units.push_back(x);
  }
  const bool any = !units.empty();
  auto all_of_type = [&](u8 t) {
    return any && std::all_of(units.begin(), units.end(), [t](const Selected& x) { return x.type == t; });
  };
  // A carrier unit takes plain units aboard; a balloon (17) no type-8 unit.
  if (kind == 1) {
    OV_ASSIGN(const u32 r,
              unit_record(m, target, "EnginSelectPeutEntrer unit index outside the unit table", site::kWalkIn));
    OV_ASSIGN(const u8 e, m.get(r, unit::kType));
    // Type 16 is a machine but carries nobody. Room aboard is not looked at here; this settles
    // only which types may board.
    const bool carrier = e == 3 || (is_machine(e) && e != 16);
    if (!carrier || !any) return false;
    for (const Selected& x : units) {
      if (is_non_troop(x.type) || (e == 17 && x.type == 8)) return false;
    }
    return true;
  }
  if (kind != 3) return false;
  OV_ASSIGN(const u32 rec, structure_record(target, "EnginSelectPeutEntrer structure index outside the structure table",
                                            site::kWalkIn));
  OV_ASSIGN(const u8 y, m.get(rec, structure::kType));
  OV_ASSIGN(const u8 o, m.get(rec, structure::kOwner));
  // Colonists go into their own and nobody's structures, never a type-9 one.
  if ((o == kNoOwner || o == player) && all_of_type(kColonist)) return y != 9;
  if (o == player) {
    // Without vehicles a type-21 structure of the player's own admits the selection; with one,
    // own_structure_admits refuses it, having no case for 21.
    if (y == 21) {
      const bool vehicles =
          std::any_of(units.begin(), units.end(), [](const Selected& x) { return x.type == 3 || is_machine(x.type); });
      if (!vehicles) return true;
    }
    return own_structure_admits(y, units);
  }
  // Envoys go into another player's trading post.
  return y == 16 && all_of_type(kEnvoy);
}

Result<bool> adjacent(MemoriaJogo& m, u16 s, u16 cell) {
  OV_ASSIGN(const u32 rec,
            structure_record(s, "BatimentAdjacent structure index outside the structure table", site::kWalkIn));
  OV_ASSIGN(const u16 origin, m.get(rec, structure::kCell));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  // A type outside the table has no solid tile.
  if (type >= kStructureTypeCount) return false;
  const u32 size = memory_map::kStructureTypes + structure_type::kSize * type;
  OV_ASSIGN(const u16 width, m.get(size, structure_type::kWidth));
  OV_ASSIGN(const u16 height, m.get(size, structure_type::kHeight));
  // Also protects height - 1 below, which would wrap to a huge row number for a height of 0.
  if (width == 0 || height == 0) return false;
  const i32 x = cell & 0xFF;
  const i32 y = cell >> 8;
  for (i32 dy = -1; dy <= 1; ++dy) {
    for (i32 dx = -1; dx <= 1; ++dx) {
      // Neighbours beyond the map's edge are dropped; otherwise column 256 of one row would be
      // read as column 0 of the next.
      if (x + dx < 0 || x + dx > 255 || y + dy < 0 || y + dy > 255) continue;
      const u32 n = static_cast<u32>((x + dx) + 256 * (y + dy));
      // The offset is unsigned, so a cell before the origin has to be left out before the
      // subtraction.
      if (n < origin) continue;
      // The footprint tiles origin + 256 i + j that fall on n, row by row.
      const u32 offset = n - origin;
      const u32 last_row = std::min<u32>(height - 1u, offset / 256);
      for (u32 i = 0; i <= last_row; ++i) {
        // The column cannot go below 0, as the row stops at offset / 256. With offset 258 and
        // width 4, row 0 gives column 258, outside the footprint, and row 1 gives column 2, which
        // is tile 1 × 4 + 2 = 6.
        const u32 j = offset - 256 * i;
        if (j >= width) continue;
        OV_ASSIGN(const u32 solid, core_routines::collision(m, type, (i * width + j) & 0xFFFFu));
        if ((solid & 0xFF) != 0) return true;
      }
    }
  }
  return false;
}

Result<u32> central_offset(MemoriaJogo& m, u16 s) {
  if (s >= memory_map::kStructureSlots) return unported("GetCaseCentrale structure index", site::kCentralOffset);
  OV_ASSIGN(const u32 rec, memory_map::structure_record(s));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  if (type >= kStructureTypeCount) return unported("GetCaseCentrale structure type", site::kCentralOffset);
  const u32 size = memory_map::kStructureTypes + structure_type::kSize * type;
  OV_ASSIGN(const u16 width, m.get(size, structure_type::kWidth));
  OV_ASSIGN(const u16 height, m.get(size, structure_type::kHeight));
  OV_ASSIGN(const u16 origin, m.get(rec, structure::kCell));
  // Halves round down, so an even side takes the later of its two middle tiles: 4 high and 5 wide
  // at 0x0A10 gives two rows down and two columns right, 0x0C12.
  return u32{origin} + u32{height / 2u} * 256u + u32{width / 2u};
}

Result<Registers> place_free(MemoriaJogo& m, Registers regs) {
  const u16 s = static_cast<u16>(regs.eax);
  const u16 u = static_cast<u16>(regs.ecx);
  OV_ASSIGN(const u32 rec,
            structure_record(s, "PlaceLibre structure index outside the structure table", site::kWalkIn));
  OV_ASSIGN(const u32 r, unit_record(m, u, "PlaceLibre unit index outside the unit table", site::kWalkIn));
  OV_ASSIGN(const u8 y, m.get(rec, structure::kType));
  const u32 bag_at = rec + structure::kBag.offset;
  // The answer in eax and ecx's low bytes; the upper bits as the legacy registers held them.
  auto answer = [&regs](bool place, u32 eax_rest, u32 ecx_rest) {
    // Registers other than eax and ecx go back as they came in. A refusal with unit 0x0123 left in
    // ecx returns 0x0100 there: the low byte is the answer, the rest is carried over.
    const u32 flag = place ? 1u : 0u;
    regs.eax = (eax_rest & 0xFFFFFF00u) | flag;
    regs.ecx = (ecx_rest & 0xFFFFFF00u) | flag;
    return regs;
  };
  if (y == kHospital) {
    OV_ASSIGN(const u8 k, m.get(r, unit::kType));
    OV_ASSIGN(const u16 hp, m.get(r, unit::kHitPoints));
    OV_ASSIGN(const u16 full, full_hit_points(m, k));
    // A healthy unit other than a colonist has nothing to do there.
    if (k != kColonist && hp == full) return answer(false, 0, u);
    // The bag is asked first, with the unit's hit points in edx where the last case passes on the
    // caller's edx. Its yes is not final, since the counts below can still refuse.
    OV_ASSIGN(const Registers room, bags::accepts_registers(m, Registers{.eax = bag_at, .edx = hp, .ecx = 1}));
    if ((room.eax & 0xFF) == 0) return answer(false, room.eax, room.ecx);
    // Healthy colonists attend, every other unit is a patient.
    OV_ASSIGN(const u16 colonist_full, full_hit_points(m, kColonist));
    OV_ASSIGN(const u16 count, m.get(bag_at, bag::kCount));
    u32 attendants = 0;
    u32 patients = 0;
    for (u32 i = 0; i < count && i < bag::kEntries; ++i) {
      OV_ASSIGN(const u8 code, m.u8(bag_at + bag::kCodes.offset + i));
      // Other codes hold values that are not unit indices and must not be looked up as units.
      if (code != kBagUnit) continue;
      OV_ASSIGN(const u16 held, m.u16(bag_at + bag::kValues.offset + 2 * i));
      OV_ASSIGN(const u32 hr, unit_record(m, held, "PlaceLibre unit index outside the unit table", site::kWalkIn));
      OV_ASSIGN(const u8 hk, m.get(hr, unit::kType));
      OV_ASSIGN(const u16 hhp, m.get(hr, unit::kHitPoints));
      // A wounded colonist counts as a patient and takes a bed, in line with the test of the
      // arriving unit below.
      if (hk == kColonist && hhp == colonist_full) {
        ++attendants;
      } else {
        ++patients;
      }
    }
    OV_ASSIGN(const u8 beds, m.u8(memory_map::kHospitalBeds));
    if (k == kColonist && hp == full) {
      OV_ASSIGN(const u8 capacity, m.u8(memory_map::kStructureCapacity + structure_type::kSize * y));
      // Attendants get what the beds leave of the capacity: with capacity 10 and 8 beds, 2 places,
      // so a colonist is let in beside 0 or 1 attendants and refused beside 2.
      const u32 places = static_cast<u8>(capacity - beds);
      return answer(attendants < places, 0, attendants);
    }
    return answer(patients < beds, 0, patients);
  }
  if (y == kHangar) {
    OV_ASSIGN(const u16 count, m.get(bag_at, bag::kCount));
    OV_ASSIGN(const u8 capacity, m.u8(memory_map::kHangarCapacity));
    // The half is rounded down and still counts as room: with capacity 9, a count of 4 passes and
    // 5 does not. stock_unit applies the same limit at the door, so the two have to change
    // together.
    return answer(count <= capacity / 2u, 0, count);
  }
  // For the remaining types the bag alone decides; neither the owner nor the unit's type is
  // considered.
  OV_ASSIGN(const Registers room, bags::accepts_registers(m, Registers{.eax = bag_at, .edx = regs.edx, .ecx = 1}));
  return answer((room.eax & 0xFF) != 0, room.eax, room.ecx);
}

}  // namespace ov_core::entering
