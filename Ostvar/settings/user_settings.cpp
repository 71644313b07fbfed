/*
 * Turns the player's choices into stored values and menu words, and back again. Loading goes
 * through the typed readers, which give none for an absent or unusable value; a range or table
 * check follows where the kind alone is not enough, and then the default fills in. Enums are
 * stored as integers and volumes as doubles, so each store function writes a kind its load
 * counterpart accepts. Nothing is cached here: every load asks the store again.
 */
#include "Ostvar/settings/user_settings.hpp"

#include <cmath>

namespace ostvar::settings {

// --- Game speed --------------------------------------------------------------------------

double multiplier(GameSpeed speed) {
  switch (speed) {
    case GameSpeed::half:
      return 0.5;
    case GameSpeed::normal:
      return 1.0;
    case GameSpeed::double_speed:
      return 2.0;
    case GameSpeed::quadruple:
      return 4.0;
  }
  // Reached only by a value that is none of the enumerators, which then counts as normal speed.
  return 1.0;
}

double frame_rate(GameSpeed speed) { return kNormalFrameRate * multiplier(speed); }

std::string_view label(GameSpeed speed) {
  switch (speed) {
    case GameSpeed::half:
      return "0,5x";
    case GameSpeed::normal:
      return "1x";
    case GameSpeed::double_speed:
      return "2x";
    case GameSpeed::quadruple:
      return "4x";
  }
  return "1x";
}

std::string menu_title(GameSpeed speed) {
  // The cast to int keeps to_string from printing decimals: half speed gives "0,5x · 15
  // quadros/s", not "15.000000".
  return std::string(label(speed)) + " · " + std::to_string(static_cast<int>(frame_rate(speed))) + " quadros/s";
}

GameSpeed faster(GameSpeed speed) {
  switch (speed) {
    case GameSpeed::half:
      return GameSpeed::normal;
    case GameSpeed::normal:
      return GameSpeed::double_speed;
    case GameSpeed::double_speed:
    case GameSpeed::quadruple:
      return GameSpeed::quadruple;
  }
  return speed;
}

GameSpeed slower(GameSpeed speed) {
  switch (speed) {
    case GameSpeed::half:
    case GameSpeed::normal:
      return GameSpeed::half;
    case GameSpeed::double_speed:
      return GameSpeed::normal;
    case GameSpeed::quadruple:
      return GameSpeed::double_speed;
  }
  return speed;
}

std::optional<GameSpeed> game_speed_from_raw(std::int64_t raw) {
  // The range check has to come before the cast, which narrows to the enum's int: 4294967297 would
  // otherwise typically wrap to 1 and pass as normal.
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<GameSpeed>(raw);
}

std::optional<GameSpeed> game_speed_from_frame_rate(double rate) {
  for (const GameSpeed speed : kAllGameSpeeds) {
    // Exact comparison works because 30 times 0.5, 1, 2 or 4 has no rounding error in a double;
    // 29.97 matches nothing.
    if (frame_rate(speed) == rate) return speed;
  }
  return std::nullopt;
}

GameSpeed load_game_speed(const SettingsStore& store) {
  const auto raw = read_integer(store, kGameSpeedKey);
  if (!raw) return GameSpeed::normal;
  return game_speed_from_raw(*raw).value_or(GameSpeed::normal);
}

void store_game_speed(SettingsStore& store, GameSpeed speed) {
  // A scoped enum does not convert to a SettingValue by itself; the cast selects the integer
  // alternative, which read_integer returns unchanged.
  store.set(kGameSpeedKey, static_cast<std::int64_t>(speed));
}

// --- Difficulty --------------------------------------------------------------------------

std::string_view title(Difficulty difficulty) {
  switch (difficulty) {
    case Difficulty::easy:
      return "Fácil";
    case Difficulty::normal:
      return "Normal";
    case Difficulty::hard:
      return "Difícil";
  }
  return "Normal";
}

std::optional<Difficulty> difficulty_from_raw(std::int64_t raw) {
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<Difficulty>(raw);
}

Difficulty load_difficulty(const SettingsStore& store) {
  const auto raw = read_integer(store, kDifficultyKey);
  if (!raw) return Difficulty::normal;
  if (*raw == 0) return Difficulty::easy;
  if (*raw == 2) return Difficulty::hard;
  return Difficulty::normal;
}

void store_difficulty(SettingsStore& store, Difficulty difficulty) {
  store.set(kDifficultyKey, static_cast<std::int64_t>(difficulty));
}

// --- Display -----------------------------------------------------------------------------

DisplayOptions load_display_options(const SettingsStore& store) {
  DisplayOptions options;
  // Each option falls back separately, so an unreadable value for one leaves the other as stored.
  options.integer_scale = read_bool(store, kIntegerScaleKey).value_or(false);
  options.smooth_filter = read_bool(store, kSmoothFilterKey).value_or(false);
  return options;
}

void store_display_options(SettingsStore& store, const DisplayOptions& options) {
  store.set(kIntegerScaleKey, options.integer_scale);
  store.set(kSmoothFilterKey, options.smooth_filter);
}

// --- Sound -------------------------------------------------------------------------------

std::string volume_title(double level) { return std::to_string(std::llround(level * 100.0)) + "%"; }

std::optional<double> volume_level_for_tag(std::int64_t tag) {
  for (const double level : kVolumeLevels) {
    // Uses the same rounding as volume_title, so tag and shown percentage agree. The result is the
    // table's own level: 75 gives 0.75, while 80 gives none.
    if (std::llround(level * 100.0) == tag) return level;
  }
  return std::nullopt;
}

namespace {

float load_volume(const SettingsStore& store, std::string_view key) {
  const auto v = read_number(store, key);
  // NaN would pass both range comparisons, since each is false for it, so isfinite is needed.
  // Out-of-range values are not clamped to the nearer end: -0.2 gives full volume, not silence.
  if (!v || !std::isfinite(*v) || *v < 0.0 || *v > 1.0) return 1.0f;
  return static_cast<float>(*v);
}

}  // namespace

AudioSettings load_audio_settings(const SettingsStore& store) {
  AudioSettings audio;
  audio.effects_volume = load_volume(store, kEffectsVolumeKey);
  audio.effects_muted = read_bool(store, kEffectsMutedKey).value_or(false);
  audio.music_volume = load_volume(store, kMusicVolumeKey);
  audio.music_muted = read_bool(store, kMusicMutedKey).value_or(false);
  return audio;
}

void store_audio_settings(SettingsStore& store, const AudioSettings& audio) {
  // SettingValue has no float alternative, so the volume is widened to double. That is exact, and
  // load_volume's cast back gives the same float.
  store.set(kEffectsVolumeKey, static_cast<double>(audio.effects_volume));
  store.set(kEffectsMutedKey, audio.effects_muted);
  store.set(kMusicVolumeKey, static_cast<double>(audio.music_volume));
  store.set(kMusicMutedKey, audio.music_muted);
}

// --- Autosave interval -------------------------------------------------------------------

int minutes(AutosaveInterval interval) { return static_cast<int>(interval); }

std::uint64_t frames(AutosaveInterval interval) {
  // Widened before multiplying, so the product is computed in 64 bits: five minutes give 5 x 1800
  // = 9000 frames, and off gives 0.
  return static_cast<std::uint64_t>(minutes(interval)) * kFramesPerGameMinute;
}

std::string title(AutosaveInterval interval) {
  if (interval == AutosaveInterval::off) return "Desligado";
  return "A cada " + std::to_string(minutes(interval)) + " minutos";
}

std::optional<AutosaveInterval> autosave_interval_from_raw(std::int64_t raw) {
  for (const AutosaveInterval interval : kAllAutosaveIntervals) {
    // The comparison happens in 64 bits without narrowing raw, so a huge value can't wrap onto a
    // valid interval; 7 matches none and loads as off.
    if (raw == minutes(interval)) return interval;
  }
  return std::nullopt;
}

AutosaveInterval load_autosave_interval(const SettingsStore& store) {
  const auto raw = read_integer(store, kAutosaveMinutesKey);
  if (!raw) return AutosaveInterval::off;
  return autosave_interval_from_raw(*raw).value_or(AutosaveInterval::off);
}

void store_autosave_interval(SettingsStore& store, AutosaveInterval interval) {
  store.set(kAutosaveMinutesKey, static_cast<std::int64_t>(minutes(interval)));
}

}  // namespace ostvar::settings
