// Orders of a player's whole selection.
#include <array>

#include "ai/rule_operations.hpp"
#include "input/player_orders_internal.hpp"
#include "movement/modern_path.hpp"
#include "state/codes.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"
#include "units/unit_orders.hpp"

namespace ov_core::player_orders {

using namespace detail;

namespace {

Result<u32> frame_counter(MemoriaJogo& m) { return m.u32(memory_map::kFrameCounter); }

}  // namespace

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
