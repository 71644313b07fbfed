/*
 * Answers questions about structures and map cells from the structure and structure type tables. A
 * cell is a 16-bit number with x in the low byte and y in the high byte, so one row down adds 256.
 * Covering does the lookup by cell: it reads slots lazily, keeps the standing ones, and sorts them
 * by row once the whole table has been read. The register routines change a copy of the caller's
 * record and return it, and kRows pairs them with the names they are called by.
 */
#include "units/structure_cells.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/record_field.hpp"
#include "state/record_reader.hpp"
#include "state/structure_record.hpp"

namespace ov_core::structure_cells {

namespace {

namespace mm = memory_map;

// Where the refusals are reported.
namespace site {
constexpr u32 kStructureCell = 0x41AAC4;
constexpr u32 kAdjacentIndex = 0x423A6B;
constexpr u32 kAdjacentStack = 0x423997;
constexpr u32 kPipeStructure = 0x420C7C;
}  // namespace site

// Where a builder of each structure type stands: x offset in the low byte, y
// offset in the second.
constexpr std::array<u32, structure_type::kTypes> kConstructionOffsets = {
    0x201, 0x300, 0x101, 0x202, 0x100, 0x202, 0x100, 0x300, 0x202, 0x100, 0,
    0,     0x100, 0x200, 0x300, 0x100, 0x100, 0x001, 0x201, 0x100, 0x100, 0x100};

constexpr u8 kSanctuary = 2;  // structure type
constexpr u8 kCave = 3;
constexpr u32 kNone = 0xFFFF;
constexpr u8 kPipeOpen = 15;  // door frame of an open pipe exit

constexpr u32 low_half(u32 w) { return w & 0xFFFFu; }
constexpr u32 low_byte(u32 w) { return w & 0xFFu; }

struct Footprint {
  u8 type = 0;
  u16 origin = 0;
  u16 width = 0;
  u16 height = 0;
};

// Sizes are kept per type, so the type byte has to be read first to find the type record. A width
// or height of 0 is passed on as it is, and solid_beside tests for it.
Result<Footprint> footprint(const MemoriaJogo& m, u32 record) {
  Footprint f;
  OV_ASSIGN(f.type, m.get(record, structure::kType));
  OV_ASSIGN(f.origin, m.get(record, structure::kCell));
  const u32 type_record = mm::kStructureTypes + structure_type::kSize * f.type;
  OV_ASSIGN(f.width, m.get(type_record, structure_type::kWidth));
  OV_ASSIGN(f.height, m.get(type_record, structure_type::kHeight));
  return f;
}

}  // namespace

// Tries to get each table as one view. A failed view is no error here: the pointer stays null and
// read_next reads field by field instead, so an unreadable slot is reported only when the walk
// gets to it.
Covering::Covering(const MemoriaJogo& m) : memory_(m) {
  if (auto view = m.read(mm::kStructureTable, std::size_t{structure::kSize} * mm::kStructureSlots)) {
    table_ = view->data();
  }
  // A type is a byte: 256 records.
  if (auto view = m.read(mm::kStructureTypes, std::size_t{structure_type::kSize} * 256)) types_ = view->data();
}

// A free slot or a type without a footprint moves the cursor and returns false; a usable slot is
// also appended to the parallel arrays. An error leaves read_ and count_ as they were, so the next
// question that gets this far meets the same slot again.
Result<bool> Covering::read_next() {
  const u32 s = read_;
  u8 status = 0;
  u8 type = 0;
  u16 origin = 0;
  if (table_ != nullptr) {
    const u8* p = table_ + std::size_t{structure::kSize} * s;
    status = record::decode<u8>(p + structure::kStatus.offset);
    type = record::decode<u8>(p + structure::kType.offset);
    origin = record::decode<u16>(p + structure::kCell.offset);
  } else {
    OV_ASSIGN(const u32 record, mm::structure_record(s));
    const record::Reader<structure::kSize> fields(memory_, record);
    OV_ASSIGN(status, fields.get(structure::kStatus));
    if (status != 0) {
      OV_ASSIGN(type, fields.get(structure::kType));
      OV_ASSIGN(origin, fields.get(structure::kCell));
    }
  }
  if (status == 0) {
    ++read_;
    return false;
  }
  u16 width = 0;
  u16 height = 0;
  if (types_ != nullptr) {
    const u8* p = types_ + std::size_t{structure_type::kSize} * type;
    width = record::decode<u16>(p + structure_type::kWidth.offset);
    height = record::decode<u16>(p + structure_type::kHeight.offset);
  } else {
    const u32 type_record = mm::kStructureTypes + structure_type::kSize * type;
    OV_ASSIGN(width, memory_.get(type_record, structure_type::kWidth));
    OV_ASSIGN(height, memory_.get(type_record, structure_type::kHeight));
  }
  ++read_;
  if (width == 0 || height == 0) return false;
  origins_[count_] = origin;
  // The reach is one more than the offset of the last footprint cell. A footprint 3 wide and 2
  // high gives 256 × 1 + 3 = 259, and its cells sit at offsets 0 to 2 and 256 to 258.
  reaches_[count_] = 256u * (height - 1u) + width;
  standing_[count_] = Standing{static_cast<u16>(s), width, height};
  ++count_;
  return true;
}

// A counting sort by origin row. Counts go in one place higher, so the running sum turns
// row_start_[row] into the start of a row's run and row_start_[row + 1] into its end. Origins in
// rows 5, 3 and 5 give start 0 for row 3 and start 1 for row 5, and by_row_ becomes 1, 0, 2.
void Covering::index() noexcept {
  indexed_ = true;
  row_start_.fill(0);
  for (u32 i = 0; i < count_; ++i) {
    ++row_start_[(origins_[i] >> 8) + 1u];
    if (reaches_[i] > max_reach_) max_reach_ = reaches_[i];
  }
  for (u32 row = 0; row < 256; ++row) row_start_[row + 1] = static_cast<u16>(row_start_[row + 1] + row_start_[row]);
  std::array<u16, 256> next;
  // The write positions move as entries are placed, so they need their own copy: indexed still
  // reads row_start_ afterwards.
  std::copy(row_start_.begin(), row_start_.end() - 1, next.begin());
  for (u32 i = 0; i < count_; ++i) by_row_[next[origins_[i] >> 8]++] = static_cast<u16>(i);
}

// Scans only the rows where a covering origin can lie. With a largest reach of 259 (0x103), cell
// 0x0A05 gives (0x0A06 − 0x103) >> 8 = 9, so rows 9 and 10 are searched.
u32 Covering::indexed(u32 cell) const noexcept {
  // A structure holding the cell has its origin in (cell - reach, cell].
  const u32 low = cell + 1 > max_reach_ ? (cell + 1 - max_reach_) >> 8 : 0;
  u32 best = count_;  // the lowest slot is the first standing structure
  for (u32 row = low; row <= (cell >> 8); ++row) {
    for (u32 k = row_start_[row]; k < row_start_[row + 1]; ++k) {
      const u32 i = by_row_[k];
      // Entries are ordered by row, so a hit does not end the search: a later row can still hold a
      // lower slot. Testing i < best first spares the footprint test for entries that cannot win.
      if (i < best && holds(i, cell)) best = i;
    }
  }
  return best < count_ ? u32{standing_[best].slot} : kNone;
}

// Slots already read come before the unread ones, so testing them first and then reading on stops
// at the lowest covering slot. The question that reads the last slot still ends by the plain walk;
// the next one builds the index.
Result<u32> Covering::at(u16 cell) {
  if (read_ == mm::kStructureSlots) {
    if (!indexed_) index();
    return indexed(cell);
  }
  for (u32 i = 0; i < count_; ++i) {
    if (holds(i, cell)) return u32{standing_[i].slot};
  }
  while (read_ < mm::kStructureSlots) {
    if (table_ != nullptr && table_[std::size_t{structure::kSize} * read_ + structure::kStatus.offset] == 0) {
      ++read_;  // a free slot
      continue;
    }
    OV_ASSIGN(const bool joined, read_next());
    if (joined && holds(count_ - 1, cell)) return u32{standing_[count_ - 1].slot};
  }
  return kNone;
}

Result<Registers> covering(const MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  Covering table(m);
  OV_ASSIGN(r.eax, table.at(static_cast<u16>(low_half(r.eax))));
  return r;
}

Result<Registers> origin_cell(const MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u32 index = low_half(r.eax);
  if (index >= mm::kStructureSlots) return unported("GetCaseIndiceBatiment index", site::kStructureCell);
  OV_ASSIGN(const u32 record, mm::structure_record(index));
  OV_ASSIGN(const u16 origin, m.get(record, structure::kCell));
  // The origin fills exactly 16 bits, so the added bit cannot disturb the cell. The first product
  // to reach bit 16 is 69 × 950 = 65550.
  r.eax = origin + ((index * 69u) & 0x10000u);
  return r;
}

namespace {

// Whether `candidate` is a solid cell of the structure's footprint.
Result<bool> solid_at(const MemoriaJogo& m, const Footprint& f, u16 candidate) {
  for (u32 row = 0; row < f.height; ++row) {
    for (u32 column = 0; column < f.width; ++column) {
      // The sum is cut to 16 bits before it is compared, so a footprint running past the last cell
      // continues at cell 0. Tiles are numbered row by row: row 1, column 2 of a type 4 wide is
      // tile 6.
      if (static_cast<u16>(f.origin + 256u * row + column) != candidate) continue;
      OV_ASSIGN(const u32 tile, core_routines::collision(m, f.type, row * f.width + column));
      if (low_byte(tile) != 0) return true;
    }
  }
  return false;
}

}  // namespace

Result<Registers> solid_beside(const MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u32 index = low_half(r.eax);
  if (index >= mm::kStructureSlots) return unported("BatimentGetCaseAdjacent index", site::kAdjacentIndex);
  const u16 target = static_cast<u16>(r.ecx);
  const int x = target & 0xFF;
  const int y = target >> 8;
  OV_ASSIGN(const u32 record, mm::structure_record(index));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      // Without this test, stepping left from x = 0 would land in the last column of the row
      // above.
      if (x + dx < 0 || x + dx > 255 || y + dy < 0 || y + dy > 255) continue;
      const u16 candidate = static_cast<u16>(target + 256 * dy + dx);
      OV_ASSIGN(const Footprint f, footprint(m, record));
      if (f.width == 0 || f.height == 0) continue;
      OV_ASSIGN(const bool solid, solid_at(m, f, candidate));
      if (!solid) continue;
      // Only a hit needs the stack words, so a record with esp 0 still gets 0xFFFF when nothing
      // solid is near.
      if (r.esp == 0) return unported("BatimentGetCaseAdjacent stack residue", site::kAdjacentStack);
      OV_ASSIGN(const u16 high, m.u16(r.esp - 26));
      OV_ASSIGN(const u16 third, m.u16(r.esp - 34));
      const u32 sdy = static_cast<u32>(dy);
      const u32 sdx = static_cast<u32>(dx);
      // Negative steps are added as masked two's complement, so the low half is the right cell but
      // a carry can reach the upper half. With ecx 0x0505 and dx −1, 0x0505 + 0xFFFF = 0x10504,
      // which is cell 0x0504 plus a carry. Only the low byte of the first stack word survives its
      // shift.
      r.eax = r.ecx + ((sdy * 256u) & 0xFFFF00u) + (sdx & 0xFFFFu) + u32{high} * 0x1000000u + u32{third} * 0x10000u;
      return r;
    }
  }
  r.eax = kNone;
  return r;
}

Result<Registers> builder_offset(const MemoriaJogo&, const Registers& regs) {
  Registers r = regs;
  const u32 type = low_byte(r.eax);
  r.eax = type < kConstructionOffsets.size() ? kConstructionOffsets[type] : 0u;
  return r;
}

Result<Registers> nearest_cave(const MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const int x = static_cast<int>(r.eax & 0xFF);
  const int y = static_cast<int>((r.eax >> 8) & 0xFF);
  const u8 owner = static_cast<u8>(r.ecx);
  struct Best {
    u32 distance = 0xFFFFFFFF;
    u32 index = kNone;
  };
  Best cave;
  Best sanctuary;
  for (u32 s = 0; s < mm::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 record, mm::structure_record(s));
    OV_ASSIGN(const u8 status, m.get(record, structure::kStatus));
    if (status == 0) continue;
    OV_ASSIGN(const u8 who, m.get(record, structure::kOwner));
    if (who != owner) continue;
    OV_ASSIGN(const u8 type, m.get(record, structure::kType));
    if (type != kCave && type != kSanctuary) continue;
    OV_ASSIGN(const u32 at, core_routines::building_cell(m, s));
    const int dx = static_cast<int>(at & 0xFF) - x;
    const int dy = static_cast<int>((at >> 8) & 0xFF) - y;
    // Squared distances order the same way as distances. Offsets stay within 255, so the largest
    // value is 130050 and nothing overflows.
    const u32 d = static_cast<u32>(dx * dx + dy * dy);
    Best& best = type == kCave ? cave : sanctuary;
    if (d < best.distance) best = {d, s};
  }
  r.eax = cave.index != kNone ? cave.index : sanctuary.index;
  // The slot count replaces the caller's owner number in ecx whether or not a structure was found.
  r.ecx = mm::kStructureSlots;
  return r;
}

Result<u32> pipe_exit(const MemoriaJogo& m, u32 structure) {
  if (structure >= mm::kStructureSlots) return unported("TuyauEstSortie invalid structure", site::kPipeStructure);
  OV_ASSIGN(const u32 record, mm::structure_record(structure));
  OV_ASSIGN(const u8 frame, m.get(record, structure::kDoorFrame));
  OV_ASSIGN(const u8 direction, m.get(record, structure::kDoorDirection));
  // The mask clears the low byte, which leaves it to the flag alone. Address bits can be set while
  // the door is closed, so callers have to test the low byte and not the whole value.
  return (record & 0x5FFF00u) + ((frame == kPipeOpen && direction != 0) ? 1u : 0u);
}

Result<Registers> pipe_open(const MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(r.eax, pipe_exit(m, low_half(r.eax)));
  r.esp += 4;
  return r;
}

namespace {

// The row forms of the routines that only read the image.
template <Result<Registers> (*F)(const MemoriaJogo&, const Registers&)>
Result<Registers> row(MemoriaJogo& m, const Registers& r) {
  return F(m, r);
}

constexpr frame::RegisterRow kRows[] = {
    {"ChercheCaseBatiment", row<covering>},
    {"GetCaseIndiceBatiment", row<origin_cell>},
    {"BatimentGetCaseAdjacent", row<solid_beside>},
    {"BatimentGetDecalageConstruction", row<builder_offset>},
    {"ChercheBatimentProximiteCaveOuSanctuaire", row<nearest_cave>},
    {"TuyauEstSortie", row<pipe_open>},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::structure_cells
