// The selection and order routines answered by name.
#include "input/player_orders.hpp"

#include "input/player_orders_internal.hpp"
#include "structures/turret_orders.hpp"
#include "units/eating.hpp"
#include "units/selection_groups.hpp"

namespace ov_core::player_orders {

using namespace detail;

namespace {

using frame::NamedRoutine;
using frame::RoutineArgs;

constexpr std::size_t kShortestName = 8;
constexpr std::size_t kLongestName = 26;
constexpr std::size_t kWords = 5;  // eax, edx, ebx, ecx, site

constexpr u8 b8(u32 v) { return static_cast<u8>(v); }
constexpr u16 w16(u32 v) { return static_cast<u16>(v); }
constexpr u32 eax(RoutineArgs a) { return a[0]; }
constexpr u32 edx(RoutineArgs a) { return a[1]; }
constexpr u32 ebx(RoutineArgs a) { return a[2]; }
constexpr u32 ecx(RoutineArgs a) { return a[3]; }
constexpr u32 site_of(RoutineArgs a) { return a[4]; }
Arguments registers(RoutineArgs a) { return {a[0], a[1], a[2], a[3]}; }

Result<u32> done(const Status& s, u32 value) {
  if (!s) return fail(s.error());
  return value;
}

// The turret routines, on a register record of the four argument words.
template <const std::string_view& Name>
Result<u32> r_turret(MemoriaJogo& m, RoutineArgs a) {
  ov_core::state::Registers r;
  r.eax = eax(a);
  r.edx = edx(a);
  r.ebx = ebx(a);
  r.ecx = ecx(a);
  OV_ASSIGN(const ov_core::state::Registers out, turret_orders::entry(m, Name, r));
  return out.eax;
}

Result<u32> r_posable(MemoriaJogo& m, RoutineArgs a) { return posable(m, b8(eax(a)), w16(edx(a)), w16(ebx(a))); }

// Where a player's group stands, from the whole register record.
Result<u32> r_centre(MemoriaJogo& m, RoutineArgs a) {
  ov_core::state::Registers r;
  r.eax = eax(a);
  r.edx = edx(a);
  r.ebx = ebx(a);
  r.ecx = ecx(a);
  OV_ASSIGN(const ov_core::state::Registers out, selection_groups::centre(m, r));
  return out.eax;
}

Result<u32> r_cave_unload(MemoriaJogo& m, RoutineArgs a) {
  return eating::unload(m, w16(eax(a)), w16(edx(a)), site_of(a));
}

Result<u32> r_cave_unload_all(MemoriaJogo& m, RoutineArgs a) {
  return done(eating::select_unload(m, b8(eax(a)), w16(edx(a)), site_of(a)), 0);
}

Result<u32> r_ask(MemoriaJogo& m, RoutineArgs a) { return done(ask(m, w16(eax(a)), w16(edx(a)), b8(ebx(a))), 0); }

// The fifth argument, y2, comes in where the call's site does.
Result<u32> r_in_zone(MemoriaJogo& m, RoutineArgs a) {
  OV_ASSIGN(const bool inside, in_zone(m, w16(eax(a)), w16(edx(a)), w16(ebx(a)), w16(ecx(a)), w16(site_of(a))));
  return inside ? 1u : 0u;
}

// Deselection also disarms the input: no armed value, no box drag, normal
// input mode, and the action icons are refreshed.
Result<u32> r_deselection(MemoriaJogo& m, RoutineArgs a) {
  const u8 p = b8(eax(a));
  OV_TRY(list_of(p, site_of(a)));
  OV_TRY(deselect(m, p));
  OV_TRY(set_selected_structure(m, p, kNoStructure));
  OV_TRY(m.set_u8(memory_map::kArmedValue, 0xFF));
  OV_TRY(m.set_u8(memory_map::kBoxSelection, 0));
  OV_TRY(m.set_u16(memory_map::kInputMode, 0));
  OV_TRY(m.set_u8(memory_map::kRightArmed, 0));
  OV_TRY(m.set_u8(memory_map::kPanelRedraw, 1));
  return u32{p};
}

Result<u32> r_select(MemoriaJogo& m, RoutineArgs a) {
  OV_TRY(list_of(eax(a), site_of(a)));
  return done(select(m, b8(eax(a)), w16(edx(a)), w16(ebx(a))), 0);
}

Result<u32> r_attack(MemoriaJogo& m, RoutineArgs a) { return attack(m, w16(eax(a)), b8(edx(a)), w16(ebx(a))); }
Result<u32> r_harvest(MemoriaJogo& m, RoutineArgs a) { return harvest_order(m, w16(eax(a)), w16(edx(a))); }
Result<u32> r_transport(MemoriaJogo& m, RoutineArgs a) { return transport_order(m, w16(eax(a)), w16(edx(a))); }
Result<u32> r_build(MemoriaJogo& m, RoutineArgs a) { return build_order(m, w16(eax(a)), b8(edx(a)), w16(ebx(a))); }

Result<u32> r_deselect_unit(MemoriaJogo& m, RoutineArgs a) {
  const u16 u = w16(eax(a));
  OV_ASSIGN(const u32 r, unit_record(m, u));
  OV_ASSIGN(const u8 flag, m.u8(r + field::kSelected));
  if (flag == 0) return r;
  OV_ASSIGN(const u8 owner, m.u8(r + field::kUnitOwner));
  OV_TRY(m.set_u8(r + field::kSelected, 0));
  // Only players 0 to 3 have a list the unit could stand in.
  if (owner < kPlayers) OV_TRY(retire(m, u, owner));
  return r;
}

Result<u32> r_add(MemoriaJogo& m, RoutineArgs a) {
  OV_TRY(list_of(edx(a), site_of(a)));
  return done(append(m, w16(eax(a)), b8(edx(a)), false), 0);
}

Result<u32> r_add_strict(MemoriaJogo& m, RoutineArgs a) {
  OV_TRY(list_of(edx(a), site_of(a)));
  return done(append(m, w16(eax(a)), b8(edx(a)), true), w16(eax(a)));
}

Result<u32> r_retire(MemoriaJogo& m, RoutineArgs a) {
  OV_TRY(list_of(edx(a), site_of(a)));
  return done(retire(m, w16(eax(a)), b8(edx(a))), 0);
}

Result<u32> r_deselect_group(MemoriaJogo& m, RoutineArgs a) {
  OV_TRY(list_of(eax(a), site_of(a)));
  return done(deselect(m, b8(eax(a))), 0);
}

Result<u32> r_select_structure(MemoriaJogo& m, RoutineArgs a) { return select_structure_from(m, eax(a), site_of(a)); }

Result<u32> r_selectable(MemoriaJogo& m, RoutineArgs a) {
  OV_ASSIGN(const bool may, selectable(m, w16(eax(a))));
  return may ? 1u : 0u;
}

Result<u32> r_structure_off(MemoriaJogo& m, RoutineArgs a) {
  const u8 p = b8(eax(a));
  if (p >= kPlayers) return unported("selected structure of a player above 3", site_of(a));
  return done(set_selected_structure(m, p, kNoStructure), p);
}

Result<u32> r_works(MemoriaJogo& m, RoutineArgs a) { return works(m, b8(eax(a)), b8(edx(a)), site_of(a)); }

template <const char* Name>
Result<u32> r_loop_a(MemoriaJogo& m, RoutineArgs a) {
  return loop_a(m, Name, registers(a), site_of(a));
}
template <const char* Name>
Result<u32> r_loop_b(MemoriaJogo& m, RoutineArgs a) {
  return loop_b(m, Name, registers(a), site_of(a));
}
constexpr char kMove[] = "SetDeplaceEnginSelect";
constexpr char kHarvestAll[] = "SetRecolteEnginSelect";
constexpr char kAttackAll[] = "SetAttaqueEnginSelect";
constexpr char kTransportAll[] = "SetTransporteEnginSelect";
constexpr char kBuildAll[] = "SetConstruitBatimentSelect";
constexpr char kMine[] = "SetMineEnginSelect";
constexpr char kPickUp[] = "SetRamasseEnginSelect";
constexpr char kDepot[] = "SetDepotEnginSelect";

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
    {"SetMineEnginSelect", kWords, r_loop_b<kMine>},
    {"EnginSelectionnable", kWords, r_selectable},
    {"SetDepotEnginSelect", kWords, r_loop_b<kDepot>},
    {"EnginGetCentreGroupe", kWords, r_centre},
    {"RetireSelectionEngin", kWords, r_retire},
    {"BatimentPeutAttaquer", kWords, r_turret<turret_orders::kCanAttack>},
    {"SetDechargeCaveEngin", kWords, r_cave_unload},
    {"SetRamasseEnginSelect", kWords, r_loop_b<kPickUp>},
    {"SetDeplaceEnginSelect", kWords, r_loop_a<kMove>},
    {"SetRecolteEnginSelect", kWords, r_loop_a<kHarvestAll>},
    {"SetAttaqueEnginSelect", kWords, r_loop_a<kAttackAll>},
    {"BatimentDeselectionner", kWords, r_structure_off},
    {"EnginTravailSelectionne", kWords, r_works},
    {"SetTransporteEnginSelect", kWords, r_loop_a<kTransportAll>},
    {"BatimentInitAttaqueSelect", kWords, r_turret<turret_orders::kInitAttack>},
    {"SetEnginConstruitBatiment", kWords, r_build},
    {"SetDechargeCaveEnginSelect", kWords, r_cave_unload_all},
    {"SetConstruitBatimentSelect", kWords, r_loop_a<kBuildAll>},
};

}  // namespace

frame::ProviderTable routines() { return {kRoutines, "Selection and order routine", site::kOrderLog}; }

Result<u32> select_structure_from(MemoriaJogo& m, u32 s, u32 site) {
  OV_TRY(structure_record(s, site));
  return done(select_structure(m, w16(s)), 0);
}

Result<u32> call(MemoriaJogo& m, std::string_view name, const Arguments& args, u32 site) {
  if (name.size() < kShortestName || name.size() > kLongestName) return unported(name, site);
  const frame::RoutineRegistry::Answer answer = frame::registry().find(frame::Provider::Orders, name);
  if (answer.routine == nullptr) return unported(name, site);
  const std::array<u32, kWords> words = {args[0], args[1], args[2], args[3], site};
  return answer.routine->routine(m, words);
}

}  // namespace ov_core::player_orders
