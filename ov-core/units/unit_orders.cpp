/*
 * Turns an order for one unit into fields of its record, which the unit's later steps read to act
 * on. The walking orders share a pattern: set the destination, call spawn::release, clear the path
 * state and work step, and set the state that picks the behaviour. The work site is kept beside
 * the destination so that the step can tell which cell the job is for. The send function is the
 * bare walk for callers that already hold the record; resetting an old order and setting the work
 * site are left to them.
 */
#include "units/unit_orders.hpp"

#include <iterator>

#include "services/selection_lists.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::unit_orders {

namespace {

// Where the work cell of a structure lies relative to the cell its builder is
// sent to, by structure type (x + 256 × y); types above 21 have none.
constexpr u16 kBuildCellOffset[] = {
    0x201, 0x300, 0x101, 0x202, 0x100, 0x202, 0x100, 0x300, 0x202, 0x100, 0,
    0,     0x100, 0x200, 0x300, 0x100, 0x100, 0x1,   0x201, 0x100, 0x100, 0x100,
};
// One entry per type, so the single type check in build_order covers both this table and the
// structure records.
static_assert(std::size(kBuildCellOffset) == structure_type::kTypes);

// For these two types the builder goes to the ordered cell itself, and their entries in the table
// above are not read.
constexpr u8 kWall = 9;
constexpr u8 kNoWorkCell = 12;

// Unit types that carry no weapon and take no attack order.
bool unarmed(u8 type) { return type == 5 || type == 6 || type == 7 || type == 9 || type == 10 || type == 13; }

}  // namespace

Status send(MemoriaJogo& m, u32 unit, u32 record, u16 cell, u8 state) {
  OV_TRY(m.put(record, unit::kDestination, cell));
  OV_TRY(spawn::release(m, unit));
  OV_TRY(m.put(record, unit::kPathState, 0));
  OV_TRY(m.put(record, unit::kWorkStep, 0));
  return m.put(record, unit::kState, state);
}

Result<u32> attack(MemoriaJogo& m, u16 unit, u8 kind, u16 target) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u8 st, m.get(r, unit::kState));
  OV_ASSIGN(const u8 old_kind, m.get(r, unit::kTargetKind));
  OV_ASSIGN(const u16 old_target, m.get(r, unit::kTarget));
  // The same attack again changes nothing.
  if (st == to_u8(UnitState::Attacking) && old_kind == kind && old_target == target) return 1u;
  // The reset comes before the checks, so a refused attack (unarmed type, own number, other kind)
  // has still reset the order and answers the record address like an accepted one.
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
  OV_ASSIGN(const u32 r, player::unit(m, unit));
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

// Unlike the other orders here, this one does not call reset_order.
Result<u32> transport_order(MemoriaJogo& m, u16 unit, u16 cell) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Delivering)));
  OV_TRY(m.put(r, unit::kWorkStep, 0));
  OV_TRY(m.put(r, unit::kWorkSite, cell));
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(spawn::release(m, unit));
  OV_TRY(m.put(r, unit::kPathState, 0));
  return r;
}

Result<u32> build_order(MemoriaJogo& m, u16 unit, u8 type, u16 cell) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  // A builder already on a wall takes one more wall cell, up to ten.
  OV_ASSIGN(const u8 st, m.get(r, unit::kState));
  OV_ASSIGN(const u8 building, m.get(r, unit::kBuildType));
  if (st == to_u8(UnitState::Building) && building == kWall) {
    OV_ASSIGN(const u16 n, m.get(r, unit::kQueued));
    // With a full queue the cell is dropped, and the answer is the same as when it is queued.
    if (n >= unit::kQueue.kCount) return r;
    OV_TRY(m.put(r, unit::kQueue, n, cell));
    OV_TRY(m.put(r, unit::kQueued, static_cast<u16>(n + 1)));
    return r;
  }
  // The structure type table has 22 records; a higher type would read past it.
  if (type >= structure_type::kTypes) {
    return unported("SetEnginConstruitBatiment structure type above 21", kBuildSite);
  }
  // Reached only with a valid type, so a refused one leaves the current order as it was.
  OV_TRY(spawn::reset_order(m, unit));
  u16 work = cell;
  if (type != kWall && type != kNoWorkCell) {
    const u32 record = memory_map::kStructureTypes + structure_type::kSize * type;
    OV_ASSIGN(const u16 w, m.get(record, structure_type::kWidth));
    OV_ASSIGN(const u16 h, m.get(record, structure_type::kHeight));
    const u32 across = u32{w} - u32{w} / 2;
    const u32 down = u32{h} - u32{h} / 2;
    // Half sizes round up. For type 0 with a 3 by 3 footprint, across and down are 2: cell + 2 +
    // 512 - 257 - 513 = cell - 256, one row above the ordered cell. The cast wraps the result to
    // 16 bits.
    work = static_cast<u16>(u32{cell} + across + 256u * down - 256u - 1u - kBuildCellOffset[type]);
  }
  OV_TRY(m.put(r, unit::kDestination, work));
  OV_TRY(spawn::release(m, unit));
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_TRY(m.put(r, unit::kWorkStep, 0));
  OV_TRY(m.put(r, unit::kTargetStructure, selection::kNoStructure));
  OV_TRY(m.put(r, unit::kBuildType, type));
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Building)));
  OV_TRY(m.put(r, unit::kWorkSite, work));
  // The trap orders use the same count, and the wall branch above appends at it, so a new wall
  // must start from zero.
  if (type == kWall) OV_TRY(m.put(r, unit::kQueued, 0));
  return r;
}

}  // namespace ov_core::unit_orders
