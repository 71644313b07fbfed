/*
 * Resolves the layout's searches ahead of time, so that a call by name costs one hashed lookup
 * instead of a scan of each source. The constructor goes through the providers as entry points,
 * lets `walk` list the names each one reaches, and files the winning routine in a shared slot
 * array indexed by a separate place table per entry. `shared_names` uses the same walk to report
 * the names that lose. The layout function must be installed before `registry()` is first called,
 * because that call builds the one instance.
 */
#include "frame/routine_registry.hpp"

#include <string>

#include "frame/call_by_name.hpp"
#include "util/fatal.hpp"

namespace ov_core::frame {

namespace {

bool listed(std::span<const std::string_view> names, std::string_view name) noexcept {
  for (const std::string_view n : names) {
    if (same_name(n, name)) return true;
  }
  return false;
}

[[noreturn]] void malformed(const std::string& what) { throw Fatal("routine registry: " + what); }

// Scans on after a match, so that a second search for the same entry is caught rather than
// silently ignored.
const Search& search_of(const RegistryLayout& layout, Provider entry) {
  const Search* found = nullptr;
  for (const Search& s : layout.searches) {
    if (s.entry != entry) continue;
    if (found != nullptr) malformed(std::string(provider_name(entry)) + " has two searches");
    found = &s;
  }
  if (found == nullptr) malformed(std::string(provider_name(entry)) + " has no search");
  return *found;
}

// Calls `visit(routine, provider, first)` for every name the sources of a
// search answer, in search order; `first` is false for a name an earlier
// source already answers.
template <typename Visit>
void walk(const RegistryLayout& layout, const Search& search, Visit&& visit) {
  for (std::size_t k = 0; k < search.sources.size(); ++k) {
    const Source& source = search.sources[k];
    const ProviderTable& table = layout.providers[index_of(source.provider)];
    // An empty `only` list skips this check and, below, lets the whole table through.
    for (const std::string_view name : source.only) {
      if (find_routine(table.routines, name) == nullptr) {
        malformed(std::string(name) + " is not answered by " + std::string(provider_name(source.provider)));
      }
    }
    for (const NamedRoutine& r : table.routines) {
      if (!source.only.empty() && !listed(source.only, r.name)) continue;
      bool first = true;
      // An earlier source counts only if its own `only` list admits the name; a name its table
      // holds but its list leaves out is still free for source k.
      for (std::size_t j = 0; j < k && first; ++j) {
        const Source& earlier = search.sources[j];
        if (!earlier.only.empty() && !listed(earlier.only, r.name)) continue;
        if (find_routine(layout.providers[index_of(earlier.provider)].routines, r.name) != nullptr) first = false;
      }
      // A name twice in one table: the first entry answers, as a table scan would.
      if (first && find_routine(table.routines, r.name) != &r) continue;
      visit(r, source.provider, first);
    }
  }
}

}  // namespace

std::string_view provider_name(Provider p) noexcept {
  switch (p) {
    case Provider::Dispatch:
      return "frame::call";
    case Provider::Core:
      return "frame_core";
    case Provider::Movement:
      return "frame_movement";
    case Provider::Path:
      return "frame_path";
    case Provider::Spawn:
      return "frame_spawn";
    case Provider::Units:
      return "frame_units";
    case Provider::Ai:
      return "frame_ai";
    case Provider::Raid:
      return "frame_raid";
    case Provider::Tasks:
      return "frame_tasks";
    case Provider::Economy:
      return "frame_economy";
    case Provider::Combat:
      return "frame_combat";
    case Provider::Orders:
      return "player_orders";
  }
  return "?";
}

RoutineRegistry::RoutineRegistry(const RegistryLayout& layout) {
  std::size_t used = 0;
  for (std::size_t e = 0; e < kProviderCount; ++e) {
    const Provider entry = static_cast<Provider>(e);
    const Search& search = search_of(layout, entry);
    const ProviderTable& end = layout.providers[index_of(search.end)];
    if (end.unknown_text.empty()) {
      malformed(std::string(provider_name(entry)) + " ends at " + std::string(provider_name(search.end)) +
                ", which has no text for unknown names");
    }
    // Kept by entry, not by end provider, so that `call` finds the text for an unknown name with
    // the entry's index alone.
    ends_[e] = end;

    // The names this entry reaches, each once: the first source that answers
    // a name answers it.
    auto& places = places_[e];
    // Zero is a valid slot index, so the zero-initialised places would all look taken; they must
    // be marked empty before probing.
    places.fill(kEmpty);
    std::size_t names = 0;
    walk(layout, search, [&](const NamedRoutine& r, Provider provider, bool first) {
      if (!first) return;
      // Slots are shared by all entries, places are not: with 256 places an entry takes 192 names
      // and the 193rd is refused (4 * 193 > 768). The places left empty are what ends the probe
      // for an unknown name.
      if (used == kSlots || 4 * (names + 1) > 3 * kPlaces) malformed("more names than the registry holds");
      // Only pointers to the name's text and table row are stored, so the provider tables must
      // outlive the registry.
      slots_[used] = Slot{r.name.data(), r.name.size(), r.args, r.routine, &r, provider};
      std::size_t i = place_of(r.name.data(), r.name.size());
      while (places[i] != kEmpty) i = (i + 1) % kPlaces;
      places[i] = static_cast<u16>(used);
      ++used;
      ++names;
    });
  }
}

void RoutineRegistry::too_few_arguments(const NamedRoutine& routine) {
  throw Fatal(std::string(routine.name) + ": argument list shorter than the routine reads");
}

std::vector<SharedName> shared_names(const RegistryLayout& layout, Provider entry) {
  const Search& search = search_of(layout, entry);
  std::vector<SharedName> out;
  walk(layout, search, [&](const NamedRoutine& r, Provider provider, bool first) {
    if (first) return;
    Provider winner = provider;
    // The walk tells only that some earlier source answers the name; searching again from the
    // front finds which one.
    for (const Source& s : search.sources) {
      if (!s.only.empty() && !listed(s.only, r.name)) continue;
      if (find_routine(layout.providers[index_of(s.provider)].routines, r.name) != nullptr) {
        winner = s.provider;
        break;
      }
    }
    out.push_back(SharedName{r.name, winner, provider});
  });
  return out;
}

namespace {

// Constant initialisation makes this null before any dynamic initialiser runs, so a layout
// installed during start-up is not overwritten.
constinit LayoutSource installed_layout = nullptr;

}  // namespace

bool install_routine_layout(LayoutSource source) {
  installed_layout = source;
  return true;
}

const RegistryLayout& routine_layout() {
  if (installed_layout == nullptr)
    fatal("no routine layout installed: the world installs it when the engine is loaded");
  return installed_layout();
}

const RoutineRegistry& registry() {
  // Built once; a layout installed after this has succeeded changes nothing here.
  static const RoutineRegistry instance(routine_layout());
  return instance;
}

Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::span<const u32> args) {
  return registry().call(Provider::Dispatch, mem, name, args);
}

}  // namespace ov_core::frame
