// InputGame with the host's input attached: the local player's keys and mouse
// become the cursor, the view's scrolling, the input mode, the hover text and
// orders in the player's order slot.
#include "input/player_input.hpp"

#include <algorithm>
#include <array>

#include "economy/market.hpp"
#include "input/field_hover.hpp"
#include "input/input_sites.hpp"
#include "input/player_input_internal.hpp"
#include "input/player_screens.hpp"
#include "input/pointer_on_map.hpp"
#include "input/screen_steps.hpp"
#include "input/selection_questions.hpp"
#include "services/core_routines.hpp"
#include "services/event_movies.hpp"
#include "services/requests.hpp"
#include "services/selection_lists.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "units/selection_groups.hpp"

namespace ov_core::player_input {

using namespace detail;

namespace {

using memory::MemoriaJogo;

// Legacy places of the key reads.
using namespace input_sites;
constexpr u32 kGroupCtrlRead = 0x4293E9;
constexpr u32 kGroupShiftRead = 0x429403;

// Legacy places of the orders and calls.
constexpr u32 kDeselectGroupSite = 0x4295C0;
constexpr u32 kDeselectStructureSite = 0x4295C9;
constexpr u32 kGroupStoreSite = 0x429540;
constexpr u32 kGroupRecallSite = 0x429425;

// Order tags the pass writes.

// Mouse zones.
constexpr u16 kZoneMap = 0;
constexpr u16 kZoneMinimap = 10;
constexpr u16 kZonePanel = 11;
constexpr u16 kZoneMarket = 26;
constexpr u16 kZoneMessageBox = 27;
constexpr u16 kZoneAnswerFirst = 28;
constexpr u16 kZoneAnswerLast = 31;

constexpr u16 kPressedArrow = 8;      // the pressed form of a cursor shape
constexpr u32 kLastAttackAge = 1000;  // frames the last attack may be old
constexpr u8 kPanelRedrawIcons = 1;

// Bit 0x8000 is the down bit of a key state; the low bits are ignored. A state of 0x8001 is held,
// 0x0001 is not, though enter_or_x accepts both.
bool held(i32 state) { return (state & 0x8000) != 0; }

Result<bool> key_held(MemoriaJogo& image, u32 key, u32 site) {
  OV_ASSIGN(const i32 state, player::key(image, key, site));
  return held(state);
}

// The zone of this frame.
Result<u16> choose_zone(MemoriaJogo& image, bool left) {
  // A box being dragged pins the zone to the map while the left button stays down, so the drag
  // goes on when the pointer crosses the panel or a scroll border. This has to come before the
  // right button tests, or a right press would take the zone away in the middle of a drag.
  OV_ASSIGN(const u8 box, image.u8(memory_map::kBoxSelection));
  if (left && box != 0) return kZoneMap;
  OV_ASSIGN(const u8 right_byte, image.u8(memory_map::kRightDown));
  const bool right = right_byte != 0;
  // A minimap drag keeps its zone while the right button is down, wherever the pointer goes. On
  // the first pass after the release the flag is dropped and the zone stored by the previous pass
  // is returned once more; input() writes the new zone only after this function returns. The
  // lookup under the pointer resumes on the pass after that.
  OV_ASSIGN(const u8 minimap_drag, image.u8(memory_map::kPendingRight));
  if (minimap_drag != 0) {
    if (right) return kZoneMinimap;
    OV_TRY(image.set_u8(memory_map::kPendingRight, 0));
    return image.u16(memory_map::kMouseZone);
  }
  // Either market drag flag holds the market zone, but only while the right button is down;
  // without it the flags are not even read.
  if (right) {
    OV_ASSIGN(const u8 drag_a, image.u8(memory_map::kMarketDragRight));
    OV_ASSIGN(const u8 drag_b, image.u8(memory_map::kMarketDragLeft));
    if (drag_a != 0 || drag_b != 0) return kZoneMarket;
  }
  // No drag claims the pointer here. A box flag that is still set means its left button has come
  // up, since the first test took the other case, so the flag is cleared before the plain lookup.
  OV_TRY(image.set_u8(memory_map::kBoxSelection, 0));
  return zone(image);
}

// The right button outside the panel drops the selection and any mode.
Status cancel(MemoriaJogo& image, u32 p) {
  // Group and structure selections are kept apart, so both are dropped. The input mode, the armed
  // value and the box flag are not touched here: input() resets them right after the call.
  OV_TRY(selection::deselect(image, static_cast<u8>(p), kDeselectGroupSite));
  return selection::set_selected_structure(image, static_cast<u8>(p), selection::kNoStructure, kDeselectStructureSite);
}

// Ctrl: the depot modes while the selection can be carried.
Status ctrl_modes(MemoriaJogo& image, u32 p, u16 mode) {
  // With Ctrl up only the two depot modes are ended; a mode set by another key or by the panel
  // stays as it is.
  OV_ASSIGN(const bool ctrl, key_held(image, code(VirtualKey::Control), kCtrlRead));
  if (!ctrl) {
    if (mode == mode::kDepot || mode == mode::kDeposit) OV_TRY(set_mode(image, mode::kNormal));
    return {};
  }
  // An empty selection counts as unable to carry, and can_transport is not asked about it.
  OV_ASSIGN(const u16 selected, player::count(image, p));
  bool carried = false;
  if (selected != 0) {
    OV_ASSIGN(carried, pages::can_transport(image, p));
  }
  // Deposit is the second step of the same Ctrl gesture, so it must not be put back to the depot
  // mode while Ctrl stays down. It ends only when the selection can no longer carry.
  if (mode == mode::kDeposit) {
    if (!carried) OV_TRY(set_mode(image, mode::kNormal));
  } else if (carried) {
    OV_TRY(set_mode(image, mode::kDepot));
  }
  return {};
}

// A key that holds a mode while it is down.
Status held_mode(MemoriaJogo& image, u32 key, u32 site, u16 key_mode) {
  // A key that is down overrides whatever mode is set. A key that is up resets the mode only if
  // the mode is its own, so releasing Delete does not end a mode that Alt has set.
  OV_ASSIGN(const bool down, key_held(image, key, site));
  OV_ASSIGN(const u16 mode, image.u16(memory_map::kInputMode));
  if (down) return set_mode(image, key_mode);
  if (mode == key_mode) return set_mode(image, mode::kNormal);
  return {};
}

// Up wins over Down and Right over Left, and the losing key is not read. The two axes are
// independent, so Up with Right scrolls once in direction 2 and once in direction 4, a diagonal
// step.
Status arrows(MemoriaJogo& image) {
  OV_ASSIGN(const bool up, key_held(image, code(VirtualKey::Up), kUpRead));
  if (up) {
    OV_TRY(scroll(image, 2, 1));
  } else {
    OV_ASSIGN(const bool down, key_held(image, code(VirtualKey::Down), kDownRead));
    if (down) OV_TRY(scroll(image, 6, 1));
  }
  OV_ASSIGN(const bool right, key_held(image, code(VirtualKey::Right), kRightRead));
  if (right) {
    OV_TRY(scroll(image, 4, 1));
  } else {
    OV_ASSIGN(const bool left, key_held(image, code(VirtualKey::Left), kLeftRead));
    if (left) OV_TRY(scroll(image, 8, 1));
  }
  return {};
}

// Enter, or X when Enter reads 0: the view jumps to the last attack.
Status enter_or_x(MemoriaJogo& image) {
  // Any of the low 16 bits counts here, not just the down bit that held() tests.
  OV_ASSIGN(const i32 enter, player::key(image, code(VirtualKey::Enter), kEnterRead));
  bool pressed = (enter & 0xFFFF) != 0;
  if (!pressed) {
    OV_ASSIGN(const i32 x, player::key(image, code(VirtualKey::X), kXRead));
    pressed = (x & 0xFFFF) != 0;
  }
  if (!pressed) return {};
  // The origin words themselves are handed over as the destination, so the view moves at once;
  // with no recent attack they keep their values.
  return last_attack(image, memory_map::kOriginX, memory_map::kOriginY);
}

// Zones 1 to 8 use their own number as the scroll direction and as the offset of the cursor shape.
// Zone 3 gives kCursorArrow + 2 and one step up-right; with the left button down it gives
// kCursorArrow + 10 and two steps.
Status dispatch(MemoriaJogo& image, u32 p, Input& record, bool left) {
  OV_ASSIGN(const u16 z, image.u16(memory_map::kMouseZone));
  if (z >= 1 && z <= 8) {
    const u16 shape = static_cast<u16>(screen_steps::kCursorArrow - 1 + z + (left ? kPressedArrow : 0));
    OV_TRY(Input::cursor(image, shape, 0));
    return scroll(image, z, left ? 2 : 1);
  }
  switch (z) {
    case kZoneMap:
      OV_TRY(map(record, image, p));
      // The box step runs only for the map zone, which is why choose_zone pins that zone during a
      // box drag.
      return box_selection(image, p);
    case kZoneMinimap:
      return minimap(image, p);
    case kZonePanel:
      return panel(record, image, p);
    case kZoneMarket:
      return market::input_zone(image, p);
    case kZoneMessageBox: {
      OV_ASSIGN(const bool click, Input::clicked(image));
      if (click) return event_movies::message_box_run(image, kZoneDispatch);
      return {};
    }
    default:
      break;
  }
  // The zone's offset from the first answer zone is the answer sent: zone 28 sends 0 and zone 31
  // sends 3.
  if (z >= kZoneAnswerFirst && z <= kZoneAnswerLast) {
    OV_ASSIGN(const bool click, Input::clicked(image));
    if (click)
      OV_TRY(player::order(image, p, OrderTag::AllianceAnswer, {p, u32{z} - kZoneAnswerFirst, 0, 0}, kZoneOrder));
  }
  return {};
}

}  // namespace

// --- Shared operations ------------------------------------------------------------------

Result<u16> zone(const MemoriaJogo& image) { return screen_steps::zone(image); }

// The origin is read again in each step, so a double step stops at the edge: from x = 1, direction
// 8 at speed 2 goes to 0 and stays there. Each axis is limited on its own, so a diagonal scroll
// slides along an edge it has reached.
Status scroll(MemoriaJogo& image, u32 d, u32 speed) {
  const u32 steps = speed == 1 ? 1 : 2;
  for (u32 i = 0; i < steps; ++i) {
    OV_ASSIGN(const u16 x, image.u16(memory_map::kOriginX));
    OV_ASSIGN(const u16 view_w, image.u16(memory_map::kViewWidth));
    OV_ASSIGN(const u16 map_w, image.u16(memory_map::kMapWidth));
    // The right limit is the last origin that still fills the view: with a map 128 wide and a view
    // of 20, x stops at 108.
    if (x != 0 && (d == 1 || d == 7 || d == 8)) {
      OV_TRY(image.set_u16(memory_map::kOriginX, static_cast<u16>(x - 1)));
    } else if (d >= 3 && d <= 5 && u32{x} + view_w < map_w) {
      OV_TRY(image.set_u16(memory_map::kOriginX, static_cast<u16>(x + 1)));
    }
    OV_ASSIGN(const u16 y, image.u16(memory_map::kOriginY));
    OV_ASSIGN(const u16 view_h, image.u16(memory_map::kViewHeight));
    OV_ASSIGN(const u16 map_h, image.u16(memory_map::kMapHeight));
    // The direction must be 1 to 8; a 0 would pass this test and move the view up.
    if (y != 0 && d < 4) {
      OV_TRY(image.set_u16(memory_map::kOriginY, static_cast<u16>(y - 1)));
    } else if (d >= 5 && d <= 7 && u32{y} + view_h < map_h) {
      OV_TRY(image.set_u16(memory_map::kOriginY, static_cast<u16>(y + 1)));
    }
  }
  return {};
}

Result<bool> escape(MemoriaJogo& image, u32 p) {
  OV_ASSIGN(const u8 movie, image.u8(memory_map::kEventRunning));
  // A running movie takes the key for itself, so the same pass asks for no menu and goes on to the
  // mouse.
  if (movie != 0) {
    OV_TRY(event_movies::end(image, event_movies::kEndByInputSite));
    return false;
  }
  OV_TRY(player::order(image, p, OrderTag::Menu, {0, 0, 0, 0}, kSendOrder));
  OV_TRY(player_screens::stop_sounds(image, kStopSoundsSite));
  return true;
}

// The comparison needs the text of the previous pass, so it is made before the new text is stored.
// An unchanged text counts up by one each pass and stops at the limit. A new text starts at 1 when
// delay is 1, otherwise at the limit, as if its wait were already over. With a limit of 30, a
// delayed text gets there 29 passes after its first.
Status Input::end(MemoriaJogo& image) const {
  OV_ASSIGN(const u32 previous, image.u32(memory_map::kHoverText));
  OV_ASSIGN(const u16 limit, image.u16(memory_map::kDwellLimit));
  if (text == previous) {
    OV_ASSIGN(const u16 count, image.u16(memory_map::kDwellCount));
    if (count < limit) OV_TRY(image.set_u16(memory_map::kDwellCount, static_cast<u16>(count + 1)));
  } else {
    OV_TRY(image.set_u16(memory_map::kDwellCount, delay == 1 ? u16{1} : limit));
  }
  OV_TRY(image.set_u32(memory_map::kHoverText, text));
  OV_TRY(image.set_u16(memory_map::kHoverValue, static_cast<u16>(value)));
  OV_ASSIGN(const u8 raining, image.u8(memory_map::kRainFlag));
  if (raining != 0) OV_TRY(screen_steps::rain(image));
  return {};
}

Status Input::cursor(MemoriaJogo& image, u16 shape, u32 frame) {
  OV_TRY(image.set_u16(memory_map::kCursorShape, shape));
  return image.set_u32(memory_map::kCursorFrame, frame);
}

Status Input::point(MemoriaJogo& image, u16 cell) {
  OV_TRY(image.set_u16(memory_map::kMarker, cell));
  return image.set_u16(memory_map::kMarkerFrame, 7683);
}

// Both flags must be set, so a button that is still held is no click yet and orders go out on the
// release. The flags are only read, so several handlers may ask in the same pass.
Result<bool> Input::clicked(const MemoriaJogo& image) {
  OV_ASSIGN(const u8 down, image.u8(memory_map::kLeftDown));
  OV_ASSIGN(const u8 up, image.u8(memory_map::kLeftReleased));
  return down != 0 && up != 0;
}

namespace {

// One axis of the view origin moved so that the cell it holds is in the
// middle of the view, the view kept on the map. A map narrower than the view
// keeps the origin at 0.
Status centre_view(MemoriaJogo& image, u32 origin, u32 view_size, u32 map_size) {
  // The origin word is input and output: it holds the cell to centre on when this starts and the
  // view origin when it ends. Running it twice would centre on the wrong cell. With a view of 20
  // and a map of 128, cell 5 gives 0, cell 60 gives 50, and cell 125 gives 115, which is then
  // pulled back to 108.
  OV_ASSIGN(const u16 at, image.u16(origin));
  OV_ASSIGN(const u16 view, image.u16(view_size));
  OV_ASSIGN(const u16 map, image.u16(map_size));
  const u16 half = static_cast<u16>(view / 2);
  // The test comes before the subtraction because a u16 below zero would wrap to a huge origin.
  u16 x = at < half ? u16{0} : static_cast<u16>(at - half);
  OV_TRY(image.set_u16(origin, x));
  if (u32{x} + view >= map) {
    x = map > view ? static_cast<u16>(map - view) : u16{0};
    OV_TRY(image.set_u16(origin, x));
  }
  return {};
}

}  // namespace

// Every path that succeeds clears the digit, or the same order would be sent again on the next
// pass. An order that fails returns early and leaves the digit pending. Ctrl is tested first, so
// Ctrl with Shift stores the group.
Status group(MemoriaJogo& image, u32 p) {
  OV_ASSIGN(const u8 digit, image.u8(memory_map::kDigitFlag));
  OV_ASSIGN(const bool ctrl, key_held(image, code(VirtualKey::Control), kGroupCtrlRead));
  if (ctrl) {
    OV_TRY(player::order(image, p, OrderTag::StoreGroup, {digit, 0, 0, 0}, kGroupStoreSite));
    return image.set_u8(memory_map::kDigitFlag, 0);
  }
  OV_ASSIGN(const bool shift, key_held(image, code(VirtualKey::Shift), kGroupShiftRead));
  if (shift) {
    OV_TRY(player::order(image, p, OrderTag::RecallGroup, {digit, 0, 0, 0}, kGroupRecallSite));
    // Where the group stands goes into the view origin words, its row into
    // y and its column into x: the group routine takes the number in ebx and
    // the addresses of the row and the column words in edx and ecx.
    state::Registers centre;
    centre.eax = p;
    centre.edx = memory_map::kOriginY;
    centre.ebx = digit;
    centre.ecx = memory_map::kOriginX;
    // This must come before the two centre_view calls, which take the group's cell from the origin
    // words it fills.
    OV_TRY(selection_groups::centre(image, centre));
    OV_TRY(centre_view(image, memory_map::kOriginX, memory_map::kViewWidth, memory_map::kMapWidth));
    OV_TRY(centre_view(image, memory_map::kOriginY, memory_map::kViewHeight, memory_map::kMapHeight));
    return image.set_u8(memory_map::kDigitFlag, 0);
  }
  OV_TRY(player::order(image, p, OrderTag::RecallGroup, {digit, 0, 0, 0}, kGroupStoreSite));
  return image.set_u8(memory_map::kDigitFlag, 0);
}

Status last_attack(MemoriaJogo& image, u32 x_address, u32 y_address) {
  OV_ASSIGN(const u32 now, image.u32(memory_map::kFrameCounter));
  OV_ASSIGN(const u32 then, image.u32(memory_map::kLastAttackTick));
  OV_ASSIGN(const u16 cell, image.u16(memory_map::kLastAttackCell));
  // The unsigned difference stays right when the frame counter wraps: then = 0xFFFFFFF0 and now =
  // 0x10 give an age of 32. An age of exactly 1000 still counts. Cell 0xFFFF stands for no attack,
  // and in either refusal nothing is written.
  if (now - then > kLastAttackAge || cell == 0xFFFF) return {};
  OV_ASSIGN(const u16 view_w, image.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 view_h, image.u16(memory_map::kViewHeight));
  OV_ASSIGN(const u16 map_w, image.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 map_h, image.u16(memory_map::kMapHeight));
  auto centred = [](i32 c, i32 view, i32 map) { return std::min(map - view, std::max(0, c - view / 2)); };
  // A cell packs its row in the high byte and its column in the low byte. Cell 7730 is row 30,
  // column 50; a view 20 wide on a map 128 wide then starts at x = 40.
  OV_TRY(image.set_u16(x_address, static_cast<u16>(centred(cell % 256, view_w, map_w))));
  return image.set_u16(y_address, static_cast<u16>(centred(cell / 256, view_h, map_h)));
}

// --- The pass ---------------------------------------------------------------------------

namespace {

// With the nova armed, the selected structure's voice-over of the nova
// (variant 2) every frame.
Status nova_voice(MemoriaJogo& image, u32 player) {
  OV_ASSIGN(const u16 s, player::selected_structure(image, player));
  state::Registers r;
  r.eax = s;
  r.ecx = 2;
  OV_TRY(player::voice_over(image, r));
  return {};
}

}  // namespace

// The order of the steps matters. The zone is settled first, then the keys and the right button
// fix the input mode, and only then does the zone's handler act on it. The hover record is filled
// by that handler and published once at the end, so a pass ended by Escape or by an error
// publishes none.
Status input(MemoriaJogo& image, u32 player) {
  const u32 p = player & 0xFF;
  OV_TRY(market::display_tick(image));
  OV_TRY(screen_steps::resets(image));
  Input record;
  // Escape may end the pass.
  OV_ASSIGN(const bool escape_down, key_held(image, code(VirtualKey::Escape), kEscapeSite));
  if (escape_down) {
    OV_ASSIGN(const bool ended, escape(image, p));
    if (ended) return {};
  }
  // The pressed cursor.
  OV_ASSIGN(const u8 left_byte, image.u8(memory_map::kLeftDown));
  const bool left = left_byte != 0;
  if (left) {
    // This presses whatever shape the image holds at this point. A handler that calls
    // Input::cursor later in the pass replaces it, and the scroll zones add the pressed offset
    // themselves, so it is not added twice.
    OV_ASSIGN(const u16 shape, image.u16(memory_map::kCursorShape));
    OV_TRY(image.set_u16(memory_map::kCursorShape, static_cast<u16>(shape + kPressedArrow)));
  }
  // The zone.
  OV_ASSIGN(const u16 z, choose_zone(image, left));
  // Stored for dispatch, which reads the zone from the image, and for the next pass, where
  // choose_zone may return it when a minimap drag ends.
  OV_TRY(image.set_u16(memory_map::kMouseZone, z));
  // A pending group digit.
  OV_ASSIGN(const u8 digit, image.u8(memory_map::kDigitFlag));
  if (digit != 0) OV_TRY(group(image, p));
  // Shift: the group mode while held.
  OV_ASSIGN(const bool shift, key_held(image, code(VirtualKey::Shift), kShiftRead));
  OV_ASSIGN(u16 mode, image.u16(memory_map::kInputMode));
  // This is only the first claim on the mode: the right button, Ctrl, Delete and Alt come later in
  // the pass and may replace it.
  if (shift) {
    OV_TRY(set_mode(image, mode::kGroup));
  } else if (mode == mode::kGroup) {
    OV_TRY(set_mode(image, mode::kNormal));
  }
  // The right button ends an armed nova and, outside the panel, everything.
  OV_ASSIGN(const u8 right_byte, image.u8(memory_map::kRightDown));
  // The nova is called off in any zone, the panel included.
  if (right_byte != 0) {
    OV_ASSIGN(const u16 nova, image.u16(memory_map::kNovaCountdown));
    if (nova != 0) {
      OV_TRY(image.set_u16(memory_map::kNovaCountdown, 0));
      OV_TRY(set_mode(image, mode::kNormal));
    }
    // Everything but zone 11 counts as outside, the minimap and the market too, so a right drag
    // there also drops the selection. Over the panel the selection and the armed value survive.
    // The block repeats on each pass while the button is down.
    if (z != kZonePanel) {
      OV_TRY(cancel(image, p));
      OV_TRY(set_mode(image, mode::kNormal));
      OV_TRY(image.set_u8(memory_map::kRightArmed, 0));
      OV_TRY(image.set_u8(memory_map::kArmedValue, 0xFF));
      OV_TRY(image.set_u8(memory_map::kBoxSelection, 0));
      OV_TRY(image.set_u8(memory_map::kPanelRedraw, kPanelRedrawIcons));
    }
  }
  // Ctrl, Delete, Alt.
  OV_ASSIGN(mode, image.u16(memory_map::kInputMode));
  OV_TRY(ctrl_modes(image, p, mode));
  OV_TRY(held_mode(image, code(VirtualKey::Delete), kDeleteRead, mode::kSell));
  // Alt comes after Delete, so with both keys down the attack mode is the one that stays.
  OV_TRY(held_mode(image, code(VirtualKey::Alt), kAltRead, mode::kAttack));
  // Space shows the units' state.
  OV_ASSIGN(const bool space, key_held(image, code(VirtualKey::Space), kSpaceRead));
  if (space) OV_TRY(image.set_u8(memory_map::kSpaceFlag, 1));
  OV_TRY(arrows(image));
  OV_TRY(enter_or_x(image));
  // The nova's voice.
  OV_ASSIGN(mode, image.u16(memory_map::kInputMode));
  if (mode == mode::kNova) OV_TRY(nova_voice(image, p));
  // The handler of the zone.
  OV_TRY(dispatch(image, p, record, left));
  return record.end(image);
}

}  // namespace ov_core::player_input
