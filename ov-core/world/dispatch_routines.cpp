#include "frame/call_by_name.hpp"

#include <array>

#include "combat/projectiles.hpp"
#include "frame/routine_registry.hpp"
#include "input/screen_steps.hpp"
#include "objectives/mission_end.hpp"
#include "state/memory_map.hpp"
#include "state/projectile_record.hpp"

namespace ov_core::frame {

namespace {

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
Result<u32> r_projectile_calcul(MemoriaJogo& mem, Args) { return projectile_calcul(mem); }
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

ProviderTable dispatch_routines() { return {kRoutines, {}, 0}; }

std::optional<u8> next_projectile_frame(u8 kind, u8 frame, u8 counter) {
  const u32 f = frame;
  switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 17:
      return static_cast<u8>((f + counter) & 3);
    case 20:
    case 21:
    case 22:
    case 23:
      return static_cast<u8>((f + counter) & 7);
    case 29:
    case 30: {
      // Frames 12 to 19 cycle once reached.
      if (f < 12) return static_cast<u8>(f + 1);
      const u32 next = (f + 1) % 20;
      return static_cast<u8>(next == 0 ? 12 : next);
    }
    case 6:
    case 7:
    case 8:
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 31:
    case 32:
    case 33:
    case 34:
      return static_cast<u8>(f + 1);
    default:
      return std::nullopt;
  }
}

Result<u32> projectile_calcul(memory::MemoriaJogo& mem) {
  // The table and the animation clock.
  OV_ASSIGN(const u32 table, mem.u32(memory_map::kProjectileTable));
  OV_ASSIGN(const u8 counter, mem.u8(memory_map::kFrameCounter));
  auto record = [table](u32 i) { return table + projectile::kSize * i; };

  // Animation pass.
  for (u32 i = 0; i < kProjectileCount; ++i) {
    OV_ASSIGN(const u8 kind, mem.get(record(i), projectile::kKind));
    OV_ASSIGN(const u8 frame, mem.get(record(i), projectile::kFrame));
    if (const auto next = next_projectile_frame(kind, frame, counter)) {
      OV_TRY(mem.put(record(i), projectile::kFrame, *next));
    }
  }

  // Thirty movement passes; a projectile launched during a pass first moves
  // in the next one.
  for (u32 pass = 0; pass < kProjectilePasses; ++pass) {
    for (u32 i = 0; i < kProjectileCount; ++i) {
      OV_ASSIGN(const u8 active, mem.get(record(i), projectile::kActive));
      if (active == 0) continue;
      OV_ASSIGN(const u8 launched, mem.get(record(i), projectile::kNew));
      if (launched == 0) OV_TRY(projectiles::advance(mem, record(i)));
    }
    for (u32 i = 0; i < kProjectileCount; ++i) {
      OV_ASSIGN(const u8 launched, mem.get(record(i), projectile::kNew));
      if (launched != 0) OV_TRY(mem.put(record(i), projectile::kNew, 0));
    }
  }

  return 0u;
}

}  // namespace ov_core::frame
