// The pointer over the map: what lies under the mouse (the hover text, the
// unit and structure under the cursor), what the cursor means there (own unit,
// move, attack, enter, work, repair, forbidden ground) and which order a click
// writes into the player's order slot; dragging a box over the map selects the
// units or the own structure under it on release. Only input globals and the
// order slot are written; orders take effect when the order slot is executed.
#pragma once

#include "input/player_input.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::player_input {

// Cursor shapes over the map.
namespace shape {
inline constexpr u16 kOwn = 7664;        // own unit or structure
inline constexpr u16 kMove = 7669;       // move there
inline constexpr u16 kAttack = 7677;     // attack it
inline constexpr u16 kBox = 7692;        // a box is being dragged
inline constexpr u16 kForbidden = 7694;  // nothing can be ordered here
inline constexpr u16 kWork = 7696;       // harvest, mine, pick up, repair a structure
inline constexpr u16 kEnter = 7702;      // enter a unit or structure
inline constexpr u16 kWounded = 7739;    // take the wounded in
inline constexpr u16 kDepot = 7741;      // choose this depot
inline constexpr u16 kRepairUnit = 7789;
inline constexpr u16 kInfiltrate = 7791;    // enter an enemy structure of type 16 or 2
inline constexpr u16 kEnterSpecial = 7852;  // enter a structure of type 21
}  // namespace shape

// What the pointer is over, as the mode pages receive it.
struct Target {
  u32 kind = 5;  // 1 a unit, 3 a structure, 5 a cell
  u32 index = 0;
  friend bool operator==(const Target&, const Target&) = default;
};

// The map handler (mouse zone 0) for player `player`: fills the hover record,
// records the unit and structure under the cursor and runs the handler of the
// input mode.
Status map(Input& record, memory::MemoriaJogo& image, u32 player);

// The box selection step, run after the map handler every frame the mouse is
// over the map: follows the dragged corner and selects on release.
Status box_selection(memory::MemoriaJogo& image, u32 player);

// Starts a box at the mouse position (x, y) over `cell`.
Status drag(memory::MemoriaJogo& image, u32 x, u32 y, u16 cell);

// The normal mode: a box, the E key's fatigue order, then the pointer over a
// unit, a structure or open ground.
Status general(memory::MemoriaJogo& image, u32 player, u16 cell, u32 x, u32 y);
Status over_unit(memory::MemoriaJogo& image, u32 player, u16 unit, u32 x, u32 y, u16 cell);
Status over_structure(memory::MemoriaJogo& image, u32 player, u16 structure, u32 x, u32 y, u16 cell);
Status own_structure(memory::MemoriaJogo& image, u32 player, u16 structure, u32 x, u32 y, u16 cell);
Status terrain(memory::MemoriaJogo& image, u32 player, u16 cell);

// --- Cells -------------------------------------------------------------------------------
// Discovered by / in sight of `player` now (bit 4 of its map byte clear). Only
// players 0 to 3 have sight maps: for any other nothing is discovered or lit.
Result<bool> discovered(const memory::MemoriaJogo& image, u16 cell, u32 player);
Result<bool> lit(const memory::MemoriaJogo& image, u16 cell, u32 player);
Result<u8> obj(const memory::MemoriaJogo& image, u16 cell);          // the object code
Result<bool> sack(const memory::MemoriaJogo& image, u16 cell);       // codes 66 to 68
Result<u8> sack_kind(const memory::MemoriaJogo& image, u16 cell);    // code - 66, 255 when no sack
Result<bool> field(const memory::MemoriaJogo& image, u16 cell);      // codes 29 to 52
Result<bool> mine(const memory::MemoriaJogo& image, u16 cell);       // tiles 593, 594, 597, 598
Result<bool> collision(const memory::MemoriaJogo& image, u16 cell);  // bit 0 of the cell flags
// An obstacle tile (up to 701, by the obstacle table), or impassable ground
// (codes 1 to 11) under a higher tile number.
Result<bool> obstacle(const memory::MemoriaJogo& image, u16 cell);

// --- Units and the selection -------------------------------------------------------------
Result<u8> kind(memory::MemoriaJogo& image, u16 unit);
Result<u8> owner(memory::MemoriaJogo& image, u16 unit);
Result<bool> mirror(memory::MemoriaJogo& image, u16 unit);  // bit 2 of +220
// No living selected unit walks on water or flies (types 16 and 17).
Result<bool> land(memory::MemoriaJogo& image, u32 player);
// Whether the selection may enter unit `unit`: never with a mirror unit
// selected, nor into a unit of type 16 or outside 11 to 17.
Result<bool> can_enter(memory::MemoriaJogo& image, u32 player, u16 unit);
// Whether the selection may attack target `index` of `kind`
// ("EnginSelectPeutAttaquer").
Result<bool> can_attack(memory::MemoriaJogo& image, u32 player, u32 kind, u32 index);

}  // namespace ov_core::player_input
