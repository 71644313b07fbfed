// What a computer player's unit does for its AI when its group's behaviour
// answers a message: a seen enemy opens or joins a battle, a detection of a
// harmless unit is ignored, a fight ends with the unit standing where it is,
// and a hungry unit walks to one of its player's caves or is fed in place.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::group_behaviour {

using memory::MemoriaJogo;

// Radius of the war list a battle opens where no zone covers the enemy.
inline constexpr u32 kBattleRadius = 5;
// The square searched around the enemy for a structure to defend.
inline constexpr u32 kNearbyRadius = 5;
// State of a unit on its way to eat.
// Largest squared distance to a cave a hungry unit walks.
inline constexpr i32 kCaveReach = 1023;

// Own unit `unit` met `enemy`: the enemy joins the war list whose zone holds
// it (its task woken when newly listed), else a task defends the player's
// structure near it, else a war list opens at its cell and a task of problem
// kind `kind` is posted.
Status battle(MemoriaJogo& memory, u32 unit, u32 enemy, u32 kind);

// The first structure of `player` or of the neutral owner within 5 cells of
// `cell` (rows, then columns); 0xFFFF when none.
Result<u16> nearby_structure(const MemoriaJogo& memory, u32 player, u32 cell);

// Wakes the task waiting on war list `list` of `player` with -1.
Status group_message(MemoriaJogo& memory, u32 player, u32 list);

// The battle chain's detection of `other` by `unit`, for dangerous unit types
// only; and the same for structure `structure`.
Status filtered_detection(MemoriaJogo& memory, u32 unit, u32 other);
Status structure_detection(MemoriaJogo& memory, u32 unit, u32 structure);

// The unit's fight is over: it stays on its cell without a target.
Status ended(MemoriaJogo& memory, u32 unit);

// A hungry unit: the fatigue state, then, unless already on its way to eat,
// its player's nearest cave within reach (the lowest slot among equals), or a
// meal where it stands.
Status hunger(MemoriaJogo& memory, u32 unit);

// Whether units of `type` count as dangerous to a computer player.
bool dangerous_type(u8 type);

}  // namespace ov_core::group_behaviour
