// What each of the players 0 to 3 has discovered and sees: sight discs of units
// and structures counted per cell, the fog edges the renderer draws between seen
// and unseen cells, and the minimap picture with its unit and structure marks.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::sight {

using memory::MemoriaJogo;

namespace addr {
constexpr u32 kPlayers = 4;  // players with sight maps

constexpr u32 kMinimapPitch = 128;  // bytes between pixel rows
constexpr u32 kNoOwner = 200;       // marked with colour 30
constexpr u8 kNeutralColour = 30;

constexpr u32 kTileColourCount = 702;
}  // namespace addr

// Bits of a discovery or visibility byte.
namespace bits {
constexpr u8 kEdgeSouth = 0x01;
constexpr u8 kEdgeEast = 0x02;
constexpr u8 kEdgeNorth = 0x04;
constexpr u8 kEdgeWest = 0x08;
constexpr u8 kHidden = 0x10;  // not discovered / not seen
constexpr u8 kAll = 0x1F;
}  // namespace bits

// What a sight disc does to the cells it covers.
enum Mode : u32 { kDiscover = 0, kAddSight = 1, kRemoveSight = 2 };

// The legacy routines of the three modes of `area`, where they refuse.
constexpr u32 kDiscoverAddress = 0x476851;
constexpr u32 kAddAddress = 0x476CB3;
constexpr u32 kRemoveAddress = 0x476E82;  // "EteintTerrain"
// "SetMiniMap", where it divides by the map's width.
constexpr u32 kDivisionAddress = 0x46A3DC;

// Updates player `player`'s sight over the disc of `radius` around `cell`: mode 0
// discovers the disc of radius + 1, mode 1 adds the disc to the sight counters,
// mode 2 (or any other) removes it; fog edges and the minimap follow.
Status area(MemoriaJogo& memory, u16 cell, u32 radius, u32 player, u32 mode);

// A unit of `player` with sight `radius` moving from cell `from` to cell `to`:
// writes what area(from, radius, kRemoveSight), setting the 16-bit cell field
// at `cell_field` to `to`, area(to, radius + 2, kDiscover) and area(to,
// radius, kAddSight) in turn would write, and fails where they would. The
// counters both discs cover are left alone where those would only be taken
// from and given back; where nothing can fail and nothing else sees them,
// so are the cells both discs see once, which those would take out of sight
// and bring back (their minimap blocks are repainted all the same).
Status step(MemoriaJogo& memory, u16 from, u16 to, u32 radius, u32 player, u32 cell_field);

// area and step are the fast paths play runs (sight_fast.cpp,
// sight_step_fast.cpp); when the image asks for the plain rules
// (MemoriaJogo::plain_rules) they run these, the same rules read cell by
// cell (sight.cpp), which write the same bytes: step_plain is the four
// calls step stands for.
Status area_plain(MemoriaJogo& memory, u16 cell, u32 radius, u32 player, u32 mode);
Status step_plain(MemoriaJogo& memory, u16 from, u16 to, u32 radius, u32 player, u32 cell_field);

// The four fog edges around `cell` in the per-player map at `map`: cleared when
// the cell became discovered or seen, set when it was lost from sight.
Status borders(MemoriaJogo& memory, u32 map, u16 cell, bool seen);

// "SetMiniMap" (player, cell, mode): 1 and 3 paint the fogged terrain, 2 the
// seen cell, 4 and 6 draw a unit or structure mark, 5 and 7 erase it. The pixel
// rows per cell. A mark of a player other than 0 to 4 and the neutral owner 200
// has no colour and is refused ("SetMiniMap player").
Result<u32> minimap(MemoriaJogo& memory, u32 player, u32 cell, u32 mode);

// The minimap colour of a cell's terrain.
Result<u8> terrain_color(const MemoriaJogo& memory, u16 cell);

// Whether the local player's visibility map (which = 1) or discovery map
// (which = 0) shows the cell clear, without fog edge; always false when the
// local player is not one of the four players with sight maps.
Result<bool> visible(const MemoriaJogo& memory, u16 cell, u32 which);

// The minimap pixels of one cell: `rows` rows of `columns` pixels from offset
// `base`, rows 128 bytes apart, each offset cut to 16 bits.
struct Block {
  u32 base = 0;
  u32 columns = 0;
  u32 rows = 0;
  u32 layer_size = 0;  // minimap width × height: the bytes of each layer
  u32 offset(u32 row, u32 column) const noexcept { return (base + addr::kMinimapPitch * row + column) & 0xFFFFu; }
};

// The cell's block; "SetMiniMap map division" for a map of no width or height.
Result<Block> block(const MemoriaJogo& memory, u32 cell);

}  // namespace ov_core::sight
