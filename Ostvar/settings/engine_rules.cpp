/*
 * Reads each stored switch with its own default for a missing value, turns it into its rules bit,
 * and joins the bits into the word for the engine.
 */
#include "Ostvar/settings/engine_rules.hpp"

namespace ostvar::settings {

bool modern_hotkeys_enabled(const SettingsStore& store) { return read_bool(store, kModernHotkeysKey).value_or(true); }

void store_modern_hotkeys(SettingsStore& store, bool enabled) { store.set(kModernHotkeysKey, enabled); }

std::uint32_t modern_hotkeys_rules(const SettingsStore& store) {
  return modern_hotkeys_enabled(store) ? kOrderQueueRule : 0;
}

bool modern_paths_enabled(const SettingsStore& store) { return read_bool(store, kModernPathsKey).value_or(false); }

void store_modern_paths(SettingsStore& store, bool enabled) { store.set(kModernPathsKey, enabled); }

std::uint32_t modern_paths_rules(const SettingsStore& store) {
  return modern_paths_enabled(store) ? kModernPathRule : 0;
}

std::uint32_t engine_rules(const SettingsStore& store) {
  // With nothing stored the word is 2, since hotkeys default to on and paths to off; with both on
  // it is 1 | 2 = 3.
  return modern_hotkeys_rules(store) | modern_paths_rules(store);
}

std::uint32_t engine_rules_for_run(const SettingsStore& store, bool validation_run) {
  return validation_run ? 0 : engine_rules(store);
}

}  // namespace ostvar::settings
