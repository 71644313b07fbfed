// A small world for the renderer's tests: a sprite catalogue of the real
// bank sizes built in code (terrain blocks, edge masks, glyphs and object
// sprites that tell apart), loaded through the asset checks, and a memory
// image with the globals, maps and tables a frame reads, set for a drawable
// game frame.
#pragma once

#include <map>
#include <memory>

#include "render/render.hpp"
#include "render/render_assets.hpp"
#include "state/memory.hpp"
#include "testkit/cmp_writer.hpp"

namespace ov_test {

// The catalogue: every sprite not set is a 1 x 1 opaque pixel of colour 7.
struct RenderCatalogue {
  std::map<ov_core::u32, CmpEntry> sprites;  // by 1-based ID

  // The catalogue the tests share: raw 32 x 32 blocks at 1 to 1081 (block b
  // filled with colour b & 0xFF, its top-left pixel 0xA0 + b % 8) and 1090
  // to 1345, edge masks at 1081 to 1089 (mask value v covers the side(s) its
  // bits name), glyphs of width 3 + (c % 5) and height 8 ("j": height 10) in
  // every font, and every other sprite an 4 x 4 square of colour ID & 0xFF.
  static RenderCatalogue standard();
  void set(ov_core::u32 id, const CmpSprite& sprite) { sprites[id] = cmp_entry(sprite); }
  // The nine asset spans (six banks, the PIE, the shadow and lighting tables).
  std::array<ov_core::Bytes, 9> spans() const;
  // Loaded through the real checks, with the spans' own digests.
  std::shared_ptr<const ov_core::render_assets::Assets> load() const;
};

// The shadow table of the kit: p -> p / 2; the lighting table: p -> 255 - p.
ov_core::u8 kit_shadow(ov_core::u8 p);
ov_core::u8 kit_light(ov_core::u8 p);

// A renderer over the standard catalogue with a zero surface and the initial
// terrain cache.
ov_core::render::Renderer kit_renderer();
std::shared_ptr<const ov_core::render_assets::Assets> kit_assets();

// Where the kit's image keeps its maps and tables.
inline constexpr ov_core::u32 kKitTerrain = 0x1000000;      // 131,072 bytes
inline constexpr ov_core::u32 kKitCodes = 0x1100000;        // 65,536
inline constexpr ov_core::u32 kKitPhases = 0x1200000;       // 65,536
inline constexpr ov_core::u32 kKitDiscovery = 0x1300000;    // 4 x 65,536
inline constexpr ov_core::u32 kKitVisibility = 0x1400000;   // 4 x 65,536
inline constexpr ov_core::u32 kKitUnits = 0x1500000;        // 800 x 276
inline constexpr ov_core::u32 kKitProjectiles = 0x1600000;  // 100 x 56
inline constexpr ov_core::u32 kKitUnitMap = 0x1700000;      // 131,072
inline constexpr ov_core::u32 kKitThread = 0x1800000;       // thread data; the rand seed at +12
inline constexpr ov_core::u32 kKitGrey = 0x1900000;         // grey table (p -> p ^ 1)

// A game frame (mode 18) of a 25 x 17 view at (10, 20), margin 0, camera
// player 0, every cell discovered and in sight with terrain word 5 and no
// object; divisor 1, frame counter 0, clip 0..799 x 0..543.
ov_core::memory::MemoriaJogo render_image();

// Cell x + 256 y of a map of the kit's image.
void set_terrain(ov_core::memory::MemoriaJogo& image, ov_core::u16 cell, ov_core::u16 word);
void set_object(ov_core::memory::MemoriaJogo& image, ov_core::u16 cell, ov_core::u8 code, ov_core::u8 phase);
void set_fog(ov_core::memory::MemoriaJogo& image, ov_core::u16 cell, ov_core::u8 discovery, ov_core::u8 visibility,
             ov_core::u32 player = 0);

// The observations named `name`, in order.
std::vector<ov_core::render::Observation> named(const std::vector<ov_core::render::Observation>& all,
                                                std::string_view name);
std::string name_of(const ov_core::render::Observation& o);

}  // namespace ov_test
