// The routine registry: who answers each name for a call that comes in at
// each provider, what a name nobody answers ends in, and the one policy for
// an argument list shorter than the routine reads; first on small layouts
// built here, then on the engine's own.
#include "frame/routine_registry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fixture.hpp"
#include "util/fatal.hpp"

namespace routine_registry_test {

namespace {

using ov_core::EngineError;
using ov_core::Fatal;
using ov_core::u32;
using ov_core::frame::NamedRoutine;
using ov_core::frame::Provider;
using ov_core::frame::ProviderTable;
using ov_core::frame::RegistryLayout;
using ov_core::frame::RoutineArgs;
using ov_core::frame::RoutineRegistry;
using ov_core::frame::Search;
using ov_core::frame::Source;
using ov_core::memory::MemoriaJogo;
using P = Provider;

constexpr std::size_t kProviders = ov_core::frame::kProviderCount;

template <u32 V>
ov_core::Result<u32> answer(MemoriaJogo&, RoutineArgs) {
  return V;
}
ov_core::Result<u32> first_word(MemoriaJogo&, RoutineArgs a) { return a[0]; }

// --- Small layouts ---------------------------------------------------------------------

constexpr NamedRoutine kFirst[] = {{"Alpha", 0, answer<1>}, {"Beta", 0, answer<2>}, {"Beta", 0, answer<9>}};
constexpr NamedRoutine kSecond[] = {{"Beta", 0, answer<3>}, {"Gamma", 0, answer<4>}, {"Delta", 0, answer<5>}};
constexpr NamedRoutine kThird[] = {{"Gamma", 0, answer<6>}, {"TwoWords", 2, first_word}};

constexpr std::string_view kListed[] = {"Beta", "Delta"};
// Core: its own table, then only "Beta" and "Delta" of the movement table,
// then the spawn table.
constexpr Source kChain[] = {{P::Core}, {P::Movement, kListed}, {P::Spawn}};

// Each provider on its own, ending in a text naming it; Core searches kChain
// and ends at Spawn.
struct Layout {
  std::vector<std::vector<Source>> sources;
  std::vector<Search> searches;
  std::vector<std::string> texts;
  RegistryLayout layout;

  Layout() : sources(kProviders), texts(kProviders) {
    for (std::size_t p = 0; p < kProviders; ++p) {
      const auto id = static_cast<Provider>(p);
      texts[p] = "end of " + std::string(ov_core::frame::provider_name(id));
      layout.providers[p] = ProviderTable{{}, texts[p], 0x400000 + static_cast<u32>(p)};
      sources[p] = {Source{id}};
    }
    layout.providers[index(P::Core)].routines = kFirst;
    layout.providers[index(P::Movement)].routines = kSecond;
    layout.providers[index(P::Spawn)].routines = kThird;
    sources[index(P::Core)].assign(std::begin(kChain), std::end(kChain));
    for (std::size_t p = 0; p < kProviders; ++p) {
      const auto id = static_cast<Provider>(p);
      searches.push_back(Search{id, sources[p], id == P::Core ? P::Spawn : id});
    }
    layout.searches = searches;
  }
  static std::size_t index(Provider p) { return ov_core::frame::index_of(p); }
};

std::optional<u32> run(const RoutineRegistry& r, Provider entry, std::string_view name) {
  MemoriaJogo mem;
  const u32 words[2] = {7, 8};
  const auto result = r.call(entry, mem, name, words);
  if (!result) return std::nullopt;
  return *result;
}

TEST(RoutineRegistry, TheFirstSourceThatAnswersANameAnswersIt) {
  const Layout l;
  const RoutineRegistry r(l.layout);
  struct Case {
    Provider entry;
    const char* name;
    std::optional<u32> result;
  };
  const Case cases[] = {
      {P::Core, "Alpha", 1},
      {P::Core, "Beta", 2},       // the first table before the second, the first entry of a table
      {P::Core, "Gamma", 6},      // not listed from the second table: the third answers
      {P::Core, "Delta", 5},      //
      {P::Core, "TwoWords", 7},   //
      {P::Movement, "Beta", 3},   // called at the second provider: its whole table
      {P::Movement, "Gamma", 4},  //
      {P::Movement, "Alpha", {}},
      {P::Spawn, "Gamma", 6},
      {P::Core, "alpha", {}},
      {P::Core, "Alph", {}},
      {P::Core, "", {}},
      {P::Core, "AlphaBetaGammaDeltaEpsilonZetaEta", {}},  // longer than any routine name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(r, c.entry, c.name), c.result) << ov_core::frame::provider_name(c.entry) << " " << c.name;
  }
  EXPECT_EQ(r.find(P::Core, "Gamma").provider, P::Spawn);
  EXPECT_EQ(r.find(P::Core, "Delta").provider, P::Movement);
  EXPECT_EQ(r.find(P::Core, "Gamma").routine, &kThird[0]);

  // "Beta" is answered by two sources; the second table's "Gamma" is not searched.
  const auto shared = ov_core::frame::shared_names(l.layout, P::Core);
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared[0].name, "Beta");
  EXPECT_EQ(shared[0].answered_by, P::Core);
  EXPECT_EQ(shared[0].also, P::Movement);
}

TEST(RoutineRegistry, ANameNobodyAnswersEndsInTheSearchsEnd) {
  const Layout l;
  const RoutineRegistry r(l.layout);
  MemoriaJogo mem;
  EXPECT_EQ(r.call(P::Core, mem, "Omega", {}).error(), EngineError::unported_callee("end of frame_spawn", 0x400004));
  EXPECT_EQ(r.call(P::Movement, mem, "Omega", {}).error(),
            EngineError::unported_callee("end of frame_movement", 0x400002));
}

TEST(RoutineRegistry, AShortArgumentListIsFatalBeforeTheRoutineRuns) {
  const Layout l;
  const RoutineRegistry r(l.layout);
  MemoriaJogo mem;
  const u32 words[3] = {5, 6, 7};
  for (std::size_t n = 0; n <= 3; ++n) {
    const RoutineArgs args(words, n);
    if (n < 2) {
      try {
        (void)r.call(P::Spawn, mem, "TwoWords", args);
        ADD_FAILURE() << n << " words";
      } catch (const Fatal& f) {
        EXPECT_STREQ(f.what(), "TwoWords: argument list shorter than the routine reads");
      }
    } else {
      EXPECT_EQ(*r.call(P::Spawn, mem, "TwoWords", args), 5u) << n;
    }
  }
}

TEST(RoutineRegistry, AMalformedLayoutIsAProgrammingError) {
  {  // a listed name its provider does not answer
    Layout l;
    static constexpr std::string_view kMissing[] = {"Delta", "Epsilon"};
    l.sources[Layout::index(P::Core)][1].only = kMissing;
    EXPECT_THROW(RoutineRegistry{l.layout}, Fatal);
  }
  {  // a search that ends at a provider with no text for unknown names
    Layout l;
    l.layout.providers[Layout::index(P::Spawn)].unknown_text = {};
    EXPECT_THROW(RoutineRegistry{l.layout}, Fatal);
  }
  {  // a provider without a search, and one with two
    Layout l;
    l.searches.pop_back();
    l.layout.searches = l.searches;
    EXPECT_THROW(RoutineRegistry{l.layout}, Fatal);
    l.searches.push_back(l.searches.front());
    l.layout.searches = l.searches;
    EXPECT_THROW(RoutineRegistry{l.layout}, Fatal);
  }
  {  // more names on one search than the registry has room for
    Layout l;
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back("Routine" + std::to_string(i));
    std::vector<NamedRoutine> many;
    for (const std::string& n : names) many.push_back({n, 0, answer<1>});
    l.layout.providers[Layout::index(P::Units)].routines = many;
    EXPECT_THROW(RoutineRegistry{l.layout}, Fatal);
  }
}

// --- The engine's layout ------------------------------------------------------------------

const RoutineRegistry& engine() { return ov_core::frame::registry(); }

TEST(EngineRoutineRegistry, EachNameReachesTheProviderThatAnswersIt) {
  struct Case {
    Provider entry;
    const char* name;
    std::optional<Provider> provider;  // none: nobody answers it from there
  };
  const Case cases[] = {
      // frame::call: its own names, the names it places, then the chain.
      {P::Dispatch, "AffGame", P::Dispatch},
      {P::Dispatch, "InputGame", P::Dispatch},
      {P::Dispatch, "ProjectileCalcul", P::Dispatch},
      {P::Dispatch, "iaSolver", P::Ai},
      {P::Dispatch, "CalculNextReflect", P::Ai},
      {P::Dispatch, "PlayerGetType", P::Economy},
      {P::Dispatch, "PlayerInitAllianceCompteur", P::Economy},
      {P::Dispatch, "ProjectileSet", P::Combat},
      {P::Dispatch, "CalculBatimentNextEtape", P::Units},
      {P::Dispatch, "MissionGetNum", P::Core},
      {P::Dispatch, "EnginGetType", P::Core},  // the spawn provider has it too
      {P::Dispatch, "rand", P::Core},
      {P::Dispatch, "PlayerEstContacterPourAlliance", P::Core},
      {P::Dispatch, "Distance2d", P::Movement},
      {P::Dispatch, "CheminCalcul", P::Path},
      {P::Dispatch, "Chemin_Verouille", P::Path},
      {P::Dispatch, "CreerEngin", P::Spawn},
      {P::Dispatch, "PlayerGetColor", P::Spawn},  // the economy's is not on the chain
      {P::Dispatch, "EnginOccupeCase", {}},       // only the unit provider called directly
      {P::Dispatch, "iagMessTestSendMessageEngin", {}},
      {P::Dispatch, "iagUnitNoyau", {}},
      {P::Dispatch, "BagVide", {}},
      {P::Dispatch, "iaGroupNew", {}},
      // The chain from each of its members.
      {P::Core, "EnginGetType", P::Core},
      {P::Core, "OptimiseChemin", P::Path},
      {P::Core, "AffGame", {}},
      {P::Core, "iaSolver", {}},
      {P::Movement, "Random", {}},
      {P::Movement, "AvanceEngin", P::Movement},
      {P::Movement, "GetFreeCell", P::Spawn},
      {P::Path, "CheminCalcul", P::Path},
      {P::Path, "Distance2d", {}},
      {P::Spawn, "EnginGetType", P::Spawn},  // which hands it to the core provider by name
      {P::Spawn, "CheminCalcul", {}},
      // The computer players, with the names they hand to the raids and the solver.
      {P::Ai, "iaSolver", P::Ai},
      {P::Ai, "AvanceMonstre", P::Ai},
      {P::Ai, "iagUnitNoyau", P::Ai},
      {P::Ai, "iaGroupNew", P::Raid},
      {P::Ai, "iagUnitGetFirstUnitInGroup", P::Raid},
      {P::Ai, "RaidRule", P::Tasks},
      {P::Ai, "iaProbPost", P::Tasks},
      {P::Ai, "PlayerGetType", {}},
      {P::Raid, "AvanceMonstre", P::Raid},
      {P::Raid, "iaProbPost", {}},
      {P::Tasks, "iaSolver", P::Tasks},
      // The providers called directly.
      {P::Units, "EnginOccupeCase", P::Units},
      {P::Units, "Random", {}},
      {P::Economy, "PlayerGetColor", P::Economy},
      {P::Economy, "BatimentNextEtape:production", P::Economy},
      {P::Economy, "Random", {}},
      {P::Combat, "ProjectileCalcul", P::Combat},
      {P::Combat, "AffGame", {}},
  };
  for (const Case& c : cases) {
    const auto found = engine().find(c.entry, c.name);
    const std::string at = std::string(ov_core::frame::provider_name(c.entry)) + " " + c.name;
    if (c.provider) {
      ASSERT_NE(found.routine, nullptr) << at;
      EXPECT_EQ(found.provider, *c.provider) << at;
      EXPECT_EQ(found.routine->name, c.name) << at;
    } else {
      EXPECT_EQ(found.routine, nullptr) << at;
    }
  }
}

TEST(EngineRoutineRegistry, OnlyEnginGetTypeIsAnsweredTwiceOnAnySearch) {
  const auto& layout = ov_core::frame::routine_layout();
  for (std::size_t e = 0; e < kProviders; ++e) {
    const auto entry = static_cast<Provider>(e);
    const auto shared = ov_core::frame::shared_names(layout, entry);
    const bool chain = entry == P::Dispatch || entry == P::Core;
    ASSERT_EQ(shared.size(), chain ? 1u : 0u) << ov_core::frame::provider_name(entry);
    if (!chain) continue;
    EXPECT_EQ(shared[0].name, "EnginGetType");
    EXPECT_EQ(shared[0].answered_by, P::Core);
    EXPECT_EQ(shared[0].also, P::Spawn);
  }
}

TEST(EngineRoutineRegistry, NamesNobodyAnswersEndInTheUnportedCalleeOfTheSearchsEnd) {
  const EngineError chain_end = EngineError::unported_callee("Core raid spawn provider", 0x457E6C);
  const std::pair<Provider, EngineError> cases[] = {
      {P::Dispatch, chain_end},
      {P::Core, chain_end},
      {P::Movement, chain_end},
      {P::Spawn, chain_end},
      {P::Path, EngineError::unported_callee("Core path provider", 0x42F214)},
      {P::Units, EngineError::unported_callee("unknown unit frame provider", 0x45442C)},
      {P::Ai, EngineError::unported_callee("unknown AI frame provider", 0x42C868)},
      {P::Raid, EngineError::unported_callee("unknown raid provider", 0x47B283)},
      {P::Tasks, EngineError::unported_callee("unknown task provider", 0x47D314)},
      {P::Economy, EngineError::unported_callee("Economy frame provider", 0x42C868)},
      {P::Combat, EngineError::unported_callee("Unknown Combat frame provider", 0x46E44C)},
  };
  MemoriaJogo mem;
  for (const auto& [entry, error] : cases) {
    for (const char* name : {"", "NoSuchRoutine", "randX", "AlphaBetaGammaDeltaEpsilonZetaEta"}) {
      const auto r = engine().call(entry, mem, name, {});
      ASSERT_FALSE(r) << ov_core::frame::provider_name(entry) << " " << name;
      EXPECT_EQ(r.error(), error) << ov_core::frame::provider_name(entry) << " " << name;
    }
  }
}

TEST(EngineRoutineRegistry, ShortArgumentListsAreFatalForEveryProvider) {
  struct Case {
    Provider entry;
    const char* name;
    std::size_t words;  // one fewer than the routine reads
  };
  const Case cases[] = {
      {P::Dispatch, "InputGame", 0},    {P::Dispatch, "TestFinDeMission", 0}, {P::Dispatch, "PlayerGetType", 0},
      {P::Core, "GetBit", 1},           {P::Core, "MouseSetZone", 4},         {P::Movement, "Distance2d", 3},
      {P::Path, "Chemin_Verouille", 6}, {P::Spawn, "CreerEngin", 3},          {P::Units, "EnginOccupeCase", 2},
      {P::Ai, "CalculNextReflect", 1},  {P::Ai, "StockeAction", 3},           {P::Raid, "iaGroupNew", 1},
      {P::Economy, "TestRessource", 3}, {P::Combat, "ProjectileSet", 9},
  };
  MemoriaJogo mem;  // nothing declared: the call must stop before the routine reads anything
  const u32 words[10] = {};
  for (const Case& c : cases) {
    EXPECT_THROW((void)engine().call(c.entry, mem, c.name, RoutineArgs(words, c.words)), Fatal) << c.name;
  }
  // The solver's routines get their lists from the rule data: a short one is
  // refused as a value.
  EXPECT_EQ(engine().call(P::Ai, mem, "iaProbNew", {}).error(),
            EngineError::unported_callee("iaProbNew missing kind", 0x47D314));
}

}  // namespace

}  // namespace routine_registry_test
