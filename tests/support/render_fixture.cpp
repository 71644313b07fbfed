/*
 * Builds a synthetic sprite catalogue and a matching memory image for renderer tests.
 * RenderCatalogue::spans() turns the sprite map into nine byte blocks, and load() hashes those
 * same bytes and hands both to Assets::load. kit_assets() keeps one loaded result, from which
 * kit_renderer() makes a new renderer on each call. render_image() stands apart: it lays out
 * memory blocks, then writes the globals that point at them, and the set_ functions change single
 * cells afterwards. Failures are thrown as std::runtime_error.
 */
#include "support/render_fixture.hpp"

#include <cstring>
#include <stdexcept>

#include "render/render_text.hpp"
#include "state/memory_map.hpp"

namespace ov_test {

using namespace ov_core;
namespace mm = memory_map;

namespace {

// Sprites per bank. IDs run on from bank to bank, so bank 0 holds 1 to 1345 and bank 1 starts at
// 1346; the blocks and edge masks of standard() all fall in bank 0.
constexpr std::array<u16, 6> kBankSizes = {1345, 2848, 915, 1920, 611, 4517};

CmpEntry square(u16 side, u8 colour) {
  CmpSprite s = CmpSprite::blank(side, side);
  s.fill(0, 0, side, side, colour);
  return cmp_entry(s);
}

// The odd first pixel shows where a block begins. ID 300 fills with 44 and starts with 0xA4; IDs
// 256 apart give identical blocks, so a test should not tell 5 from 261 by pixels.
CmpEntry raw_block(u32 id) {
  Bytes colour(1024, static_cast<u8>(id & 0xFF));
  colour[0] = static_cast<u8>(0xA0 + id % 8);
  return CmpEntry{32, 32, raw_block_payload(colour)};
}

// Mask value v: bit 1 south (bottom rows), 2 east, 4 north, 8 west; each side
// a band 8 pixels deep in colour 0xE0 + v.
CmpEntry edge(u32 v) {
  // The bands overlap in the corners, which is harmless because they share one colour: v = 3 draws
  // south and east in 0xE3.
  CmpSprite s = CmpSprite::blank(32, 32);
  const auto c = static_cast<u8>(0xE0 + v);
  if ((v & 1) != 0) s.fill(0, 24, 32, 8, c);
  if ((v & 2) != 0) s.fill(24, 0, 8, 32, c);
  if ((v & 4) != 0) s.fill(0, 0, 32, 8, c);
  if ((v & 8) != 0) s.fill(0, 0, 8, 32, c);
  return cmp_entry(s);
}

}  // namespace

u8 kit_shadow(u8 p) { return static_cast<u8>(p / 2); }
u8 kit_light(u8 p) { return static_cast<u8>(255 - p); }

RenderCatalogue RenderCatalogue::standard() {
  RenderCatalogue c;
  for (u32 id = 1; id <= 1080; ++id) c.sprites[id] = raw_block(id);
  // Edge masks by mask value (1081 doubles as the undiscovered block: raw).
  static constexpr u32 kEdgeIds[16] = {0, 1085, 1084, 1088, 1083, 0, 1087, 0, 1082, 1089, 0, 0, 1086, 0, 0, 0};
  c.sprites[1081] = raw_block(1081);
  // Zero entries are skipped: opposite sides, or three sides and more, have no mask of their own.
  // No value maps to 1081, so the raw block set above survives.
  for (u32 v = 1; v < 16; ++v) {
    if (kEdgeIds[v] != 0) c.sprites[kEdgeIds[v]] = edge(v);
  }
  for (u32 id = 1090; id <= 1345; ++id) c.sprites[id] = raw_block(id);
  // Glyphs: width 3 + c % 5, height 8, "j" 10, a solid box in the font's colour.
  for (u32 font = 1; font <= 6; ++font) {
    for (u32 ch = 32; ch < 256; ++ch) {
      const auto w = static_cast<u16>(3 + ch % 5);
      const auto h = static_cast<u16>(ch == 'j' ? 10 : 8);
      CmpSprite s = CmpSprite::blank(w, h);
      // Row 0 and the last column stay unfilled, which keeps a gap between neighbouring glyphs.
      // "A" (65) in font 1 is 3 x 8 with a 2 x 7 box of colour 0x11.
      s.fill(0, 1, static_cast<u16>(w - 1), static_cast<u16>(h - 1), static_cast<u8>(0x10 * font + ch % 16));
      c.sprites[render_text::glyph(font, static_cast<u8>(ch))] = cmp_entry(s);
    }
  }
  return c;
}

std::array<Bytes, 9> RenderCatalogue::spans() const {
  std::array<Bytes, 9> out;
  u32 id = 1;
  for (std::size_t b = 0; b < 6; ++b) {
    std::vector<CmpEntry> entries;
    entries.reserve(kBankSizes[b]);
    // id is not reset between banks; that is what keeps the map's 1-based IDs in step with the
    // bank positions.
    for (u32 k = 0; k < kBankSizes[b]; ++k, ++id) {
      const auto it = sprites.find(id);
      entries.push_back(it != sprites.end() ? it->second : square(4, static_cast<u8>(id & 0xFF)));
    }
    out[b] = cmp_bank(entries);
  }
  // The PIE palette picture: a grey ramp with distinct blues.
  Bytes pie = {'P', 'i', 'e', 0x20, 0x03, 0x58, 0x02, 0x00, 0x01};
  // Each component is masked to 0..63; entry 10, for example, becomes 2, 6, 2.
  for (u32 i = 0; i < 256; ++i) {
    pie.push_back(static_cast<u8>((i >> 2) & 63));
    pie.push_back(static_cast<u8>((i * 7) & 63));
    pie.push_back(static_cast<u8>((i * 13) & 63));
  }
  pie.push_back(0);
  out[6] = pie;
  out[7].resize(256);
  out[8].resize(256);
  for (u32 p = 0; p < 256; ++p) {
    out[7][p] = kit_shadow(static_cast<u8>(p));
    out[8][p] = kit_light(static_cast<u8>(p));
  }
  return out;
}

// The digests come from the very bytes being loaded, so a test may change sprites without updating
// a stored hash. The views point into `all`, which has to stay alive until Assets::load returns.
std::shared_ptr<const render_assets::Assets> RenderCatalogue::load() const {
  const std::array<Bytes, 9> all = spans();
  render_assets::AssetDigests digests;
  std::array<ByteView, 9> views;
  for (std::size_t i = 0; i < 9; ++i) {
    views[i] = all[i];
    digests.assets[i] = render_assets::sha256(all[i]);
  }
  auto assets = render_assets::Assets::load(views, digests);
  if (!assets) throw std::runtime_error("kit assets: " + assets.error().debug());
  return *assets;
}

std::shared_ptr<const render_assets::Assets> kit_assets() {
  // Loaded on the first call and shared from then on; if load() throws, the next call tries again.
  static const std::shared_ptr<const render_assets::Assets> assets = RenderCatalogue::standard().load();
  return assets;
}

render::Renderer kit_renderer() {
  auto assets = kit_assets();
  // A new cache and surface for each renderer keep one test's drawing out of another's.
  auto cache = assets->initial_cache();
  if (!cache) throw std::runtime_error("kit cache: " + cache.error().debug());
  auto r = render::Renderer::create(assets, Bytes(render::kSurfaceSize, 0), std::move(*cache));
  if (!r) throw std::runtime_error("kit renderer: " + r.error().debug());
  return std::move(*r);
}

memory::MemoriaJogo render_image() {
  std::vector<std::pair<u32, Bytes>> blocks;
  // One zeroed block spans the range of the globals, so whatever is not written below reads as 0.
  blocks.emplace_back(0x490000, Bytes(0x530000 - 0x490000, 0));
  blocks.emplace_back(kKitTerrain, Bytes(131072, 0));
  blocks.emplace_back(kKitCodes, Bytes(65536, 0));
  blocks.emplace_back(kKitPhases, Bytes(65536, 0));
  blocks.emplace_back(kKitDiscovery, Bytes(4 * 65536, 0));
  blocks.emplace_back(kKitVisibility, Bytes(4 * 65536, 0));
  blocks.emplace_back(kKitUnits, Bytes(800 * 276, 0));
  blocks.emplace_back(kKitProjectiles, Bytes(100 * 56, 0));
  blocks.emplace_back(kKitUnitMap, Bytes(131072, 0));
  blocks.emplace_back(kKitThread, Bytes(64, 0));
  Bytes grey(256);
  for (u32 p = 0; p < 256; ++p) grey[p] = static_cast<u8>(p ^ 1);
  blocks.emplace_back(kKitGrey, grey);
  auto image = memory::MemoriaJogo::from_blocks(std::move(blocks));
  if (!image) throw std::runtime_error("kit image");
  memory::MemoriaJogo m = std::move(*image);
  auto ok = [](Status s) {
    if (!s) throw std::runtime_error("kit image write");
  };
  ok(m.set_u8(mm::kGameMode, 18));
  ok(m.set_u8(mm::kDivisor, 1));
  ok(m.set_u16(mm::kScreenWidth, 800));
  ok(m.set_u16(mm::kScreenHeight, 600));
  ok(m.set_u32(mm::kSurfaceWidth, 800));
  ok(m.set_u16(mm::kOriginX, 10));
  ok(m.set_u16(mm::kOriginY, 20));
  ok(m.set_u16(mm::kViewWidth, 25));
  ok(m.set_u16(mm::kViewHeight, 17));
  ok(m.set_u16(mm::kClipLeft, 0));
  ok(m.set_u16(mm::kClipTop, 0));
  ok(m.set_u16(mm::kClipRight, 799));
  // 17 rows of 32 pixels make 544 lines, so the last is 543; 25 columns fill the 800 pixels
  // across.
  ok(m.set_u16(mm::kClipBottom, 543));
  ok(m.set_u32(mm::kTerrainWords, kKitTerrain));
  ok(m.set_u32(mm::kClassMap, kKitCodes));
  ok(m.set_u32(mm::kObjectMap, kKitPhases));
  for (u32 p = 0; p < 4; ++p) {
    ok(m.set_u32(mm::kDiscoveryMaps + 4 * p, kKitDiscovery + 65536 * p));
    ok(m.set_u32(mm::kLightMaps + 4 * p, kKitVisibility + 65536 * p));
  }
  ok(m.set_u32(mm::kUnitTablePtr, kKitUnits));
  ok(m.set_u32(mm::kProjectileTable, kKitProjectiles));
  ok(m.set_u32(mm::kUnitMap, kKitUnitMap));
  ok(m.set_u32(mm::kThreadGetter, mm::kThreadGetterValue));
  ok(m.set_u32(mm::kThreadDataPointer, kKitThread));
  ok(m.set_u32(mm::kGreyTable, kKitGrey));
  for (u32 cell = 0; cell < 65536; ++cell) ok(m.set_u16(kKitTerrain + 2 * cell, 5));
  // A reversed table, unlike an identity one, makes a skipped lookup visible.
  for (u32 i = 0; i < 256; ++i) ok(m.set_u8(mm::kPermutation + i, static_cast<u8>(255 - i)));
  return m;
}

void set_terrain(memory::MemoriaJogo& image, u16 cell, u16 word) {
  // Two bytes per cell: cell (10, 20) is 10 + 256 * 20 = 5130, at byte offset 10260.
  if (!image.set_u16(kKitTerrain + 2u * cell, word)) throw std::runtime_error("set_terrain");
}

void set_object(memory::MemoriaJogo& image, u16 cell, u8 code, u8 phase) {
  if (!image.set_u8(kKitCodes + cell, code) || !image.set_u8(kKitPhases + cell, phase))
    throw std::runtime_error("set_object");
}

// The image has maps for players 0 to 3, each 65536 bytes after the one before.
void set_fog(memory::MemoriaJogo& image, u16 cell, u8 discovery, u8 visibility, u32 player) {
  if (!image.set_u8(kKitDiscovery + 65536 * player + cell, discovery) ||
      !image.set_u8(kKitVisibility + 65536 * player + cell, visibility))
    throw std::runtime_error("set_fog");
}

// Reads the name up to its first NUL, so the array must contain one.
std::string name_of(const render::Observation& o) { return std::string(o.name.data()); }

std::vector<render::Observation> named(const std::vector<render::Observation>& all, std::string_view name) {
  std::vector<render::Observation> out;
  for (const auto& o : all) {
    if (name_of(o) == name) out.push_back(o);
  }
  return out;
}

}  // namespace ov_test
