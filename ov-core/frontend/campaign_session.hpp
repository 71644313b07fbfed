// What a front-end session holds beside its memory: the two sprite banks of
// the menus (MENU.CMP) and of the briefing (INVENTE.CMP).
#pragma once

#include "frontend/menu_sprites.hpp"
#include "render/render_assets.hpp"
#include "render/render_error.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::campaign_session {

// The sprite counts the two bank files begin with.
inline constexpr u16 kMenuSprites = 40;
inline constexpr u16 kInventeSprites = 72;

class Presenter {
 public:
  // Both banks, MENU first: each file must begin with its sprite count (40
  // and 72), else "MENU/INVENTE bank order"; then each is loaded and checked
  // (menu_sprites::Bank::load). The first error is returned, nothing kept.
  static render::Result<Presenter> load(ByteView menu_bank, ByteView invente_bank, const render_assets::Assets& assets);

  const menu_sprites::Bank& menu() const noexcept { return menu_; }
  const menu_sprites::Bank& invente() const noexcept { return invente_; }

 private:
  Presenter(menu_sprites::Bank menu, menu_sprites::Bank invente)
      : menu_(std::move(menu)), invente_(std::move(invente)) {}
  menu_sprites::Bank menu_;
  menu_sprites::Bank invente_;
};

}  // namespace ov_core::campaign_session
