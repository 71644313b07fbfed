/*
 * Answers economy routines requested by name, on the state held in the memory image. A request
 * enters through call, which passes it to frame::call_at for the Economy provider; routines hands
 * out the table of names, argument numbers and handlers. The handlers adapt raw u32 arguments to
 * typed functions, here or in the market, production, research and idle modules, and turn the
 * outcome into one u32 word. Typed functions such as allied and player_type can also be called
 * directly.
 */
#include "economy/economy_routines.hpp"

#include <array>

#include "economy/market.hpp"
#include "frame/routine_registry.hpp"
#include "research/research_progress.hpp"
#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/research_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/production.hpp"
#include "units/idle.hpp"

namespace ov_core::economy {

namespace {

using memory::MemoriaJogo;
using Args = std::span<const u32>;

// The troop test on the bag of structure slot `s`: the first unit entry among
// the first `capacity` entries that is none of the carriers answers true.
Result<bool> troop_test(const MemoriaJogo& mem, u32 s) {
  OV_ASSIGN(const u32 structure, memory_map::structure_record(s));
  const u32 bag = structure::kBag.address(structure);
  OV_ASSIGN(const u16 capacity, mem.get(bag, bag::kCapacity));
  // A capacity above thirty reads past the entries, as the game does.
  for (u32 i = 0; i < capacity; ++i) {
    // Codes and values are parallel arrays with different strides: entry 3 has its code at byte 3
    // of the codes and its unit number at byte 6 of the values.
    OV_ASSIGN(const u8 code, mem.u8(bag + bag::kCodes.offset + i));
    if (code != bag::code::kUnit) continue;
    OV_ASSIGN(const u16 unit, mem.u16(bag + bag::kValues.offset + 2 * i));
    OV_ASSIGN(const u32 record, core_routines::unit(mem, unit));
    OV_ASSIGN(const u8 type, mem.get(record, unit::kType));
    // One troop settles the answer, so later entries are not read; carriers and entries with other
    // codes just let the scan go on.
    if (!is_non_troop(type)) return true;
  }
  return false;
}

// Handlers index their arguments directly, so the number in a handler's table row must cover the
// highest index it reads.
Result<u32> player_get_type(MemoriaJogo& mem, Args a) { return player_type(mem, a[0]); }

Result<u32> test_ressource(MemoriaJogo& mem, Args a) { return enough_resources(mem, a[0], a[1], a[2], a[3]); }

Result<u32> player_est_allie(MemoriaJogo& mem, Args a) { return allied(mem, a[0], a[1]); }

Result<u32> player_get_color(MemoriaJogo& mem, Args a) { return player_colour(mem, a[0]); }

Result<u32> batiment_get_type(MemoriaJogo& mem, Args a) {
  const u32 s = a[0] & 0xFFFF;
  OV_ASSIGN(const u32 record, memory_map::structure_record(s));
  OV_ASSIGN(const u8 type, mem.get(record, structure::kType));
  return u32{type};
}

Result<u32> bonus_get_val_engin(MemoriaJogo& mem, Args a) {
  return bonus(mem, static_cast<u8>(a[0]), static_cast<u8>(a[1]), static_cast<u8>(a[2]), a[3]);
}

Result<u32> recherche_get_nb_invention(MemoriaJogo& mem, Args a) { return inventions(mem, a[0]); }

// "BagVide": the count word's high byte and 1 when the bag is empty.
Result<u32> bag_vide(MemoriaJogo& mem, Args a) {
  OV_ASSIGN(const u16 count, mem.u16(a[0]));
  // The answer proper sits in the low byte, the high byte being carried over from the count: count
  // 0 gives 1, count 5 gives 0, and count 0x0203 gives 0x0200, which is nonzero although the bag
  // is not empty.
  return (u32{count} & 0xFF00u) | (count == 0 ? 1u : 0u);
}

Result<u32> reset_tableau_hangar(MemoriaJogo& mem, Args) {
  OV_TRY(reset_hangars(mem));
  return 0u;
}

// "BagContientTroupe": the troop test of the structure whose bag lies at the address.
Result<u32> bag_contient_troupe(MemoriaJogo& mem, Args a) {
  // Inverts the bag's address: taking off the table start and the bag's offset leaves a multiple
  // of the record size, so a bag two records further on gives slot 2.
  const u32 s = (a[0] - (memory_map::kStructureTable + structure::kBag.offset)) / structure::kSize;
  OV_ASSIGN(const bool troop, troop_test(mem, s));
  return troop ? 1u : 0u;
}

// The routines without a result answer the word 0.
template <Status (*F)(MemoriaJogo&)>
Result<u32> step(MemoriaJogo& mem, Args) {
  // F is a template parameter, so each routine gets its own plain function with the handler
  // signature that the constexpr table needs.
  OV_TRY(F(mem));
  return 0u;
}

Result<u32> maj_sympathie(MemoriaJogo& mem, Args a) {
  OV_TRY(sympathy(mem, a[0], a[1], a[2]));
  return 0u;
}

Result<u32> calcul_compteur_marche(MemoriaJogo& mem, Args a) {
  OV_TRY(market::counter_market(mem, a[0]));
  return 0u;
}

Result<u32> calcul_compteur_proposition(MemoriaJogo& mem, Args a) {
  OV_TRY(market::counter_proposal(mem, a[0]));
  return 0u;
}

Result<u32> calcul_troupe(MemoriaJogo& mem, Args a) {
  // Shares production_step with batiment_production; the two handlers differ only in the flag,
  // false here and true there.
  OV_TRY(production::production_step(mem, static_cast<u16>(a[0]), false, mem.runtime().has_value()));
  return 0u;
}

Result<u32> batiment_production(MemoriaJogo& mem, Args a) {
  OV_TRY(production::production_step(mem, static_cast<u16>(a[0]), true, mem.runtime().has_value()));
  return 0u;
}

Result<u32> engin_state7(MemoriaJogo& mem, Args a) {
  OV_TRY(idle::pose(mem, a[0]));
  return 0u;
}

// The routine table. Names are matched whole, case included.
constexpr frame::NamedRoutine kRoutines[] = {
    {"BagVide", 1, bag_vide},
    {"GetMeteo", 0, step<weather>},
    {"UpdateChamp", 0, step<sweep_row>},
    {"SetUpdateChamp", 0, step<request_sweep>},
    {"MAJSympathie", 3, maj_sympathie},
    {"CalculTroupe", 1, calcul_troupe},
    {"CalculMatiere", 0, step<roll_resources>},
    {"PlayerGetType", 1, player_get_type},
    {"TestRessource", 4, test_ressource},
    {"PlayerEstAllie", 2, player_est_allie},
    {"PlayerGetColor", 1, player_get_color},
    {"RechercheCalcul", 0, step<research_progress::step>},
    {"BatimentGetType", 1, batiment_get_type},
    {"BonusGetValEngin", 4, bonus_get_val_engin},
    {"BagContientTroupe", 1, bag_contient_troupe},
    {"ResetTableauHangar", 0, reset_tableau_hangar},
    {"CalculCompteurMarche", 1, calcul_compteur_marche},
    {"EnginNextEtape:state7", 1, engin_state7},
    {"RechercheGetNbInvention", 1, recherche_get_nb_invention},
    {"PlayerAttaqueCalculSympa", 0, step<peace_sympathy>},
    {"CalculCompteurProposition", 1, calcul_compteur_proposition},
    {"PlayerInitAllianceCompteur", 0, step<alliance_timers>},
    {"BatimentNextEtape:production", 1, batiment_production},
};

}  // namespace

frame::ProviderTable routines() { return {kRoutines, "Economy frame provider", memory_map::kProviderAddress}; }

Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::span<const u32> args) {
  return frame::call_at(frame::Provider::Economy, mem, name, args);
}

Result<bool> troop_in_bag(const memory::MemoriaJogo& mem, u16 structure) { return troop_test(mem, structure); }

Result<u32> player_record(const MemoriaJogo& mem, u32 player) {
  OV_ASSIGN(const u32 records, mem.u32(memory_map::kPlayerRecordsCurrent));
  // The number is used as given; player_type and allied narrow and range-check it before they
  // call.
  return records + alliance::kSize * player;
}

Result<u32> player_type(const MemoriaJogo& mem, u32 player) {
  const u32 p = player & 0xFF;
  // Numbers above 3 answer type 2 without reading a record. Only the low byte counts, so 0x104 is
  // taken as 4 and answers 2.
  if (p > 3) return 2u;
  OV_ASSIGN(const u32 record, player_record(mem, p));
  OV_ASSIGN(const u8 type, mem.get(record, alliance::kPlayerType));
  return u32{type};
}

Result<u32> player_colour(const MemoriaJogo& mem, u32 player) {
  const u32 p = player & 0xFF;
  // Number 200 has a fixed answer and must be caught before the colour table is indexed.
  if (p == 200) return 30u;
  OV_ASSIGN(const u8 colour, mem.u8(memory_map::kFirstPlayerColours + p));
  return u32{colour};
}

Result<u32> enough_resources(const MemoriaJogo& mem, u32 player, u32 first, u32 second, u32 third) {
  const u32 p = player & 0xFF;
  // The arguments do not follow the resource order: the first is checked against resource 1, the
  // second against 2 and the third against 0. Amounts keep their low 16 bits.
  const std::array<std::pair<u32, u32>, 3> wanted = {{{1, first & 0xFFFF}, {2, second & 0xFFFF}, {0, third & 0xFFFF}}};
  for (const auto& [resource, amount] : wanted) {
    // Stocks lie 32 bytes apart per player and 8 per resource, so player 2's resource 1 is at
    // offset 64 + 8 = 72.
    OV_ASSIGN(const u16 stock, mem.get(memory_map::kPlayerStock + 32 * p + 8 * resource, stock::kAmount));
    // A stock equal to the amount is enough, and an amount of 0 always passes.
    if (stock < amount) return 0u;
  }
  return 1u;
}

Result<u32> allied(const MemoriaJogo& mem, u32 player_a, u32 player_b) {
  const u32 a = player_a & 0xFF;
  const u32 b = player_b & 0xFF;
  // Comes before the range check, so a number above 4 still counts as allied with itself.
  if (a == b) return 1u;
  if (a > 4 || b > 4) return 0u;
  OV_ASSIGN(const u32 record, player_record(mem, a));
  OV_ASSIGN(const u8 mask, mem.get(record, alliance::kAllies));
  // Only a's mask is read, so the answer is a's view of b: mask 0x0A gives 1 for b = 3 and 0 for b
  // = 2.
  return u32{static_cast<u32>(mask >> b) & 1u};
}

Status reset_hangars(MemoriaJogo& mem) {
  for (u32 p = 0; p < kPlayers; ++p) {
    for (u32 i = 0; i < kHangarSlots; ++i)
      OV_TRY(mem.set_u16(memory_map::kHangarLists + kHangarListSize * p + 2 * i, 0xFFFF));
  }
  return {};
}

Result<u32> inventions(const MemoriaJogo& mem, u32 player) {
  OV_ASSIGN(const u8 count, mem.u8(memory_map::kInventionCount + (player & 0xFF)));
  return u32{count};
}

}  // namespace ov_core::economy
