// The common tail of a screen change and the menus opened with it.
#include "frontend/screen_change.hpp"

#include "frontend/briefing_text.hpp"
#include "frontend/credits.hpp"
#include "frontend/menus.hpp"
#include "frontend/save_names.hpp"
#include "input/load_tail_input.hpp"
#include "research/research_items.hpp"
#include "services/event_movies.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"

namespace ov_core::screen_change {

namespace mm = memory_map;

// Empties the menu list as its last step, so a caller that builds a list must call this first and
// add its items afterwards.
Status finish(MemoriaJogo& image, u8 mode) {
  OV_TRY(image.set_u8(mm::kGameMode, mode));
  // Keep a non-zero viewport margin aside and clear it.
  OV_ASSIGN(const u8 margin, image.u8(mm::kViewMargin));
  // A zero margin leaves the saved word alone; otherwise a second screen change, finding the
  // margin already cleared, would overwrite the saved value with 0.
  if (margin != 0) {
    // The byte is sign-extended: 0xFE means -2 and is saved as 0xFFFE.
    const auto widened = static_cast<u16>(static_cast<i16>(static_cast<i8>(margin)));
    OV_TRY(image.set_u16(mm::kSavedViewportMargin, widened));
    OV_TRY(image.set_u8(mm::kViewMargin, 0));
  }
  OV_TRY(load_tail_input::menu_flip_effects_v1(image));
  return menus::reset(image);
}

// Safe to repeat: the handle is zeroed after a successful close, so the next call returns at once.
// If the close fails, the handle stays set.
Status free_credits(MemoriaJogo& image) {
  OV_ASSIGN(const u32 handle, image.u32(mm::kCreditsHandle));
  if (handle == 0) return {};
  if (handle == mm::kFlcHeaderRegion) {
    OV_TRY(event_movies::close_handle(image));
    return image.set_u32(mm::kCreditsHandle, 0);
  }
  return unported("FreeCredits handle outside the FLC allocation", kFreeCreditsSite);
}

Status leave_for_menu(MemoriaJogo& image) {
  OV_TRY(free_credits(image));
  OV_ASSIGN(const u16 width, image.u16(mm::kScreenWidth));
  if (width == 640) return unported("MenuInit 640-wide device transition", kWideDeviceSite);
  return event_movies::cd_audio_guard(image);
}

Status menu_screen(MemoriaJogo& image, u8 mode) {
  OV_TRY(finish(image, mode));
  OV_TRY(menus::configure(image, mode));
  return menus::zones(image, menus::kZonesMenuItems);
}

// The list receives the addresses of the slot texts, not their bytes, and drawing reads the texts
// through them. The zones come last because there is one per item already in the list.
Status slot_list(MemoriaJogo& image, u8 mode, host_files::Files& files) {
  OV_TRY(finish(image, mode));
  OV_TRY(save_names::scan(image, files));
  OV_TRY(menus::set_title(image));
  for (u32 i = 0; i < save_names::kSlots; ++i) {
    OV_TRY(menus::add_item(image, mm::kSaveSlotTexts + save_names::kItemBytes * i));
  }
  OV_TRY(menus::set_fonts(image));
  return menus::zones(image, menus::kZonesMenuItems);
}

// The mode changes only in the final step, so a briefing text that fails to load leaves the
// previous mode in place, although the win flag is already cleared.
Status briefing(MemoriaJogo& image, u8 mode, host_files::Files& files) {
  OV_TRY(image.set_u8(mm::kWinFlag, 0));
  OV_ASSIGN(const u8 mission, image.u8(mm::kMissionNumber));
  OV_TRY(briefing_text::load(image, mission, files));
  OV_TRY(menus::zones(image, menus::kZonesBriefing));
  if (mode == game_mode::kBriefing) OV_TRY(research_items::recalculate(image));
  return finish(image, mode);
}

// Opening comes first, so a failure there returns before the mode becomes the credits.
Status credits(MemoriaJogo& image, host_files::Files& files) {
  OV_TRY(credits::open(image, files));
  return finish(image, game_mode::kCredits);
}

}  // namespace ov_core::screen_change
