// The CD folder `ovtool mkcd` writes carries the renderer's assets with the
// manifest of their digests, and the tools load them through it.
#include "ovtool_support/asset_folder.hpp"

#include <gtest/gtest.h>

#include "frontend/menu_sprites.hpp"
#include "frontend/screen_pictures.hpp"
#include "support/temp_dir.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/synthetic_cd.hpp"

namespace asset_folder_test {

namespace {

using ov_core::Bytes;
using ov_test::TempDir;

// Goes past the digests: the banks and background pictures are also decoded, so a synthetic file
// that matches its manifest but has the wrong format still fails.
TEST(AssetFolder, TheSyntheticCdCarriesEveryAssetAndItsManifest) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(ov_test::write_synthetic_cd(dir.path(), error)) << error;
  const auto assets = ovtool::read_assets(dir.str(), error);
  ASSERT_NE(assets, nullptr) << error;
  EXPECT_EQ(assets->sprite_count(), 12156u);
  ASSERT_TRUE(assets->initial_cache());
  for (const auto bank : {ov_core::render_assets::kMenuBankFile, ov_core::render_assets::kInventeBankFile}) {
    const auto bytes = ovtool::read_asset_file(dir.str(), bank, error);
    ASSERT_TRUE(bytes) << error;
    // A bank is loaded against the assets read above, so those must have loaded first.
    EXPECT_TRUE(ov_core::menu_sprites::Bank::load(*bytes, *assets)) << bank;
  }
  for (const char* name : ov_test::kBackgroundFiles) {
    const auto bytes = ovtool::read_asset_file(dir.str(), name, error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_TRUE(ov_core::screen_pictures::decode_shell_file(*bytes)) << name;
  }
}

TEST(AssetFolder, AChangedFileOrAMissingManifestIsRefused) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(ov_test::write_synthetic_cd(dir.path(), error)) << error;
  // Written after the manifest, so the digest recorded for asset7.bin no longer matches its 256
  // bytes of 1.
  dir.put("ASSETS/asset7.bin", Bytes(256, 1));
  EXPECT_EQ(ovtool::read_assets(dir.str(), error), nullptr);
  // Compared whole: the message must name the folder, the changed file and the manifest its digest
  // came from.
  EXPECT_EQ(error, dir.str() + "/ASSETS: asset7.bin: original asset SHA-256 mismatch (digests from " + dir.str() +
                       "/manifests/render-assets.json)");
  std::filesystem::remove(dir.path() / "manifests/render-assets.json");
  // The previous refusal also contains "render-assets.json"; without clearing it, the search below
  // could succeed on the old text.
  error.clear();
  EXPECT_EQ(ovtool::read_assets(dir.str(), error), nullptr);
  EXPECT_NE(error.find("render-assets.json"), std::string::npos) << error;
}

}  // namespace

}  // namespace asset_folder_test
