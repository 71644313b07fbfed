// Terrain and vegetation animation: water and similar tiles cycle through their
// frames, burning or growing objects count up and change or vanish, and rare
// random events start new animations. The random draws follow the image alone,
// so the same image always animates the same way.
#include <optional>
#include <utility>

#include "services/core_routines.hpp"
#include "state/memory_map.hpp"

namespace ov_core::core_routines {

namespace {

using namespace map_addr;

constexpr u32 kViewWidth = memory_map::kViewWidth;    // u16, cells
constexpr u32 kViewHeight = memory_map::kViewHeight;  // u16, cells
using memory_map::kFrameCounter;

// The layers' base addresses are read again for every access, so that a layer
// moved by a routine is seen at once.
Result<u8> class_at(const MemoriaJogo& m, u32 cell) { return memory_map::layer_u8(m, memory_map::kClassMap, cell); }
Status set_class(MemoriaJogo& m, u32 cell, u8 v) { return memory_map::set_layer_u8(m, memory_map::kClassMap, cell, v); }
Result<u8> counter_at(const MemoriaJogo& m, u32 cell) { return memory_map::layer_u8(m, memory_map::kObjectMap, cell); }
Status set_counter(MemoriaJogo& m, u32 cell, u8 v) {
  return memory_map::set_layer_u8(m, memory_map::kObjectMap, cell, v);
}
Result<u16> tile_at(const MemoriaJogo& m, u32 cell) {
  OV_ASSIGN(const u32 base, m.u32(memory_map::kTerrainWords));
  return m.u16(base + 2u * cell);
}
Status set_tile(MemoriaJogo& m, u32 cell, u16 v) {
  OV_ASSIGN(const u32 base, m.u32(memory_map::kTerrainWords));
  return m.set_u16(base + 2u * cell, v);
}

// The rare event of rule 3: a tile 109 or 139 to 146 starts a short-lived
// object (class 27) in its cell when the cell holds none.
Status start_object(MemoriaJogo& m, u32 cell) {
  OV_ASSIGN(const u16 again, tile_at(m, cell));
  if (again == 109 || (again >= 139 && again <= 146)) {
    OV_ASSIGN(const u8 c, class_at(m, cell));
    if (c == 0) OV_TRY(set_class(m, cell, 27));
  }
  return {};
}

// One cell of "NextAnimTerrain".
Status animate_tile(MemoriaJogo& m, u32 cell) {
  OV_ASSIGN(const u8 tick, m.u8(kFrameCounter));
  OV_ASSIGN(const u16 n, tile_at(m, cell));
  // Rule 1: still water may start a ripple.
  if (n == 93 || n == 148) {
    OV_ASSIGN(const u8 p, perm(m));
    if (p % 64 == 0) OV_TRY(set_tile(m, cell, 149));
    return {};
  }
  // Rule 2: a ripple runs through tiles 149 to 157 on even ticks.
  if (n >= 149 && n <= 156 && tick % 2 == 0) {
    OV_TRY(set_tile(m, cell, static_cast<u16>(n + 1)));
    OV_ASSIGN(const u16 now, tile_at(m, cell));
    if (now == 157) {
      OV_ASSIGN(const u8 p, perm(m));
      OV_TRY(set_tile(m, cell, p % 2 != 0 ? 148 : 93));
    }
    return {};
  }
  // Rule 3: every other tile, and a ripple on an odd tick.
  OV_ASSIGN(const u16 t, tile_at(m, cell));
  if (t == 597 || t == 598) return set_tile(m, cell, static_cast<u16>(t - 4));
  if (t == 593 || t == 594) {
    OV_ASSIGN(const u8 d, counter_at(m, cell));
    if (d != 0) OV_TRY(set_tile(m, cell, static_cast<u16>(t + 4)));
    return {};
  }
  OV_ASSIGN(const u32 r, crt_random(m));
  if (r % 1024 != 0) return {};
  return start_object(m, cell);
}

// Whether a tile read first may be taken by rule 1, rule 2 (on an even tick)
// or the first part of rule 3: all but these go straight to the draw.
constexpr bool special_tile(u16 n) {
  return n == 93 || (n >= 148 && n <= 156) || n == 593 || n == 594 || n == 597 || n == 598;
}

// The values every cell of rule 3 reads again and again: the terrain layer's
// base, the view width and the address of the runtime's random seed. While a
// walk writes only the seed, and the seed lies apart from all three and from
// the thread pointers it was found through, they stay as read: the cells
// that draw and change nothing else take them from here.
struct PlainCells {
  u32 terrain = 0;
  u32 seed_address = 0;
  u16 width = 0;
};

// The values, or nothing when a read fails or the seed could reach them; the
// cells then take the whole routine, which meets any failure where it lies.
std::optional<PlainCells> plain_cells(const MemoriaJogo& m) {
  if (!m.u8(kFrameCounter)) return std::nullopt;  // read first by every cell
  auto terrain = m.u32(memory_map::kTerrainWords);
  auto width = m.u16(kViewWidth);
  auto getter = m.u32(memory_map::kThreadGetter);
  auto data = m.u32(memory_map::kThreadDataPointer);
  if (!terrain || !width || !getter || !data || *getter != memory_map::kThreadGetterValue) return std::nullopt;
  const u32 seed = *data + addr::kThreadSeedOffset;
  if (seed == 0 || seed > 0xFFFFFFFCu) return std::nullopt;  // no draw, or a seed whose bytes wrap
  for (const auto& [address, size] : {std::pair<u32, u32>{memory_map::kTerrainWords, 4},
                                      {kViewWidth, 2},
                                      {memory_map::kThreadGetter, 4},
                                      {memory_map::kThreadDataPointer, 4}}) {
    if (u64{seed} < u64{address} + size && u64{address} < u64{seed} + 4) return std::nullopt;
  }
  return PlainCells{*terrain, seed, *width};
}

// The view walk of both routines: VW × VH cells from (x, y), rows 256 cells
// apart, running on past the map's right edge into the next row.
template <class Handle>
Result<u32> walk_view(MemoriaJogo& m, u32 x, u32 y, Handle handle) {
  u32 c = x + 256u * (y % 256u);
  u32 rows = 0;
  for (;;) {
    OV_ASSIGN(const u16 vh, m.u16(kViewHeight));
    if (rows >= vh) break;
    u32 columns = 0;
    for (;;) {
      OV_ASSIGN(const u16 vw, m.u16(kViewWidth));
      if (columns >= vw) break;
      OV_TRY(handle(c & 0xFFFFu));
      ++c;
      ++columns;
    }
    OV_ASSIGN(const u16 vw, m.u16(kViewWidth));
    c = c - vw + 256u;
    ++rows;
  }
  return rows;
}

}  // namespace

Status animate_object(MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u8 T, class_at(m, cell));
  if (T == 0 || (T >= 12 && T <= 22) || (T >= 28 && T <= 54) || T >= 66) return {};
  OV_ASSIGN(const u8 F, m.u8(kFrameCounter));
  OV_ASSIGN(const u8 A, counter_at(m, cell));

  if (T <= 11) {  // 1 to 11: slow four-frame cycle on one tick in four, one draw in four
    if (F % 4 != 0) return {};
    OV_ASSIGN(const u8 p, perm(m));
    if (p % 4 == 0) OV_TRY(set_counter(m, cell, static_cast<u8>((A + 1) % 4)));
    return {};
  }
  if (T <= 26) {  // 23 to 26: sixteen-frame cycle on even ticks
    if (F % 2 == 0) OV_TRY(set_counter(m, cell, static_cast<u8>((A + 1) % 16)));
    return {};
  }
  if (T == 27 || T == 55) {  // a short-lived object: gone after 16 steps
    if (F % 2 == 0) OV_TRY(set_counter(m, cell, static_cast<u8>(A + 1)));
    OV_ASSIGN(const u8 d, counter_at(m, cell));
    if (d == 16) {
      OV_TRY(set_class(m, cell, 0));
      OV_TRY(set_counter(m, cell, 0));
    }
    return {};
  }
  if (T <= 61) {  // 56 to 61: step down one code every 64 steps
    if (F % 2 == 0) OV_TRY(set_counter(m, cell, static_cast<u8>(A + 1)));
    OV_ASSIGN(const u8 d, counter_at(m, cell));
    if (d == 64) {
      OV_ASSIGN(const u8 code, class_at(m, cell));
      OV_TRY(set_class(m, cell, 0));
      if (code != 56 && code != 59) OV_TRY(set_class(m, cell, static_cast<u8>(code - 1)));
      OV_TRY(set_counter(m, cell, 0));
    }
    return {};
  }
  // 62 to 65: counts every call, gone after 32 steps.
  const u8 next = static_cast<u8>(A + 1);
  OV_TRY(set_counter(m, cell, next));
  if (next == 32) {
    OV_TRY(set_class(m, cell, 0));
    OV_TRY(set_counter(m, cell, 0));
  }
  return {};
}

// walk_view with animate_tile, the common cells of rule 3 taken from
// PlainCells: one tile read and one draw each. Any other cell runs the whole
// routine, which may write anywhere, and the values are read again after it.
Result<u32> animate_terrain(MemoriaJogo& memory, u32 x, u32 y) {
  u32 c = x + 256u * (y % 256u);
  u32 rows = 0;
  bool known = false;  // whether `plain` was read since the last write it cannot vouch for
  std::optional<PlainCells> plain;
  for (;;) {
    OV_ASSIGN(const u16 vh, memory.u16(kViewHeight));
    if (rows >= vh) break;
    u32 columns = 0;
    for (;;) {
      if (!known) {
        plain = plain_cells(memory);
        known = true;
      }
      u16 vw = 0;
      if (plain) {
        vw = plain->width;
      } else {
        OV_ASSIGN(vw, memory.u16(kViewWidth));
      }
      if (columns >= vw) break;
      const u32 cell = c & 0xFFFFu;
      bool whole = !plain;
      if (plain) {
        OV_ASSIGN(const u16 n, memory.u16(plain->terrain + 2u * cell));
        whole = special_tile(n);
      }
      if (whole) {
        OV_TRY(animate_tile(memory, cell));
        known = false;
      } else {
        // crt_random, with the seed's address already known.
        OV_ASSIGN(const u32 seed, memory.u32(plain->seed_address));
        const u32 next = seed * 1103515245u + 12345u;
        OV_TRY(memory.set_u32(plain->seed_address, next));
        if (((next >> 16) & 0x7FFFu) % 1024 == 0) {
          OV_TRY(start_object(memory, cell));
          known = false;
        }
      }
      ++c;
      ++columns;
    }
    u16 vw = 0;
    if (plain && known) {
      vw = plain->width;
    } else {
      OV_ASSIGN(vw, memory.u16(kViewWidth));
    }
    c = c - vw + 256u;
    ++rows;
  }
  return rows;
}

Result<u32> animate_vegetation(MemoriaJogo& memory, u32 x, u32 y) {
  return walk_view(memory, x, y, [&memory](u32 cell) { return animate_object(memory, static_cast<u16>(cell)); });
}

}  // namespace ov_core::core_routines
