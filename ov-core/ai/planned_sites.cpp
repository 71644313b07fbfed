/*
 * Lets a computer player claim and free planned building places, sums the enemy strength around a
 * cell, finds structures that hold colonists or takes a colonist out, and keeps the building
 * counts. The data lives in game memory; nothing is kept here between calls. For both reserving
 * and releasing, ghost_origin turns a centre cell and type into a top-left cell, and implant looks
 * that cell up and writes the owner byte. List forms check their argument count before indexing
 * the span; register forms unpack registers or an argument block and reach the same operations. A
 * negative answer is the value 0xFFFFFFFF, whereas a failed Result gives no answer.
 */
#include "ai/planned_sites.hpp"

#include <algorithm>

#include "ai/ai_setup.hpp"
#include "ai/argument_block.hpp"
#include "combat/battle.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "spells/spell_duplication.hpp"
#include "state/ai_player_records.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/recruitment.hpp"

namespace ov_core::planned_sites {

namespace {

namespace mm = memory_map;
using argument_block::answer;
using argument_block::Block;
using argument_block::need;
using state::Registers;
using Args = std::span<const u32>;

constexpr u32 kFail = 0xFFFFFFFF;
constexpr u16 kNoUnit = 0xFFFF;
constexpr u16 kNoCell = 0xFFFF;
// Owner byte of a site nobody holds; release_ghost writes it in place of a player number.
constexpr u8 kFreeSite = 255;
constexpr u32 kSiteMax = 750;
constexpr u32 kBuildRecords = 4;  // computer players 0 to 3
constexpr u8 kColonist = 9;
constexpr u8 kBagUnits = 1;

// Unit states and fields.
constexpr u8 kDismantled = 3;
constexpr u8 kNobody = 200;

// Legacy sites.
constexpr u32 kEnemyDomainSite = 0x487797;
constexpr u32 kOccupiedTypeSite = 0x4807B9;
constexpr u32 kOccupiedPrioritySite = 0x4807E0;

u8 low8(u32 v) { return static_cast<u8>(v & 0xFF); }
u16 low16(u32 v) { return static_cast<u16>(v & 0xFFFF); }

// The build record field of `type` for `player`: four records of 22 types.
Result<u32> build_field(u32 player, u32 type, u32 offset, std::string_view text, u32 code) {
  if (player >= kBuildRecords || type >= kStructureTypeCount) return unported(text, code);
  // The counters are u16, hence two bytes per type: player 1 and type 3 give the base plus one
  // record, plus the field offset, plus 6.
  return mm::kMissionAiBuild + ai_setup::kBuildSize * player + offset + 2 * type;
}

// The sum is made as an int and cut back to 16 bits, so 65535 plus 1 is stored as 0.
Status add16(MemoriaJogo& m, u32 at, int delta) {
  OV_ASSIGN(const u16 v, m.u16(at));
  return m.set_u16(at, static_cast<u16>(v + delta));
}

// Free and dying units can still have a type and an owner in their record, so searches over units
// test this before they count one.
bool gone(u8 state) { return state == to_u8(UnitState::Free) || state == to_u8(UnitState::Dying); }

// Strength tables hold one u32 per type, so type 9 is read 36 bytes into the table.
Result<u32> type_strength(const MemoriaJogo& m, u32 table, u8 type) { return m.u32(table + 4u * type); }

}  // namespace

// --- Ghost sites ---

Result<Implant> implant(MemoriaJogo& m, u32 player, u32 cell) {
  for (u32 i = 0;; ++i) {
    OV_ASSIGN(const u16 count, m.u16(mm::kGhostCount));
    // Checked before the index is used, so i stays below 750 and neither the cell table nor the
    // owner table is read past its end.
    if (count > kSiteMax) return unported("ImplantePlayerInGhost site count past the table", kReserve);
    // Without a match the index equals the site count, which implant_registers hands back in edx.
    if (i >= count) return Implant{false, i};
    OV_ASSIGN(const u16 at, m.u16(mm::kGhostCells + 2 * i));
    // Entries of 0xFFFF are passed over, so asking for cell 0xFFFF finds nothing. The comparison
    // uses all 32 bits of the wanted cell, so an origin that wrapped below 0 in ghost_origin
    // matches no u16 entry.
    if (at != kNoCell && at == cell) {
      // The former owner is not looked at. That lets the same routine reserve with a player number
      // and release with 255.
      OV_TRY(m.set_u8(mm::kGhostOwners + i, low8(player)));
      return Implant{true, i};
    }
  }
}

Result<u32> ghost_origin(const MemoriaJogo& m, u32 centre, u32 type) {
  if (type >= kStructureTypeCount) {
    return unported("GetCaseOfGhostFromCaseCentrale structure type outside the type table", kReserve);
  }
  const u32 t = mm::kStructureTypes + 52 * type;
  OV_ASSIGN(const u16 width, m.get(t, structure_type::kWidth));
  OV_ASSIGN(const u16 height, m.get(t, structure_type::kHeight));
  // A cell is 256 times the row plus the column. Centre 0x0A14 (row 10, column 20) with width 4
  // and height 3 loses 2 columns and 1 row, giving 0x0912. Halves round down, so an odd size has
  // the centre in its exact middle.
  return centre - width / 2u - 256u * (height / 2u);
}

// The caller gives the centre, but sites are stored by top-left cell, so the type must be the one
// the site was laid out for. A centre whose origin is in no site answers 0xFFFFFFFF and writes
// nothing.
Result<u32> reserve(MemoriaJogo& m, u32 centre, u32 type, u8 player) {
  OV_ASSIGN(const u32 origin, ghost_origin(m, centre, low8(type)));
  OV_ASSIGN(const Implant stamp, implant(m, player, origin));
  return stamp.found ? 1u : kFail;
}

Result<u32> reserve_from_arguments(MemoriaJogo& m, Args a, u8 player) {
  OV_TRY(need(a, 2, "B_ReserveGhostBatiment missing arguments", kReserve));
  return reserve(m, a[0], a[1], player);
}

Result<u32> release_ghost(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 2, "V_LibereGhostBatiment missing arguments", kReleaseGhost));
  OV_ASSIGN(const u32 origin, ghost_origin(m, a[0], low8(a[1])));
  // The Implant is dropped, so the answer is 1 whether or not a site matched; only a failed Result
  // ends the call earlier.
  OV_TRY(implant(m, kFreeSite, origin));
  return 1u;
}

Result<u32> near_ghost(MemoriaJogo& m, Args a, u8 player) {
  OV_TRY(need(a, 1, "I_DonneCaseLibreProcheGhostBatiment missing argument", kNearGhost));
  u16 builder = kNoUnit;
  // The loop condition ends the search at the first live colonist of the player. If there is none,
  // find_place receives 0xFFFF as the unit.
  for (u32 u = 0; u < mm::kUnitSlots && builder == kNoUnit; ++u) {
    OV_ASSIGN(const u32 r, mm::unit_record(m, u));
    OV_ASSIGN(const u8 state, m.get(r, unit::kState));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    if (!gone(state) && type == kColonist && owner == player) builder = static_cast<u16>(u);
  }
  OV_ASSIGN(const u16 cell, spell_duplication::find_place(m, low16(a[0]), builder));
  return u32{cell};
}

// --- Strength of the enemies in a square ---

Result<u32> enemy_zone(MemoriaJogo& m, Args a, u8 player) {
  OV_TRY(need(a, 2, "I_DonneForceEnnemieDansZone missing arguments", kEnemyZone));
  const u32 c = a[0];
  const u32 radius = a[1];
  // The cell must fit in 16 bits, one byte each for row and column. The radius limit keeps the
  // signed sums below small.
  if (c >= 0x10000 || radius >= 256) {
    return unported("iagWarComputeEnnemyStrengthInZone coordinate domain", kEnemyDomainSite);
  }
  // Row and column are signed so that subtracting the radius can go below 0 and be clamped. Cell
  // 0x0503 with radius 4 covers columns 0 to 7 and rows 1 to 9.
  const i32 x = static_cast<i32>(c & 0xFF);
  const i32 y = static_cast<i32>(c >> 8);
  const i32 r = static_cast<i32>(radius);
  OV_ASSIGN(const u32 map, m.u32(mm::kUnitMap));
  u32 sum = 0;
  for (i32 row = std::max(y - r, 0); row <= std::min(y + r, 255); ++row) {
    for (i32 col = std::max(x - r, 0); col <= std::min(x + r, 255); ++col) {
      const u32 k = static_cast<u32>(col + 256 * row);
      OV_ASSIGN(const u16 w, m.u16(map + 2 * k));
      // The top bits of a map word choose its meaning. With 01 it names a unit in bits 3 to 13, so
      // 0x4028 is unit 5; with bit 15 set it names a structure in bits 5 to 14, so 0x8060 is
      // structure 3. Other words add nothing.
      if ((w & 0xC000) == 0x4000) {
        const u16 u = static_cast<u16>((w >> 3) & 0x7FF);
        OV_ASSIGN(const u32 record, mm::unit_record(m, u));
        OV_ASSIGN(const u8 state, m.get(record, unit::kState));
        if (gone(state)) continue;
        OV_ASSIGN(const u16 counted, m.get(record, unit::kNextCell));
        // A unit counts only on the cell its record names, so one that appears on several map
        // cells is added once. If that cell lies outside the square, the unit is not counted.
        if (counted != k) continue;
        OV_ASSIGN(const bool enemy, battle::enemy_unit(m, u, player));
        if (!enemy) continue;
        OV_ASSIGN(const u8 type, m.get(record, unit::kType));
        OV_ASSIGN(const u32 s, type_strength(m, mm::kStrengths, type));
        sum += s;
      } else if ((w & 0x8000) != 0) {
        const u32 s = (w >> 5) & 0x3FF;
        OV_ASSIGN(const u32 record, mm::structure_record(s));
        OV_ASSIGN(const u8 status, m.get(record, structure::kStatus));
        if (status == 0) continue;
        OV_ASSIGN(const u32 reference, core_routines::building_cell(m, s));
        // A structure can cover many cells, and only its reference cell counts, which adds its
        // strength once. One that merely reaches into the square with other cells adds nothing.
        if ((reference & 0xFFFF) != k) continue;
        OV_ASSIGN(const u8 owner, m.get(record, structure::kOwner));
        if (status == kDismantled || owner == kNobody) continue;
        OV_ASSIGN(const u32 allied, economy::allied(m, owner, player));
        // The answer of allied is in the low byte; anything but 0 there leaves the structure out.
        if ((allied & 0xFF) != 0) continue;
        OV_ASSIGN(const u8 type, m.get(record, structure::kType));
        OV_ASSIGN(const u32 st, type_strength(m, mm::kStructureStrengths, type));
        sum += st;
      }
    }
  }
  return sum;
}

// --- Colonists and structures ---

Result<u32> sort_colon(MemoriaJogo& m, u32 structure) {
  OV_ASSIGN(const u16 u, recruitment::retire_colonist(m, low16(structure)));
  // The 16-bit "no unit" value must be widened to 0xFFFFFFFF by hand, since plain widening would
  // give 65535, which reads as a unit number.
  return u == kNoUnit ? kFail : u32{u};
}

Result<u32> sort_colon_from_arguments(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 1, "V_BatimentSortColon missing argument", kSortColon));
  return sort_colon(m, a[0]);
}

// Works in two passes: the first remembers one structure per type that belongs to the player and
// holds enough colonists, the second walks a priority list of types and answers the first type
// that has one.
Result<u32> occupied(MemoriaJogo& m, u32 least, u8 player) {
  std::array<u16, kStructureTypeCount> kept{};
  kept.fill(kNoUnit);
  for (u32 s = 0; s < mm::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 record, mm::structure_record(s));
    OV_ASSIGN(const u8 owner, m.get(record, structure::kOwner));
    if (owner != player) continue;
    OV_ASSIGN(const u32 held, bags::contains(m, record + structure::kBag.offset, kColonist, kBagUnits));
    // The comparison is signed, so a minimum of 0xFFFFFFFF counts as -1 and lets structures
    // without colonists through.
    if (i32{static_cast<u16>(held)} < static_cast<i32>(least)) continue;
    OV_ASSIGN(const u8 type, m.get(record, structure::kType));
    if (type >= kStructureTypeCount) return unported("I_DonneBatimentOccupe native stack type", kOccupiedTypeSite);
    // A later slot replaces an earlier one: if structures 4 and 9 both qualify with type 2, 9 is
    // kept.
    kept[type] = static_cast<u16>(s);
  }
  // The priority table starts with its length, followed by that many u32 types, hence the 4 added
  // to each entry's address.
  OV_ASSIGN(const u32 count, m.u32(mm::kOccupiedPriorities));
  for (u32 i = 0; i < count; ++i) {
    OV_ASSIGN(const u32 type, m.u32(mm::kOccupiedPriorities + 4 + 4 * i));
    if (type >= kStructureTypeCount)
      return unported("I_DonneBatimentOccupe native stack priority", kOccupiedPrioritySite);
    if (kept[type] != kNoUnit) return u32{kept[type]};
  }
  return kFail;
}

Result<u32> occupied_from_arguments(MemoriaJogo& m, Args a, u8 player) {
  OV_TRY(need(a, 1, "I_DonneBatimentOccupe missing argument", kOccupied));
  return occupied(m, a[0], player);
}

Status increment_built(MemoriaJogo& m, u32 player, u32 type) {
  OV_ASSIGN(const u32 built,
            build_field(player, type, ai_build::kBuilt.offset,
                        "V_MiseAJourBatimentConstruit player or type outside the build record", kBuiltUpdate));
  OV_TRY(add16(m, built, 1));
  // No second range check is needed here, because build_field has already refused a player without
  // a record. Unlike the counts per type, this total is a u32.
  const u32 total = mm::kMissionAiBuild + ai_setup::kBuildSize * player + ai_build::kTotalBuilt.offset;
  OV_ASSIGN(const u32 n, m.u32(total));
  return m.set_u32(total, n + 1);
}

Result<u32> built_update(MemoriaJogo& m, Args a, u8 player) {
  OV_TRY(need(a, 1, "V_MiseAJourBatimentConstruit missing type", kBuiltUpdate));
  OV_ASSIGN(const u32 building,
            build_field(player, a[0], ai_build::kUnderConstruction.offset,
                        "V_MiseAJourBatimentConstruit player or type outside the build record", kBuiltUpdate));
  // Moves one structure from under construction to built. build_field has checked player and type
  // by now, so a bad type fails before either count changes.
  OV_TRY(add16(m, building, -1));
  OV_TRY(increment_built(m, player, a[0]));
  return 1u;
}

// --- Register forms ---

namespace {

// An operation on the legacy argument block at eax: its first `count`
// arguments, the player and the task; eax receives the value, esp rises by 4.
template <class Body>
Result<Registers> on_block(MemoriaJogo& m, const Registers& r, u32 count, Body&& body) {
  OV_ASSIGN(const Block b, argument_block::read(m, r.eax));
  // The span is cut to the number of arguments the operation takes, so the count check in the list
  // form passes.
  OV_ASSIGN(const u32 value, body(std::span<const u32>(b.arguments.data(), count), b));
  return answer(r, value);
}

Result<Registers> reserve_registers(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const Block b, argument_block::read(m, r.eax));
  OV_ASSIGN(const u32 value, reserve(m, b.arguments[0], low8(b.arguments[1]), low8(b.player)));
  return answer(r, value);
}

Result<Registers> enemy_zone_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block& b) { return enemy_zone(m, a, low8(b.player)); });
}

Result<Registers> near_ghost_registers(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const Block b, argument_block::read(m, r.eax));
  // The cell is cut to 16 bits and wrapped as a one-element list so that the list form can be
  // reused.
  const std::array<u32, 1> cell = {low16(b.arguments[0])};
  OV_ASSIGN(const u32 value, near_ghost(m, cell, low8(b.player)));
  return answer(r, value);
}

Result<Registers> sort_colon_registers(MemoriaJogo& m, const Registers& r) {
  // Here eax points straight at a u16 structure number, not at an argument block.
  OV_ASSIGN(const u16 s, m.u16(r.eax));
  OV_ASSIGN(const u32 value, sort_colon(m, s));
  return answer(r, value);
}

Result<Registers> occupied_registers(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const Block b, argument_block::read(m, r.eax));
  OV_ASSIGN(const u32 value, occupied(m, b.arguments[0], low8(b.player)));
  return answer(r, value);
}

Result<Registers> built_update_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 1, [&](Args a, const Block& b) { return built_update(m, a, static_cast<u8>(b.player)); });
}

Result<Registers> release_ghost_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block&) { return release_ghost(m, a); });
}

// "ImplantePlayerInGhost": eax the player, edx the cell; eax comes back with
// bit 0 set when a site took the player, edx the site written or the count.
Result<Registers> implant_registers(MemoriaJogo& m, const Registers& given) {
  Registers r = given;
  OV_ASSIGN(const Implant stamp, implant(m, r.eax, r.edx));
  // The low byte holds just the found flag, and the bits above it come from twice the index: a
  // match at index 200 gives 400, or 0x190, and so 0x101. Unlike the block forms, esp stays as
  // given.
  r.eax = ((2u * stamp.index) & ~0xFFu) + (stamp.found ? 1u : 0u);
  r.edx = stamp.index;
  return r;
}

// "GetCaseOfGhostFromCaseCentrale": eax the centre, dl the type; eax comes
// back as the footprint's top-left cell, edx as half the type's width.
Result<Registers> ghost_origin_registers(MemoriaJogo& m, const Registers& given) {
  Registers r = given;
  const u32 type = r.edx & 0xFF;
  OV_ASSIGN(const u32 origin, ghost_origin(m, r.eax, type));
  // ghost_origin has already refused a type outside the table, so this read stays inside it.
  OV_ASSIGN(const u16 width, m.u16(mm::kStructureTypes + 52 * type));
  r.eax = origin;
  r.edx = width / 2u;
  return r;
}

constexpr frame::RegisterRow kRows[] = {
    {"B_ReserveGhostBatiment", reserve_registers},
    {"I_DonneForceEnnemieDansZone", enemy_zone_registers},
    {"I_DonneCaseLibreProcheGhostBatiment", near_ghost_registers},
    {"V_BatimentSortColon", sort_colon_registers},
    {"I_DonneBatimentOccupe", occupied_registers},
    {"V_MiseAJourBatimentConstruit", built_update_registers},
    {"V_LibereGhostBatiment", release_ghost_registers},
    {"ImplantePlayerInGhost", implant_registers},
    {"GetCaseOfGhostFromCaseCentrale", ghost_origin_registers},
};

}  // namespace

// The span views a constant table with static lifetime, so callers may keep it.
std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::planned_sites
