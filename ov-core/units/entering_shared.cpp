// Records, named routines and neighbours shared by the entry orders, the
// arrival states, the stock and the recruitment.
#include "ai/ai_turn.hpp"
#include "combat/battle.hpp"
#include "economy/economy_routines.hpp"
#include "input/player_orders.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/discovery.hpp"
#include "spells/spell_duplication.hpp"
#include "state/player.hpp"
#include "structures/ownership.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/cell_search.hpp"
#include "units/entering_internal.hpp"
#include "units/spawn.hpp"

namespace ov_core::entering::detail {

namespace {

std::span<const u32> words_of(std::initializer_list<u32> words) {
  return std::span<const u32>(words.begin(), words.size());
}

}  // namespace

Result<u32> unit_record(const MemoriaJogo& m, u32 u, std::string_view what, u32 site) {
  // A unit index past the table (0xFFFF for none among them) names no unit.
  if ((u & 0xFFFFu) >= memory_map::kUnitSlots) return unported(what, site);
  return memory_map::unit_record(m, u & 0xFFFFu);
}

Result<u32> structure_record(u32 s, std::string_view what, u32 site) {
  if ((s & 0xFFFFu) >= memory_map::kStructureSlots) return unported(what, site);
  return memory_map::structure_record(s & 0xFFFFu);
}

Result<Registers> bag(MemoriaJogo& m, std::string_view name, u32 bag_at, u32 edx, u32 ecx) {
  return bags::body(m, name, Registers{.eax = bag_at, .edx = edx, .ebx = 0, .ecx = ecx});
}

Result<u32> core(MemoriaJogo& m, std::string_view name, std::initializer_list<u32> words) {
  return core_routines::call(m, name, words_of(words));
}
Result<u32> spawn_by_name(MemoriaJogo& m, std::string_view name, std::initializer_list<u32> words) {
  return spawn::call(m, name, words_of(words));
}
Result<u32> movement(MemoriaJogo& m, std::string_view name, std::initializer_list<u32> words) {
  return unit_movement::call(m, name, words_of(words));
}
Result<u32> ai(MemoriaJogo& m, std::string_view name, std::initializer_list<u32> words) {
  return ai_turn::call(m, name, words_of(words));
}
Result<u32> economy(MemoriaJogo& m, std::string_view name, std::initializer_list<u32> words) {
  return economy::call(m, name, words_of(words));
}

Status deselect(MemoriaJogo& m, std::array<u32, 4> words, u32 site) {
  OV_TRY(player_orders::call(m, "DeselectionEngin", words, site));
  return {};
}

Status give_up(MemoriaJogo& m, u16 u, u32 r) {
  OV_ASSIGN(const bool living, player::alive(m, u));
  if (!living) return {};
  OV_TRY(m.set_u8(r + memory_map::kUnitState, kIdle));
  return spawn::release(m, u);
}

Status re_aim(MemoriaJogo& m, u16 u, u32 r, u16 cell) {
  OV_TRY(m.set_u16(r + unit::kDestination, cell));
  OV_TRY(spawn::release(m, u));
  return m.set_u8(r + unit::kPathState, 0);
}

// --- Neighbours --------------------------------------------------------------------------------

Result<bool> passable(MemoriaJogo& m, u16 u, u16 cell, u8 layer, u32 /*site*/) {
  if (layer == 1) return cell_search::passable(m, u, cell);
  return cell_search::passable_layer(m, u, cell, layer);
}
Status deposit(MemoriaJogo& m, u16 cell, u8 resource, u32 /*site*/) { return cargo::deposit(m, cell, resource); }
Result<u16> remove_index(MemoriaJogo& m, u32 bag_at, u32 slot, u32 /*site*/) {
  return cargo::remove_index(m, bag_at, slot);
}
Status structure_minimap(MemoriaJogo& m, u16 s, u32 flag, u32 /*site*/) {
  return discovery::structure_minimap(m, s, flag != 0);
}
Status habitable(MemoriaJogo& m, u16 s, u32 /*site*/) {
  OV_TRY(ownership::habitable(m, s));
  return {};
}
Status own(MemoriaJogo& m, std::string_view name, u16 s, u8 owner, u32 /*site*/) {
  const frame::RegisterRow* row = frame::find_row(ownership::register_routines(), name);
  if (row == nullptr) return unported(ownership::kUnknownRoutine, ownership::kOwnAddress);
  OV_TRY(row->routine(m, Registers{.eax = s, .ecx = owner}));
  return {};
}
Result<u16> exit_cell(MemoriaJogo& m, u16 s, u32 /*site*/) { return discovery::exit_cell(m, s); }
Result<u32> position(MemoriaJogo& m, const Registers& registers, u32 /*site*/) {
  return discovery::position(m, registers);
}
Result<u16> case_sortie(MemoriaJogo& m, u16 s, u32 /*site*/) { return discovery::case_sortie(m, s); }
Result<u16> exit_search(MemoriaJogo& m, u16 s, u16 unit, bool flag, u32 /*site*/) {
  return discovery::exit_search(m, s, unit, flag);
}
Result<bool> adjacent_units(MemoriaJogo& m, u32 record, u16 other, u32 /*site*/) {
  return battle::adjacent_units(m, record, other);
}
Result<bool> lodge_unit(MemoriaJogo& m, u16 carrier, u16 unit, u32 /*site*/) {
  OV_ASSIGN(const u8 aboard, spell_duplication::lodge_unit(m, carrier, unit));
  return aboard != 0;
}
Result<bool> open_trade(MemoriaJogo&, u16, u16, u32 site) { return unported("market::lodge", site); }

}  // namespace ov_core::entering::detail
