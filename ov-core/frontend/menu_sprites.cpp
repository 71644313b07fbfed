/*
 * Admits a sprite bank only when the SHA-256 of its bytes equals one of two digests in the assets,
 * so nothing is decoded from other input, and returns a Bank only once append_bank has succeeded.
 */
#include "frontend/menu_sprites.hpp"

#include <span>

namespace ov_core::menu_sprites {

render::Result<Bank> Bank::load(ByteView bytes, const render_assets::Assets& assets) {
  const sha256::Digest identity = render_assets::sha256(bytes);
  if (identity != assets.digests().menu_bank && identity != assets.digests().invente_bank) {
    return render::invalid("original MENU/INVENTE CMP identity");
  }
  Bank bank;
  bank.sprites_.reserve(std::span<const ByteView>(&bytes, 1));
  OV_TRY(bank.sprites_.append_bank(bytes, sprite_bank::Rules{std::nullopt, false}, sprite_bank::kShellTexts));
  bank.palette_ = assets.palette();
  bank.shadow_ = assets.shadow();
  bank.lighting_ = assets.lighting();
  return bank;
}

}  // namespace ov_core::menu_sprites
