// When each item of the application's menus is enabled, ticked and how it
// is titled, for the game window that is current (or none), and what the
// menus' setting actions change. No window system: the menu bar asks these
// rules each time a menu opens and each time the game reports its status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Ostvar/settings/user_settings.hpp"
#include "media/viewport.hpp"

namespace ostvar::settings {

// What a menu item does; items with a value carry it in their tag (a speed's
// or difficulty's raw value, a volume level in whole percent, an autosave
// interval in minutes).
enum class MenuAction {
  toggle_pause,
  select_speed,
  faster_speed,
  slower_speed,
  select_difficulty,
  show_options,
  show_hotkeys,
  toggle_modern_hotkeys,
  toggle_modern_paths,
  reimport_cd,
  manage_saves,
  quick_save,
  quick_load,
  select_autosave,
  toggle_effects_mute,
  toggle_music_mute,
  select_effects_volume,
  select_music_volume,
  toggle_full_screen,
  fit_game,
  integer_game,
  toggle_smooth_filter,
  other,
};

// The current game window as the menus see it.
struct GameWindowState {
  bool validation = false;
  bool visible = false;
  bool running = false;
  // The legacy main menu is shown: there is no game to pause or continue.
  bool at_main_menu = false;
  bool recording = false;
  GameSpeed speed = GameSpeed::normal;
  double game_fps = 30;
  Difficulty difficulty = Difficulty::normal;
  ov_media::viewport::Mode scale_mode = ov_media::viewport::Mode::continuous_fit;
  bool smooth_filter = false;
  AudioSettings audio;
  AutosaveInterval autosave = AutosaveInterval::off;
};

struct MenuState {
  std::optional<GameWindowState> window;  // none: no game (the import window is shown)
  bool manager_open = false;              // the saved-games window
  bool manager_available = false;
  bool operation_in_progress = false;  // a save or load is running
  bool quick_save_exists = false;      // the quick save's file
  bool modern_hotkeys = true;          // the stored switches
  bool modern_paths = false;
  // Without a game window: the stored sound levels and autosave interval
  // (in a diagnostic run full volume, not muted, and no autosave).
  AudioSettings stored_audio;
  AutosaveInterval stored_autosave = AutosaveInterval::off;
};

struct ItemState {
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> title;  // none: the title stays
  friend bool operator==(const ItemState&, const ItemState&) = default;
};

inline constexpr const char* kPauseTitle = "Pausar";
inline constexpr const char* kResumeTitle = "Continuar";

// The item's state; the first rule that names the action decides.
ItemState validate_item(MenuAction action, std::int64_t tag, const MenuState& state);

// The sound levels after a sound item was chosen: a mute item inverts its
// flag; a volume item sets its level (a tag that is no level: none) and
// keeps the mute flag. Any other action: none.
std::optional<AudioSettings> audio_after(MenuAction action, std::int64_t tag, const AudioSettings& audio);

// The speed after "Mais rápido" or "Mais devagar" (the ends stay), or after
// a speed item (a tag that is no speed: none).
std::optional<GameSpeed> speed_after(MenuAction action, std::int64_t tag, GameSpeed current);

}  // namespace ostvar::settings
