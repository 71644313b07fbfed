#include "units/idle.hpp"

#include <array>

#include "movement/unit_movement.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "units/spawn.hpp"

namespace ov_core::idle {

namespace {

constexpr u32 kState = 2;        // u8
constexpr u32 kWanted = 144;     // u8: direction the unit turns to
constexpr u32 kDirection = 145;  // u8: current facing

}  // namespace

Status idle(MemoriaJogo& memory, u32 unit) {
  const u32 u = unit & 0xFFFFu;
  OV_ASSIGN(const bool living, player::alive(memory, u));
  if (!living) return {};
  OV_ASSIGN(const u32 r, memory_map::unit_record(memory, u));
  OV_TRY(memory.set_u8(r + kState, kResting));
  return spawn::release(memory, u);
}

Status state3(MemoriaJogo& memory, u32 unit) {
  const u32 u = unit & 0xFFFFu;
  OV_ASSIGN(const u32 r, memory_map::unit_record(memory, u));
  OV_ASSIGN(const u8 wanted, memory.u8(r + kWanted));
  OV_ASSIGN(const u8 facing, memory.u8(r + kDirection));
  if (wanted == facing) return idle(memory, u);
  const std::array<u32, 1> words{u};
  OV_TRY(unit_movement::call(memory, "RotateEngin", words));
  return {};
}

Status state6(MemoriaJogo& memory, u32 unit) { return idle(memory, unit); }

}  // namespace ov_core::idle
