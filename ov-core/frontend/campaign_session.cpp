/*
 * Builds a session's sprite holder from two bank files and refuses both if either does not begin
 * with its expected 16-bit count.
 */
#include "frontend/campaign_session.hpp"

namespace ov_core::campaign_session {

namespace {

bool begins_with_count(ByteView bank, u16 count) { return bank.size() >= 2 && le::u16_at(bank.data()) == count; }

}  // namespace

render::Result<Presenter> Presenter::load(ByteView menu_bank, ByteView invente_bank,
                                          const render_assets::Assets& assets) {
  // Both counts are tested before either bank is loaded, so swapped files fail here rather than
  // halfway through loading.
  if (!begins_with_count(menu_bank, kMenuSprites) || !begins_with_count(invente_bank, kInventeSprites)) {
    return render::invalid("MENU/INVENTE bank order");
  }
  OV_ASSIGN(menu_sprites::Bank menu, menu_sprites::Bank::load(menu_bank, assets));
  OV_ASSIGN(menu_sprites::Bank invente, menu_sprites::Bank::load(invente_bank, assets));
  return Presenter(std::move(menu), std::move(invente));
}

}  // namespace ov_core::campaign_session
