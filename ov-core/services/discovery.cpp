/*
 * Changes the players' sight maps and the minimap window in game memory, taking arguments from a
 * register record and handing back what each routine leaves there. Structure marks break a
 * footprint into cells and pass them to cell(), as the single-cell routines do, so the map bytes
 * and light counters are edited in one place. Discovery clears a hidden bit, while light is
 * counted per cell and its map changes only as the count leaves or reaches zero. The Sight
 * argument does the fog edges and minimap pixels. An error returns at once and leaves the cells
 * already marked as they are.
 */
#include "services/discovery.hpp"

#include <algorithm>

#include "services/sight.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "util/arith.hpp"

namespace ov_core::discovery {

namespace {

namespace mm = memory_map;

constexpr std::string_view kBadPlayer = "Structure vision player";
constexpr u32 kStructureTypeAddress = 0x419EC0;  // "BatimentModifyMap" refusing a type past the table

// The fog edges and the minimap of a marked cell are the player sight code's.
class PlayerSight final : public Sight {
 public:
  Status borders(MemoriaJogo& memory, u32 map, u16 c, bool seen) override {
    return sight::borders(memory, map, c, seen);
  }
  Result<u32> minimap(MemoriaJogo& memory, u8 player, u16 c, u32 mode) override {
    return sight::minimap(memory, player, c, mode);
  }
};

// The table holds one 4-byte map address per player, so player 2 reads table + 8. The index is not
// checked here; player_of() bounds it for the register routines.
Result<u32> map_of(const MemoriaJogo& m, u32 table, u8 player) { return m.u32(table + 4u * player); }

// Gates the minimap calls in cell(): marks for another player change that player's map without
// repainting anything.
Result<bool> is_local(const MemoriaJogo& m, u8 player) {
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  return local == player;
}

// A structure's footprint: top-left cell and its type's size.
struct Footprint {
  // Column in the low byte, row in the high byte: 0x0A05 is column 5, row 10.
  u16 origin = 0;
  u16 width = 0;
  u16 height = 0;
};

Result<Footprint> footprint_of(const MemoriaJogo& m, u32 structure) {
  OV_ASSIGN(const u32 record, memory_map::structure_record(structure));
  OV_ASSIGN(const u16 origin, m.get(record, structure::kCell));
  OV_ASSIGN(const u8 type, m.get(record, structure::kType));
  const u32 type_record = memory_map::kStructureTypes + structure_type::kSize * type;
  OV_ASSIGN(const u16 width, m.get(type_record, structure_type::kWidth));
  OV_ASSIGN(const u16 height, m.get(type_record, structure_type::kHeight));
  return Footprint{origin, width, height};
}

// "BatimentDecouvre": the footprint and the ring around it, inside the map.
Result<Registers> discover_footprint(MemoriaJogo& m, Registers r, u8 player, Sight& sight) {
  const u32 s = r.eax & 0xFFFFu;
  OV_ASSIGN(const Footprint f, footprint_of(m, s));
  const i32 x0 = f.origin & 0xFF;
  const i32 y0 = f.origin >> 8;
  // The ring's far side lies one past the footprint, unless the size is 256 or more.
  const i32 span_w = f.width < 256 ? f.width + 1 : f.width;
  const i32 span_h = f.height < 256 ? f.height + 1 : f.height;
  // Signed arithmetic lets a ring at column or row 0 reach -1 and be clamped instead of wrapping.
  // With x0 = 5 and width 3, span_w is 4 and the columns run from 4 to 8 around a footprint of 5
  // to 7.
  const i32 y_first = std::max(y0 - 1, 0);
  const i32 y_last = std::min(y0 - 1 + span_h, 255);
  const i32 x_first = std::max(x0 - 1, 0);
  const i32 x_last = std::min(x0 - 1 + span_w, 255);
  for (i32 y = y_first; y <= y_last; ++y) {
    for (i32 x = x_first; x <= x_last; ++x) {
      OV_TRY(cell(m, static_cast<u16>(x + 256 * y), player, Mark::Discover, sight));
    }
  }
  // Both registers get the unclamped span, even when the map edge cut rows off.
  r.eax = static_cast<u32>(span_h);
  r.ecx = static_cast<u32>(span_h);
  return r;
}

// "BatimentIllumine": the footprint lit or put out, inside the map. The legacy
// routine leaves its walk counters in edx and ecx.
Result<Registers> light_footprint(MemoriaJogo& m, Registers r, u8 player, Sight& sight) {
  const u32 s = r.eax & 0xFFFFu;
  // Only the low byte of ebx counts, so 0x100 puts out.
  const Mark mark = (r.ebx & 0xFFu) != 0 ? Mark::Light : Mark::PutOut;
  OV_ASSIGN(const Footprint f, footprint_of(m, s));
  const u32 x0 = f.origin & 0xFFu;
  const u32 y0 = static_cast<u32>(f.origin) >> 8;
  // These values survive when the height is 0 and no row is walked.
  r.edx = f.origin;
  r.ecx = 0;
  for (u32 i = 0; i < f.height && y0 + i <= 255; ++i) {
    r.ecx = i;
    r.edx = 0;
    for (u32 j = 0; j < f.width && x0 + j <= 255; ++j) {
      r.ecx = x0;
      // The column test in the loop keeps j from carrying into the next row of the packed index.
      OV_ASSIGN(const CellWords w, cell(m, static_cast<u16>(f.origin + 256u * i + j), player, mark, sight));
      r.ecx = w.second;
      // Columns walked in the current row, so a clipped row leaves less than the width: x0 = 254
      // with width 4 ends at 2.
      r.edx = j + 1;
    }
  }
  r.eax = f.height;
  return r;
}

}  // namespace

Sight& default_sight() {
  static PlayerSight sight;
  return sight;
}

Result<CellWords> cell(MemoriaJogo& m, u16 c, u8 player, Mark mark, Sight& sight) {
  if (mark == Mark::Discover) {
    OV_ASSIGN(const u32 map, map_of(m, memory_map::kDiscoveryMaps, player));
    // The edges are handled while this cell's own byte still has its old hidden bit; lighting and
    // putting out keep the same order.
    OV_TRY(sight.borders(m, map, c, true));
    OV_ASSIGN(const u8 byte, m.u8(map + c));
    if (byte != 0) {
      OV_ASSIGN(const bool local, is_local(m, player));
      if (local) OV_TRY(sight.minimap(m, player, c, 1));
    }
    // Read again, since the sight calls receive writable memory and may have changed the byte.
    // Only the hidden bit is cleared: 0x13 becomes 0x03.
    OV_ASSIGN(const u8 now, m.u8(map + c));
    OV_TRY(m.set_u8(map + c, static_cast<u8>(now & ~addr::kHiddenBit)));
    return CellWords{player, c};
  }

  OV_ASSIGN(const u32 counters, map_of(m, memory_map::kSightCounters, player));
  const u32 counter = counters + c;
  OV_ASSIGN(const u8 n, m.u8(counter));
  if (mark == Mark::Light) {
    // Only the first light touches the map; later ones just raise the count. The counter is
    // written after the sight calls, so they run with the old count.
    if (n == 0) {
      OV_ASSIGN(const u32 light, map_of(m, memory_map::kLightMaps, player));
      OV_TRY(sight.borders(m, light, c, true));
      OV_ASSIGN(const u8 byte, m.u8(light + c));
      OV_TRY(m.set_u8(light + c, static_cast<u8>(byte & ~addr::kHiddenBit)));
      OV_ASSIGN(const bool local, is_local(m, player));
      if (local) OV_TRY(sight.minimap(m, player, c, 2));
    }
    if (n == 255) return CellWords{player, 255};  // the count stays at its ceiling
    OV_TRY(m.set_u8(counter, static_cast<u8>(n + 1)));
    // Packs the new count above the old one: n = 3 gives 1027, or 0x0403.
    return CellWords{player, u32{n} * 257u + 256u};
  }

  // Put out.
  if (n == 1) {
    OV_ASSIGN(const u32 light, map_of(m, memory_map::kLightMaps, player));
    OV_TRY(sight.borders(m, light, c, false));
    OV_ASSIGN(const u8 byte, m.u8(light + c));
    OV_TRY(m.set_u8(light + c, static_cast<u8>(byte | addr::kHiddenBit)));
    OV_ASSIGN(const bool local, is_local(m, player));
    if (local) OV_TRY(sight.minimap(m, player, c, 3));
  }
  u8 left = n;
  // A count of 0 stays 0 instead of wrapping to 255.
  if (n != 0) {
    left = static_cast<u8>(n - 1);
    OV_TRY(m.set_u8(counter, left));
  }
  // The first word is the counter's address, not the player as in the other marks. Cell 0x0A05
  // going from 3 to 2 leaves 0x0205 in the second.
  return CellWords{counter, (u32{left} << 8) | (c & 0xFFu)};
}

namespace {

// The player check of the marks: players 0 to 3 mark anything, the monsters
// (4) only discover. The player in the low byte of edx, or a refusal.
Result<u8> player_of(const Registers& regs, bool discovers) {
  const u8 player = static_cast<u8>(regs.edx & 0xFFu);
  // Refusing here comes before any memory access and keeps the per-player table lookups within
  // five entries.
  if (player > addr::kMonsters || (player == addr::kMonsters && !discovers)) return unported(kBadPlayer, kMarksAddress);
  return player;
}

// A cell routine: the cell mark, its two words in eax and ecx.
Result<Registers> mark_cell(MemoriaJogo& memory, const Registers& regs, Mark mark, Sight& sight) {
  OV_ASSIGN(const u8 player, player_of(regs, mark == Mark::Discover));
  OV_ASSIGN(const CellWords w, cell(memory, static_cast<u16>(regs.eax & 0xFFFFu), player, mark, sight));
  Registers out = regs;
  out.eax = w.first;
  out.ecx = w.second;
  return out;
}

}  // namespace

Result<Registers> discover_structure(MemoriaJogo& memory, const Registers& regs, Sight& sight) {
  // Nobody's structures are never discovered.
  if ((regs.edx & 0xFFu) == addr::kNoPlayer) {
    Registers out = regs;
    out.eax = addr::kNoPlayer;
    out.ecx = regs.eax & 0xFFFFu;
    return out;
  }
  OV_ASSIGN(const u8 player, player_of(regs, true));
  return discover_footprint(memory, regs, player, sight);
}

Result<Registers> light_structure(MemoriaJogo& memory, const Registers& regs, Sight& sight) {
  OV_ASSIGN(const u8 player, player_of(regs, false));
  return light_footprint(memory, regs, player, sight);
}

Result<Registers> discover_cell(MemoriaJogo& memory, const Registers& regs, Sight& sight) {
  return mark_cell(memory, regs, Mark::Discover, sight);
}
Result<Registers> light_cell(MemoriaJogo& memory, const Registers& regs, Sight& sight) {
  return mark_cell(memory, regs, Mark::Light, sight);
}
Result<Registers> put_out_cell(MemoriaJogo& memory, const Registers& regs, Sight& sight) {
  return mark_cell(memory, regs, Mark::PutOut, sight);
}

Status structure_minimap(MemoriaJogo& m, u32 s, bool shown, Sight& sight) {
  // The slot and, below, the type are checked before either is used to index a table.
  if ((s & 0xFFFFu) >= mm::kStructureSlots) {
    return unported("BatimentModifyMap structure index", kStructureMinimapAddress);
  }
  OV_ASSIGN(const u32 r, mm::structure_record(s & 0xFFFFu));
  OV_ASSIGN(const u16 origin, m.get(r, structure::kCell));
  OV_ASSIGN(const u8 owner, m.get(r, structure::kOwner));
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  if (type >= structure_type::kTypes) return unported("BatimentModifyMap structure type", kStructureTypeAddress);
  const u32 t = mm::kStructureTypes + structure_type::kSize * type;
  OV_ASSIGN(const u16 width, m.get(t, structure_type::kWidth));
  OV_ASSIGN(const u16 height, m.get(t, structure_type::kHeight));
  const u32 x0 = origin & 0xFFu;
  const u32 y0 = static_cast<u32>(origin) >> 8;
  for (u32 y = y0; y < y0 + height && y <= 255; ++y) {
    for (u32 x = x0; x < x0 + width && x <= 255; ++x) {
      // Paints for the owner whoever the local player is, unlike cell().
      OV_TRY(sight.minimap(m, owner, static_cast<u16>(x + 256 * y), shown ? 6 : 7));
    }
  }
  return {};
}

namespace {

// One coordinate of the minimap window against the view: not before the margin
// and, with its extent and two pixels more, not past the far margin.
i32 kept_inside(i32 v, i32 margin, i32 view_cells, i32 extent) {
  // The near margin is tested first and wins when the window cannot satisfy both. With 20 cells,
  // margin 32 and extent 100, the far limit is 608: v = 520 would end at 622 and moves to 506,
  // which ends exactly on it.
  if (v < margin) return margin;
  const i32 far = view_cells * 32 - margin;
  if (far < v + extent + 2) return view_cells * 32 - extent - margin - 2;
  return v;
}

}  // namespace

Result<u32> recentre(MemoriaJogo& memory, const Registers& regs) {
  OV_ASSIGN(const u8 margin_byte, memory.u8(memory_map::kViewMargin));
  const i32 margin = 32 * arith::sext8(margin_byte);
  OV_ASSIGN(const u16 view_w, memory.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 view_h, memory.u16(memory_map::kViewHeight));
  OV_ASSIGN(const u16 extent_x, memory.u16(memory_map::kMinimapExtentX));
  OV_ASSIGN(const u16 extent_y, memory.u16(memory_map::kMinimapExtentY));
  // The window's left and top.
  OV_ASSIGN(const u16 x, memory.u16(memory_map::kMinimapX));
  // The stored position is read as signed, so 0xFFF0 is -16 and can fall before the margin.
  const i32 new_x = kept_inside(static_cast<i16>(x), margin, view_w, extent_x);
  if (new_x != static_cast<i16>(x)) OV_TRY(memory.set_u16(memory_map::kMinimapX, static_cast<u16>(new_x)));
  OV_ASSIGN(const u16 y, memory.u16(memory_map::kMinimapY));
  const i32 new_y = kept_inside(static_cast<i16>(y), margin, view_h, extent_y);
  if (new_y != static_cast<i16>(y)) OV_TRY(memory.set_u16(memory_map::kMinimapY, static_cast<u16>(new_y)));
  // The view inside the map.
  OV_ASSIGN(const u16 map_w, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 map_h, memory.u16(memory_map::kMapHeight));
  OV_ASSIGN(const u16 left, memory.u16(memory_map::kOriginX));
  // A view of 20 cells at 85 in a map of 100 moves to 80. At exactly 80 the same value is written
  // back.
  if (u32{left} + view_w >= map_w) OV_TRY(memory.set_u16(memory_map::kOriginX, static_cast<u16>(map_w - view_w)));
  OV_ASSIGN(const u16 top, memory.u16(memory_map::kOriginY));
  if (u32{top} + view_h < map_h) return u32{map_h};
  OV_TRY(memory.set_u16(memory_map::kOriginY, static_cast<u16>(map_h - view_h)));
  // Uses the row from before the correction: with equal high halves, top 85, view 20 and map 100
  // give 5.
  return (regs.edx & 0xFFFF0000u) - (regs.ebx & 0xFFFF0000u) + view_h + top - map_h;
}

Result<Registers> set_minimap_position(MemoriaJogo& m, const Registers& regs) {
  OV_ASSIGN(const u16 add_x, m.u16(mm::kMinimapOffsetX));
  OV_ASSIGN(const u16 add_y, m.u16(mm::kMinimapOffsetY));
  const u32 sx = regs.eax + add_x;
  // Bit 15 is the sign of the 16-bit sum: eax = 10 with offset 0xFFE2 gives 0xFFEC, taken as 0.
  // Otherwise the high half comes from eax itself, dropping any carry.
  const u32 x = (sx & 0x8000u) != 0 ? 0u : (regs.eax & 0xFFFF0000u) | (sx & 0xFFFFu);
  OV_TRY(m.set_u16(mm::kMinimapX, static_cast<u16>(x)));
  // The offset replaces the low half of ebx, so the requested y comes from ecx.
  const u32 ebx = (regs.ebx & 0xFFFF0000u) | add_y;
  const u32 t = ebx + regs.ecx;
  const u32 y = (t & 0x8000u) != 0 ? 0u : t;
  OV_TRY(m.set_u16(mm::kMinimapY, static_cast<u16>(y)));
  Registers out = regs;
  out.eax = x;
  // The sign-extended sum, kept even where x was taken as 0.
  out.edx = static_cast<u32>(static_cast<i32>(static_cast<i16>(sx & 0xFFFFu)));
  out.ebx = ebx;
  out.ecx = y;
  // Has to come last: recentre() reads the position just stored and the edx and ebx just set. Its
  // result replaces x in eax, while ecx keeps y as it was before recentring.
  OV_ASSIGN(out.eax, recentre(m, out));
  return out;
}

namespace {

// Default arguments are not part of a function's type, so these wrappers supply the default Sight
// and give the table its two-parameter signature.
Result<Registers> discover_structure_row(MemoriaJogo& m, const Registers& r) { return discover_structure(m, r); }
Result<Registers> light_structure_row(MemoriaJogo& m, const Registers& r) { return light_structure(m, r); }
Result<Registers> discover_cell_row(MemoriaJogo& m, const Registers& r) { return discover_cell(m, r); }
Result<Registers> light_cell_row(MemoriaJogo& m, const Registers& r) { return light_cell(m, r); }
Result<Registers> put_out_cell_row(MemoriaJogo& m, const Registers& r) { return put_out_cell(m, r); }
// recentre() yields only eax; the other registers pass through unchanged.
Result<Registers> recentre_row(MemoriaJogo& m, const Registers& r) {
  Registers out = r;
  OV_ASSIGN(out.eax, recentre(m, r));
  return out;
}

constexpr frame::RegisterRow kRows[] = {
    {"BatimentDecouvre", discover_structure_row},
    {"BatimentIllumine", light_structure_row},
    {"DecouvreCase", discover_cell_row},
    {"IllumineCase", light_cell_row},
    {"EteintCase", put_out_cell_row},
    {"MiniMapRecentre", recentre_row},
    {"MiniMapSetPos", set_minimap_position},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::discovery
