// The local player's input while the host's input is attached: the window
// procedure that turns the host's window messages into the legacy mouse,
// button and key globals, the per-frame input pass ("InputGame") that reads
// them, and the operations every input handler shares (the hover record, the
// mouse zones, scrolling, the Escape key, the view margin and screen layout).
#pragma once

#include "input/host_input.hpp"
#include "input/input_sites.hpp"
#include "state/memory.hpp"
#include "state/player.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::player_input {

// Where Escape stops the sounds of the game screen.
inline constexpr u32 kStopSoundsSite = 0x429335;

// --- Window messages and virtual keys (the codes the whole project shares) -----------------
using ov_common::code;
using ov_common::VirtualKey;
using ov_common::WindowMessage;

// Input modes (the u16 input mode word).
namespace mode {
inline constexpr u16 kNormal = 0;
inline constexpr u16 kAttack = 2;
inline constexpr u16 kSell = 7;
inline constexpr u16 kDepot = 8;
inline constexpr u16 kDeposit = 9;
inline constexpr u16 kGroup = 12;
inline constexpr u16 kNova = 13;
}  // namespace mode

// The layouts of the game screen.
inline constexpr u16 kLargeWidth = 800;
inline constexpr u16 kSmallWidth = 640;

// --- Window procedure -------------------------------------------------------------------

// The two result words of the window procedure.
struct WndResult {
  u32 a = 0;
  u32 b = 0;
  friend bool operator==(const WndResult&, const WndResult&) = default;
};

// The legacy window procedure for one message the host can send: key down and
// up, mouse move, left and right button down and up, left double click. Any
// other message is refused.
Result<WndResult> wnd(memory::MemoriaJogo& image, const player::InputMessage& m);

// Whether the image holds a mouse button down that no release has followed:
// the left button pressed and its release not taken, or the right one.
Result<bool> button_down(const memory::MemoriaJogo& image);

// Where play is entered from: the front end's screens (a stage started from
// its briefing or after a victory, a game resumed from the pause menu or the
// save-slot list), or a saved game loaded with no inputs to replay.
enum class PlayEntry : u8 { FrontEnd, SavedGame };

// Play entered from the host, the one way into play every such path takes:
// a host only releases in play the presses it gave to play, so play starts
// with no mouse button held that it would never see released. From the
// front end, whose screens took the presses, the mouse is let go of: neither
// button down nor released, no double click, and no box being dragged (it
// ends without choosing anything). From a saved game, a button the image
// holds down with no release following it is let go of the same way; a click
// whose release is already taken stays for the next input pass. (An image
// without the mouse's bytes has no button to let go of.) The keys are the
// host's: the image holds none down.
Status enter_play(memory::MemoriaJogo& image, PlayEntry from);

// The numeric keypad's margin keys: `grow` widens the view margin by one cell
// (and recentres the minimap), otherwise it narrows by one; the game zones and
// the clip rectangle follow.
Status margin_key(memory::MemoriaJogo& image, bool grow);

// The 800 x 600 layout (`large`) or the 640 x 480 one: screen and view size,
// the game zones, the margin and the clip rectangle.
Status reset_mode(memory::MemoriaJogo& image, bool large);

// --- Shared operations of the input pass -------------------------------------------------

// MouseZone: the first zone of the search range holding the mouse, else 0.
Result<u16> zone(const memory::MemoriaJogo& image);

// One scroll step of the view in `direction` (1 up-left, 2 up, 3 up-right, 4
// right, 5 down-right, 6 down, 7 down-left, 8 left), done twice when `speed`
// is not 1; the view never leaves the map.
Status scroll(memory::MemoriaJogo& image, u32 direction, u32 speed);

// The Escape key: ends a running event movie (false, the pass goes on), or
// asks for the in-game menu and stops the sounds (true, the pass ends).
Result<bool> escape(memory::MemoriaJogo& image, u32 player);

// What one input pass publishes on the panel's information line.
struct Input {
  u32 text = 0;        // legacy address of the hover text, 0 none
  u32 value = 0xFFFF;  // the number shown beside it, 0xFFFF none
  u8 delay = 1;        // 1: a new text waits out the dwell counter

  // Publishes the hover state and runs the rain step.
  Status end(memory::MemoriaJogo& image) const;
  // The cursor's shape and animation frame.
  static Status cursor(memory::MemoriaJogo& image, u16 shape, u32 frame);
  // Starts the order marker at `cell`.
  static Status point(memory::MemoriaJogo& image, u16 cell);
  // The left button held and released in this frame.
  static Result<bool> clicked(const memory::MemoriaJogo& image);

  friend bool operator==(const Input&, const Input&) = default;
};

// The group digit keys: Ctrl stores the selection as group d, Shift recalls it
// and centres the view on it, a plain digit recalls it.
Status group(memory::MemoriaJogo& image, u32 player);

// The minimap zone: the right button drags the minimap, the left button held
// moves the view there or, with a selection, sends the selection there.
Status minimap(memory::MemoriaJogo& image, u32 player);

// The map cell under a point of the minimap (pixels from its top-left
// corner); a minimap of no width or height is refused.
Result<u16> minimap_case(const memory::MemoriaJogo& image, u16 x, u16 y);

// The view origin that centres the view on a point of the minimap, kept on
// the map, written to the u16 words at `x_address` and `y_address`.
Status minimap_center(memory::MemoriaJogo& image, u16 x, u16 y, u32 x_address, u32 y_address);

// The placement mode (3) at `cell`: the armed structure type is tested for
// the first selected unit, a builder, and a click orders it built.
Status placement(memory::MemoriaJogo& image, u32 player, u16 cell);

// Ctrl over transporters (mode 8): a click on `cell` chooses where the load
// comes from (`source_kind` 0 a mine, 1 a field, 2 a sack or other ground, 3
// a depot structure; `work_kind` the carriers) and arms the deposit (mode 9).
Status arm_deposit(memory::MemoriaJogo& image, u16 cell, u32 source_kind, u32 work_kind);

// The armed deposit (mode 9): a click on open ground or on an own depot the
// selection may serve orders the selection to carry the load there.
Status deposit(memory::MemoriaJogo& image, u32 player, u16 cell);

// Centres the view (the u16 words at `x_address` and `y_address`) on the cell
// of the last attack when it is at most 1000 frames old.
Status last_attack(memory::MemoriaJogo& image, u32 x_address, u32 y_address);

// --- Action icons of the panel ----------------------------------------------------------------

// The legacy place of the icon computation: what it needs that is not built
// here, and a list or a type past its table, are reported there.
inline constexpr u32 kIconsSite = input_sites::kActionIcons;
// "CalculIconeAction" with the host's input attached: the panel's icon slots
// for the local player's single selected unit or selected structure.
Status icons(memory::MemoriaJogo& image);
// The four visible slots and the two arrows from the icon list at `list`
// (kind 1 a unit's, 3 a structure's).
Status fill_icons(memory::MemoriaJogo& image, u32 list, u32 kind);
// Writes slot `slot`; a changed slot asks for the panel to be drawn.
Status icon(memory::MemoriaJogo& image, u32 slot, u16 sprite, u16 enabled, u16 extra);
// "IconeScroll": moves the first shown entry of the icon list at `list` by
// the signed `step`: back while it is not the first entry (never below it),
// on while more than four entries follow it.
Status icon_scroll(memory::MemoriaJogo& image, u32 list, i32 step);
// "IconeGetZone": the icon slot under the screen point (x, y): 0 to 3 the
// action icons, 8 and 9 the left and right arrows, 0xFFFF none.
Result<u16> icon_zone(const memory::MemoriaJogo& image, u16 x, u16 y);
// The address of the icon list of unit `unit`'s type in its owner's row.
Result<u32> bag(const memory::MemoriaJogo& image, u16 unit);

// The three costs of a structure type: the first two are what building it
// takes from the stock, the third is shown only.
struct Costs {
  u16 first = 0;
  u16 second = 0;
  u16 third = 0;
  friend bool operator==(const Costs&, const Costs&) = default;
};
// A type past the structure type table is refused.
Result<Costs> cost(const memory::MemoriaJogo& image, u32 type);
// A unit type's three costs in record order (the panel asks for the first,
// the third and the second); a type past the table is refused.
Result<Costs> unit_cost(const memory::MemoriaJogo& image, u32 type);
// A spell's two costs in record order (the third is 0); a spell past the
// table is refused.
Result<Costs> spell_cost(const memory::MemoriaJogo& image, u32 spell);
// The address of player `player`'s icon list for structure `structure`'s type.
Result<u32> structure_icon_list(const memory::MemoriaJogo& image, u32 player, u16 structure);

// The panel zone (zone 11): the icon under the pointer shows its name and its
// costs on the information line, the arrows scroll the icon list, and a click
// on an icon the player can afford orders an upgrade or a recruit at once or
// arms a mode (placement, traps, spy).
Status panel(Input& record, memory::MemoriaJogo& image, u32 player);

// "InputGame" for player `player` with the host's input attached.
Status input(memory::MemoriaJogo& image, u32 player);

}  // namespace ov_core::player_input
