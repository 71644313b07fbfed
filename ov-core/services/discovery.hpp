// Discovery and light marks of the players' sight maps: a structure or a single
// cell becomes discovered, lit or put out for a player. Also the structures'
// marks on the minimap and the minimap view: where its window lies and how the
// view is kept inside the map.
#pragma once

#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::discovery {

using memory::MemoriaJogo;
using state::Registers;

namespace addr {
constexpr u8 kHiddenBit = 0x10;
constexpr u32 kNoPlayer = 200;  // owner code of nobody's structures
constexpr u32 kMonsters = 4;    // owner code of the monsters
}  // namespace addr

// The legacy marks routine, where a name it does not answer and a player
// outside 0 to 4 are reported.
inline constexpr u32 kMarksAddress = 0x419233;
inline constexpr std::string_view kUnknownMark = "Unknown structure vision entry";
// "BatimentModifyMap".
inline constexpr u32 kStructureMinimapAddress = 0x419E97;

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

// --- The marks on a register record --------------------------------------------------------------
// eax = structure or cell, edx = player (low byte), ebx = light flag of
// "BatimentIllumine" (non-zero lights, zero puts out). Each returns the
// registers as the routine leaves them. Nobody's structures (player 200) are
// never discovered; the monsters (player 4) only discover; any other player
// above 3 is refused.

// "BatimentDecouvre": the structure's footprint and the ring around it discovered.
Result<Registers> discover_structure(MemoriaJogo& memory, const Registers& registers, Sight& sight = default_sight());
// "BatimentIllumine": the structure's footprint lit or put out.
Result<Registers> light_structure(MemoriaJogo& memory, const Registers& registers, Sight& sight = default_sight());
// "DecouvreCase", "IllumineCase" and "EteintCase": one cell discovered, lit or put out.
Result<Registers> discover_cell(MemoriaJogo& memory, const Registers& registers, Sight& sight = default_sight());
Result<Registers> light_cell(MemoriaJogo& memory, const Registers& registers, Sight& sight = default_sight());
Result<Registers> put_out_cell(MemoriaJogo& memory, const Registers& registers, Sight& sight = default_sight());

// --- Minimap marks and the minimap view ---------------------------------------------------------

// "BatimentModifyMap": repaints the structure's footprint cells inside the map
// on its owner's minimap, mode 6 when `shown`, else 7.
Status structure_minimap(MemoriaJogo& memory, u32 structure, bool shown, Sight& sight = default_sight());

// "MiniMapRecentre": keeps the minimap window (its left and top, in pixels)
// inside the view's margins and the view inside the map. Reads edx and ebx of
// the record; returns the routine's eax.
Result<u32> recentre(MemoriaJogo& memory, const Registers& registers);

// "MiniMapSetPos": the minimap window moved to eax, ebx + ecx (the scroll
// offsets added, a negative sum taken as 0), then recentred; the registers as
// the routine leaves them (esp unchanged).
Result<Registers> set_minimap_position(MemoriaJogo& memory, const Registers& registers);

// The routines above answered by name on a register record: the five marks,
// "MiniMapRecentre" and "MiniMapSetPos".
std::span<const frame::RegisterRow> register_routines();

}  // namespace ov_core::discovery
