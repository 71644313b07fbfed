// The front end's MENU and INVENTE banks: checked against the manifest,
// decoded with the front end's texts, drawn with the renderer's colours.
#include <gtest/gtest.h>

#include "frontend/menu_sprites.hpp"
#include "testkit/render_assets_cd.hpp"

namespace menu_sprites_test {

namespace {

namespace ra = ov_core::render_assets;
using ov_core::Bytes;
using ov_core::menu_sprites::Bank;

std::shared_ptr<const ra::Assets> assets_with(const ov_test::RenderAssetSet& set, const ra::AssetDigests& digests) {
  const auto spans = set.spans();
  auto a = ra::Assets::load(spans, digests);
  EXPECT_TRUE(a);
  // A failed load is recorded and gives a null pointer, which the callers check before they use
  // the assets.
  return a ? *a : nullptr;
}

TEST(ShellAnimation, BothBanksLoadWithTheRenderersColours) {
  const auto set = ov_test::synthetic_render_assets();
  const auto assets = assets_with(set, set.digests());
  ASSERT_NE(assets, nullptr);
  const auto menu = Bank::load(set.menu_cmp, *assets);
  ASSERT_TRUE(menu) << menu.error().debug();
  EXPECT_EQ(menu->sprite_count(), 40u);
  const auto invente = Bank::load(set.invente_cmp, *assets);
  ASSERT_TRUE(invente);
  EXPECT_EQ(invente->sprite_count(), 72u);
  // Sprite numbers start at 1: with 72 sprites, 72 is the last one found, and 0 and 73 give null.
  EXPECT_NE(invente->find(72), nullptr);
  EXPECT_EQ(invente->find(73), nullptr);
  EXPECT_EQ(invente->find(0), nullptr);
  // The bank takes its colours from the assets passed to load, so the two must agree.
  EXPECT_EQ(menu->palette(), assets->palette());
  EXPECT_EQ(menu->shadow(), assets->shadow());
  EXPECT_EQ(menu->lighting(), assets->lighting());
}

TEST(ShellAnimation, AnyChangedByteFailsTheIdentityBeforeDecoding) {
  const auto set = ov_test::synthetic_render_assets();
  const auto assets = assets_with(set, set.digests());
  ASSERT_NE(assets, nullptr);
  for (const std::size_t at : {std::size_t{0}, std::size_t{100}, set.menu_cmp.size() - 1}) {
    Bytes changed = set.menu_cmp;
    // Flipping one bit always changes the byte, here the first, one inside and the last.
    changed[at] ^= 0x01;
    EXPECT_EQ(Bank::load(changed, *assets).error().debug(), "Invalid(\"original MENU/INVENTE CMP identity\")") << at;
  }
  // A game bank is not a front-end bank.
  EXPECT_EQ(Bank::load(set.assets[4], *assets).error().text(), "original MENU/INVENTE CMP identity");
}

TEST(ShellAnimation, AMalformedBankTheManifestNamesIsRefusedWithTheFrontEndsText) {
  const auto set = ov_test::synthetic_render_assets();
  Bytes bad = set.menu_cmp;
  // One byte past the end of an otherwise good bank.
  bad.push_back(7);
  ra::AssetDigests digests = set.digests();
  // The digest is taken again from the altered bytes. With the old one, the identity check would
  // refuse the bank and the decoder's own error would never be reached.
  digests.menu_bank = ra::sha256(bad);
  const auto assets = assets_with(set, digests);
  ASSERT_NE(assets, nullptr);
  EXPECT_EQ(Bank::load(bad, *assets).error().text(), "shell CMP trailing bank bytes");
}

}  // namespace

}  // namespace menu_sprites_test
