// What each of the players sees and has discovered: the rule of a sight
// disc (area_plain, step_plain), read top to bottom cell by cell, the fog
// edges, the minimap's blocks and their repaints. The fast path of the
// discs is sight_fast.cpp; a change to the rule is made here first.
#include "services/sight.hpp"

#include <algorithm>
#include <optional>

#include "services/sight_internal.hpp"
#include "state/memory_map.hpp"

namespace ov_core::sight {

namespace detail {

Status borders_sized(MemoriaJogo& memory, u32 map, u16 cell, bool seen, MapSize size) {
  const u32 width = std::min(size.width, kMapSide);
  const u32 height = std::min(size.height, kMapSide);
  const u32 x = cell & 0xFFu;
  const u32 y = static_cast<u32>(cell) >> 8;
  const u32 n = map + cell;

  // West, north, east, south: the neighbour's facing edge, or the cell's own
  // edge at the border of the map.
  if (x > 0) {
    OV_TRY(set_bits(memory, n - 1, bits::kEdgeEast, seen));
  } else {
    OV_TRY(set_bits(memory, n, bits::kEdgeWest, seen));
  }
  if (y > 0) {
    OV_TRY(set_bits(memory, n - 256, bits::kEdgeSouth, seen));
  } else {
    OV_TRY(set_bits(memory, n, bits::kEdgeNorth, seen));
  }
  if (x + 1 < width) {
    OV_TRY(set_bits(memory, n + 1, bits::kEdgeWest, seen));
  } else {
    OV_TRY(set_bits(memory, n, bits::kEdgeEast, seen));
  }
  if (y + 1 < height) {
    OV_TRY(set_bits(memory, n + 256, bits::kEdgeNorth, seen));
  } else {
    OV_TRY(set_bits(memory, n, bits::kEdgeSouth, seen));
  }
  return {};
}

Status inside_layers(const Block& blk) {
  for (u32 r = 0; r < blk.rows; ++r) {
    for (u32 q = 0; q < blk.columns; ++q) {
      if (blk.offset(r, q) >= blk.layer_size) return unported(kOutsideLayer, kDivisionAddress);
    }
  }
  return {};
}

Result<Layers> read_layers(const MemoriaJogo& m) {
  OV_ASSIGN(const u32 picture, m.u32(memory_map::kMinimapTerrain));
  OV_ASSIGN(const u32 units, m.u32(memory_map::kMinimapUnits));
  OV_ASSIGN(const u32 overlay, m.u32(memory_map::kMinimapOverlay));
  return Layers{picture, units, overlay};
}

// The radius area() uses, or its refusal.
Result<u32> radius_in_use(u32 radius, u32 player, u32 mode) {
  // Only the four players have sight maps.
  if (player >= addr::kPlayers) return unported(kBadOwner, kDiscoverAddress);
  // One more to discover, taken on 16 bits.
  if (mode == kDiscover) {
    const u32 r = (radius + 1) & 0xFFFFu;
    if (r > kDiscoverLimit) return unported(kBadRadius, kDiscoverAddress);
    return r;
  }
  if (radius > kSightLimit) return unported(kBadRadius, mode == kAddSight ? kAddAddress : kRemoveAddress);
  return radius;
}

}  // namespace detail

namespace {

using namespace detail;

// The marker colours of players 0 to 4 stand in five bytes; the bytes after
// them are other colour constants, not a player's colour.
constexpr u32 kMarkedPlayers = 5;
constexpr std::string_view kBadPlayer = "SetMiniMap player";

bool has_marker(u32 player) noexcept { return player < kMarkedPlayers || player == addr::kNoOwner; }

Result<u8> marker_colour(const MemoriaJogo& m, u32 player) {
  if (player == addr::kNoOwner) return addr::kNeutralColour;
  return m.u8(memory_map::kFirstPlayerColours + player);
}

Result<u8> fogged(const MemoriaJogo& m, u8 colour) {
  OV_ASSIGN(const u32 fog, m.u32(memory_map::kShadeTable));
  return m.u8(fog + colour);
}

// Where a repaint of the minimap finds the local player, the layers, a
// cell's terrain colour and its fogged shade. This one reads each of them
// whenever it is needed, as the image stands then: a lone repaint's own
// pixels may land on any of them.
struct ReadAsNeeded {
  static constexpr bool kSteady = false;  // a colour found may change under the next pixel
  static Result<u32> local(const MemoriaJogo& m) {
    OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
    return u32{local};
  }
  static Result<Layers> layers(const MemoriaJogo& m) { return read_layers(m); }
  static Result<u8> terrain(const MemoriaJogo& m, u16 n) { return terrain_color(m, n); }
  static Result<u8> shade(const MemoriaJogo& m, u8 colour) { return fogged(m, colour); }
};

// One cell of a sight disc of `player` in `mode`: discovered, or its sight
// counter added to or taken from; a cell that is discovered, comes into
// sight or leaves it has its fog edges and its minimap block brought up to
// date.
Status disc_cell_plain(MemoriaJogo& m, u16 n, u32 player, u32 mode, u32 discovery, u32 visibility, u32 counters) {
  switch (mode) {
    case kDiscover: {
      OV_TRY(borders(m, discovery, n, true));
      OV_ASSIGN(const u8 byte, m.u8(discovery + n));
      if (byte != 0) OV_TRY(minimap(m, player, n, 1));
      return set_bits(m, discovery + n, bits::kHidden, true);
    }
    case kAddSight: {
      OV_ASSIGN(const u8 k, m.u8(counters + n));
      if (k == 255) return {};
      if (k == 0) {  // the cell comes into sight
        OV_TRY(borders(m, visibility, n, true));
        OV_TRY(set_bits(m, visibility + n, bits::kHidden, true));
        OV_TRY(minimap(m, player, n, 2));
      }
      return m.set_u8(counters + n, static_cast<u8>(k + 1));
    }
    default: {
      OV_ASSIGN(const u8 k, m.u8(counters + n));
      if (k == 0) return {};
      if (k == 1) {  // the cell leaves sight
        OV_TRY(borders(m, visibility, n, false));
        OV_TRY(set_bits(m, visibility + n, bits::kHidden, false));
        OV_TRY(minimap(m, player, n, 3));
      }
      return m.set_u8(counters + n, static_cast<u8>(k - 1));
    }
  }
}

}  // namespace

Status area_plain(MemoriaJogo& memory, u16 cell, u32 radius, u32 player, u32 mode) {
  OV_ASSIGN(const u32 r, radius_in_use(radius, player, mode));
  OV_ASSIGN(const MapSize size, map_size(memory));
  OV_ASSIGN(const u32 discovery, player_map(memory, memory_map::kDiscoveryMaps, player));
  OV_ASSIGN(const u32 visibility, player_map(memory, memory_map::kLightMaps, player));
  OV_ASSIGN(const u32 counters, player_map(memory, memory_map::kSightCounters, player));
  const i32 width = static_cast<i32>(std::min(size.width, kMapSide));
  const i32 height = static_cast<i32>(std::min(size.height, kMapSide));

  // The disc (one cell wider than the circle past radius 1), row by row
  // from the top, each row from the left.
  const i32 x0 = cell & 0xFF;
  const i32 y0 = cell >> 8;
  const auto R = static_cast<i32>(r);
  const i32 limit = R > 1 ? R * R + 1 : R * R;
  for (i32 dy = -R; dy <= R; ++dy) {
    const i32 y = y0 + dy;
    if (y < 0 || y >= height) continue;
    for (i32 dx = -R; dx <= R; ++dx) {
      const i32 x = x0 + dx;
      if (x < 0 || x >= width || dx * dx + dy * dy > limit) continue;
      OV_TRY(disc_cell_plain(memory, static_cast<u16>(x + 256 * y), player, mode, discovery, visibility, counters));
    }
  }
  return {};
}

Status step_plain(MemoriaJogo& memory, u16 from, u16 to, u32 radius, u32 player, u32 cell_field) {
  OV_TRY(area_plain(memory, from, radius, player, kRemoveSight));
  OV_TRY(memory.set_u16(cell_field, to));
  OV_TRY(area_plain(memory, to, radius + 2u, player, kDiscover));
  return area_plain(memory, to, radius, player, kAddSight);
}

Status borders(MemoriaJogo& memory, u32 map, u16 cell, bool seen) {
  OV_ASSIGN(const MapSize size, map_size(memory));
  return borders_sized(memory, map, cell, seen, size);
}

Result<Block> block(const MemoriaJogo& memory, u32 cell) {
  OV_ASSIGN(const MapSize size, map_size(memory));
  OV_ASSIGN(const u16 mw, memory.u16(memory_map::kMinimapWidth));
  OV_ASSIGN(const u16 mh, memory.u16(memory_map::kMinimapHeight));
  if (size.width == 0 || size.height == 0) return unported(kDivision, kDivisionAddress);
  return block_of(size, mw, mh, cell);
}

Result<u8> terrain_color(const MemoriaJogo& memory, u16 cell) {
  OV_ASSIGN(const u32 objects, memory.u32(memory_map::kClassMap));
  OV_ASSIGN(const u8 object, memory.u8(objects + cell));
  if (object >= 29 && object <= 52) return addr::kNeutralColour;
  OV_ASSIGN(const u32 words, memory.u32(memory_map::kTerrainWords));
  OV_ASSIGN(const u16 tile, memory.u16(words + 2u * cell));
  if (tile >= addr::kTileColourCount) return addr::kNeutralColour;
  return memory.u8(memory_map::kTileColours + tile);
}

Result<bool> visible(const MemoriaJogo& memory, u16 cell, u32 which) {
  OV_ASSIGN(const u8 local, memory.u8(memory_map::kLocalPlayer));
  // Only players 0 to 3 have sight maps: past them the pointer tables hold
  // other maps. A local player without sight sees nothing.
  if (local >= addr::kPlayers) return false;
  const u32 table = which == 1 ? memory_map::kLightMaps : memory_map::kDiscoveryMaps;
  OV_ASSIGN(const u32 map, player_map(memory, table, local));
  OV_ASSIGN(const u8 byte, memory.u8(map + cell));
  return (byte & bits::kAll) == 0;
}

Result<u32> minimap(MemoriaJogo& memory, u32 player, u32 cell, u32 mode) {
  const u32 a = player & 0xFFu;
  const u16 n = static_cast<u16>(cell);
  const u32 m = mode & 0xFFu;

  // The cell's block of pixels.
  OV_ASSIGN(const Block blk, block(memory, n));
  if (m < 1 || m > 7) return unported(kBadMode, kModeAddress);
  // A mark is drawn in its player's colour: only players 0 to 4 and the
  // neutral owner have one.
  if ((m == 4 || m == 6) && !has_marker(a)) return unported(kBadPlayer, kModeAddress);

  // The sight modes repaint only the local player's picture.
  if (m <= 3) return repaint(memory, ReadAsNeeded{}, blk, a, n, m);
  // The marks read the local player as the sight modes do, and fail alike without it.
  OV_TRY(ReadAsNeeded::local(memory));
  OV_TRY(inside_layers(blk));
  OV_ASSIGN(const Layers layers, read_layers(memory));
  const u32 picture = layers.picture;
  const u32 layer_a = layers.units;
  const u32 layer_b = layers.overlay;

  // Every pixel of the block alike.
  for (u32 r = 0; r < blk.rows; ++r) {
    for (u32 q = 0; q < blk.columns; ++q) {
      const u32 o = blk.offset(r, q);
      switch (m) {
        case 4:
        case 6: {  // a mark of player a drawn
          OV_ASSIGN(const u8 marker, marker_colour(memory, a));
          const u8 colour = static_cast<u8>(m == 6 ? marker + 2 : marker);
          OV_TRY(memory.set_u8((m == 4 ? layer_a : layer_b) + o, colour));
          OV_ASSIGN(const bool seen, visible(memory, n, 1));
          if (!seen) break;
          u8 shown = colour;
          if (m == 6) {
            OV_ASSIGN(const u8 mark_a, memory.u8(layer_a + o));
            if (mark_a != 0) shown = mark_a;
          }
          OV_TRY(memory.set_u8(picture + o, shown));
          break;
        }
        default: {  // 5 and 7: a mark erased
          OV_TRY(memory.set_u8((m == 5 ? layer_a : layer_b) + o, 0));
          OV_ASSIGN(const bool discovered, visible(memory, n, 0));
          if (!discovered) break;
          OV_ASSIGN(const bool seen, visible(memory, n, 1));
          OV_ASSIGN(const u8 terrain, terrain_color(memory, n));
          u8 colour = 0;
          if (seen) {
            OV_ASSIGN(const u8 other, memory.u8((m == 5 ? layer_b : layer_a) + o));
            colour = other != 0 ? other : terrain;
          } else {
            OV_ASSIGN(colour, fogged(memory, terrain));
          }
          OV_TRY(memory.set_u8(picture + o, colour));
          break;
        }
      }
    }
  }
  return blk.rows;
}

}  // namespace ov_core::sight
