// The two switches that change how the engine plays beyond the legacy game,
// and the rules word the engine receives from them: bit 0 the better path
// finder (modern paths), bit 1 the order queue with its drawn paths, which
// comes with the modern shortcuts (modern hotkeys).
#pragma once

#include <cstdint>
#include <string_view>

#include "Ostvar/settings/settings_store.hpp"

namespace ostvar::settings {

inline constexpr std::string_view kModernHotkeysKey = "OstvarModernHotkeys";
inline constexpr std::string_view kModernPathsKey = "OstvarModernPaths";
// The rules bits.
inline constexpr std::uint32_t kModernPathRule = 1;
inline constexpr std::uint32_t kOrderQueueRule = 2;

// Modern hotkeys: on when absent.
bool modern_hotkeys_enabled(const SettingsStore& store);
void store_modern_hotkeys(SettingsStore& store, bool enabled);
// The order-queue bit when modern hotkeys are on, else 0.
std::uint32_t modern_hotkeys_rules(const SettingsStore& store);

// Modern paths: off when absent.
bool modern_paths_enabled(const SettingsStore& store);
void store_modern_paths(SettingsStore& store, bool enabled);
// The path-finder bit when modern paths are on, else 0.
std::uint32_t modern_paths_rules(const SettingsStore& store);

// Both bits together: 0 to 3.
std::uint32_t engine_rules(const SettingsStore& store);
// The word a session is given: 0 in a validation run, whatever is stored.
std::uint32_t engine_rules_for_run(const SettingsStore& store, bool validation_run);

}  // namespace ostvar::settings
