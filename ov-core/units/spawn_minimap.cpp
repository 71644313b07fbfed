// The unit marks of the minimap ("SetMiniMap"); the sight and structure modes
// belong to the player sight code.
#include "services/sight.hpp"
#include "state/memory_map.hpp"
#include "units/spawn.hpp"

namespace ov_core::spawn {

namespace {

constexpr std::string_view kBadMode = "SetMiniMap mode";
using memory_map::kModeAddress;

constexpr u32 kUnitMark = 4;
constexpr u32 kTerrainRepaint = 5;

// Modes 1, 2, 3, 6 and 7: the bits of 0xCE.
constexpr bool sight_mode(u32 mode) noexcept { return mode < 8 && ((0xCEu >> mode) & 1u) != 0; }

}  // namespace

Result<u32> minimap(MemoriaJogo& memory, u32 player, u32 cell, u32 mode) {
  const u32 m = mode & 0xFFu;
  const u32 c = cell & 0xFFFFu;

  // Sight and structure modes.
  if (sight_mode(m)) return sight::minimap(memory, player, c, m);

  // The cell's block and the local player's light byte, read in every mode
  // that gets this far.
  OV_TRY(sight::block(memory, c));
  OV_ASSIGN(const u8 local, memory.u8(memory_map::kLocalPlayer));
  OV_ASSIGN(const u32 light, memory.u32(memory_map::kLightMaps + 4u * local));
  OV_TRY(memory.u8(light + c));

  // Modes 0 and 8 to 255.
  if (m != kUnitMark && m != kTerrainRepaint) return unported(kBadMode, kModeAddress);

  // The unit mark, or the terrain under it; the pixel rows per cell.
  return sight::minimap(memory, player, c, m);
}

}  // namespace ov_core::spawn
