// Places inside the legacy input routines that more than one input module
// reports: InputGame with the host's input attached (player_input) and its
// idle form (screen_steps) log their key reads at the same addresses and stop
// at the same branches, and both forms of the action icons start from the
// same place.
#pragma once

#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "util/bytes.hpp"

namespace ov_core::input_sites {

// --- InputGame's key reads (logged with the virtual key) -------------------------------------
using memory_map::kEscapeSite;  // Escape, the first key the pass reads
inline constexpr u32 kShiftRead = 0x429556;
inline constexpr u32 kCtrlRead = 0x4295FC;
inline constexpr u32 kDeleteRead = 0x42967E;
inline constexpr u32 kAltRead = 0x4296AD;
inline constexpr u32 kSpaceRead = 0x4296DC;
inline constexpr u32 kUpRead = 0x4296F1;
inline constexpr u32 kDownRead = 0x42970B;
inline constexpr u32 kRightRead = 0x429732;
inline constexpr u32 kLeftRead = 0x42974C;
inline constexpr u32 kEnterRead = 0x429773;
inline constexpr u32 kXRead = 0x429781;

// --- InputGame's branches ----------------------------------------------------------------------
inline constexpr u32 kZoneDispatch = 0x4297CD;  // the handler of the mouse zone is chosen
inline constexpr u32 kMineText = 0x429A0E;      // the hover text of a mine cell
// Where the minimap and the alliance answers write their orders.
inline constexpr u32 kZoneOrder = 0x42BBD6;

// --- Orders and icons --------------------------------------------------------------------------
// "EnvoieOrdre": an order goes into the player's order slot.
inline constexpr u32 kSendOrder = player::kOrderRoutine;
// "CalculIconeAction": what the icon computation does not reproduce, and a
// list or a type past its table, are reported here.
inline constexpr u32 kActionIcons = 0x45E962;

}  // namespace ov_core::input_sites
