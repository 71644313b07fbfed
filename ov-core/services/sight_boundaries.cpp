/*
 * Applies a player's sight disc to the memory image one cell at a time and answers bit queries on
 * the maps that result. area() settles the radius and walks the disc, handing each covered cell to
 * cell(), which brings the fog edges, hidden bit, minimap and, for sight, the counter up to date.
 * The state they share lives in the image, in per-player maps reached through pointer tables. Edge
 * writing, painting and terrain colours are delegated to the sight namespace, with the arguments
 * adapted here.
 */
#include "services/sight_boundaries.hpp"

#include <algorithm>

#include "services/sight.hpp"
#include "state/memory_map.hpp"

namespace ov_core::sight_boundaries {

namespace {

constexpr std::string_view kBadRadius = "Terrain sight nonterminating signed-word scan outside bounded domain";
constexpr std::string_view kBadOwner = "Terrain sight owner";
constexpr std::string_view kDivision = "SetMiniMap signed division";
constexpr u32 kMapSide = 256;  // cells are x + 256 × y

// Every mode but the first two gets the removal address, so callers refuse modes above 2 first.
u32 mode_address(u32 mode) {
  return mode == sight::kDiscover   ? sight::kDiscoverAddress
         : mode == sight::kAddSight ? sight::kAddAddress
                                    : sight::kRemoveAddress;
}

// The pointer tables hold four players: a higher one would take another
// table's pointer for its map.
Result<u32> player_map(const MemoriaJogo& memory, u32 table, u32 player, u32 site) {
  if (player >= sight::addr::kPlayers) return unported(kBadOwner, site);
  return memory.u32(table + 4u * player);
}

}  // namespace

Status area(MemoriaJogo& memory, u16 cell_number, u32 radius, u32 player, u32 mode) {
  if (mode > sight::kRemoveSight) return fail(EngineError::unknown_routine(mode));
  const u32 site = mode_address(mode);
  if (player >= sight::addr::kPlayers) return unported(kBadOwner, site);
  // The radius in use, a signed word whose scan must end.
  u32 r = radius & 0xFFFFu;
  // The sum wraps on 16 bits: a radius of 65,535 becomes 0 and discovers just the centre cell,
  // while 32,766 becomes 32,767 and is refused below.
  if (mode == sight::kDiscover) r = (r + 1u) & 0xFFFFu;
  if (r > kRadiusLimit) return unported(kBadRadius, site);

  // The disc test on words: r² + 1 (r above 1) against dx² + dy².
  const u32 limit = (r > 1 ? r * r + 1u : r * r) & 0xFFFFu;
  OV_ASSIGN(const u16 map_width, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 map_height, memory.u16(memory_map::kMapHeight));
  // A cell number has eight bits for each coordinate, hence the cut to 256. A map of no width or
  // height leaves the loops empty, and the call succeeds without a write.
  const i32 width = static_cast<i32>(std::min<u32>(map_width, kMapSide));
  const i32 height = static_cast<i32>(std::min<u32>(map_height, kMapSide));
  const i32 x0 = cell_number & 0xFF;
  const i32 y0 = cell_number >> 8;
  const i32 R = static_cast<i32>(r);
  // Only cells inside the map are stepped: the rest of the scan skips them.
  for (i32 y = std::max(y0 - R, 0); y <= std::min(y0 + R, height - 1); ++y) {
    for (i32 x = std::max(x0 - R, 0); x <= std::min(x0 + R, width - 1); ++x) {
      const i32 dx = x - x0;
      const i32 dy = y - y0;
      // Both sides are cut to 16 bits, which shapes large discs: for r = 300 the limit is 90,001 -
      // 65,536 = 24,465, so dx = 160, dy = 0 (25,600) is skipped while dx = dy = 200 (80,000, cut
      // to 14,464) is covered.
      if ((static_cast<u32>(dx * dx + dy * dy) & 0xFFFFu) > limit) continue;
      OV_TRY(cell(memory, static_cast<u16>(x + 256 * y), player, mode));
    }
  }
  return {};
}

Status cell(MemoriaJogo& memory, u16 n, u32 player, u32 mode) {
  if (mode > sight::kRemoveSight) return fail(EngineError::unknown_routine(mode));
  const u32 site = mode_address(mode);
  if (mode == sight::kDiscover) {
    OV_TRY(borders(memory, memory_map::kDiscoveryMaps, player, n, true));
    OV_ASSIGN(const u32 discovery, player_map(memory, memory_map::kDiscoveryMaps, player, site));
    // Read after the edges are cleared, since at the map's border those are the cell's own bits:
    // 0x0C in the top left corner is 0 by now and needs no repaint.
    OV_ASSIGN(const u8 byte, memory.u8(discovery + n));
    if (byte != 0) OV_TRY(minimap(memory, player, n, 1));
    return bits(memory, memory_map::kDiscoveryMaps, player, n, sight::bits::kHidden, true);
  }
  OV_ASSIGN(const u32 counters, player_map(memory, memory_map::kSightCounters, player, site));
  OV_ASSIGN(const u8 k, memory.u8(counters + n));
  const bool add = mode == sight::kAddSight;
  // The counter stops at 255 and at 0 instead of wrapping.
  if (add ? k == 255 : k == 0) return {};
  if (add ? k == 0 : k == 1) {  // the cell enters or leaves sight
    OV_TRY(borders(memory, memory_map::kLightMaps, player, n, add));
    OV_TRY(bits(memory, memory_map::kLightMaps, player, n, sight::bits::kHidden, add));
    // Mode 3 is painted as mode 1, because minimap() folds every mode but 2 into it.
    OV_TRY(minimap(memory, player, n, add ? 2 : 3));
  }
  // Written last, so a failure in the steps above leaves the count as it was.
  return memory.set_u8(counters + n, static_cast<u8>(add ? k + 1 : k - 1));
}

// A bad player is reported at the discovery address; cell() has already refused one at its own
// mode's address when adding or removing sight.
Status borders(MemoriaJogo& memory, u32 table, u32 player, u16 n, bool seen) {
  OV_ASSIGN(const u32 map, player_map(memory, table, player, sight::kDiscoverAddress));
  return sight::borders(memory, map, n, seen);
}

Status bits(MemoriaJogo& memory, u32 table, u32 player, u16 n, u8 mask, bool seen) {
  OV_ASSIGN(const u32 map, player_map(memory, table, player, sight::kDiscoverAddress));
  // Clearing kHidden in 0x1F leaves 0x0F: no longer hidden, but with its four fog edges still set.
  return memory.update_u8(map + n,
                          [mask, seen](u8 byte) { return static_cast<u8>(seen ? byte & ~mask : byte | mask); });
}

Result<u32> minimap(MemoriaJogo& memory, u32 player, u32 n, u32 mode) {
  OV_ASSIGN(const u16 map_width, memory.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 map_height, memory.u16(memory_map::kMapHeight));
  // Width is tested first, so a map with neither size is refused at the width's division.
  if (map_width == 0) return unported(kDivision, sight::kDivisionAddress);
  if (map_height == 0) return unported(kDivision, kHeightDivision);
  // Seen in mode 2, fogged in every other: the first implementation's modes 2 and 1.
  return sight::minimap(memory, player, n, (mode & 0xFFu) == 2 ? 2 : 1);
}

Result<u8> terrain_color(const MemoriaJogo& memory, u16 n) { return sight::terrain_color(memory, n); }

Result<state::Registers> query(const MemoriaJogo& memory, u32 address, const state::Registers& registers) {
  u32 table = 0;
  u8 mask = 0;
  switch (address) {
    case kDiscoveredQuery:
      table = memory_map::kDiscoveryMaps;
      mask = sight::bits::kHidden;
      break;
    case kDiscoveredClear:
      table = memory_map::kDiscoveryMaps;
      mask = sight::bits::kAll;
      break;
    case kLitQuery:
      table = memory_map::kLightMaps;
      mask = sight::bits::kHidden;
      break;
    case kLitClear:
      table = memory_map::kLightMaps;
      mask = sight::bits::kAll;
      break;
    default:
      return fail(EngineError::unknown_routine(address));
  }
  state::Registers r = registers;
  OV_ASSIGN(const u32 map, player_map(memory, table, r.edx & 0xFFu, address));
  OV_ASSIGN(const u8 byte, memory.u8(map + (r.eax & 0xFFFFu)));
  // With eax 0x00051234 and a byte of 0x0F, the kHidden queries give 0x1201 and the kAll ones
  // 0x1200, as fog edges count only for the latter. The cell number must be taken from eax before
  // this overwrites it.
  r.eax = (r.eax & 0xFF00u) | ((byte & mask) == 0 ? 1u : 0u);
  r.edx = map;
  return r;
}

}  // namespace ov_core::sight_boundaries
