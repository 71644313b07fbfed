// The gameplay background is the manifest's PIE, decoded at pitch 800.
#include <gtest/gtest.h>

#include "frontend/screen_pictures.hpp"
#include "render/game_hud_background.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/synthetic_cd.hpp"

namespace game_hud_background_test {

namespace {

using ov_core::Bytes;
using ov_core::game_hud_background::GameHudBackground;

// The expected pixels come from the shell picture decoder run on the same file, so the test
// compares two routes to one picture instead of fixed bytes.
TEST(GameHudBackground, DecodesTheManifestsPictureIntoASurface) {
  const auto set = ov_test::synthetic_render_assets();
  const auto background = GameHudBackground::load(set.assets[ov_core::render_assets::kPieAsset], set.digests());
  ASSERT_TRUE(background) << background.error().display();
  const auto decoded = ov_core::screen_pictures::decode_shell_file(set.assets[ov_core::render_assets::kPieAsset]);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(background->pixels(), *decoded);
  // One byte per pixel for 800 x 600. The 0xEE fill lets the comparison reveal bytes that were not
  // written.
  Bytes surface(480000, 0xEE);
  ASSERT_TRUE(background->initialize_surface(surface));
  EXPECT_EQ(surface, *decoded);
  // One byte short of a full surface is already an error.
  Bytes small(479999, 0);
  EXPECT_EQ(background->initialize_surface(small).error().display(),
            "Gameplay background requires 800x600 surface at 0x479adb");
}

TEST(GameHudBackground, AnyOtherPictureFailsItsDigestBeforeDecoding) {
  const auto set = ov_test::synthetic_render_assets();
  for (const Bytes& other : {set.backgrounds[0], Bytes{'x'}, Bytes{}}) {
    // The single byte and the empty file get the digest's error too, not a decoder's, which shows
    // that the digest is checked first.
    const auto r = GameHudBackground::load(other, set.digests());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Gameplay background original asset SHA-256 at 0x4799c4");
  }
}

}  // namespace

}  // namespace game_hud_background_test
