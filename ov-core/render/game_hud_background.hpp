// The gameplay background: the 800 x 600 picture of PLATGAME.PIE (panel and
// frame of the game screen) that a game session's surface starts from. The
// picture must be the one the asset manifest names.
#pragma once

#include <span>

#include "render/render_assets.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::game_hud_background {

class GameHudBackground {
 public:
  // Checks the picture against the manifest's digest of the gameplay PIE
  // (UnportedCallee "Gameplay background original asset SHA-256" at
  // 0x4799C4), then decodes it at pitch 800.
  static Result<GameHudBackground> load(ByteView pie, const render_assets::AssetDigests& digests);
  // Copies the background into a surface of exactly 480,000 bytes
  // (UnportedCallee "Gameplay background requires 800x600 surface" at 0x479ADB).
  Status initialize_surface(std::span<u8> surface) const;

  const Bytes& pixels() const noexcept { return pixels_; }

 private:
  Bytes pixels_;  // 480,000 palette indices, pitch 800
};

}  // namespace ov_core::game_hud_background
