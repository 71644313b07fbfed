// Unit movement: the step that walks a unit towards its destination (directly,
// or along a route from the path finder when blocked), its advance inside and
// across cells, its turning, and the cell occupation marks that follow it. It is
// also the routine provider of the movement names, between the core and spawn providers.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::unit_movement {

using memory::MemoriaJogo;

constexpr u16 kNoCell = 0xFFFF;
constexpr u16 kNoUnit = 0xFFFF;

namespace addr {

// Legacy routines named by the refusals of this module.
constexpr u32 kNextCaseOrientation = 0x4490FD;
constexpr u32 kNextCaseAnimation = 0x449039;
constexpr u32 kPassageType = 0x448B9F;
constexpr u32 kDiscoverySound = 0x4490F8;
constexpr u32 kBalloonSound = 0x447D72;
}  // namespace addr

// Path state byte values of the movement step.
namespace path_state {
constexpr u8 kDirect = 0;
constexpr u8 kReset = 1;
constexpr u8 kRequest = 3;
constexpr u8 kAnswering = 4;
constexpr u8 kRoute = 5;
constexpr u8 kWaiting = 6;
}  // namespace path_state

constexpr u8 kWaitSteps = 20;
constexpr u8 kCellProgress = 32;

using Slots = std::array<u16, 4>;
constexpr Slots kEmptySlots = {kNoUnit, kNoUnit, kNoUnit, kNoUnit};

struct Passage {
  bool passable = false;
  Slots slots = kEmptySlots;  // units crushed when a heavy vehicle takes the cell
};

// Runs the routine `name` as a call that comes in at the movement provider:
// unknown names go on to the path provider, then the spawn provider. A list
// shorter than the routine reads is a programming error (fatal).
Result<u32> call(MemoriaJogo& memory, std::string_view name, std::span<const u32> args);
// The movement routines by name, for the routine registry.
frame::ProviderTable routines();

// "DeplaceEngin": one movement step.
Result<u32> displace(MemoriaJogo& memory, u16 unit);
// "CalculNextCase": picks the next cell when standing on one, turns and advances.
Result<u32> next_case(MemoriaJogo& memory, u16 unit);
// "EnginNextCase": the next cell towards the destination; true when one was taken.
Result<bool> choose_direct(MemoriaJogo& memory, u16 unit);
// "EnginNextCaseChemin": the next cell of the unit's route; true when taken.
Result<bool> choose_route(MemoriaJogo& memory, u16 unit);
// Takes `cell` as the unit's next cell, moving in direction `d`.
Status register_step(MemoriaJogo& memory, u16 unit, u16 cell, u8 d, const Slots& crushed, bool reset_wait);
// "RotateEngin": one turn step of the facing towards the movement direction.
Status rotate(MemoriaJogo& memory, u16 unit);
// "ChercheIndiceEngin": the unit standing on the cell, 0xFFFF when none.
Result<u16> occupant(const MemoriaJogo& memory, u16 cell);
// "CalculDirection": the direction from a to b, 0 for equal cells.
u8 direction(u16 a, u16 b) noexcept;
// "Distance2d": the squared distance of the low 16 bits, in 32-bit arithmetic.
u32 distance2d(u32 x1, u32 y1, u32 x2, u32 y2) noexcept;

// "AvanceEngin": one step inside the cell; true when the unit entered its next cell.
Result<bool> advance(MemoriaJogo& memory, u16 unit, u8 reduction);
// "EnginPeutPasser": whether the unit may enter the cell, and whom it would crush.
Result<Passage> passage(const MemoriaJogo& memory, u16 unit, u16 cell);
// Whether the unit covers the cell for the collision class (1 ground, 2 air).
Result<bool> occupies(const MemoriaJogo& memory, u16 unit, u16 cell, u8 collision);
// Whether a unit of `type` on `cell`, entering `next`, covers cell `x` with
// its footprint at either.
bool covers(u8 type, u16 cell, u16 next, u16 x) noexcept;
// False when covers() is false for a unit of any type at `cell` entering
// `next`: every footprint offset is 0, 1, 256 or 257.
constexpr bool may_cover(u16 cell, u16 next, u16 x) noexcept {
  constexpr u16 kOutsideFootprints = 0xFEFE;
  return (static_cast<u16>(cell - x) & kOutsideFootprints) == 0 ||
         (static_cast<u16>(next - x) & kOutsideFootprints) == 0;
}
// Sets or clears the unit's marks in the collision and unit maps on the cell.
Status occupy(MemoriaJogo& memory, u16 unit, u16 cell, bool set);
// Whether the facing is close enough to the movement direction to advance.
Result<bool> can_advance(const MemoriaJogo& memory, u32 record);
// The walking animation (balloons fly instead).
Status animation(MemoriaJogo& memory, u16 unit);
// The flight of a balloon (type 17).
Status balloon_animation(MemoriaJogo& memory, u16 unit);

// Cell offsets subtracted from the unit's cell to cover its footprint.
std::span<const u16> footprint(u8 type) noexcept;

}  // namespace ov_core::unit_movement
