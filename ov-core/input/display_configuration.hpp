// The display configuration the game screen's display steps are built for:
// local player 0, an 800 x 600 screen with a 25 x 17-cell view inside the map.
// These checks describe that configuration as a terrain domain, advance the
// terrain flip effect of a stage being revealed, and list the structures whose
// pictures fall into the view. Anything outside the configuration stops the
// step with an error that names what was not met.
#pragma once

#include <bitset>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::display_configuration {

// Legacy places of the checks.
constexpr u32 kCameraSite = 0x41068E;
constexpr u32 kCacheSite = 0x40FD95;
constexpr u32 kLoadProfileSite = 0x474B08;
constexpr u32 kSpriteBoundsSite = 0x416B55;
constexpr u32 kStructurePoolSite = 0x407E1E;

// The view the display steps draw: 25 x 17 cells.
constexpr u32 kViewCellsX = 25;
constexpr u32 kViewCellsY = 17;

// A display configuration inside the domain.
struct TerrainDomain {
  u16 map_width = 0;
  u16 map_height = 0;
  u16 origin_x = 0;
  u16 origin_y = 0;
  u16 corner = 0;  // the bottom-right cell of the view: origin + 24 columns + 16 rows
  u8 inner = 0;    // 1 when origin x < 224 and origin y < 230
  friend bool operator==(const TerrainDomain&, const TerrainDomain&) = default;
};

// One flag per structure index 0 to 999.
using BuildingSet = std::bitset<memory_map::kStructureSlots>;

// Checks the display configuration for a map of w x h cells seen from (x, y).
Result<TerrainDomain> terrain_domain(const memory::MemoriaJogo& image, u32 map_width, u32 map_height, u32 origin_x,
                                     u32 origin_y);
// The domain of the scene as it stands (map at most 256 x 256).
Result<TerrainDomain> scene_terrain_domain(const memory::MemoriaJogo& image);
// The domain of a stage just loaded: its mission must be one of the sampled
// stages, with that stage's map size and starting view.
Result<TerrainDomain> load_terrain_domain(const memory::MemoriaJogo& image);

// Two steps of the terrain flip effect; the record comes back unchanged.
Result<TerrainDomain> terrain_flip_effects(memory::MemoriaJogo& image, const TerrainDomain& domain);
Result<TerrainDomain> load_terrain_flip_effects(memory::MemoriaJogo& image);
Result<TerrainDomain> restore_terrain_flip_effects(memory::MemoriaJogo& image);

// The structures whose pictures fall into the area the view draws.
Result<BuildingSet> scene_building_indices(const memory::MemoriaJogo& image);

}  // namespace ov_core::display_configuration
