/*
 * Holds one decoded picture, checked against its digest before decoding, and stamps it onto
 * surfaces the caller owns. A failed check returns an error before any pixel is written.
 */
#include "render/game_hud_background.hpp"

#include <algorithm>

#include "frontend/screen_pictures.hpp"

namespace ov_core::game_hud_background {

namespace {
constexpr u32 kDigestSite = 0x4799C4;
}  // namespace

Result<GameHudBackground> GameHudBackground::load(ByteView pie, const render_assets::AssetDigests& digests) {
  if (render_assets::sha256(pie) != digests.assets[render_assets::kPieAsset]) {
    return unported("Gameplay background original asset SHA-256", kDigestSite);
  }
  GameHudBackground background;
  background.pixels_.assign(screen_pictures::kPictureBytes, 0);
  OV_TRY(screen_pictures::pie(pie, background.pixels_, screen_pictures::kWidth));
  return background;
}

Status GameHudBackground::initialize_surface(std::span<u8> surface) const {
  // The copy below has no bound of its own: a smaller surface would be overrun, and a larger one
  // would keep stale bytes at its end.
  if (surface.size() != screen_pictures::kPictureBytes) {
    return unported("Gameplay background requires 800x600 surface", screen_pictures::kLoadPieGeometry);
  }
  std::copy(pixels_.begin(), pixels_.end(), surface.begin());
  return {};
}

}  // namespace ov_core::game_hud_background
