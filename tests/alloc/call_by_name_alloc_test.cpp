// Routine calls by name allocate nothing: `frame::call` finds the routine and
// runs it without building names, argument lists or register copies on the
// heap, for the names it answers itself, the ones it routes and the ones that
// go down the chain of providers.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "alloc/alloc_counter.hpp"
#include "frame/call_by_name.hpp"
#include "frame/routine_registry.hpp"
#include "services/core_routines.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "testkit/stage_tick.hpp"

namespace call_by_name_alloc_test {

namespace {

using ov_core::u32;
using ov_core::memory::MemoriaJogo;
using ov_test::alloc::Counter;

struct Call {
  std::string_view name;
  std::vector<u32> args;
};

// A cell inside the stage's map and a zone past the ones the game screen uses.
constexpr u32 kCell = 0x2020;
constexpr u32 kSpareZone = 200;
constexpr u32 kSpareZoneWord = ov_core::memory_map::kZones + 16 * kSpareZone;

// Routines answered by engine code, by provider: the core (generators, bits,
// zones, animation, unit, cell and structure queries), the names frame::call
// answers itself, the movement and spawn providers down the chain, and the
// names it routes to the economy, unit, computer-player, mission-end and
// display steps (the unit and structure loops of the idle stage included).
const std::vector<Call>& calls() {
  static const std::vector<Call> table = {
      {"Random", {}},
      {"rand", {}},
      {"LongRand", {}},
      {"GetBit", {0x5A, 3}},
      {"SetBit", {kSpareZoneWord, 2, 1}},
      {"SetClipping", {0, 0, 639, 479}},
      {"MouseSetZone", {kSpareZone, 1, 2, 3, 4}},
      {"MouseTestZone", {1, 31}},
      {"InitGameZone", {1}},
      {"NextAnimTerrain", {0, 0}},
      {"NextAnimVeget", {0, 0}},
      {"GameNextFrame", {}},
      {"ExisteEngin", {0}},
      {"EnginGetType", {0}},
      {"EnginGetPlayer", {0}},
      {"EnginEstTerreur", {0}},
      {"CalculFatigue", {0}},
      {"TypeEnginSeFatigue", {3}},
      {"CaseEstIlluminee", {kCell, 0}},
      {"TerrainEstDecouvert", {kCell, 0}},
      {"SetCollision", {kCell, 0}},
      {"BatimentCollision", {0, 0}},
      {"BatimentGetCase", {0}},
      {"BatimentEstDecouvert", {0, 0}},
      {"BatimentIllumine", {0, 0, 1}},
      {"BatimentDecouvre", {0, 0}},
      {"MessageBoxExiste", {0}},
      {"ChercheContacteur", {0}},
      {"PlayerEstContacterPourAlliance", {0, 1}},
      {"MissionGetNum", {0}},
      {"EvenementEnCours", {}},
      {"InputSend", {}},
      {"ProjectileCalcul", {}},
      {"Distance2d", {1, 2, 30, 40}},
      {"CalculDirection", {kCell, kCell + 0x101}},
      {"EnginEstVivant", {0}},
      {"EnginGetCase", {0}},
      {"PlayerGetColor", {0}},
      {"TerrainEnCollision", {kCell, 0}},
      {"PlayerGetType", {0, 0, 0, 0, 0}},
      {"CalculMatiere", {0, 0, 0, 0, 0}},
      {"UpdateChamp", {0, 0, 0, 0, 0}},
      {"RechercheCalcul", {0, 0, 0, 0, 0}},
      {"CalculCompteurMarche", {0, 0, 0, 0, 0}},
      {"PlayerAttaqueCalculSympa", {0, 0, 0, 0, 0}},
      {"EnginNextEtape", {0, 0, 0, 0, 0}},
      {"BatimentNextEtape", {0, 0, 0, 0, 0}},
      {"CalculEnginNextEtape", {0, 0, 0, 0, 0}},
      {"CalculBatimentNextEtape", {0, 0, 0, 0, 0}},
      {"AvanceMonstre", {0, 0, 0, 0, 0}},
      {"MessageBoxCalcul", {0, 0, 0, 0, 0}},
      {"TestFinDeMission", {0, 0, 0, 0, 0}},
      {"AffGame", {0, 0, 0, 0, 0}},
  };
  return table;
}

MemoriaJogo stage() {
  auto image = ov_test::synthetic_stage_tick_image();
  if (!image) {
    ADD_FAILURE() << image.error().display();
    return MemoriaJogo();
  }
  return std::move(*image);
}

ov_core::Result<u32> run(MemoriaJogo& m, const Call& c) {
  return ov_core::frame::call(m, c.name, std::span<const u32>(c.args));
}

// Each routine, called 200 times in a transaction after a warm-up
// transaction of the same calls (which gives the undo log its room),
// allocates nothing.
TEST(FrameCallAlloc, RoutinesAnsweredByEngineCodeAllocateNothing) {
  const MemoriaJogo start = stage();
  ASSERT_GT(start.region_count(), 0u);
  constexpr int kCalls = 200;
  for (const Call& c : calls()) {
    SCOPED_TRACE(std::string(c.name));
    MemoriaJogo m = start;
    m.begin();
    for (int i = 0; i < kCalls; ++i) {
      const auto r = run(m, c);
      ASSERT_TRUE(r.has_value()) << r.error().display();
    }
    m.rollback();

    m.begin();
    std::uint64_t allocations = 0;
    int done = 0;
    {
      const Counter counter;
      while (done < kCalls && run(m, c).has_value()) ++done;
      allocations = counter.count();
    }
    m.commit();
    EXPECT_EQ(done, kCalls);
    EXPECT_EQ(allocations, 0u);
  }
}

// Calls that come in at a provider (as the providers' own `call` functions
// make them) allocate nothing either, including one the spawn provider hands
// to the core provider by name.
TEST(FrameCallAlloc, CallsAtAProviderAllocateNothing) {
  using ov_core::frame::Provider;
  struct At {
    Provider entry;
    Call call;
  };
  const At cases[] = {
      {Provider::Core, {"Random", {}}},
      {Provider::Core, {"Distance2d", {1, 2, 30, 40}}},
      {Provider::Movement, {"CalculDirection", {kCell, kCell + 0x101}}},
      {Provider::Spawn, {"EnginGetType", {0}}},
      {Provider::Economy, {"PlayerGetType", {0}}},
      {Provider::Ai, {"MessageBoxCalcul", {}}},
      {Provider::Units, {"EnginNextEtape", {0}}},
  };
  const MemoriaJogo start = stage();
  ASSERT_GT(start.region_count(), 0u);
  for (const At& c : cases) {
    SCOPED_TRACE(std::string(c.call.name));
    MemoriaJogo m = start;
    const std::span<const u32> args(c.call.args);
    m.begin();
    ASSERT_TRUE(ov_core::frame::call_at(c.entry, m, c.call.name, args).has_value());
    m.rollback();
    m.begin();
    std::uint64_t allocations = 0;
    int done = 0;
    {
      const Counter counter;
      while (done < 200 && ov_core::frame::call_at(c.entry, m, c.call.name, args).has_value()) ++done;
      allocations = counter.count();
    }
    m.commit();
    EXPECT_EQ(done, 200);
    EXPECT_EQ(allocations, 0u);
  }
}

// A name nobody answers ends in the chain's UnportedCallee without allocating.
TEST(FrameCallAlloc, UnknownNameFailsWithoutAllocating) {
  MemoriaJogo m = stage();
  const std::vector<u32> args = {1, 2, 3, 4, 5};
  const auto warm = ov_core::frame::call(m, "NoSuchRoutineAnywhere", args);
  ASSERT_FALSE(warm.has_value());
  const Counter counter;
  for (int i = 0; i < 200; ++i) {
    const auto r = ov_core::frame::call(m, "NoSuchRoutineAnywhere", args);
    if (r.has_value()) break;
  }
  EXPECT_EQ(counter.count(), 0u);
}

}  // namespace

}  // namespace call_by_name_alloc_test
