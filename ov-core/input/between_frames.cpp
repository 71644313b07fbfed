/*
 * Plays one pass of the main loop between two ticks and logs its legacy calls. The picture is
 * drawn and the marker stepped first; then the queued messages are peeked, dispatched and recorded
 * one by one until the list runs out; last, the counters and the cursor are updated and the word
 * record is set up for the next phase. That record carries register and stack values through the
 * pass, so the order of reads and writes on it matters.
 */
#include "input/between_frames.hpp"

#include <array>
#include <utility>
#include <vector>

#include "frame/tick_routines.hpp"
#include "input/player_input.hpp"
#include "input/screen_steps.hpp"
#include "services/sound_library.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"

namespace ov_core::between_frames {

namespace {

using memory::MemoriaJogo;

// Legacy places of the loop.
constexpr u32 kFetchSite = 0x4601EB;
constexpr u32 kTranslateSite = 0x4601F9;
constexpr u32 kDispatchSite = 0x460203;

// Bindings of the loop's legacy calls.
constexpr u32 kPeekBinding = 6;
constexpr u32 kCounterBinding = 7;
constexpr u32 kFetchBinding = 9;
constexpr u32 kTranslateBinding = 10;
constexpr u32 kDispatchBinding = 11;

using namespace frame::record_word;
constexpr u32 kMessageOffset = 24;  // the loop's message record above its stack word

// The order marker's animation.
constexpr u16 kNoMarker = 0xFFFF;
constexpr u16 kMarkerFirst = 7683;
constexpr u16 kMarkerEnd = 7690;

// Game modes in which the loop does not draw.
bool skips_affgame(u8 mode) {
  switch (mode) {
    case 0:
    case 2:
    case 3:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
    case 19:
    case 23:
    case 24:
      return true;
    default:
      return false;
  }
}

// Whether the marker animates in this frame.
Result<bool> marker_frame(const MemoriaJogo& image) {
  OV_ASSIGN(const u8 divisor, image.u8(memory_map::kDivisor));
  OV_ASSIGN(const u8 mode, image.u8(memory_map::kGameMode));
  if (mode != game_mode::kPlay) return false;
  OV_ASSIGN(const u8 every, image.u8(memory_map::kEventPending));
  // A pending event animates the marker whatever the count; otherwise the count must be a multiple
  // of the divisor, so 4 picks 0, 4, 8. A zero divisor has to leave before the remainder is taken.
  if (every != 0) return true;
  if (divisor == 0) return false;
  OV_ASSIGN(const u32 counter, image.u32(memory_map::kFrameCounter));
  return counter % divisor == 0;
}

// AffGame with the marker hidden from it.
Result<u32> display(MemoriaJogo& image) {
  OV_ASSIGN(const u16 marker, image.u16(memory_map::kMarker));
  OV_TRY(image.set_u16(memory_map::kMarker, kNoMarker));
  OV_ASSIGN(const u8 mode, image.u8(memory_map::kGameMode));
  Result<u32> shown = 0u;
  // The result is kept rather than returned at once, so the marker is put back even when affgame
  // fails. In a mode without drawing it stays 0.
  if (!skips_affgame(mode)) shown = screen_steps::affgame(image);
  OV_TRY(image.set_u16(memory_map::kMarker, marker));
  return shown;
}

// Steps the sprite on even frame counts only; the low byte is enough to tell parity. From 7689 the
// next step gives 7690, which rewinds the sprite to 7683 and removes the marker, so the animation
// plays once.
Status animate_marker(MemoriaJogo& image) {
  OV_ASSIGN(const u16 marker, image.u16(memory_map::kMarker));
  if (marker == kNoMarker) return {};
  OV_ASSIGN(const u8 tick, image.u8(memory_map::kFrameCounter));
  OV_ASSIGN(u16 sprite, image.u16(memory_map::kMarkerFrame));
  if ((tick & 1u) == 0) {
    sprite = static_cast<u16>(sprite + 1);
    OV_TRY(image.set_u16(memory_map::kMarkerFrame, sprite));
  }
  if (sprite == kMarkerEnd) {
    OV_TRY(image.set_u16(memory_map::kMarkerFrame, kMarkerFirst));
    OV_TRY(image.set_u16(memory_map::kMarker, kNoMarker));
  }
  return {};
}

// The mouse and button bytes after a message, packed little-endian into three words.
Result<std::array<u32, 3>> mouse_bytes(const MemoriaJogo& image) {
  std::array<u32, 3> words{};
  // Byte 5 lands in word 1 shifted by 8; with eleven bytes, the top byte of word 2 stays zero.
  for (u32 i = 0; i < 11; ++i) {
    OV_ASSIGN(const u8 b, image.u8(memory_map::kMouseX + i));
    words[i / 4] |= u32{b} << (8 * (i % 4));
  }
  return words;
}

// The second counter moves when the new count is even, the third when it is a multiple of 3: going
// from 5 to 6 moves both, from 6 to 7 neither.
Status frame_counters(MemoriaJogo& image) {
  OV_ASSIGN(const u32 c, image.u32(memory_map::kFrameCounter));
  OV_TRY(image.set_u32(memory_map::kFrameCounter, c + 1));
  if ((c & 1) != 0) {
    OV_ASSIGN(const u32 c2, image.u32(memory_map::kFrameCounter2));
    OV_TRY(image.set_u32(memory_map::kFrameCounter2, c2 + 1));
  }
  if ((c + 1) % 3 == 0) {
    OV_ASSIGN(const u32 c3, image.u32(memory_map::kFrameCounter3));
    OV_TRY(image.set_u32(memory_map::kFrameCounter3, c3 + 1));
  }
  return {};
}

}  // namespace

Result<frame::PhaseResult> between(MemoriaJogo& image, frame::FrameInput f) {
  frame::EventLog log(image.record_all());
  // A reference into f, so the changes made through w are part of the record returned at the end.
  auto& w = f.words;
  // Whether the marker animates, decided before AffGame clears its flag.
  OV_ASSIGN(const bool animate, marker_frame(image));
  OV_ASSIGN(const u32 shown, display(image));
  if (animate) OV_TRY(animate_marker(image));
  OV_TRY(frame::button_edges(image));

  // A copy, so the number of rounds is fixed before the window procedure runs.
  const std::vector<player::InputMessage> messages =
      image.runtime() ? image.runtime()->input.messages : std::vector<player::InputMessage>{};
  const bool capture_sounds = image.runtime() && image.runtime()->input.capture_sounds;
  u32 e = shown;
  u32 r11 = w[kRegister11];
  u32 r12 = w[kRegister12];
  const u32 r13 = w[kRegister13];
  // Both loop flags are compared with this byte: the quit byte must equal it, the host-active byte
  // must differ from it.
  const u8 flag = static_cast<u8>(r13 & 0xFF);
  const u32 message_address = w[kStackWord] + kMessageOffset;

  // There is one round more than there are messages: two messages make three peeks, the last an
  // empty one that ends the loop.
  for (std::size_t i = 0;; ++i) {
    // With sound capture on, e holds display's result in the first round and 0 in later ones.
    if (!capture_sounds) {
      OV_ASSIGN(e, sound_library::manage(image));
    }
    const std::array<u32, 4> registers = {e, r11, r13, r12};
    const std::array<u32, 4> stack = {w[kStackWords], w[kStackWords + 1], w[kStackWords + 2], w[kStackWords + 3]};
    OV_TRY(frame::boundary(image, log, frame::kCodeBeforeMessages, frame::site::kBeforeMessages, registers, stack, 15));
    OV_TRY(frame::boundary(image, log, frame::kCodeAfterMessages, frame::site::kAfterMessages, registers, stack, 15));
    OV_ASSIGN(const u8 quit, image.u8(memory_map::kQuitByte));
    if (quit != flag) return unported("_WinMain@16 quit path", frame::site::kQuitPath);
    // The peek.
    const bool taken = i < messages.size();
    const player::InputMessage m = taken ? messages[i] : player::InputMessage{};
    player::event(image, player::event_kind::kPeek, frame::site::kPeekMessage,
                  {taken ? 1u : 0u, m.message, m.wparam, m.lparam});
    const std::array<u32, 5> peek = {message_address, r13, r13, r13, r13};
    frame::binding(log, kPeekBinding, frame::site::kPeekMessage, peek, taken ? 1 : 0);
    if (!taken) break;
    // Fetch, translate and dispatch.
    OV_ASSIGN(const u32 window, image.u32(memory_map::kWindowHandle));
    player::event(image, player::event_kind::kFetch, kFetchSite, {m.message, m.wparam, m.lparam});
    const std::array<u32, 4> fetch = {message_address, 0, 0, 0};
    frame::binding(log, kFetchBinding, kFetchSite, fetch, 1);
    const std::array<u32, 1> address = {message_address};
    frame::binding(log, kTranslateBinding, kTranslateSite, address, 0);
    player::event(image, player::event_kind::kTranslate, kTranslateSite, {0});
    frame::binding(log, kDispatchBinding, kDispatchSite, address, 0);
    OV_ASSIGN(const player_input::WndResult result, player_input::wnd(image, m));
    r11 = result.a;
    r12 = result.b;
    OV_ASSIGN(const auto bytes, mouse_bytes(image));
    player::event(image, player::event_kind::kDispatched, kDispatchSite,
                  {m.message, m.wparam, m.lparam, window, bytes[0], bytes[1], bytes[2]});
    // The next round's boundaries report these words, so they describe the message dispatched
    // before them. The last message's words stay in the returned record.
    w[kStackWords] = window;
    w[kStackWords + 1] = m.message;
    w[kStackWords + 2] = m.wparam;
    w[kStackWords + 3] = m.lparam;
    e = 0;
  }
  // Waiting for the next message is not reproduced.
  OV_ASSIGN(const u8 wait, image.u8(memory_map::kHostActive));
  if (wait == flag) return unported("_WinMain@16 WaitMessage path", frame::site::kWaitMessage);
  w[kRegister11] = r11;
  w[kRegister12] = r12;
  w[kRegister13] = r13;

  // The counters move only now, so the marker above was judged by the count before this step.
  OV_TRY(frame_counters(image));
  // The cursor as the host gives it.
  const std::array<u32, 1> stack_arg = {w[kStackWord]};
  frame::binding(log, kCounterBinding, frame::site::kFrameCounters, stack_arg, 1);
  player::event(image, player::event_kind::kCursor, frame::site::kFrameCounters, {w[kMouseXWord], w[kMouseYWord]});
  // Written after the messages, the host's cursor replaces any position they left; only the low 16
  // bits of each word are kept.
  OV_TRY(image.set_u16(memory_map::kMouseX, static_cast<u16>(w[kMouseXWord])));
  OV_TRY(image.set_u16(memory_map::kMouseY, static_cast<u16>(w[kMouseYWord])));
  // The frame record for the tick that follows.
  w[kWord3] = w[kMouseYWord];
  w[kNextPhaseWord] = 3;
  w[kWord5] = r12;
  // The stack word is saved before it drops by 4: from 1000, kWord6 gets 1000 and kStackWord
  // becomes 996.
  w[kWord6] = w[kStackWord];
  w[kStackWord] -= 4;
  // The caller's image was changed in place, so the result carries an empty one.
  return frame::PhaseResult{log.take(), f, MemoriaJogo{}};
}

}  // namespace ov_core::between_frames
