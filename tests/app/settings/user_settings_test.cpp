/*
 * Checks how settings pass between a key-value store and their typed forms, and how the frame
 * pacer and the autosave schedule behave on rates and intervals like those settings give. A
 * settings case puts a raw value into a fresh in-memory store and loads it through the typed
 * reader, which falls back to the default for what it cannot accept. The pacer and the schedule
 * read no clock: the tests hand in the time or the frame, so results repeat exactly. Both change
 * as they are asked: a due delay() moves the deadline on, and frame() counts.
 */
#include "Ostvar/settings/user_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Ostvar/settings/autosave_schedule.hpp"
#include "Ostvar/settings/game_pacing.hpp"
#include "Ostvar/settings/settings_store.hpp"

namespace user_settings_test {

namespace {

using namespace ostvar::settings;

// NaN compares false with every number, so a test such as "below 0 or above 1" lets it through. It
// therefore appears among the volumes and the rates as a case of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(UserSettings, AnEmptyStoreGivesTheDefaults) {
  const MemorySettingsStore store;
  EXPECT_EQ(load_game_speed(store), GameSpeed::normal);
  // All four rates are whole numbers that a double holds exactly, so plain equality is enough.
  EXPECT_EQ(frame_rate(load_game_speed(store)), 30.0);
  EXPECT_EQ(load_difficulty(store), Difficulty::normal);
  EXPECT_EQ(load_display_options(store), DisplayOptions{});
  const AudioSettings audio = load_audio_settings(store);
  EXPECT_EQ(audio.effects_volume, 1.0f);
  EXPECT_EQ(audio.music_volume, 1.0f);
  EXPECT_FALSE(audio.effects_muted);
  EXPECT_FALSE(audio.music_muted);
  EXPECT_EQ(load_autosave_interval(store), AutosaveInterval::off);
}

// One stored value goes under three keys, and each reader applies its own range: 0 to 3 for the
// speed, 0 to 2 for the difficulty, and 0, 5, 10 or 15 minutes for the autosave. So 3 is the
// quadruple speed but no difficulty, which falls to normal. A number out of range is replaced by
// the default and not by the nearest valid one.
TEST(UserSettings, StoredIntegersReadBackOrFallToTheDefault) {
  // A double counts as an integer only when it is whole: 2.0 reads as 2, while 2.5 is not rounded.
  // A Boolean is never taken as 1.
  const struct {
    SettingValue stored;
    GameSpeed speed;
    Difficulty difficulty;
    AutosaveInterval autosave;
  } cases[] = {
      {std::int64_t{0}, GameSpeed::half, Difficulty::easy, AutosaveInterval::off},
      {std::int64_t{1}, GameSpeed::normal, Difficulty::normal, AutosaveInterval::off},
      {std::int64_t{2}, GameSpeed::double_speed, Difficulty::hard, AutosaveInterval::off},
      {std::int64_t{3}, GameSpeed::quadruple, Difficulty::normal, AutosaveInterval::off},
      {std::int64_t{5}, GameSpeed::normal, Difficulty::normal, AutosaveInterval::five},
      {std::int64_t{7}, GameSpeed::normal, Difficulty::normal, AutosaveInterval::off},
      {std::int64_t{-1}, GameSpeed::normal, Difficulty::normal, AutosaveInterval::off},
      {std::int64_t{-2}, GameSpeed::normal, Difficulty::normal, AutosaveInterval::off},
      {std::int64_t{10}, GameSpeed::normal, Difficulty::normal, AutosaveInterval::ten},
      {std::int64_t{15}, GameSpeed::normal, Difficulty::normal, AutosaveInterval::fifteen},
      {std::int64_t{20}, GameSpeed::normal, Difficulty::normal, AutosaveInterval::off},
      // A store that keeps text (an INI file) hands integers back as text.
      {std::string("3"), GameSpeed::quadruple, Difficulty::normal, AutosaveInterval::off},
      {std::string("15"), GameSpeed::normal, Difficulty::normal, AutosaveInterval::fifteen},
      {2.0, GameSpeed::double_speed, Difficulty::hard, AutosaveInterval::off},
      // Values of another kind read as absent.
      {std::string("two"), GameSpeed::normal, Difficulty::normal, AutosaveInterval::off},
      {2.5, GameSpeed::normal, Difficulty::normal, AutosaveInterval::off},
      {true, GameSpeed::normal, Difficulty::normal, AutosaveInterval::off},
  };
  for (const auto& c : cases) {
    MemorySettingsStore store;
    store.set(kGameSpeedKey, c.stored);
    store.set(kDifficultyKey, c.stored);
    store.set(kAutosaveMinutesKey, c.stored);
    // The stored value is a variant; visit prints whichever kind it holds, so that a failure names
    // its row.
    const std::string what = std::visit([](const auto& v) { return ::testing::PrintToString(v); }, c.stored);
    EXPECT_EQ(load_game_speed(store), c.speed) << what;
    EXPECT_EQ(load_difficulty(store), c.difficulty) << what;
    EXPECT_EQ(load_autosave_interval(store), c.autosave) << what;
  }
}

// A volume out of range is replaced by full volume, not clamped: -0.1 gives 1 and not 0. Numbers
// kept as text are accepted, but the text "nan" ends as full volume like the real NaN, and false
// is not read as 0.
TEST(UserSettings, VolumesOutsideZeroToOneReadAsFull) {
  const struct {
    SettingValue stored;
    float volume;
  } cases[] = {
      {0.0, 0.0f},
      {0.25, 0.25f},
      {1.0, 1.0f},
      {1.5, 1.0f},
      {-0.1, 1.0f},
      {kInf, 1.0f},
      {kNaN, 1.0f},
      {-kInf, 1.0f},
      {std::int64_t{0}, 0.0f},
      {std::string("0.5"), 0.5f},
      {std::string("nan"), 1.0f},
      {std::string("loud"), 1.0f},
      {false, 1.0f},
  };
  for (const auto& c : cases) {
    MemorySettingsStore store;
    store.set(kEffectsVolumeKey, c.stored);
    store.set(kMusicVolumeKey, c.stored);
    const AudioSettings audio = load_audio_settings(store);
    const std::string what = std::visit([](const auto& v) { return ::testing::PrintToString(v); }, c.stored);
    EXPECT_EQ(audio.effects_volume, c.volume) << what;
    EXPECT_EQ(audio.music_volume, c.volume) << what;
    // A volume of 0 silences the effects even when they are not muted.
    EXPECT_EQ(audio.effects_gain(), c.volume) << what;
  }
}

TEST(UserSettings, StoredSettingsReadBack) {
  MemorySettingsStore store;
  store_game_speed(store, GameSpeed::quadruple);
  store_difficulty(store, Difficulty::easy);
  store_display_options(store, {true, true});
  const AudioSettings audio{0.5f, true, 0.25f, true};
  store_audio_settings(store, audio);
  store_autosave_interval(store, AutosaveInterval::ten);

  // The store holds the raw numbers, 3 for the quadruple speed and the minutes themselves for the
  // autosave. Other numbers here would give settings already saved another meaning, which a round
  // trip alone would not show.
  EXPECT_EQ(store.values().at(std::string(kGameSpeedKey)), SettingValue(std::int64_t{3}));
  EXPECT_EQ(store.values().at(std::string(kAutosaveMinutesKey)), SettingValue(std::int64_t{10}));
  EXPECT_EQ(load_game_speed(store), GameSpeed::quadruple);
  EXPECT_EQ(load_difficulty(store), Difficulty::easy);
  EXPECT_EQ(load_display_options(store), (DisplayOptions{true, true}));
  EXPECT_EQ(load_audio_settings(store), audio);
  // Muted effects have a gain of 0 although their stored volume is not 0; the volume is kept for
  // when the mute is lifted.
  EXPECT_EQ(audio.effects_gain(), 0.0f);
  EXPECT_EQ(load_autosave_interval(store), AutosaveInterval::ten);
}

// Only 1 and 0 stand for Booleans among the integers, and only "true" and "false" among these
// texts. Because the default is false, the last two rows show that 2 and "yes" are not taken as
// true.
TEST(UserSettings, BooleansReadFromTheirStoredForms) {
  const struct {
    SettingValue stored;
    bool value;
  } cases[] = {
      {true, true},
      {false, false},
      {std::string("true"), true},
      {std::string("false"), false},
      {std::int64_t{1}, true},
      {std::int64_t{0}, false},
      {std::int64_t{2}, false},  // not a Boolean: the default
      {std::string("yes"), false},
  };
  for (const auto& c : cases) {
    MemorySettingsStore store;
    store.set(kSmoothFilterKey, c.stored);
    EXPECT_EQ(load_display_options(store).smooth_filter, c.value)
        << std::visit([](const auto& v) { return ::testing::PrintToString(v); }, c.stored);
  }
}

// Each speed has twice the rate of the one before: 15, 30, 60, 120. The steps stop at the ends:
// faster() on the quadruple speed and slower() on the half speed return the speed they were given.
TEST(UserSettings, SpeedsTheirRatesAndMenuWords) {
  const struct {
    GameSpeed speed;
    double rate;
    const char* title;
    GameSpeed faster;
    GameSpeed slower;
  } cases[] = {
      {GameSpeed::half, 15, "0,5x · 15 quadros/s", GameSpeed::normal, GameSpeed::half},
      {GameSpeed::normal, 30, "1x · 30 quadros/s", GameSpeed::double_speed, GameSpeed::half},
      {GameSpeed::double_speed, 60, "2x · 60 quadros/s", GameSpeed::quadruple, GameSpeed::normal},
      {GameSpeed::quadruple, 120, "4x · 120 quadros/s", GameSpeed::quadruple, GameSpeed::double_speed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame_rate(c.speed), c.rate);
    EXPECT_EQ(menu_title(c.speed), c.title);
    EXPECT_EQ(faster(c.speed), c.faster);
    EXPECT_EQ(slower(c.speed), c.slower);
    EXPECT_EQ(game_speed_from_frame_rate(c.rate), c.speed);
  }
  // The way back from a rate needs an exact match: 29.999 is not taken as 30.
  for (const double rate : {0.0, 45.0, 29.999, kNaN, kInf}) EXPECT_EQ(game_speed_from_frame_rate(rate), std::nullopt);
  // Raw speeds end at 3 and raw difficulties at 2, so these are the first values past each end.
  EXPECT_EQ(game_speed_from_raw(4), std::nullopt);
  EXPECT_EQ(difficulty_from_raw(3), std::nullopt);
  EXPECT_EQ(title(Difficulty::hard), "Difícil");
}

// A menu tag is the volume in whole percent, so 75 means 0.75. Only the four levels offered are
// accepted; 80 is not moved to 75, and 0 is no level.
TEST(UserSettings, VolumeMenuTagsAndTitles) {
  EXPECT_EQ(volume_level_for_tag(75), 0.75);
  EXPECT_EQ(volume_level_for_tag(100), 1.0);
  EXPECT_EQ(volume_level_for_tag(80), std::nullopt);
  EXPECT_EQ(volume_level_for_tag(0), std::nullopt);
  const char* titles[] = {"100%", "75%", "50%", "25%"};
  // The levels run from loudest to quietest. The list of titles has four entries, so a level added
  // to kVolumeLevels needs a title here or the loop reads past the end.
  for (std::size_t i = 0; i < kVolumeLevels.size(); ++i) EXPECT_EQ(volume_title(kVolumeLevels[i]), titles[i]);
}

// An interval is counted in frames at the normal 30 per second: 5 minutes are 5 x 60 x 30 = 9000.
// The count takes no game speed, so it stays the same when the game runs faster.
TEST(UserSettings, AutosaveIntervals) {
  const struct {
    AutosaveInterval interval;
    std::uint64_t frames;
    const char* title;
  } cases[] = {
      {AutosaveInterval::off, 0, "Desligado"},
      {AutosaveInterval::five, 9000, "A cada 5 minutos"},
      {AutosaveInterval::ten, 18000, "A cada 10 minutos"},
      {AutosaveInterval::fifteen, 27000, "A cada 15 minutos"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frames(c.interval), c.frames);
    EXPECT_EQ(title(c.interval), c.title);
    EXPECT_EQ(AutosaveSchedule(c.interval).interval_frames(), c.frames);
  }
  // The raw value is a number of minutes and not a position in the menu, so 1 does not mean the
  // first interval.
  EXPECT_EQ(autosave_interval_from_raw(1), std::nullopt);
}

// --- Frame pacer -------------------------------------------------------------------------

TEST(FramePacer, KeepsTheGridAndDropsALargeBacklog) {
  // A due frame moves the deadline one step from the old deadline, not from the present time. At
  // 10.1 the next deadline is thus 10.0333, already past, and the lost frames are made up. At 10.3
  // the delay is too large, and the grid starts again from now, at 10.3333.
  const double step = 1.0 / 30.0;
  const struct {
    const char* what;
    double now;
    double delay;
    double deadline;
  } cases[] = {
      {"early: wait, nothing moves", 9.99, 0.01, 10.0},
      {"on time", 10.0, 0.0, 10.0 + step},
      {"a little late: the grid holds", 10.1, 0.0, 10.0 + step},
      {"0.25 s late: still made up", 10.25, 0.0, 10.0 + step},
      {"0.3 s late: the backlog is dropped", 10.3, 0.0, 10.3 + step},
  };
  for (const auto& c : cases) {
    FramePacer pacer(30, 0);
    pacer.restart(10.0);
    // The order matters: delay() may move the deadline, and the next check reads where it ended.
    EXPECT_NEAR(pacer.delay(c.now), c.delay, 1e-12) << c.what;
    EXPECT_NEAR(pacer.deadline(), c.deadline, 1e-12) << c.what;
    EXPECT_EQ(pacer.rate(), 30) << c.what;
  }
}

TEST(FramePacer, CatchesUpAfterAShortStall) {
  // A stall of 0.2 s at 30 frames per second: six frames are due at once,
  // then the grid goes on where it was.
  FramePacer pacer(30, 0);
  // This takes the frame due at 0 and sets the deadline to 1/30.
  EXPECT_EQ(pacer.delay(0), 0);
  // Deadlines 1/30 to 6/30 fall within 0.2 s. Each call that returns 0 moves the deadline on,
  // which is what ends the loop.
  int frames = 0;
  while (pacer.delay(0.2) == 0) ++frames;
  EXPECT_EQ(frames, 6);
  // The seventh deadline is 7/30, about 0.2333, which leaves about 0.0333 s to wait.
  EXPECT_NEAR(pacer.delay(0.2), 7.0 / 30.0 - 0.2, 1e-12);
}

TEST(FramePacer, ARateOfZeroOrBelowIsUnpaced) {
  // Negative and NaN rates are turned into 0, so rate() has one value for "unpaced". Then delay()
  // is 0 whatever the time, and the deadline stays at the start time of 3.0.
  for (const double rate : {0.0, -5.0, kNaN}) {
    FramePacer pacer(rate, 3.0);
    EXPECT_EQ(pacer.rate(), 0.0);
    for (const double now : {0.0, 3.0, 100.0}) {
      EXPECT_EQ(pacer.delay(now), 0.0);
      EXPECT_EQ(pacer.deadline(), 3.0);
    }
  }
}

TEST(FramePacer, ANewRateStartsAFreshGrid) {
  FramePacer pacer(30, 0);
  EXPECT_GT(pacer.delay(-1.0), 0.0);
  // The new grid starts at the time passed in. Had the old deadline of 0 been kept, this moment
  // would count as 5 s late.
  pacer.set_rate(frame_rate(GameSpeed::quadruple), 5.0);
  EXPECT_EQ(pacer.delay(5.0), 0.0);
  EXPECT_NEAR(pacer.deadline(), 5.0 + 1.0 / 120.0, 1e-12);
}

// --- Autosave schedule -------------------------------------------------------------------

TEST(AutosaveSchedule, CountsOnlyEligibleFramesAndStaysDue) {
  // Interval 3: two eligible frames, one that does not count, then the third eligible frame makes
  // the save due.
  AutosaveSchedule schedule(3);
  EXPECT_FALSE(schedule.frame(true));
  EXPECT_FALSE(schedule.frame(true));
  EXPECT_FALSE(schedule.frame(false));
  EXPECT_TRUE(schedule.frame(true));
  EXPECT_TRUE(schedule.frame(true));  // not saved yet: due again
  // Four eligible frames have passed, but the count stops at the interval.
  EXPECT_EQ(schedule.elapsed(), 3u);
  // While a save is due, a frame that is not eligible still answers false, so no save is asked for
  // at that moment. The count is not lost by it.
  EXPECT_FALSE(schedule.frame(false));
  // Only now does the count go back to 0, so a save that failed is asked for again on later
  // eligible frames.
  schedule.saved();
  EXPECT_FALSE(schedule.frame(true));
  EXPECT_FALSE(schedule.frame(true));
  EXPECT_TRUE(schedule.frame(true));
  schedule.restart();
  EXPECT_FALSE(schedule.due());
}

TEST(AutosaveSchedule, ChangingTheInterval) {
  // A change of interval keeps the frames already counted, up to the new interval. With 15000
  // counted and 9000 asked for, the count is cut to 9000 and a save is due at once; an interval of
  // 0 clears it.
  const struct {
    std::uint64_t elapsed_before;
    std::uint64_t new_interval;
    std::uint64_t elapsed_after;
    bool due;
  } cases[] = {
      {15000, 9000, 9000, true},
      {15000, 0, 0, false},
      {5000, 9000, 5000, false},
      {5000, 27000, 5000, false},
  };
  for (const auto& c : cases) {
    AutosaveSchedule schedule(27000);
    // The first interval, 27000, is above both starting counts, so the cap plays no part before
    // the change.
    for (std::uint64_t i = 0; i < c.elapsed_before; ++i) schedule.frame(true);
    schedule.set_interval(c.new_interval);
    EXPECT_EQ(schedule.elapsed(), c.elapsed_after) << c.elapsed_before << " -> " << c.new_interval;
    EXPECT_EQ(schedule.due(), c.due) << c.elapsed_before << " -> " << c.new_interval;
    EXPECT_EQ(schedule.enabled(), c.new_interval != 0);
  }
}

TEST(AutosaveSchedule, OffNeverCounts) {
  // Off is an interval of 0. A bare test of "elapsed has reached the interval" would hold from the
  // start (0 >= 0), so off has to be a case of its own.
  AutosaveSchedule schedule(AutosaveInterval::off);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(schedule.frame(true));
  EXPECT_EQ(schedule.elapsed(), 0u);
  EXPECT_FALSE(schedule.enabled());
}

}  // namespace

}  // namespace user_settings_test
