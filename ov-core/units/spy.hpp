// Spies and the special orders of a selection: selected spies sent to steal a
// research or a resource from another player's structure, a thief's walk and
// its attempt once it touches the structure, the selection sent to rest, and
// the selected structure's nova fired at a cell.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::spy {

using memory::MemoriaJogo;

// The thief's step (unit state 23), where its refusals are reported.
inline constexpr u32 kWalkAndSteal = 0x455FE2;

// Every living unit of player `player`'s selection it owns goes to steal
// from structure `s`: a research (`action` 3) or resource `action` mod 3.
// The first of them answers when the player is at this machine.
Status send_to_steal(MemoriaJogo& memory, u8 player, u16 s, u8 action);

// The thief's step (unit state 23): off when its target went neutral, is
// being dismantled or became its own player's; a step towards the structure
// while it does not touch it; once it touches it, the attempt. A caught thief
// costs its player 5 points of theft chance; a successful one halves it and
// brings a level of research, or half of the victim's spare resource into the
// player's first store (with no store nothing changes hands). Either way the
// thief is used up, and a local thief's player is told (501, 502).
Status walk_and_steal(MemoriaJogo& memory, u16 unit);

// Every living unit of the player's selection it owns whose type tires goes
// to rest; `site` is where a missing rest routine is reported.
Status fatigue_select(MemoriaJogo& memory, u8 player, u32 site);

// The thief's attempt at the structure it touches (its target): caught, or
// it steals what it was sent for; either way it is used up.
Status steal(MemoriaJogo& memory, u16 unit);

// The player's selected structure, with its nova ready, fires it at `cell`.
Status launch_nova(MemoriaJogo& memory, u8 player, u16 cell);

// Posts message `number` to the message box.
Status message(MemoriaJogo& memory, u16 number);

// Centres the view on `cell`, kept inside the map.
Status recentre(MemoriaJogo& memory, u16 cell);

// The thief is used up: it leaves what it held and its slot is freed.
Status spent(MemoriaJogo& memory, u16 unit);

// The player's lowest structure of type 3, or 0xFFFF.
Result<u16> find_structure(MemoriaJogo& memory, u8 player);

}  // namespace ov_core::spy
