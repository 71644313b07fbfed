// A unit's sight following it in one step, the fast path of sight.cpp's
// step_plain: the counters both discs cover are left alone where the
// separate sweeps would only take from them and give back, and so, where
// nothing can fail and nothing else sees them, are the cells both discs see
// once.
#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <span>

#include "services/sight.hpp"
#include "services/sight_internal.hpp"
#include "state/memory_map.hpp"

namespace ov_core::sight {

namespace detail {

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

}  // namespace detail

namespace {

using namespace detail;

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

Status step(MemoriaJogo& memory, u16 from, u16 to, u32 radius, u32 player, u32 cell_field) {
  if (memory.plain_rules()) return step_plain(memory, from, to, radius, player, cell_field);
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

}  // namespace ov_core::sight
