/*
 * Passes the input's menu and sound requests on to the campaign flow through one object without
 * state. That object is a function-local static, so the pointer given to install stays valid until
 * the program exits.
 */
#include "mission/play_screens.hpp"

#include "mission/campaign_flow.hpp"

namespace ov_core::play_screens {

namespace {

class CampaignScreens final : public player_screens::Screens {
 public:
  Result<bool> menu(memory::MemoriaJogo& image, u8 player, u8 mode) const override {
    return campaign_flow::menu_init(image, player, mode, campaign_flow::NoFiles{});
  }
  Status stop_sounds(memory::MemoriaJogo& image, u32 site) const override {
    return campaign_flow::stop_sounds(image, site);
  }
};

}  // namespace

const player_screens::Screens& screens() {
  static const CampaignScreens campaign;
  return campaign;
}

void install() { player_screens::install(&screens()); }

}  // namespace ov_core::play_screens
