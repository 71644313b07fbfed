// The walks the computer players' searches share: the ring of cells around a
// centre, a player's structures of one type in index order, and the members
// of an AI group.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "ai/frame_raid.hpp"
#include "frame/frame_call.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::ai_search {

inline constexpr u32 kNoStructure = 0xFFFF;
inline constexpr i32 kMapLast = 255;

// The ring of radius `l` around (x, y): for each column from x − l to x + l the
// cells of rows y − l and y + l, then for each row from y − l to y + l the
// cells of columns x − l and x + l. Corners come twice, ring 0 gives the centre
// four times; cells off the 256 × 256 map are passed over. The first cell
// `accept` takes ends the walk and is answered.
template <class Accept>
Result<std::optional<u32>> ring(i32 x, i32 y, i32 l, Accept&& accept) {
  const auto visit = [&](i32 cx, i32 cy) -> Result<bool> {
    if (cx < 0 || cx > kMapLast || cy < 0 || cy > kMapLast) return false;
    return accept(static_cast<u32>(cx) + 256u * static_cast<u32>(cy));
  };
  for (i32 k = -l; k <= l; ++k) {
    for (const i32 cy : {y - l, y + l}) {
      OV_ASSIGN(const bool yes, visit(x + k, cy));
      if (yes) return std::optional<u32>(static_cast<u32>(x + k) + 256u * static_cast<u32>(cy));
    }
  }
  for (i32 k = -l; k <= l; ++k) {
    for (const i32 cx : {x - l, x + l}) {
      OV_ASSIGN(const bool yes, visit(cx, y + k));
      if (yes) return std::optional<u32>(static_cast<u32>(cx) + 256u * static_cast<u32>(y + k));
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
    const std::array<u32, 3> args = {from, type, owner};
    OV_ASSIGN(const u32 found, frame::call(m, "GetNumIndiceTypeBatiment", args));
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
  const std::array<u32, 1> args = {s};
  OV_ASSIGN(const u32 c, frame::call(m, "GetCaseIndiceBatiment", args));
  return c & 0xFFFFu;
}

// Whether "EnginEstVivant" answers a non-zero byte for the unit.
inline Result<bool> living(memory::MemoriaJogo& m, u32 unit) {
  const std::array<u32, 1> args = {unit};
  OV_ASSIGN(const u32 alive, frame::call(m, "EnginEstVivant", args));
  return (alive & 0xFFu) != 0;
}

// Every member of `group` ("iagUnitGetFirstUnitInGroup", then
// "iagUnitGetNextUnitInGroup" up to 0xFFFF); a walk of more than `bound`
// members is a chain that does not end, refused with (text, address).
template <class Visit>
Status members(memory::MemoriaJogo& m, u32 group, u32 bound, std::string_view text, u32 address, Visit&& visit) {
  OV_ASSIGN(u16 u, frame_raid::first_unit(m, group));
  for (u32 steps = 0; u != frame_raid::kNoUnit; ++steps) {
    if (steps >= bound) return unported(text, address);
    OV_TRY(visit(u));
    OV_ASSIGN(u, frame_raid::next_unit(m));
  }
  return {};
}

}  // namespace ov_core::ai_search
