/*
 * Checks how two stored switches become the rules word given to the engine. Modern hotkeys add 2
 * and modern paths add 1, so both on gives 3; a validation run gets 0 whatever is stored.
 */
#include "Ostvar/settings/engine_rules.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace engine_rules_test {

namespace {

using namespace ostvar::settings;

TEST(EngineRules, TheWordFromTheTwoSwitches) {
  const struct {
    std::optional<bool> hotkeys;  // none: not stored
    std::optional<bool> paths;
    std::uint32_t word;
    bool hotkeys_on;
  } cases[] = {
      {std::nullopt, std::nullopt, 2, true},  // the defaults: order queue on, modern paths off
      {false, true, 1, false},
      {true, true, 3, true},
      {false, false, 0, false},
      {std::nullopt, true, 3, true},
      {false, std::nullopt, 0, false},
  };
  for (const auto& c : cases) {
    MemorySettingsStore store;
    // An unset case writes nothing, so the default comes from the missing key and not from a
    // stored value.
    if (c.hotkeys) store_modern_hotkeys(store, *c.hotkeys);
    if (c.paths) store_modern_paths(store, *c.paths);
    EXPECT_EQ(engine_rules(store), c.word) << c.word;
    EXPECT_EQ(engine_rules_for_run(store, false), c.word);
    EXPECT_EQ(engine_rules_for_run(store, true), 0u) << "a validation run plays the legacy rules";
    EXPECT_EQ(modern_hotkeys_enabled(store), c.hotkeys_on);
  }
}

TEST(EngineRules, AnUnreadableSwitchKeepsItsDefault) {
  MemorySettingsStore store;
  store.set(kModernHotkeysKey, std::string("maybe"));
  // Neither stored value is a boolean. The 7 is not taken as true, which would have added the
  // paths bit.
  store.set(kModernPathsKey, std::int64_t{7});
  EXPECT_EQ(engine_rules(store), kOrderQueueRule);
}

}  // namespace

}  // namespace engine_rules_test
