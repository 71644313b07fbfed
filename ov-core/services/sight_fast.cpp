// The sight discs' fast path: what sight.cpp's area_plain and step_plain do,
// with a disc's rows cut from a table of half widths, the map's size and the
// minimap's tables read once for a disc where nothing it writes reaches them,
// the counters changed a run at a time, the rows already discovered passed
// over eight bytes at a time, and a unit's step leaving alone the counters
// (and cells in sight) both its discs cover.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>

#include "services/sight.hpp"
#include "services/sight_internal.hpp"
#include "state/memory_map.hpp"

namespace ov_core::sight {

namespace {

using namespace detail;

// The map size as borders() reads it, kept across the cells of one disc. It
// is read again before the next border after anything that may have written
// to it: a minimap repaint, or any write when one of the player's maps (with
// the row and cell beyond each end that the borders reach) covers the size.
class SizeCache {
 public:
  SizeCache(MapSize size, bool apart) : size_(size), apart_(apart) {}
  __attribute__((always_inline)) Result<MapSize> get(const MemoriaJogo& m) {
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

Status cached_borders(MemoriaJogo& m, SizeCache& size, u32 map, u16 cell, bool seen) {
  OV_ASSIGN(const MapSize s, size.get(m));
  return borders_sized(m, map, cell, seen, s);
}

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

}  // namespace

Status detail::sweep(MemoriaJogo& memory, u16 cell, u32 r, u32 player, u32 mode, const Disc* keep, i32& at,
                     const std::uint8_t* light) {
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

Status area(MemoriaJogo& memory, u16 cell, u32 radius, u32 player, u32 mode) {
  if (memory.plain_rules()) return area_plain(memory, cell, radius, player, mode);
  OV_ASSIGN(const u32 r, radius_in_use(radius, player, mode));
  i32 at = -1;
  return sweep(memory, cell, r, player, mode, nullptr, at);
}

}  // namespace ov_core::sight
