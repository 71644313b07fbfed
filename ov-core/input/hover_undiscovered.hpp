// The pointer over a cell the local player has not discovered yet: with a
// spell chosen such a cell takes no hover text, and with troops selected the
// cursor says whether they could be sent there.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::hover_undiscovered {

constexpr u16 kModeNormal = 0;
constexpr u16 kModeSpell = 5;
constexpr u16 kModeNova = 13;
constexpr u16 kCursorForbidden = 7694;  // troops cannot be sent there in this mode
constexpr u16 kCursorMove = 7669;       // animated over eight frames

// Legacy places of the paths this form does not reproduce.
constexpr u32 kDragContinueSite = 0x42B86E;  // a box selection dragged over the cell

// Whether the player's selection list is not empty.
Result<bool> selection_exists(memory::MemoriaJogo& image, u32 player);

// Handles the hover of cell `cell` for player `player` when the local player
// has not discovered it; true when it was handled (the caller then shows no
// hover for it).
Result<bool> route(memory::MemoriaJogo& image, u32 cell, u32 player);

}  // namespace ov_core::hover_undiscovered
