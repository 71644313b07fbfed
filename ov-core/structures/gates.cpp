/*
 * Opens and closes gates on the local player's click. The click finds the gate under the mouse and
 * moves its whole run off the resting frame; each gate's own step then adds frames until it rests
 * at 0 or 15. Coming to rest changes the map: a closed gate blocks and tags its cell, an open one
 * frees and untags it. Opening therefore reads the slots from the unit-map marks, while closing
 * looks them up by cell.
 */
#include "structures/gates.hpp"

#include <vector>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "structures/footprints.hpp"

namespace ov_core::gates {

namespace {

using memory::MemoriaJogo;

constexpr u32 kSide = 256;
constexpr u16 kStructureMark = 0x8000;
constexpr u8 kBlocked = 0x01;
constexpr u32 kLineAddress = 0x4193D4;  // where the opening walk reports

Result<u32> record(u32 s) { return memory_map::structure_record(s); }

Result<bool> gate_cell(const MemoriaJogo& mem, u32 cell) {
  OV_ASSIGN(const u32 map, mem.u32(memory_map::kClassMap));
  OV_ASSIGN(const u8 object, mem.u8(map + cell));
  OV_ASSIGN(const u8 code, mem.u8(memory_map::kGateCode));
  return object == code;
}

Result<bool> is_vertical(const MemoriaJogo& mem, u32 s) {
  OV_ASSIGN(const u32 rec, record(s));
  // footprints::place stores the gate's direction here: 0 between walls left and right, 1 between
  // walls above and below.
  OV_ASSIGN(const u16 vertical, mem.get(rec, structure::kOrderParameter));
  return vertical != 0;
}

// The run of gate cells through `cell` along its line, from its first cell to
// its last. The run never leaves the cell's row (or column): a cell at one
// edge of the map is not the neighbour of the cell at the other edge.
Result<std::vector<u16>> run(const MemoriaJogo& mem, u16 cell, bool vertical) {
  const u32 step = vertical ? kSide : 1;
  // Position along the line: the row for a vertical run, the column for a horizontal one. Cell
  // 0x0503 gives 5 or 3.
  auto along = [&](u32 c) { return vertical ? c / kSide : c % kSide; };
  u32 first = cell;
  while (along(first) > 0) {
    OV_ASSIGN(const bool gate, gate_cell(mem, first - step));
    if (!gate) break;
    first -= step;
  }
  std::vector<u16> cells;
  for (u32 c = first;; c += step) {
    OV_ASSIGN(const bool gate, gate_cell(mem, c));
    if (!gate) break;
    cells.push_back(static_cast<u16>(c));
    // Tested after the cell is stored, so the last cell of the row or column still counts.
    if (along(c) == kSide - 1) break;
  }
  return cells;
}

// One frame is enough to start a resting gate, 0 to 1 or 15 to 16, because next keeps turning a
// gate that is not at rest.
Status advance(MemoriaJogo& mem, u32 s) {
  OV_ASSIGN(const u32 rec, record(s));
  OV_ASSIGN(const u8 frame, mem.get(rec, structure::kDoorFrame));
  return mem.put(rec, structure::kDoorFrame, static_cast<u8>(frame + 1));
}

Status set_blocked(MemoriaJogo& mem, u16 cell, bool blocked) {
  OV_ASSIGN(const u32 map, mem.u32(memory_map::kCollisionMap));
  OV_ASSIGN(const u8 bits, mem.u8(map + cell));
  return mem.set_u8(map + cell, static_cast<u8>(blocked ? bits | kBlocked : bits & ~kBlocked));
}

}  // namespace

Result<u16> under_mouse(const MemoriaJogo& mem, u32 player) {
  OV_ASSIGN(const u16 mouse_x, mem.u16(memory_map::kMouseX));
  OV_ASSIGN(const u16 mouse_y, mem.u16(memory_map::kMouseY));
  OV_ASSIGN(const u16 view_x, mem.u16(memory_map::kOriginX));
  OV_ASSIGN(const u16 view_y, mem.u16(memory_map::kOriginY));
  // A cell is 32 pixels wide and the view origin counts in cells: mouse_x 100 with view_x 10 gives
  // column 3 + 10 = 13.
  const u16 cell = static_cast<u16>((mouse_x / 32 + view_x) + kSide * (mouse_y / 32 + view_y));
  OV_ASSIGN(const bool gate, gate_cell(mem, cell));
  if (!gate) return kNone;
  for (u32 s = 0; s < memory_map::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 rec, record(s));
    OV_ASSIGN(const u8 status, mem.get(rec, structure::kStatus));
    if (status != kClickable) continue;
    OV_ASSIGN(const u16 origin, mem.get(rec, structure::kCell));
    if (origin != cell) continue;
    OV_ASSIGN(const u8 owner, mem.get(rec, structure::kOwner));
    if (owner == player) return static_cast<u16>(s);
  }
  return kNone;
}

Status toggle_line(MemoriaJogo& mem, u16 cell, u32 structure) {
  OV_ASSIGN(const bool vertical, is_vertical(mem, structure));
  OV_ASSIGN(const std::vector<u16> cells, run(mem, cell, vertical));
  OV_ASSIGN(const u32 map, mem.u32(memory_map::kUnitMap));
  for (const u16 c : cells) {
    OV_ASSIGN(const u16 word, mem.u16(map + 2u * c));
    if ((word & kStructureMark) == 0) continue;
    // Undoes the packing of the mark, whose bits 5 to 14 hold the slot: 0x8062 shifted right by 5
    // is 0x403, and the mask leaves 3.
    const u32 s = (word >> 5) & 0x3FFu;
    if (s >= memory_map::kStructureSlots) return unported("gate run names a structure past the pool", kLineAddress);
    OV_TRY(advance(mem, s));
  }
  return {};
}

Status toggle_chain(MemoriaJogo& mem, u16 cell, u32 structure) {
  OV_ASSIGN(const bool vertical, is_vertical(mem, structure));
  OV_ASSIGN(const std::vector<u16> cells, run(mem, cell, vertical));
  OV_ASSIGN(const u32 collision, mem.u32(memory_map::kCollisionMap));
  // The whole run is checked before a gate moves, so one blocked cell holds all of it open.
  for (const u16 c : cells) {
    OV_ASSIGN(const u8 bits, mem.u8(collision + c));
    if ((bits & kBlocked) != 0) return {};
  }
  // A gate gives its mark back on reaching frame 15, so slots are matched by their stored cell. A
  // flag per map cell makes that one lookup for each slot.
  std::vector<bool> listed(kSide * kSide, false);
  for (const u16 c : cells) listed[c] = true;
  for (u32 s = 0; s < memory_map::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 rec, record(s));
    OV_ASSIGN(const u16 origin, mem.get(rec, structure::kCell));
    if (listed[origin]) OV_TRY(advance(mem, s));
  }
  return {};
}

Status next(MemoriaJogo& mem, u32 structure) {
  // The frame's click, handled by the first gate stepped in the pass.
  OV_ASSIGN(const u8 released, mem.u8(memory_map::kLeftReleased));
  OV_ASSIGN(const u8 guard, mem.u8(memory_map::kStructureFlagB));
  if (released != 0 && guard == 0) {
    // Set before the lookup, so a click that hits no gate is used up as well.
    OV_TRY(mem.set_u8(memory_map::kStructureFlagB, 1));
    OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
    OV_ASSIGN(const u16 g, under_mouse(mem, local));
    if (g != kNone) {
      OV_ASSIGN(const u32 rec, record(g));
      OV_ASSIGN(const u8 frame, mem.get(rec, structure::kDoorFrame));
      OV_ASSIGN(const u16 cell, mem.get(rec, structure::kCell));
      // A gate still turning matches neither case, and a click on it changes nothing.
      if (frame == kClosed || frame == kClosedToo) {
        OV_TRY(toggle_line(mem, cell, g));
      } else if (frame == kOpen) {
        OV_TRY(toggle_chain(mem, cell, g));
      }
    }
  }

  // This gate's leaf.
  OV_ASSIGN(const u32 rec, record(structure));
  // Read after the click, so a closed gate started in this same call goes from 0 to 1 and then on
  // to 2.
  OV_ASSIGN(u8 k, mem.get(rec, structure::kDoorFrame));
  if (k == kClosed || k == kOpen || k == kClosedToo) return {};
  k = static_cast<u8>(k + 1);
  // Frame 30 is followed by 0, not 31.
  if (k > 30) k = kClosed;
  OV_TRY(mem.put(rec, structure::kDoorFrame, k));
  OV_ASSIGN(const u16 cell, mem.get(rec, structure::kCell));
  if (k == kClosed) {
    // Closing repeats what place did: block the cell, then mark it as cell 0 and join the networks
    // around it.
    OV_TRY(set_blocked(mem, cell, true));
    return footprints::tag_cell(mem, structure, cell, 0);
  }
  if (k == kOpen) {
    OV_TRY(set_blocked(mem, cell, false));
    // False means the cell did not carry this gate's mark, which is not treated as an error.
    OV_ASSIGN(const bool given_back, footprints::untag_cell(mem, structure, cell, 0));
    (void)given_back;
  }
  return {};
}

}  // namespace ov_core::gates
