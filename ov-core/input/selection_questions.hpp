// The yes-or-no questions the input code and the computer players ask about a
// player's selection and about structures: may the selection attack this,
// unload into that, enter this structure; is that structure an enemy's, may it
// be sold. All of them only read the memory image.
#pragma once

#include <string_view>
#include <vector>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::player_input::pages {

using memory::MemoriaJogo;

// Where the questions report an unknown name, a structure index past the
// table and a player without a selection list.
inline constexpr u32 kQuestionSite = 0x472355;
// Players 0 to 3 have a selection list; the memory after the fourth holds
// other globals.
inline constexpr u32 kSelectionPlayers = 4;
// Entries a 512-byte selection list holds after its count word.
inline constexpr u32 kSelectionCapacity = 255;

// The question of the legacy name `name` with its arguments, for the routine
// fixture: 1 or 0 in the low byte, or the structure index of
// "ChercheIndiceBatiment". A name not answered here fails with
// UnportedCallee "unported input selection leaf".
Result<u32> leaf(MemoriaJogo& memory, std::string_view name, u32 a, u32 b, u32 c);

// --- About structures --------------------------------------------------------------------
// "BatimentEstDepot": whether structure `s` (low 16 bits) is a depot (types 3 and 4).
Result<bool> is_depot(MemoriaJogo& memory, u32 s);
// "BatimentEstNeutre": whether structure `s` belongs to nobody.
Result<bool> is_neutral(MemoriaJogo& memory, u32 s);
// "BatimentEstEnnemi": whether structure `s` has an owner who is not `player`'s ally.
Result<bool> is_enemy(MemoriaJogo& memory, u32 s, u32 player);
// "BatimentPeutSeVendre": whether structure `s` may be sold.
Result<bool> may_sell(MemoriaJogo& memory, u32 s);

// --- About a player's selection --------------------------------------------------------------
// "EnginSelectEstBlesse": whether a living selected unit has lost health.
Result<bool> any_wounded(MemoriaJogo& memory, u32 player);
// "EnginSelectContientMiroir": whether a living selected unit carries a mirror.
Result<bool> carries_mirror(MemoriaJogo& memory, u32 player);
// "EnginSelectPeutDeposer": whether the selection may deliver to structure `s`.
Result<bool> can_deposit(MemoriaJogo& memory, u32 player, u32 s);
// "EnginSelectPeutAttaquer": whether the selection may attack target `target`
// of `kind` (1 a unit, 3 a structure, 5 a cell).
Result<bool> can_attack(MemoriaJogo& memory, u32 player, u32 kind, u32 target);
// "EnginSelectPeuventTransporter": whether every living selected unit carries.
Result<bool> can_transport(MemoriaJogo& memory, u32 player);

// Whether the player's selection may enter structure `s`.
Result<bool> enter_structure(MemoriaJogo& memory, u32 player, u32 s);

// At least one living unit in the player's selection, all of type `type`.
Result<bool> all_type(MemoriaJogo& memory, u32 player, u32 type);
// "EnginSelectEstTroupe": at least one living unit in the player's selection
// and none of them a non-troop (types 3, 11 to 17, 25).
Result<bool> all_troops(MemoriaJogo& memory, u32 player);
// "EnginSelectEstEngin": at least one living unit in the player's selection,
// all of them machines (types 11 to 17).
Result<bool> all_machines(MemoriaJogo& memory, u32 player);
// Whether structure `s` is finished.
Result<bool> built(MemoriaJogo& memory, u32 s);
// "PlayerEstAllie": whether player `a` counts player `b` as an ally (a player
// is its own ally).
Result<bool> ally(MemoriaJogo& memory, u32 a, u32 b);

}  // namespace ov_core::player_input::pages
