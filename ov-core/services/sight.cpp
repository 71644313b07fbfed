#include "services/sight.hpp"
#include "state/memory_map.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>

namespace ov_core::sight {

namespace {

constexpr std::string_view kBadOwner = "Terrain sight owner";
constexpr std::string_view kBadRadius = "Terrain sight radius outside validated domain";
constexpr u32 kDiscoverLimit = 24;  // radius in use, after the increment
constexpr u32 kSightLimit = 20;

constexpr std::string_view kDivision = "SetMiniMap map division";
constexpr std::string_view kBadMode = "SetMiniMap mode";
constexpr std::string_view kOutsideLayer = "SetMiniMap pixel outside minimap";
using memory_map::kModeAddress;

// Cells are x + 256 × y: a map never reaches past 256 columns or rows.
constexpr u32 kMapSide = 256;

struct MapSize {
  u32 width = 0;
  u32 height = 0;
};

Result<MapSize> map_size(const MemoriaJogo& m) {
  OV_ASSIGN(const u16 w, m.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 h, m.u16(memory_map::kMapHeight));
  return MapSize{w, h};
}

Result<u32> player_map(const MemoriaJogo& m, u32 table, u32 player) { return m.u32(table + 4u * player); }

Status set_bits(MemoriaJogo& m, u32 at, u8 mask, bool clear) {
  return m.update_u8(at, [mask, clear](u8 byte) { return static_cast<u8>(clear ? byte & ~mask : byte | mask); });
}

// The map size as borders() reads it, kept across the cells of one disc. It
// is read again before the next border after anything that may have written
// to it: a minimap repaint, or any write when one of the player's maps (with
// the row and cell beyond each end that the borders reach) covers the size.
class SizeCache {
 public:
  SizeCache(MapSize size, bool apart) : size_(size), apart_(apart) {}
  Result<MapSize> get(const MemoriaJogo& m) {
    if (!apart_ || stale_) {
      OV_ASSIGN(size_, map_size(m));
      stale_ = false;
    }
    return size_;
  }
  void written_elsewhere() { stale_ = true; }

 private:
  MapSize size_;
  bool apart_;
  bool stale_ = false;
};

// Whether the two size fields lie outside the bytes a disc writes in `map`:
// map + cell for every cell, one row and one cell beyond either end.
bool apart_from_size(u32 map) {
  constexpr u32 kReach = kMapSide + 1;
  const u32 first = map - kReach;  // wraps like the legacy pointer arithmetic
  const u32 span = 0xFFFFu + 2u * kReach + 1u;
  for (u32 field = memory_map::kMapWidth; field < memory_map::kMapHeight + 2u; ++field) {
    if (field - first < span) return false;
  }
  return true;
}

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

Status cached_borders(MemoriaJogo& m, SizeCache& size, u32 map, u16 cell, bool seen) {
  OV_ASSIGN(const MapSize s, size.get(m));
  return borders_sized(m, map, cell, seen, s);
}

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

// The cell's block of minimap pixels, on a map of `size` (neither side 0)
// with a minimap of mw × mh pixels.
Block block_of(MapSize size, u32 mw, u32 mh, u32 cell) noexcept {
  const u32 x = cell & 0xFFu;
  const u32 y = (cell >> 8) & 0xFFu;
  Block b;
  // The block's row is multiplied by the minimap height, not by the row pitch.
  b.base = ((mh * y) / size.height) * mh + (mw * x) / size.width;
  b.columns = std::max<u32>(1, mw / size.width);
  b.rows = std::max<u32>(1, mh / size.height);
  b.layer_size = mw * mh;
  return b;
}

// A block reaching past the layers would paint over whatever follows them.
Status inside_layers(const Block& blk) {
  for (u32 r = 0; r < blk.rows; ++r) {
    for (u32 q = 0; q < blk.columns; ++q) {
      if (blk.offset(r, q) >= blk.layer_size) return unported(kOutsideLayer, kDivisionAddress);
    }
  }
  return {};
}

// The minimap's three layers: the picture shown, then the unit marks and
// the structure marks laid over it.
struct Layers {
  u32 picture = 0;
  u32 units = 0;
  u32 overlay = 0;
};

Result<Layers> read_layers(const MemoriaJogo& m) {
  OV_ASSIGN(const u32 picture, m.u32(memory_map::kMinimapTerrain));
  OV_ASSIGN(const u32 units, m.u32(memory_map::kMinimapUnits));
  OV_ASSIGN(const u32 overlay, m.u32(memory_map::kMinimapOverlay));
  return Layers{picture, units, overlay};
}

// What a repaint of the minimap reads besides the map: the minimap's size,
// its layers and the terrain tables. None when a read fails.
struct RepaintTables {
  u16 width = 0;
  u16 height = 0;
  Layers layers;
  u32 classes = 0;
  u32 words = 0;
  u32 shades = 0;
};

std::optional<RepaintTables> repaint_tables(const MemoriaJogo& m) {
  const auto mw = m.u16(memory_map::kMinimapWidth);
  const auto mh = m.u16(memory_map::kMinimapHeight);
  const auto layers = read_layers(m);
  const auto classes = m.u32(memory_map::kClassMap);
  const auto words = m.u32(memory_map::kTerrainWords);
  const auto shades = m.u32(memory_map::kShadeTable);
  if (!mw || !mh || !layers || !classes || !words || !shades) return std::nullopt;
  return RepaintTables{*mw, *mh, *layers, *classes, *words, *shades};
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

// The same, read once for all the repaints of one disc, where nothing the
// disc writes reaches them (see Painter): the terrain and shade tables are
// still read for each cell.
struct ReadOnce {
  static constexpr bool kSteady = true;  // a cell's colour holds for all its pixels
  u32 local_player = 0;
  Layers pictures;
  u32 classes = 0;
  u32 words = 0;
  u32 shades = 0;

  Result<u32> local(const MemoriaJogo&) const { return local_player; }
  Result<Layers> layers(const MemoriaJogo&) const { return pictures; }
  Result<u8> terrain(const MemoriaJogo& m, u16 n) const {
    OV_ASSIGN(const u8 object, m.u8(classes + n));
    if (object >= 29 && object <= 52) return addr::kNeutralColour;
    OV_ASSIGN(const u16 tile, m.u16(words + 2u * n));
    if (tile >= addr::kTileColourCount) return addr::kNeutralColour;
    return m.u8(memory_map::kTileColours + tile);
  }
  Result<u8> shade(const MemoriaJogo& m, u8 colour) const { return m.u8(shades + colour); }
};

// The sight modes of minimap() for the cell `n` whose block is `blk`: the
// local player's picture repainted, mode 2 (the cell comes into sight) with
// the marks over it, else its terrain; any other mode (discovered but not
// seen) with the fogged terrain. Another player's picture is left alone.
// Answers the block's rows.
template <class Source>
Result<u32> repaint(MemoriaJogo& m, const Source& source, const Block& blk, u32 player, u16 n, u32 mode) {
  OV_ASSIGN(const u32 local, source.local(m));
  if ((player & 0xFFu) != local) return blk.rows;
  OV_TRY(inside_layers(blk));
  OV_ASSIGN(const Layers layers, source.layers(m));
  if (mode != 2) {
    std::optional<u8> colour;
    for (u32 r = 0; r < blk.rows; ++r) {
      for (u32 q = 0; q < blk.columns; ++q) {
        if (!Source::kSteady || !colour) {
          OV_ASSIGN(const u8 terrain, source.terrain(m, n));
          OV_ASSIGN(colour, source.shade(m, terrain));
        }
        OV_TRY(m.set_u8(layers.picture + blk.offset(r, q), *colour));
      }
    }
    return blk.rows;
  }
  std::optional<u8> terrain;
  for (u32 r = 0; r < blk.rows; ++r) {
    for (u32 q = 0; q < blk.columns; ++q) {
      const u32 o = blk.offset(r, q);
      OV_ASSIGN(const u8 mark_a, m.u8(layers.units + o));
      OV_ASSIGN(const u8 mark_b, m.u8(layers.overlay + o));
      u8 colour = mark_a != 0 ? mark_a : mark_b;
      if (colour == 0) {
        if (!Source::kSteady || !terrain) {
          OV_ASSIGN(terrain, source.terrain(m, n));
        }
        colour = *terrain;
      }
      OV_TRY(m.set_u8(layers.picture + o, colour));
    }
  }
  return blk.rows;
}

// Bytes [begin, end) of the image, unwrapped.
struct Range {
  u64 begin = 0;
  u64 end = 0;
  bool meets(Range other) const noexcept { return begin < other.end && other.begin < end; }
};

constexpr u32 kMapBytes = kMapSide * kMapSide;
constexpr u64 kTop = u64{1} << 32;  // a range past it would wrap

// The fields a step of `player`'s sight finds its maps, layers and tables
// by: the map's and the minimap's sizes, the player's discovery, light and
// counter maps, the local player, the minimap's layers, the class map, the
// terrain words and the shade table.
std::array<Range, 14> step_fields(u32 player) {
  const auto field = [](u32 base, u64 size) { return Range{base, u64{base} + size}; };
  return {
      field(memory_map::kMapWidth, 2),
      field(memory_map::kMapHeight, 2),
      field(memory_map::kDiscoveryMaps + 4u * player, 4),
      field(memory_map::kLightMaps + 4u * player, 4),
      field(memory_map::kSightCounters + 4u * player, 4),
      field(memory_map::kMinimapWidth, 2),
      field(memory_map::kMinimapHeight, 2),
      field(memory_map::kLocalPlayer, 1),
      field(memory_map::kMinimapTerrain, 4),
      field(memory_map::kMinimapUnits, 4),
      field(memory_map::kMinimapOverlay, 4),
      field(memory_map::kClassMap, 4),
      field(memory_map::kTerrainWords, 4),
      field(memory_map::kShadeTable, 4),
  };
}

// The minimap repaints of one disc (modes 1 to 3 of minimap()), with the
// sizes, the local player and the layer and table pointers read once. That
// holds while nothing the disc writes reaches them: the player's three maps
// (with the row and cell beyond each end that the fog edges reach) and the
// picture's 64 KiB stay apart from those fields, and the picture apart from
// the class map, the terrain words, the tile colours and the shade table.
// Otherwise, or when one of the reads fails, each cell takes minimap()
// itself.
class Painter {
 public:
  Painter(u32 player, u32 discovery, u32 visibility, u32 counters)
      : player_(player), maps_{discovery, visibility, counters} {}

  Status paint(MemoriaJogo& m, u16 n, u32 mode) {
    if (!tried_) {
      tried_ = true;
      ready_ = prepare(m);
    }
    if (!ready_) {
      OV_TRY(minimap(m, player_, n, mode));
      return {};
    }
    OV_TRY(repaint(m, once_, block_of(size_, mw_, mh_, n), player_, n, mode));
    return {};
  }

 private:
  bool prepare(const MemoriaJogo& m) {
    const auto w = m.u16(memory_map::kMapWidth);
    const auto h = m.u16(memory_map::kMapHeight);
    const auto local = m.u8(memory_map::kLocalPlayer);
    const auto t = repaint_tables(m);
    if (!w || !h || !local || !t) return false;
    const auto* const layers = &t->layers;
    const auto* const classes = &t->classes;
    const auto* const words = &t->words;
    const auto* const shades = &t->shades;
    if (*w == 0 || *h == 0) return false;  // minimap() refuses the division
    const auto range = [](u64 base, u64 size) { return Range{base, base + size}; };
    const Range fields[] = {
        range(memory_map::kMapWidth, 2),     range(memory_map::kMapHeight, 2),
        range(memory_map::kMinimapWidth, 2), range(memory_map::kMinimapHeight, 2),
        range(memory_map::kLocalPlayer, 1),  range(memory_map::kMinimapTerrain, 4),
        range(memory_map::kMinimapUnits, 4), range(memory_map::kMinimapOverlay, 4),
        range(memory_map::kClassMap, 4),     range(memory_map::kTerrainWords, 4),
        range(memory_map::kShadeTable, 4),
    };
    const Range tables[] = {range(*classes, kMapBytes), range(*words, 2 * kMapBytes),
                            range(memory_map::kTileColours, addr::kTileColourCount), range(*shades, 256)};
    const Range drawn = range(layers->picture, kMapBytes);  // offsets are cut to 16 bits
    const auto meets_any = [](Range r, std::span<const Range> all) {
      return std::any_of(all.begin(), all.end(), [r](Range f) { return r.meets(f); });
    };
    if (drawn.end > kTop || meets_any(drawn, fields) || meets_any(drawn, tables)) return false;
    constexpr u64 kReach = kMapSide + 1;
    for (const u32 map : maps_) {
      if (map < kReach) return false;
      const Range written = range(map - kReach, kMapBytes + 2 * kReach);
      if (written.end > kTop || meets_any(written, fields)) return false;
    }
    size_ = {*w, *h};
    mw_ = t->width;
    mh_ = t->height;
    once_ = {*local, *layers, *classes, *words, *shades};
    return true;
  }

  u32 player_;
  std::array<u32, 3> maps_;
  bool tried_ = false;
  bool ready_ = false;
  MapSize size_;
  u32 mw_ = 0;
  u32 mh_ = 0;
  ReadOnce once_;
};

// One cell of a sight disc.
Status disc_cell(MemoriaJogo& m, SizeCache& size, Painter& painter, u16 n, u32 mode, u32 discovery, u32 visibility,
                 u32 counters) {
  switch (mode) {
    case kDiscover: {
      OV_TRY(cached_borders(m, size, discovery, n, true));
      OV_ASSIGN(const u8 byte, m.u8(discovery + n));
      if (byte != 0) {
        size.written_elsewhere();
        OV_TRY(painter.paint(m, n, 1));
      }
      return set_bits(m, discovery + n, bits::kHidden, true);
    }
    case kAddSight: {
      OV_ASSIGN(const u8 k, m.u8(counters + n));
      if (k == 255) return {};
      if (k == 0) {  // the cell comes into sight
        OV_TRY(cached_borders(m, size, visibility, n, true));
        OV_TRY(set_bits(m, visibility + n, bits::kHidden, true));
        size.written_elsewhere();
        OV_TRY(painter.paint(m, n, 2));
      }
      return m.set_u8(counters + n, static_cast<u8>(k + 1));
    }
    default: {
      OV_ASSIGN(const u8 k, m.u8(counters + n));
      if (k == 0) return {};
      if (k == 1) {  // the cell leaves sight
        OV_TRY(cached_borders(m, size, visibility, n, false));
        OV_TRY(set_bits(m, visibility + n, bits::kHidden, false));
        size.written_elsewhere();
        OV_TRY(painter.paint(m, n, 3));
      }
      return m.set_u8(counters + n, static_cast<u8>(k - 1));
    }
  }
}

// The index of the first of bytes [from, count) below 2, or `count`; eight
// bytes at a time.
u32 next_low(const std::uint8_t* bytes, u32 from, u32 count) noexcept {
  static_assert(std::endian::native == std::endian::little, "the first byte is the word's lowest");
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  u32 i = from;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes + i, sizeof w);
    const std::uint64_t v = w & ~kOnes;  // zero where the byte is 0 or 1
    // The lowest flag marks the first zero byte (a borrow only reaches the ones above it).
    const std::uint64_t zero = (v - kOnes) & ~v & kHigh;
    if (zero != 0) return i + static_cast<u32>(std::countr_zero(zero)) / 8u;
  }
  for (; i < count; ++i) {
    if (bytes[i] < 2) return i;
  }
  return count;
}

// Whether the fog edges that borders() writes for `cell` stand clear in the
// map whose byte of a cell `at` answers: each neighbour's edge facing the
// cell, or the cell's own edge at the border of the map.
template <class At>
bool edges_clear(const At& at, u32 cell, u32 width, u32 height) {
  const u32 x = cell & 0xFFu;
  const u32 y = cell >> 8;
  const u8 own = at(cell);
  if (x > 0 ? (at(cell - 1u) & bits::kEdgeEast) != 0 : (own & bits::kEdgeWest) != 0) return false;
  if (y > 0 ? (at(cell - kMapSide) & bits::kEdgeSouth) != 0 : (own & bits::kEdgeNorth) != 0) return false;
  if (x + 1 < width ? (at(cell + 1u) & bits::kEdgeWest) != 0 : (own & bits::kEdgeEast) != 0) return false;
  if (y + 1 < height ? (at(cell + kMapSide) & bits::kEdgeNorth) != 0 : (own & bits::kEdgeSouth) != 0) return false;
  return true;
}

// The counters of one run of a disc's row, cells `first` to `first + count - 1`,
// each added to or taken from in turn; a cell that comes into or leaves
// sight takes the whole step of disc_cell. The counters between such cells
// are changed in one pass over the row's bytes. With `keep`, a counter of 2
// or more is left as it stands (see step()). `at` follows the cell that
// disc_cell is given, so that a failure can be placed.
struct Counting {
  MemoriaJogo& m;
  SizeCache& size;
  Painter& painter;
  u32 mode;
  u32 discovery;
  u32 visibility;
  u32 counters;
  i32& at;
  const std::uint8_t* whole = nullptr;  // the counter map's bytes, when read at once
  // Within a step() that leaves the cells both discs see as they stand
  // (see seen_cells_stay): the light map's bytes and the map's size.
  const std::uint8_t* light = nullptr;
  u32 width = 0;
  u32 height = 0;
};

// The counters of a run both of a step's discs cover, whose bytes are
// `bytes`: those at 2 or more are passed over eight at a time and left as
// they stand; only those below 2 are changed, in turn (see step()).
__attribute__((always_inline)) inline Status kept_run(Counting& c, u16 first, u32 count, const std::uint8_t* bytes) {
  MemoriaJogo& m = c.m;
  const bool add = c.mode == kAddSight;
  for (u32 i = next_low(bytes, 0, count); i < count; i = next_low(bytes, i + 1, count)) {
    const auto n = static_cast<u16>(first + i);
    const u8 k = bytes[i];
    if (add && k == 1) {
      if (c.light == nullptr) {
        OV_TRY(m.set_u8(c.counters + n, 2));
      } else {
        // Left in sight by the step's first sweep: its minimap block is
        // repainted as coming into sight repaints it, and nothing else.
        c.at = n;
        c.size.written_elsewhere();
        OV_TRY(c.painter.paint(m, n, 2));
      }
    } else if (add ? k == 0 : k == 1) {
      const auto light = [&c](u32 cell) { return c.light[cell]; };
      if (!add && c.light != nullptr && (c.light[n] & bits::kHidden) == 0 && edges_clear(light, n, c.width, c.height)) {
        continue;  // seen by the step's second disc too: left as it stands
      }
      c.at = n;
      OV_TRY(disc_cell(m, c.size, c.painter, n, c.mode, c.discovery, c.visibility, c.counters));
    }
  }
  return {};
}

// The counters of a run only one of a step's discs covers, with the counter
// map's bytes at hand (Counting::whole): each added to or taken from in
// turn, written and logged as update_run() writes them; a cell that comes
// into or leaves sight takes the whole step of disc_cell.
__attribute__((always_inline)) inline Status lone_run(Counting& c, u16 first, u32 count) {
  const bool add = c.mode == kAddSight;
  for (u32 i = 0; i < count; ++i) {
    const auto n = static_cast<u16>(first + i);
    const u8 k = c.whole[n];
    if (add ? k == 0 : k == 1) {
      c.at = n;
      OV_TRY(disc_cell(c.m, c.size, c.painter, n, c.mode, c.discovery, c.visibility, c.counters));
    } else if (add ? k != 255 : k != 0) {
      OV_TRY(c.m.set_u8(c.counters + n, static_cast<u8>(add ? k + 1 : k - 1)));
    }
  }
  return {};
}

Status counter_run(Counting& c, u16 first, u32 count, bool keep) {
  MemoriaJogo& m = c.m;
  const u32 mode = c.mode;
  const u32 counters = c.counters;
  const bool add = mode == kAddSight;
  const auto step = [add, keep](u8 k) -> std::optional<u8> {
    if (keep && k >= 2) return k;
    if (add) {
      if (k == 255) return k;
      if (k == 0) return std::nullopt;
      return static_cast<u8>(k + 1);
    }
    if (k == 0) return k;
    if (k == 1) return std::nullopt;
    return static_cast<u8>(k - 1);
  };
  const auto one = [&](u32 index) -> Status {
    const auto n = static_cast<u16>(first + index);
    if (keep) {
      OV_ASSIGN(const u8 k, m.u8(counters + n));
      if (k >= 2) return {};
    }
    c.at = n;
    return disc_cell(m, c.size, c.painter, n, mode, c.discovery, c.visibility, counters);
  };
  if (keep) {
    // The view stays valid: nothing in a sweep declares or removes a region.
    const std::uint8_t* bytes = c.whole != nullptr ? c.whole + first : nullptr;
    if (bytes == nullptr) {
      if (const auto view = m.read(counters + first, count)) bytes = view->data();
    }
    if (bytes != nullptr) return kept_run(c, first, count, bytes);
  }
  u32 done = 0;
  while (done < count) {
    const auto passed = m.update_run(counters + first + done, count - done, step);
    if (!passed) {
      // Not in one region: cell by cell, as far as it goes.
      for (; done < count; ++done) OV_TRY(one(done));
      return {};
    }
    done += static_cast<u32>(*passed);
    if (done < count) {
      OV_TRY(one(done));
      ++done;
    }
  }
  return {};
}

// The bits set in any of the `count` bytes of `row`, with those of `south`
// in the bytes of `above` and those of `north` in the bytes of `below`;
// eight bytes at a time.
u8 row_bits(const std::uint8_t* row, const std::uint8_t* above, const std::uint8_t* below, u32 count, u8 south,
            u8 north) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t south_bits = south * kOnes;
  const std::uint64_t north_bits = north * kOnes;
  const auto word = [](const std::uint8_t* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  const auto at = [&](u32 i) {
    return word(row + i) | (word(above + i) & south_bits) | (word(below + i) & north_bits);
  };
  std::uint64_t all = 0;
  u32 i = 0;
  for (; i + 8 <= count; i += 8) all |= at(i);
  if (i < count) {
    if (count >= 8) {
      all |= at(count - 8);  // the last eight, overlapping
    } else {
      for (; i < count; ++i) all |= row[i] | (above[i] & south) | (below[i] & north);
    }
  }
  all |= all >> 32;
  all |= all >> 16;
  all |= all >> 8;
  return static_cast<u8>(all);
}

// The discovery map's bytes around one disc, from a row above its first cell
// to a row below its last, read at once when they lie in one region, to pass
// over the cells already discovered. Read again after any cell that wrote.
class DiscoveryWindow {
 public:
  DiscoveryWindow(u32 map, u32 first_cell, u32 last_cell)
      : map_(map),
        low_(first_cell >= kMapSide ? first_cell - kMapSide : 0),
        high_(std::min<u32>(last_cell + kMapSide, 0xFFFFu)) {}

  // What discovering `cell` would write.
  enum class Look {
    kNothing,  // the cell is clear and the four edges borders() would clear are clear already
    kRepaint,  // the same edges and the hidden bit are clear, but the cell's byte is not zero:
               // only its minimap pixel is repainted
    kWhole,    // anything else, or the map's bytes not in one view
  };
  Result<Look> look(const MemoriaJogo& m, SizeCache& size, u16 cell) {
    if (!read_) {
      read_ = true;
      const auto view = m.read(map_ + low_, high_ - low_ + 1u);
      bytes_ = view ? view->data() : nullptr;
    }
    if (bytes_ == nullptr) return Look::kWhole;
    OV_ASSIGN(const MapSize s, size.get(m));
    const auto at = [this](u32 c) { return bytes_[c - low_]; };
    // The edges borders() clears.
    if (!edges_clear(at, cell, std::min(s.width, kMapSide), std::min(s.height, kMapSide))) return Look::kWhole;
    const u8 own = at(cell);
    if ((own & bits::kHidden) != 0) return Look::kWhole;
    return own == 0 ? Look::kNothing : Look::kRepaint;
  }
  // Whether discovering each of the `count` cells of row `y` from column
  // `first` would write nothing: what look() answers kNothing for in every one of them.
  Result<bool> quiet_row(const MemoriaJogo& m, SizeCache& size, i32 y, i32 first, u32 count) {
    if (!read_) {
      read_ = true;
      const auto view = m.read(map_ + low_, high_ - low_ + 1u);
      bytes_ = view ? view->data() : nullptr;
    }
    if (bytes_ == nullptr) return false;
    OV_ASSIGN(const MapSize s, size.get(m));
    const u32 width = std::min(s.width, kMapSide);
    const u32 height = std::min(s.height, kMapSide);
    const std::uint8_t* row = bytes_ + (static_cast<u32>(first + 256 * y) - low_);
    const auto last = static_cast<u32>(first) + count - 1u;
    // The bits that would be cleared: any in the row, the south edges of
    // the row above, the north edges of the row below (a missing row stands
    // in as the row itself, with no edge taken from it).
    const bool above = y > 0;
    const bool below = static_cast<u32>(y) + 1 < height;
    u8 set = row_bits(row, above ? row - kMapSide : row, below ? row + kMapSide : row, count,
                      above ? bits::kEdgeSouth : u8{0}, below ? bits::kEdgeNorth : u8{0});
    if (first > 0) set |= row[-1] & bits::kEdgeEast;
    if (last + 1 < width) set |= row[count] & bits::kEdgeWest;
    return set == 0;
  }
  void written() { read_ = false; }

 private:
  u32 map_;
  u32 low_;
  u32 high_;
  bool read_ = false;
  const std::uint8_t* bytes_ = nullptr;
};

// A sight disc of radius R around a cell, cut to the map: rows y_first() to
// y_last(), each with its cells from the left.
struct Span {
  i32 first = 1;
  i32 last = 0;  // none when last < first
  bool empty() const noexcept { return last < first; }
};

// The half width of a disc's row |dy| rows from its centre, per radius up
// to kDiscoverLimit: the widest half with half² + dy² within radius² (and one
// more past radius 1). It only narrows as |dy| grows, so each row starts from
// the one before.
constexpr std::array<std::array<i32, kDiscoverLimit + 1>, kDiscoverLimit + 1> kHalves = [] {
  std::array<std::array<i32, kDiscoverLimit + 1>, kDiscoverLimit + 1> all{};
  for (i32 radius = 0; radius <= static_cast<i32>(kDiscoverLimit); ++radius) {
    const i32 limit = radius > 1 ? radius * radius + 1 : radius * radius;
    i32 half = radius;
    for (i32 dy = 0; dy <= radius; ++dy) {
      while (half >= 0 && half * half + dy * dy > limit) --half;
      all[static_cast<std::size_t>(radius)][static_cast<std::size_t>(dy)] = half;
    }
  }
  return all;
}();

class Disc {
 public:
  // `radius` is at most kDiscoverLimit.
  Disc(u16 cell, i32 radius, i32 width, i32 height)
      : x0_(cell & 0xFF),
        y0_(cell >> 8),
        width_(width),
        y_first_(y0_ + std::max(-radius, -y0_)),
        y_last_(y0_ + std::min(radius, height - 1 - y0_)),
        halves_(&kHalves[static_cast<std::size_t>(radius)]) {}

  i32 y_first() const noexcept { return y_first_; }
  i32 y_last() const noexcept { return y_last_; }
  // Row y's cells inside the map and the disc; none off the disc's rows.
  __attribute__((always_inline)) Span row(i32 y) const noexcept {
    if (y < y_first_ || y > y_last_) return {};
    const i32 dy = y - y0_;
    const i32 half = (*halves_)[static_cast<std::size_t>(dy < 0 ? -dy : dy)];
    return {std::max(x0_ - half, 0), std::min(x0_ + half, width_ - 1)};
  }
  static u16 cell(i32 x, i32 y) noexcept { return static_cast<u16>(x + 256 * y); }

 private:
  i32 x0_;
  i32 y0_;
  i32 width_;
  i32 y_first_;
  i32 y_last_;
  const std::array<i32, kDiscoverLimit + 1>* halves_;
};

Span overlap(Span a, Span b) noexcept { return {std::max(a.first, b.first), std::min(a.last, b.last)}; }

// One row `y` of a step's sweep with the counter map at hand: the cells
// before those both discs cover, those, and the cells after them, in turn.
Status shared_row(Counting& c, i32 y, Span cells, Span kept) {
  if (kept.empty()) return lone_run(c, Disc::cell(cells.first, y), static_cast<u32>(cells.last - cells.first + 1));
  if (kept.first > cells.first) {
    OV_TRY(lone_run(c, Disc::cell(cells.first, y), static_cast<u32>(kept.first - cells.first)));
  }
  const u16 start = Disc::cell(kept.first, y);
  OV_TRY(kept_run(c, start, static_cast<u32>(kept.last - kept.first + 1), c.whole + start));
  if (kept.last < cells.last) {
    OV_TRY(lone_run(c, Disc::cell(kept.last + 1, y), static_cast<u32>(cells.last - kept.last)));
  }
  return {};
}

// area() with its radius checked: the disc of radius `r` in use. A sight
// mode with `keep` leaves a counter of 2 or more as it stands in the cells
// that the disc `keep` covers too, and with `light` (the light map's bytes)
// those at 1 that seen_cells_stay() lets step() leave: the removal passes
// them by, the addition repaints their minimap blocks. `at` is left on the
// last cell given to disc_cell.
Status sweep(MemoriaJogo& memory, u16 cell, u32 r, u32 player, u32 mode, const Disc* keep, i32& at,
             const std::uint8_t* light = nullptr) {
  OV_ASSIGN(const MapSize size, map_size(memory));
  OV_ASSIGN(const u32 discovery, player_map(memory, memory_map::kDiscoveryMaps, player));
  OV_ASSIGN(const u32 visibility, player_map(memory, memory_map::kLightMaps, player));
  OV_ASSIGN(const u32 counters, player_map(memory, memory_map::kSightCounters, player));
  SizeCache border_size(size, apart_from_size(discovery) && apart_from_size(visibility) && apart_from_size(counters));
  const Disc disc(cell, static_cast<i32>(r), static_cast<i32>(std::min(size.width, kMapSide)),
                  static_cast<i32>(std::min(size.height, kMapSide)));
  if (disc.y_first() > disc.y_last()) return {};
  Painter painter(player, discovery, visibility, counters);

  // The disc, row by row from the top, each row from the left.
  Counting counting{memory, border_size, painter, mode, discovery, visibility, counters, at};
  if (keep != nullptr) {
    // A step's counters lie in one region (counters_apart): read at once.
    if (const auto view = memory.read(counters, kMapBytes)) counting.whole = view->data();
    counting.light = light;
    counting.width = std::min(size.width, kMapSide);
    counting.height = std::min(size.height, kMapSide);
  }
  const auto counters_of = [&counting](i32 y, Span cells, bool kept) -> Status {
    if (cells.empty()) return {};
    return counter_run(counting, Disc::cell(cells.first, y), static_cast<u32>(cells.last - cells.first + 1), kept);
  };
  const Span top = disc.row(disc.y_first());
  const Span bottom = disc.row(disc.y_last());
  DiscoveryWindow window(discovery, Disc::cell(std::max(top.first, 0), disc.y_first()),
                         Disc::cell(std::max(bottom.last, 0), disc.y_last()));
  for (i32 y = disc.y_first(); y <= disc.y_last(); ++y) {
    const Span cells = disc.row(y);
    if (cells.empty()) continue;
    if (mode != kDiscover) {
      const Span kept = keep ? overlap(cells, keep->row(y)) : Span{};
      if (counting.whole != nullptr) {
        OV_TRY(shared_row(counting, y, cells, kept));
      } else if (kept.empty()) {
        OV_TRY(counters_of(y, cells, false));
      } else {
        OV_TRY(counters_of(y, {cells.first, kept.first - 1}, false));
        OV_TRY(counters_of(y, kept, true));
        OV_TRY(counters_of(y, {kept.last + 1, cells.last}, false));
      }
      continue;
    }
    OV_ASSIGN(const bool quiet_row,
              window.quiet_row(memory, border_size, y, cells.first, static_cast<u32>(cells.last - cells.first + 1)));
    if (quiet_row) continue;
    for (i32 x = cells.first; x <= cells.last; ++x) {
      const u16 n = Disc::cell(x, y);
      OV_ASSIGN(const DiscoveryWindow::Look look, window.look(memory, border_size, n));
      if (look == DiscoveryWindow::Look::kNothing) continue;
      at = n;
      if (look == DiscoveryWindow::Look::kRepaint) {
        // What disc_cell does when its borders write nothing: the repaint,
        // then the hidden bit, cleared as it stands after the repaint.
        border_size.written_elsewhere();
        OV_TRY(painter.paint(memory, n, 1));
        OV_TRY(set_bits(memory, discovery + n, bits::kHidden, true));
      } else {
        OV_TRY(disc_cell(memory, border_size, painter, n, mode, discovery, visibility, counters));
      }
      window.written();
    }
  }
  return {};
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

// Whether the sight counters of `player` lie apart from everything else a
// step() of the player's sight reads or writes, so that a counter its two
// discs share is read and written by their own sweeps only: the counter map
// lies in one region; no field or map the sweeps and the minimap read, nor
// the unit's cell field, lies in it; and what they write (the discovery,
// light and minimap pictures, the cell field) touches none of the fields
// that lead to those maps, so they stay where they are. Reads that fail
// answer no.
bool counters_apart(const MemoriaJogo& m, u32 player, u32 cell_field) {
  const auto at = [&m](u32 address) { return m.u32(address); };
  const auto map = [](u32 base, u64 size) { return Range{base, u64{base} + size}; };
  const auto discovery = at(memory_map::kDiscoveryMaps + 4u * player);
  const auto light = at(memory_map::kLightMaps + 4u * player);
  const auto counters = at(memory_map::kSightCounters + 4u * player);
  const auto picture = at(memory_map::kMinimapTerrain);
  const auto units = at(memory_map::kMinimapUnits);
  const auto overlay = at(memory_map::kMinimapOverlay);
  const auto classes = at(memory_map::kClassMap);
  const auto words = at(memory_map::kTerrainWords);
  const auto shades = at(memory_map::kShadeTable);
  if (!discovery || !light || !counters || !picture || !units || !overlay || !classes || !words || !shades) {
    return false;
  }
  if (!m.contains(*counters, kMapBytes)) return false;

  const std::array<Range, 14> fields = step_fields(player);
  const Range tiles = map(memory_map::kTileColours, addr::kTileColourCount);
  const Range shared = map(*counters, kMapBytes);
  // Written besides the counters (and read).
  const Range written[] = {map(*discovery, kMapBytes), map(*light, kMapBytes), map(*picture, kMapBytes),
                           map(cell_field, 2)};
  const Range read[] = {map(*units, kMapBytes), map(*overlay, kMapBytes), map(*classes, kMapBytes),
                        map(*words, 2 * kMapBytes), map(*shades, 256)};
  const auto touches_fields = [&fields, tiles](Range range) {
    return range.meets(tiles) || std::any_of(fields.begin(), fields.end(), [range](Range f) { return range.meets(f); });
  };
  if (shared.end > kTop || touches_fields(shared)) return false;
  for (const Range& w : written) {
    if (w.end > kTop || touches_fields(w) || w.meets(shared)) return false;
  }
  for (const Range& r : read) {
    if (r.end > kTop || r.meets(shared)) return false;
  }
  return true;
}

// Whether step() may also leave as they stand the cells both discs cover
// whose counter is 1 and that are seen with the fog edges borders() writes
// for them clear. The separate sweeps take such a cell out of sight and
// bring it back: its counter, its light byte and those edges end as they
// stood, each written by that cell alone, and its minimap block as the
// second repaint paints it, which step() still does in its place. That
// holds when nothing the sweeps read or write can fail, so that they never
// stop in between: the maps, the minimap layers and the terrain tables
// each lie in one region, and every cell's block of the local player's
// minimap inside the layers; and when what they write (the three maps,
// the picture and the unit's cell field) lies apart from everything else
// they read or write, so that nothing sees such a cell out of sight.
// Where it holds, so does all that counters_apart() asks: the minimap of
// another player than the local one reads nothing that could meet the
// counters.
bool seen_cells_stay(const MemoriaJogo& m, u32 player, u32 cell_field) {
  const auto discovery = m.u32(memory_map::kDiscoveryMaps + 4u * player);
  const auto light = m.u32(memory_map::kLightMaps + 4u * player);
  const auto counters = m.u32(memory_map::kSightCounters + 4u * player);
  const auto w = m.u16(memory_map::kMapWidth);
  const auto h = m.u16(memory_map::kMapHeight);
  const auto local = m.u8(memory_map::kLocalPlayer);
  if (!discovery || !light || !counters || !w || !h || !local || *w == 0 || *h == 0) return false;
  const auto range = [](u32 base, u64 size) { return Range{base, u64{base} + size}; };
  // Written: the three maps, the cell field and, for the local player, the
  // picture. Read besides: that player's layers and terrain tables.
  Range written[5] = {range(*discovery, kMapBytes), range(*light, kMapBytes), range(*counters, kMapBytes),
                      range(cell_field, 2), Range{}};
  Range read[6] = {};
  if (*local == player) {
    const auto t = repaint_tables(m);
    if (!t) return false;
    const auto* const mw = &t->width;
    const auto* const mh = &t->height;
    const auto* const layers = &t->layers;
    const auto* const classes = &t->classes;
    const auto* const words = &t->words;
    const auto* const shades = &t->shades;
    // Blocks only move right and down with their cell: every block lies
    // inside the layers when that of the map's last cell does, short of
    // the 16-bit cut.
    const u32 layer_size = u32{*mw} * *mh;
    const u32 last = (std::min<u32>(*w, kMapSide) - 1u) + kMapSide * (std::min<u32>(*h, kMapSide) - 1u);
    const Block far = block_of(MapSize{*w, *h}, *mw, *mh, last);
    const u64 reach = u64{far.base} + u64{addr::kMinimapPitch} * (far.rows - 1u) + far.columns - 1u;
    if (layer_size <= 0xFFFFu && reach >= layer_size) return false;
    const u64 drawn = std::min<u64>(layer_size, u64{kMapBytes});
    written[4] = range(layers->picture, drawn);
    read[0] = range(layers->units, drawn);
    read[1] = range(layers->overlay, drawn);
    read[2] = range(*classes, kMapBytes);
    read[3] = range(*words, 2 * kMapBytes);
    read[4] = range(memory_map::kTileColours, addr::kTileColourCount);
    read[5] = range(*shades, 256);
  }
  const auto whole = [&m](Range r) {
    return r.begin == r.end || (r.end <= kTop && m.contains(static_cast<u32>(r.begin), r.end - r.begin));
  };
  // The fields lie together: a range that misses the stretch from the first
  // to the last misses them all.
  const std::array<Range, 14> fields = step_fields(player);
  Range stretch = fields[0];
  for (const Range& f : fields) stretch = {std::min(stretch.begin, f.begin), std::max(stretch.end, f.end)};
  for (const Range& r : read) {
    if (!whole(r)) return false;
  }
  for (std::size_t i = 0; i < std::size(written); ++i) {
    const Range r = written[i];
    if (!whole(r)) return false;
    for (std::size_t j = i + 1; j < std::size(written); ++j) {
      if (r.meets(written[j])) return false;
    }
    for (const Range& other : read) {
      if (r.meets(other)) return false;
    }
    if (r.meets(stretch)) {
      for (const Range& f : fields) {
        if (r.meets(f)) return false;
      }
    }
  }
  return true;
}

// After a step() failed: the counters both discs cover, from cell `low` up
// to (not including) cell `high`, that were left as they stood but that the
// separate sweeps would have taken from and not given back yet, are taken
// from, as those would have left them.
Status restore(MemoriaJogo& m, u32 counters, const Disc& from, const Disc& to, i32 low, i32 high) {
  for (i32 y = std::max(from.y_first(), to.y_first()); y <= std::min(from.y_last(), to.y_last()); ++y) {
    const Span both = overlap(from.row(y), to.row(y));
    const Span cells = overlap(both, {low - 256 * y, high - 1 - 256 * y});
    if (cells.empty()) continue;
    OV_TRY(m.update_run(counters + Disc::cell(cells.first, y), static_cast<u32>(cells.last - cells.first + 1),
                        [](u8 k) -> std::optional<u8> { return k >= 2 ? static_cast<u8>(k - 1) : k; }));
  }
  return {};
}

}  // namespace

Status area(MemoriaJogo& memory, u16 cell, u32 radius, u32 player, u32 mode) {
  OV_ASSIGN(const u32 r, radius_in_use(radius, player, mode));
  i32 at = -1;
  return sweep(memory, cell, r, player, mode, nullptr, at);
}

Status step(MemoriaJogo& memory, u16 from, u16 to, u32 radius, u32 player, u32 cell_field) {
  // Where nothing can fail and nothing else sees them, the cells both discs
  // see once are left as they stand too (seen_cells_stay), which asks all
  // that counters_apart() asks.
  const bool fits = player < addr::kPlayers && radius <= kSightLimit;
  const bool stay = fits && seen_cells_stay(memory, player, cell_field);
  if (!fits || !(stay || counters_apart(memory, player, cell_field))) {
    OV_TRY(area(memory, from, radius, player, kRemoveSight));
    OV_TRY(memory.set_u16(cell_field, to));
    OV_TRY(area(memory, to, radius + 2u, player, kDiscover));
    return area(memory, to, radius, player, kAddSight);
  }
  // The counters both discs cover, at 2 or more, would only be taken from
  // and given back: they are left alone. Nothing else reads or writes them
  // in between (counters_apart), and a failure puts them where the separate
  // sweeps would have stopped.
  OV_ASSIGN(const MapSize size, map_size(memory));
  OV_ASSIGN(const u32 counters, player_map(memory, memory_map::kSightCounters, player));
  const i32 width = static_cast<i32>(std::min(size.width, kMapSide));
  const i32 height = static_cast<i32>(std::min(size.height, kMapSide));
  const auto r = static_cast<i32>(radius);
  const Disc old_disc(from, r, width, height);
  const Disc new_disc(to, r, width, height);
  const auto failed = [&](const Status& status, i32 low, i32 high) -> Status {
    OV_TRY(restore(memory, counters, old_disc, new_disc, low, high));
    return status;
  };
  constexpr i32 kEnd = static_cast<i32>(kMapBytes);

  const std::uint8_t* light = nullptr;
  if (stay) {
    OV_ASSIGN(const u32 map, player_map(memory, memory_map::kLightMaps, player));
    if (const auto view = memory.read(map, kMapBytes)) light = view->data();
  }

  i32 at = -1;
  if (Status s = sweep(memory, from, radius, player, kRemoveSight, &new_disc, at, light); !s) return failed(s, 0, at);
  if (Status s = memory.set_u16(cell_field, to); !s) return failed(s, 0, kEnd);
  if (Status s = area(memory, to, radius + 2u, player, kDiscover); !s) return failed(s, 0, kEnd);
  at = -1;
  if (Status s = sweep(memory, to, radius, player, kAddSight, &old_disc, at, light); !s) {
    return failed(s, at + 1, kEnd);
  }
  return {};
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
