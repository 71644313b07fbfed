/*
 * Answers small routines by name on a register record: entry looks the name up in a table and
 * passes the record to the matching body, which reads its arguments from the registers and returns
 * the record with the answer in eax. The bodies keep no state of their own; units, structures,
 * lists and tasks are read and written in the game memory they are given. Most arguments are
 * 16-bit or 8-bit values inside 32-bit registers, so the bodies mask them before use. An index
 * past its table is refused with the routine's own site instead of being read.
 */
#include "units/common_routines.hpp"

#include <array>
#include <unordered_set>

#include "frame/routine_table.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "state/memory_map.hpp"

namespace ov_core::common_routines {

namespace {

namespace mm = memory_map;

// List header: first element, count, element size, address of element 0.
namespace list {
constexpr u32 kHead = 0;
constexpr u32 kCount = 4;
// Byte stride between elements. An element's first word holds the number of the next one, so the
// link of element n lies at base + size * n.
constexpr u32 kSize = 8;
constexpr u32 kBase = 12;
// Ends a chain, and is also what list_unlink answers when the element is not in the list.
constexpr u32 kEnd = 0xFFFFFFFF;
}  // namespace list

// AI task record.
namespace task {
constexpr u32 kSize = 96;
constexpr u32 kSleepCounter = 20;  // u32, register 0
constexpr u32 kResult = 84;        // u32
constexpr u32 kSleeping = 94;      // u8
constexpr u32 kWoken = 95;         // u8
}  // namespace task

constexpr u32 kVoiceKind = 65;
constexpr u32 kVoiceVolume = 256;
// Indexed by voice variant; voice_over computes a value itself for variants past the end.
constexpr std::array<u32, 7> kVoiceVariants = {0x00000000, 0x00010300, 0x00020000, 0x00010000,
                                               0x00010100, 0x00020100, 0x00020200};

// Where a builder of each structure type stands: x offset in the low byte, y
// offset in the second.
constexpr std::array<u32, mm::kStructureTypeCount> kConstructionOffsets = {
    0x201, 0x300, 0x101, 0x202, 0x100, 0x202, 0x100, 0x300, 0x202, 0x100, 0,
    0,     0x100, 0x200, 0x300, 0x100, 0x100, 0x001, 0x201, 0x100, 0x100, 0x100};

// Both ends of the range count as mountain.
constexpr u16 kMountainFirst = 477;
constexpr u16 kMountainLast = 607;
constexpr u8 kSanctuary = 2;  // structure type
constexpr u8 kCave = 3;
// Answer for "no structure"; it fills just the low half of the register.
constexpr u32 kNone = 0xFFFF;

constexpr u32 low_half(u32 w) { return w & 0xFFFFu; }
constexpr u32 low_byte(u32 w) { return w & 0xFFu; }

// Rectangle a structure covers. A cell number holds the column in its low byte and the row in the
// next, so going down one row adds 256 to the origin.
struct Footprint {
  u8 type = 0;
  u16 origin = 0;
  u16 width = 0;
  u16 height = 0;
};

Result<Footprint> footprint(const MemoriaJogo& m, u32 record) {
  Footprint f;
  OV_ASSIGN(f.type, m.u8(record + mm::kStructureType));
  OV_ASSIGN(f.origin, m.u16(record + mm::kStructureCell));
  // Width and height belong to the structure type, not to the single structure, so they come from
  // the type table.
  const u32 type_record = mm::kStructureTypes + mm::kStructureTypeSize * f.type;
  OV_ASSIGN(f.width, m.u16(type_record + mm::kStructureTypeWidth));
  OV_ASSIGN(f.height, m.u16(type_record + mm::kStructureTypeHeight));
  return f;
}

}  // namespace

// "VoixOffAsk": the structure's running voice released, then a voice-over of
// the variant asked for.
Result<Registers> voice_over(MemoriaJogo& m, Registers r) {
  const u32 index = low_half(r.eax);
  if (index >= mm::kStructureSlots) return unported("VoixOffAsk structure", site::kVoiceStructure);
  OV_ASSIGN(const u32 record, mm::structure_record(index));
  const u32 handle = record + mm::kStructureSound;
  // The old voice must be released before the new one is asked for, because both requests use the
  // same handle field of the structure. The last argument keeps the upper 24 bits of ebx and takes
  // its low byte from edx.
  OV_TRY(player::sound(m, site::kVoiceStop, 0, {handle, r.ecx, 0, (r.ebx & 0xFFFFFF00u) | low_byte(r.edx)}, 0, 0));
  const u32 variant = low_half(r.ecx);
  // Variants 0 to 6 come from the table, the others are shifted up one byte: variant 2 gives
  // 0x20000, variant 7 gives 0x700.
  const u32 v = variant >= kVoiceVariants.size() ? variant * 256u : kVoiceVariants[variant];
  OV_ASSIGN(const u32 answer,
            player::sound(m, site::kVoicePlay, 1, {kVoiceKind, v, handle, low_byte(r.edx)}, 1, kVoiceVolume));
  r.eax = answer;
  r.edx = handle;
  r.ecx = v;
  return r;
}

namespace {

// States 0 and 4 count as not living; any other state answers 1.
Result<Registers> alive(MemoriaJogo& m, Registers r) {
  const u32 index = low_half(r.eax);
  if (index >= mm::kUnitSlots) return unported("EnginEstVivant unit", site::kAliveUnit);
  OV_ASSIGN(const u32 record, mm::unit_record(m, index));
  OV_ASSIGN(const u8 state, m.u8(record + mm::kUnitState));
  r.eax = (state != 0 && state != 4) ? 1u : 0u;
  return r;
}

// "listDeleteElem": the element pushed at the head of the list.
Result<Registers> list_push(MemoriaJogo& m, Registers r) {
  const u32 header = r.eax;
  const u32 element = r.ecx;
  OV_ASSIGN(const u32 size, m.u32(header + list::kSize));
  OV_ASSIGN(const u32 base, m.u32(header + list::kBase));
  OV_ASSIGN(const u32 head, m.u32(header + list::kHead));
  // The old head must be saved in the element's link before the head is overwritten, or the rest
  // of the chain is lost. With head 5 and element 2, element 2 links to 5 and the head becomes 2.
  OV_TRY(m.set_u32(base + size * element, head));
  OV_TRY(m.set_u32(header + list::kHead, element));
  OV_ASSIGN(const u32 n, m.u32(header + list::kCount));
  OV_TRY(m.set_u32(header + list::kCount, n + 1));
  r.eax = element;
  return r;
}

// "listUnlinkElem": the element taken out of the chain, when it is in it.
Result<Registers> list_unlink(MemoriaJogo& m, Registers r) {
  const u32 header = r.eax;
  const u32 element = r.ecx;
  OV_ASSIGN(const u32 size, m.u32(header + list::kSize));
  OV_ASSIGN(const u32 base, m.u32(header + list::kBase));
  OV_ASSIGN(u32 at, m.u32(header + list::kHead));
  // Number of the element passed last; it has no meaning while `first` is true.
  u32 previous = list::kEnd;
  bool first = true;
  std::unordered_set<u32> seen;
  for (;;) {
    if (at == list::kEnd) {
      r.eax = r.ecx = list::kEnd;
      return r;
    }
    // A chain that comes back to an element it passed never ends.
    if (!seen.insert(at).second) return unported("listUnlinkElem cyclic list", site::kCyclicList);
    OV_ASSIGN(const u32 next, m.u32(base + size * at));
    if (at == element) {
      // The link that led here is redirected: the header's head word for the first element,
      // otherwise the previous element's link. In the chain 4, 7, 9, taking out 7 writes 9 into
      // 4's link, while taking out 4 writes 7 into the head. The removed element's own link is
      // left as it was.
      OV_TRY(m.set_u32(first ? header + list::kHead : base + size * previous, next));
      OV_ASSIGN(const u32 n, m.u32(header + list::kCount));
      OV_TRY(m.set_u32(header + list::kCount, n - 1));
      r.eax = r.ecx = element;
      return r;
    }
    previous = at;
    first = false;
    at = next;
  }
}

// "iaProbReturnTo": the task woken with the result word.
Result<Registers> wake_task(MemoriaJogo& m, Registers r) {
  // The task number comes in eax and the result word in ecx; on return they have moved, with the
  // record address in eax and the number in ecx.
  const u32 n = r.eax;
  const u32 record = mm::kTasks + task::kSize * n;
  OV_TRY(m.set_u8(record + task::kSleeping, 0));
  OV_TRY(m.set_u8(record + task::kWoken, 1));
  OV_TRY(m.set_u32(record + task::kSleepCounter, 0));
  OV_TRY(m.set_u32(record + task::kResult, r.ecx));
  r.eax = record;
  r.ecx = n;
  return r;
}

// The terrain words are reached through a pointer held in memory. The answer is only the low byte
// of eax, since the word's high byte stays above it: word 477 (0x1DD) gives 0x101, word 476 gives
// 0x100.
Result<Registers> mountain(MemoriaJogo& m, Registers r) {
  OV_ASSIGN(const u32 words, m.u32(mm::kTerrainWords));
  OV_ASSIGN(const u16 word, m.u16(words + 2 * low_half(r.eax)));
  r.eax = (u32{word} & 0xFF00u) + ((word >= kMountainFirst && word <= kMountainLast) ? 1u : 0u);
  return r;
}

}  // namespace

// "ChercheCaseBatiment": the lowest structure whose footprint holds the cell.
// The rows are compared on unsigned cell numbers, so a footprint's rows run on
// across the map's right edge.
Result<Registers> structure_at(MemoriaJogo& m, Registers r) {
  const u32 cell = low_half(r.eax);
  r.eax = kNone;
  for (u32 s = 0; s < mm::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 record, mm::structure_record(s));
    OV_ASSIGN(const u8 status, m.u8(record + mm::kStructureStatus));
    if (status == 0) continue;
    OV_ASSIGN(const Footprint f, footprint(m, record));
    if (f.width == 0 || f.height == 0) continue;
    for (u32 row = 0; row < f.height; ++row) {
      // One unsigned comparison tests both ends of the row, as a cell before the row's start wraps
      // to a huge number. With origin 0x0510 and width 3, row 1 starts at 0x0610: cell 0x0612
      // gives 2 and is inside, cell 0x060F gives 0xFFFFFFFF and is not.
      if (cell - f.origin - 256u * row < f.width) {
        r.eax = s;
        return r;
      }
    }
  }
  return r;
}

namespace {

Result<Registers> structure_cell(MemoriaJogo& m, Registers r) {
  const u32 index = low_half(r.eax);
  if (index >= mm::kStructureSlots) return unported("GetCaseIndiceBatiment index", site::kStructureCell);
  OV_ASSIGN(const u32 record, mm::structure_record(index));
  OV_ASSIGN(const u16 origin, m.u16(record + mm::kStructureCell));
  // Keeps bit 16 of index * 69 above the cell; it is zero for indexes below 950, and callers
  // wanting the cell take the low half.
  r.eax = origin + ((index * 69u) & 0x10000u);
  return r;
}

// Whether `candidate` is a solid cell of the structure's footprint.
Result<bool> solid_at(MemoriaJogo& m, const Footprint& f, u16 candidate) {
  for (u32 row = 0; row < f.height; ++row) {
    for (u32 column = 0; column < f.width; ++column) {
      // Cell numbers wrap at 16 bits, so a footprint that passes the last row goes on at row 0.
      if (static_cast<u16>(f.origin + 256u * row + column) != candidate) continue;
      // Tiles are numbered row by row within the footprint: with width 3, row 1 and column 2 make
      // tile 5.
      const u32 args[2] = {f.type, row * f.width + column};
      OV_ASSIGN(const u32 tile, core_routines::call(m, "BatimentCollision", args));
      if (low_byte(tile) != 0) return true;
    }
  }
  return false;
}

// "BatimentGetCaseAdjacent": the first solid footprint cell among the cell and
// its eight neighbours, rows first. The upper half of the answer is what the
// legacy routine found on its stack.
Result<Registers> adjacent(MemoriaJogo& m, Registers r) {
  const u32 index = low_half(r.eax);
  if (index >= mm::kStructureSlots) return unported("BatimentGetCaseAdjacent index", site::kAdjacentIndex);
  const u16 target = static_cast<u16>(r.ecx);
  const int x = target & 0xFF;
  const int y = target >> 8;
  OV_ASSIGN(const u32 record, mm::structure_record(index));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      // Neighbours off the map are skipped; without this, column 255 plus one would become column
      // 0 of the next row.
      if (x + dx < 0 || x + dx > 255 || y + dy < 0 || y + dy > 255) continue;
      const u16 candidate = static_cast<u16>(target + 256 * dy + dx);
      OV_ASSIGN(const Footprint f, footprint(m, record));
      if (f.width == 0 || f.height == 0) continue;
      OV_ASSIGN(const bool solid, solid_at(m, f, candidate));
      if (!solid) continue;
      if (r.esp == 0) return unported("BatimentGetCaseAdjacent stack residue", site::kAdjacentStack);
      OV_ASSIGN(const u16 high, m.u16(r.esp - 26));
      OV_ASSIGN(const u16 third, m.u16(r.esp - 34));
      const u32 sdy = static_cast<u32>(dy);
      const u32 sdx = static_cast<u32>(dx);
      // The offsets are added as unsigned values, so negative ones carry into the upper half, and
      // only the low half is the cell. With ecx 0x0505 and both offsets -1, the first three terms
      // make 0x1010404, whose low half 0x0404 is one row up and one column left.
      r.eax = r.ecx + ((sdy * 256u) & 0xFFFF00u) + (sdx & 0xFFFFu) + u32{high} * 0x1000000u + u32{third} * 0x10000u;
      return r;
    }
  }
  r.eax = kNone;
  return r;
}

// A type past the table gets offset 0. Type 0 gives 0x201, which is x 1 and y 2.
Result<Registers> construction_offset(MemoriaJogo&, Registers r) {
  const u32 type = low_byte(r.eax);
  r.eax = type < kConstructionOffsets.size() ? kConstructionOffsets[type] : 0u;
  return r;
}

}  // namespace

// "ChercheBatimentProximiteCaveOuSanctuaire": the owner's nearest cave, and
// only without one the nearest sanctuary; ties keep the lower index.
Result<Registers> nearest_cave(MemoriaJogo& m, Registers r) {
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
    OV_ASSIGN(const u8 status, m.u8(record + mm::kStructureStatus));
    if (status == 0) continue;
    OV_ASSIGN(const u8 who, m.u8(record + mm::kStructureOwner));
    if (who != owner) continue;
    OV_ASSIGN(const u8 type, m.u8(record + mm::kStructureType));
    if (type != kCave && type != kSanctuary) continue;
    OV_ASSIGN(const u32 at, core_routines::building_cell(m, s));
    const int dx = static_cast<int>(at & 0xFF) - x;
    const int dy = static_cast<int>((at >> 8) & 0xFF) - y;
    const u32 d = static_cast<u32>(dx * dx + dy * dy);
    Best& best = type == kCave ? cave : sanctuary;
    // Strictly smaller, so on equal distance the structure met first stays.
    if (d < best.distance) best = {d, s};
  }
  // A cave wins at whatever distance: one at squared distance 400 is taken before a sanctuary at
  // 4.
  r.eax = cave.index != kNone ? cave.index : sanctuary.index;
  r.ecx = mm::kStructureSlots;
  return r;
}

namespace {

using Body = Result<Registers> (*)(MemoriaJogo&, Registers);

// Pairs a routine name with its body; the bodies share one signature so that entry can call them
// alike.
struct Name {
  std::string_view text;
  Body body;
};

constexpr Name kNames[] = {
    {"VoixOffAsk", voice_over},
    {"EnginEstVivant", alive},
    {"listDeleteElem", list_push},
    {"listUnlinkElem", list_unlink},
    {"iaProbReturnTo", wake_task},
    {"TerrainEstMontagne", mountain},
    {"ChercheCaseBatiment", structure_at},
    {"GetCaseIndiceBatiment", structure_cell},
    {"BatimentGetCaseAdjacent", adjacent},
    {"BatimentGetDecalageConstruction", construction_offset},
    {"ChercheBatimentProximiteCaveOuSanctuaire", nearest_cave},
};

}  // namespace

// Returns the first table entry whose name matches; a new routine becomes callable by name once it
// is listed in kNames.
Result<Registers> entry(MemoriaJogo& m, std::string_view name, Registers r) {
  for (const Name& n : kNames) {
    if (frame::same_name(n.text, name)) return n.body(m, r);
  }
  return unported(kUnknownText, kUnknownEntry);
}

}  // namespace ov_core::common_routines
