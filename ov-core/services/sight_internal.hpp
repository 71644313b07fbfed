// What the sight rule (sight.cpp) and its fast path (sight_fast.cpp,
// sight_step_fast.cpp) share: the limits of a disc, the map's size and the
// players' maps, the fog edges of a cell, a cell's block of minimap pixels
// and its repaint; then what the fast path's discs and its unit step share.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "services/sight.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::sight::detail {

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

inline Result<MapSize> map_size(const MemoriaJogo& m) {
  OV_ASSIGN(const u16 w, m.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 h, m.u16(memory_map::kMapHeight));
  return MapSize{w, h};
}

inline Result<u32> player_map(const MemoriaJogo& m, u32 table, u32 player) { return m.u32(table + 4u * player); }

// Clears (`clear`) or sets the bits of `mask` in the byte at `at`.
inline Status set_bits(MemoriaJogo& m, u32 at, u8 mask, bool clear) {
  return m.update_u8(at, [mask, clear](u8 byte) { return static_cast<u8>(clear ? byte & ~mask : byte | mask); });
}
// borders() on a map of `size`.
Status borders_sized(MemoriaJogo& memory, u32 map, u16 cell, bool seen, MapSize size);

// The cell's block of minimap pixels, on a map of `size` (neither side 0)
// with a minimap of mw × mh pixels.
inline Block block_of(MapSize size, u32 mw, u32 mh, u32 cell) noexcept {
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
Status inside_layers(const Block& blk);

// The minimap's three layers: the picture shown, then the unit marks and
// the structure marks laid over it.
struct Layers {
  u32 picture = 0;
  u32 units = 0;
  u32 overlay = 0;
};

Result<Layers> read_layers(const MemoriaJogo& m);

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

// The radius area() uses, or its refusal.
Result<u32> radius_in_use(u32 radius, u32 player, u32 mode);

// --- What the fast path's discs and its unit step share ---------------------------------

// Bytes [begin, end) of the image, unwrapped.
struct Range {
  u64 begin = 0;
  u64 end = 0;
  bool meets(Range other) const noexcept { return begin < other.end && other.begin < end; }
};

constexpr u32 kMapBytes = kMapSide * kMapSide;
constexpr u64 kTop = u64{1} << 32;  // a range past it would wrap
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

inline Span overlap(Span a, Span b) noexcept { return {std::max(a.first, b.first), std::min(a.last, b.last)}; }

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

std::optional<RepaintTables> repaint_tables(const MemoriaJogo& m);

// area() with its radius checked: the disc of radius `r` in use. A sight
// mode with `keep` leaves a counter of 2 or more as it stands in the cells
// that the disc `keep` covers too, and with `light` (the light map's bytes)
// those at 1 that seen_cells_stay() lets step() leave: the removal passes
// them by, the addition repaints their minimap blocks. `at` is left on the
// last cell given to disc_cell.
Status sweep(MemoriaJogo& memory, u16 cell, u32 r, u32 player, u32 mode, const Disc* keep, i32& at,
             const std::uint8_t* light = nullptr);

}  // namespace ov_core::sight::detail
