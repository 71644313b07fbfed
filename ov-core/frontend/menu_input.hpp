// What a menu screen (the main menu, the campaign menu, the save-slot lists
// and the pause menu) does with one frame of input: the keys move the
// highlight, Enter chooses the highlighted item, Escape asks for the screen
// behind, the mouse over an item highlights it and a click on an item
// chooses it.
#pragma once

#include "frontend/menus.hpp"
#include "state/front_end_sites.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::menu_input {

using memory::MemoriaJogo;

// Where the refusals are reported.
inline constexpr u32 kSelectionInputSite = 0x42CFE3;
inline constexpr u32 kNetworkPauseSite = 0x42D15A;

// The keys of one frame, in the order they are served.
struct Keys {
  bool enter = false;
  bool previous = false;
  bool next = false;
  bool escape = false;
};

struct Outcome {
  enum class Kind { Nothing, Choice, Screen };
  Kind kind = Kind::Nothing;
  menus::Selection choice;  // Choice: what the chosen item asks for
  u8 screen = 0;            // Screen: the screen Escape leads to
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// One frame of a menu screen. The mouse position and the left button's edges
// are read from the image, where the host's input left them.
Result<Outcome> menu(MemoriaJogo& image, const Keys& keys);

// Where the briefing screens' input is refused outside them.
inline constexpr u32 kBriefingInputSite = front_end_sites::kBriefingInput;

// One frame of a briefing screen (17 before a mission, 23 reopened from the
// pause menu). With the button down over a zone: a research branch is chosen
// (17), the mission is started (17: the game mode becomes 0), the text scrolls
// a page every tenth frame while the button is held on an arrow; a click on
// back (or on start in 23) asks for the screen behind. Enter starts the
// mission (17) or goes back to the pause menu (23). Starting gives Nothing:
// the host sees the game mode 0.
Result<Outcome> briefing(MemoriaJogo& image, const Keys& keys);

// The briefing text's scroll: `direction` -1 a page up, +1 a page down.
Status scroll_text(MemoriaJogo& image, int direction);

// One frame of the result screen after a victory: true when Enter or a click
// acknowledges it.
Result<bool> victory(const MemoriaJogo& image, const Keys& keys);

}  // namespace ov_core::menu_input
