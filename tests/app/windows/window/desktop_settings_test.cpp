// The settings kept between runs: every kind of value the player's settings
// store comes back, from a fresh store on the same file, as the settings
// read it.
#include "Ostvar/windows/desktop_settings.hpp"

#include <gtest/gtest.h>

#include "Ostvar/settings/engine_rules.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "support/temp_dir.hpp"

namespace desktop_settings_test {
namespace {

using namespace ostvar::settings;
using ostvar::windows::DesktopSettingsStore;

TEST(DesktopSettings, EverySettingReadsBackFromTheFileAsItWasStored) {
  const ov_test::TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "Ostvar.conf").string());
  AudioSettings audio;
  audio.effects_volume = 0.25f;
  audio.effects_muted = true;
  audio.music_volume = 0.75f;
  {
    DesktopSettingsStore store(file);
    EXPECT_EQ(load_difficulty(store), Difficulty::normal);
    EXPECT_TRUE(modern_hotkeys_enabled(store));
    store_difficulty(store, Difficulty::hard);
    store_game_speed(store, GameSpeed::double_speed);
    store_audio_settings(store, audio);
    store_modern_hotkeys(store, false);
    store_modern_paths(store, true);
    store_display_options(store, {true, true});
    store_autosave_interval(store, AutosaveInterval::ten);
    // The same run reads its own values.
    EXPECT_EQ(load_audio_settings(store), audio);
  }
  DesktopSettingsStore again(file);
  EXPECT_EQ(load_difficulty(again), Difficulty::hard);
  EXPECT_EQ(load_game_speed(again), GameSpeed::double_speed);
  EXPECT_EQ(load_audio_settings(again), audio);
  EXPECT_FALSE(modern_hotkeys_enabled(again));
  EXPECT_TRUE(modern_paths_enabled(again));
  EXPECT_EQ(load_display_options(again), (DisplayOptions{true, true}));
  EXPECT_EQ(load_autosave_interval(again), AutosaveInterval::ten);
  // A key never stored is absent.
  EXPECT_FALSE(again.value("OstvarNothing").has_value());
}

}  // namespace
}  // namespace desktop_settings_test
