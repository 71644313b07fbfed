// The selection and order routines by their legacy names.
#include "input/player_orders.hpp"

#include "input/player_orders_internal.hpp"
#include "state/player.hpp"
#include "structures/placement_check.hpp"
#include "structures/turret_orders.hpp"
#include "units/eating.hpp"
#include "units/selection_groups.hpp"

namespace ov_core::player_orders {

namespace detail {

Result<u32> unit_record(MemoriaJogo& m, u32 unit) { return player::unit(m, unit); }

// Only the low 16 bits of `s` count, so 0x10005 names structure 5. An index of 1000 or more fails
// under the caller's site, because an address computed from it would lie outside the table.
Result<u32> structure_record(u32 s, u32 site) {
  if ((s & 0xFFFF) >= memory_map::kStructureSlots) return unported("structure index above 999", site);
  return memory_map::structure_record(s & 0xFFFF);
}

// The record is looked up first; if that fails, its error goes back and no field is read.
Result<u8> unit_u8(MemoriaJogo& m, u32 unit, record::Field<u8> field) {
  OV_ASSIGN(const u32 r, unit_record(m, unit));
  return m.get(r, field);
}

// As in unit_u8, a failed lookup ends the call before the field is written.
Status set_unit_u8(MemoriaJogo& m, u32 unit, record::Field<u8> field, u8 v) {
  OV_ASSIGN(const u32 r, unit_record(m, unit));
  return m.put(r, field, v);
}

Result<u8> local_player(MemoriaJogo& m) { return m.u8(memory_map::kLocalPlayer); }

}  // namespace detail

using namespace detail;

namespace {

using frame::NamedRoutine;
using frame::RoutineArgs;

// "EnginAsk" has 8 letters and "SetDechargeCaveEnginSelect" has 26. `call` refuses other lengths
// before any lookup, so a shorter or longer name added to kRoutines needs these bounds moved with
// it.
constexpr std::size_t kShortestName = 8;
constexpr std::size_t kLongestName = 26;
constexpr std::size_t kWords = 5;  // eax, edx, ebx, ecx, site

// The argument words are whole 32-bit registers, while the routines take bytes and halves. The cut
// drops the upper bits: b8 of 0x1203 is 3, and w16 of 0x51203 is 0x1203.
constexpr u8 b8(u32 v) { return static_cast<u8>(v); }
constexpr u16 w16(u32 v) { return static_cast<u16>(v); }
constexpr u32 eax(RoutineArgs a) { return a[0]; }
constexpr u32 edx(RoutineArgs a) { return a[1]; }
constexpr u32 ebx(RoutineArgs a) { return a[2]; }
constexpr u32 ecx(RoutineArgs a) { return a[3]; }
constexpr u32 site_of(RoutineArgs a) { return a[4]; }

// Serves the routines that give back only a Status: an error passes through unchanged, and on
// success `value` becomes the eax the caller sees.
Result<u32> done(const Status& s, u32 value) {
  if (!s) return fail(s.error());
  return value;
}

// The turret routines, on a register record of the four argument words.
template <frame::RegisterRoutine Routine>
Result<u32> r_turret(MemoriaJogo& m, RoutineArgs a) {
  // The fifth word, the site, is not handed on, so Routine cannot report the caller's address when
  // it fails.
  ov_core::state::Registers r;
  r.eax = eax(a);
  r.edx = edx(a);
  r.ebx = ebx(a);
  r.ecx = ecx(a);
  OV_ASSIGN(const ov_core::state::Registers out, Routine(m, r));
  return out.eax;
}

Result<u32> r_posable(MemoriaJogo& m, RoutineArgs a) {
  return placement_check::placeable(m, b8(eax(a)), w16(edx(a)), w16(ebx(a)));
}

// Where a player's group stands, from the whole register record.
Result<u32> r_centre(MemoriaJogo& m, RoutineArgs a) {
  ov_core::state::Registers r;
  r.eax = eax(a);
  r.edx = edx(a);
  r.ebx = ebx(a);
  r.ecx = ecx(a);
  // Only eax of the returned record goes back; a caller that needs the other registers has to call
  // selection_groups::centre itself.
  OV_ASSIGN(const ov_core::state::Registers out, selection_groups::centre(m, r));
  return out.eax;
}

// Here eax is what eating::unload returns, while the selection-wide unload below answers 0.
Result<u32> r_cave_unload(MemoriaJogo& m, RoutineArgs a) {
  return eating::unload(m, w16(eax(a)), w16(edx(a)), site_of(a));
}

Result<u32> r_cave_unload_all(MemoriaJogo& m, RoutineArgs a) {
  return done(eating::select_unload(m, b8(eax(a)), w16(edx(a)), site_of(a)), 0);
}

Result<u32> r_ask(MemoriaJogo& m, RoutineArgs a) { return done(ask(m, w16(eax(a)), w16(edx(a)), b8(ebx(a))), 0); }

// The fifth argument, y2, comes in where the call's site does.
Result<u32> r_in_zone(MemoriaJogo& m, RoutineArgs a) {
  // For this name the word that `call` reports as the site of an unanswered routine is a
  // coordinate, cut to its low 16 bits like the other four.
  OV_ASSIGN(const bool inside, in_zone(m, w16(eax(a)), w16(edx(a)), w16(ebx(a)), w16(ecx(a)), w16(site_of(a))));
  return inside ? 1u : 0u;
}

// Deselection also disarms the input: no armed value, no box drag, normal
// input mode, and the action icons are refreshed.
Result<u32> r_deselection(MemoriaJogo& m, RoutineArgs a) {
  const u8 p = b8(eax(a));
  // The result is dropped: the call is here for its failure, which carries this call's site and
  // comes before the selection is touched. The deselect below is given no site.
  OV_TRY(list_of(p, site_of(a)));
  OV_TRY(deselect(m, p));
  OV_TRY(set_selected_structure(m, p, kNoStructure));
  // From here on the fields belong to the one pointer and panel, not to a player. They are reset
  // whichever player was named, since `p` is not compared with the local player.
  OV_TRY(m.set_u8(memory_map::kArmedValue, 0xFF));
  OV_TRY(m.set_u8(memory_map::kBoxSelection, 0));
  OV_TRY(m.set_u16(memory_map::kInputMode, 0));
  OV_TRY(m.set_u8(memory_map::kRightArmed, 0));
  OV_TRY(m.set_u8(memory_map::kPanelRedraw, 1));
  // The player number, cut to its low byte, goes back as eax.
  return u32{p};
}

Result<u32> r_select(MemoriaJogo& m, RoutineArgs a) {
  return done(select(m, b8(eax(a)), w16(edx(a)), w16(ebx(a)), site_of(a)), 0);
}

// The single-unit orders from here to r_deselect_unit return the called function's own result as
// eax and do not pass the site on.
Result<u32> r_attack(MemoriaJogo& m, RoutineArgs a) { return attack(m, w16(eax(a)), b8(edx(a)), w16(ebx(a))); }
Result<u32> r_harvest(MemoriaJogo& m, RoutineArgs a) { return harvest_order(m, w16(eax(a)), w16(edx(a))); }
Result<u32> r_transport(MemoriaJogo& m, RoutineArgs a) { return transport_order(m, w16(eax(a)), w16(edx(a))); }
Result<u32> r_build(MemoriaJogo& m, RoutineArgs a) { return build_order(m, w16(eax(a)), b8(edx(a)), w16(ebx(a))); }
Result<u32> r_deselect_unit(MemoriaJogo& m, RoutineArgs a) { return deselect_unit(m, w16(eax(a))); }

// The last flag is all that separates this append from the strict one below, apart from the eax: 0
// here, the unit number there.
Result<u32> r_add(MemoriaJogo& m, RoutineArgs a) {
  return done(append(m, w16(eax(a)), b8(edx(a)), false, site_of(a)), 0);
}

Result<u32> r_add_strict(MemoriaJogo& m, RoutineArgs a) {
  return done(append(m, w16(eax(a)), b8(edx(a)), true, site_of(a)), w16(eax(a)));
}

Result<u32> r_retire(MemoriaJogo& m, RoutineArgs a) { return done(retire(m, w16(eax(a)), b8(edx(a)), site_of(a)), 0); }

Result<u32> r_deselect_group(MemoriaJogo& m, RoutineArgs a) { return done(deselect(m, b8(eax(a)), site_of(a)), 0); }

Result<u32> r_select_structure(MemoriaJogo& m, RoutineArgs a) {
  return done(select_structure(m, w16(eax(a)), site_of(a)), 0);
}

Result<u32> r_selectable(MemoriaJogo& m, RoutineArgs a) {
  OV_ASSIGN(const bool may, selectable(m, w16(eax(a))));
  return may ? 1u : 0u;
}

// Calls only set_selected_structure, with none of the input resets that r_deselection makes; the
// player number comes back as eax.
Result<u32> r_structure_off(MemoriaJogo& m, RoutineArgs a) {
  const u8 p = b8(eax(a));
  return done(set_selected_structure(m, p, kNoStructure, site_of(a)), p);
}

// A selection that does not fit is an ordinary answer, eax 0; only an error from
// selection_fits_work fails the call.
Result<u32> r_works(MemoriaJogo& m, RoutineArgs a) {
  OV_ASSIGN(const bool fits, selection_fits_work(m, b8(eax(a)), b8(edx(a)), site_of(a)));
  return fits ? 1u : 0u;
}

// The selection orders from here to r_depot_all take the player from the low byte of eax, pass the
// site on for errors, and answer 0 on success, so eax does not tell how many units took the order.
Result<u32> r_move_all(MemoriaJogo& m, RoutineArgs a) {
  return done(move_selection(m, b8(eax(a)), w16(edx(a)), site_of(a)), 0);
}
Result<u32> r_harvest_all(MemoriaJogo& m, RoutineArgs a) {
  return done(harvest_selection(m, b8(eax(a)), w16(edx(a)), site_of(a)), 0);
}
Result<u32> r_transport_all(MemoriaJogo& m, RoutineArgs a) {
  return done(transport_selection(m, b8(eax(a)), w16(edx(a)), site_of(a)), 0);
}
// The structure type takes edx here, so the cell moves to ebx; the move, harvest, transport, mine
// and pick-up orders have their cell in edx.
Result<u32> r_build_all(MemoriaJogo& m, RoutineArgs a) {
  return done(build_selection(m, b8(eax(a)), b8(edx(a)), w16(ebx(a)), site_of(a)), 0);
}
Result<u32> r_attack_all(MemoriaJogo& m, RoutineArgs a) {
  return done(attack_selection(m, b8(eax(a)), b8(edx(a)), w16(ebx(a)), site_of(a)), 0);
}
Result<u32> r_mine_all(MemoriaJogo& m, RoutineArgs a) {
  return done(mine_selection(m, b8(eax(a)), w16(edx(a)), site_of(a)), 0);
}
Result<u32> r_pick_up_all(MemoriaJogo& m, RoutineArgs a) {
  return done(pick_up_selection(m, b8(eax(a)), w16(edx(a)), site_of(a)), 0);
}
// The one selection order that also reads ecx: its low byte is the value that goes with the
// depot's kind and target.
Result<u32> r_depot_all(MemoriaJogo& m, RoutineArgs a) {
  return done(depot_selection(m, b8(eax(a)), b8(edx(a)), w16(ebx(a)), b8(ecx(a)), site_of(a)), 0);
}

// In the order the names are compared, shortest first.
constexpr NamedRoutine kRoutines[] = {
    {"EnginAsk", kWords, r_ask},
    {"EnginInZone", kWords, r_in_zone},
    {"Deselection", kWords, r_deselection},
    {"SelectionEngin", kWords, r_select},
    {"SetAttaqueEngin", kWords, r_attack},
    {"SetRecolteEngin", kWords, r_harvest},
    {"BatimentPosable", kWords, r_posable},
    {"DeselectionEngin", kWords, r_deselect_unit},
    {"SelectionAddEngin", kWords, r_add},
    {"DeSelectionGroupe", kWords, r_deselect_group},
    {"EnginAddSelection", kWords, r_add_strict},
    {"BatimentSelection", kWords, r_select_structure},
    {"SetTransporteEngin", kWords, r_transport},
    {"SetMineEnginSelect", kWords, r_mine_all},
    {"EnginSelectionnable", kWords, r_selectable},
    {"SetDepotEnginSelect", kWords, r_depot_all},
    {"EnginGetCentreGroupe", kWords, r_centre},
    {"RetireSelectionEngin", kWords, r_retire},
    {"BatimentPeutAttaquer", kWords, r_turret<turret_orders::can_attack>},
    {"SetDechargeCaveEngin", kWords, r_cave_unload},
    {"SetRamasseEnginSelect", kWords, r_pick_up_all},
    {"SetDeplaceEnginSelect", kWords, r_move_all},
    {"SetRecolteEnginSelect", kWords, r_harvest_all},
    {"SetAttaqueEnginSelect", kWords, r_attack_all},
    {"BatimentDeselectionner", kWords, r_structure_off},
    {"EnginTravailSelectionne", kWords, r_works},
    {"SetTransporteEnginSelect", kWords, r_transport_all},
    {"BatimentInitAttaqueSelect", kWords, r_turret<turret_orders::init_attack>},
    {"SetEnginConstruitBatiment", kWords, r_build},
    {"SetDechargeCaveEnginSelect", kWords, r_cave_unload_all},
    {"SetConstruitBatimentSelect", kWords, r_build_all},
};

}  // namespace

// kRoutines has static storage, so the table stays valid after this function returns.
frame::ProviderTable routines() { return {kRoutines, "Selection and order routine", site::kOrderLog}; }

Result<u32> call(MemoriaJogo& m, std::string_view name, const Arguments& args, u32 site) {
  if (name.size() < kShortestName || name.size() > kLongestName) return unported(name, site);
  // The search goes through the shared registry under Provider::Orders and not over kRoutines
  // directly. A name it does not hold ends in the same error as a name of the wrong length.
  const frame::RoutineRegistry::Answer answer = frame::registry().find(frame::Provider::Orders, name);
  if (answer.routine == nullptr) return unported(name, site);
  // The order of the words is what eax() to site_of() index, with the site last as word 4.
  const std::array<u32, kWords> words = {args[0], args[1], args[2], args[3], site};
  return answer.routine->routine(m, words);
}

}  // namespace ov_core::player_orders
