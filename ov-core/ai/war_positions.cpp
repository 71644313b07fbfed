/*
 * Decides whether trouble at a cell belongs to a battle a player is already fighting, and whether
 * an area holds dangerous enemies. A structure message goes through city_messages::send first; if
 * that ends in a war query, search looks for a war list around the attacker's cell. A hit adds the
 * attacker to that list or is reported as a city position, and a miss posts a defence task to the
 * task solver. danger works apart from this, scanning the map words around a cell.
 */
#include "ai/war_positions.hpp"

#include <algorithm>
#include <array>

#include "ai/city_messages.hpp"
#include "ai/group_behaviour.hpp"
#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "combat/battle.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "state/war_list_record.hpp"

namespace ov_core::war_positions {

namespace {

namespace mm = memory_map;

constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kWarLists = 16;
constexpr u32 kMapSide = 256;
constexpr u8 kNeutral = 200;

// Unit and structure record fields.

// Dangerous structure types: the towers.
constexpr u32 kDangerousStructures = 0xC00;

// Where the stops are reported.

// Map words: 0x4000 to 0x7FFF a unit, bit 15 a structure.
constexpr bool marks_unit(u16 w) { return w >= 0x4000 && w <= 0x7FFF; }
constexpr bool marks_structure(u16 w) { return (w & 0x8000) != 0; }
// The marker bit lies above the mask and the low three bits are dropped: 0x4028 >> 3 is 0x805,
// which leaves unit 5.
constexpr u32 unit_in(u16 w) { return (w >> 3) & 0x7FFu; }
// Ten bits from bit 5 up: 0x8060 >> 5 is 0x403, which leaves structure 3.
constexpr u32 structure_in(u16 w) { return (w >> 5) & 0x3FFu; }

// The square of cells within `radius` of `cell`, clipped to the map.
struct Square {
  // Both ends are inclusive, so loops over the square use <=.
  u32 x0, x1, y0, y1;
};
// Signed 64-bit sums keep the lower edge from wrapping below zero. Cell 0x0203 is column 3, row 2;
// radius 5 gives columns 0 to 8 and rows 0 to 7.
Square square(u32 cell, u32 radius) {
  const i64 cx = cell % kMapSide, cy = (cell / kMapSide) % kMapSide, r = radius;
  const i64 last = kMapSide - 1;
  return {static_cast<u32>(std::max<i64>(cx - r, 0)), static_cast<u32>(std::min<i64>(cx + r, last)),
          static_cast<u32>(std::max<i64>(cy - r, 0)), static_cast<u32>(std::min<i64>(cy + r, last))};
}

Result<bool> dangerous_unit_at(const MemoriaJogo& m, u8 player, u32 cell, u16 w) {
  const u32 u = unit_in(w);
  if (u >= mm::kUnitSlots) return unported("B_TestUniteDanger unit outside the unit table", kDanger);
  OV_ASSIGN(const u32 r, mm::unit_record(m, u));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state == 0 || state == 4) return false;
  OV_ASSIGN(const u16 at, m.get(r, unit::kNextCell));
  // A unit counts only on the cell its record names, so a word that marks it elsewhere is passed
  // over.
  if (at != cell) return false;
  OV_ASSIGN(const bool enemy, battle::enemy_unit(m, static_cast<u16>(u), player));
  if (!enemy) return false;
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  return group_behaviour::dangerous_type(type);
}

Result<bool> dangerous_structure_at(const MemoriaJogo& m, u8 player, u16 w) {
  const u32 s = structure_in(w);
  if (s >= mm::kStructureSlots) return unported("B_TestUniteDanger structure outside the structure table", kDanger);
  OV_ASSIGN(const u32 r, mm::structure_record(s));
  OV_ASSIGN(const u8 status, m.get(r, structure::kStatus));
  OV_ASSIGN(const u8 owner, m.get(r, structure::kOwner));
  if (status == 0 || status == 3 || owner == kNeutral) return false;
  OV_ASSIGN(const bool friends, battle::allied(m, owner, player));
  if (friends) return false;
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  // The size test comes first because shifting a 32-bit value by 32 or more is undefined. The mask
  // 0xC00 has bits 10 and 11 set, so only those two types count.
  return type < 32 && ((kDangerousStructures >> type) & 1u) != 0;
}

// The war decision shared by `send` and `send_with_enemy`.
Status war(MemoriaJogo& m, u32 structure, u32 kind, u32 unit, bool add_enemy) {
  auto heard = city_messages::send(m, structure, kind, unit);
  // A war query arrives as an error but is a question for this function. Success and other errors
  // go back to the caller unchanged.
  if (heard.has_value() || !city_messages::is_war_query(heard.error())) return heard;
  // The city message has checked the structure and the attacker.
  OV_ASSIGN(const u32 record, mm::structure_record(structure));
  OV_ASSIGN(const u8 player, m.get(record, structure::kOwner));
  OV_ASSIGN(const u32 attacker, mm::unit_record(m, unit));
  OV_ASSIGN(const u16 cell, m.get(attacker, unit::kNextCell));
  OV_ASSIGN(const u32 list, search(m, player, cell));
  if (list != kNone) {
    // Without add_enemy the hit is handed back as an error that is_city_position recognises by its
    // address and text, so both must stay the same in the two places.
    if (!add_enemy) return unported(kCityPositionText, kCityPositionAddress);
    OV_TRY(battle::add_enemy(m, player, list, static_cast<u16>(unit)));
    return {};
  }
  // Outside every battle: a task defends the structure.
  OV_TRY(task_solver::post(m, std::array<u32, 8>{player, kDefendStructure, structure, 0, 0, 0, 0, 0}));
  return {};
}

// The structure sits in bits 32 to 47 and the kind in bits 48 to 63: 0x0003000500000000 is
// structure 5, kind 3. The low half is not read.
u32 descriptor_structure(u64 d) { return static_cast<u32>((d >> 32) & 0xFFFF); }
u32 descriptor_kind(u64 d) { return static_cast<u32>((d >> 48) & 0xFFFF); }

}  // namespace

bool is_city_position(const EngineError& e) {
  return e.kind() == EngineError::Kind::UnportedCallee && e.address() == kCityPositionAddress &&
         e.name() == kCityPositionText;
}

// Lists are tried from 0 to 15 and the lowest index that holds the cell wins. A centre of kNone
// marks an unused list.
Result<u32> search(const MemoriaJogo& m, u32 player, u32 cell) {
  for (u32 k = 0; k < kWarLists; ++k) {
    OV_ASSIGN(const u32 list, battle::list_address(player, k));
    OV_ASSIGN(const u32 key, m.get(list, war_list::kCentre));
    if (key == kNone) continue;
    OV_ASSIGN(const u16 radius, m.get(list, war_list::kRadius));
    if (raids::zone_holds(key, radius, cell)) return k;
  }
  return kNone;
}

Result<Registers> search_registers(const MemoriaJogo& m, Registers r) {
  OV_ASSIGN(const u32 found, search(m, r.eax, r.edx));
  // The row of the last list examined: the one found, else the last.
  OV_ASSIGN(const u32 last, battle::list_address(r.eax, found == kNone ? kWarLists - 1 : found));
  OV_ASSIGN(const u32 key, m.get(last, war_list::kCentre));
  r.eax = found;
  // edx receives the map row of that list's centre, for example 5 for centre 0x0512, or kNone for
  // an unused list.
  r.edx = key == kNone ? kNone : key / kMapSide;
  r.esp += 4;
  return r;
}

Result<u32> danger(const MemoriaJogo& m, u32 player, u32 cell, u32 radius) {
  const u8 p = static_cast<u8>(player);
  const Square sq = square(cell, radius);
  // This word holds the address of the map, not map data; each cell then takes two bytes from
  // there.
  OV_ASSIGN(const u32 words, m.u32(mm::kUnitMap));
  // Enemy units first, then the towers.
  for (int pass = 0; pass < 2; ++pass) {
    for (u32 y = sq.y0; y <= sq.y1; ++y) {
      for (u32 x = sq.x0; x <= sq.x1; ++x) {
        const u32 c = x + kMapSide * y;
        OV_ASSIGN(const u16 w, m.u16(words + 2 * c));
        bool found = false;
        if (pass == 0 && marks_unit(w)) {
          OV_ASSIGN(found, dangerous_unit_at(m, p, c, w));
        } else if (pass == 1 && marks_structure(w)) {
          OV_ASSIGN(found, dangerous_structure_at(m, p, w));
        }
        if (found) return 1u;
      }
    }
  }
  return kNone;
}

Status send(MemoriaJogo& m, u32 structure, u32 kind, u32 unit) { return war(m, structure, kind, unit, false); }

Status send_with_enemy(MemoriaJogo& m, u32 structure, u32 kind, u32 unit) {
  return war(m, structure, kind, unit, true);
}

// A descriptor carries no attacker, so unit index 0 is passed on as the attacker.
Status descriptor(MemoriaJogo& m, u64 d) { return send(m, descriptor_structure(d), descriptor_kind(d), 0); }

Status descriptor_with_enemy(MemoriaJogo& m, u64 d) {
  return send_with_enemy(m, descriptor_structure(d), descriptor_kind(d), 0);
}

}  // namespace ov_core::war_positions
