#include "frame/frame_call.hpp"

#include <array>

#include "economy/frame_economy.hpp"
#include "ai/frame_ai.hpp"
#include "combat/frame_combat.hpp"
#include "basics/frame_core.hpp"
#include "basics/frame_missions.hpp"
#include "units/frame_units.hpp"
#include "frame/routine_table.hpp"
#include "input/frame_input.hpp"
#include "util/fatal.hpp"

namespace ov_core::frame {

namespace {

using memory::MemoriaJogo;
using Args = std::span<const u32>;

// Who answers a name that `call` places itself.
enum class Route : u8 {
  AffGame,           // the game screen's display step
  Ai,                // the computer-player provider
  InputGame,         // InputGame without a player runtime
  InputSend,         // here
  Economy,           // the economy provider
  Combat,            // the combat provider
  MissionGetNum,     // here
  Units,             // the unit provider
  EvenementEnCours,  // here
  TestFinDeMission,  // the mission end test
  ProjectileCalcul,  // here
  IconeAction,       // the action-icon step
};

struct Entry {
  std::string_view name;
  Route route;
};

// Sorted by length: only names of 7 to 26 bytes are placed here.
constexpr std::array<Entry, 29> kNames = {{
    {"AffGame", Route::AffGame},
    {"iaSolver", Route::Ai},
    {"InputGame", Route::InputGame},
    {"InputSend", Route::InputSend},
    {"UpdateChamp", Route::Economy},
    {"ProjectileSet", Route::Combat},
    {"MissionGetNum", Route::MissionGetNum},
    {"AvanceMonstre", Route::Ai},
    {"PlayerGetType", Route::Economy},
    {"CalculMatiere", Route::Economy},
    {"ProjectileInit", Route::Combat},
    {"EnginNextEtape", Route::Units},
    {"SetUpdateChamp", Route::Economy},
    {"RechercheCalcul", Route::Economy},
    {"EvenementEnCours", Route::EvenementEnCours},
    {"TestFinDeMission", Route::TestFinDeMission},
    {"ProjectileCalcul", Route::ProjectileCalcul},
    {"MessageBoxCalcul", Route::Ai},
    {"ProcessInputGame", Route::Ai},
    {"CalculIconeAction", Route::IconeAction},
    {"CalculNextReflect", Route::Ai},
    {"BatimentNextEtape", Route::Units},
    {"ProjectileLineaire", Route::Combat},
    {"CalculEnginNextEtape", Route::Units},
    {"CalculCompteurMarche", Route::Economy},
    {"CalculBatimentNextEtape", Route::Units},
    {"PlayerAttaqueCalculSympa", Route::Economy},
    {"CalculCompteurProposition", Route::Economy},
    {"PlayerInitAllianceCompteur", Route::Economy},
}};

constexpr std::size_t kShortest = 7;
constexpr std::size_t kLongest = 26;

const Entry* place(std::string_view name) noexcept {
  if (name.size() < kShortest || name.size() > kLongest) return nullptr;
  for (const Entry& e : kNames) {
    if (e.name.size() > name.size()) break;
    if (same_name(e.name, name)) return &e;
  }
  return nullptr;
}

void need_args(Args args, std::size_t n, const char* what) {
  if (args.size() < n) fatal(what);
}

// Every other name goes down the chain: the core provider, then the movement
// provider (with the path finder's names), then the spawn provider, where the
// names nobody answers end. The core provider hands on what it does not answer.
Result<u32> chain(MemoriaJogo& mem, std::string_view name, Args args) { return frame_core::call(mem, name, args); }

Result<u32> routed(MemoriaJogo& mem, const Entry& e, Args args) {
  switch (e.route) {
    case Route::AffGame:
      return frame_input::affgame(mem);
    case Route::Ai:
      return frame_ai::call(mem, e.name, args);
    case Route::InputGame: {
      need_args(args, 1, "InputGame called without its player argument");
      // By name its key reads go to a log of its own that nobody reads.
      EventLog discarded(mem.record_all());
      OV_TRY(frame_input::input(mem, args[0], discarded));
      return 0u;
    }
    case Route::InputSend: {
      OV_ASSIGN(const u8 network, mem.u8(kNetworkByte));
      if (network != 0) return unported("InputSend network", 0x45ECAC);
      return 0u;
    }
    case Route::Economy:
      return frame_economy::call(mem, e.name, args);
    case Route::Combat:
      return frame_combat::call(mem, e.name, args);
    case Route::MissionGetNum: {
      OV_ASSIGN(const u8 mission, mem.u8(kMissionNumber));
      return u32{mission};
    }
    case Route::Units:
      return frame_units::call(mem, e.name, args);
    case Route::EvenementEnCours: {
      OV_ASSIGN(const u8 pending, mem.u8(kEventInProgress));
      return u32{pending};
    }
    case Route::TestFinDeMission:
      need_args(args, 1, "TestFinDeMission called without its player argument");
      return frame_missions::test(mem, args[0]);
    case Route::ProjectileCalcul:
      return projectile_calcul(mem);
    case Route::IconeAction:
      return frame_input::icons(mem);
  }
  return chain(mem, e.name, args);
}

}  // namespace

Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::span<const u32> args) {
  if (const Entry* e = place(name)) return routed(mem, *e, args);
  return chain(mem, name, args);
}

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
  OV_ASSIGN(const u32 table, mem.u32(kProjectileTablePtr));
  OV_ASSIGN(const u8 counter, mem.u8(kFrameCounter));
  auto record = [table](u32 i) { return table + kProjectileSize * i; };

  // Animation pass.
  for (u32 i = 0; i < kProjectileCount; ++i) {
    OV_ASSIGN(const u8 kind, mem.u8(record(i) + kProjectileKind));
    OV_ASSIGN(const u8 frame, mem.u8(record(i) + kProjectileFrame));
    if (const auto next = next_projectile_frame(kind, frame, counter)) {
      OV_TRY(mem.set_u8(record(i) + kProjectileFrame, *next));
    }
  }

  // Thirty movement passes; a projectile launched during a pass first moves
  // in the next one.
  for (u32 pass = 0; pass < kProjectilePasses; ++pass) {
    for (u32 i = 0; i < kProjectileCount; ++i) {
      OV_ASSIGN(const u8 active, mem.u8(record(i) + kProjectileActive));
      if (active == 0) continue;
      OV_ASSIGN(const u8 launched, mem.u8(record(i) + kProjectileNew));
      if (launched == 0) OV_TRY(frame_combat::advance(mem, record(i)));
    }
    for (u32 i = 0; i < kProjectileCount; ++i) {
      OV_ASSIGN(const u8 launched, mem.u8(record(i) + kProjectileNew));
      if (launched != 0) OV_TRY(mem.set_u8(record(i) + kProjectileNew, 0));
    }
  }

  return 0u;
}

}  // namespace ov_core::frame
