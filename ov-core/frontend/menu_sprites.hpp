// The front end's sprite banks, MENU.CMP and INVENTE.CMP, which animate the
// menus and briefing screens: decoded like the renderer's banks and drawn
// with the renderer's palette and remap tables.
#pragma once

#include <memory>

#include "render/render_assets.hpp"
#include "render/render_error.hpp"
#include "render/sprite_bank.hpp"
#include "util/bytes.hpp"

namespace ov_core::menu_sprites {

using sprite_bank::Sprite;

class Bank {
 public:
  // The bank must be one of the two the asset manifest names ("original
  // MENU/INVENTE CMP identity"); then its sprites are decoded (empty sprites
  // allowed, any size) with the front end's texts, and the palette and tables
  // are copied from the renderer's assets.
  static render::Result<Bank> load(ByteView bytes, const render_assets::Assets& assets);

  // The sprite of a 1-based ID within the bank, or nullptr.
  const Sprite* find(u32 id) const noexcept { return id == 0 ? nullptr : sprites_.at(id - 1); }
  u32 sprite_count() const noexcept { return static_cast<u32>(sprites_.size()); }
  const sprite_bank::Sprites& sprites() const noexcept { return sprites_; }
  const render_assets::Palette& palette() const noexcept { return palette_; }
  const render_assets::Table& shadow() const noexcept { return shadow_; }
  const render_assets::Table& lighting() const noexcept { return lighting_; }

 private:
  sprite_bank::Sprites sprites_;
  render_assets::Palette palette_{};
  render_assets::Table shadow_{};
  render_assets::Table lighting_{};
};

}  // namespace ov_core::menu_sprites
