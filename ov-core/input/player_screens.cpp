#include "input/player_screens.hpp"

#include <atomic>

namespace ov_core::player_screens {

namespace {

std::atomic<const Screens*>& slot() {
  static std::atomic<const Screens*> screens{nullptr};
  return screens;
}

}  // namespace

void install(const Screens* screens) { slot().store(screens); }

const Screens* installed() { return slot().load(); }

Result<bool> menu(MemoriaJogo& image, u8 player, u8 mode, const char* missing, u32 site) {
  const Screens* screens = installed();
  if (screens == nullptr) return unported(missing, site);
  return screens->menu(image, player, mode);
}

Status stop_sounds(MemoriaJogo& image, u32 site) {
  const Screens* screens = installed();
  if (screens == nullptr) return unported("StopAllSound", site);
  return screens->stop_sounds(image, site);
}

}  // namespace ov_core::player_screens
