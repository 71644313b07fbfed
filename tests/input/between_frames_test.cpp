/*
 * Checks one pass of the game's message loop, and the window procedure it dispatches to, against a
 * game image held in memory. A loop test fills the image and the queued messages, calls between
 * with a FrameInput, then reads the globals, the logged runtime events and the returned record.
 * That record can be passed to the next call, which is how two frames in a row are tested. The
 * window procedure tests call wnd directly on an image, so no queue or frame record is involved.
 * Refused paths are compared by their error, with the code address it carries.
 */
#include "input/between_frames.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "input/player_input.hpp"
#include "input/screen_steps.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "support/fixture.hpp"
#include "support/input_fixture.hpp"
#include "support/map_fixture.hpp"

namespace between_frames_test {

namespace {

using ov_common::VirtualKey;
using ov_common::WindowMessage;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::frame::FrameEvent;
using ov_core::frame::FrameInput;
using ov_core::memory::MemoriaJogo;
using ov_core::player::InputMessage;
using ov_core::player::PlayerEvent;
namespace mm = ov_core::memory_map;
namespace fx = ov_test::map;
namespace in = ov_test::input;
namespace pi = ov_core::player_input;
namespace ek = ov_core::player::event_kind;

using ov_test::unported;

// Stack value put into the frame record. The expected peek and counter arguments are offsets from
// it, so changing it moves those expectations along.
constexpr u32 kStack = 0x19FF00;

// The play screen with a phase-2 runtime holding `messages` (sounds captured)
// and the loop's run byte set (its quit byte matches the flag word 13 = 0).
MemoriaJogo loop_image(std::vector<InputMessage> messages = {}) {
  MemoriaJogo m = in::screen_image();
  fx::put16(m, mm::kMapWidth, 64);
  fx::put8(m, mm::kHostActive, 1);
  // The runtime has to be attached before the two lines below, which reach the queue and the sound
  // switch through runtime().
  in::attach_runtime(m, 2);
  m.runtime()->input.messages = std::move(messages);
  m.runtime()->input.capture_sounds = true;
  return m;
}

// Words 0 and 1 carry the host cursor and word 10 the stack value. The tests that read the mouse
// globals after a pass find this cursor there.
FrameInput frame_input(u32 x, u32 y) {
  FrameInput f;
  f.words[0] = x;
  f.words[1] = y;
  f.words[10] = kStack;
  return f;
}

// Packs the position as a mouse message does, y in the high 16 bits and x in the low 16. An x
// above 65535 would spill into y.
InputMessage move_to(u32 x, u32 y) { return {code(WindowMessage::MouseMove), 0, (y << 16) | x}; }

// Keeps the order in which the events were logged, so index 0 is the earliest of its kind. The
// copies stay usable after a later pass changes the log.
std::vector<PlayerEvent> events_of(const MemoriaJogo& m, u32 kind) {
  std::vector<PlayerEvent> out;
  for (const PlayerEvent& e : m.runtime()->events)
    if (e.kind() == kind) out.push_back(e);
  return out;
}

TEST(MessageLoop, WithoutMessagesDrawsPeeksOnceAdvancesTheCountersAndTakesTheHostCursor) {
  MemoriaJogo m = loop_image();
  fx::put32(m, mm::kFrameCounter, 5);
  const auto r = ov_core::between_frames::between(m, frame_input(120, 340));
  ASSERT_TRUE(r) << r.error().display();

  // Counters: 5 is odd (half rate +1), 6 is a multiple of 3 (third rate +1).
  EXPECT_EQ(fx::get32(m, mm::kFrameCounter), 6u);
  EXPECT_EQ(fx::get32(m, mm::kFrameCounter2), 1u);
  EXPECT_EQ(fx::get32(m, mm::kFrameCounter3), 1u);
  EXPECT_EQ(fx::get16(m, mm::kMouseX), 120u);
  EXPECT_EQ(fx::get16(m, mm::kMouseY), 340u);

  // Boundaries g and h, the empty peek, the counter read.
  const std::vector<FrameEvent>& ev = r->events;
  // Asserted rather than expected, because the lines below index the vector and a shorter one
  // would be read out of bounds.
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].id, u32{'g'});
  EXPECT_EQ(ev[1].id, u32{'h'});
  EXPECT_EQ(ev[2].id, 6u);
  EXPECT_EQ(ev[2].site, 0x4601D8u);
  // The message buffer of the peek lies 24 bytes above the stack value: 0x19FF00 + 24 = 0x19FF18.
  EXPECT_EQ(ev[2].args[0], kStack + 24);
  EXPECT_EQ(ev[2].result, 0u);
  EXPECT_EQ(ev[3].id, 7u);
  EXPECT_EQ(ev[3].args[0], kStack);

  const auto peeks = events_of(m, ek::kPeek);
  ASSERT_EQ(peeks.size(), 1u);
  EXPECT_EQ(peeks[0].data(0), 0u);
  const auto cursor = events_of(m, ek::kCursor);
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_EQ(cursor[0].data(0), 120u);
  EXPECT_EQ(cursor[0].data(1), 340u);

  // The record for the tick.
  EXPECT_EQ(r->input.words[3], 340u);
  EXPECT_EQ(r->input.words[4], 3u);
  EXPECT_EQ(r->input.words[6], kStack);
  // The stack value handed on is 4 lower than the one received, while word 6 still holds the
  // original. A second pass fed with this record therefore starts from the lower value.
  EXPECT_EQ(r->input.words[10], kStack - 4);
}

TEST(MessageLoop, MessagesReachTheWindowProcedureAndAPressWithItsReleaseLastsOneFrame) {
  MemoriaJogo m =
      loop_image({move_to(300, 200), {code(WindowMessage::LeftDown), 1, 0}, {code(WindowMessage::LeftUp), 0, 0}});
  // A recognisable handle, looked for again in the dispatch log and in word 14 of the returned
  // record.
  fx::put32(m, mm::kWindowHandle, 0xABCD);
  // The cursor differs from the queued move to 300, 200, so the mouse globals show which of the
  // two was written last.
  auto r = ov_core::between_frames::between(m, frame_input(310, 205));
  ASSERT_TRUE(r) << r.error().display();
  // The release sets a byte of its own and leaves the held byte at 1. A click that begins and ends
  // between two frames is thus still seen as a press.
  EXPECT_EQ(fx::get8(m, mm::kLeftDown), 1u);
  EXPECT_EQ(fx::get8(m, mm::kLeftReleased), 1u);
  // The host cursor overwrites the last mouse move.
  EXPECT_EQ(fx::get16(m, mm::kMouseX), 310u);

  // Four peeks, three of them taken; each dispatch logs the mouse bytes after it.
  const auto peeks = events_of(m, ek::kPeek);
  ASSERT_EQ(peeks.size(), 4u);
  EXPECT_EQ(peeks[0].data(0), 1u);
  EXPECT_EQ(peeks[3].data(0), 0u);
  const auto done = events_of(m, ek::kDispatched);
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[0].data(3), 0xABCDu);
  // The log still shows the queued move here, since it is taken at the dispatch, before the host
  // cursor replaces the position.
  EXPECT_EQ(done[0].data(4), (200u << 16) | 300u);  // x, y
  EXPECT_EQ(done[2].data(5), 0x0101u << 16);        // zone word 0, left held, left released
  EXPECT_EQ(events_of(m, ek::kFetch).size(), 3u);
  EXPECT_EQ(events_of(m, ek::kTranslate).size(), 3u);
  // The last message's stack words and the window procedure's result words.
  EXPECT_EQ(r->input.words[14], 0xABCDu);
  EXPECT_EQ(r->input.words[15], code(WindowMessage::LeftUp));
  EXPECT_EQ(r->input.words[11], 0u);
  EXPECT_EQ(r->input.words[5], 0u);

  // The next phase 2 clears both.
  m.runtime()->input.messages.clear();
  // With the queue empty, no message can set the two bytes again, so zeros afterwards come from
  // the pass itself.
  r = ov_core::between_frames::between(m, r->input);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(fx::get8(m, mm::kLeftDown), 0u);
  EXPECT_EQ(fx::get8(m, mm::kLeftReleased), 0u);
}

TEST(MessageLoop, TheMarkerAnimatesOnEvenFramesOnlyAndEndsAt7690) {
  struct Case {
    // The counter as it stands before the pass. Its parity decides the animation, not that of the
    // raised value: 4 steps the sprite although the pass leaves 5.
    u32 counter;
    u16 sprite;
    u16 marker;
    u16 sprite_after;
    u16 marker_after;
  };
  // The sprite runs from 7683 to 7689. In the third case 7689 + 1 reaches 7690, so the sprite
  // returns to 7683 and the marker becomes 0xFFFF, the value for no marker.
  const Case cases[] = {
      {4, 7683, 300, 7684, 300},        // even: one step
      {5, 7683, 300, 7683, 300},        // odd: none
      {6, 7689, 300, 7683, 0xFFFF},     // reaching 7690 removes the marker
      {6, 7683, 0xFFFF, 7683, 0xFFFF},  // no marker, no animation
  };
  for (const Case& c : cases) {
    // A fresh image for each case, so a marker removed by one row cannot affect the next.
    MemoriaJogo m = loop_image();
    fx::put32(m, mm::kFrameCounter, c.counter);
    fx::put16(m, mm::kMarkerFrame, c.sprite);
    fx::put16(m, mm::kMarker, c.marker);
    const auto r = ov_core::between_frames::between(m, frame_input(10, 10));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fx::get16(m, mm::kMarkerFrame), c.sprite_after) << c.counter << " " << c.sprite;
    EXPECT_EQ(fx::get16(m, mm::kMarker), c.marker_after) << c.counter << " " << c.sprite;
  }
  // Divisor 0 and no every-frame byte: never.
  MemoriaJogo m = loop_image();
  fx::put8(m, mm::kDivisor, 0);
  fx::put8(m, mm::kGameMode, 12);  // AffGame would refuse the divisor; mode 12 does not draw
  fx::put16(m, mm::kMarkerFrame, 7683);
  fx::put16(m, mm::kMarker, 300);
  ASSERT_TRUE(ov_core::between_frames::between(m, frame_input(10, 10)));
  EXPECT_EQ(fx::get16(m, mm::kMarkerFrame), 7683u);
}

TEST(MessageLoop, GameMode12SkipsAffGameAndStartsWithAZeroResultWord) {
  MemoriaJogo m = loop_image();
  fx::put8(m, mm::kGameMode, 12);
  // Success with this value in place is the proof that the drawing step was skipped.
  fx::put32(m, mm::kPaletteWord, 0);  // AffGame would refuse this
  fx::put32(m, mm::kFrameCounter, 0);
  const auto r = ov_core::between_frames::between(m, frame_input(10, 10));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->events[0].registers[0], 0u);
}

TEST(MessageLoop, LeavingOrWaitingIsRefusedAndSoundsNeedTheLibrary) {
  {
    MemoriaJogo m = loop_image();
    // The byte now disagrees with flag word 13 of the record, which is 0, and the pass is refused
    // instead of leaving the loop.
    fx::put8(m, mm::kQuitByte, 1);
    EXPECT_EQ(ov_core::between_frames::between(m, frame_input(0, 0)).error(),
              unported("_WinMain@16 quit path", 0x460227));
  }
  {
    MemoriaJogo m = loop_image();
    fx::put8(m, mm::kHostActive, 0);
    EXPECT_EQ(ov_core::between_frames::between(m, frame_input(0, 0)).error(),
              unported("_WinMain@16 WaitMessage path", 0x460214));
  }
  {
    MemoriaJogo m = loop_image();
    m.runtime()->input.capture_sounds = false;
    const auto r = ov_core::between_frames::between(m, frame_input(0, 0));
    ASSERT_FALSE(r);
    // Compares the address alone, so the wording of this error may change without breaking the
    // test.
    EXPECT_EQ(r.error().address(), 0x48AACAu);
  }
}

// --- Window procedure ---------------------------------------------------------------------

struct WndCase {
  const char* what;
  InputMessage message;
  u32 address;  // the global written
  u32 value;    // its value after (u8, or u16 for the mouse words)
  pi::WndResult result;
};

TEST(WindowProcedure, MessagesSetTheirGlobals) {
  // In several rows the result is simply the message's last two words. Where a key is converted,
  // the first word holds the new value instead: digit key 0x37 gives 7, and F5 gives the cycle's
  // new state 1.
  const WndCase cases[] = {
      {"mouse x", move_to(640, 590), mm::kMouseX, 640, {0, (590u << 16) | 640}},
      {"mouse y", move_to(640, 590), mm::kMouseY, 590, {0, (590u << 16) | 640}},
      {"left down", {code(WindowMessage::LeftDown), 1, 7}, mm::kLeftDown, 1, {1, 7}},
      {"left up", {code(WindowMessage::LeftUp), 0, 7}, mm::kLeftReleased, 1, {0, 7}},
      {"right down", {code(WindowMessage::RightDown), 2, 7}, mm::kRightDown, 1, {2, 7}},
      {"right up", {code(WindowMessage::RightUp), 0, 7}, mm::kRightUp, 1, {0, 7}},
      {"digit 7", {code(WindowMessage::KeyDown), 0x37, 9}, mm::kDigitFlag, 7, {7, 9}},
      {"F3", {code(WindowMessage::KeyDown), 0x72, 9}, mm::kDivisor, 3, {0x72, 9}},
      {"TAB up", {code(WindowMessage::KeyUp), 9, 9}, mm::kMinimapShown, 1, {31, 800}},
      {"F5 up", {code(WindowMessage::KeyUp), 0x74, 9}, mm::kF5Cycle, 1, {1, 9}},
      {"other key down", {code(WindowMessage::KeyDown), 0x41, 9}, mm::kDigitFlag, 0, {0x41, 9}},
  };
  for (const WndCase& c : cases) {
    MemoriaJogo m = in::screen_image();
    const auto r = pi::wnd(m, c.message);
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(*r, c.result) << c.what;
    // The mouse words need the 16-bit read: 640 is 0x280, and a byte read would return 128.
    const u32 got =
        (c.address == mm::kMouseX || c.address == mm::kMouseY) ? fx::get16(m, c.address) : fx::get8(m, c.address);
    EXPECT_EQ(got, c.value) << c.what;
  }
}

TEST(WindowProcedure, DoubleClickInTheViewOrOnThePanelAndKeysOutsidePlay) {
  // The view is 17 cells high: y below 544 is a double click, from 544 on a press.
  for (const u32 y : {543u, 544u}) {
    MemoriaJogo m = in::screen_image();
    // The position is placed in the image because the message's own last word is just 5. The
    // expected result word y shows that the stored position is the one tested against 17 * 32 =
    // 544.
    in::mouse(m, 100, y);
    const auto r = pi::wnd(m, {code(WindowMessage::LeftDoubleClick), 0, 5});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (pi::WndResult{y, 5}));
    EXPECT_EQ(fx::get8(m, mm::kDoubleClick), y < 544 ? 1u : 0u);
    EXPECT_EQ(fx::get8(m, mm::kLeftDown), y < 544 ? 0u : 1u);
  }
  // Key downs act in play only.
  MemoriaJogo m = in::screen_image();
  // Mode 22 stands for a screen outside play, where the digit key 5 must leave its flag at 0.
  fx::put8(m, mm::kGameMode, 22);
  ASSERT_TRUE(pi::wnd(m, {code(WindowMessage::KeyDown), 0x35, 0}));
  EXPECT_EQ(fx::get8(m, mm::kDigitFlag), 0u);
  // Other messages are refused.
  EXPECT_EQ(pi::wnd(m, {0x20A, 0, 0}).error(), unported("WndProc message", 0x4181B5));
}

TEST(WindowProcedure, F5CyclesUnlessNetworkedAndTabToggles) {
  MemoriaJogo m = in::screen_image();
  std::vector<u32> seen;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(pi::wnd(m, {code(WindowMessage::KeyUp), 0x74, 0}));
    seen.push_back(fx::get8(m, mm::kF5Cycle));
  }
  // The state counts modulo 4, so the fourth key release returns it to 0.
  EXPECT_EQ(seen, (std::vector<u32>{1, 2, 3, 0, 1}));
  fx::put8(m, mm::kNetworkByte, 1);
  const auto r = pi::wnd(m, {code(WindowMessage::KeyUp), 0x74, 3});
  ASSERT_TRUE(r);
  // When networked, the key code comes back unchanged in the first word, and the state stays at
  // the 1 left by the loop.
  EXPECT_EQ(*r, (pi::WndResult{0x74, 3}));
  EXPECT_EQ(fx::get8(m, mm::kF5Cycle), 1u);
  // Starting from 5 shows that the toggle clears a nonzero value as a whole; flipping the low bit
  // would leave 4.
  fx::put8(m, mm::kMinimapShown, 5);
  ASSERT_TRUE(pi::wnd(m, {code(WindowMessage::KeyUp), 9, 0}));
  EXPECT_EQ(fx::get8(m, mm::kMinimapShown), 0u);
}

TEST(WindowProcedure, MarginKeysGrowAndNarrowTheMarginAndItsClip) {
  MemoriaJogo m = in::screen_image();
  fx::put8(m, mm::kViewMargin, 1);
  // Minus grows (margin at most 2), plus narrows (margin at least 1).
  ASSERT_TRUE(pi::wnd(m, {code(WindowMessage::KeyDown), code(VirtualKey::KeypadMinus), 0}));
  EXPECT_EQ(fx::get8(m, mm::kViewMargin), 2u);
  EXPECT_EQ(fx::get8(m, mm::kSavedViewMargin), 2u);
  EXPECT_EQ(fx::get8(m, mm::kRecentre), 1u);
  // Each margin step is one cell of 32 pixels. Margin 2 gives a left edge of 64, a right edge of
  // 800 - 64 - 1 = 735 and a bottom edge of 544 - 64 - 1 = 479.
  EXPECT_EQ(fx::get16(m, mm::kClipLeft), 64u);
  EXPECT_EQ(fx::get16(m, mm::kClipRight), 25u * 32 - 64 - 1);
  EXPECT_EQ(fx::get16(m, mm::kClipBottom), 17u * 32 - 64 - 1);
  ASSERT_TRUE(pi::wnd(m, {code(WindowMessage::KeyDown), code(VirtualKey::KeypadMinus), 0}));
  ASSERT_TRUE(pi::wnd(m, {code(WindowMessage::KeyDown), code(VirtualKey::KeypadMinus), 0}));  // 3: no more
  // The limit is tested on the margin before the key acts, so 2 may still grow to 3 and the next
  // press does nothing.
  EXPECT_EQ(fx::get8(m, mm::kViewMargin), 3u);
  // Four presses from 3 pass through 2, 1 and 0, and the last one has to leave 0 alone.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pi::wnd(m, {code(WindowMessage::KeyDown), code(VirtualKey::KeypadPlus), 0}));
  EXPECT_EQ(fx::get8(m, mm::kViewMargin), 0u);  // stops at 0
  EXPECT_EQ(fx::get16(m, mm::kClipTop), 0u);
}

// F11 would switch the game to the 640 x 480 layout, whose 20 x 13 view the
// display effects refuse, so the very next frame would stop the run. The key
// keeps the large layout and brings a small one back.
TEST(WindowProcedure, F11NeverLeavesTheLargeLayoutAndTheNextFrameStillRuns) {
  // Queues the press and the release, so both halves of the key go through the loop before the
  // layout is checked.
  MemoriaJogo m = loop_image({{code(WindowMessage::KeyDown), code(VirtualKey::F11), 0},
                              {code(WindowMessage::KeyUp), code(VirtualKey::F11), 0}});
  auto r = ov_core::between_frames::between(m, frame_input(10, 10));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(fx::get16(m, mm::kScreenWidth), 800u);
  EXPECT_EQ(fx::get16(m, mm::kViewWidth), 25u);
  m.runtime()->input.messages.clear();
  r = ov_core::between_frames::between(m, r->input);
  ASSERT_TRUE(r) << r.error().display();

  // A small layout (an older game's) comes back to the large one with its margin.
  MemoriaJogo small = in::screen_image();
  // The saved margin is set apart from the current one, which the small layout holds at 0. F11
  // takes it back from here, giving margin 1 and a right clip edge of 800 - 32 - 1 = 767.
  fx::put8(small, mm::kSavedViewMargin, 1);
  ASSERT_TRUE(pi::reset_mode(small, false));
  EXPECT_EQ(fx::get16(small, mm::kViewWidth), 20u);
  EXPECT_EQ(fx::get8(small, mm::kViewMargin), 0u);
  // Confirms that the small layout really is one the drawing step refuses, so the key press below
  // has something to repair.
  EXPECT_EQ(ov_core::screen_steps::affgame(small).error(), unported("Display effect viewport", 0x4178F7));
  ASSERT_TRUE(pi::wnd(small, {code(WindowMessage::KeyDown), code(VirtualKey::F11), 0}));
  EXPECT_EQ(fx::get16(small, mm::kScreenWidth), 800u);
  EXPECT_EQ(fx::get16(small, mm::kScreenHeight), 600u);
  EXPECT_EQ(fx::get16(small, mm::kViewWidth), 25u);
  EXPECT_EQ(fx::get16(small, mm::kViewHeight), 17u);
  EXPECT_EQ(fx::get8(small, mm::kViewMargin), 1u);
  EXPECT_EQ(fx::get16(small, mm::kClipRight), 25u * 32 - 32 - 1);
  EXPECT_EQ(fx::get8(small, mm::kEventPending), 1u);
}

}  // namespace

}  // namespace between_frames_test
