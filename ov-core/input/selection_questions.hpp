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

// Where an unknown name is reported.
inline constexpr u32 kLeafSite = 0x472355;
// Players 0 to 3 have a selection list; the memory after the fourth holds
// other globals.
inline constexpr u32 kSelectionPlayers = 4;
// Entries a 512-byte selection list holds after its count word.
inline constexpr u32 kSelectionCapacity = 255;

// The question `name` with its arguments: 1 or 0 in the low byte, or the
// structure index of "ChercheIndiceBatiment". A name not answered here fails
// with UnportedCallee "unported input selection leaf".
Result<u32> leaf(MemoriaJogo& memory, std::string_view name, u32 a, u32 b, u32 c);

// "ChercheIndiceBatiment": the structure the unit map shows on the cell (low
// half), 0xFFFF when none.
Result<u32> structure_index_at(const MemoriaJogo& memory, u32 cell);

// Whether the player's selection may enter structure `s`.
Result<bool> enter_structure(MemoriaJogo& memory, u32 player, u32 s);

// At least one living unit in the player's selection, all of type `type`.
Result<bool> all_type(MemoriaJogo& memory, u32 player, u32 type);
// At least one living unit in the player's selection and none of them a
// non-troop (types 3, 11 to 17, 25).
Result<bool> all_troops(MemoriaJogo& memory, u32 player);
// At least one living unit in the player's selection, all of them machines
// (types 11 to 17).
Result<bool> all_machines(MemoriaJogo& memory, u32 player);
// Whether structure `s` is finished.
Result<bool> built(MemoriaJogo& memory, u32 s);
// Whether player `a` counts player `b` as an ally (a player is its own ally).
Result<bool> ally(MemoriaJogo& memory, u32 a, u32 b);

// The living units of the player's selection list, in list order. The count
// word is bounded by the list's 255 entries; a player above 3 has no list and
// fails with UnportedCallee at `site`.
Result<std::vector<u16>> living_selection(MemoriaJogo& memory, u32 player, u32 site);

}  // namespace ov_core::player_input::pages
