// Back into the game from the pause menu or the save-slot list.
#include "input/player_input.hpp"
#include "input/screen_steps.hpp"
#include "mission/campaign_flow.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"

namespace ov_core::campaign_flow {

// Leads from a menu back into play and returns the events this produced. `resume_game` and
// `save_slot_resume` each check the one mode they may start from before anything is changed, then
// share `menu_init_in_game`, which clears the mouse flags, runs the resume and takes the log. The
// flip step is left out when a runtime is attached to the image.
Result<std::vector<frame::FrameEvent>> menu_init_in_game(memory::MemoriaJogo& image, const frame::FrameInput& input) {
  // Play is entered from the menu's screens, which took the presses.
  OV_TRY(player_input::enter_play(image, player_input::PlayEntry::FrontEnd));
  frame::EventLog log(true);
  OV_TRY(screen_steps::menu_init_18(image, input, log, screen_steps::MenuForm::Resume, nullptr));
  if (!image.runtime()) OV_TRY(screen_steps::menu_flip_step(image));
  return log.take();
}

Result<std::vector<frame::FrameEvent>> resume_game(memory::MemoriaJogo& image, const frame::FrameInput& input) {
  OV_ASSIGN(const u8 mode, image.u8(memory_map::kGameMode));
  if (mode != game_mode::kPauseMenu) return unported("MenuInit resume source mode", kMenuInit);
  return menu_init_in_game(image, input);
}

Result<std::vector<frame::FrameEvent>> save_slot_resume(memory::MemoriaJogo& image, const frame::FrameInput& input) {
  OV_ASSIGN(const u8 mode, image.u8(memory_map::kGameMode));
  if (mode != game_mode::kSaveList) return unported("MenuNewSelect save-slot source mode", kSaveSlotSourceSite);
  OV_ASSIGN(std::vector<frame::FrameEvent> events, menu_init_in_game(image, input));
  // Set after the resume has succeeded; a refused resume returns above and leaves this byte
  // untouched by this function.
  OV_TRY(image.set_u8(memory_map::kEventPending, 1));
  return events;
}

}  // namespace ov_core::campaign_flow
