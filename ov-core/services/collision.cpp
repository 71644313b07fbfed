// What occupies each cell and what each player can see: the collision and unit
// maps, the structure footprints and their centre cells, and the sight tests
// of cells and structures.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"

namespace ov_core::core_routines {

namespace {

using namespace map_addr;

constexpr u8 kUnitBit = 0x01;   // collision bit of units of every type but 16 and 17
constexpr u8 kFlyerBit = 0x02;  // collision bit of units of types 16 and 17
constexpr u16 kFirstOccupant = 0x4000;

Result<u32> layer(const MemoriaJogo& m, u32 pointer) { return m.u32(pointer); }

using Footprint = BuildingFootprint;

// Whether the sight map byte of `cell` has the hidden bit clear.
Result<bool> shown(const MemoriaJogo& m, u32 map, u32 cell) {
  OV_ASSIGN(const u8 b, m.u8(map + cell));
  return (b & kHiddenBit) == 0;
}

// Whether any of the `n` sight map bytes from `p` has the hidden bit clear,
// eight at a time.
bool any_shown(const std::uint8_t* p, std::size_t n) noexcept {
  constexpr std::uint64_t kHiddenBits = 0x0101010101010101ull * kHiddenBit;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    if ((~word & kHiddenBits) != 0) return true;
  }
  for (; n > 0; --n, ++p) {
    if ((*p & kHiddenBit) == 0) return true;
  }
  return false;
}

}  // namespace

Result<Footprint> building_footprint(const MemoriaJogo& m, u32 structure) {
  OV_ASSIGN(const u32 record, memory_map::structure_record(structure));
  Footprint f;
  OV_ASSIGN(const u8 type, m.get(record, structure::kType));
  f.type = type;
  const u32 type_record = memory_map::kStructureTypes + structure_type::kSize * f.type;
  OV_ASSIGN(const u16 w, m.get(type_record, structure_type::kWidth));
  OV_ASSIGN(const u16 h, m.get(type_record, structure_type::kHeight));
  OV_ASSIGN(const u16 cell, m.get(record, structure::kCell));
  f.width = w;
  f.height = h;
  f.cell = cell;
  return f;
}

Result<u32> set_collision(MemoriaJogo& memory, u32 cell, u32 bits) {
  OV_ASSIGN(const u32 map, layer(memory, memory_map::kCollisionMap));
  const u32 at = map + (cell & 0xFFFFu);
  OV_ASSIGN(const u8 byte, memory.u8(at));
  OV_TRY(memory.set_u8(at, static_cast<u8>(byte | (bits & 0xFFu))));
  return layer(memory, memory_map::kCollisionMap);
}

Result<u32> cell_test(const MemoriaJogo& memory, u32 cell, u32 player, CellTest test) {
  const bool light = test == CellTest::CaseEstIlluminee || test == CellTest::TerrainEstIllumine;
  const u8 mask = (test == CellTest::TerrainEstIllumine || test == CellTest::TerrainEstDecouvert) ? 0x1F : kHiddenBit;
  OV_ASSIGN(const u32 map,
            memory.u32((light ? memory_map::kLightMaps : memory_map::kDiscoveryMaps) + 4u * (player & 0xFFu)));
  OV_ASSIGN(const u8 byte, memory.u8(map + (cell & 0xFFFFu)));
  return (cell & 0xFF00u) + ((byte & mask) == 0 ? 1u : 0u);
}

Result<u32> collision(const MemoriaJogo& memory, u32 type, u32 offset) {
  if ((type & 0xFFu) >= kStructureTypeCount) return offset & 0xFFFFFF00u;
  OV_ASSIGN(const u8 b, memory.u8(memory_map::kStructureFootprints[type & 0xFFu] + (offset & 0xFFFFu)));
  return (offset & 0xFF00u) | b;
}

namespace {

// The unit table's, the collision map's and the unit map's addresses, the
// words set_unit_collision reads, lie in the program's data.
constexpr u32 kWordsFirst = std::min({memory_map::kUnitTablePtr, memory_map::kCollisionMap, memory_map::kUnitMap});
constexpr u32 kWordsEnd = std::max({memory_map::kUnitTablePtr, memory_map::kCollisionMap, memory_map::kUnitMap}) + 4u;

// set_unit_collision in full.
__attribute__((noinline)) Result<u32> mark_unit(MemoriaJogo& memory, u32 unit_index, u32 cell) {
  // The three words in one view when they lie in one region, as in a loaded
  // game: a read through it sees the writes below as the image's reads
  // would (they change no region); else each is read through the image.
  const auto view = memory.read(kWordsFirst, kWordsEnd - kWordsFirst);
  const u8* const words = view ? view->data() : nullptr;
  const auto word = [&memory, words](u32 address) -> Result<u32> {
    if (words != nullptr) return le::u32_at(words + (address - kWordsFirst));
    return memory.u32(address);
  };
  const u32 i = unit_index & 0xFFFFu;
  OV_ASSIGN(const u32 table, word(memory_map::kUnitTablePtr));
  OV_ASSIGN(const u32 u, memory_map::unit_record_in(table, i));
  // Unit types outside the game change nothing.
  OV_ASSIGN(const u8 t, memory.get(u, unit::kType));
  if (t > 25) return t | ((structure::kSize * i) & 0x1FFFF00u);

  // Large units cover the 2 × 2 square whose lower-right cell is `cell`:
  // cell k of the square is `cell` less kBack[k].
  static constexpr std::array<u32, 4> kBack = {0, 1, 257, 256};
  const std::size_t count = is_large(t) ? 4 : 1;

  // Flying units only mark the flyer bit.
  if (t == 16 || t == 17) {
    for (std::size_t k = 0; k < count; ++k) {
      OV_ASSIGN(const u32 map, word(memory_map::kCollisionMap));
      OV_TRY(
          memory.update_u8(map + ((cell - kBack[k]) & 0xFFFFu), [](u8 b) { return static_cast<u8>(b | kFlyerBit); }));
    }
    return word(memory_map::kCollisionMap);
  }

  // Mark each cell and take it in the unit map unless something holds it.
  u32 result = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const u32 c = (cell - kBack[k]) & 0xFFFFu;
    OV_ASSIGN(const u32 map, word(memory_map::kCollisionMap));
    OV_TRY(memory.update_u8(map + c, [](u8 b) { return static_cast<u8>(b | kUnitBit); }));
    OV_ASSIGN(const u32 units, word(memory_map::kUnitMap));
    OV_ASSIGN(const u16 label, memory.u16(units + 2u * c));
    if (label >= kFirstOccupant) {
      result = (units + 2u * c) & 0xFFFFFF00u;
      continue;
    }
    OV_TRY(memory.put(u, unit::kSavedLabels, static_cast<u32>(k), label));
    OV_ASSIGN(const u8 size, memory.u8(memory_map::kUnitFootprint + t));
    const u32 code = kFirstOccupant + 8u * i + static_cast<u32>(k) + (size != 1 ? 4u : 0u);
    OV_TRY(memory.set_u16(units + 2u * c, static_cast<u16>(code)));
    result = (units & 0xFFFFFF00u) | 1u;
  }
  return result;
}

}  // namespace

// Flattened: the image's reads inlined, each then a handful of instructions.
__attribute__((flatten)) Result<u32> set_unit_collision(MemoriaJogo& memory, u32 unit_index, u32 cell) {
  // Most calls come from a unit of one cell on the ground that still holds
  // its cell: its collision bit is set and its code is in the unit map, so
  // nothing is written. That case is told by reads alone; any other, or a
  // read that fails, takes the whole routine from the start (nothing has
  // been written), which reads the same and fails alike.
  if (const auto view = memory.read(kWordsFirst, kWordsEnd - kWordsFirst)) {
    const u8* const words = view->data();
    const auto word = [words](u32 address) { return le::u32_at(words + (address - kWordsFirst)); };
    if (const auto record = memory_map::unit_record_in(word(memory_map::kUnitTablePtr), unit_index)) {
      const auto t = memory.get(*record, unit::kType);
      if (t && *t <= 25 && *t != 16 && *t != 17 && !is_large(*t)) {
        const u32 c = cell & 0xFFFFu;
        const auto bits = memory.u8(word(memory_map::kCollisionMap) + c);
        if (bits && (*bits & kUnitBit) != 0) {
          const u32 units = word(memory_map::kUnitMap);
          const auto label = memory.u16(units + 2u * c);
          if (label && *label >= kFirstOccupant) return (units + 2u * c) & 0xFFFFFF00u;
        }
      }
    }
  }
  return mark_unit(memory, unit_index, cell);
}

Result<u32> building_cell(const MemoriaJogo& memory, u32 structure) {
  OV_ASSIGN(const Footprint f, building_footprint(memory, structure));
  return building_cell(memory, structure, f);
}

namespace {

// The centre of a bounding box of footprint bytes as an offset from the
// reference cell, halves truncated toward zero on signed values (the empty
// box, rmin = qmin = 0xFFFF and rmax = qmax = 0, keeps the legacy centre).
u32 box_centre(u32 rmin, u32 rmax, u32 qmin, u32 qmax) noexcept {
  const i32 dq = (static_cast<i32>(qmax) - static_cast<i32>(qmin)) / 2;
  const i32 dr = (static_cast<i32>(rmax) - static_cast<i32>(rmin)) / 2;
  const u32 column = qmin + static_cast<u32>(dq);
  const u32 row = rmin + static_cast<u32>(dr);
  return column + 256u * row;
}

}  // namespace

u32 building_centre(const std::uint8_t* table, u32 width, u32 height) noexcept {
  u32 rmin = 0xFFFF, rmax = 0, qmin = 0xFFFF, qmax = 0;
  for (u32 r = 0; r < height; ++r) {
    const std::uint8_t* row = table + r * width;
    for (u32 q = 0; q < width; ++q) {
      if (row[q] == 0) continue;
      rmin = std::min(rmin, r);
      rmax = std::max(rmax, r);
      qmin = std::min(qmin, q);
      qmax = std::max(qmax, q);
    }
  }
  return box_centre(rmin, rmax, qmin, qmax);
}

Result<u32> building_cell(const MemoriaJogo& memory, u32 structure, const Footprint& f) {
  // The bounding box of the footprint's solid bytes, read row by row.
  u32 rmin = 0xFFFF, rmax = 0, qmin = 0xFFFF, qmax = 0;
  if (f.height != 0 && f.type < kStructureTypeCount && f.width != 0) {
    const u32 map = memory_map::kStructureFootprints[f.type];
    for (u32 r = 0; r < f.height; ++r) {
      OV_ASSIGN(const ByteView row, memory.read(map + r * f.width, f.width));
      for (u32 q = 0; q < f.width; ++q) {
        if (row[q] == 0) continue;
        rmin = std::min(rmin, r);
        rmax = std::max(rmax, r);
        qmin = std::min(qmin, q);
        qmax = std::max(qmax, q);
      }
    }
  }
  return f.cell + box_centre(rmin, rmax, qmin, qmax) + ((structure::kSize * structure) & 0x1FF0000u);
}

namespace {

// The cells of a structure's sight test in order, each asked of `shown_at`
// (cell -> Result<bool>): the first shown cell's answer, or the answer when
// none is. The footprint's cells row by row without the contour; with it the
// ring around the footprint, rows -1 to H, inside the map only.
template <class ShownAt>
Result<u32> scan_building(const Footprint& f, bool contour, ShownAt shown_at) {
  const i32 x0 = f.cell & 0xFF;
  const i32 y0 = f.cell >> 8;
  const i32 W = f.width;
  const i32 H = f.height;
  const auto at = [&](i32 r, i32 q) { return static_cast<u32>(static_cast<i32>(f.cell) + 256 * r + q); };

  if (!contour) {
    for (i32 r = 0; r < H && y0 + r <= 255; ++r) {
      for (i32 q = 0; q < W && x0 + q <= 255; ++q) {
        const u32 c = at(r, q);
        OV_ASSIGN(const bool lit, shown_at(c));
        if (lit) return (c & 0xFF00u) + 1u;
      }
    }
    return static_cast<u32>(H) & 0xFF00u;
  }

  const i32 r_first = std::max(-1, -y0);
  const i32 r_last = std::min(H, 255 - y0);
  const i32 q_first = std::max(-1, -x0);
  const i32 q_last = std::min(W, 255 - x0);
  for (i32 r = r_first; r <= r_last; ++r) {
    const bool edge_row = r == -1 || r == H;
    for (i32 q = q_first; q <= q_last; ++q) {
      if (!edge_row && q != -1 && q != W) {
        q = W - 1;  // jump to the right side of the ring
        continue;
      }
      const u32 c = at(r, q);
      OV_ASSIGN(const bool lit, shown_at(c));
      if (lit) return (c & 0xFF00u) + 1u;
    }
  }
  return static_cast<u32>(H + 1) & 0x1FF00u;
}

}  // namespace

Result<u32> building_visible(const MemoriaJogo& memory, u32 structure, u32 player, bool contour) {
  OV_ASSIGN(const Footprint f, building_footprint(memory, structure));
  return building_visible(memory, f, player, contour);
}

u32 building_visible_in(const Footprint& f, const BuildingSightBox& box, const std::uint8_t* bytes,
                        bool contour) noexcept {
  const i32 r_first = box.r_first;
  const i32 q_first = box.q_first;
  const i32 q_last = box.q_last;
  // The answer for a row depends on the row only, so a row is asked whether
  // any of its cells q_first to q_last is shown.
  const auto row_at = [&](i32 r, i32 q) { return bytes + (256 * (r - r_first) + (q - q_first)); };
  const auto lit_row = [&](i32 r) {
    const auto row_first = static_cast<u32>(static_cast<i32>(f.cell) + 256 * r + q_first);
    return (row_first & 0xFF00u) + 1u;
  };
  const i32 W = f.width;
  const i32 H = f.height;
  for (i32 r = r_first; r <= box.r_last; ++r) {
    if (!contour || r == -1 || r == H) {
      if (any_shown(row_at(r, q_first), static_cast<std::size_t>(q_last - q_first + 1))) return lit_row(r);
      continue;
    }
    // A middle row of the ring: its left and right cells.
    if ((q_first == -1 && (*row_at(r, -1) & kHiddenBit) == 0) || (W <= q_last && (*row_at(r, W) & kHiddenBit) == 0))
      return lit_row(r);
  }
  return contour ? static_cast<u32>(H + 1) & 0x1FF00u : static_cast<u32>(H) & 0xFF00u;
}

Result<u32> building_visible(const MemoriaJogo& memory, const Footprint& f, u32 player, bool contour) {
  OV_ASSIGN(const u32 map,
            memory.u32((contour ? memory_map::kLightMaps : memory_map::kDiscoveryMaps) + 4u * (player & 0xFFu)));
  // The bounding rectangle of the cells tested, from its first to its last
  // cell: when those bytes lie in one region they are read at once.
  const BuildingSightBox box = building_sight_box(f, contour);
  if (box.size != 0) {
    if (const auto view = memory.read(map + box.first, box.size))
      return building_visible_in(f, box, view->data(), contour);
  }
  return scan_building(f, contour, [&memory, map](u32 c) { return shown(memory, map, c); });
}

}  // namespace ov_core::core_routines
