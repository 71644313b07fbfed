// The computer players' war lists and the tests every fight uses: who is an
// enemy, who is allied, whether a unit reaches its target, what a unit's blow
// is worth against it and how much health it has left. A group at war keeps up
// to 32 enemies sorted by threat with the force committed against each; seen
// or hitting enemies join the list and idle members are sent against them.
#pragma once

#include "state/memory.hpp"
#include "state/war_list_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::battle {

using memory::MemoriaJogo;

// An enemy id: a unit index, or a structure index with bit 15 set.
inline constexpr u16 kStructureBit = 0x8000;
inline constexpr u16 kNone = 0xFFFF;
inline constexpr u32 kNoSlot = 0xFFFFFFFF;

// War list layout (state/war_list_record.hpp).
inline constexpr u32 kListSize = war_list::kSize;
inline constexpr u32 kPlayerLists = 4420;  // bytes of one player's lists
inline constexpr u32 kListEntries = war_list::kEntries;
inline constexpr u32 kEntrySize = war_entry::kSize;
inline constexpr u32 kMaxEnemies = war_list::kMaxEntries;

// The address of war list `slot` of `player` (players 0 to 3 and the monsters, 16 lists each).
Result<u32> list_address(u32 player, u32 slot);

// Whether unit `unit` is an enemy of `player`; whether `a` counts `b` as allied.
Result<bool> enemy_unit(const MemoriaJogo& memory, u16 unit, u8 player);
Result<bool> allied(const MemoriaJogo& memory, u32 a, u32 b);

// "EnginAPortee": whether the unit reaches the enemy.
Result<bool> in_range(MemoriaJogo& memory, u16 unit, u16 id);
// "EnginAdjacentEngin": whether unit `other` touches the block of the unit at `record`.
Result<bool> adjacent_units(MemoriaJogo& memory, u32 record, u16 other);

// The attack value of the unit against the enemy; the enemy's health.
Result<u8> damage(const MemoriaJogo& memory, u16 unit, u16 id);
Result<u32> health(const MemoriaJogo& memory, u16 id);

// Adds the enemy to a list (true when added) or removes it.
Result<bool> add_enemy(MemoriaJogo& memory, u8 player, u32 slot, u16 id);
Status remove_enemy(MemoriaJogo& memory, u8 player, u32 slot, u16 id);
// "iagWarGetEnnemy": the unit's next enemy, or 0xFFFF.
Result<u16> select_enemy(MemoriaJogo& memory, u16 unit, u32 slot);
// "iagWarAffecteEnnemy": idle members against entry `index` of the list at `list`.
Status assign(MemoriaJogo& memory, u32 list, u32 index);
// The attack order of a unit on an enemy ("SetAttaqueEngin").
Status target_order(MemoriaJogo& memory, u16 unit, u16 id);

// A unit saw or was hit by the enemy.
Status detection(MemoriaJogo& memory, u16 unit, u16 id);
// The unit's fight ended; the group's battle task hears of it.
Status ended(MemoriaJogo& memory, u16 unit);
Status ended_notification(MemoriaJogo& memory, u16 unit);
// "iagWarRemoveUnitContribution": a member of the group died.
Status dead_message(MemoriaJogo& memory, u16 unit, u32 group);
// Wakes the battle task of a list with `value`.
Status wake_battle(MemoriaJogo& memory, u8 player, u32 slot, u32 value);

}  // namespace ov_core::battle
