/*
 * Turns raw asset bytes into the immutable Assets that drawing reads from, and reads and writes
 * the JSON manifest of their digests. parse_manifest yields the AssetDigests; load takes them with
 * nine spans, compares every span before it decodes one, then fills sprites, palette and tables.
 * load_cd is the second way in: it fetches the two remap tables from the game image and hands the
 * completed set of spans to load. initial_cache cuts the starting terrain cache out of the loaded
 * sprites.
 */
#include "render/render_assets.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "state/memory_map.hpp"
#include "util/flat_json.hpp"

namespace ov_core::render_assets {

namespace {

// --- PIE palette header ------------------------------------------------------------
constexpr std::size_t kPieColourCount = 7;
constexpr std::size_t kPiePalette = 9;
constexpr std::size_t kPieHeaderEnd = kPiePalette + 768;  // 777
constexpr u16 kPieColours = 256;

constexpr std::size_t kTableSize = 256;
constexpr u16 kBlockSide = 32;

std::string digest_field(std::size_t asset) { return "asset" + std::to_string(asset) + "_sha256"; }
constexpr std::string_view kMenuField = "menu_cmp_sha256";
constexpr std::string_view kInventeField = "invente_cmp_sha256";

Unexpected<ManifestError> bad(std::string detail) {
  return Unexpected<ManifestError>(ManifestError{std::move(detail)});
}

}  // namespace

std::string asset_file_name(std::size_t index) { return "asset" + std::to_string(index) + ".bin"; }

// Stops at the first fault, in this order: JSON syntax, schema, unknown field names, then each
// digest. The digests are filled in only after the names have passed.
Expected<AssetDigests, ManifestError> parse_manifest(std::string_view json) {
  auto fields = flat_json::parse(json);
  if (!fields) return bad(std::move(fields).error());
  const auto field = [&](std::string_view name) -> std::optional<std::string_view> {
    const auto it = fields->find(name);
    if (it == fields->end()) return std::nullopt;
    return it->second;
  };
  // A missing schema gives nullopt, which compares unequal to the text, so absence and a wrong
  // value end in the same error.
  if (field("schema") != kManifestSchema) return bad("schema is not " + std::string(kManifestSchema));
  // Every field by its name: one the manifest does not know, or one it lacks,
  // is named.
  std::vector<std::string> known = {"schema", std::string(kMenuField), std::string(kInventeField)};
  for (std::size_t i = 0; i < kAssetCount; ++i) known.push_back(digest_field(i));
  if (auto unknown = flat_json::unknown_field(*fields, known, "a render assets manifest")) return bad(*unknown);
  AssetDigests out;
  // Returns nullopt on success and the error text on failure; the target digest is written only on
  // success.
  const auto take = [&](std::string_view name, sha256::Digest& into) -> std::optional<std::string> {
    auto digest = flat_json::digest_field(*fields, name);
    if (!digest) return std::move(digest).error();
    into = *digest;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < kAssetCount; ++i) {
    if (auto wrong = take(digest_field(i), out.assets[i])) return bad(*wrong);
  }
  if (auto wrong = take(kMenuField, out.menu_bank)) return bad(*wrong);
  if (auto wrong = take(kInventeField, out.invente_bank)) return bad(*wrong);
  return out;
}

// Builds its keys from the same helpers as parse_manifest, so a renamed field changes in both. The
// last entry is written apart because JSON allows no comma after it.
std::string manifest_json(const AssetDigests& digests) {
  std::string out = "{\n  \"schema\": \"" + std::string(kManifestSchema) + "\",\n";
  for (std::size_t i = 0; i < kAssetCount; ++i) {
    out += "  \"" + digest_field(i) + "\": \"" + sha256::hex(digests.assets[i]) + "\",\n";
  }
  out += "  \"" + std::string(kMenuField) + "\": \"" + sha256::hex(digests.menu_bank) + "\",\n";
  out += "  \"" + std::string(kInventeField) + "\": \"" + sha256::hex(digests.invente_bank) + "\"\n}\n";
  return out;
}

render::Result<std::shared_ptr<const Assets>> Assets::load(std::span<const ByteView> spans,
                                                           const AssetDigests& digests) {
  if (spans.size() != kAssetCount) return render::invalid("expected six CMP banks, PIE, shadow and lighting tables");
  // Every file is the one the manifest names before anything is decoded.
  for (std::size_t i = 0; i < kAssetCount; ++i) {
    if (sha256(spans[i]) != digests.assets[i]) {
      return render::invalid(asset_file_name(i) + ": original asset SHA-256 mismatch");
    }
  }

  Assets assets;
  assets.digests_ = digests;
  assets.sprites_.reserve(spans.first(kBankCount));
  // Sprite IDs follow from position, so the banks must be appended in this order: bank 0 gives IDs
  // 1 to 1345 and bank 1 starts at 1346.
  for (std::size_t b = 0; b < kBankCount; ++b) {
    OV_TRY(assets.sprites_.append_bank(spans[b], sprite_bank::Rules{kBankSprites[b], true}, sprite_bank::kGameTexts));
  }

  const ByteView pie = spans[kPieAsset];
  // At least 777 bytes are required. The size test comes first so that the short-circuit keeps the
  // later reads inside the span.
  if (pie.size() <= kPieHeaderEnd - 1 || pie[0] != 'P' || pie[1] != 'i' || pie[2] != 'e' ||
      le::u16_at(pie.data() + kPieColourCount) != kPieColours) {
    return render::invalid("PIE palette");
  }
  for (std::size_t j = 0; j < assets.palette_.size(); ++j) {
    // Scales 6-bit components to 8 bits: 63 becomes 252. The cast keeps the low byte, so 64 would
    // wrap to 0.
    assets.palette_[j] = static_cast<u8>(pie[kPiePalette + j] * 4);
  }

  if (spans[kShadowAsset].size() != kTableSize) return render::invalid("shadow table");
  if (spans[kLightingAsset].size() != kTableSize) return render::invalid("lighting table");
  std::copy_n(spans[kShadowAsset].begin(), kTableSize, assets.shadow_.begin());
  std::copy_n(spans[kLightingAsset].begin(), kTableSize, assets.lighting_.begin());
  return std::shared_ptr<const Assets>(new Assets(std::move(assets)));
}

render::Result<std::shared_ptr<const Assets>> Assets::load_cd(std::span<const ByteView> files,
                                                              const memory::MemoriaJogo& image,
                                                              const AssetDigests& digests) {
  // The index of the shadow table doubles as the number of files before it: indices 0 to 6 are the
  // banks and the PIE.
  if (files.size() != kShadowAsset) return render::invalid("expected six CMP banks, PIE, shadow and lighting tables");
  // The image holds the table's address, not the table, hence two reads. The Bytes own the data
  // that the spans point to and must live until load returns; load copies both tables.
  OV_ASSIGN(const u32 shadow_at, image.u32(memory_map::kShadeTable));
  OV_ASSIGN(const Bytes shadow, image.read_copy(shadow_at, kTableSize));
  OV_ASSIGN(const u32 lighting_at, image.u32(memory_map::kLightingTable));
  OV_ASSIGN(const Bytes lighting, image.read_copy(lighting_at, kTableSize));
  std::array<ByteView, kAssetCount> spans{};
  std::copy(files.begin(), files.end(), spans.begin());
  spans[kShadowAsset] = shadow;
  spans[kLightingAsset] = lighting;
  return load(spans, digests);
}

render::Result<const Sprite*> Assets::sprite(u32 id) const {
  const Sprite* s = find(id);
  if (s == nullptr) return render::invalid("sprite ID outside original catalog");
  return s;
}

render::Result<TerrainCache> Assets::initial_cache() const {
  // With at least 1345 sprites, each find in the loop below yields a sprite, so its result is
  // dereferenced without a null test.
  if (sprite_count() < kLastCachedBlock) return render::invalid("sprite ID outside original catalog");
  TerrainCache cache;
  cache.keys.assign(kCacheKeyBytes, 0);
  cache.blocks.reserve(kCacheBlockBytes);
  // The range holds 1345 - 1090 + 1 = 256 sprites, one for each slot. Sprite 1091 therefore lands
  // in slot 1, at byte 1056 of blocks.
  for (u32 id = kFirstCachedBlock; id <= kLastCachedBlock; ++id) {
    const Sprite& s = *find(id);
    if (s.width != kBlockSide || s.height != kBlockSide || s.raw.size() != kBlockBytes) {
      return render::invalid("cached bank block outside the 32x32 raw domain");
    }
    cache.blocks.insert(cache.blocks.end(), s.raw.begin(), s.raw.end());
  }
  cache.cursor = 0;
  return cache;
}

}  // namespace ov_core::render_assets
