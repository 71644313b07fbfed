// What the player input files share: the input modes and markers they test,
// the order the map and the modes give, and the turret's reach test.
#pragma once

#include <array>

#include "state/codes.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/registers.hpp"
#include "structures/turret_orders.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::player_input::detail {

inline constexpr u16 kNone = 0xFFFF;
inline constexpr u16 kModeNormal = 0;
inline constexpr u16 kModeDeposit = 9;
inline constexpr u16 kModePlacement = 3;
inline constexpr u16 kModeTraps = 10;
inline constexpr u16 kModeSpy = 11;
// The panel's two arrows among the icon slots, and the entries of an icon list.
inline constexpr u32 kLeftArrow = 8;
inline constexpr u32 kRightArrow = 9;
inline constexpr u32 kIconEntries = 30;
inline constexpr u8 kRedrawIcons = 1;  // the panel's icons are computed again
// The click handler: trap, group and queue orders, the selection walks.
inline constexpr u32 kClickSite = 0x42AECF;

// The pointer's input mode.
inline Status set_mode(memory::MemoriaJogo& image, u16 mode) { return image.set_u16(memory_map::kInputMode, mode); }

// An order into the player's slot.
inline Status give(memory::MemoriaJogo& image, u32 player, OrderTag tag, std::array<u32, 4> words, u32 at) {
  OV_TRY(player::order(image, player, tag, words, at));
  return {};
}

// "BatimentPeutAttaquer" on the words (structure, target kind, target index,
// ecx): the routine's whole eax, 1 in the low byte when the structure is a
// turret that reaches the target.
inline Result<u32> turret_can_attack(memory::MemoriaJogo& image, std::array<u32, 4> words) {
  state::Registers r;
  r.eax = words[0];
  r.edx = words[1];
  r.ebx = words[2];
  r.ecx = words[3];
  OV_ASSIGN(const state::Registers out, turret_orders::can_attack(image, r));
  return out.eax;
}

}  // namespace ov_core::player_input::detail
