#include "services/discovery.hpp"

#include <algorithm>
#include <optional>

#include "services/sight.hpp"
#include "state/memory_map.hpp"
#include "util/arith.hpp"

namespace ov_core::discovery {

namespace {

constexpr u32 kEntryAddress = 0x419233;
constexpr std::string_view kUnknownEntry = "Unknown structure vision entry";
constexpr std::string_view kBadPlayer = "Structure vision player";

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

enum class Routine : u8 { BatimentDecouvre, BatimentIllumine, DecouvreCase, IllumineCase, EteintCase };

std::optional<Routine> routine_of(std::string_view name) {
  if (name == "BatimentDecouvre") return Routine::BatimentDecouvre;
  if (name == "BatimentIllumine") return Routine::BatimentIllumine;
  if (name == "DecouvreCase") return Routine::DecouvreCase;
  if (name == "IllumineCase") return Routine::IllumineCase;
  if (name == "EteintCase") return Routine::EteintCase;
  return std::nullopt;
}

Result<u32> map_of(const MemoriaJogo& m, u32 table, u8 player) { return m.u32(table + 4u * player); }

Result<bool> is_local(const MemoriaJogo& m, u8 player) {
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  return local == player;
}

// A structure's footprint: top-left cell and its type's size.
struct Footprint {
  u16 origin = 0;
  u16 width = 0;
  u16 height = 0;
};

Result<Footprint> footprint_of(const MemoriaJogo& m, u32 structure) {
  OV_ASSIGN(const u32 record, memory_map::structure_record(structure));
  OV_ASSIGN(const u16 origin, m.u16(record + addr::kStructureOrigin));
  OV_ASSIGN(const u8 type, m.u8(record + addr::kStructureType));
  const u32 type_record = memory_map::kStructureTypes + addr::kStructureTypeSize * type;
  OV_ASSIGN(const u16 width, m.u16(type_record + 0));
  OV_ASSIGN(const u16 height, m.u16(type_record + 2));
  return Footprint{origin, width, height};
}

// "BatimentDecouvre": the footprint and the ring around it, inside the map.
Result<state::Registers> discover_structure(MemoriaJogo& m, state::Registers r, u8 player, Sight& sight) {
  const u32 s = r.eax & 0xFFFFu;
  OV_ASSIGN(const Footprint f, footprint_of(m, s));
  const i32 x0 = f.origin & 0xFF;
  const i32 y0 = f.origin >> 8;
  // The ring's far side lies one past the footprint, unless the size is 256 or more.
  const i32 span_w = f.width < 256 ? f.width + 1 : f.width;
  const i32 span_h = f.height < 256 ? f.height + 1 : f.height;
  const i32 y_first = std::max(y0 - 1, 0);
  const i32 y_last = std::min(y0 - 1 + span_h, 255);
  const i32 x_first = std::max(x0 - 1, 0);
  const i32 x_last = std::min(x0 - 1 + span_w, 255);
  for (i32 y = y_first; y <= y_last; ++y) {
    for (i32 x = x_first; x <= x_last; ++x) {
      OV_TRY(cell(m, static_cast<u16>(x + 256 * y), player, Mark::Discover, sight));
    }
  }
  r.eax = static_cast<u32>(span_h);
  r.ecx = static_cast<u32>(span_h);
  return r;
}

// "BatimentIllumine": the footprint lit or put out, inside the map. The legacy
// routine leaves its walk counters in edx and ecx.
Result<state::Registers> light_structure(MemoriaJogo& m, state::Registers r, u8 player, Sight& sight) {
  const u32 s = r.eax & 0xFFFFu;
  const Mark mark = (r.ebx & 0xFFu) != 0 ? Mark::Light : Mark::PutOut;
  OV_ASSIGN(const Footprint f, footprint_of(m, s));
  const u32 x0 = f.origin & 0xFFu;
  const u32 y0 = static_cast<u32>(f.origin) >> 8;
  r.edx = f.origin;
  r.ecx = 0;
  for (u32 i = 0; i < f.height && y0 + i <= 255; ++i) {
    r.ecx = i;
    r.edx = 0;
    for (u32 j = 0; j < f.width && x0 + j <= 255; ++j) {
      r.ecx = x0;
      OV_ASSIGN(const CellWords w, cell(m, static_cast<u16>(f.origin + 256u * i + j), player, mark, sight));
      r.ecx = w.second;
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
    OV_TRY(sight.borders(m, map, c, true));
    OV_ASSIGN(const u8 byte, m.u8(map + c));
    if (byte != 0) {
      OV_ASSIGN(const bool local, is_local(m, player));
      if (local) OV_TRY(sight.minimap(m, player, c, 1));
    }
    OV_ASSIGN(const u8 now, m.u8(map + c));
    OV_TRY(m.set_u8(map + c, static_cast<u8>(now & ~addr::kHiddenBit)));
    return CellWords{player, c};
  }

  OV_ASSIGN(const u32 counters, map_of(m, memory_map::kSightCounters, player));
  const u32 counter = counters + c;
  OV_ASSIGN(const u8 n, m.u8(counter));
  if (mark == Mark::Light) {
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
  if (n != 0) {
    left = static_cast<u8>(n - 1);
    OV_TRY(m.set_u8(counter, left));
  }
  return CellWords{counter, (u32{left} << 8) | (c & 0xFFu)};
}

Result<state::Registers> entry(MemoriaJogo& memory, std::string_view name, const state::Registers& regs, Sight& sight) {
  const std::optional<Routine> routine = routine_of(name);
  if (!routine) return unported(kUnknownEntry, kEntryAddress);

  // The player check: nobody's structures are never discovered; the monsters
  // only discover.
  const u8 player = static_cast<u8>(regs.edx & 0xFFu);
  if (*routine == Routine::BatimentDecouvre && player == addr::kNoPlayer) {
    state::Registers out = regs;
    out.eax = addr::kNoPlayer;
    out.ecx = regs.eax & 0xFFFFu;
    return out;
  }
  const bool discovers = *routine == Routine::BatimentDecouvre || *routine == Routine::DecouvreCase;
  if (player > addr::kMonsters || (player == addr::kMonsters && !discovers)) return unported(kBadPlayer, kEntryAddress);

  switch (*routine) {
    case Routine::BatimentDecouvre:
      return discover_structure(memory, regs, player, sight);
    case Routine::BatimentIllumine:
      return light_structure(memory, regs, player, sight);
    case Routine::DecouvreCase:
    case Routine::IllumineCase:
    case Routine::EteintCase: {
      const Mark mark = *routine == Routine::DecouvreCase   ? Mark::Discover
                        : *routine == Routine::IllumineCase ? Mark::Light
                                                            : Mark::PutOut;
      OV_ASSIGN(const CellWords w, cell(memory, static_cast<u16>(regs.eax & 0xFFFFu), player, mark, sight));
      state::Registers out = regs;
      out.eax = w.first;
      out.ecx = w.second;
      return out;
    }
  }
  return unported(kUnknownEntry, kEntryAddress);
}

}  // namespace ov_core::discovery

namespace ov_core::discovery {

namespace {

// One coordinate of the minimap window against the view: not before the margin
// and, with its extent and two pixels more, not past the far margin.
i32 kept_inside(i32 v, i32 margin, i32 view_cells, i32 extent) {
  if (v < margin) return margin;
  const i32 far = view_cells * 32 - margin;
  if (far < v + extent + 2) return view_cells * 32 - extent - margin - 2;
  return v;
}

}  // namespace

Result<u32> recentre(MemoriaJogo& memory, const state::Registers& regs) {
  OV_ASSIGN(const u8 margin_byte, memory.u8(memory_map::kViewMargin));
  const i32 margin = 32 * arith::sext8(margin_byte);
  OV_ASSIGN(const u16 view_w, memory.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 view_h, memory.u16(memory_map::kViewHeight));
  OV_ASSIGN(const u16 extent_x, memory.u16(memory_map::kMinimapExtentX));
  OV_ASSIGN(const u16 extent_y, memory.u16(memory_map::kMinimapExtentY));
  // The window's left and top.
  OV_ASSIGN(const u16 x, memory.u16(memory_map::kMinimapX));
  const i32 new_x = kept_inside(static_cast<i16>(x), margin, view_w, extent_x);
  if (new_x != static_cast<i16>(x)) OV_TRY(memory.set_u16(memory_map::kMinimapX, static_cast<u16>(new_x)));
  OV_ASSIGN(const u16 y, memory.u16(memory_map::kMinimapY));
  const i32 new_y = kept_inside(static_cast<i16>(y), margin, view_h, extent_y);
  if (new_y != static_cast<i16>(y)) OV_TRY(memory.set_u16(memory_map::kMinimapY, static_cast<u16>(new_y)));
  // The view inside the map.
  OV_ASSIGN(const u16 map_w, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 map_h, memory.u16(memory_map::kMapHeight));
  OV_ASSIGN(const u16 left, memory.u16(memory_map::kOriginX));
  if (u32{left} + view_w >= map_w) OV_TRY(memory.set_u16(memory_map::kOriginX, static_cast<u16>(map_w - view_w)));
  OV_ASSIGN(const u16 top, memory.u16(memory_map::kOriginY));
  if (u32{top} + view_h < map_h) return u32{map_h};
  OV_TRY(memory.set_u16(memory_map::kOriginY, static_cast<u16>(map_h - view_h)));
  return (regs.edx & 0xFFFF0000u) - (regs.ebx & 0xFFFF0000u) + view_h + top - map_h;
}

}  // namespace ov_core::discovery
