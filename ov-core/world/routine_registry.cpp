// Where each call of a legacy routine by name is answered: the providers of
// the engine, the order in which a call looks through them and the names
// `frame::call` places before the chain. This is the only place that order is
// written; the providers export their tables and call through the registry.
#include "frame/routine_registry.hpp"

#include "ai/ai_turn.hpp"
#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "combat/projectiles.hpp"
#include "economy/economy_routines.hpp"
#include "frame/call_by_name.hpp"
#include "input/player_orders.hpp"
#include "movement/legacy_path.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "units/spawn.hpp"
#include "units/unit_step.hpp"
#include "world/dispatch_routines.hpp"

namespace ov_core::frame {

namespace {

using P = Provider;

// --- Names `frame::call` places before the chain -----------------------------------
constexpr std::string_view kToAi[] = {
    "iaSolver", "AvanceMonstre", "MessageBoxCalcul", "ProcessInputGame", "CalculNextReflect",
};
constexpr std::string_view kToEconomy[] = {
    "UpdateChamp",
    "PlayerGetType",
    "CalculMatiere",
    "SetUpdateChamp",
    "RechercheCalcul",
    "CalculCompteurMarche",
    "PlayerAttaqueCalculSympa",
    "CalculCompteurProposition",
    "PlayerInitAllianceCompteur",
};
constexpr std::string_view kToCombat[] = {"ProjectileSet", "ProjectileInit", "ProjectileLineaire"};
constexpr std::string_view kToUnits[] = {
    "EnginNextEtape",
    "BatimentNextEtape",
    "CalculEnginNextEtape",
    "CalculBatimentNextEtape",
};

// --- Names the computer-player provider hands to the raids and the solver ----------
constexpr std::string_view kAiToRaid[] = {
    "iaGroupNew",
    "StockeAction",
    "iagUnitAddToGroup",
    "ConstruitGroupeMonstre",
    "iagUnitGetNextUnitInGroup",
    "iagUnitGetFirstUnitInGroup",
};
constexpr std::string_view kAiToTasks[] = {"RaidRule", "iaProbNew", "iaProbPost", "iaProbSleep"};

// --- The searches ---------------------------------------------------------------------
// `frame::call`: its own names, the names it places, then the chain: the core
// provider, the movement provider (with the path finder's names) and the
// spawn provider, where the names nobody answers end.
constexpr Source kFromDispatch[] = {
    {P::Dispatch},
    {P::Ai, kToAi},
    {P::Economy, kToEconomy},
    {P::Combat, kToCombat},
    {P::Units, kToUnits},
    {P::Core},
    {P::Movement},
    {P::Path},
    {P::Spawn},
};
constexpr Source kFromCore[] = {{P::Core}, {P::Movement}, {P::Path}, {P::Spawn}};
constexpr Source kFromMovement[] = {{P::Movement}, {P::Path}, {P::Spawn}};
constexpr Source kFromPath[] = {{P::Path}};
constexpr Source kFromSpawn[] = {{P::Spawn}};
constexpr Source kFromUnits[] = {{P::Units}};
constexpr Source kFromAi[] = {{P::Ai}, {P::Raid, kAiToRaid}, {P::Tasks, kAiToTasks}};
constexpr Source kFromRaid[] = {{P::Raid}};
constexpr Source kFromTasks[] = {{P::Tasks}};
constexpr Source kFromEconomy[] = {{P::Economy}};
constexpr Source kFromCombat[] = {{P::Combat}};
// The players' selection and order routines are reached through
// `player_orders::call` only, which reports an unknown name at its caller's site.
constexpr Source kFromOrders[] = {{P::Orders}};

constexpr Search kSearches[] = {
    {P::Dispatch, kFromDispatch, P::Spawn},
    {P::Core, kFromCore, P::Spawn},
    {P::Movement, kFromMovement, P::Spawn},
    {P::Path, kFromPath, P::Path},
    {P::Spawn, kFromSpawn, P::Spawn},
    {P::Units, kFromUnits, P::Units},
    {P::Ai, kFromAi, P::Ai},
    {P::Raid, kFromRaid, P::Raid},
    {P::Tasks, kFromTasks, P::Tasks},
    {P::Economy, kFromEconomy, P::Economy},
    {P::Combat, kFromCombat, P::Combat},
    {P::Orders, kFromOrders, P::Orders},
};

RegistryLayout make_layout() {
  RegistryLayout layout;
  layout.providers[index_of(P::Dispatch)] = dispatch::routines();
  layout.providers[index_of(P::Core)] = core_routines::routines();
  layout.providers[index_of(P::Movement)] = unit_movement::routines();
  layout.providers[index_of(P::Path)] = legacy_path::routines();
  layout.providers[index_of(P::Spawn)] = spawn::routines();
  layout.providers[index_of(P::Units)] = unit_step::routines();
  layout.providers[index_of(P::Ai)] = ai_turn::routines();
  layout.providers[index_of(P::Raid)] = raids::routines();
  layout.providers[index_of(P::Tasks)] = task_solver::routines();
  layout.providers[index_of(P::Economy)] = economy::routines();
  layout.providers[index_of(P::Combat)] = projectiles::routines();
  layout.providers[index_of(P::Orders)] = player_orders::routines();
  layout.searches = kSearches;
  return layout;
}

const RegistryLayout& engine_layout() {
  static const RegistryLayout layout = make_layout();
  return layout;
}

}  // namespace

}  // namespace ov_core::frame

// The layout installed when the engine is loaded. The engine's link options
// name this object's symbol, so that every program linking the engine keeps it.
extern "C" {
bool engine_routine_layout_installed = ov_core::frame::install_routine_layout(&ov_core::frame::engine_layout);
}
