/*
 * Gives a unit the order to board a transport by writing the order's fields straight into its
 * record. The transport's cell is copied once, so the destination written here does not follow a
 * transport that moves later.
 */
#include "ai/ai_rules.hpp"

#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "units/frame_spawn.hpp"

namespace ov_core::ai_rules {

namespace {

namespace field {
constexpr u32 kDestination = 126;      // u16
constexpr u32 kPathState = 136;        // u8
constexpr u32 kTransport = 184;        // u16
constexpr u32 kTargetStructure = 192;  // u16
}  // namespace field

}  // namespace

Status board(MemoriaJogo& m, u16 unit, u16 transport) {
  // Both records are looked up before the first write, so a failed lookup leaves the unit's
  // present order alone.
  OV_ASSIGN(const u32 r, player::unit(m, unit));
  OV_ASSIGN(const u32 t, player::unit(m, transport));
  OV_ASSIGN(const u16 at, m.u16(t + memory_map::kUnitCell));
  OV_TRY(m.set_u16(r + field::kDestination, at));
  OV_TRY(frame_spawn::release(m, unit));
  OV_TRY(m.set_u8(r + field::kPathState, 0));
  OV_TRY(m.set_u16(r + field::kTargetStructure, 0xFFFF));
  OV_TRY(m.set_u8(r + memory_map::kUnitState, kBoardingState));
  return m.set_u16(r + field::kTransport, transport);
}

}  // namespace ov_core::ai_rules
