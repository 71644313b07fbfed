// The display configuration the game screen's display steps are built for:
// local player 0, an 800 x 600 screen with a 25 x 17-cell view inside the map.
// These checks describe that configuration as a terrain domain, advance the
// terrain flip effect of a stage being revealed, and list the structures whose
// pictures fall into the view. Anything outside the configuration stops the
// step with an error that names what was not met.
#pragma once

#include <bitset>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::display_stage_domain {

// --- Legacy globals ----------------------------------------------------------------
constexpr u32 kLocalPlayer = 0x508041;   // u8
constexpr u32 kViewWidth = 0x508724;     // u16, cells
constexpr u32 kViewHeight = 0x508726;    // u16, cells
constexpr u32 kScreenWidth = 0x49A018;   // u16
constexpr u32 kScreenHeight = 0x49A01A;  // u16
constexpr u32 kSurfaceWidth = 0x4E17A0;  // u32
constexpr u32 kViewMargin = 0x508F90;    // u8
constexpr u32 kCacheRows = 0x495BC4;     // u16 terrain cache word
constexpr u32 kCacheUsed = 0x49A04E;     // u16 terrain cache word
constexpr u32 kMapWidth = 0x497168;      // u16, cells
constexpr u32 kMapHeight = 0x49716A;     // u16, cells
constexpr u32 kOriginX = 0x508720;       // u16, cells
constexpr u32 kOriginY = 0x508722;       // u16, cells
constexpr u32 kLoadProfile = 0x496FE4;   // u8: the mission just loaded

// Map layers (pointers to one entry per cell).
constexpr u32 kTerrainMap = 0x507D70;      // u16 tile per cell
constexpr u32 kObjectMap = 0x507D74;       // u8 object code
constexpr u32 kOwnerMap = 0x507DAC;        // u8
constexpr u32 kDiscoveryMap0 = 0x507D78;   // u8, player 0
constexpr u32 kVisibilityMap0 = 0x507D88;  // u8, player 0
constexpr u32 kUnitMap = 0x4E0F38;         // u16 per cell

// Structure records.
constexpr u32 kStructures = 0x49A0C8;
constexpr u32 kStructureSize = 276;
constexpr u32 kStructureCount = 1000;
constexpr u32 kStructureOwner = 4;    // u8
constexpr u32 kStructureStatus = 5;   // u8
constexpr u32 kStructureShown = 272;  // u8: keeps a structure of another owner in the list

// Terrain flip effect.
constexpr u32 kFlipCounter = 0x4DFB44;  // u8: steps left
constexpr u32 kFlipIndex = 0x4E1D18;    // u8: index into the random permutation
constexpr u32 kTickCounter = 0x508F7C;  // u32: its low byte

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
using BuildingSet = std::bitset<kStructureCount>;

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

}  // namespace ov_core::display_stage_domain
