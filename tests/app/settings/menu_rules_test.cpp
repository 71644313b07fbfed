// The application menus' rules: which items a game window in each state
// enables and ticks, the pause item's title, and what the sound and speed
// items change.
#include "Ostvar/settings/menu_rules.hpp"

#include <gtest/gtest.h>

namespace menu_rules_test {
namespace {

using namespace ostvar::settings;
using ov_media::viewport::Mode;

// The base state for most tests below: a visible, running window with everything else at its
// default. A test changes one thing from here, so a different result can be put down to that
// change. MenuState's window is optional, and leaving it empty stands for having no game.
MenuState playing() {
  MenuState s;
  GameWindowState w;
  w.visible = true;
  w.running = true;
  s.window = w;
  return s;
}

// With no window, the sound items take their ticks from the stored settings. The stored effects
// volume of 0.5 ticks tag 50 and not 100, and the music volume, left at its default, ticks 100
// even though music is muted: mute and volume are separate ticks.
TEST(MenuRules, WithoutAGameOnlyTheSoundSwitchesAndReimportStayEnabled) {
  MenuState none;
  none.stored_audio.music_muted = true;
  none.stored_audio.effects_volume = 0.5f;
  struct Case {
    MenuAction action;
    std::int64_t tag;
    bool enabled;
    bool checked;
  };
  const Case cases[] = {
      {MenuAction::toggle_pause, 0, false, false},
      {MenuAction::select_speed, 1, false, false},
      {MenuAction::faster_speed, 0, false, false},
      {MenuAction::slower_speed, 0, false, false},
      {MenuAction::select_difficulty, 1, false, false},
      {MenuAction::show_options, 0, false, false},
      {MenuAction::fit_game, 0, false, false},
      {MenuAction::integer_game, 0, false, false},
      {MenuAction::toggle_smooth_filter, 0, false, false},
      {MenuAction::quick_save, 0, false, false},
      {MenuAction::quick_load, 0, false, false},
      {MenuAction::reimport_cd, 0, true, false},
      {MenuAction::toggle_music_mute, 0, true, true},
      {MenuAction::toggle_effects_mute, 0, true, false},
      {MenuAction::select_effects_volume, 50, true, true},
      {MenuAction::select_effects_volume, 100, true, false},
      {MenuAction::select_music_volume, 100, true, true},
      {MenuAction::toggle_modern_hotkeys, 0, true, true},
      {MenuAction::toggle_modern_paths, 0, true, false},
      {MenuAction::show_hotkeys, 0, true, false},
      {MenuAction::select_autosave, 0, true, true},
  };
  for (const Case& c : cases) {
    const ItemState item = validate_item(c.action, c.tag, none);
    EXPECT_EQ(item.enabled, c.enabled) << static_cast<int>(c.action) << " tag " << c.tag;
    EXPECT_EQ(item.checked, c.checked) << static_cast<int>(c.action) << " tag " << c.tag;
  }
  // Nothing to continue without a game.
  EXPECT_EQ(validate_item(MenuAction::toggle_pause, 0, none).title, "Pausar");
}

TEST(MenuRules, PauseReadsPausarWhileRunningAndNeedsAShownPlayingWindowWithoutTheManager) {
  MenuState s = playing();
  EXPECT_EQ(validate_item(MenuAction::toggle_pause, 0, s), (ItemState{true, false, "Pausar"}));
  s.window->running = false;
  EXPECT_EQ(validate_item(MenuAction::toggle_pause, 0, s), (ItemState{true, false, "Continuar"}));
  // At the legacy main menu there is no stage to pause or continue.
  s.window->at_main_menu = true;
  // The window is still paused from the step above, yet the title goes back to "Pausar" and the
  // item is disabled: being at the main menu outweighs the running flag.
  EXPECT_EQ(validate_item(MenuAction::toggle_pause, 0, s), (ItemState{false, false, "Pausar"}));
  // The unary plus turns each captureless lambda into a plain function pointer. Without it the
  // three would have three different types and the braced list could not be looped over.
  for (auto change : {+[](MenuState& m) { m.manager_open = true; }, +[](MenuState& m) { m.window->validation = true; },
                      +[](MenuState& m) { m.window->visible = false; }}) {
    MenuState blocked = playing();
    change(blocked);
    EXPECT_FALSE(validate_item(MenuAction::toggle_pause, 0, blocked).enabled);
    EXPECT_FALSE(validate_item(MenuAction::show_options, 0, blocked).enabled);
  }
  // Reimport needs no game, but an open manager blocks it. The second check shows that the playing
  // window alone does not.
  MenuState managed = playing();
  managed.manager_open = true;
  EXPECT_FALSE(validate_item(MenuAction::reimport_cd, 0, managed).enabled);
  EXPECT_TRUE(validate_item(MenuAction::reimport_cd, 0, playing()).enabled);
}

// Two fields drive these items. The window's speed decides whether faster and slower have
// somewhere to go, while the frame rate decides the tick: 15, 30, 60 and 120 match tags 0 to 3. A
// window at normal speed but 29.97 frames keeps both step items enabled and has no speed ticked.
TEST(MenuRules, SpeedItemsFollowTheWindowsSpeedAndFrameRate) {
  struct Case {
    GameSpeed speed;
    double fps;
    bool faster;
    bool slower;
    int checked_tag;  // -1: none ticked
  };
  const Case cases[] = {
      {GameSpeed::half, 15, true, false, 0},
      {GameSpeed::normal, 30, true, true, 1},
      {GameSpeed::double_speed, 60, true, true, 2},
      {GameSpeed::quadruple, 120, false, true, 3},
      // A rate that is none of the four leaves every speed unticked.
      {GameSpeed::normal, 29.97, true, true, -1},
      {GameSpeed::normal, 0, true, true, -1},
  };
  for (const Case& c : cases) {
    MenuState s = playing();
    s.window->speed = c.speed;
    s.window->game_fps = c.fps;
    EXPECT_EQ(validate_item(MenuAction::faster_speed, 0, s).enabled, c.faster) << c.fps;
    EXPECT_EQ(validate_item(MenuAction::slower_speed, 0, s).enabled, c.slower) << c.fps;
    // Goes through the four tags, so a case fails if a second speed is ticked beside the expected
    // one. With -1 no tag can match and all four must be clear.
    for (int tag = 0; tag < 4; ++tag) {
      const ItemState item = validate_item(MenuAction::select_speed, tag, s);
      EXPECT_TRUE(item.enabled);
      EXPECT_EQ(item.checked, tag == c.checked_tag) << c.fps << " tag " << tag;
    }
  }
  // The rate is left at its default here; what matters is that validation disables the speed
  // choice altogether. The empty title means the item keeps the one it has.
  MenuState validating = playing();
  validating.window->validation = true;
  EXPECT_EQ(validate_item(MenuAction::select_speed, 1, validating), (ItemState{false, false, std::nullopt}));
}

TEST(MenuRules, QuickLoadNeedsTheQuickSaveAndNoRecordingValidationOrOperation) {
  MenuState s = playing();
  EXPECT_TRUE(validate_item(MenuAction::quick_save, 0, s).enabled);
  // Saving is possible at once, but loading waits until a quick save exists.
  EXPECT_FALSE(validate_item(MenuAction::quick_load, 0, s).enabled);
  s.quick_save_exists = true;
  EXPECT_TRUE(validate_item(MenuAction::quick_load, 0, s).enabled);
  for (auto change :
       {+[](MenuState& m) { m.operation_in_progress = true; }, +[](MenuState& m) { m.window->recording = true; },
        +[](MenuState& m) { m.window->validation = true; }}) {
    // Copied from s after the quick save was marked as existing, so loading was enabled and its
    // refusal below comes from the change alone.
    MenuState blocked = s;
    change(blocked);
    EXPECT_FALSE(validate_item(MenuAction::quick_save, 0, blocked).enabled);
    EXPECT_FALSE(validate_item(MenuAction::quick_load, 0, blocked).enabled);
  }
}

// The window and the store are given different autosave intervals, ten and five, and the tick must
// follow the window. For this item the tag is the interval itself, whereas the difficulty tag is a
// position, with 2 for hard.
TEST(MenuRules, WindowSettingsAreTickedFromTheWindowNotTheStore) {
  MenuState s = playing();
  s.window->difficulty = Difficulty::hard;
  s.window->scale_mode = Mode::integer_fit;
  s.window->smooth_filter = true;
  s.window->audio.effects_muted = true;
  s.window->autosave = AutosaveInterval::ten;
  s.stored_autosave = AutosaveInterval::five;
  EXPECT_TRUE(validate_item(MenuAction::select_difficulty, 2, s).checked);
  EXPECT_FALSE(validate_item(MenuAction::select_difficulty, 1, s).checked);
  EXPECT_TRUE(validate_item(MenuAction::integer_game, 0, s).checked);
  EXPECT_FALSE(validate_item(MenuAction::fit_game, 0, s).checked);
  EXPECT_TRUE(validate_item(MenuAction::toggle_smooth_filter, 0, s).checked);
  EXPECT_TRUE(validate_item(MenuAction::toggle_effects_mute, 0, s).checked);
  EXPECT_TRUE(validate_item(MenuAction::select_autosave, 10, s).checked);
  EXPECT_FALSE(validate_item(MenuAction::select_autosave, 5, s).checked);
  // A shown, running window is not enough for this item; it also waits for the manager to be
  // available.
  EXPECT_EQ(validate_item(MenuAction::manage_saves, 0, s).enabled, false);
  s.manager_available = true;
  EXPECT_EQ(validate_item(MenuAction::manage_saves, 0, s).enabled, true);
}

// audio_after returns the whole new settings, or nothing when the action or its tag does not
// apply. Volume tags are percentages, so 25 becomes 0.25, a value a float holds exactly and the
// test can compare directly. The mute flag and the other volume carry over untouched.
TEST(MenuRules, AVolumeChosenWhileMutedStaysMutedAndAnUnknownTagChangesNothing) {
  AudioSettings muted;
  muted.music_muted = true;
  const auto quieter = audio_after(MenuAction::select_music_volume, 25, muted);
  ASSERT_TRUE(quieter);
  EXPECT_EQ(quieter->music_volume, 0.25f);
  EXPECT_TRUE(quieter->music_muted);
  EXPECT_EQ(quieter->effects_volume, 1.0f);
  // 60 is not among the volumes the menu accepts, so the result is empty instead of a rounded or
  // clamped volume.
  EXPECT_FALSE(audio_after(MenuAction::select_effects_volume, 60, muted));
  const auto unmuted = audio_after(MenuAction::toggle_music_mute, 0, muted);
  ASSERT_TRUE(unmuted);
  EXPECT_FALSE(unmuted->music_muted);
  EXPECT_TRUE(audio_after(MenuAction::toggle_effects_mute, 0, muted)->effects_muted);
  // Not a sound action, so there are no settings to apply.
  EXPECT_FALSE(audio_after(MenuAction::fit_game, 0, muted));
}

// A step past either end returns the current speed, which is still a value. An empty result is
// kept for a select_speed tag outside 0 to 3, such as 4 or -1, so a caller can tell "no change"
// from "no such speed".
TEST(MenuRules, FasterAndSlowerStayAtTheEndsAndASpeedTagMustBeASpeed) {
  EXPECT_EQ(speed_after(MenuAction::faster_speed, 0, GameSpeed::quadruple), GameSpeed::quadruple);
  EXPECT_EQ(speed_after(MenuAction::faster_speed, 0, GameSpeed::normal), GameSpeed::double_speed);
  EXPECT_EQ(speed_after(MenuAction::slower_speed, 0, GameSpeed::half), GameSpeed::half);
  EXPECT_EQ(speed_after(MenuAction::slower_speed, 0, GameSpeed::normal), GameSpeed::half);
  EXPECT_EQ(speed_after(MenuAction::select_speed, 3, GameSpeed::half), GameSpeed::quadruple);
  EXPECT_EQ(speed_after(MenuAction::select_speed, 4, GameSpeed::half), std::nullopt);
  EXPECT_EQ(speed_after(MenuAction::select_speed, -1, GameSpeed::half), std::nullopt);
}

}  // namespace
}  // namespace menu_rules_test
