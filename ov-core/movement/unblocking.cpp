#include "movement/unblocking.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

#include <array>

#include "movement/legacy_path.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "units/cell_search.hpp"
#include "units/spawn.hpp"

namespace ov_core::unblocking {

namespace {

constexpr u8 kRestart = 1;
// The movement step's continuation that asks for the way to be freed.
using memory_map::kDisplaceContinuation;

}  // namespace

Result<u16> free_neighbor(MemoriaJogo& memory, u16 cell, u16 unit) {
  if (unit >= memory_map::kUnitSlots)
    return unported("UnblockFreeNeighbor unit outside unit table", kDisplaceContinuation);
  OV_ASSIGN(const u32 r, core_routines::unit(memory, unit));
  OV_ASSIGN(const u8 flying, memory.get(r, unit::kAltitude));
  OV_ASSIGN(const u16 width, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 height, memory.u16(memory_map::kMapHeight));
  // The 3 × 3 block around the cell, moved inside the map at its first row and
  // column; the centre is not a way out.
  const u32 x0 = (cell & 0xFFu) == 0 ? 0u : (cell & 0xFFu) - 1u;
  const u32 y0 = (cell >> 8) == 0 ? 0u : (cell >> 8) - 1u;
  static constexpr std::array<std::array<u32, 2>, 8> kBlock = {
      {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}};
  for (const auto& [dx, dy] : kBlock) {
    const u32 x = x0 + dx;
    const u32 y = y0 + dy;
    // A cell number holds its column and row in one byte each.
    if (x >= width || y >= height || x > 255 || y > 255) continue;
    const u16 candidate = static_cast<u16>(x + 256u * y);
    OV_ASSIGN(const bool free, cell_search::passable_layer(memory, unit, candidate,
                                                           flying != 0 ? cell_search::kAir : cell_search::kGround));
    if (free) return candidate;
  }
  return legacy_path::kNoCell;
}

Result<bool> unblock(MemoriaJogo& memory, u16 a) {
  if (a >= memory_map::kUnitSlots)
    return unported("EnginDebloqueNextCase unit outside unit table", kDisplaceContinuation);
  OV_ASSIGN(const u32 r, core_routines::unit(memory, a));
  // The direction from the unit's cell to its destination.
  OV_ASSIGN(const u16 d, memory.get(r, unit::kCell));
  OV_ASSIGN(const u16 e, memory.get(r, unit::kDestination));
  OV_ASSIGN(const u8 owner, memory.get(r, unit::kOwner));
  u32 f = legacy_path::direction(d, e);
  // Three tries; as the game turns the direction, the third is the first again.
  bool ordered = false;
  for (int i = 0; i < 3; ++i) {
    OV_ASSIGN(const u16 cell, memory.get(r, unit::kCell));
    OV_ASSIGN(const u16 h, legacy_path::neighbor(memory, cell, f));
    if (h != legacy_path::kNoCell) {
      OV_ASSIGN(const u16 m, unit_movement::occupant(memory, h));
      OV_TRY(memory.set_u16(memory_map::kFoundUnit, m));
      if (m != unit_movement::kNoUnit) {
        OV_ASSIGN(const u32 o, core_routines::unit(memory, m));
        OV_ASSIGN(const u8 other_owner, memory.get(o, unit::kOwner));
        OV_ASSIGN(const u16 other_cell, memory.get(o, unit::kCell));
        OV_ASSIGN(const u16 other_destination, memory.get(o, unit::kDestination));
        if (other_owner == owner && other_cell == other_destination) {
          OV_ASSIGN(const u16 w, free_neighbor(memory, h, m));
          OV_TRY(memory.set_u16(memory_map::kFreeCell, w));
          if (w != legacy_path::kNoCell) OV_TRY(spawn::order(memory, m, w));
          ordered = true;
        }
      }
    }
    if (i == 0) {
      f = f < 3 ? f + 14u : f - 2u;
    } else {
      f = ((f + 1u) & 15u) + 1u;
    }
  }
  // Restart the path from a fresh wait.
  OV_TRY(memory.put(r, unit::kTimer, 0));
  OV_TRY(memory.put(r, unit::kPathState, kRestart));
  return ordered;
}

}  // namespace ov_core::unblocking
