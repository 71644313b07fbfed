// The routine registry: where a call of a legacy routine by name is answered.
// Each provider module exports its table of routines; the registry knows, for
// each provider a call can come in at, which tables are searched and in what
// order, and finds a name there with one lookup. The engine's layout (which
// providers, in which order, and the names `frame::call` places before the
// chain) is written where the engine is assembled: the world installs it
// here, so that the frame layer names nothing above it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_core::frame {

// The modules that answer legacy routines by name.
enum class Provider : u8 {
  Dispatch,  // the names `frame::call` answers itself
  Core,      // frame_core: generators, bits, zones, animation, collision, visibility
  Movement,  // frame_movement
  Path,      // frame_path: the legacy path finder
  Spawn,     // frame_spawn: unit creation, placement, orders, minimap
  Units,     // frame_units: unit and structure stepping
  Ai,        // frame_ai: the computer players' frame routines
  Raid,      // frame_raid: monster groups and raids
  Tasks,     // frame_tasks: the computer players' task solver
  Economy,   // frame_economy
  Combat,    // frame_combat: projectiles
  Orders,    // player_orders: selections and orders of the players
};
inline constexpr std::size_t kProviderCount = 12;

constexpr std::size_t index_of(Provider p) noexcept { return static_cast<std::size_t>(p); }

// The module name of a provider, for messages and tests.
std::string_view provider_name(Provider p) noexcept;

// What a provider exports: its routines, and the UnportedCallee that a name
// ends in when a call that ends at this provider finds nobody answering it
// (empty for a provider that never ends a search).
struct ProviderTable {
  std::span<const NamedRoutine> routines;
  std::string_view unknown_text;
  u32 unknown_address = 0;
};

// One step of a search: a provider's table, or only the listed names of it.
struct Source {
  Provider provider;
  std::span<const std::string_view> only = {};  // empty: every name of the table
};

// Where a call that comes in at `entry` looks for a name, in order (the first
// source that answers a name answers it), and whose UnportedCallee a name
// that no source answers ends in.
struct Search {
  Provider entry;
  std::span<const Source> sources;
  Provider end;
};

struct RegistryLayout {
  std::array<ProviderTable, kProviderCount> providers;  // by Provider
  std::span<const Search> searches;                     // one for every provider
};

// The engine's layout, given by a function the world installs when the
// engine is loaded (world/routine_registry.cpp); a call by name before it is
// installed is a programming error (fatal).
using LayoutSource = const RegistryLayout& (*)();
bool install_routine_layout(LayoutSource source);
const RegistryLayout& routine_layout();

class RoutineRegistry {
 public:
  // Room for the names of all searches together.
  static constexpr std::size_t kSlots = 512;
  // Each search's names are found through an open-addressed table of this
  // many places, at most three quarters full.
  static constexpr std::size_t kPlaces = 256;

  // Resolves every search once. A malformed layout (a provider without a
  // search or with two, a listed name its provider does not answer, a search
  // that ends at a provider with no text for unknown names) is a programming
  // error.
  explicit RoutineRegistry(const RegistryLayout& layout);

  struct Answer {
    const NamedRoutine* routine = nullptr;  // null: nobody answers
    Provider provider = Provider::Dispatch;
  };

  // Who answers `name` for a call that comes in at `entry`.
  Answer find(Provider entry, std::string_view name) const noexcept {
    const Slot* s = slot(entry, name);
    if (s == nullptr) return {};
    return {s->routine, s->provider};
  }

  // Runs `name` for a call that comes in at `entry`. A name nobody answers ends
  // in the UnportedCallee of the search's end; an argument list shorter than
  // the routine reads is a programming error of the caller (fatal).
  Result<u32> call(Provider entry, memory::MemoriaJogo& mem, std::string_view name, RoutineArgs args) const {
    const Slot* s = slot(entry, name);
    if (s == nullptr) {
      const ProviderTable& end = ends_[index_of(entry)];
      return unported(end.unknown_text, end.unknown_address);
    }
    if (args.size() < s->args) too_few_arguments(*s->routine);
    return s->run(mem, args);
  }

 private:
  static constexpr u16 kEmpty = 0xFFFF;

  struct Slot {
    const char* text;
    std::size_t size;
    std::size_t args;
    Routine run;
    const NamedRoutine* routine;
    Provider provider;
  };

  // A name's place: its length and its first and last words, mixed.
  static std::size_t place_of(const char* p, std::size_t n) noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n >= 8) {
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + n - 8, 8);
    } else if (n >= 4) {
      std::uint32_t x;
      std::uint32_t y;
      std::memcpy(&x, p, 4);
      std::memcpy(&y, p + n - 4, 4);
      a = x;
      b = y;
    } else {
      for (std::size_t i = 0; i < n; ++i) a = (a << 8) | static_cast<unsigned char>(p[i]);
    }
    const std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull) ^ n) * 0xBF58476D1CE4E5B9ull;
    static_assert(kPlaces == 256, "the top eight bits of the mix choose the place");
    return static_cast<std::size_t>(h >> 56);
  }

  const Slot* slot(Provider entry, std::string_view name) const noexcept {
    const auto& places = places_[index_of(entry)];
    const std::size_t n = name.size();
    for (std::size_t i = place_of(name.data(), n);; i = (i + 1) % kPlaces) {
      const u16 at = places[i];
      if (at == kEmpty) return nullptr;
      const Slot& s = slots_[at];
      if (s.size == n && same_text(s.text, name.data(), n)) return &s;
    }
  }

  [[noreturn]] static void too_few_arguments(const NamedRoutine& routine);

  std::array<Slot, kSlots> slots_{};
  // For each entry, which slot each place of its table holds (kEmpty: none).
  std::array<std::array<u16, kPlaces>, kProviderCount> places_{};
  std::array<ProviderTable, kProviderCount> ends_{};
};

// A name that more than one source of a search answers, and who answers it.
struct SharedName {
  std::string_view name;
  Provider answered_by;
  Provider also;  // a later source that answers it too
};

// Every name answered by two sources of the search that comes in at `entry`.
std::vector<SharedName> shared_names(const RegistryLayout& layout, Provider entry);

// The engine's registry, built from `routine_layout()` on first use.
const RoutineRegistry& registry();

// Runs `name` as a call that comes in at provider `entry`.
inline Result<u32> call_at(Provider entry, memory::MemoriaJogo& mem, std::string_view name, RoutineArgs args) {
  return registry().call(entry, mem, name, args);
}

}  // namespace ov_core::frame
