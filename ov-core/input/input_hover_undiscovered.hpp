// The pointer over a cell the local player has not discovered yet: with a
// spell chosen such a cell takes no hover text, and with troops selected the
// cursor says whether they could be sent there.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::input_hover_undiscovered {

// --- Input globals ---------------------------------------------------------------
constexpr u32 kLocalPlayer = 0x508041;      // u8
constexpr u32 kInputMode = 0x4E05AE;        // u16: 0 normal, 5 spell cast, 13 nova ...
constexpr u32 kChosenSpell = 0x496208;      // u8
constexpr u32 kDragFlag = 0x4E19B0;         // u8: a box selection is being dragged
constexpr u32 kLeftHeld = 0x5099AE;         // u8
constexpr u32 kLeftReleased = 0x5099AF;     // u8
constexpr u32 kCursorShape = 0x49A010;      // u16
constexpr u32 kCursorFrame = 0x49A014;      // u32
constexpr u32 kHalfRateCounter = 0x508F80;  // u32, +1 every second frame

constexpr u16 kModeNormal = 0;
constexpr u16 kModeSpell = 5;
constexpr u16 kModeNova = 13;
constexpr u16 kCursorForbidden = 7694;  // troops cannot be sent there in this mode
constexpr u16 kCursorMove = 7669;       // animated over eight frames

// Legacy places of the paths this form does not reproduce.
constexpr u32 kSendOrderSite = 0x45ECD4;     // a click sends the selection there
constexpr u32 kDragContinueSite = 0x42B86E;  // a box selection dragged over the cell

// Whether the player's selection list is not empty.
Result<bool> selection_exists(memory::MemoriaJogo& image, u32 player);

// Handles the hover of cell `cell` for player `player` when the local player
// has not discovered it; true when it was handled (the caller then shows no
// hover for it).
Result<bool> route(memory::MemoriaJogo& image, u32 cell, u32 player);

}  // namespace ov_core::input_hover_undiscovered
