/*
 * Gives one work order to a whole group by writing the members' unit records. issue() and
 * shuttle() cut the first two arguments to 16 bits, pass the third to search_walks::members as the
 * group, and run a callback on each unit that first skips states the order must not disturb. Both
 * callbacks finish in tie_to, which binds the unit to the structure it works for.
 */
#include "ai/resource_orders.hpp"

#include "ai/search_walks.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"
#include "units/unit_orders.hpp"

namespace ov_core::resource_orders {

namespace {

namespace mm = memory_map;

constexpr u32 kWalkBound = 10000;

constexpr u8 kGroupWork = 2;

u16 low16(u32 v) { return static_cast<u16>(v & 0xFFFFu); }

Status tie_to(MemoriaJogo& m, u32 r, u16 structure, u16 kind) {
  OV_TRY(m.put(r, unit::kWorkMode, kGroupWork));
  OV_TRY(m.put(r, unit::kDepot, structure));
  return m.put(r, unit::kResourceKind, kind);
}

}  // namespace

Result<u32> issue(MemoriaJogo& m, std::span<const u32> a, bool mine) {
  const u32 op = mine ? kMine : kHarvest;
  // Arguments 0 to 2 are read below, so a shorter list fails before any unit is changed.
  if (a.size() <= 2) return unported("resource group order missing arguments", op);
  const u16 cell = low16(a[0]);
  const u16 structure = low16(a[1]);
  const Status walked =
      search_walks::members(m, a[2], kWalkBound, "resource order nonprogress group", op, [&](u16 u) -> Status {
        OV_ASSIGN(const u32 r, mm::unit_record(m, u));
        OV_ASSIGN(const u8 state, m.get(r, unit::kState));
        // Units already working keep their job here, whereas shuttle() redirects them too.
        if (state == to_u8(UnitState::Free) || state == to_u8(UnitState::Dying) || state == to_u8(UnitState::Working))
          return {};
        if (!mine) {
          OV_TRY(unit_orders::harvest_order(m, u, cell));
        } else {
          // The miners stand on the row below the mine's top-left cell.
          const u16 below = static_cast<u16>(cell + 256);
          OV_TRY(spawn::reset_order(m, u));
          OV_TRY(m.put(r, unit::kDestination, below));
          OV_TRY(spawn::release(m, u));
          OV_TRY(m.put(r, unit::kPathState, 0));
          OV_TRY(m.put(r, unit::kWorkStep, 0));
          OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Working)));
          OV_TRY(m.put(r, unit::kWorkMode, 0));
          OV_TRY(m.put(r, unit::kWorkSite, below));
        }
        // This must follow the mine branch, because tie_to replaces the kWorkMode of 0 written
        // there with the group mode.
        return tie_to(m, r, structure, mine ? 2 : 1);
      });
  OV_TRY(walked);
  return 1u;
}

Result<u32> shuttle(MemoriaJogo& m, std::span<const u32> a) {
  if (a.size() <= 2) return unported("shuttle group order missing arguments", kShuttle);
  const u16 depot = low16(a[0]);
  const u16 structure = low16(a[1]);
  const Status walked =
      search_walks::members(m, a[2], kWalkBound, "shuttle order nonprogress group", kShuttle, [&](u16 u) -> Status {
        OV_ASSIGN(const u32 r, mm::unit_record(m, u));
        OV_ASSIGN(const u8 state, m.get(r, unit::kState));
        if (state == to_u8(UnitState::Free) || state == to_u8(UnitState::Dying)) return {};
        OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Unloading)));
        OV_TRY(m.put(r, unit::kWorkStep, 0));
        OV_ASSIGN(const u32 c, core_routines::building_cell(m, depot));
        OV_TRY(m.put(r, unit::kWorkSite, low16(c)));
        // The two structures stay apart: this one receives the load, while tie_to stores the other
        // in kDepot.
        OV_TRY(m.put(r, unit::kTargetStructure, depot));
        OV_TRY(m.put(r, unit::kDestination, low16(c)));
        OV_TRY(spawn::release(m, u));
        OV_TRY(m.put(r, unit::kPathState, 0));
        return tie_to(m, r, structure, 1);
      });
  OV_TRY(walked);
  return 1u;
}

}  // namespace ov_core::resource_orders
