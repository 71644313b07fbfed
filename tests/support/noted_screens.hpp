// Host screens that note what the game asked of them, and open every menu.
#pragma once

#include <string>
#include <vector>

#include "state/memory.hpp"
#include "state/screens.hpp"

namespace ov_test {

class NotedScreens final : public ov_core::state::Screens {
 public:
  // "menu P" for the in-game menu of player P, "stop S" for the sounds
  // silenced at site S, in the order asked.
  mutable std::vector<std::string> asked;

  ov_core::Result<bool> open_in_game_menu(ov_core::memory::MemoriaJogo&, ov_core::u8 player) const override {
    asked.push_back("menu " + std::to_string(player));
    return true;
  }
  ov_core::Status stop_sounds(ov_core::memory::MemoriaJogo&, ov_core::u32 site) const override {
    asked.push_back("stop " + std::to_string(site));
    return {};
  }
};

}  // namespace ov_test
