/*
 * Draws the moving parts of the current front-end screen and hands its texts to the drawing
 * module. The frame counter in game memory selects every sprite, so no animation state is kept
 * here and repeating a call with the same counter picks the same frame. The per-frame entry asks
 * which screen is served, pastes the sprites, then draws the texts over them. A separate entry
 * adds the blocks that belong on top of a screen already drawn.
 */
#include "frontend/screen_animations.hpp"

#include "frontend/host_requests.hpp"
#include "frontend/menus.hpp"
#include "frontend/screen_drawing.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/research_records.hpp"

namespace ov_core::screen_animations {

namespace {

namespace mm = memory_map;

// One looping animation: its sprites are numbered from first to first + period - 1 and share one
// position. The entry {33, 8, 528, 315} runs through sprites 33 to 40.
struct Paste {
  u32 first;
  u32 period;
  i32 x, y;
};
constexpr Paste kMenuLoops[] = {{1, 16, 35, 134}, {17, 16, 702, 0}, {33, 8, 528, 315}};
// The figure of each research branch on the briefing.
constexpr Paste kBriefingFigures[] = {{1, 16, 397, 484}, {33, 16, 610, 475}, {17, 16, 507, 473}, {49, 16, 716, 455}};

}  // namespace

// The clip is read from the image once, so a later change to the game's clip words does not reach
// a context already built.
render::Result<render::Context> context(Renderer& renderer, const MemoriaJogo& image, const menu_sprites::Bank& bank) {
  OV_ASSIGN(const render::Clip clip, screen_drawing::clip(image));
  render::Context c(renderer, image, {});
  c.set_clip_rect(clip);
  c.use_sprites(&bank.sprites());
  return c;
}

render::Status paste_menu_loops(render::Context& c, u32 clock) {
  // Halving the clock holds each sprite for two counts. At clock 70 the step is 35, which gives
  // sprites 4, 20 and 36.
  const u32 step = clock >> 1;
  for (const Paste& p : kMenuLoops) OV_TRY(c.bob(p.x, p.y, p.first + step % p.period, 0, 0, 0));
  return {};
}

render::Status menu_loops(Renderer& renderer, const MemoriaJogo& image, const menu_sprites::Bank& menu) {
  OV_ASSIGN(const u32 clock, image.u32(mm::kFrameCounter3));
  OV_ASSIGN(render::Context c, context(renderer, image, menu));
  return paste_menu_loops(c, clock);
}

render::Status briefing_figure(Renderer& renderer, const MemoriaJogo& image, const menu_sprites::Bank& invente) {
  OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
  OV_ASSIGN(const u8 choice, image.get(mm::kResearch + player_research::kSize * local, player_research::kBranch));
  // Sixteen bits are enough: 65536 is a multiple of the period 16, so the wrap from 65535 to 0
  // goes from the last sprite to the first without a jump. The clock is not halved here; branch 1
  // at clock 35 shows sprite 33 + 3 = 36.
  OV_ASSIGN(const u16 clock, image.u16(mm::kFrameCounter3));
  // The branch comes from game memory and indexes the table, so it is checked first; a value past
  // the table draws no figure and still succeeds.
  if (choice >= std::size(kBriefingFigures)) return {};
  const Paste& p = kBriefingFigures[choice];
  OV_ASSIGN(render::Context c, context(renderer, image, invente));
  return c.bob(p.x, p.y, p.first + clock % p.period, 0, 0, 0);
}

render::Status draw_current(Renderer& renderer, MemoriaJogo& image, const campaign_session::Presenter& banks) {
  // Only a screen the front end serves is drawn; the refusal of any other
  // is the front end's own.
  const Result<u8> served = host_requests::current(image);
  if (!served) {
    // Only the unported kind becomes a render stop, keeping its address and name; other errors
    // pass through with their own kind.
    if (served.error().kind() != EngineError::Kind::UnportedCallee) return Unexpected<render::Error>(served.error());
    return render::stop(served.error().address(), std::string(served.error().name()));
  }
  const u8 mode = *served;
  if (menus::is_menu_screen(mode)) {
    // The loops go first so that the menu texts land on top of them. The register results of the
    // text routines are not needed, so blank registers are passed in.
    OV_TRY(menu_loops(renderer, image, banks.menu()));
    OV_TRY(screen_drawing::menu(renderer, image, state::Registers{}));
    return {};
  }
  if (menus::is_briefing(mode)) {
    OV_TRY(briefing_figure(renderer, image, banks.invente()));
    OV_TRY(screen_drawing::objectives(renderer, image, state::Registers{}));
    return {};
  }
  if (mode == game_mode::kCredits)
    return render::stop(kCreditsFramesSite, "credits frames advance through credits::frame");
  // The result screen and the campaign end: the background only.
  return {};
}

// Reads the mode straight from the image instead of asking which screens are served, so an unknown
// mode succeeds with nothing painted.
render::Status host_items(Renderer& renderer, const MemoriaJogo& image) {
  OV_ASSIGN(const u8 mode, image.u8(mm::kGameMode));
  if (menus::is_briefing(mode)) {
    OV_ASSIGN(const u8 local, image.u8(mm::kLocalPlayer));
    return screen_drawing::research_block(renderer, image, local);
  }
  if (mode == game_mode::kStageResult) return screen_drawing::result_caption_block(renderer, image);
  return {};
}

}  // namespace ov_core::screen_animations
