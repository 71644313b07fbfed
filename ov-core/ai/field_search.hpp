// Where the computer players work: an unexploited potato field near their
// caves, a mine they can still dig, the nearest cave or structure of a type,
// the potatoes around a cell and the workers a field takes, and each player's
// list of the fields it exploits.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::field_search {

using memory::MemoriaJogo;

inline constexpr u32 kNone = 0xFFFFFFFF;
inline constexpr u8 kEmptyField = 28;
inline constexpr u8 kFirstPotatoes = 29;
inline constexpr u8 kLastPotatoes = 52;
inline constexpr u32 kFarm = 2;  // the structures the field search starts from
inline constexpr u32 kCave = 3;

// The rule operations whose bodies live here.
enum : u32 {
  kFieldSearch = 0x481426,     // "I_ChercheChampNonExploite"
  kFieldOfGroup = 0x48181A,    // "I_DonneChampAssocieGroupe"
  kSetExploited = 0x485D7B,    // "V_SetChampExploite"
  kClearExploited = 0x485DFC,  // "V_SetChampNonExploite"
  kSetMine = 0x485E98,         // "V_SetMineExploitee"
  kMineOfGroup = 0x485EC2,     // "I_DonneMineAssocieeGroupe"
  kListFull = 0x485EF3,        // "B_TestMaxChampsExploites"
};

// "GetNbrPatatesRayon": the potatoes on the square of radius `radius` around
// the cell (clipped to the map); a field of code c holds c − 28.
Result<u32> potatoes(const MemoriaJogo& memory, u32 cell, u32 radius);

// "I_DonneValeurChamp": the potatoes around the cell within the players' count radius.
Result<u32> field_value(const MemoriaJogo& memory, u32 cell);

// "I_DonneMaxExploitantsDansChamp": `potatoes` divided by the potatoes per
// worker (signed, toward zero).
Result<u32> max_workers(const MemoriaJogo& memory, u32 potatoes);

// "I_DonneCaveAssocieeChamp" and "I_DonneCaveAssocieeMine": the player's cave
// nearest to the cell (a tie goes to the later one), or -1.
Result<u32> nearest_cave(MemoriaJogo& memory, u32 cell, u32 player);

// "I_DonneBatimentProche": the player's structure of `type` nearest to the
// cell among those reachable from it, or -1.
Result<u32> nearest_building(MemoriaJogo& memory, u32 cell, u32 type, u32 player);

// "V_SetChampExploite": enters the field worked by `group` in the player's
// list, once, and answers 1; a full list takes nothing and answers -1.
Result<u32> set_exploited(MemoriaJogo& memory, u32 cell, u32 group, u32 player);

// "V_SetChampNonExploite": takes the field out of the player's list. Answers 1.
Result<u32> clear_exploited(MemoriaJogo& memory, u32 cell, u32 player);

// "I_ChercheChampNonExploite": an empty field near one of the player's caves,
// reachable from it, not yet exploited and with enough potatoes around; -1.
Result<u32> search(MemoriaJogo& memory, u32 player);

// "I_ChercheMine": the cell of a mine near one of the player's caves, not
// taken and not exhausted, whose lower row the cave reaches; -1.
Result<u32> search_mine(MemoriaJogo& memory, u32 player);

// "I_DonneChampAssocieGroupe": the field of the player's list worked by the
// group, or -1.
Result<u32> field_of_group(const MemoriaJogo& memory, u32 group, u32 player);

// "V_SetMineExploitee": the player's exploited mine becomes `mine`, worked by
// `group`. Answers 1.
Result<u32> set_mine(MemoriaJogo& memory, u32 mine, u32 group, u32 player);

// "I_DonneMineAssocieeGroupe": the player's exploited mine when the group
// works it, or -1.
Result<u32> mine_of_group(const MemoriaJogo& memory, u32 group, u32 player);

// "B_TestMaxChampsExploites": whether the player's list has no room left.
Result<bool> list_full(const MemoriaJogo& memory, u32 player);

// The clamped ring bound of a search setting: rings 1 to bound − 1, at least
// ring 1 and at most ring 255.
u32 ring_bound(u32 setting);

}  // namespace ov_core::field_search
