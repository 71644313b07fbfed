/*
 * Lays structures into the map layers and keeps the coloured wall networks their cells belong to.
 * Placement writes the layers, saves the old unit-map word of a free solid cell in the structure
 * record, marks the cell and merges it into the networks around it. Removal counts the same cells
 * in the same order, checks the mark, restores the saved word and splits the network again.
 * Network colours come from a free list in game memory, so a new colour is taken before the old
 * ones are given back.
 */
#include "structures/footprints.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/unit_step.hpp"

#include <algorithm>

namespace ov_core::footprints {

namespace {

using memory_map::kPlaceAddress;
constexpr std::string_view kBadIndex = "PlaceBatiment index";
constexpr std::string_view kBadType = "PlaceBatiment type";
constexpr std::string_view kTooManyCells = "PlaceBatiment footprint cells";
constexpr std::string_view kOutsideMap = "PlaceBatiment footprint outside map";
constexpr std::string_view kPairLoop = "Remplit same-color pair does not terminate";
constexpr std::string_view kResetType = "ResetCheminTerrainModify type";
constexpr std::string_view kResetCells = "ResetCheminTerrainModify footprint cells";
constexpr u32 kResetAddress = 0x41B78F;
constexpr u32 kFillAddress = 0x43E464;

// A cell index packs the column in its low byte and the row in its high byte, so the next row is
// 256 further on whatever the map's width.
constexpr u32 kMapSide = 256;
constexpr u16 kFirstStructureWord = 0x4000;  // unit-map words from here name an occupant
constexpr u16 kStructureMark = 0x8000;

// First terrain word of each structure type's footprint (walls and gates are
// laid otherwise).
constexpr std::array<u16, kStructureTypeCount> kFirstWord = {762,  702, 732, 774, 915, 819, 1045, 983,  927, 0,   1027,
                                                             1075, 0,   799, 855, 963, 879, 911,  1007, 899, 963, 1033};

// A map layer's base: the u32 held at `pointer`.
Result<u32> layer(const MemoriaJogo& m, u32 pointer) { return m.u32(pointer); }

Result<u8> colour_of(const MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 map, layer(m, memory_map::kSecondPathBlock));
  return m.u8(map + cell);
}

Status set_colour(MemoriaJogo& m, u16 cell, u8 colour) {
  OV_ASSIGN(const u32 map, layer(m, memory_map::kSecondPathBlock));
  return m.set_u8(map + cell, colour);
}

Result<u16> unit_word(const MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 map, layer(m, memory_map::kUnitMap));
  return m.u16(map + 2u * cell);
}

Status set_unit_word(MemoriaJogo& m, u16 cell, u16 word) {
  OV_ASSIGN(const u32 map, layer(m, memory_map::kUnitMap));
  return m.set_u16(map + 2u * cell, word);
}

Status set_object(MemoriaJogo& m, u16 cell, u8 object) {
  OV_ASSIGN(const u32 map, layer(m, memory_map::kClassMap));
  return m.set_u8(map + cell, object);
}

Status block_cell(MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 map, layer(m, memory_map::kCollisionMap));
  OV_ASSIGN(const u8 flags, m.u8(map + cell));
  return m.set_u8(map + cell, static_cast<u8>(flags | 1u));
}

// A cell that may lie off the 65,536 cells: such a cell holds no wall.
Result<bool> wall_at(const MemoriaJogo& m, i32 cell) {
  // The index is signed so that a step left or up from the first cells goes negative and is caught
  // here; in 16 bits, cell 10 minus 256 would wrap to 65290.
  if (cell < 0 || cell > 0xFFFF) return false;
  return wall_object(m, static_cast<u16>(cell));
}

// The unit-map word that marks solid cell `k` of structure `s`.
constexpr u16 mark(u32 s, u32 k) noexcept { return static_cast<u16>(k | (s * 32u) | kStructureMark); }

// Counts the cells of colour `colour` joined to `cell`, stopping at three.
Result<u32> piece_size_up_to_three(const MemoriaJogo& m, u16 cell, u8 colour) {
  // `found` is both the result and the work list: `i` walks over it while new cells are appended.
  std::array<u16, 3> found = {cell, 0, 0};
  u32 count = 1;
  for (u32 i = 0; i < count && count < 3; ++i) {
    OV_ASSIGN(const auto around, neighbors(m, found[i]));
    for (const auto& n : around) {
      if (!n || count == 3) continue;
      if (std::find(found.begin(), found.begin() + count, *n) != found.begin() + count) continue;
      OV_ASSIGN(const u8 c, colour_of(m, *n));
      if (c == colour) found[count++] = *n;
    }
  }
  return count;
}

}  // namespace

// --- Networks -------------------------------------------------------------------------

Result<std::array<std::optional<u16>, 4>> neighbors(const MemoriaJogo& memory, u16 cell) {
  OV_ASSIGN(const u16 w, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 h, memory.u16(memory_map::kMapHeight));
  const i32 width = static_cast<i32>(std::min<u32>(w, kMapSide));
  const i32 height = static_cast<i32>(std::min<u32>(h, kMapSide));
  const i32 x = cell & 0xFF;
  const i32 y = cell >> 8;
  // Coordinates are tested before packing; otherwise column -1 would turn into the last column of
  // the row above.
  auto at = [&](i32 nx, i32 ny) -> std::optional<u16> {
    if (nx < 0 || nx >= width || ny < 0 || ny >= height) return std::nullopt;
    return static_cast<u16>(nx + 256 * ny);
  };
  return std::array<std::optional<u16>, 4>{at(x - 1, y), at(x, y - 1), at(x + 1, y), at(x, y + 1)};
}

// The flag per colour keeps duplicates off the list, so callers may hand in 0 or the same colour
// several times. A full list is left alone.
Status free_color(MemoriaJogo& memory, u8 colour) {
  OV_ASSIGN(const u8 count, memory.u8(memory_map::kColourFree));
  if (count == addr::kColours || colour == 0) return {};
  OV_ASSIGN(const u8 listed, memory.u8(memory_map::kColourFlags + colour));
  if (listed == 1) return {};
  OV_TRY(memory.set_u8(memory_map::kColourFree, static_cast<u8>(count + 1)));
  OV_TRY(memory.set_u8(memory_map::kFreeEntries + count, colour));
  return memory.set_u8(memory_map::kColourFlags + colour, 1);
}

Result<u8> allocate_color(MemoriaJogo& memory, u32 order) {
  OV_ASSIGN(const u8 count, memory.u8(memory_map::kColourFree));
  if (count == 0) return u8{0};
  OV_ASSIGN(const u8 v, memory.u8(memory_map::kColourFree + count));
  if (order == 1) {
    // Clearing the flag lets free_color list this colour again later. Both branches make the same
    // two writes and differ just in their order.
    OV_TRY(memory.set_u8(memory_map::kColourFlags + v, 0));
    OV_TRY(memory.set_u8(memory_map::kColourFree, static_cast<u8>(count - 1)));
  } else {
    OV_TRY(memory.set_u8(memory_map::kColourFree, static_cast<u8>(count - 1)));
    OV_TRY(memory.set_u8(memory_map::kColourFlags + v, 0));
  }
  return v;
}

// Flood fill with an explicit stack: a popped cell is recoloured and its neighbours still in the
// old colour `f` are pushed. Recoloured cells no longer match `f`, which is what empties the stack
// when `colour` differs from `f`.
Status fill(MemoriaJogo& memory, u16 cell, u8 colour) {
  // Colour 0 fills nothing.
  if (colour == 0) return {};

  // The colour being replaced.
  OV_ASSIGN(const u8 f, colour_of(memory, cell));

  // Refilling a two-cell piece with its own colour would pass the two cells
  // back and forth for ever.
  if (colour == f) {
    OV_ASSIGN(const u32 size, piece_size_up_to_three(memory, cell, colour));
    // Other sizes do end: a lone cell pushes nothing, and a piece of three or more pushes more
    // than it pops until the stack is full.
    if (size == 2) return unported(kPairLoop, kFillAddress);
  }

  // The fill stack lives in the game's memory.
  u32 n = 0;
  OV_TRY(memory.set_u16(memory_map::kFillStack, cell));
  n = 1;
  while (n != 0) {
    --n;
    OV_ASSIGN(const u16 h, memory.u16(memory_map::kFillStack + 2u * n));
    OV_ASSIGN(const u8 current, colour_of(memory, h));
    // A cell can be stacked twice, from two neighbours, and by the second pop it may already have
    // the new colour.
    if (current == f) OV_TRY(set_colour(memory, h, colour));
    OV_ASSIGN(const auto around, neighbors(memory, h));
    for (const auto& m : around) {
      if (!m) continue;
      OV_ASSIGN(const u8 c, colour_of(memory, *m));
      if (c != f) continue;
      if (n < addr::kFillStackEntries) {
        OV_TRY(memory.set_u16(memory_map::kFillStack + 2u * n, *m));
        ++n;
      }
      if (n == addr::kFillStackEntries) return {};  // the stack is full: the fill stops here
    }
  }
  return {};
}

Status add_wall(MemoriaJogo& memory, u16 cell) {
  // The colours of the four neighbours.
  OV_ASSIGN(const auto around, neighbors(memory, cell));
  // Recorded before anything is recoloured. An entry of 0 stands for a neighbour off the map or in
  // no network.
  std::array<u8, 4> recorded{};
  for (std::size_t i = 0; i < around.size(); ++i) {
    if (!around[i]) continue;
    OV_ASSIGN(recorded[i], colour_of(memory, *around[i]));
  }

  // A fresh colour for the new wall.
  OV_ASSIGN(const u8 v, allocate_color(memory, 0));

  // Every touching network merges into v.
  for (std::size_t i = 0; i < around.size(); ++i) {
    if (!around[i] || recorded[i] == 0) continue;
    OV_ASSIGN(const u8 now, colour_of(memory, *around[i]));
    // Two neighbours may belong to one network; the first fill then changes both and the second is
    // skipped. With left and above joined in colour 5, right 7 and v 9, two fills turn all three
    // to 9, and 5 and 7 go free.
    if (now == recorded[i]) OV_TRY(fill(memory, *around[i], v));
  }

  // The cell takes v; the neighbours' old colours go free.
  OV_TRY(set_colour(memory, cell, v));
  for (const u8 c : recorded) OV_TRY(free_color(memory, c));
  return {};
}

Status tag_cell(MemoriaJogo& memory, u32 s, u16 cell, u32 k) {
  OV_ASSIGN(const u16 w, unit_word(memory, cell));
  // A word from 0x4000 up means the cell already has an occupant. The cell is left as it is and
  // the call still succeeds.
  if (w >= kFirstStructureWord) return {};
  if (s >= memory_map::kStructureSlots || k >= structure::kSavedLabels.kCount)
    return unported(kTooManyCells, kPlaceAddress);
  OV_ASSIGN(const u32 rec, memory_map::structure_record(s));
  // Saved before the mark replaces it, as untag_cell restores the cell from this entry.
  OV_TRY(memory.put(rec, structure::kSavedLabels, k, w));
  // The mark adds the cell number to 32 times the slot: slot 3, cell 2 gives 98, and with the top
  // bit 0x8062.
  OV_TRY(set_unit_word(memory, cell, mark(s, k)));
  return add_wall(memory, cell);
}

Result<bool> untag_cell(MemoriaJogo& memory, u32 s, u16 cell, u32 k) {
  OV_ASSIGN(const u16 w, unit_word(memory, cell));
  // Slot and cell number must both match, so a cell refused at placement or marked by another
  // structure is not touched. Out-of-range numbers give false, not an error.
  if (s >= memory_map::kStructureSlots || k >= structure::kSavedLabels.kCount || w != mark(s, k)) return false;
  OV_ASSIGN(const u32 rec, memory_map::structure_record(s));
  OV_ASSIGN(const u16 saved, memory.get(rec, structure::kSavedLabels, k));
  OV_TRY(set_unit_word(memory, cell, saved));
  OV_ASSIGN(const u8 own, colour_of(memory, cell));
  if (own == 0) return true;

  // The cell leaves its network; each part it held together takes a fresh
  // colour, and the neighbours' old colours go free.
  OV_ASSIGN(const auto around, neighbors(memory, cell));
  std::array<u8, 4> recorded{};
  for (std::size_t i = 0; i < around.size(); ++i) {
    if (!around[i]) continue;
    OV_ASSIGN(recorded[i], colour_of(memory, *around[i]));
  }
  // The cell loses its colour before the fills, or they would run through it and give the
  // separated parts one colour again.
  OV_TRY(set_colour(memory, cell, 0));
  for (std::size_t i = 0; i < around.size(); ++i) {
    if (!around[i] || recorded[i] == 0) continue;
    OV_ASSIGN(const u8 now, colour_of(memory, *around[i]));
    // A changed colour means an earlier fill got here by another way round, so this neighbour is
    // still joined to that part. If left and right were both 5 and have no other link, left's fill
    // does not reach right, which still reads 5 and takes its own colour.
    if (now != recorded[i]) continue;
    OV_ASSIGN(const u8 v, allocate_color(memory, 1));
    OV_TRY(fill(memory, *around[i], v));
  }
  // Freed last, so that no part is handed the old colour while another part still has it.
  for (const u8 c : recorded) OV_TRY(free_color(memory, c));
  return true;
}

// Walks the footprint row by row like place, because the cell number `k` is counted again here and
// has to come out as it did when the structure was laid.
Status reset_terrain(MemoriaJogo& memory, u32 s) {
  if (s >= memory_map::kStructureSlots) return unported(kBadIndex, kResetAddress);
  OV_ASSIGN(const u32 rec, memory_map::structure_record(s));
  OV_ASSIGN(const u8 t, memory.get(rec, structure::kType));
  if (t >= kStructureTypeCount) return unported(kResetType, kResetAddress);
  const u32 type_record = memory_map::kStructureTypes + structure_type::kSize * t;
  OV_ASSIGN(const u16 width, memory.get(type_record, structure_type::kWidth));
  OV_ASSIGN(const u16 height, memory.get(type_record, structure_type::kHeight));
  if (width == 0 || height == 0) return {};
  OV_ASSIGN(const u16 g, memory.get(rec, structure::kCell));
  u32 k = 0;
  for (u32 r = 0; r < height; ++r) {
    for (u32 q = 0; q < width; ++q) {
      const u32 n = r * width + q;
      OV_ASSIGN(const u32 solid, core_routines::collision(memory, t, n));
      if ((solid & 0xFFu) == 0) continue;
      // Past the saved words the marks would name another structure.
      if (k >= structure::kSavedLabels.kCount) return unported(kResetCells, kResetAddress);
      const u16 cell = static_cast<u16>(u32{g} + 256u * r + q);
      // The result is not needed: a cell without the k-th mark is passed over, but `k` still
      // advances, which keeps the later numbers in step.
      OV_TRY(untag_cell(memory, s, cell, k));
      k = (k + 1) & 0xFFu;
    }
  }
  return {};
}

// --- Walls and gates ---------------------------------------------------------------

Result<bool> wall_object(const MemoriaJogo& memory, u16 cell) {
  OV_ASSIGN(const u32 map, layer(memory, memory_map::kClassMap));
  OV_ASSIGN(const u8 object, memory.u8(map + cell));
  OV_ASSIGN(const u8 wall, memory.u8(memory_map::kWallCode));
  OV_ASSIGN(const u8 gate_code, memory.u8(memory_map::kGateCode));
  return object == wall || object == gate_code;
}

Result<u16> combination(const MemoriaJogo& memory, u16 cell) {
  const i32 c = cell;
  // A cell in column 0 has no left neighbour (the cell before it ends the row above).
  bool left = false;
  if ((cell & 0xFFu) != 0) {
    OV_ASSIGN(left, wall_at(memory, c - 1));
  }
  OV_ASSIGN(const bool below, wall_at(memory, c + 256));
  OV_ASSIGN(const bool right, wall_at(memory, c + 1));
  OV_ASSIGN(const bool above, wall_at(memory, c - 256));
  OV_ASSIGN(const u32 map, layer(memory, memory_map::kClassMap));
  OV_ASSIGN(const u8 object, memory.u8(map + cell));
  OV_ASSIGN(const u8 gate_code, memory.u8(memory_map::kGateCode));
  if (object == gate_code) return u16{0};
  // Each side has its own weight, so the sum names the set of walls around the cell. Left and
  // right give 8 + 2 = 10 and shape 9; all four give 15 and shape 14. No neighbour at all and a
  // wall above alone both end at shape 0.
  const u32 r = 8u * left + 4u * below + 2u * right + 1u * above;
  return static_cast<u16>(r == 0 ? 0 : r - 1);
}

// The left and right pair is tested first, so a gate with walls on all four sides takes direction
// 0. With a wall on the left only, the vertical pair is still tried.
Result<u8> gate(const MemoriaJogo& memory, u16 cell) {
  const i32 c = cell;
  // Between walls on the left and the right.
  if ((cell & 0xFFu) != 0) {
    OV_ASSIGN(const bool left, wall_at(memory, c - 1));
    if (left) {
      OV_ASSIGN(const bool right, wall_at(memory, c + 1));
      if (right) return u8{0};
    }
  }
  // Between walls above and below.
  if (cell >= 256) {
    OV_ASSIGN(const bool above, wall_at(memory, c - 256));
    if (above) {
      OV_ASSIGN(const bool below, wall_at(memory, c + 256));
      return below ? u8{1} : kNoGate;
    }
  }
  return kNoGate;
}

// --- Placement ----------------------------------------------------------------------

Status place(MemoriaJogo& memory, u32 s) {
  // Only a known slot and structure type.
  if (s >= memory_map::kStructureSlots) return unported(kBadIndex, kPlaceAddress);
  OV_ASSIGN(const u32 rec, memory_map::structure_record(s));
  OV_ASSIGN(const u8 t, memory.get(rec, structure::kType));
  if (t >= kStructureTypeCount) return unported(kBadType, kPlaceAddress);
  OV_ASSIGN(const u16 g, memory.get(rec, structure::kCell));

  // A wall piece takes its shape from its neighbours; a gate its direction
  // (none: the gate is not laid at all).
  if (t == to_u8(StructureType::Wall) || t == to_u8(StructureType::Gate)) {
    if (t == to_u8(StructureType::Wall)) {
      OV_ASSIGN(const u16 shape, combination(memory, g));
      OV_TRY(memory.put(rec, structure::kOrderParameter, shape));
      OV_ASSIGN(const u8 wall, memory.u8(memory_map::kWallCode));
      OV_TRY(set_object(memory, g, wall));
    } else {
      OV_ASSIGN(const u8 dir, gate(memory, g));
      // Checked before any write, so a gate without a wall pair leaves map and record unchanged
      // and still returns success.
      if (dir == kNoGate) return {};
      OV_TRY(memory.put(rec, structure::kOrderParameter, dir));
      OV_ASSIGN(const u8 gate_code, memory.u8(memory_map::kGateCode));
      OV_TRY(set_object(memory, g, gate_code));
      OV_TRY(memory.put(rec, structure::kOrderUnit, 0));
    }
    OV_TRY(block_cell(memory, g));
    // A one-cell piece has just solid cell 0; the gate step uses the same number when it opens or
    // closes the gate.
    return tag_cell(memory, s, g, 0);
  }

  // Any other type: its footprint, row by row.
  const u32 type_record = memory_map::kStructureTypes + structure_type::kSize * t;
  OV_ASSIGN(const u16 width, memory.get(type_record, structure_type::kWidth));
  OV_ASSIGN(const u16 height, memory.get(type_record, structure_type::kHeight));
  if (width == 0 || height == 0) return {};
  OV_ASSIGN(const u32 mask, memory.get(type_record, structure_type::kMask));
  OV_ASSIGN(const u32 words, layer(memory, memory_map::kTerrainWords));
  const u16 first = kFirstWord[t];
  u32 k = 0;
  for (u32 r = 0; r < height; ++r) {
    for (u32 q = 0; q < width; ++q) {
      // Past the last row the cell would fall outside every map layer.
      const u32 index = u32{g} + 256u * r + q;
      // The index is kept in 32 bits for this test, since in 16 bits a row past 255 would wrap to
      // the top of the map. Cells laid before the refusal stay laid.
      if (index > 0xFFFFu) return unported(kOutsideMap, kPlaceAddress);
      const u16 cell = static_cast<u16>(index);
      const u32 n = r * width + q;
      // Terrain words run on through the footprint: type 0 starts at 762, so with a width of 3,
      // row 1, column 2 is number 5 and takes 767.
      OV_TRY(memory.set_u16(words + 2u * cell, static_cast<u16>(first + n)));
      OV_ASSIGN(const u8 solid, memory.u8(mask + n));
      if (solid != 0) {
        OV_TRY(block_cell(memory, cell));
        OV_ASSIGN(const u16 w, unit_word(memory, cell));
        // An occupied cell is blocked but neither marked nor joined to a network, which preserves
        // the occupant's word.
        if (w < kFirstStructureWord) {
          // The saved words end where the sound handle begins.
          if (k >= structure::kSavedLabels.kCount) return unported(kTooManyCells, kPlaceAddress);
          OV_TRY(memory.put(rec, structure::kSavedLabels, k, w));
          OV_TRY(set_unit_word(memory, cell, mark(s, k)));
          OV_TRY(add_wall(memory, cell));
        }
        // Advances for occupied solid cells too, so the number depends on the type's mask alone
        // and reset_terrain can count it again.
        k = (k + 1) & 0xFFu;
      }
      OV_TRY(set_object(memory, cell, 0));
    }
  }
  return {};
}

Result<bool> occupies_mode(MemoriaJogo& memory, u16 unit, u16 cell, u32 mode) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(memory, unit));
  OV_ASSIGN(const u8 flying, memory.get(r, unit::kAltitude));
  // Altitude 0 counts as ground. A mode other than 1 or 2 passes this test for either layer.
  if ((mode == 1 && flying != 0) || (mode == 2 && flying == 0)) return false;
  OV_ASSIGN(const u8 state, memory.get(r, unit::kState));
  if (state == to_u8(UnitState::OffMap)) return false;
  OV_ASSIGN(const u8 type, memory.get(r, unit::kType));
  if (type >= unit_type::kTypes) return true;
  OV_ASSIGN(const u32 covers, unit_step::occupies(memory, unit, cell, mode));
  return covers != 0;
}

}  // namespace ov_core::footprints
