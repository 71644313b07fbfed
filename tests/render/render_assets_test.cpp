// The renderer's assets load from nine spans checked against the manifest's
// digests, and give sprites by catalogue ID, the palette, the remap tables
// and the initial terrain cache.
#include <gtest/gtest.h>

#include "mission/mission_boot.hpp"
#include "render/render_assets.hpp"
#include "state/memory_map.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/synthetic_cd.hpp"

namespace render_assets_test {

namespace {

namespace ra = ov_core::render_assets;
using ov_core::Bytes;
using ov_core::ByteView;
using ov_core::u32;
using ov_core::u8;
using ov_test::RenderAssetSet;

// Built on first use and shared by the tests of this file. It is handed out as const, so a test
// that needs other bytes changes a copy.
const ov_test::SyntheticCd& cd() {
  static const ov_test::SyntheticCd c = ov_test::synthetic_cd();
  return c;
}

// Built from the same disc as cd(), which the CD data test relies on: the tables computed from
// that disc must match this set's digests.
const RenderAssetSet& synthetic() {
  static const RenderAssetSet set = ov_test::synthetic_render_assets(cd());
  return set;
}

// The set's spans loaded against the set's own digests.
ov_core::render::Result<std::shared_ptr<const ra::Assets>> load(const RenderAssetSet& set) {
  const auto spans = set.spans();
  // The digests are taken from the set as it stands, so a test that has changed a file still
  // passes the digest check and reaches the format checks. To provoke a digest mismatch, pass the
  // digests of the unchanged set instead.
  return ra::Assets::load(spans, set.digests());
}

// An empty string means that the set loaded.
std::string refusal(const RenderAssetSet& set) {
  const auto r = load(set);
  return r ? std::string() : std::string(r.error().text());
}

TEST(RenderAssets, TheSyntheticCatalogueHasTheGamesBankSizes) {
  const auto assets = load(synthetic());
  ASSERT_TRUE(assets) << assets.error().debug();
  EXPECT_EQ((*assets)->sprite_count(), 12156u);
  // IDs run across the banks in order: each bank's first sprite is where the table puts it.
  const u32 firsts[] = {1, 1346, 4194, 5109, 7029, 7640};
  for (std::size_t b = 0; b < ra::kBankCount; ++b) EXPECT_EQ(ra::first_id(b), firsts[b]);
  // The index one past the last bank gives the end of the ID range, 12156 + 1, so a bank's size is
  // the difference of two neighbours: bank 1 holds 1346 - 1 = 1345 sprites.
  EXPECT_EQ(ra::first_id(ra::kBankCount), 12157u);

  const ra::Sprite* block = (*assets)->find(1090);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->width, 32);
  EXPECT_EQ(block->raw.size(), ra::kBlockBytes);
  // Font glyphs: one per byte, widths of their own; fonts of a pair measure alike.
  const auto glyph = [&](u32 font, u8 c) { return (*assets)->find(9173 + 224 * (font - 1) + c - 32u); };
  EXPECT_LT(glyph(1, 'i')->width, glyph(1, 'm')->width);
  EXPECT_EQ(glyph(3, 'w')->width, glyph(4, 'w')->width);
  EXPECT_GT(glyph(5, 'j')->height, glyph(1, 'j')->height);
  EXPECT_NE(glyph(6, 255), nullptr) << "byte 255 of font 6 is sprite 10516";
}

TEST(RenderAssets, SpritesByIdAndTheirRefusal) {
  const auto assets = load(synthetic());
  ASSERT_TRUE(assets);
  const ra::Assets& a = **assets;
  // IDs start at 1, so 0 is refused like the first ID past the end. The largest 32-bit value
  // catches arithmetic on the ID that would wrap back into range.
  for (const u32 id : {0u, 12157u, 0xFFFFFFFFu}) {
    const auto s = a.sprite(id);
    ASSERT_FALSE(s) << id;
    EXPECT_EQ(s.error().debug(), "Invalid(\"sprite ID outside original catalog\")");
    // The two lookups share one range but fail differently: sprite() returns an error, find() a
    // null pointer.
    EXPECT_EQ(a.find(id), nullptr);
  }
  ASSERT_TRUE(a.sprite(1));
  ASSERT_TRUE(a.sprite(12156));
  // This compares addresses: both lookups lead to the same stored sprite, not to copies.
  EXPECT_EQ(*a.sprite(12156), a.find(12156));
}

TEST(RenderAssets, PaletteAndTables) {
  const auto assets = load(synthetic());
  ASSERT_TRUE(assets);
  const Bytes& pie = synthetic().assets[ra::kPieAsset];
  // The palette starts at byte 9 of the PIE and its components are scaled by 4, from six bits to
  // eight.
  for (std::size_t j = 0; j < 768; ++j) ASSERT_EQ((*assets)->palette()[j], static_cast<u8>(pie[9 + j] * 4)) << j;
  EXPECT_EQ((*assets)->palette()[3 * 16], 252) << "the 6-bit component 63 becomes 252";
  EXPECT_TRUE(
      std::equal((*assets)->shadow().begin(), (*assets)->shadow().end(), synthetic().assets[ra::kShadowAsset].begin()));
  EXPECT_TRUE(std::equal((*assets)->lighting().begin(), (*assets)->lighting().end(),
                         synthetic().assets[ra::kLightingAsset].begin()));
}

TEST(RenderAssets, EveryFileIsCheckedAgainstTheManifestBeforeDecoding) {
  const auto spans = synthetic().spans();
  const ra::AssetDigests digests = synthetic().digests();
  // The number of spans is checked as well: eight of the nine give the error that lists what is
  // expected.
  EXPECT_EQ(ra::Assets::load(std::span(spans).first(8), digests).error().text(),
            "expected six CMP banks, PIE, shadow and lighting tables");
  for (std::size_t i = 0; i < ra::kAssetCount; ++i) {
    RenderAssetSet changed;
    changed.assets = synthetic().assets;
    // One bit of the last byte is enough, which shows that the digest covers a file to its end.
    // The digests stay those of the unchanged set, and the error names the file that differs.
    changed.assets[i].back() ^= 1;
    const auto c = changed.spans();
    EXPECT_EQ(ra::Assets::load(c, digests).error().text(), ra::asset_file_name(i) + ": original asset SHA-256 mismatch")
        << i;
  }
  // The manifest carries the digests; the same files under another manifest are refused.
  const auto parsed = ra::parse_manifest(synthetic().manifest());
  ASSERT_TRUE(parsed) << parsed.error().detail;
  EXPECT_EQ(*parsed, digests);
  ra::AssetDigests other = digests;
  // Here the files are intact and the digest is altered, so the refusal comes from the manifest's
  // side.
  other.assets[3][0] ^= 0x80;
  EXPECT_EQ(ra::Assets::load(spans, other).error().text(), "asset3.bin: original asset SHA-256 mismatch");
}

TEST(RenderAssets, ManifestRefusals) {
  const std::string good = synthetic().manifest();
  EXPECT_TRUE(ra::parse_manifest(good));
  struct Case {
    std::string text;
    std::string detail;
  };
  std::string upper = good;
  // The 17 characters are the field name, its closing quote, the colon, the space and the opening
  // quote, so the position is that of the digest's first digit.
  const auto at = upper.find("asset2_sha256\": \"") + 17;
  upper[at] = 'A';
  std::string missing = good;
  // The new name has the same 15 characters. The renamed field is both unknown and the cause of a
  // missing one, and the unknown name is what gets reported.
  missing.replace(missing.find("menu_cmp_sha256"), 15, "menu_bmp_sha256");
  const Case cases[] = {
      {"[]", "not a JSON object"},
      {R"({"schema": "ostvar/sound-library/1"})", "schema is not ostvar/render-assets/1"},
      {R"({"schema": "ostvar/render-assets/1"})", "asset0_sha256 is missing"},
      {upper, "asset2_sha256 is not 64 lower-case hexadecimal digits"},
      {missing, "menu_bmp_sha256 is no field of a render assets manifest"},
      {good + "x", "text after the object"},
  };
  for (const Case& c : cases) {
    const auto r = ra::parse_manifest(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().detail, c.detail);
  }
}

TEST(RenderAssets, FormatErrorsOfTheFilesThemselves) {
  struct Case {
    std::size_t asset;
    Bytes bytes;
    const char* text;
  };
  // Bank 1 one sprite short: the count check refuses it, so the terrain
  // cache can rely on sprites 1090 to 1345.
  Bytes short_bank = synthetic().assets[0];
  // The count is a little-endian 16-bit number at the start of the bank. 1345 is 0x541 and 1344 is
  // 0x540, so changing the low byte is enough.
  short_bank[0] = static_cast<u8>(1344 & 0xFF);
  Bytes extra = synthetic().assets[2];
  extra.push_back(0);
  Bytes pie = synthetic().assets[ra::kPieAsset];
  Bytes pie_colours = pie;
  pie_colours[7] = 255;
  Bytes pie_signature = pie;
  pie_signature[0] = 'p';
  const Case cases[] = {
      {0, short_bank, "CMP count"},
      {2, extra, "CMP trailing bank data"},
      {ra::kPieAsset, Bytes(pie.begin(), pie.begin() + 776), "PIE palette"},
      {ra::kPieAsset, pie_colours, "PIE palette"},
      {ra::kPieAsset, pie_signature, "PIE palette"},
      {ra::kShadowAsset, Bytes(255), "shadow table"},
      {ra::kLightingAsset, Bytes(257), "lighting table"},
  };
  // refusal() takes fresh digests of the changed files, so each error below comes from the file's
  // format. The two remap tables are tried one byte below and one byte above their 256.
  for (const Case& c : cases) {
    RenderAssetSet changed;
    changed.assets = synthetic().assets;
    changed.assets[c.asset] = c.bytes;
    EXPECT_EQ(refusal(changed), c.text) << c.asset;
  }
  // A PIE of exactly 777 bytes is long enough for the palette.
  RenderAssetSet palette_only;
  palette_only.assets = synthetic().assets;
  // 777 is the 9 bytes before the palette plus 768 palette bytes. The picture data is gone, yet
  // the assets load, because they need only the palette from this file.
  palette_only.assets[ra::kPieAsset].resize(777);
  EXPECT_EQ(refusal(palette_only), "");
}

TEST(RenderAssets, InitialTerrainCacheIsTheRawBlocksInIdOrder) {
  const auto assets = load(synthetic());
  ASSERT_TRUE(assets);
  const auto cache = (*assets)->initial_cache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->keys, Bytes(ra::kCacheKeyBytes, 0));
  EXPECT_EQ(cache->cursor, 0);
  ASSERT_EQ(cache->blocks.size(), ra::kCacheBlockBytes);
  // A slot's place follows from the sprite's ID: slot 0 holds sprite 1090 and slot 110 holds
  // sprite 1200, each at slot times the block size.
  for (u32 slot = 0; slot < ra::kCacheSlots; ++slot) {
    const ra::Sprite& s = *(*assets)->find(ra::kFirstCachedBlock + slot);
    ASSERT_TRUE(std::equal(s.raw.begin(), s.raw.end(), cache->blocks.begin() + slot * ra::kBlockBytes)) << slot;
  }
}

// Sprite 1200 lies among the cached blocks 1090 to 1345. The bank itself remains well formed, so
// loading succeeds and the refusal comes only when the cache is asked for.
TEST(RenderAssets, InitialCacheRefusesABlockThatIsNotRaw) {
  // Sprite 1200 drawn as a numbered box instead of a raw block.
  std::vector<ov_test::CmpEntry> entries;
  Bytes bank = synthetic().assets[0];
  // Rebuild bank 1 with one sprite replaced.
  std::size_t at = 2;
  for (u32 id = 1; id <= 1345; ++id) {
    const ov_core::u16 w = ov_core::le::u16_at(bank.data() + at);
    const ov_core::u16 h = ov_core::le::u16_at(bank.data() + at + 2);
    const u32 n = ov_core::le::u32_at(bank.data() + at + 4);
    ov_test::CmpEntry e{w, h,
                        Bytes(bank.begin() + static_cast<std::ptrdiff_t>(at + 8),
                              bank.begin() + static_cast<std::ptrdiff_t>(at + 8 + n))};
    if (id == 1200) e = ov_test::cmp_entry(ov_test::numbered_sprite(id, 40));
    entries.push_back(std::move(e));
    // The step is the 8-byte entry header plus the data length read from the old bank, so
    // replacing an entry does not disturb the walk.
    at += 8 + n;
  }
  RenderAssetSet changed;
  changed.assets = synthetic().assets;
  changed.assets[0] = ov_test::cmp_bank(entries);
  const auto assets = load(changed);
  ASSERT_TRUE(assets) << assets.error().debug();
  EXPECT_EQ((*assets)->initial_cache().error().text(), "cached bank block outside the 32x32 raw domain");
}

// In this mode the caller passes seven spans, the six banks and the PIE, and the shadow and
// lighting tables are read from the memory image that the game's start-up built from the disc.
TEST(RenderAssets, CdDataModeTakesTheTablesFromTheImage) {
  const auto image = ov_core::mission_boot::prog_init(cd().files(), {});
  ASSERT_TRUE(image);
  const auto spans = synthetic().spans();
  const auto from_cd = ra::Assets::load_cd(std::span(spans).first(7), *image, synthetic().digests());
  ASSERT_TRUE(from_cd) << from_cd.error().debug();
  const auto native = load(synthetic());
  EXPECT_EQ((*from_cd)->shadow(), (*native)->shadow());
  EXPECT_EQ((*from_cd)->lighting(), (*native)->lighting());
  // An image whose tables differ from the manifest's is refused by digest.
  auto changed = *image;
  // The image holds a pointer to the table at this address, so the table's own address has to be
  // read before an entry can be changed.
  const u32 lighting_at = changed.u32(ov_core::memory_map::kLightingTable).value();
  ASSERT_TRUE(changed.set_u8(lighting_at + 7, static_cast<u8>(changed.u8(lighting_at + 7).value() ^ 1)));
  // The table taken from the image is held to the same digest as the file would be, and the error
  // uses that file's name although no such span was passed.
  EXPECT_EQ(ra::Assets::load_cd(std::span(spans).first(7), changed, synthetic().digests()).error().text(),
            "asset8.bin: original asset SHA-256 mismatch");
}

}  // namespace

}  // namespace render_assets_test
