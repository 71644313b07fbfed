// The renderer's assets: the sprite catalogue of the game's six CMP banks,
// the palette of the gameplay PIE picture and the shadow and lighting remap
// tables. Each file is checked against the SHA-256 digest that the
// application's asset manifest lists for it before anything is decoded. The
// assets are immutable once loaded and shared by every copy of a renderer.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "render/render_error.hpp"
#include "render/sprite_bank.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/expected.hpp"
#include "util/sha256.hpp"

namespace ov_core::render_assets {

using sprite_bank::Sprite;

// --- The catalogue ---------------------------------------------------------------
inline constexpr std::size_t kBankCount = 6;
// Sprites of banks 1 to 6; sprite IDs run 1-based across them in bank order.
inline constexpr std::array<u16, kBankCount> kBankSprites = {1345, 2848, 915, 1920, 611, 4517};
inline constexpr u32 kCatalogueSize = 12156;
// The first sprite ID of bank b (0-based b).
constexpr u32 first_id(std::size_t bank) noexcept {
  u32 id = 1;
  for (std::size_t b = 0; b < bank; ++b) id += kBankSprites[b];
  return id;
}

// --- The nine asset files ---------------------------------------------------------
// In load order: banks 1 to 6, the gameplay PIE, the shadow table, the
// lighting table. In the data folder they are asset0.bin to asset8.bin.
inline constexpr std::size_t kAssetCount = 9;
inline constexpr std::size_t kPieAsset = 6;
inline constexpr std::size_t kShadowAsset = 7;
inline constexpr std::size_t kLightingAsset = 8;
// "asset0.bin" .. "asset8.bin".
std::string asset_file_name(std::size_t index);
// The front end's two banks, as the data folder names them.
inline constexpr std::string_view kMenuBankFile = "MENU.CMP";
inline constexpr std::string_view kInventeBankFile = "INVENTE.CMP";

// --- Digests ----------------------------------------------------------------------
// The digests of the legacy files the renderer and the front end accept.
// They come from the application's manifest (manifests/render-assets.json),
// never from the program: the player's CD and the synthetic CD each have
// their own.
struct AssetDigests {
  std::array<sha256::Digest, kAssetCount> assets{};
  sha256::Digest menu_bank{};
  sha256::Digest invente_bank{};
  friend bool operator==(const AssetDigests&, const AssetDigests&) = default;
};

// The manifest: a JSON object with "schema" "ostvar/render-assets/1" and each
// digest as 64 lower-case hexadecimal digits under "asset0_sha256" ..
// "asset8_sha256", "menu_cmp_sha256" and "invente_cmp_sha256". Nothing else
// is accepted.
inline constexpr std::string_view kManifestSchema = "ostvar/render-assets/1";
inline constexpr std::string_view kManifestPath = "manifests/render-assets.json";
// What is wrong with a manifest, for the user.
struct ManifestError {
  std::string detail;
  friend bool operator==(const ManifestError&, const ManifestError&) = default;
};
Expected<AssetDigests, ManifestError> parse_manifest(std::string_view json);
std::string manifest_json(const AssetDigests& digests);

// The published SHA-256 digest of a byte span.
inline sha256::Digest sha256(ByteView bytes) { return sha256::digest(bytes); }

// --- The terrain cache --------------------------------------------------------------
// 256 slots of raw 32 x 32 terrain blocks with their keys; the renderer
// holds it, the terrain drawer fills it.
inline constexpr std::size_t kCacheSlots = 256;
inline constexpr std::size_t kCacheKeyBytes = 4 * kCacheSlots;              // 1,024
inline constexpr std::size_t kBlockBytes = 1056;                            // 32 rows of 0xE0 and 32 colours
inline constexpr std::size_t kCacheBlockBytes = kBlockBytes * kCacheSlots;  // 270,336
// The sprites that seed the slots: IDs 1090 to 1345.
inline constexpr u32 kFirstCachedBlock = 1090;
inline constexpr u32 kLastCachedBlock = 1345;

struct TerrainCache {
  Bytes keys;      // kCacheKeyBytes
  Bytes blocks;    // kCacheBlockBytes
  u16 cursor = 0;  // the next slot, 0..255
  friend bool operator==(const TerrainCache&, const TerrainCache&) = default;
};

// --- The assets ---------------------------------------------------------------------
using Palette = std::array<u8, 768>;  // 256 RGB triples, 8-bit components
using Table = std::array<u8, 256>;

class Assets {
 public:
  // Loads the nine spans (banks 1 to 6, PIE, shadow table, lighting table):
  // count, digests, banks in order, palette, tables. Fails with Invalid and
  // one of the texts "expected six CMP banks, PIE, shadow and lighting
  // tables", "original asset SHA-256 mismatch", the CMP texts, "PIE palette",
  // "shadow table", "lighting table".
  static render::Result<std::shared_ptr<const Assets>> load(std::span<const ByteView> spans,
                                                            const AssetDigests& digests);
  // CD-data mode: the seven file spans (banks and PIE) with the shadow and
  // lighting tables of the image (the 256 bytes at the addresses held in
  // memory_map::kShadeTable and kLightingTable), through the same checks.
  static render::Result<std::shared_ptr<const Assets>> load_cd(std::span<const ByteView> files,
                                                               const memory::MemoriaJogo& image,
                                                               const AssetDigests& digests);

  // The sprite of a 1-based catalogue ID; Invalid "sprite ID outside
  // original catalog" for 0 or beyond the catalogue.
  render::Result<const Sprite*> sprite(u32 id) const;
  // The same without an error: nullptr for 0 or beyond the catalogue.
  const Sprite* find(u32 id) const noexcept { return id == 0 ? nullptr : sprites_.at(id - 1); }
  u32 sprite_count() const noexcept { return static_cast<u32>(sprites_.size()); }
  const sprite_bank::Sprites& sprites() const noexcept { return sprites_; }

  const Palette& palette() const noexcept { return palette_; }
  const Table& shadow() const noexcept { return shadow_; }
  const Table& lighting() const noexcept { return lighting_; }
  // The digests the assets were checked against; the front-end banks and the
  // gameplay background are checked against the same manifest.
  const AssetDigests& digests() const noexcept { return digests_; }

  // The terrain cache a renderer starts with: sprites 1090 to 1345, each a
  // raw 32 x 32 block of 1,056 bytes, in ID order; keys zero; cursor 0.
  // Invalid "sprite ID outside original catalog" or "cached bank block
  // outside the 32x32 raw domain".
  render::Result<TerrainCache> initial_cache() const;

  Assets(Assets&&) noexcept = default;
  Assets& operator=(Assets&&) noexcept = default;
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;

 private:
  Assets() = default;

  sprite_bank::Sprites sprites_;
  Palette palette_{};
  Table shadow_{};
  Table lighting_{};
  AssetDigests digests_{};
};

}  // namespace ov_core::render_assets
