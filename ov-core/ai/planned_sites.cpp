#include "ai/planned_sites.hpp"

#include <algorithm>

#include "ai/ai_setup.hpp"
#include "ai/raids.hpp"
#include "ai/rule_operations_groups.hpp"
#include "ai/task_solver.hpp"
#include "combat/battle.hpp"
#include "economy/economy_routines.hpp"
#include "input/player_orders.hpp"
#include "services/core_routines.hpp"
#include "spells/spell_duplication.hpp"
#include "state/memory_map.hpp"
#include "units/bags.hpp"
#include "units/entering.hpp"
#include "units/harvest.hpp"
#include "units/recruitment.hpp"
#include "units/spawn.hpp"

namespace ov_core::planned_sites {

namespace {

namespace mm = memory_map;
using Args = std::span<const u32>;

constexpr u32 kFail = 0xFFFFFFFF;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u16 kNoUnit = 0xFFFF;
constexpr u16 kNoCell = 0xFFFF;
constexpr u8 kFreeSite = 255;
constexpr u8 kNoType = 255;
constexpr u32 kSiteMax = 750;
constexpr u32 kWalkSteps = 10001;  // a member walk fails on the step that counts this down to 0
constexpr u32 kChainVisits = 10001;
constexpr u32 kLinkBound = 10000;
constexpr u32 kStructureTypes = 22;
constexpr u32 kBuildRecords = 4;  // computer players 0 to 3
constexpr u8 kColonist = 9;
constexpr u8 kBagUnits = 1;
constexpr u32 kColonistList = 10;  // the player's colonist group
constexpr u32 kSpareList = 11;     // takes a released colonist no waiting group wants

// Unit states and fields.
constexpr u8 kEmpty = 0;
constexpr u8 kAttacking = 1;
constexpr u8 kDying = 4;
constexpr u8 kWorking = 5;
constexpr u8 kRepairing = 15;
constexpr u8 kDismantled = 3;
constexpr u8 kNobody = 200;
namespace unit_field {
constexpr u32 kCountedAt = 124;        // u16
constexpr u32 kDestination = 126;      // u16
constexpr u32 kPathState = 136;        // u8
constexpr u32 kOrderFlag = 137;        // u8
constexpr u32 kTargetCell = 178;       // u16
constexpr u32 kOrderWord = 184;        // u16
constexpr u32 kTargetStructure = 192;  // u16
}  // namespace unit_field

// Group jobs.
constexpr u16 kBuilding = 1;
constexpr u16 kRepair = 3;
constexpr u16 kActive = 4;

// Legacy sites.
constexpr u32 kEnemyDomainSite = 0x487797;
constexpr u32 kOccupiedTypeSite = 0x4807B9;
constexpr u32 kOccupiedPrioritySite = 0x4807E0;
constexpr u32 kFindTypeSite = 0x48375A;
constexpr u32 kNotFullSite = 0x4838A7;
constexpr u32 kSetWaitSite = 0x483B06;
constexpr u32 kAssignSite = 0x483919;

u8 low8(u32 v) { return static_cast<u8>(v & 0xFF); }
u16 low16(u32 v) { return static_cast<u16>(v & 0xFFFF); }

Status need(Args a, std::size_t n, std::string_view text, u32 code) {
  if (a.size() < n) return unported(text, code);
  return {};
}

// A group index from the rules: one past the table would reach the per-player
// records behind it.
Result<u32> group_at(u32 group, std::string_view text, u32 code) {
  if (group >= raids::kGroupCount) return unported(text, code);
  return raids::group_record(group);
}

// The head of `player`'s group list `list`.
Result<u32> list_head(u32 player, u32 list, std::string_view text, u32 code) {
  if (player >= raids::kAiPlayers || list >= raids::kKinds) return unported(text, code);
  return raids::chain_head(player, list);
}

Result<u32> waiting_head(u32 player, std::string_view text, u32 code) {
  if (player >= raids::kAiPlayers) return unported(text, code);
  return mm::kAiGroupWaiting + raids::kPlayerRecordSize * player;
}

// The build record field of `type` for `player`: four records of 22 types.
Result<u32> build_field(u32 player, u32 type, u32 offset, std::string_view text, u32 code) {
  if (player >= kBuildRecords || type >= kStructureTypes) return unported(text, code);
  return mm::kMissionAiBuild + ai_setup::kBuildSize * player + offset + 2 * type;
}

Status add16(MemoriaJogo& m, u32 at, int delta) {
  OV_ASSIGN(const u16 v, m.u16(at));
  return m.set_u16(at, static_cast<u16>(v + delta));
}

// Visits the members of `group`; the 10,001st step fails with `text`.
template <class Visit>
Status walk(MemoriaJogo& m, u32 group, std::string_view text, u32 site, Visit&& visit) {
  OV_ASSIGN(u16 u, raids::first_unit(m, group));
  for (u32 left = kWalkSteps; u != kNoUnit;) {
    if (--left == 0) return unported(text, site);
    OV_TRY(visit(u));
    OV_ASSIGN(u, raids::next_unit(m));
  }
  return {};
}

struct Member {
  u32 record;
  u8 state;
};
Result<Member> member(const MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, raids::unit_record(m, u));
  OV_ASSIGN(const u8 state, m.u8(r + mm::kUnitState));
  return Member{r, state};
}

// A miner inside its mine ends the work and comes back onto the map first.
Status leave_mine(MemoriaJogo& m, u16 u, const Member& who) {
  if (who.state != kWorking) return {};
  OV_ASSIGN(const u8 placed, m.u8(who.record + mm::kUnitPlaced));
  if (placed != 0) return {};
  OV_ASSIGN(const u16 cell, m.u16(who.record + mm::kUnitCell));
  Registers r;
  r.eax = cell;
  OV_TRY(harvest::end_work(m, r));
  OV_TRY(spawn::place(m, u));
  return {};
}

bool gone(u8 state) { return state == kEmpty || state == kDying; }

Result<u32> type_strength(const MemoriaJogo& m, u32 table, u8 type) { return m.u32(table + 4u * type); }

// --- Register forms ---

Registers answer(Registers r, u32 value) {
  r.eax = value;
  r.esp += 4;
  return r;
}

Result<u32> block_u32(const MemoriaJogo& m, u32 at, u32 offset) {
  if (at > 0xFFFFFFFFu - offset - 3) return fail(EngineError::address_overflow());
  return m.u32(at + offset);
}

}  // namespace

Result<Block> read_block(const MemoriaJogo& m, u32 at) {
  Block b;
  for (u32 i = 0; i < b.arguments.size(); ++i) {
    OV_ASSIGN(b.arguments[i], block_u32(m, at, 4 * i));
  }
  OV_ASSIGN(b.player, block_u32(m, at, 28));
  OV_ASSIGN(b.task, block_u32(m, at, 32));
  return b;
}

// --- Ghost sites ---

Result<Implant> implant(MemoriaJogo& m, u32 player, u32 cell) {
  for (u32 i = 0;; ++i) {
    OV_ASSIGN(const u16 count, m.u16(mm::kGhostCount));
    if (count > kSiteMax) return unported("ImplantePlayerInGhost site count past the table", kReserve);
    if (i >= count) return Implant{false, i};
    OV_ASSIGN(const u16 at, m.u16(mm::kGhostCells + 2 * i));
    if (at != kNoCell && at == cell) {
      OV_TRY(m.set_u8(mm::kGhostOwners + i, low8(player)));
      return Implant{true, i};
    }
  }
}

Result<u32> ghost_origin(const MemoriaJogo& m, u32 centre, u32 type) {
  if (type >= kStructureTypes) {
    return unported("GetCaseOfGhostFromCaseCentrale structure type outside the type table", kReserve);
  }
  const u32 t = mm::kStructureTypes + 52 * type;
  OV_ASSIGN(const u16 width, m.u16(t));
  OV_ASSIGN(const u16 height, m.u16(t + 2));
  return centre - width / 2u - 256u * (height / 2u);
}

Result<u32> reserve(MemoriaJogo& m, u32 centre, u32 type, u8 player) {
  OV_ASSIGN(const u32 origin, ghost_origin(m, centre, low8(type)));
  OV_ASSIGN(const Implant stamp, implant(m, player, origin));
  return stamp.found ? 1u : kFail;
}

Result<u32> from_arguments(MemoriaJogo& m, Args a, u8 player) {
  OV_TRY(need(a, 2, "B_ReserveGhostBatiment missing arguments", kReserve));
  return reserve(m, a[0], a[1], player);
}

Result<u32> release_ghost(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 2, "V_LibereGhostBatiment missing arguments", kReleaseGhost));
  OV_ASSIGN(const u32 origin, ghost_origin(m, a[0], low8(a[1])));
  OV_TRY(implant(m, kFreeSite, origin));
  return 1u;
}

Result<u32> near_ghost(MemoriaJogo& m, Args a, u8 player) {
  OV_TRY(need(a, 1, "I_DonneCaseLibreProcheGhostBatiment missing argument", kNearGhost));
  u16 builder = kNoUnit;
  for (u32 u = 0; u < mm::kUnitSlots && builder == kNoUnit; ++u) {
    OV_ASSIGN(const u32 r, mm::unit_record(m, u));
    OV_ASSIGN(const u8 state, m.u8(r + mm::kUnitState));
    OV_ASSIGN(const u8 type, m.u8(r + mm::kUnitType));
    OV_ASSIGN(const u8 owner, m.u8(r + mm::kUnitOwner));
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
  if (c >= 0x10000 || radius >= 256) {
    return unported("iagWarComputeEnnemyStrengthInZone coordinate domain", kEnemyDomainSite);
  }
  const i32 x = static_cast<i32>(c & 0xFF);
  const i32 y = static_cast<i32>(c >> 8);
  const i32 r = static_cast<i32>(radius);
  OV_ASSIGN(const u32 map, m.u32(mm::kUnitMap));
  u32 sum = 0;
  for (i32 row = std::max(y - r, 0); row <= std::min(y + r, 255); ++row) {
    for (i32 col = std::max(x - r, 0); col <= std::min(x + r, 255); ++col) {
      const u32 k = static_cast<u32>(col + 256 * row);
      OV_ASSIGN(const u16 w, m.u16(map + 2 * k));
      if ((w & 0xC000) == 0x4000) {
        const u16 u = static_cast<u16>((w >> 3) & 0x7FF);
        OV_ASSIGN(const u32 record, mm::unit_record(m, u));
        OV_ASSIGN(const u8 state, m.u8(record + mm::kUnitState));
        if (gone(state)) continue;
        OV_ASSIGN(const u16 counted, m.u16(record + unit_field::kCountedAt));
        if (counted != k) continue;
        OV_ASSIGN(const bool enemy, battle::enemy_unit(m, u, player));
        if (!enemy) continue;
        OV_ASSIGN(const u8 type, m.u8(record + mm::kUnitType));
        OV_ASSIGN(const u32 s, type_strength(m, mm::kStrengths, type));
        sum += s;
      } else if ((w & 0x8000) != 0) {
        const u32 s = (w >> 5) & 0x3FF;
        OV_ASSIGN(const u32 record, mm::structure_record(s));
        OV_ASSIGN(const u8 status, m.u8(record + mm::kStructureStatus));
        if (status == 0) continue;
        OV_ASSIGN(const u32 reference, core_routines::building_cell(m, s));
        if ((reference & 0xFFFF) != k) continue;
        OV_ASSIGN(const u8 owner, m.u8(record + mm::kStructureOwner));
        if (status == kDismantled || owner == kNobody) continue;
        OV_ASSIGN(const u32 allied, economy::allied(m, owner, player));
        if ((allied & 0xFF) != 0) continue;
        OV_ASSIGN(const u8 type, m.u8(record + mm::kStructureType));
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
  return u == kNoUnit ? kFail : u32{u};
}

Result<u32> sort_colon_from_arguments(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 1, "V_BatimentSortColon missing argument", kSortColon));
  return sort_colon(m, a[0]);
}

Result<u32> occupied(MemoriaJogo& m, u32 least, u8 player) {
  std::array<u16, kStructureTypes> kept{};
  kept.fill(kNoUnit);
  for (u32 s = 0; s < mm::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 record, mm::structure_record(s));
    OV_ASSIGN(const u8 owner, m.u8(record + mm::kStructureOwner));
    if (owner != player) continue;
    OV_ASSIGN(const u32 held, bags::contains(m, record + mm::kStructureBag, kColonist, kBagUnits));
    if (i32{static_cast<u16>(held)} < static_cast<i32>(least)) continue;
    OV_ASSIGN(const u8 type, m.u8(record + mm::kStructureType));
    if (type >= kStructureTypes) return unported("I_DonneBatimentOccupe native stack type", kOccupiedTypeSite);
    kept[type] = static_cast<u16>(s);
  }
  OV_ASSIGN(const u32 count, m.u32(mm::kOccupiedPriorities));
  for (u32 i = 0; i < count; ++i) {
    OV_ASSIGN(const u32 type, m.u32(mm::kOccupiedPriorities + 4 + 4 * i));
    if (type >= kStructureTypes) return unported("I_DonneBatimentOccupe native stack priority", kOccupiedPrioritySite);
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
            build_field(player, type, ai_setup::kBuilt,
                        "V_MiseAJourBatimentConstruit player or type outside the build record", kBuiltUpdate));
  OV_TRY(add16(m, built, 1));
  const u32 total = mm::kMissionAiBuild + ai_setup::kBuildSize * player + ai_setup::kTotalBuilt;
  OV_ASSIGN(const u32 n, m.u32(total));
  return m.set_u32(total, n + 1);
}

Result<u32> built_update(MemoriaJogo& m, Args a, u8 player) {
  OV_TRY(need(a, 1, "V_MiseAJourBatimentConstruit missing type", kBuiltUpdate));
  OV_ASSIGN(const u32 building,
            build_field(player, a[0], ai_setup::kUnderConstruction,
                        "V_MiseAJourBatimentConstruit player or type outside the build record", kBuiltUpdate));
  OV_TRY(add16(m, building, -1));
  OV_TRY(increment_built(m, player, a[0]));
  return 1u;
}

// --- Orders to the members of a group ---

Result<u32> construct(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 3, "V_ConstruireBatiment missing arguments", kConstruct));
  OV_ASSIGN(const u32 g, group_at(a[2], "V_ConstruireBatiment group outside the table", kConstruct));
  const auto visit = [&](u16 u) -> Status {
    OV_ASSIGN(const Member who, member(m, u));
    if (gone(who.state)) return {};
    OV_TRY(leave_mine(m, u, who));
    OV_TRY(player_orders::build_order(m, u, low8(a[0]), low16(a[1])));
    return {};
  };
  OV_TRY(walk(m, a[2], "V_ConstruireBatiment nonprogress group", 0x481CF1, visit));
  OV_TRY(m.set_u16(g + raids::kGroupActivity, kBuilding));
  return 1u;
}

Result<u32> repair_group(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 2, "V_ReparerBatiment missing arguments", kRepairGroup));
  OV_ASSIGN(const u32 g, group_at(a[1], "V_ReparerBatiment group outside the table", kRepairGroup));
  const u16 structure = low16(a[0]);
  const auto visit = [&](u16 u) -> Status {
    OV_ASSIGN(const Member who, member(m, u));
    if (gone(who.state)) return {};
    OV_TRY(leave_mine(m, u, who));
    OV_TRY(spawn::reset_order(m, u));
    OV_ASSIGN(const u32 c, core_routines::building_cell(m, structure));
    OV_TRY(m.set_u16(who.record + unit_field::kDestination, low16(c)));
    OV_TRY(spawn::release(m, u));
    OV_TRY(m.set_u8(who.record + unit_field::kPathState, 0));
    OV_TRY(m.set_u8(who.record + unit_field::kOrderFlag, 0));
    OV_TRY(m.set_u8(who.record + mm::kUnitState, kRepairing));
    OV_TRY(m.set_u16(who.record + unit_field::kTargetStructure, structure));
    return m.set_u16(who.record + unit_field::kTargetCell, low16(c));
  };
  OV_TRY(walk(m, a[1], "V_ReparerBatiment nonprogress group", 0x481D8C, visit));
  OV_TRY(m.set_u16(g + raids::kGroupActivity, kRepair));
  return 1u;
}

Result<u32> activate_group(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 2, "V_ActiveBatiment missing arguments", kActivateGroup));
  OV_ASSIGN(const u32 g, group_at(a[1], "V_ActiveBatiment group outside the table", kActivateGroup));
  OV_TRY(walk(m, a[1], "V_ActiveBatiment nonprogress group", 0x481E5E,
              [&](u16 u) { return entering::set_enter(m, u, low16(a[0]), kActivateGroup); }));
  OV_TRY(m.set_u16(g + raids::kGroupActivity, kActive));
  return 1u;
}

Result<u32> move_group(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 2, "V_DeplaceGroupe missing arguments", kMoveGroup));
  OV_TRY(group_at(a[0], "V_DeplaceGroupe group outside the table", kMoveGroup));
  const auto visit = [&](u16 u) -> Status {
    OV_ASSIGN(const Member who, member(m, u));
    if (gone(who.state)) return {};
    if (who.state == kAttacking) {
      OV_ASSIGN(const u16 order, m.u16(who.record + unit_field::kOrderWord));
      if (order != kNoUnit) return {};
    }
    OV_TRY(spawn::order(m, u, a[1]));
    return {};
  };
  OV_TRY(walk(m, a[0], "V_DeplaceGroupe nonprogress group", 0x481F58, visit));
  return 1u;
}

Result<u32> find_group_kind(MemoriaJogo& m, Args a) {
  OV_TRY(need(a, 2, "I_AiJeUniteDansGroupe missing arguments", kFindGroupKind));
  OV_ASSIGN(const u32 g, group_at(a[0], "I_AiJeUniteDansGroupe group outside the table", kFindGroupKind));
  OV_ASSIGN(u16 u, m.u16(g + raids::kGroupFirst));
  for (u32 visits = 0; u != kNoUnit; ++visits) {
    if (visits >= kChainVisits) return unported("iagUnitFindTypeIntoGroup nonprogress list", kFindTypeSite);
    OV_ASSIGN(const u32 r, raids::unit_record(m, u));
    OV_ASSIGN(const u8 type, m.u8(r + mm::kUnitType));
    if (type == a[1]) return u32{u};
    OV_ASSIGN(u, m.u16(r + raids::kUnitNextMember));
  }
  return kFail;
}

Result<u32> not_full(MemoriaJogo& m, Args a, u8 player) {
  OV_TRY(need(a, 1, "I_DonneGroupeNonComplet missing argument", kNotFull));
  OV_ASSIGN(const u32 head,
            list_head(player, a[0], "I_DonneGroupeNonComplet group list outside the records", kNotFull));
  OV_ASSIGN(u32 group, m.u32(head));
  for (u32 visits = 0; group != kNone; ++visits) {
    if (visits >= kChainVisits) return unported("iagUnitFindGroupNotFull nonprogress list", kNotFullSite);
    OV_ASSIGN(const u32 g, group_at(group, "I_DonneGroupeNonComplet group outside the table", kNotFull));
    OV_ASSIGN(const u16 members, m.u16(g + raids::kGroupMembers));
    OV_ASSIGN(const u16 wanted, m.u16(g + raids::kGroupCapacity));
    if (members < wanted) return group;
    OV_ASSIGN(group, m.u32(g + raids::kGroupNext));
  }
  return kFail;
}

// --- Waiting ---

Result<u32> wait_message(MemoriaJogo& m, Args a, u32 task) {
  OV_TRY(need(a, 2, "I_AttenteMessageGroupe missing arguments", kWaitMessage));
  OV_ASSIGN(const u32 g, group_at(a[0], "I_AttenteMessageGroupe group outside the table", kWaitMessage));
  OV_TRY(m.set_u32(g + raids::kGroupMessages, a[1]));
  OV_TRY(m.set_u32(g + raids::kGroupTask, task));
  OV_TRY(task_solver::sleep(m, task, 0));
  return 1u;
}

Result<u32> wait_dispatcher(MemoriaJogo& m, Args a, u8 player, u32 task) {
  OV_TRY(need(a, 2, "V_AttendreDispatcher missing arguments", kWaitDispatcher));
  const u32 group = a[0];
  OV_ASSIGN(const u32 g, group_at(group, "V_AttendreDispatcher group outside the table", kWaitDispatcher));
  OV_ASSIGN(const u32 moved, rule_operations::transfer_unit(m, player, group, a[1]));
  if ((moved & 0xFFFF) != kNoUnit) return 1u;
  // At the tail of the player's waiting list, even when it is there already.
  OV_ASSIGN(u32 link, waiting_head(player, "V_AttendreDispatcher player outside the records", kWaitDispatcher));
  for (u32 links = 0;; ++links) {
    OV_ASSIGN(const u32 at, m.u32(link));
    if (at == kNone) break;
    if (links >= kLinkBound) return unported("iagUnitSetWait nonprogress waiting list", kSetWaitSite);
    OV_ASSIGN(const u32 next, group_at(at, "iagUnitSetWait group outside the table", kSetWaitSite));
    link = next + raids::kGroupWaiting;
  }
  OV_TRY(m.set_u32(link, group));
  OV_TRY(m.set_u32(g + raids::kGroupWaiting, kNone));
  OV_TRY(m.set_u8(g + raids::kGroupWanted, low8(a[1])));
  OV_TRY(m.set_u32(g + raids::kGroupTask, task));
  if (task != kNone) OV_TRY(task_solver::sleep(m, task, 0));
  return 1u;
}

Status assign_released(MemoriaJogo& m, u16 unit, u32 fallback) {
  OV_ASSIGN(const u32 r, raids::unit_record(m, unit));
  OV_ASSIGN(const u8 type, m.u8(r + mm::kUnitType));
  OV_ASSIGN(const u8 owner, m.u8(r + mm::kUnitOwner));
  OV_ASSIGN(u32 link, waiting_head(owner, "iagUnitAffecteGroupe player outside the records", kAssignSite));
  OV_ASSIGN(u32 group, m.u32(link));
  for (u32 visits = 0; group != kNone; ++visits) {
    if (visits >= kLinkBound) return unported("iagUnitAffecteGroupe nonprogress waiting list", kAssignSite);
    OV_ASSIGN(const u32 g, group_at(group, "iagUnitAffecteGroupe group outside the table", kAssignSite));
    OV_ASSIGN(const u8 wanted, m.u8(g + raids::kGroupWanted));
    if (wanted == type) {
      OV_TRY(raids::add_unit(m, group, unit));
      OV_ASSIGN(const u32 waiting, m.u32(g + raids::kGroupTask));
      if (waiting != kNone) OV_TRY(task_solver::wake(m, waiting, 1));
      OV_ASSIGN(const u32 next, m.u32(g + raids::kGroupWaiting));
      OV_TRY(m.set_u32(link, next));
      return m.set_u8(g + raids::kGroupWanted, kNoType);
    }
    link = g + raids::kGroupWaiting;
    OV_ASSIGN(group, m.u32(link));
  }
  // No fallback group: the unit stays in none.
  if (fallback == kNone) return {};
  OV_TRY(group_at(fallback, "iagUnitAffecteGroupe group outside the table", kAssignSite));
  OV_TRY(raids::add_unit(m, fallback, unit));
  return {};
}

Status released_colonist(MemoriaJogo& m, u16 unit) {
  OV_ASSIGN(const u32 r, raids::unit_record(m, unit));
  OV_ASSIGN(const u8 owner, m.u8(r + mm::kUnitOwner));
  OV_ASSIGN(const u32 colonists,
            list_head(owner, kColonistList, "iagUnitAffecteGroupe group list outside the records", kAssignSite));
  OV_ASSIGN(const u32 spare,
            list_head(owner, kSpareList, "iagUnitAffecteGroupe group list outside the records", kAssignSite));
  OV_ASSIGN(const u32 from, m.u32(colonists));
  if (from != kNone) {
    OV_TRY(group_at(from, "iagUnitAffecteGroupe group outside the table", kAssignSite));
    OV_TRY(raids::remove_unit(m, from, unit));
  }
  OV_ASSIGN(const u32 fallback, m.u32(spare));
  return assign_released(m, unit, fallback);
}

// --- Register forms ---

namespace {

// An operation on the legacy argument block at eax: its first `count`
// arguments, the player and the task; eax receives the value, esp rises by 4.
template <class Body>
Result<Registers> on_block(MemoriaJogo& m, Registers r, u32 count, Body&& body) {
  OV_ASSIGN(const Block b, read_block(m, r.eax));
  OV_ASSIGN(const u32 value, body(std::span<const u32>(b.arguments.data(), count), b));
  return answer(r, value);
}

Result<Registers> reserve_registers(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const Block b, read_block(m, r.eax));
  OV_ASSIGN(const u32 value, reserve(m, b.arguments[0], low8(b.arguments[1]), low8(b.player)));
  return answer(r, value);
}

Result<Registers> enemy_zone_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block& b) { return enemy_zone(m, a, low8(b.player)); });
}

Result<Registers> near_ghost_registers(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const Block b, read_block(m, r.eax));
  const std::array<u32, 1> cell = {low16(b.arguments[0])};
  OV_ASSIGN(const u32 value, near_ghost(m, cell, low8(b.player)));
  return answer(r, value);
}

Result<Registers> sort_colon_registers(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const u16 s, m.u16(r.eax));
  OV_ASSIGN(const u32 value, sort_colon(m, s));
  return answer(r, value);
}

Result<Registers> occupied_registers(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const Block b, read_block(m, r.eax));
  OV_ASSIGN(const u32 value, occupied(m, b.arguments[0], low8(b.player)));
  return answer(r, value);
}

Result<Registers> built_update_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 1, [&](Args a, const Block& b) { return built_update(m, a, static_cast<u8>(b.player)); });
}

Result<Registers> repair_group_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block&) { return repair_group(m, a); });
}

Result<Registers> release_ghost_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block&) { return release_ghost(m, a); });
}

Result<Registers> activate_group_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block&) { return activate_group(m, a); });
}

Result<Registers> construct_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 3, [&](Args a, const Block&) { return construct(m, a); });
}

Result<Registers> wait_message_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block& b) { return wait_message(m, a, b.task); });
}

Result<Registers> not_full_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 1, [&](Args a, const Block& b) { return not_full(m, a, low8(b.player)); });
}

Result<Registers> wait_dispatcher_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block& b) { return wait_dispatcher(m, a, low8(b.player), b.task); });
}

Result<Registers> find_group_kind_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block&) { return find_group_kind(m, a); });
}

Result<Registers> move_group_registers(MemoriaJogo& m, const Registers& r) {
  return on_block(m, r, 2, [&](Args a, const Block&) { return move_group(m, a); });
}

// "ImplantePlayerInGhost": eax the player, edx the cell; eax comes back with
// bit 0 set when a site took the player, edx the site written or the count.
Result<Registers> implant_registers(MemoriaJogo& m, const Registers& given) {
  Registers r = given;
  OV_ASSIGN(const Implant stamp, implant(m, r.eax, r.edx));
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
    {"V_ReparerBatiment", repair_group_registers},
    {"V_LibereGhostBatiment", release_ghost_registers},
    {"V_ActiveBatiment", activate_group_registers},
    {"V_ConstruireBatiment", construct_registers},
    {"I_AttenteMessageGroupe", wait_message_registers},
    {"I_DonneGroupeNonComplet", not_full_registers},
    {"V_AttendreDispatcher", wait_dispatcher_registers},
    {"I_AiJeUniteDansGroupe", find_group_kind_registers},
    {"V_DeplaceGroupe", move_group_registers},
    {"ImplantePlayerInGhost", implant_registers},
    {"GetCaseOfGhostFromCaseCentrale", ghost_origin_registers},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::planned_sites
