// The window procedure for the messages the host sends, the state of the
// mouse buttons it leaves, and the two display operations it reaches: the
// view margin keys and the screen layout.
#include "input/player_input.hpp"
#include "services/core_routines.hpp"
#include "services/discovery.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"
#include "util/arith.hpp"

namespace ov_core::player_input {

namespace {

using memory::MemoriaJogo;

// Turns host messages into writes on the game image and answers with a pair of words, mostly the
// two it was given. `wnd` hands keys to `key_down` and `key_up` and latches the mouse position and
// button flags itself; `button_down` reads those flags and `enter_play` clears them. The layout
// half turns on the margin byte: `margin_key` stores it twice so that `reset_mode` can bring it
// back, and both derive the clip rectangle from it. A failed image write ends the call, and the
// writes made before it stay.
constexpr u32 kUnknownMessage = 0x4181B5;
constexpr u32 kGameZones = 1;  // the zones of the game screen

// TAB's result word.
constexpr u32 kTabResult = 31;

Result<WndResult> key_down(MemoriaJogo& image, u32 w, u32 l) {
  OV_ASSIGN(const u8 game_mode, image.u8(memory_map::kGameMode));
  if (game_mode != game_mode::kPlay) return WndResult{w, l};
  if (w >= code(VirtualKey::Digit1) && w <= code(VirtualKey::Digit9)) {  // the group digits 1 to 9
    // The digit's value, not the key code, is stored and returned: Digit7 less Digit0 gives 7.
    const u8 digit = static_cast<u8>(w - code(VirtualKey::Digit0));
    OV_TRY(image.set_u8(memory_map::kDigitFlag, digit));
    return WndResult{digit, l};
  }
  if (w >= code(VirtualKey::F1) && w <= code(VirtualKey::F4)) {
    // F1 to F4 store 1 to 4, so no key here can write a zero divisor.
    OV_TRY(image.set_u8(memory_map::kDivisor, static_cast<u8>(w - code(VirtualKey::F1) + 1)));
    return WndResult{w, l};
  }
  if (w == code(VirtualKey::KeypadPlus) || w == code(VirtualKey::KeypadMinus)) {
    OV_ASSIGN(const u8 margin_byte, image.u8(memory_map::kViewMargin));
    OV_ASSIGN(const u16 width, image.u16(memory_map::kScreenWidth));
    // The byte is signed: 0xFF reads as -1, which plus leaves alone and minus may raise to 0.
    const i32 margin = arith::sext8(margin_byte);
    if (width == kLargeWidth) {
      // Plus shrinks the margin, minus grows it. These two tests hold the range 0 to 3, since
      // `margin_key` checks no bounds: from 1 plus reaches 0 and stops, from 2 minus reaches 3 and
      // stops.
      if (w == code(VirtualKey::KeypadPlus) && margin >= 1) OV_TRY(margin_key(image, false));
      if (w == code(VirtualKey::KeypadMinus) && margin <= 2) OV_TRY(margin_key(image, true));
    }
    return WndResult{w, l};
  }
  if (w == code(VirtualKey::F11)) {
    // The legacy key switches between the 800 x 600 and the 640 x 480
    // layouts. The game's picture is always 800 x 600 and the view's display
    // effects admit the large view only, so the small layout would stop the
    // next frame: F11 brings a small layout back to the large one and leaves
    // the large one as it is.
    OV_ASSIGN(const u16 width, image.u16(memory_map::kScreenWidth));
    if (width == kSmallWidth) {
      OV_TRY(reset_mode(image, true));
      OV_TRY(discovery::recentre(image, state::Registers{}));
    }
    return WndResult{w, l};
  }
  return WndResult{w, l};
}

// Key releases are handled in whatever game mode is current; there is no test for play as in
// `key_down`.
Result<WndResult> key_up(MemoriaJogo& image, u32 w, u32 l) {
  if (w == code(VirtualKey::Tab)) {
    OV_ASSIGN(const u8 shown, image.u8(memory_map::kMinimapShown));
    OV_TRY(image.set_u8(memory_map::kMinimapShown, shown == 0 ? 1 : 0));
    OV_TRY(core_routines::init_zone(image, kGameZones));
    OV_ASSIGN(const u16 width, image.u16(memory_map::kScreenWidth));
    // The second word is the screen width here, in place of the message's own.
    return WndResult{kTabResult, width};
  }
  if (w == code(VirtualKey::F5)) {
    OV_ASSIGN(const u8 network, image.u8(memory_map::kNetworkByte));
    if (network != 0) return WndResult{w, l};
    OV_ASSIGN(const u8 cycle, image.u8(memory_map::kF5Cycle));
    // Steps 0, 1, 2, 3 and back to 0; the remainder also brings a larger stored byte into that
    // range.
    const u8 next = static_cast<u8>((cycle + 1u) % 4u);
    OV_TRY(image.set_u8(memory_map::kF5Cycle, next));
    return WndResult{next, l};
  }
  return WndResult{w, l};
}

// The game screen's zones, then the clip rectangle inside the margin.
Status zones_and_clip(MemoriaJogo& image, i32 margin) {
  OV_TRY(core_routines::init_zone(image, kGameZones));
  OV_ASSIGN(const u16 view_w, image.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 view_h, image.u16(memory_map::kViewHeight));
  const i32 m = 32 * margin;
  // The right and bottom edges are inclusive, hence the -1. With a view 25 blocks wide and margin
  // 1, x runs from 32 to 800 - 32 - 1 = 767.
  return core_routines::set_clipping(image, static_cast<u32>(m), static_cast<u32>(m),
                                     static_cast<u32>(32 * i32{view_w} - m - 1),
                                     static_cast<u32>(32 * i32{view_h} - m - 1));
}

}  // namespace

Result<WndResult> wnd(MemoriaJogo& image, const player::InputMessage& m) {
  const u32 w = m.wparam;
  const u32 l = m.lparam;
  switch (m.message) {
    case code(WindowMessage::KeyDown):
      return key_down(image, w, l);
    case code(WindowMessage::KeyUp):
      return key_up(image, w, l);
    case code(WindowMessage::MouseMove):
      // The low half of the word is x, the high half y: 0x012C0190 gives x 400 and y 300.
      OV_TRY(image.set_u16(memory_map::kMouseX, static_cast<u16>(l & 0xFFFF)));
      OV_TRY(image.set_u16(memory_map::kMouseY, static_cast<u16>(l >> 16)));
      return WndResult{w, l};
    case code(WindowMessage::LeftDown):
      OV_TRY(image.set_u8(memory_map::kLeftDown, 1));
      return WndResult{w, l};
    case code(WindowMessage::LeftUp):
      // The release has its own flag and the press flag stays set, so a click that begins and ends
      // between two reads is not lost.
      OV_TRY(image.set_u8(memory_map::kLeftReleased, 1));
      return WndResult{w, l};
    case code(WindowMessage::LeftDoubleClick): {
      // Inside the map view a double click; on the panel below it a press.
      OV_ASSIGN(const u16 y, image.u16(memory_map::kMouseY));
      OV_ASSIGN(const u16 view_h, image.u16(memory_map::kViewHeight));
      // The row comes from the last stored mouse position, not from this message. With a view 17
      // blocks high the limit is 544: row 543 is a double click, row 544 a press.
      if (u32{y} < 32u * view_h) {
        OV_TRY(image.set_u8(memory_map::kDoubleClick, 1));
      } else {
        OV_TRY(image.set_u8(memory_map::kLeftDown, 1));
      }
      return WndResult{y, l};
    }
    case code(WindowMessage::RightDown):
      OV_TRY(image.set_u8(memory_map::kRightDown, 1));
      return WndResult{w, l};
    case code(WindowMessage::RightUp):
      OV_TRY(image.set_u8(memory_map::kRightUp, 1));
      return WndResult{w, l};
    default:
      return unported("WndProc message", kUnknownMessage);
  }
}

// A button is held when its press is latched and its release is not; both flags set mean a
// finished click.
Result<bool> button_down(const MemoriaJogo& image) {
  OV_ASSIGN(const u8 left, image.u8(memory_map::kLeftDown));
  OV_ASSIGN(const u8 left_released, image.u8(memory_map::kLeftReleased));
  OV_ASSIGN(const u8 right, image.u8(memory_map::kRightDown));
  OV_ASSIGN(const u8 right_released, image.u8(memory_map::kRightUp));
  return (left != 0 && left_released == 0) || (right != 0 && right_released == 0);
}

// Keeps presses made on a menu from acting in play. From a saved game the flags are left as they
// are when no button is held; otherwise all six bytes are cleared together.
Status enter_play(MemoriaJogo& image, PlayEntry from) {
  if (from == PlayEntry::SavedGame) {
    const Result<bool> held = button_down(image);
    if (!held || !*held) return {};
  }
  for (const u32 address : {memory_map::kLeftDown, memory_map::kLeftReleased, memory_map::kDoubleClick,
                            memory_map::kRightDown, memory_map::kRightUp, memory_map::kBoxSelection})
    OV_TRY(image.set_u8(address, 0));
  return {};
}

Status margin_key(MemoriaJogo& image, bool grow) {
  if (grow) OV_TRY(image.set_u8(memory_map::kRecentre, 1));
  OV_ASSIGN(const u8 margin_byte, image.u8(memory_map::kViewMargin));
  // Adding 0xFF takes one off modulo 256: 2 + 255 = 257 is stored as 1. The caller must keep a
  // margin of 0 from shrinking, as it would wrap to 0xFF.
  const u8 margin = static_cast<u8>(margin_byte + (grow ? 1 : 0xFF));
  OV_TRY(image.set_u8(memory_map::kViewMargin, margin));
  OV_TRY(image.set_u8(memory_map::kSavedViewMargin, margin));
  if (grow) OV_TRY(discovery::recentre(image, state::Registers{}));
  return zones_and_clip(image, arith::sext8(margin));
}

// The view is counted in 32-pixel blocks: 25 by 17 covers 800 x 544 of the large screen, 20 by 13
// covers 640 x 416 of the small one.
Status reset_mode(MemoriaJogo& image, bool large) {
  OV_TRY(image.set_u16(memory_map::kScreenWidth, large ? kLargeWidth : kSmallWidth));
  OV_TRY(image.set_u16(memory_map::kScreenHeight, large ? 600 : 480));
  OV_TRY(image.set_u16(memory_map::kViewHeight, large ? 17 : 13));
  OV_TRY(image.set_u16(memory_map::kViewWidth, large ? 25 : 20));
  // The surface width stays at the large value in both layouts.
  OV_TRY(image.set_u32(memory_map::kSurfaceWidth, kLargeWidth));
  OV_TRY(core_routines::init_zone(image, kGameZones));
  // The large layout takes its margin back; the small one has none.
  u8 margin_byte = 0;
  if (large) {
    OV_ASSIGN(margin_byte, image.u8(memory_map::kSavedViewMargin));
  }
  OV_TRY(image.set_u8(memory_map::kViewMargin, margin_byte));
  const i32 m = 32 * arith::sext8(margin_byte);
  OV_ASSIGN(const u16 view_w, image.u16(memory_map::kViewWidth));
  OV_ASSIGN(const u16 view_h, image.u16(memory_map::kViewHeight));
  OV_TRY(image.set_u16(memory_map::kClipLeft, static_cast<u16>(m)));
  OV_TRY(image.set_u16(memory_map::kClipTop, static_cast<u16>(m)));
  // Same inclusive edges as in `zones_and_clip`, written straight to the image. Large with a saved
  // margin of 2: m is 64, right is 800 - 64 - 1 = 735, bottom 544 - 64 - 1 = 479.
  OV_TRY(image.set_u16(memory_map::kClipRight, static_cast<u16>(32 * i32{view_w} - m - 1)));
  OV_TRY(image.set_u16(memory_map::kClipBottom, static_cast<u16>(32 * i32{view_h} - m - 1)));
  return image.set_u8(memory_map::kEventPending, 1);
}

}  // namespace ov_core::player_input
