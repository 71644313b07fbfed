// The game screen's per-frame input and display steps as the frame loop runs
// them when no host input is attached: an idle InputGame (cursor, mouse zone,
// hover text, rain) and the action icons, AffGame with the display effects of
// the game view and the switch to and from an event movie, and the in-game
// MenuInit that leaves the front end for play. States that would need host
// input or a drawing the engine does not reproduce stop the step with the
// legacy branch and its address.
#pragma once

#include <array>
#include <string_view>

#include "frame/main_loop.hpp"
#include "state/game_modes.hpp"
#include "state/memory.hpp"
#include "state/projectile_record.hpp"
#include "state/screen_records.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::screen_steps {

// --- Cursor and InputGame work words ---------------------------------------------
constexpr u16 kCursorArrow = 7640;  // scroll arrows: 7639 + zone

// --- Rain ---------------------------------------------------------------------------
constexpr u32 kRaindropCount = 120;

// --- Display -----------------------------------------------------------------------

// Places in AffGame where both the display step and the renderer stop on a
// screen outside what they reproduce.
inline constexpr u32 kAffGameModeSite = 0x4176A8;  // a game mode AffGame does not compose
inline constexpr u32 kDrawDivisorSite = 0x417921;  // the draw pacing divides by the divisor
inline constexpr u32 kMarkerSite = 0x417BA2;       // the order marker's animation
inline constexpr u32 kProjectileSite = 0x46FF70;   // "AffProjectile"
// Where the display step stops on a ruin it does not draw (in "AffBatiments").
inline constexpr u32 kRuinSite = 0x40863E;

// --- Action icons --------------------------------------------------------------------
constexpr u32 kIconSlotCount = 10;
constexpr u16 kIconNone = 10673;

// InputGame for the local player `player` without host input; key reads are
// recorded as bindings in `log`.
Status input(memory::MemoriaJogo& image, u32 player, frame::EventLog& log);

// The per-frame resets InputGame starts with, with or without a player
// runtime: the arrow cursor, the work words, nothing hovered or pressed.
Status resets(memory::MemoriaJogo& image);

// MouseZone: the first zone of the search range holding the mouse, else 0.
Result<u16> zone(const memory::MemoriaJogo& image);

// The hover state that InputGame publishes.
struct Hover {
  u32 text = 0;        // legacy address of the text, 0 none
  u32 value = 0xFFFF;  // the number shown beside it
  u32 delay = 1;       // bit 0: let the text wait before it shows
  friend bool operator==(const Hover&, const Hover&) = default;
};

// The hover step of InputGame over the map (zone 0); fills `hover`.
Status hover(memory::MemoriaJogo& image, u32 player, Hover& hover);

// "NextGouttes": one step of the raindrops.
Status rain(memory::MemoriaJogo& image);

// "CalculIconeAction" without host input; returns 10.
Result<u32> icons(memory::MemoriaJogo& image);

// "AffGame": the game screen's display step; the legacy routine's result word.
Result<u32> affgame(memory::MemoriaJogo& image);

// The display effects of the game view for `count` flip steps; count 2 is the
// stage restore's terrain flip effect.
Status display_effects(memory::MemoriaJogo& image, u32 count);
Status display_effects_for(memory::MemoriaJogo& image, u32 count, bool from_affgame);

// Fails with the site and text when the byte at `address` is not 0.
Status guard(const memory::MemoriaJogo& image, u32 address, u32 site, std::string_view text);

// The NUL-terminated string at `address`, without its NUL.
Result<Bytes> cstring(const memory::MemoriaJogo& image, u32 address);

// Which MenuInit(18) runs: at the start of a game, or when the host resumes
// play from a menu (which must not hold a sprite bank).
enum class MenuForm : u8 { Start, Resume };

// The in-game MenuInit (target mode 18), start form: leaves the front end for
// play, asks for the game's CD music and restores the view margin.
Status menu(memory::MemoriaJogo& image, const frame::FrameInput& input, frame::EventLog& log,
            memory::MemoriaJogo& freed);

// MenuInit(18) in either form; the resume form frees nothing.
Status menu_init_18(memory::MemoriaJogo& image, const frame::FrameInput& input, frame::EventLog& log, MenuForm form,
                    memory::MemoriaJogo* freed);

// One menu flip-effect step (the front end's and the event movie's).
Status menu_flip_step(memory::MemoriaJogo& image);

}  // namespace ov_core::screen_steps
