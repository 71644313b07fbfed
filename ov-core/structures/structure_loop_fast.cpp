// The structure loop's fast path: what structure_loop.cpp's plain rule does,
// with the tables it reads for every structure viewed once while the image's
// layout stands, the counts per owner added in place, and the discovery and
// lighting tests of a structure settled at once, by words over the players'
// maps, when they would write nothing (as they mostly would not).
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/counts_in_place.hpp"
#include "state/memory_map.hpp"
#include "state/record_field.hpp"
#include "state/record_reader.hpp"
#include "state/structure_record.hpp"
#include "structures/dismantling.hpp"
#include "structures/structure_loop.hpp"
#include "structures/structure_loop_internal.hpp"
#include "structures/structure_step.hpp"
#include "util/arith.hpp"
#include "util/bytes.hpp"

namespace ov_core::structure_step {

using arith::low16;

namespace {

// What the discovery and lighting tests of settled_whole need of a
// footprint of width × height cells whose table gives `centre`, the same for
// every structure of the type: worked out once per table.
struct Shape {
  u32 centre = 0;
  // A ring lies whole inside the map when its footprint's column x0 and row
  // y0 have x0 - 1 below x_span and y0 - 1 below y_span (0: never).
  u32 x_span = 0;
  u32 y_span = 0;
  u32 down = 0;  // from the ring's top row to its bottom row
  // The ring's rows are read as one word each: 4 bytes for a ring 4 cells
  // across at most (narrow), else 8. The ring's top-left cell may be
  // last_first at most for the word of its bottom row to lie in the map;
  // x_span is 0 for a ring of more than 8 cells across, which no word holds.
  bool narrow = false;
  u32 last_first = 0;
  // The hidden bit of each of the top and bottom rows' cells (rows), and all
  // bits but those of a middle row's first and last cell (ends), the word's
  // first cell in its low byte.
  u64 rows = 0;
  u64 ends = 0;
  // Discovery tests only the structure's own cell, which shows nothing: a
  // footprint of one cell whose centre is its reference cell, or an empty one.
  bool one_cell = false;
};

Shape shape_of(u32 width, u32 height, u32 centre) noexcept {
  Shape s;
  s.centre = centre;
  constexpr u64 kHidden = core_routines::map_addr::kHiddenBit;
  constexpr u32 kMapSize = 0x10000;  // a sight map: 256 × 256 cells
  const u32 n = width + 2u;          // the cells of the ring's top and bottom rows
  s.x_span = n <= 8 ? 255u - width : 0u;
  s.y_span = height < 255 ? 255u - height : 0u;
  s.down = 256u * (height + 1u);
  s.narrow = n <= 4;
  const u32 word = s.narrow ? 4u : 8u;
  // (A ring too tall for the map has a y_span of 0 already.)
  s.last_first = s.down + word <= kMapSize ? kMapSize - s.down - word : 0u;
  if (n <= 8) {
    s.rows = (0x0101010101010101ull * kHidden) >> (8u * (8u - n));
    s.ends = ~(kHidden | kHidden << (8u * (n - 1u)));
  }
  s.one_cell = width == 0 || height == 0 || (width == 1 && height == 1 && (centre & 0xFFFFu) == 0);
  return s;
}

// The centre offsets of the footprint tables (core_routines::building_centre),
// with their shapes, kept across the structures of a loop with the table
// bytes each came from: a table that still holds those bytes has that centre.
class CentreCache {
 public:
  // The centre of type f.type's table of f.width × f.height bytes, the
  // table read whole: nothing when it does not lie in one region.
  std::optional<u32> centre(const MemoriaJogo& mem, const core_routines::BuildingFootprint& f) {
    if (f.height == 0 || f.type >= kStructureTypeCount || f.width == 0) {
      return core_routines::building_centre(nullptr, 0, 0);
    }
    const u32 size = u32{f.width} * f.height;
    const auto table = mem.read(memory_map::kStructureFootprints[f.type], size);
    if (!table) return std::nullopt;
    return shape(f.type, f.width, f.height, table->data()).centre;
  }
  // The shape of type `type`'s table of width × height bytes (type below
  // kStructureTypeCount, width and height not 0) with the table's bytes at
  // hand.
  __attribute__((always_inline)) const Shape& shape(u32 type, u16 width, u16 height, const u8* table) {
    // A table of one byte has one of two centres, by whether the byte is
    // solid.
    if (width == 1 && height == 1) return table[0] != 0 ? one_solid_ : one_empty_;
    return kept(type, width, height, table);
  }
  // The shape of an empty footprint: width or height 0.
  const Shape& empty(u16 width, u16 height) {
    other_ = shape_of(width, height, core_routines::building_centre(nullptr, 0, 0));
    return other_;
  }

 private:
  static constexpr u32 kKept = 64;  // the largest table kept, in bytes
  // shape() for a table of more than one byte.
  __attribute__((noinline)) const Shape& kept(u32 type, u16 width, u16 height, const u8* table) {
    const u32 size = u32{width} * height;
    if (size > kKept) {
      other_ = shape_of(width, height, core_routines::building_centre(table, width, height));
      return other_;
    }
    Entry& e = entries_[type];
    if (e.width != width || e.height != height || !same_bytes(e.bytes.data(), table, size)) {
      e.width = width;
      e.height = height;
      std::memcpy(e.bytes.data(), table, size);
      e.shape = shape_of(width, height, core_routines::building_centre(table, width, height));
    }
    return e.shape;
  }
  // Whether the `size` bytes from a and b are the same; the tables are a
  // few bytes long, compared here by words, the last word overlapping the
  // one before it where the size is not a whole number of words.
  static bool same_bytes(const u8* a, const u8* b, u32 size) noexcept {
    if (size >= 8) {
      for (u32 k = 0; k + 8 <= size; k += 8) {
        if (le::u64_at(a + k) != le::u64_at(b + k)) return false;
      }
      return le::u64_at(a + size - 8) == le::u64_at(b + size - 8);
    }
    if (size >= 4) return le::u32_at(a) == le::u32_at(b) && le::u32_at(a + size - 4) == le::u32_at(b + size - 4);
    for (u32 k = 0; k < size; ++k) {
      if (a[k] != b[k]) return false;
    }
    return true;
  }
  struct Entry {
    u16 width = 0;  // 0: nothing kept
    u16 height = 0;
    Shape shape;
    std::array<u8, kKept> bytes{};
  };
  std::array<Entry, kStructureTypeCount> entries_{};
  static constexpr u8 kSolid = 1;
  static constexpr u8 kEmpty = 0;
  Shape one_solid_ = shape_of(1, 1, core_routines::building_centre(&kSolid, 1, 1));
  Shape one_empty_ = shape_of(1, 1, core_routines::building_centre(&kEmpty, 1, 1));
  Shape other_;  // the shape of the last empty footprint or table too long to keep
};

// Views of the tables the loop reads for every structure, taken at the start
// and again whenever the image's layout changes: while the layout stamp
// stands a view shows the image's bytes as they are now, so a read through it
// reads what the image holds there and cannot fail. A table that does not
// lie in one region has no view (null) and is read as before.
class LoopViews {
 public:
  static constexpr u32 kMapSize = 0x10000;  // a sight map: 256 × 256 cells

  explicit LoopViews(const MemoriaJogo& mem) : mem_(mem) { take(); }
  // Takes the views again if the layout changed since they were taken.
  void check() {
    if (mem_.layout_stamp() != stamp_) take();
  }
  // Structure record `slot` (below kStructureSlots), or null.
  const u8* record(u32 slot) const { return records_ ? records_ + structure::kSize * slot : nullptr; }
  // The type record of structure type `type`, or null.
  const u8* type_record(u32 type) const {
    return types_ != nullptr && type < kStructureTypeCount ? types_ + structure_type::kSize * type : nullptr;
  }
  // The step table's entry for structure type `type` (1 to 21), or null.
  const u8* step_entry(u32 type) const { return steps_ ? steps_ + 4u * (type - 1u) : nullptr; }
  // The footprint table of `type` (below kStructureTypeCount) of `size`
  // bytes, or null.
  const u8* footprint(u32 type, u32 size) {
    Footprint& t = footprints_[type];
    if (t.size != size) {
      const auto table = mem_.read(memory_map::kStructureFootprints[type], size);
      t.size = size;
      t.bytes = table ? table->data() : nullptr;
    }
    return t.bytes;
  }
  // The players' discovery maps (0 to 3) then light maps (4 to 7), whole, at
  // the addresses the image gives now; null when one of them has no view.
  const std::array<const u8*, 8>* maps() {
    if (map_table_ == nullptr) return nullptr;
    if (std::memcmp(map_table_, map_addresses_.data(), sizeof map_addresses_) != 0) take_maps();
    return maps_whole_ ? &maps_ : nullptr;
  }
  // The maps as maps() last gave them: those of the image still while
  // nothing has been written to it since.
  const std::array<const u8*, 8>* same_maps() const { return map_table_ != nullptr && maps_whole_ ? &maps_ : nullptr; }

 private:
  struct Footprint {
    u32 size = 0;  // 0: not read yet
    const u8* bytes = nullptr;
  };
  static const u8* view(const MemoriaJogo& mem, u32 address, u32 size) {
    const auto bytes = mem.read(address, size);
    return bytes ? bytes->data() : nullptr;
  }
  void take() {
    stamp_ = mem_.layout_stamp();
    records_ = view(mem_, memory_map::kStructureTable, structure::kSize * memory_map::kStructureSlots);
    types_ = view(mem_, memory_map::kStructureTypes, structure_type::kSize * kStructureTypeCount);
    steps_ = view(mem_, memory_map::kStructureStepTable, 4u * (kStructureTypeCount - 1u));
    footprints_ = {};
    static_assert(memory_map::kLightMaps == memory_map::kDiscoveryMaps + 16u);
    map_table_ = view(mem_, memory_map::kDiscoveryMaps, sizeof map_addresses_);
    if (map_table_ != nullptr) take_maps();
  }
  void take_maps() {
    std::memcpy(map_addresses_.data(), map_table_, sizeof map_addresses_);
    maps_whole_ = true;
    for (u32 k = 0; k < 8; ++k) {
      maps_[k] = view(mem_, le::u32_at(map_addresses_.data() + 4u * k), kMapSize);
      maps_whole_ = maps_whole_ && maps_[k] != nullptr;
    }
  }

  const MemoriaJogo& mem_;
  u64 stamp_ = 0;
  const u8* records_ = nullptr;
  const u8* types_ = nullptr;
  const u8* steps_ = nullptr;
  std::array<Footprint, kStructureTypeCount> footprints_{};
  const u8* map_table_ = nullptr;
  std::array<u8, 32> map_addresses_{};  // the bytes the map views were taken at
  std::array<const u8*, 8> maps_{};
  bool maps_whole_ = false;
};

// core_routines::building_shown_in for a ring that lies whole inside the map
// (no edge cuts it), set up once for a footprint and asked of each player's
// bytes (the box's, row by row): whether a cell of the top row, of the bottom
// row or at either end of a middle row is shown. Every cell is looked at;
// their bits are ANDed. `room` is how many bytes past the box can be read
// too: with 8 - (width + 2) of them the top and bottom rows are read as one
// word each.
class WholeRing {
 public:
  WholeRing(const core_routines::BuildingFootprint& f, u32 room) noexcept
      : n_(f.width + 2u), height_(f.height), down_(256u * (f.height + 1u)), words_(n_ <= 8 && 8 - n_ <= room) {
    // The hidden bit of each of a row's n bytes.
    if (words_) mask_ = (0x0101010101010101ull * kHidden) >> (8u * (8u - n_));
  }
  bool shown(const u8* bytes) const noexcept {
    const u8* bottom = bytes + down_;
    u8 all = 0xFF;
    if (words_) {
      if (((le::u64_at(bytes) & le::u64_at(bottom)) & mask_) != mask_) return true;
    } else {
      for (u32 q = 0; q < n_; ++q) all &= static_cast<u8>(bytes[q] & bottom[q]);
    }
    const u8* row = bytes + 256;
    for (u32 r = 0; r < height_; ++r, row += 256) all &= static_cast<u8>(row[0] & row[n_ - 1]);
    return (all & kHidden) == 0;
  }

 private:
  static constexpr u8 kHidden = core_routines::map_addr::kHiddenBit;
  u32 n_;       // the cells of the top and bottom rows
  u32 height_;  // the middle rows
  u32 down_;    // from the top row to the bottom row
  bool words_;
  u64 mask_ = 0;
};

// Whether the discovery and lighting tests of a structure, given its record's
// bytes, its footprint and the centre its table gives, would write nothing:
// every read they make succeeds, no other player newly sees the structure
// and no lit flag changes. `cells(k, first, size)` gives the `size` bytes
// from cell `first` of map k (discovery maps 0 to 3, light maps 4 to 7), null
// when they cannot be read; with `whole_maps` they point into whole maps,
// whose bytes past the ones asked for can be read too.
template <class Cells>
bool settled_with(ByteView record, const core_routines::BuildingFootprint& f, u32 centre, Cells&& cells,
                  bool whole_maps) {
  constexpr u32 kMapSize = 0x10000;  // a sight map: 256 × 256 cells
  using core_routines::BuildingSightBox;
  const u32 cell = (f.cell + centre) & 0xFFFFu;
  const u8 owner = record::read(record, structure::kOwner);
  const u32 lit_flags = record::read(record, structure::kLitAll);

  // The rectangles the sight tests read, the same for every player: the
  // footprint's only when a player has not discovered the cell.
  std::optional<BuildingSightBox> footprint_box;
  bool nothing_more = false;  // the cell is the whole footprint, or no cell is tested
  for (u32 p = 0; p < 4; ++p) {
    if (p == owner) continue;
    const u8* at_cell = cells(p, cell, 1);
    if (at_cell == nullptr) return false;
    if ((*at_cell & core_routines::map_addr::kHiddenBit) == 0) continue;  // the cell is discovered
    if (!footprint_box) {
      footprint_box = core_routines::building_sight_box(f, false);
      nothing_more = (footprint_box->size == 1 && footprint_box->first == cell) || footprint_box->size == 0;
    }
    if (nothing_more) continue;
    const u8* bytes = cells(p, footprint_box->first, footprint_box->size);
    if (bytes == nullptr || core_routines::building_shown_in(f, *footprint_box, bytes, false)) return false;
  }
  // The ring round the footprint: whole when the footprint keeps off the
  // map's first row and column, and its last row and column hold the
  // ring's far side at most, else cut by the edges.
  const u32 x0 = f.cell & 0xFFu;
  const u32 y0 = f.cell >> 8;
  const bool whole = x0 >= 1 && y0 >= 1 && x0 + f.width <= 255 && y0 + f.height <= 255;
  const BuildingSightBox ring_box = whole ? BuildingSightBox{} : core_routines::building_sight_box(f, true);
  const u32 ring_first = whole ? f.cell - 257u : ring_box.first;
  const u32 ring_size = whole ? 256u * (f.height + 1u) + f.width + 2u : ring_box.size;
  const WholeRing ring(f, whole && whole_maps ? kMapSize - (ring_first + ring_size) : 0u);
  for (u32 j = 0; j < 4; ++j) {
    if (j == owner) continue;
    const bool flag = ((lit_flags >> (8u * j)) & 0xFFu) != 0;
    if (ring_size == 0) {
      if (flag) return false;
      continue;
    }
    const u8* bytes = cells(4 + j, ring_first, ring_size);
    if (bytes == nullptr) return false;
    const bool lit = whole ? ring.shown(bytes) : core_routines::building_shown_in(f, ring_box, bytes, true);
    if (lit != flag) return false;
  }
  return true;
}

// Eight (Word u64) or four (Word u32) map cells from `p` on, cell k in
// byte k; always inlined and read by one load where the machine is
// little-endian, as the ring is read by such words, several per structure.
template <class Word>
__attribute__((always_inline)) inline Word cells_word(const u8* p) noexcept {
  static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);
  if constexpr (std::endian::native == std::endian::little) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
  } else if constexpr (sizeof(Word) == 4) {
    return le::u32_at(p);
  } else {
    return le::u64_at(p);
  }
}

// The lighting half of settled_whole, the ring's rows read as words of Word
// (u32 for rings of 4 cells across at most, else u64): whether every player
// but the owner sees a cell of the ring exactly when his lit flag (byte j of
// `flags`) is set. `first` is the ring's top-left cell, `down` the distance
// to its bottom row, its cells across 2 to sizeof(Word); the maps hold
// sizeof(Word) cells from the bottom row's first on. `rows` and `ends` are
// the masks of Shape (their low sizeof(Word) bytes).
template <class Word>
__attribute__((always_inline)) inline bool ring_settled(const std::array<const u8*, 8>& maps, u32 first, u32 down,
                                                        u64 rows, u64 ends, u8 owner, u32 flags) noexcept {
  constexpr u8 kHidden = core_routines::map_addr::kHiddenBit;
  // The four players' answers are gathered at bits kHidden to kHidden << 3
  // of each byte.
  static_assert(kHidden != 0 && (kHidden & (kHidden - 1)) == 0 && kHidden <= 0x10);
  constexpr u32 kHiddenShift = static_cast<u32>(std::countr_zero(unsigned{kHidden}));
  constexpr u32 kBytes = sizeof(Word);
  const auto word = [](const u8* p) { return cells_word<Word>(p); };
  const auto row_mask = static_cast<Word>(rows);
  const auto not_ends = static_cast<Word>(ends);
  const u8* const m0 = maps[4] + first;
  const u8* const m1 = maps[5] + first;
  const u8* const m2 = maps[6] + first;
  const u8* const m3 = maps[7] + first;
  // Per player, the hidden bits of the cells looked at, ANDed by cell.
  Word all0 = word(m0) & word(m0 + down);
  Word all1 = word(m1) & word(m1 + down);
  Word all2 = word(m2) & word(m2 + down);
  Word all3 = word(m3) & word(m3 + down);
  for (u32 at = 256; at < down; at += 256) {
    all0 &= word(m0 + at) | not_ends;
    all1 &= word(m1 + at) | not_ends;
    all2 &= word(m2 + at) | not_ends;
    all3 &= word(m3 + at) | not_ends;
  }
  // The cells player j sees, at bit kHidden << j of their bytes, folded into
  // one byte: player j sees the structure when its bit is set.
  Word seen = static_cast<Word>(~all0 & row_mask) | static_cast<Word>((~all1 & row_mask) << 1) |
              static_cast<Word>((~all2 & row_mask) << 2) | static_cast<Word>((~all3 & row_mask) << 3);
  if constexpr (kBytes == 8) seen |= seen >> 32;
  seen |= seen >> 16;
  seen |= seen >> 8;
  const u32 lit = (static_cast<u32>(seen) >> kHiddenShift) & 0xFu;
  // Bit 7 of byte j when lit flag j is set, then bit j.
  const u32 set = (((flags & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | flags) & 0x80808080u;
  const u32 flagged = ((set >> 7) * 0x01020408u) >> 24;
  const u32 others = owner <= 3 ? 0xFu & ~(1u << owner) : 0xFu;
  return ((lit ^ flagged) & others) == 0;
}

// settled_with for a structure whose ring lies whole inside the map, with its
// top and bottom rows read as one word each (6 cells wide at most), asked of
// the four players at once in the whole maps `maps` (the owner's answers are
// worked out too and left out); `record` is the structure's record, `cell`
// its footprint's top-left cell and `shape` its footprint's. Nothing when the
// ring is not such, or when a player who has not discovered the structure's
// cell would look at more of its footprint than that cell: settled_with
// answers then.
__attribute__((noinline)) std::optional<bool> settled_whole(const u8* record, u32 cell, const Shape& shape,
                                                            const std::array<const u8*, 8>& maps) {
  constexpr u8 kHidden = core_routines::map_addr::kHiddenBit;
  const u32 x0 = cell & 0xFFu;
  const u32 y0 = cell >> 8;
  if (x0 - 1u >= shape.x_span || y0 - 1u >= shape.y_span) return std::nullopt;
  const u32 first = cell - 257u;
  if (first > shape.last_first) return std::nullopt;
  const u8 owner = record[structure::kOwner.offset];

  // Discovery: a player who has not discovered the structure's cell tests
  // the footprint's box, which holds that cell alone (so shows nothing) or
  // no cell at all only for a footprint of one cell whose centre is its
  // reference cell, or an empty one. Other footprints are left to
  // settled_with when such a player is there.
  if (!shape.one_cell) {
    const u32 at = (cell + shape.centre) & 0xFFFFu;
    // Player p's hidden bit moved up by p.
    const u32 undiscovered = (u32{maps[0][at]} & kHidden) | (u32{maps[1][at]} & kHidden) << 1 |
                             (u32{maps[2][at]} & kHidden) << 2 | (u32{maps[3][at]} & kHidden) << 3;
    const u32 others = owner <= 3 ? 0xFu & ~(1u << owner) : 0xFu;
    if ((undiscovered & others * kHidden) != 0) return std::nullopt;
  }

  // Lighting.
  const u32 flags = le::u32_at(record + structure::kLitAll.offset);
  return shape.narrow ? ring_settled<u32>(maps, first, shape.down, shape.rows, shape.ends, owner, flags)
                      : ring_settled<u64>(maps, first, shape.down, shape.rows, shape.ends, owner, flags);
}

// settled_with, worked out with one read of each thing the tests read. False
// when any of that fails: the tests then run one by one, reading the same
// bytes again (nothing has been written in between), and write or fail
// where they do.
bool settled(const MemoriaJogo& mem, u32 s, CentreCache& centres) {
  const auto record = mem.read(s, structure::kSize);
  if (!record) return false;
  core_routines::BuildingFootprint f;
  f.type = record::read(*record, structure::kType);
  const u32 type_record = memory_map::kStructureTypes + structure_type::kSize * f.type;
  // The width and the height that follows it, read as one word.
  static_assert(structure_type::kWidth.offset == 0 && structure_type::kHeight.offset == 2);
  const auto size = mem.u32(type_record);
  if (!size) return false;
  f.width = static_cast<u16>(*size);
  f.height = static_cast<u16>(*size >> 16);
  f.cell = record::read(*record, structure::kCell);
  const std::optional<u32> centre = centres.centre(mem, f);
  if (!centre) return false;
  // The players' discovery and light map addresses, one table after the
  // other, read at once.
  static_assert(memory_map::kLightMaps == memory_map::kDiscoveryMaps + 16u);
  const auto maps = mem.read(memory_map::kDiscoveryMaps, 32);
  if (!maps) return false;
  return settled_with(
      *record, f, *centre,
      [&](u32 k, u32 first, u32 n) -> const u8* {
        const auto bytes = mem.read(le::u32_at(maps->data() + 4u * k) + first, n);
        return bytes ? bytes->data() : nullptr;
      },
      false);
}

// settled() read through the loop's views of structure `slot`'s record, its
// type, its footprint table and the players' maps; nothing when one of them
// has no view (settled() then reads them one by one). `still`: nothing was
// written to the image since the views last answered, so the map addresses
// stand.
__attribute__((always_inline)) inline std::optional<bool> settled_viewed(LoopViews& views, u32 slot,
                                                                         CentreCache& centres, bool still) {
  const u8* record = views.record(slot);
  if (record == nullptr) return std::nullopt;
  const ByteView bytes(record, structure::kSize);
  const u8 type = record::read(bytes, structure::kType);
  const u8* type_record = views.type_record(type);
  if (type_record == nullptr) return std::nullopt;
  static_assert(structure_type::kWidth.offset == 0 && structure_type::kHeight.offset == 2);
  const u16 width = le::u16_at(type_record);
  const u16 height = le::u16_at(type_record + 2);
  const Shape* shape = nullptr;
  if (width == 0 || height == 0) {
    shape = &centres.empty(width, height);
  } else {
    const u8* table = views.footprint(type, u32{width} * height);
    if (table == nullptr) return std::nullopt;
    shape = &centres.shape(type, width, height, table);
  }
  const std::array<const u8*, 8>* maps = still ? views.same_maps() : views.maps();
  if (maps == nullptr) return std::nullopt;
  const u16 cell = record::read(bytes, structure::kCell);
  if (const std::optional<bool> whole = settled_whole(record, cell, *shape, *maps)) return *whole;
  core_routines::BuildingFootprint f;
  f.type = type;
  f.width = width;
  f.height = height;
  f.cell = cell;
  // Every cell and box lies inside a map: cells run from 0 to kMapSize - 1.
  return settled_with(
      bytes, f, shape->centre, [maps](u32 k, u32 first, u32) { return (*maps)[k] + first; }, true);
}

// The structures counted per owner (owners 0 to 3), added into their
// counters' bytes in place.
constexpr u32 kOwnerCountsFirst = memory_map::kStructuresByOwner;
constexpr u32 kOwnerCountsSize = 4u * 4u;

}  // namespace

Result<u32> loop(MemoriaJogo& mem) {
  if (mem.plain_rules()) return loop_plain(mem);
  // Empty the hangar table.
  OV_TRY(economy::reset_hangars(mem));
  OV_ASSIGN(const u16 divisor, mem.u16(memory_map::kStructureDivisor));
  if (divisor == 0) return unported("CalculBatimentNextEtape divide by zero", kLoopSite);
  // Clear flag A once every `divisor` frames.
  OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
  if (frame % divisor == 0) OV_TRY(mem.set_u8(memory_map::kStructureFlagA, 0));
  // Count the structures per owner afresh, their bytes logged once for the
  // whole loop.
  mem.log_once(kOwnerCountsFirst, kOwnerCountsSize);
  for (u32 o = 0; o < 4; ++o) OV_TRY(mem.set_u32(memory_map::kStructuresByOwner + 4 * o, 0));
  memory::CountsInPlace<u32> counts(mem, kOwnerCountsFirst, kOwnerCountsSize);

  CentreCache centres;
  LoopViews views(mem);
  // Whether nothing but the counts per owner was written to the image since
  // the views last answered (the layout and the map addresses stand then):
  // no step, no dismantling and no discovery or lighting ran since.
  static_assert(kOwnerCountsFirst + kOwnerCountsSize <= memory_map::kDiscoveryMaps ||
                memory_map::kDiscoveryMaps + 32u <= kOwnerCountsFirst);
  bool still = false;
  // Every standing structure in order.
  for (u32 i = 0; i < memory_map::kStructureSlots; ++i) {
    OV_ASSIGN(const u32 s, memory_map::structure_record(i));
    if (!still) views.check();
    // The status and the owner before it, read as one word when both are
    // there, else one by one (the status first).
    static_assert(structure::kStatus.offset == structure::kOwner.offset + 1);
    u8 status = 0;
    u8 owner = 0;
    u8 type = 0;
    if (const u8* record = views.record(i)) {
      const ByteView bytes(record, structure::kSize);
      status = record::read(bytes, structure::kStatus);
      if (status == 0) continue;
      owner = record::read(bytes, structure::kOwner);
      type = record::read(bytes, structure::kType);
    } else {
      if (const auto owner_status = mem.u16(s + structure::kOwner.offset)) {
        owner = static_cast<u8>(*owner_status);
        status = static_cast<u8>(*owner_status >> 8);
        if (status == 0) continue;
      } else {
        OV_ASSIGN(status, mem.get(s, structure::kStatus));
        if (status == 0) continue;
        OV_ASSIGN(owner, mem.get(s, structure::kOwner));
      }
      OV_ASSIGN(type, mem.get(s, structure::kType));
    }
    // Counted for its owner, but for walls, gates and crystals.
    if (owner <= 3 && detail::counted(type)) {
      OV_TRY(counts.add(kOwnerCountsFirst + 4u * owner));
    }
    // A structure being taken down is dismantled.
    if (status == detail::kTakenDown) {
      still = false;
      OV_TRY(dismantling::dismantle(mem, i));
      continue;
    }
    // Its own step, then discovery and lighting. The counter written since
    // lies outside the record: the type read above still stands.
    // The step that does nothing is not called.
    if (const u8* step = type != 0 && type < kStructureTypeCount ? views.step_entry(type) : nullptr) {
      if (const u32 target = le::u32_at(step); target != kIdleStep) {
        still = false;
        OV_TRY(next_at(mem, i, type, target));
      }
    } else {
      still = false;
      OV_TRY(next(mem, i, type));
    }
    // Mostly nobody newly sees the structure and its lit flags stand.
    if (!still) views.check();
    const std::optional<bool> viewed = settled_viewed(views, i, centres, still);
    if (viewed ? *viewed : settled(mem, s, centres)) {
      still = viewed.has_value();
      continue;
    }
    still = false;
    // The core routines of these steps are called straight, not by name.
    // The footprint they all read first is read once and again only after a
    // write: between writes the image holds still, so each read would see
    // the same fields (or fail the same way) as the first.
    OV_ASSIGN(core_routines::BuildingFootprint footprint, core_routines::building_footprint(mem, i));
    bool footprint_current = true;
    const auto visible = [&](u32 player, bool ring) -> Result<u32> {
      if (!footprint_current) {
        OV_ASSIGN(footprint, core_routines::building_footprint(mem, i));
        footprint_current = true;
      }
      return core_routines::building_visible(mem, footprint, player, ring);
    };
    OV_ASSIGN(const u32 cell_word, core_routines::building_cell(mem, i, footprint));
    const u32 cell = low16(cell_word);
    // Discovery by the other players. The tests answer in their low byte.
    for (u32 p = 0; p < 4; ++p) {
      OV_ASSIGN(const u8 now_owner, mem.get(s, structure::kOwner));
      if (p == now_owner) continue;
      OV_ASSIGN(const u32 cell_seen,
                core_routines::cell_test(mem, cell, p, core_routines::CellTest::CaseEstDecouverte));
      if ((cell_seen & 0xFFu) != 0) continue;
      OV_ASSIGN(const u32 seen, visible(p, false));
      if ((seen & 0xFFu) != 0) {
        footprint_current = false;
        OV_TRY(core_routines::building_discover(mem, i, p));
      }
    }
    // Lighting, called only when a player's lit flag changes.
    for (u32 j = 0; j < 4; ++j) {
      OV_ASSIGN(const u8 now_owner, mem.get(s, structure::kOwner));
      if (j == now_owner) continue;
      OV_ASSIGN(const u32 contour, visible(j, true));
      const bool lit = (contour & 0xFFu) != 0;
      OV_ASSIGN(const u8 flag, mem.get(s, structure::kLit, j));
      if (lit != (flag != 0)) {
        footprint_current = false;
        OV_TRY(core_routines::building_light(mem, i, j, lit ? 1u : 0u));
        OV_TRY(mem.put(s, structure::kLit, j, lit ? 1 : 0));
      }
    }
  }
  OV_TRY(mem.set_u8(memory_map::kStructureFlagB, 0));
  return 0u;
}

}  // namespace ov_core::structure_step
