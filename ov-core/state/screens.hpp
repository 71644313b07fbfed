// What the game opens over play when a player asks for it: the in-game menu
// (Escape, or a menu order) and the silence that comes with it. Both belong to
// the campaign flow, which stands above the game's own code, so the game only
// asks the screens its memory image carries (memory::MemoriaJogo::screens()).
// A World gives its screens to every image it steps: the campaign flow's own
// answers unless its host gives others (World::set_screens).
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::state {

class Screens {
 public:
  virtual ~Screens() = default;
  // MenuInit(player, 16) over no files: the in-game menu opened for `player`;
  // false when nothing was done.
  virtual Result<bool> open_in_game_menu(memory::MemoriaJogo& image, u8 player) const = 0;
  // StopAllSound, called from `site`.
  virtual Status stop_sounds(memory::MemoriaJogo& image, u32 site) const = 0;
};

}  // namespace ov_core::state
