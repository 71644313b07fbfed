// Spells on the human player's side: the casting mode on the map, the spell
// buttons of a caster's page and of the spell school's page, the caster's
// action icon, the cast and learn orders of an order slot, a caster's spell
// attack step, and a spell-only pass over an order slot. A spell caster is a
// unit of type 4; spells 1 to 3 are cast at a unit, spells 0 and 4 at a cell.
#pragma once

#include <array>
#include <optional>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spell_orders {

using memory::MemoriaJogo;

inline constexpr u8 kCaster = 4;
inline constexpr u8 kSpellAttack = 24;  // the unit state of a caster at its spell

// The legacy address of unit `index`'s record (its low 16 bits count).
Result<u32> record(const MemoriaJogo& memory, u32 index);

// The mana a cast of `spell` costs.
Result<u8> cost(MemoriaJogo& memory, u8 spell);

// One frame of the casting mode with the pointer on `cell`: the player's
// first selected caster, with mana enough for the chosen spell, may cast it
// at the unit under the pointer (spells 1 to 3, each with the units it may
// touch) or at the cell (spells 0 and 4); a click gives the cast order. Too
// little mana ends the mode.
Status input_cast(MemoriaJogo& memory, u8 player, u16 cell);

// What a spell button shows: its text record, and the two words the panel
// keeps beside it.
struct ButtonText {
  u32 text = 0;
  u16 word = 0xFFFF;
  u8 byte = 0;
};

// One frame of the button of `spell`: on the spell school's page when the
// player has a structure selected, else on the caster's page, where a click
// chooses the spell when the first selected unit has the mana for it. The
// caster's page shows the resource costs `costs` (in the first three cost
// words) when its caller gives them, none otherwise, and the mana cost in the
// fourth word.
Result<ButtonText> input_panel(MemoriaJogo& memory, u8 player, u8 spell, std::optional<std::array<u16, 3>> costs);

// The school's page (structure `s`): its three costs and, on a click the
// player's stock covers, the order to learn `spell`. A structure of type 20
// instead arms its nova with `spell` when the nova is ready, centring the
// view on the structure.
Status school_panel(MemoriaJogo& memory, u8 player, u8 spell, u16 s);

// Action icon `icon` of caster `unit` shows `spell`, enabled while the caster
// has the mana for it; a change asks for the icons to be redrawn.
Status caster_icon(MemoriaJogo& memory, u16 unit, u8 spell, u8 icon);

// The cast order of a slot: the first living caster of the player's own in
// its selection, in list order, casts `spell` at `target` (`kind` 1 a unit,
// 5 a cell).
Status cast_by_selection(MemoriaJogo& memory, u8 player, u8 spell, u8 kind, u16 target);

// One caster ordered to cast: its order is dropped and the spell noted; a
// unit spell at itself, or a target of another kind, goes no further.
Status order_cast(MemoriaJogo& memory, u16 unit, u8 spell, u8 kind, u16 target);

// "InitApprentissage": the player's selected structure starts learning
// `spell`, paid in the first two of its costs. A structure already learning
// takes no second order. With no structure selected the order is refused.
Status start_learning(MemoriaJogo& memory, u8 player, u8 spell);

// The spell attack state (unit state 24): the target is checked, then the
// caster closes in and casts while it still stands at its spell.
Status spell_attack_state(MemoriaJogo& memory, u16 unit, u32 record);

// A pass over the player's order slot that carries out only cast orders;
// any other order with a handler is refused at that handler. The slot is
// cleared.
Status process(MemoriaJogo& memory, u8 player);

}  // namespace ov_core::spell_orders
