// The player's settings: game speed, difficulty, display options, sound
// levels and the autosave interval, each with its key in the settings store,
// its default, the values it accepts when read back and the words its menu
// shows. A stored value out of range always reads as the key's default.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/settings/settings_store.hpp"

namespace ostvar::settings {

// --- Game speed --------------------------------------------------------------------------

// Raw values are what the store keeps.
enum class GameSpeed : int { half = 0, normal = 1, double_speed = 2, quadruple = 3 };

inline constexpr std::string_view kGameSpeedKey = "OstvarGameSpeed";
// Game frames per second at normal speed.
inline constexpr double kNormalFrameRate = 30.0;
inline constexpr std::array<GameSpeed, 4> kAllGameSpeeds{GameSpeed::half, GameSpeed::normal, GameSpeed::double_speed,
                                                         GameSpeed::quadruple};

double multiplier(GameSpeed speed);
// 30 x the multiplier: 15, 30, 60 or 120.
double frame_rate(GameSpeed speed);
// "0,5x", "1x", "2x", "4x".
std::string_view label(GameSpeed speed);
// The label, " · ", the frame rate and " quadros/s": "1x · 30 quadros/s".
std::string menu_title(GameSpeed speed);
// One step faster or slower, staying at the ends.
GameSpeed faster(GameSpeed speed);
GameSpeed slower(GameSpeed speed);
// 0 to 3 only.
std::optional<GameSpeed> game_speed_from_raw(std::int64_t raw);
// Exactly 15, 30, 60 or 120; none for any other rate.
std::optional<GameSpeed> game_speed_from_frame_rate(double rate);

// Absent, or any integer but 0 to 3: normal.
GameSpeed load_game_speed(const SettingsStore& store);
void store_game_speed(SettingsStore& store, GameSpeed speed);

// --- Difficulty --------------------------------------------------------------------------

// The value handed to the engine.
enum class Difficulty : std::uint32_t { easy = 0, normal = 1, hard = 2 };

inline constexpr std::string_view kDifficultyKey = "OstvarDifficulty";
inline constexpr std::array<Difficulty, 3> kAllDifficulties{Difficulty::easy, Difficulty::normal, Difficulty::hard};

// "Fácil", "Normal", "Difícil".
std::string_view title(Difficulty difficulty);
// 0 to 2 only.
std::optional<Difficulty> difficulty_from_raw(std::int64_t raw);
// 0 easy, 2 hard, anything else (absent, negative, too large) normal.
Difficulty load_difficulty(const SettingsStore& store);
void store_difficulty(SettingsStore& store, Difficulty difficulty);

// --- Display -----------------------------------------------------------------------------

inline constexpr std::string_view kIntegerScaleKey = "OstvarIntegerScale";
inline constexpr std::string_view kSmoothFilterKey = "OstvarSmoothFilter";

struct DisplayOptions {
  bool integer_scale = false;
  bool smooth_filter = false;
  friend bool operator==(const DisplayOptions&, const DisplayOptions&) = default;
};

DisplayOptions load_display_options(const SettingsStore& store);
// Integer scale first, then the smoothing filter.
void store_display_options(SettingsStore& store, const DisplayOptions& options);

// --- Sound -------------------------------------------------------------------------------

inline constexpr std::string_view kEffectsVolumeKey = "OstvarEffectsVolume";
inline constexpr std::string_view kEffectsMutedKey = "OstvarEffectsMuted";
inline constexpr std::string_view kMusicVolumeKey = "OstvarMusicVolume";
inline constexpr std::string_view kMusicMutedKey = "OstvarMusicMuted";

struct AudioSettings {
  float effects_volume = 1.0f;  // 0 to 1
  bool effects_muted = false;
  float music_volume = 1.0f;  // 0 to 1
  bool music_muted = false;

  // The gain the sound player gets: 0 when muted, else the volume. The CD
  // music takes its volume and its mute as two separate settings.
  float effects_gain() const { return effects_muted ? 0.0f : effects_volume; }
  friend bool operator==(const AudioSettings&, const AudioSettings&) = default;
};

// The volume levels the menus offer, in menu order.
inline constexpr std::array<double, 4> kVolumeLevels{1.0, 0.75, 0.5, 0.25};
// The level x 100 rounded to a whole number, then "%": "75%". For finite
// levels (the menus pass kVolumeLevels).
std::string volume_title(double level);
// A menu item's tag is the rounded percentage of its level: the first level
// with that percentage, or none.
std::optional<double> volume_level_for_tag(std::int64_t tag);

// A volume reads back when it is finite and within 0 to 1, else as 1.
AudioSettings load_audio_settings(const SettingsStore& store);
// Effects volume, effects muted, music volume, music muted, in that order.
void store_audio_settings(SettingsStore& store, const AudioSettings& audio);

// --- Autosave interval -------------------------------------------------------------------

// Raw values are minutes.
enum class AutosaveInterval : int { off = 0, five = 5, ten = 10, fifteen = 15 };

inline constexpr std::string_view kAutosaveMinutesKey = "OstvarAutosaveMinutes";
// Game minutes are counted at the normal 30 frames per second, whatever the
// chosen speed.
inline constexpr std::uint64_t kFramesPerGameMinute = 1800;
// The save-slot name of the periodic autosave.
inline constexpr std::string_view kAutosaveSlot = "autosave";
inline constexpr std::array<AutosaveInterval, 4> kAllAutosaveIntervals{
    AutosaveInterval::off, AutosaveInterval::five, AutosaveInterval::ten, AutosaveInterval::fifteen};

int minutes(AutosaveInterval interval);
// Game frames between two periodic autosaves: 0, 9000, 18000, 27000.
std::uint64_t frames(AutosaveInterval interval);
// "Desligado", "A cada 5 minutos", ...
std::string title(AutosaveInterval interval);
// Exactly 0, 5, 10 and 15.
std::optional<AutosaveInterval> autosave_interval_from_raw(std::int64_t raw);
// 5, 10 and 15 give those intervals; anything else is off.
AutosaveInterval load_autosave_interval(const SettingsStore& store);
void store_autosave_interval(SettingsStore& store, AutosaveInterval interval);

}  // namespace ostvar::settings
