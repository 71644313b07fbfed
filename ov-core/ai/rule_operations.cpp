/*
 * Holds two independent helpers for unit orders: a fixed lookup from unit type to structure type
 * that reads no game memory, and a boarding order written field by field into the unit's record.
 */
#include "ai/rule_operations.hpp"

#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::rule_operations {

namespace {}  // namespace

// Types 0 to 17 and 25 have an entry; any other, such as 18, gives no value, which callers must
// test for.
std::optional<u8> unit_building_type(u8 u) {
  switch (u) {
    case 0:
    case 1:
    case 2:
    case 8:
      return 1;
    case 3:
    case 25:
      return 13;
    case 4:
      return 15;
    case 5:
    case 6:
    case 7:
      return 2;
    case 9:
      return 4;
    case 10:
      return 16;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return 5;
    case 16:
    case 17:
      return 18;
    default:
      return std::nullopt;
  }
}

Status board(MemoriaJogo& m, u16 unit, u16 transport) {
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u32 t, player::unit(m, transport));
  // This cell is a snapshot; kTarget, written last, keeps the transport's number.
  OV_ASSIGN(const u16 at, m.get(t, unit::kCell));
  OV_TRY(m.put(r, unit::kDestination, at));
  OV_TRY(spawn::release(m, unit));
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_TRY(m.put(r, unit::kTargetStructure, 0xFFFF));
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::GoingInside)));
  return m.put(r, unit::kTarget, transport);
}

}  // namespace ov_core::rule_operations
