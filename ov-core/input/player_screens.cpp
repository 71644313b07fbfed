/*
 * Forwards the input's requests for the in-game menu and for silence to the screens the memory
 * image carries, and turns an image without screens into an unported failure.
 */
#include "input/player_screens.hpp"

#include "state/screens.hpp"

namespace ov_core::player_screens {

Result<bool> in_game_menu(MemoriaJogo& image, u8 player, const char* missing, u32 site) {
  const state::Screens* screens = image.screens().get();
  if (screens == nullptr) return unported(missing, site);
  return screens->open_in_game_menu(image, player);
}

Status stop_sounds(MemoriaJogo& image, u32 site) {
  const state::Screens* screens = image.screens().get();
  if (screens == nullptr) return unported("StopAllSound", site);
  return screens->stop_sounds(image, site);
}

}  // namespace ov_core::player_screens
