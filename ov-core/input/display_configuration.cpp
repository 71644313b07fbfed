/*
 * Compares words of a game memory image with fixed screen, cache and map conditions and turns an
 * image that passes into a TerrainDomain. The scene and load entry points read map size and
 * origin, add their own limits and both end in terrain_domain, which runs the shared checks. The
 * load and restore flip functions obtain that domain before they write, so a refused configuration
 * leaves the image as it was. The structure scan walks the map layers from a scene domain's
 * origin.
 */
#include "input/display_configuration.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"

#include <algorithm>
#include <array>

namespace ov_core::display_configuration {

namespace {

using memory::MemoriaJogo;

constexpr u32 kScreenW = 800;
constexpr u32 kScreenH = 600;
constexpr u32 kMaxMargin = 8;
constexpr u32 kCacheRowsWanted = 256;
constexpr u32 kCacheUsedLimit = 256;
// This bound leaves 24 cells for the rest of the view's last row: an accepted origin has a corner
// of at most 65511 + 24 = 65535, which still fits u16.
constexpr u32 kLastSampledCell = 65512;  // x + 256 y + 4096 must stay below it
constexpr u32 kCornerOffset = 24 + 256 * 16;
constexpr u32 kMaxMapSide = 256;
constexpr u32 kCells = 0x10000;

// The stages whose starting view the display steps were sampled on.
struct Profile {
  u8 mission;
  u16 map_width;
  u16 map_height;
  u16 origin_x;
  u16 origin_y;
};
// Each view must also fit its map in terrain_domain: mission 2 starts at row 47 of 64, and 47 + 17
// = 64 just passes.
constexpr std::array<Profile, 8> kProfiles = {{
    {1, 64, 64, 4, 6},
    {2, 64, 64, 0, 47},
    {6, 256, 128, 2, 31},
    {7, 192, 192, 75, 49},
    {8, 128, 128, 0, 45},
    {17, 256, 256, 215, 116},
    {23, 256, 256, 231, 138},
    {25, 192, 192, 161, 4},
}};

// Tiles and object codes that anchor a structure's picture on the map.
constexpr std::array<u16, 19> kAnchorTiles = {715, 749, 763, 781, 806,  835,  862,  890,  904, 912,
                                              920, 944, 974, 993, 1016, 1030, 1038, 1066, 1078};
constexpr u8 kAnchorObjectA = 253;
constexpr u8 kAnchorObjectB = 254;

// The area the view's structure pictures may come from.
constexpr u32 kSpriteRows = 22;
constexpr u32 kSpriteColumns = 33;

constexpr u8 kStatusDismantled = 3;
constexpr u8 kHiddenBit = 0x10;  // discovery map: not discovered yet

bool is_anchor_tile(u16 tile) {
  return std::find(kAnchorTiles.begin(), kAnchorTiles.end(), tile) != kAnchorTiles.end();
}

// The layers the display steps read must be there whole.
Status read_layers(const MemoriaJogo& image) {
  // The bytes read are dropped; only a failed read matters. Tiles take two bytes a cell, hence
  // 131072 bytes here against 65536 for each layer below.
  OV_ASSIGN(const u32 terrain, image.u32(memory_map::kTerrainWords));
  OV_TRY(image.read(terrain, 2 * kCells));
  for (const u32 pointer :
       {memory_map::kClassMap, memory_map::kObjectMap, memory_map::kDiscoveryMaps, memory_map::kLightMaps}) {
    OV_ASSIGN(const u32 layer, image.u32(pointer));
    OV_TRY(image.read(layer, kCells));
  }
  return {};
}

// One round of the flip effect.
Status flip_round(MemoriaJogo& image) {
  OV_ASSIGN(const u8 counter, image.u8(memory_map::kFlipCounter));
  if (counter == 0) return {};
  OV_ASSIGN(const u8 index, image.u8(memory_map::kPermutationIndex));
  OV_TRY(image.set_u8(memory_map::kPermutationIndex, static_cast<u8>(index + 1)));
  OV_ASSIGN(const u8 tick, image.u8(memory_map::kFrameCounter));
  // The counter falls on even ticks only. Nothing here changes the tick, so both rounds of one
  // terrain_flip_effects call see the same parity.
  if ((tick & 1u) == 0) OV_TRY(image.set_u8(memory_map::kFlipCounter, static_cast<u8>(counter - 1)));
  return {};
}

}  // namespace

Result<TerrainDomain> terrain_domain(const MemoriaJogo& image, u32 map_width, u32 map_height, u32 origin_x,
                                     u32 origin_y) {
  // Camera.
  OV_ASSIGN(const u8 local, image.u8(memory_map::kLocalPlayer));
  if (local != 0) return unported("Stage display unsampled camera", kCameraSite);

  // Viewport, screen and margin.
  OV_ASSIGN(const u16 view_w, image.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 view_h, image.u16(memory_map::kViewHeight));
  OV_ASSIGN(const u16 screen_w, image.u16(memory_map::kScreenWidth));
  OV_ASSIGN(const u16 screen_h, image.u16(memory_map::kScreenHeight));
  OV_ASSIGN(const u32 surface_w, image.u32(memory_map::kSurfaceWidth));
  OV_ASSIGN(const u8 margin, image.u8(memory_map::kViewMargin));
  if (view_w != kViewCellsX || view_h != kViewCellsY || screen_w != kScreenW || screen_h != kScreenH ||
      surface_w != kScreenW || margin > kMaxMargin) {
    return unported("Stage display unsampled viewport/margin", kCameraSite);
  }

  // Terrain cache.
  OV_ASSIGN(const u16 cache_rows, image.u16(memory_map::kCacheRows));
  OV_ASSIGN(const u16 cache_used, image.u16(memory_map::kCacheUsed));
  if (cache_rows != kCacheRowsWanted || cache_used >= kCacheUsedLimit) {
    return unported("Stage display unsampled cache", kCacheSite);
  }

  // The view inside the map.
  const u64 x = origin_x;
  // Held in 64 bits so the sums below cannot wrap: in 32 bits, y = 0x1000000 would turn 256 * y
  // into 0.
  const u64 y = origin_y;
  // On a map 64 cells wide, x may be at most 39. A 256 x 256 map allows origins up to (231, 239),
  // where the cell sum is 65511, one below the limit.
  if (u64{map_width} < x + kViewCellsX || x + 256 * y + 4096 >= kLastSampledCell || u64{map_height} < y + kViewCellsY) {
    return unported("Stage display terrain sample bounds", kCameraSite);
  }

  OV_TRY(read_layers(image));

  // The domain of the sampled view.
  TerrainDomain d;
  d.map_width = static_cast<u16>(map_width);
  d.map_height = static_cast<u16>(map_height);
  d.origin_x = static_cast<u16>(origin_x);
  d.origin_y = static_cast<u16>(origin_y);
  // Rows are 256 cells apart whatever the map's width: origin (4, 6) gives 4 + 1536 + 4120 = 5660.
  d.corner = static_cast<u16>(x + 256 * y + kCornerOffset);
  d.inner = (x < 224 && y < 230) ? 1 : 0;
  return d;
}

Result<TerrainDomain> scene_terrain_domain(const MemoriaJogo& image) {
  OV_ASSIGN(const u16 w, image.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 h, image.u16(memory_map::kMapHeight));
  OV_ASSIGN(const u16 x, image.u16(memory_map::kOriginX));
  OV_ASSIGN(const u16 y, image.u16(memory_map::kOriginY));
  // Tested here because terrain_domain sets no upper limit on the map's sides; 256 is also the row
  // stride of the cell index.
  if (w > kMaxMapSide || h > kMaxMapSide) return unported("Scene physical map dimensions", kCameraSite);
  return terrain_domain(image, w, h, x, y);
}

Result<TerrainDomain> load_terrain_domain(const MemoriaJogo& image) {
  OV_ASSIGN(const u8 mission, image.u8(memory_map::kMissionNumber));
  OV_ASSIGN(const u16 w, image.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 h, image.u16(memory_map::kMapHeight));
  OV_ASSIGN(const u16 x, image.u16(memory_map::kOriginX));
  OV_ASSIGN(const u16 y, image.u16(memory_map::kOriginY));
  const auto profile =
      std::find_if(kProfiles.begin(), kProfiles.end(), [mission](const Profile& p) { return p.mission == mission; });
  if (profile == kProfiles.end()) return unported("Stage display unsampled load profile", kLoadProfileSite);
  if (w != profile->map_width || h != profile->map_height || x != profile->origin_x || y != profile->origin_y) {
    return unported("Stage display unsampled map/origin", kCameraSite);
  }
  return terrain_domain(image, w, h, x, y);
}

Result<TerrainDomain> terrain_flip_effects(MemoriaJogo& image, const TerrainDomain& domain) {
  // With the counter at 1 on an even tick, the first round clears it and the second does nothing,
  // so the index moves by one. On an odd tick the index moves by two and the counter stays.
  OV_TRY(flip_round(image));
  OV_TRY(flip_round(image));  // the counter is read again
  return domain;
}

Result<TerrainDomain> load_terrain_flip_effects(MemoriaJogo& image) {
  OV_ASSIGN(const TerrainDomain d, load_terrain_domain(image));
  return terrain_flip_effects(image, d);
}

Result<TerrainDomain> restore_terrain_flip_effects(MemoriaJogo& image) {
  OV_ASSIGN(const TerrainDomain d, scene_terrain_domain(image));
  return terrain_flip_effects(image, d);
}

Result<BuildingSet> scene_building_indices(const MemoriaJogo& image) {
  // The scene's view, inside the sampled sprite bounds.
  OV_ASSIGN(const TerrainDomain d, scene_terrain_domain(image));
  if (d.origin_x > 255 || d.origin_y > 255) {
    return unported("Stage display sprite object sample bounds", kSpriteBoundsSite);
  }

  // Shown structures anchored in the sprite rectangle on cells not hidden
  // from the local player.
  OV_ASSIGN(const u32 unit_map, image.u32(memory_map::kUnitMap));
  OV_ASSIGN(const u32 object_map, image.u32(memory_map::kClassMap));
  OV_ASSIGN(const u32 terrain_map, image.u32(memory_map::kTerrainWords));
  OV_ASSIGN(const u32 discovery, image.u32(memory_map::kDiscoveryMaps));
  BuildingSet flags;
  const u32 origin = u32{d.origin_x} + 256u * d.origin_y;
  for (u32 r = 0; r < kSpriteRows; ++r) {
    for (u32 c = 0; c < kSpriteColumns; ++c) {
      // The mask keeps the index within the 65536 cells of a layer. Columns past 255 land in the
      // next row: with x = 231, c = 25 gives column 0 one row down.
      const u32 cell = (origin + 256 * r + c) & 0xFFFFu;
      OV_ASSIGN(const u16 occupant, image.u16(unit_map + 2 * cell));
      if ((occupant & 0x8000u) == 0) continue;
      OV_ASSIGN(const u8 object, image.u8(object_map + cell));
      if (object != kAnchorObjectA && object != kAnchorObjectB) {
        OV_ASSIGN(const u16 tile, image.u16(terrain_map + 2 * cell));
        if (!is_anchor_tile(tile)) continue;
      }
      // Bits 5 to 14 hold the structure index: occupant 0x8060 gives index 3.
      const u32 s = (u32{occupant} >> 5) & 0x3FFu;
      // Ten bits reach 1023 but the slots end at 999, so the index is checked before it selects a
      // record or a flag.
      if (s >= memory_map::kStructureSlots) return unported("Scene structure index beyond pool", kStructurePoolSite);
      OV_ASSIGN(const u32 record, memory_map::structure_record(s));
      OV_ASSIGN(const u8 status, image.get(record, structure::kStatus));
      OV_ASSIGN(const u8 owner, image.get(record, structure::kOwner));
      // Lit for player 0: not 0 keeps a structure of another owner in the list.
      OV_ASSIGN(const u8 shown, image.get(record, structure::kLit.entry<0>()));
      // All three conditions must hold to skip: a structure with status 3, or one of owner 0,
      // stays whatever its lit byte says.
      if (status != kStatusDismantled && owner != 0 && shown == 0) continue;
      OV_ASSIGN(const u8 seen, image.u8(discovery + cell));
      // One anchor cell without the hidden bit is enough; meeting the same structure on further
      // cells sets the same flag again.
      if ((seen & kHiddenBit) == 0) flags.set(s);
    }
  }
  return flags;
}

}  // namespace ov_core::display_configuration
