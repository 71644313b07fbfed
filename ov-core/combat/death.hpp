// The end of a unit's life: the dying state with its animation and the body
// left 330 steps on the map, machines that leave at once and drop their sacks,
// conjured units that vanish, the killer's credit and the experience levels
// with their bonuses.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::death {

using memory::MemoriaJogo;

inline constexpr u16 kBodySteps = 330;

// "SetDyingEngin": the unit starts dying (a conjured one vanishes at once).
Status start_dying(MemoriaJogo& memory, u16 unit);
// The step of a dying unit (unit state 4): the death animation, and after
// `kBodySteps` steps the slot is freed; a machine leaves at once.
Status dying_step(MemoriaJogo& memory, u16 unit);
// The fatal hit on `target` by `attacker`: the killer's credit, death and the
// sympathy of the victim's owner toward `killer` (its low byte); `position`
// is where a type-1 victim leaves its remains; `by_unit` when a unit killed.
Status lethal(MemoriaJogo& memory, u16 target, u16 attacker, u32 killer, u16 position, bool by_unit);
// "EnginSetLevelExperience": experience level 0..4 and its bonus.
Status level(MemoriaJogo& memory, u16 unit, u32 level);
// Lets go of the legacy path finder's request when the unit holds it.
Status clear_hover(MemoriaJogo& memory, u16 unit);
// Clears the unit's marks in the collision maps at its cell and home cell.
Status reset_collision(MemoriaJogo& memory, u16 unit, u32 record);
// Takes the unit out of its player's selection ("DeselectionEngin").
Status deselect(MemoriaJogo& memory, u16 unit);

}  // namespace ov_core::death
