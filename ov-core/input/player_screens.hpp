// The screens above the game that the player's input opens: the in-game menu
// (Escape, or a menu order) and the silence that comes with it. They belong to
// the campaign flow, which stands above the input code, so the input only
// asks: the application installs the screens that answer. Until it does,
// each request ends in the UnportedCallee of what it asks for.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::player_screens {

using memory::MemoriaJogo;

// The game mode of the in-game (pause) menu.
inline constexpr u8 kModePauseMenu = 16;

class Screens {
 public:
  virtual ~Screens() = default;
  // MenuInit(player, mode) over no files: true when the screen changed,
  // false when nothing was done.
  virtual Result<bool> menu(MemoriaJogo& image, u8 player, u8 mode) const = 0;
  // StopAllSound, called from `site`.
  virtual Status stop_sounds(MemoriaJogo& image, u32 site) const = 0;
};

// Installs the screens every world's input reaches (null: none). The screens
// hold no state of their own; they must outlive their installation.
void install(const Screens* screens);
const Screens* installed();

// Installs `screens` for its lifetime and puts back what was installed before.
class Installation {
 public:
  explicit Installation(const Screens* screens) : previous_(installed()) { install(screens); }
  ~Installation() { install(previous_); }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

 private:
  const Screens* previous_;
};

// The requests as the input code makes them. Without installed screens the
// menu ends in UnportedCallee `missing` at `site`, the silence in
// UnportedCallee "StopAllSound" at `site`.
Result<bool> menu(MemoriaJogo& image, u8 player, u8 mode, const char* missing, u32 site);
Status stop_sounds(MemoriaJogo& image, u32 site);

}  // namespace ov_core::player_screens
