// What the fighting modules share: calls of legacy routines by name with their
// argument words, projectile launches, unit records taken only inside the unit
// table, and the sound a unit makes where the local player can hear it.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string_view>

#include "ai/ai_turn.hpp"
#include "combat/projectiles.hpp"
#include "economy/economy_routines.hpp"
#include "frame/call_by_name.hpp"
#include "input/player_orders.hpp"
#include "services/requests.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::combat_calls {

using memory::MemoriaJogo;

// A legacy routine by name through the frame's providers.
inline Result<u32> legacy(MemoriaJogo& m, std::string_view name, std::initializer_list<u32> words) {
  return frame::call(m, name, std::span<const u32>(words.begin(), words.size()));
}

// A routine of the economy ("PlayerGetType", "PlayerEstAllie", "MAJSympathie").
inline Result<u32> economy(MemoriaJogo& m, std::string_view name, std::initializer_list<u32> words) {
  return economy::call(m, name, std::span<const u32>(words.begin(), words.size()));
}
// A routine of the computer players ("iagUnitSendMessage").
inline Result<u32> ai(MemoriaJogo& m, std::string_view name, std::initializer_list<u32> words) {
  return ai_turn::call(m, name, std::span<const u32>(words.begin(), words.size()));
}

// "ProjectileInit": type, origin, target, shooter flag, shooter, direction, offset x, offset y, fast flag.
inline Status launch(MemoriaJogo& m, u32 type, u32 origin, u32 target, u32 shooter_flag, u32 shooter, u32 direction,
                     u32 offset_x, u32 offset_y, u32 fast) {
  const std::array<u32, 9> words = {type, origin, target, shooter_flag, shooter, direction, offset_x, offset_y, fast};
  OV_TRY(projectiles::call(m, "ProjectileInit", words));
  return {};
}

// The record of unit `u` when it lies inside the unit table; otherwise the
// refusal `text` at `site` (a unit index of 0xFFFF names no unit).
inline Result<u32> unit_record(const MemoriaJogo& m, u32 u, std::string_view text, u32 site) {
  if (u >= memory_map::kUnitSlots) return unported(text, site);
  return memory_map::unit_record(m, u);
}
// The same for structure `s`.
inline Result<u32> structure_record(u32 s, std::string_view text, u32 site) {
  if (s >= memory_map::kStructureSlots) return unported(text, site);
  return memory_map::structure_record(s);
}

// A sound of unit `u` (record `r`) asked for at `site` when its cell is
// discovered by the local player: the sound mark is cleared and, while the
// unit plays nothing, the request (eax 80, edx `code`, ebx its sound handle)
// goes out at the unit's volume.
Status unit_sound(MemoriaJogo& m, u16 u, u32 r, u32 site, u32 code);

// The unit a hit on `cell` lands on, in one pass over the unit table: among
// the living units on the map that cover the cell for occupation class `cls`
// (1 ground, 2 flying) the first flying one, else the last one; 0xFFFF none.
Result<u16> victim(MemoriaJogo& m, u16 cell, u32 cls);

// Where a human player's worker hit at `cell` runs: `owner`'s nearest cave,
// else its nearest sanctuary; 0xFFFF when it has neither.
Result<u16> shelter(MemoriaJogo& m, u16 cell, u8 owner);

// Raises the attack tally of `attacker` on `victim` (players 0 to 3).
Status tally(MemoriaJogo& m, u32 attacker, u32 victim);

// The approach of one of the layers that attack a structure.
using Approach = Status (*)(MemoriaJogo&, u16);

// A layer called with registers: the unit in eax; esp + 4, the rest as given.
Result<state::Registers> layer_entry(MemoriaJogo& m, const state::Registers& registers, Approach approach);

// A layer's attack-state step: a unit whose target is still valid and that
// is still in the attack state approaches.
Status layer_state1(MemoriaJogo& m, u16 u, u32 r, Approach approach);

}  // namespace ov_core::combat_calls
