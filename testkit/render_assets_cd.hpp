// The synthetic CD's pictures and sprites: the six sprite banks of the
// renderer with the exact sprite counts of the game's catalogue, the shadow
// and lighting tables start-up derives from the palette, the front end's two
// banks and five background pictures, and the manifest of their digests.
// Everything is drawn in code so that a person can tell the sprites apart in
// a picture: numbered boxes, numbered 32 x 32 terrain blocks, the fog edge
// sprites, and font glyphs of distinct widths.
#pragma once

#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "render/render_assets.hpp"
#include "testkit/cmp_writer.hpp"
#include "util/bytes.hpp"

namespace ov_test {

struct SyntheticCd;

// The front end's background pictures, as the host's files name them.
inline constexpr const char* kBackgroundFiles[] = {"TITRE.PIE", "CREDITS.PIE", "PAGEMIS.PIE", "PAGEMIS2.PIE",
                                                   "ECRANFIN.LZS"};

struct RenderAssetSet {
  std::array<Bytes, ov_core::render_assets::kAssetCount> assets;  // asset0.bin .. asset8.bin
  Bytes menu_cmp;                                                 // MENU.CMP, 40 sprites
  Bytes invente_cmp;                                              // INVENTE.CMP, 72 sprites
  std::array<Bytes, std::size(kBackgroundFiles)> backgrounds;     // in kBackgroundFiles order

  std::array<ov_core::ByteView, ov_core::render_assets::kAssetCount> spans() const;
  ov_core::render_assets::AssetDigests digests() const;
  std::string manifest() const;  // manifests/render-assets.json
};

// The set for the synthetic CD (its PLATGAME.PIE is asset 6; the tables are
// the ones its start-up writes).
RenderAssetSet synthetic_render_assets(const SyntheticCd& cd);
RenderAssetSet synthetic_render_assets();

// Bank b (0-based) of the catalogue.
Bytes synthetic_bank(std::size_t bank);
// Bank b with the sprites of `replaced` (by sprite ID) in place of its own.
Bytes synthetic_bank(std::size_t bank, const std::map<ov_core::u32, CmpSprite>& replaced);
// The front end's banks.
Bytes synthetic_menu_bank();
Bytes synthetic_invente_bank();

// The nearest colour of the synthetic palette outside the animated entries.
u8 synthetic_colour(u8 r, u8 g, u8 b);
// A numbered box: the digits of `number` (and an optional letter before
// them) on a background colour, outlined in the player colour ramp.
CmpSprite numbered_sprite(ov_core::u32 number, u8 background, char prefix = 0);
// The colour of the numbers the numbered sprites show.
u8 label_ink();
// A sprite `width` x `height`, transparent but for a button over the box
// from (left, top) to (right, bottom), both included: `number` in the middle
// of a numbered sprite's background, outlined as a numbered sprite is.
CmpSprite button_sprite(ov_core::u32 number, u8 background, u16 width, u16 height, int left, int top, int right,
                        int bottom);
// The background colour of the numbered sprites of bank b (0-based).
u8 numbered_background(std::size_t bank);
// The colour bytes of terrain block `id` (32 x 32, its number in a corner).
Bytes terrain_block(ov_core::u32 id);

// A PIE picture of these pixels (width x height) with the synthetic palette.
Bytes pie_picture(std::span<const u8> pixels, u16 width, u16 height);
// An LZSS picture: the envelope ("LZSS", header, "FORM", length) around the
// compressed 800 x 600 pixels.
Bytes lzss_picture(std::span<const u8> pixels);
// The compressed stream alone (4,096-byte ring, 4,078 spaces preset).
Bytes lzss_compress(std::span<const u8> data);
// A background: a framed 800 x 600 picture with its title in large letters.
Bytes background_pixels(std::string_view title, u8 background);
// The gameplay background of PLATGAME.PIE: the map area above a stone panel
// with a framed well for the minimap (at 660, 460) and the icon slots.
Bytes gameplay_background_pixels();

// The seed files of "cmp_bank_fuzz", "pie_fuzz" and "lzss_fuzz": name → bytes.
std::map<std::string, Bytes> render_fuzz_seeds(const std::string& target);

}  // namespace ov_test
