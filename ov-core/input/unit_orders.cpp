// Orders of single units and of a player's whole selection.
#include <array>

#include "ai/rule_operations.hpp"
#include "input/player_orders_internal.hpp"
#include "movement/modern_path.hpp"
#include "state/codes.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::player_orders {

using namespace detail;

namespace {

// Where the work cell of a structure lies relative to the cell its builder is
// sent to, by structure type (x + 256 × y); types above 21 have none.
constexpr u16 kBuildCellOffset[] = {
    0x201, 0x300, 0x101, 0x202, 0x100, 0x202, 0x100, 0x300, 0x202, 0x100, 0,
    0,     0x100, 0x200, 0x300, 0x100, 0x100, 0x1,   0x201, 0x100, 0x100, 0x100,
};
static_assert(std::size(kBuildCellOffset) == structure_type::kTypes);

constexpr u8 kWall = 9;
constexpr u8 kNoWorkCell = 12;

// Unit types that carry no weapon and take no attack order.
bool unarmed(u8 type) { return type == 5 || type == 6 || type == 7 || type == 9 || type == 10 || type == 13; }

Result<u32> frame_counter(MemoriaJogo& m) { return m.u32(memory_map::kFrameCounter); }

}  // namespace

Result<u32> attack(MemoriaJogo& m, u16 unit, u8 kind, u16 target) {
  OV_ASSIGN(const u32 r, unit_record(m, unit));
  OV_ASSIGN(const u8 st, m.get(r, unit::kState));
  OV_ASSIGN(const u8 old_kind, m.get(r, unit::kTargetKind));
  OV_ASSIGN(const u16 old_target, m.get(r, unit::kTarget));
  // The same attack again changes nothing.
  if (st == to_u8(UnitState::Attacking) && old_kind == kind && old_target == target) return 1u;
  OV_TRY(spawn::reset_order(m, unit));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (unarmed(type)) return r;
  if (kind == 1) {
    if (target == unit) return r;
    OV_TRY(m.put(r, unit::kAttackPhase, 0));
    OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Attacking)));
  } else if (kind == 3 || kind == 5) {
    OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Attacking)));
    OV_TRY(m.put(r, unit::kAttackPhase, 0));
  } else {
    return r;
  }
  OV_TRY(m.put(r, unit::kTargetKind, kind));
  OV_TRY(m.put(r, unit::kTarget, target));
  return r;
}

Result<u32> harvest_order(MemoriaJogo& m, u16 unit, u16 cell) {
  OV_ASSIGN(const u32 r, unit_record(m, unit));
  OV_TRY(spawn::reset_order(m, unit));
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(spawn::release(m, unit));
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_TRY(m.put(r, unit::kWorkStep, 0));
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Working)));
  OV_TRY(m.put(r, unit::kWorkMode, 0));
  OV_TRY(m.put(r, unit::kWorkSite, cell));
  return r;
}

Result<u32> transport_order(MemoriaJogo& m, u16 unit, u16 cell) {
  OV_ASSIGN(const u32 r, unit_record(m, unit));
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Delivering)));
  OV_TRY(m.put(r, unit::kWorkStep, 0));
  OV_TRY(m.put(r, unit::kWorkSite, cell));
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(spawn::release(m, unit));
  OV_TRY(m.put(r, unit::kPathState, 0));
  return r;
}

Result<u32> build_order(MemoriaJogo& m, u16 unit, u8 type, u16 cell) {
  OV_ASSIGN(const u32 r, unit_record(m, unit));
  // A builder already on a wall takes one more wall cell, up to ten.
  OV_ASSIGN(const u8 st, m.get(r, unit::kState));
  OV_ASSIGN(const u8 building, m.get(r, unit::kBuildType));
  if (st == to_u8(UnitState::Building) && building == kWall) {
    OV_ASSIGN(const u16 n, m.get(r, unit::kQueued));
    if (n >= field::kMaxQueuedCells) return r;
    OV_TRY(m.put(r, unit::kQueue, n, cell));
    OV_TRY(m.put(r, unit::kQueued, static_cast<u16>(n + 1)));
    return r;
  }
  // The structure type table has 22 records; a higher type would read past it.
  if (type >= structure_type::kTypes) {
    return unported("SetEnginConstruitBatiment structure type above 21", site::kBuild);
  }
  OV_TRY(spawn::reset_order(m, unit));
  u16 work = cell;
  if (type != kWall && type != kNoWorkCell) {
    const u32 record = memory_map::kStructureTypes + structure_type::kSize * type;
    OV_ASSIGN(const u16 w, m.get(record, structure_type::kWidth));
    OV_ASSIGN(const u16 h, m.get(record, structure_type::kHeight));
    const u32 across = u32{w} - u32{w} / 2;
    const u32 down = u32{h} - u32{h} / 2;
    work = static_cast<u16>(u32{cell} + across + 256u * down - 256u - 1u - kBuildCellOffset[type]);
  }
  OV_TRY(m.put(r, unit::kDestination, work));
  OV_TRY(spawn::release(m, unit));
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_TRY(m.put(r, unit::kWorkStep, 0));
  OV_TRY(m.put(r, unit::kTargetStructure, kNoStructure));
  OV_TRY(m.put(r, unit::kBuildType, type));
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Building)));
  OV_TRY(m.put(r, unit::kWorkSite, work));
  if (type == kWall) OV_TRY(m.put(r, unit::kQueued, 0));
  return r;
}

Status select_board(MemoriaJogo& m, u8 player, u16 transport) {
  OV_ASSIGN(const std::vector<u16> units, entries(m, player, site::kOrderLog));
  OV_ASSIGN(const u8 local, local_player(m));
  bool answered = false;
  for (const u16 u : units) {
    OV_ASSIGN(const bool living, player::alive(m, u));
    if (!living) continue;
    OV_ASSIGN(const u8 owner, unit_u8(m, u, unit::kOwner));
    if (owner != player) continue;
    OV_TRY(rule_operations::board(m, u, transport));
    OV_ASSIGN(const u8 type, unit_u8(m, u, unit::kType));
    if (answered || type == 9) continue;
    answered = true;
    if (player == local) OV_TRY(ask(m, u, 14, 0));
  }
  return {};
}

namespace {

// The orders that send each unit of a selection to a cell or a target.
enum class SendOrder { Move, Harvest, Transport, Build, Attack };

// The selection loop of the move, harvest, transport, build and attack
// orders: `first` and `second` are the routine's edx and ebx (the cell; the
// structure type or attack kind, then the cell or target).
Status send_selection(MemoriaJogo& m, SendOrder kind, u8 p, u32 first, u32 second, u32 site) {
  u32 voice = 15;
  if (kind == SendOrder::Move) voice = 11;
  if (kind == SendOrder::Build) voice = 17;
  if (kind == SendOrder::Attack) voice = 23;
  const u16 cell = static_cast<u16>(first);
  OV_ASSIGN(const std::vector<u16> units, entries(m, p, site));
  OV_ASSIGN(const u8 local, local_player(m));
  bool voiced = false;
  for (const u16 u : units) {
    OV_ASSIGN(const bool living, player::alive(m, u));
    if (!living) continue;
    OV_ASSIGN(const u32 r, unit_record(m, u));
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    if (kind != SendOrder::Transport && owner != p) continue;
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    switch (kind) {
      case SendOrder::Move: {
        OV_TRY(spawn::order(m, u, cell));
        OV_ASSIGN(const u32 now, frame_counter(m));
        OV_TRY(m.put(r, unit::kOrderFrame, now));
        break;
      }
      case SendOrder::Harvest:
        OV_TRY(harvest_order(m, u, cell));
        break;
      case SendOrder::Transport:
        OV_TRY(transport_order(m, u, cell));
        break;
      case SendOrder::Build:
        // Only builders (type 7) build.
        if (type != 7) continue;
        OV_TRY(build_order(m, u, static_cast<u8>(first), static_cast<u16>(second)));
        break;
      case SendOrder::Attack: {
        OV_ASSIGN(const u32 now, frame_counter(m));
        OV_TRY(m.put(r, unit::kOrderFrame, now));
        OV_TRY(attack(m, u, static_cast<u8>(first), static_cast<u16>(second)));
        break;
      }
    }
    // Machines move without a word; the first other unit answers.
    if (kind == SendOrder::Move && is_machine(type)) continue;
    if (voiced) continue;
    if (p == local) OV_TRY(ask(m, u, voice, 0));
    voiced = true;
  }
  if (kind == SendOrder::Move && (m.rules() & 0x1u) != 0) OV_TRY(modern_path::spread(m, p, cell));
  return {};
}

// The orders that set each unit of a selection working on a cell, or give it
// a depot.
enum class WorkOrder { Mine, PickUp, Depot };

// The selection loop of mining, picking up and the depot: `words` are the
// routine's edx, ebx and ecx.
Status work_selection(MemoriaJogo& m, WorkOrder kind, u8 p, const std::array<u32, 3>& words, u32 site) {
  const bool depot = kind == WorkOrder::Depot;
  const bool mine = kind == WorkOrder::Mine;
  OV_ASSIGN(const std::vector<u16> units, entries(m, p, site));
  OV_ASSIGN(const u8 local, local_player(m));
  bool answered = false;
  for (const u16 u : units) {
    OV_ASSIGN(const bool living, player::alive(m, u));
    if (!living) continue;
    OV_ASSIGN(const u32 r, unit_record(m, u));
    if (depot) {
      // Every unit in the list takes the depot, whoever owns it.
      OV_TRY(m.put(r, unit::kWorkMode, static_cast<u8>(words[0])));
      OV_TRY(m.put(r, unit::kDepot, static_cast<u16>(words[1])));
      OV_TRY(m.put(r, unit::kResourceKind, static_cast<u16>(words[2] & 0xFF)));
      continue;
    }
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    if (owner != p) continue;
    OV_TRY(spawn::reset_order(m, u));
    // A mine is worked from the cell below the one given.
    const u16 c = static_cast<u16>(mine ? words[0] + 256 : words[0]);
    OV_TRY(m.put(r, unit::kDestination, c));
    OV_TRY(spawn::release(m, u));
    OV_TRY(m.put(r, unit::kPathState, 0));
    OV_TRY(m.put(r, unit::kWorkStep, 0));
    OV_TRY(m.put(r, unit::kState, mine ? to_u8(UnitState::Working) : to_u8(UnitState::PickingUp)));
    if (mine) OV_TRY(m.put(r, unit::kWorkMode, 0));
    OV_TRY(m.put(r, unit::kWorkSite, c));
    if (!answered && p == local) OV_TRY(ask(m, u, 15, 0));
    answered = true;
  }
  return {};
}

}  // namespace

Status move_selection(MemoriaJogo& m, u8 player, u16 cell, u32 site) {
  return send_selection(m, SendOrder::Move, player, cell, 0, site);
}

Status harvest_selection(MemoriaJogo& m, u8 player, u16 cell, u32 site) {
  return send_selection(m, SendOrder::Harvest, player, cell, 0, site);
}

Status transport_selection(MemoriaJogo& m, u8 player, u16 cell, u32 site) {
  return send_selection(m, SendOrder::Transport, player, cell, 0, site);
}

Status build_selection(MemoriaJogo& m, u8 player, u8 type, u16 cell, u32 site) {
  return send_selection(m, SendOrder::Build, player, type, cell, site);
}

Status attack_selection(MemoriaJogo& m, u8 player, u8 kind, u16 target, u32 site) {
  return send_selection(m, SendOrder::Attack, player, kind, target, site);
}

Status mine_selection(MemoriaJogo& m, u8 player, u16 cell, u32 site) {
  return work_selection(m, WorkOrder::Mine, player, {cell, 0, 0}, site);
}

Status pick_up_selection(MemoriaJogo& m, u8 player, u16 cell, u32 site) {
  return work_selection(m, WorkOrder::PickUp, player, {cell, 0, 0}, site);
}

Status depot_selection(MemoriaJogo& m, u8 player, u8 kind, u16 target, u8 value, u32 site) {
  return work_selection(m, WorkOrder::Depot, player, {kind, target, value}, site);
}

Result<bool> selection_fits_work(MemoriaJogo& m, u8 player, u8 kind, u32 site) {
  OV_ASSIGN(const std::vector<u16> units, entries(m, player, site));
  if (units.empty() || kind >= 3) return false;
  bool found = false;
  for (const u16 u : units) {
    OV_ASSIGN(const bool living, player::alive(m, u));
    if (!living) continue;
    OV_ASSIGN(const u8 type, unit_u8(m, u, unit::kType));
    const bool fits = kind == 0 ? type == 6 : kind == 1 ? (type == 5 || type == 13) : type == 7;
    if (!fits) return false;
    found = true;
  }
  return found;
}

}  // namespace ov_core::player_orders
