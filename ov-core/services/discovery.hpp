// Discovery and light marks of the players' sight maps: a structure or a single
// cell becomes discovered, lit or put out for a player. Also where a unit leaves
// a structure (its exit position and free cells near it), the structures'
// minimap marks and the minimap view. Reached by name through the core provider,
// the player input and the routine dispatcher, on a register record.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::discovery {

using memory::MemoriaJogo;

namespace addr {
constexpr u32 kStructureOrigin = 2;  // u16 top-left cell of the footprint
constexpr u32 kStructureType = 8;    // u8
constexpr u32 kStructureTypeSize = 52;
constexpr u8 kHiddenBit = 0x10;
constexpr u32 kNoPlayer = 200;  // owner code of nobody's structures
constexpr u32 kMonsters = 4;    // owner code of the monsters
}  // namespace addr

// The sight services the marks rely on: fog edges and minimap pixels of a cell.
// The engine's default is the player sight module; tests may put their own.
class Sight {
 public:
  virtual ~Sight() = default;
  // Fog edges around `cell` in the per-player map at `map`; `seen` when the cell
  // became discovered or lit.
  virtual Status borders(MemoriaJogo& memory, u32 map, u16 cell, bool seen) = 0;
  // "SetMiniMap" of the cell for the player in `mode`.
  virtual Result<u32> minimap(MemoriaJogo& memory, u8 player, u16 cell, u32 mode) = 0;
};

// The engine's sight services.
Sight& default_sight();

// What a cell mark does.
enum class Mark : u8 { Discover = 0, Light = 1, PutOut = 2 };

// The two words a cell mark leaves (they become eax and ecx of the cell routines).
struct CellWords {
  u32 first = 0;
  u32 second = 0;
  friend bool operator==(const CellWords&, const CellWords&) = default;
};

// One cell discovered, lit or put out for player `player` (0 to 4; the caller checks).
Result<CellWords> cell(MemoriaJogo& memory, u16 cell, u8 player, Mark mark, Sight& sight = default_sight());

// "BatimentDecouvre", "BatimentIllumine", "DecouvreCase", "IllumineCase" and
// "EteintCase" on a register record: eax = structure or cell, edx = player (low
// byte), ebx = light flag of "BatimentIllumine" (non-zero lights, zero puts out).
// The returned record holds the registers as the routine leaves them.
Result<state::Registers> entry(MemoriaJogo& memory, std::string_view name, const state::Registers& regs,
                               Sight& sight = default_sight());

// "BatimentModifyMap": repaints the structure's footprint cells inside the map
// on its owner's minimap, mode 6 when `shown`, else 7.
Status structure_minimap(MemoriaJogo& memory, u32 structure, bool shown, Sight& sight = default_sight());

// "CalculPosition" (eax = structure; words 4 and 5 feed the upper half for the
// types whose exit mode reads them): the exit position of the structure, its
// exit cell in the low half; 0 for a type without an exit.
Result<u32> position(const MemoriaJogo& memory, const state::Registers& regs);

// "RechercheDecalageSortie" as a cell: a free cell next to the structure's exit
// position, or that position's cell; 0 for types 9, 12 and 17.
Result<u16> exit_cell(const MemoriaJogo& memory, u32 structure);

// Sets the structure's exit cell (+124) to the last free neighbour of its
// default exit cell (or that cell) and returns the default exit cell.
Result<u16> case_sortie(MemoriaJogo& memory, u32 structure);

// A free exit cell for `unit` in the 7 × 7 block around the default exit cell;
// none gives 0xFFFF when `none_is_refusal`, else the default exit cell.
Result<u16> exit_search(MemoriaJogo& memory, u32 structure, u32 unit, bool none_is_refusal);
Result<u16> hangar_exit(MemoriaJogo& memory, u32 structure, u32 unit);
Result<u16> tent_exit(MemoriaJogo& memory, u32 structure, u32 unit);

// "MiniMapSetPos", "CalculPosition", "MiniMapRecentre" and
// "RechercheDecalageSortie" on a register record; esp is not moved.
Result<state::Registers> extra(MemoriaJogo& memory, std::string_view name, const state::Registers& regs);

// "MiniMapSetPos": the minimap window moves to (eax, ecx) plus the offsets
// the drag keeps, then "MiniMapRecentre" keeps it in the view.
Result<state::Registers> minimap_set_position(MemoriaJogo& memory, const state::Registers& regs);

// "MiniMapRecentre": keeps the minimap window (its left and top, in pixels)
// inside the view's margins and the view inside the map. Reads edx and ebx of
// the record; returns the routine's eax.
Result<u32> recentre(MemoriaJogo& memory, const state::Registers& regs);

}  // namespace ov_core::discovery
