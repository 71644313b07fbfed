// The walks the computer players' searches share: the ring of cells around a
// centre, a player's structures of one type in index order, and the members
// of an AI group.
#pragma once

#include <algorithm>
#include <optional>
#include <string_view>

#include "ai/raids.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "units/spawn.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::search_walks {

inline constexpr u32 kNoStructure = 0xFFFF;
inline constexpr i64 kMapLast = 255;

// The ring of radius `l` around (x, y): for each column from x − l to x + l the
// cells of rows y − l and y + l, then for each row from y − l to y + l the
// cells of columns x − l and x + l. Corners come twice, ring 0 gives the centre
// four times; cells off the 256 × 256 map are passed over (only the columns
// and rows on the map are walked, so a far centre costs nothing). The first
// cell `accept` takes ends the walk and is answered.
template <class Accept>
Result<std::optional<u32>> ring(i64 x, i64 y, i64 l, Accept&& accept) {
  const auto on_map = [](i64 v) { return v >= 0 && v <= kMapLast; };
  const auto visit = [&](i64 cx, i64 cy) -> Result<std::optional<u32>> {
    if (!on_map(cx) || !on_map(cy)) return std::optional<u32>();
    const u32 cell = static_cast<u32>(cx + 256 * cy);
    OV_ASSIGN(const bool yes, accept(cell));
    return yes ? std::optional<u32>(cell) : std::optional<u32>();
  };
  const bool rows = on_map(y - l) || on_map(y + l);
  for (i64 cx = std::max<i64>(x - l, 0); rows && cx <= std::min<i64>(x + l, kMapLast); ++cx) {
    for (const i64 cy : {y - l, y + l}) {
      OV_ASSIGN(const std::optional<u32> found, visit(cx, cy));
      if (found) return found;
    }
  }
  const bool columns = on_map(x - l) || on_map(x + l);
  for (i64 cy = std::max<i64>(y - l, 0); columns && cy <= std::min<i64>(y + l, kMapLast); ++cy) {
    for (const i64 cx : {x - l, x + l}) {
      OV_ASSIGN(const std::optional<u32> found, visit(cx, cy));
      if (found) return found;
    }
  }
  return std::optional<u32>();
}

// The structures of `owner` and `type` in index order ("GetNumIndiceTypeBatiment"
// from 0, then from the last found + 1); `visit` (structure) answers true to stop.
template <class Visit>
Status structures(memory::MemoriaJogo& m, u32 type, u32 owner, Visit&& visit) {
  u32 from = 0;
  // Each answer lies at or after `from`, so the walk ends within the table.
  for (u32 steps = 0; steps <= memory_map::kStructureSlots; ++steps) {
    OV_ASSIGN(const u32 found, spawn::find_structure(m, from, type, owner));
    const u32 s = found & 0xFFFFu;
    if (s == kNoStructure) return {};
    OV_ASSIGN(const bool stop, visit(s));
    if (stop) return {};
    from = s + 1;
  }
  return {};
}

// A structure's cell: the low 16 bits of "GetCaseIndiceBatiment".
inline Result<u32> structure_cell(memory::MemoriaJogo& m, u32 s) {
  OV_ASSIGN(const u32 c, spawn::structure_cell(m, s));
  return c & 0xFFFFu;
}

// Whether "EnginEstVivant" answers a non-zero byte for the unit.
inline Result<bool> living(memory::MemoriaJogo& m, u32 unit) {
  OV_ASSIGN(const u32 alive, spawn::alive(m, unit));
  return (alive & 0xFFu) != 0;
}

// Every member of `group` ("iagUnitGetFirstUnitInGroup", then
// "iagUnitGetNextUnitInGroup" up to 0xFFFF); a walk of more than `bound`
// members is a chain that does not end, refused with (text, address).
template <class Visit>
Status members(memory::MemoriaJogo& m, u32 group, u32 bound, std::string_view text, u32 address, Visit&& visit) {
  OV_ASSIGN(u16 u, raids::first_unit(m, group));
  for (u32 steps = 0; u != raids::kNoUnit; ++steps) {
    if (steps >= bound) return unported(text, address);
    OV_TRY(visit(u));
    OV_ASSIGN(u, raids::next_unit(m));
  }
  return {};
}

}  // namespace ov_core::search_walks
