// A recorded presentation's renderer: its asset files loaded against the
// manifest's digests, then its surface and terrain cache checked.
#include <gtest/gtest.h>

#include "mission/from_folder.hpp"
#include "support/temp_dir.hpp"
#include "testkit/render_assets_cd.hpp"

namespace presentation_renderer_test {

namespace {

using namespace ov_core;
using ov_core::from_folder::Presentation;

// Builds a folder of recorded files whose cache size the caller chooses, so that one test can
// cover a good recording, a wrong digest and a short cache. Reading the folder succeeds even with
// the short cache; it is building the renderer that compares digests and checks sizes.
void presentation(const ov_test::TempDir& dir, const ov_test::RenderAssetSet& set, std::size_t cache_size) {
  for (u32 i = 0; i < 9; ++i) dir.put("asset" + std::to_string(i) + ".bin", set.assets[i]);
  dir.put("input1.bin", Bytes(72, 1));
  dir.put("input2.bin", Bytes(72, 2));
  dir.put("surface.bin", Bytes(480000, 7));
  dir.put("keys.bin", Bytes(1024, 0));
  dir.put("cache.bin", Bytes(cache_size, 0));
  // A little-endian dword, read back below as cursor 3.
  dir.put("cursor.bin", Bytes{3, 0, 0, 0});
}

TEST(PresentationRenderer, BuildsFromTheAssetsTheManifestNamesOrSaysWhy) {
  const auto set = ov_test::synthetic_render_assets();
  ov_test::TempDir dir;
  presentation(dir, set, 270336);
  const auto p = Presentation::read(dir.str());
  ASSERT_TRUE(p) << p.error().message();
  const auto r = Presentation::renderer(*p, set.digests());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->surface(), Bytes(480000, 7));
  EXPECT_EQ(r->cache().cursor, 3);
  EXPECT_EQ(r->generation(), 0u);

  auto wrong = set.digests();
  // Flipping one bit of the fifth digest is enough, and the error must name that asset's file.
  wrong.assets[4][0] ^= 1;
  EXPECT_EQ(Presentation::renderer(*p, wrong).error().message(), "assets: asset4.bin: original asset SHA-256 mismatch");
  ov_test::TempDir short_cache;
  presentation(short_cache, set, 1000);
  // Reading must still succeed here, so that the refusal comes from the renderer.
  const auto q = Presentation::read(short_cache.str());
  ASSERT_TRUE(q);
  EXPECT_EQ(Presentation::renderer(*q, set.digests()).error().message(), "renderer: terrain cache dimensions/cursor");
}

}  // namespace

}  // namespace presentation_renderer_test
