#include "world/dispatch_routines.hpp"

#include "combat/projectiles.hpp"
#include "frame/main_loop.hpp"
#include "frame/routine_registry.hpp"
#include "input/screen_steps.hpp"
#include "objectives/mission_end.hpp"
#include "state/memory_map.hpp"

namespace ov_core::dispatch {

namespace {

using frame::EventLog;
using frame::NamedRoutine;
using memory::MemoriaJogo;
using Args = std::span<const u32>;

Result<u32> r_affgame(MemoriaJogo& mem, Args) { return screen_steps::affgame(mem); }

Result<u32> r_input_game(MemoriaJogo& mem, Args args) {
  // By name its key reads go to a log of its own that nobody reads.
  EventLog discarded(mem.record_all());
  OV_TRY(screen_steps::input(mem, args[0], discarded));
  return 0u;
}

Result<u32> r_input_send(MemoriaJogo& mem, Args) {
  OV_ASSIGN(const u8 network, mem.u8(memory_map::kNetworkByte));
  if (network != 0) return unported("InputSend network", 0x45ECAC);
  return 0u;
}

Result<u32> r_evenement_en_cours(MemoriaJogo& mem, Args) {
  OV_ASSIGN(const u8 pending, mem.u8(memory_map::kEventRunning));
  return u32{pending};
}

Result<u32> r_test_fin_de_mission(MemoriaJogo& mem, Args args) { return mission_end::test(mem, args[0]); }
Result<u32> r_projectile_calcul(MemoriaJogo& mem, Args) { return projectiles::calcul(mem); }
Result<u32> r_calcul_icone_action(MemoriaJogo& mem, Args) { return screen_steps::icons(mem); }

// The names answered here: the frame loop's globals, the projectile pass, and
// the display, input and mission-end steps without a player runtime.
constexpr NamedRoutine kRoutines[] = {
    {"AffGame", 0, r_affgame},
    {"InputGame", 1, r_input_game},
    {"InputSend", 0, r_input_send},
    {"EvenementEnCours", 0, r_evenement_en_cours},
    {"TestFinDeMission", 1, r_test_fin_de_mission},
    {"ProjectileCalcul", 0, r_projectile_calcul},
    {"CalculIconeAction", 0, r_calcul_icone_action},
};

}  // namespace

frame::ProviderTable routines() { return {kRoutines, {}, 0}; }

}  // namespace ov_core::dispatch
