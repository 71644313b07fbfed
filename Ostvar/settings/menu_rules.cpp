/*
 * Decides how a menu item looks and which setting results from choosing it, as plain functions of
 * the values passed in. validate_item answers the sound items first, from the window's levels or
 * the stored ones, and then goes through the other actions one by one. audio_after and speed_after
 * work out the new value for a chosen item and change nothing themselves, so the caller has to
 * apply what they return.
 */
#include "Ostvar/settings/menu_rules.hpp"

#include <cmath>

namespace ostvar::settings {

namespace {

bool is_audio(MenuAction action) {
  return action == MenuAction::toggle_effects_mute || action == MenuAction::toggle_music_mute ||
         action == MenuAction::select_effects_volume || action == MenuAction::select_music_volume;
}

// Narrows the level to float just as audio_after does when it sets a volume, so a volume chosen by
// a tag compares equal to that same tag later. A tag that is no level matches no volume.
bool level_is(float volume, std::int64_t tag) {
  const auto level = volume_level_for_tag(tag);
  return level && static_cast<float>(*level) == volume;
}

// Pause and the options screen: a game that is shown, not validating, and
// no saved-games window over it.
bool game_in_hand(const MenuState& s) {
  return !s.manager_open && s.window && !s.window->validation && s.window->visible;
}

}  // namespace

ItemState validate_item(MenuAction action, std::int64_t tag, const MenuState& s) {
  ItemState item;
  // Null without a game window. game_in_hand(s) is false then too, which is why the pause case may
  // read w->at_main_menu after it.
  const GameWindowState* w = s.window ? &*s.window : nullptr;
  // Sound items stay enabled without a window, where they show the stored levels.
  if (is_audio(action)) {
    const AudioSettings& audio = w != nullptr ? w->audio : s.stored_audio;
    switch (action) {
      case MenuAction::toggle_effects_mute:
        item.checked = audio.effects_muted;
        break;
      case MenuAction::toggle_music_mute:
        item.checked = audio.music_muted;
        break;
      case MenuAction::select_effects_volume:
        item.checked = level_is(audio.effects_volume, tag);
        break;
      // Only select_music_volume is left for this branch, as is_audio lets just four actions in.
      default:
        item.checked = level_is(audio.music_volume, tag);
        break;
    }
    return item;
  }
  switch (action) {
    case MenuAction::select_autosave:
      item.checked = tag == minutes(w != nullptr ? w->autosave : s.stored_autosave);
      return item;
    case MenuAction::toggle_pause:
      // "Continuar" only over a paused stage: at the main menu there is
      // nothing to continue.
      item.enabled = game_in_hand(s) && !w->at_main_menu;
      // The title does not follow the enabled flag: with the saved-games window open over a paused
      // stage the item is disabled and still reads kResumeTitle.
      item.title = w != nullptr && !w->at_main_menu && !w->running ? kResumeTitle : kPauseTitle;
      return item;
    case MenuAction::manage_saves:
      item.enabled = s.manager_available;
      return item;
    case MenuAction::reimport_cd:
      item.enabled = !s.manager_open;
      return item;
    case MenuAction::select_speed:
    case MenuAction::faster_speed:
    case MenuAction::slower_speed:
      // Past this test w is not null, so the lines below read it directly.
      if (w == nullptr || w->validation) {
        item.enabled = false;
        return item;
      }
      if (action == MenuAction::faster_speed) item.enabled = w->speed != GameSpeed::quadruple;
      if (action == MenuAction::slower_speed) item.enabled = w->speed != GameSpeed::half;
      if (action == MenuAction::select_speed) {
        // The tag alone is not enough: when game_speed_from_frame_rate does not recognise the
        // window's frame rate, no speed item is ticked.
        item.checked = tag == static_cast<std::int64_t>(w->speed) && game_speed_from_frame_rate(w->game_fps);
      }
      return item;
    case MenuAction::show_options:
      item.enabled = game_in_hand(s);
      return item;
    case MenuAction::toggle_modern_hotkeys:
      item.checked = s.modern_hotkeys;
      return item;
    case MenuAction::toggle_modern_paths:
      item.checked = s.modern_paths;
      return item;
    case MenuAction::select_difficulty:
      item.enabled = w != nullptr;
      item.checked = w != nullptr && static_cast<std::int64_t>(w->difficulty) == tag;
      return item;
    case MenuAction::fit_game:
    case MenuAction::integer_game:
      item.enabled = w != nullptr;
      // One expression serves both items: fit_game is ticked for continuous_fit, integer_game for
      // integer_fit.
      item.checked =
          w != nullptr && w->scale_mode == (action == MenuAction::fit_game ? ov_media::viewport::Mode::continuous_fit
                                                                           : ov_media::viewport::Mode::integer_fit);
      return item;
    case MenuAction::toggle_smooth_filter:
      item.enabled = w != nullptr;
      item.checked = w != nullptr && w->smooth_filter;
      return item;
    case MenuAction::quick_save:
    case MenuAction::quick_load:
      // A save or load still running disables both items. Only quick load also asks for the quick
      // save's file, as a first quick save has to work without one.
      item.enabled = w != nullptr && !w->validation && !w->recording && !s.operation_in_progress &&
                     (action == MenuAction::quick_save || s.quick_save_exists);
      return item;
    // show_hotkeys, toggle_full_screen and other end here: enabled, unticked and with their title
    // kept.
    default:
      return item;
  }
}

std::optional<AudioSettings> audio_after(MenuAction action, std::int64_t tag, const AudioSettings& audio) {
  AudioSettings next = audio;
  switch (action) {
    case MenuAction::toggle_effects_mute:
      next.effects_muted = !next.effects_muted;
      return next;
    case MenuAction::toggle_music_mute:
      next.music_muted = !next.music_muted;
      return next;
    case MenuAction::select_effects_volume:
    case MenuAction::select_music_volume: {
      const auto level = volume_level_for_tag(tag);
      // Checked before the assignment, so a tag that is no level yields no value rather than
      // levels left as they were.
      if (!level) return std::nullopt;
      (action == MenuAction::select_effects_volume ? next.effects_volume : next.music_volume) =
          static_cast<float>(*level);
      return next;
    }
    default:
      return std::nullopt;
  }
}

// The current speed matters only to the two step items; select_speed goes by its tag alone.
std::optional<GameSpeed> speed_after(MenuAction action, std::int64_t tag, GameSpeed current) {
  switch (action) {
    case MenuAction::faster_speed:
      return faster(current);
    case MenuAction::slower_speed:
      return slower(current);
    case MenuAction::select_speed:
      return game_speed_from_raw(tag);
    default:
      return std::nullopt;
  }
}

}  // namespace ostvar::settings
