// The player's mouse and key input queued as window messages for their due
// frames, and the host input built from the queue, on a scripted engine.
#include "bridge/live_session.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_engine.hpp"
#include "input/host_input.hpp"
#include "script_queue.hpp"

namespace input_queue_test {

using ov_bridge::LiveSession;
using ov_bridge::QueuedInput;

constexpr std::uint32_t kMouse = ov_bridge::kMouseEvent;
constexpr std::uint32_t kKey = ov_bridge::kKeyEvent;

// A session after its first advance, at frame `frames`, in play or not.
std::unique_ptr<LiveSession> at_frame(std::uint64_t frames, bool play) {
  auto s = fake_engine::session();
  s->play = play ? 1 : 0;
  s->status.phase_index = static_cast<std::int32_t>(2 * frames);
  s->status.frames = frames;
  return s;
}

int mouse(LiveSession& s, std::uint32_t message, std::uint32_t x, std::uint32_t y, std::uint32_t modifiers = 0) {
  return ov_bridge::live_event(&s, kMouse, message, x, y, modifiers, 0, 0);
}
int key(LiveSession& s, std::uint32_t vkey, std::uint32_t down) {
  return ov_bridge::live_event(&s, kKey, 0, 0, 0, 0, vkey, down);
}

struct Rec {
  std::uint64_t due;
  std::uint32_t message;
  std::uint32_t wparam;
  friend bool operator==(const Rec&, const Rec&) = default;
};
std::vector<Rec> queued(const LiveSession& s) {
  std::vector<Rec> out;
  for (std::uint32_t i = 0; i < s.input_count; ++i)
    out.push_back({s.input_queue[i].due_frame, s.input_queue[i].message, s.input_queue[i].wparam});
  return out;
}
void PrintTo(const Rec& r, std::ostream* os) {
  *os << "{" << r.due << ", 0x" << std::hex << r.message << ", " << r.wparam << std::dec << "}";
}

TEST(InputQueueTest, MouseEventsBecomeMessagesDueFrameByFrame) {
  struct Case {
    const char* what;
    std::uint64_t frames;
    bool play;
    std::vector<std::uint32_t> messages;  // left up, left down ... at (10, 20)
    std::vector<Rec> expected;
    std::uint64_t accepted;
  };
  const Case cases[] = {
      {"a click outside play mode waits for frame 129",
       10,
       false,
       {0x201, 0x202},
       {{129, 0x200, 0}, {130, 0x201, 1}, {132, 0x202, 0}},
       2},
      {"two moves within one frame go one frame apart", 4, true, {0x200, 0x200}, {{5, 0x200, 0}, {6, 0x200, 0}}, 2},
      {"a release right after its press is due two frames after it",
       0,
       true,
       {0x201, 0x202},
       {{1, 0x200, 0}, {2, 0x201, 1}, {4, 0x202, 0}},
       2},
      {"a press while held is released first at the held place",
       0,
       true,
       {0x201, 0x201},
       {{1, 0x200, 0}, {2, 0x201, 1}, {4, 0x202, 0}, {5, 0x200, 0}, {6, 0x201, 1}},
       2},
      {"a move while held carries the button bit",
       0,
       true,
       {0x201, 0x200},
       {{1, 0x200, 0}, {2, 0x201, 1}, {3, 0x200, 1}},
       2},
      {"a right click is a move, a press and a release; the right up is dropped",
       2,
       true,
       {0x204, 0x205},
       {{3, 0x200, 0}, {4, 0x204, 2}, {6, 0x205, 0}},
       2},
      {"a left up without its press is dropped", 0, true, {0x202}, {}, 1},
      {"a double click is queued like a press", 0, true, {0x203}, {{1, 0x200, 0}, {2, 0x203, 1}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = at_frame(c.frames, c.play);
    for (auto m : c.messages) ASSERT_EQ(mouse(*s, m, 10, 20, 0x13), 0);
    // The modifier bits keep all but their two lowest.
    for (auto& r : std::vector<QueuedInput>(s->input_queue.begin(), s->input_queue.begin() + s->input_count))
      EXPECT_EQ(r.wparam & 0x10u, 0x10u);
    auto got = queued(*s);
    for (auto& r : got) r.wparam &= 3u;
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(ov_bridge::live_human_events(s.get()), c.accepted);
    EXPECT_EQ(s->status.stopped, 0u);
  }
}

TEST(InputQueueTest, KeystrokeBitsFollowTheKeyTable) {
  auto s = at_frame(3, true);
  ASSERT_EQ(key(*s, 88, 1), 0);  // X
  ASSERT_EQ(key(*s, 88, 0), 0);
  ASSERT_EQ(key(*s, 18, 1), 0);  // Alt held
  ASSERT_EQ(key(*s, 88, 1), 0);
  ASSERT_EQ(key(*s, 46, 1), 0);  // Delete: an extended key
  ASSERT_EQ(s->input_count, 5u);
  EXPECT_EQ(s->input_queue[0].message, 0x100u);
  EXPECT_EQ(s->input_queue[0].wparam, 88u);
  EXPECT_EQ(s->input_queue[0].lparam, 1u | 0x2Du << 16);
  EXPECT_EQ(s->input_queue[1].message, 0x101u);
  EXPECT_EQ(s->input_queue[1].lparam, 1u | 0x2Du << 16 | 1u << 30 | 1u << 31);
  EXPECT_EQ(s->input_queue[3].lparam, 1u | 0x2Du << 16 | 1u << 29);
  EXPECT_EQ(s->input_queue[4].lparam, 1u | 0x53u << 16 | 1u << 24 | 1u << 29);
  // Keys are not spread like the mouse: only a release waits a frame after
  // its press, and the keys after it keep their order.
  std::vector<std::uint64_t> due;
  for (std::uint32_t i = 0; i < 5; ++i) due.push_back(s->input_queue[i].due_frame);
  EXPECT_EQ(due, (std::vector<std::uint64_t>{4, 5, 5, 5, 5}));
  EXPECT_EQ(s->key_states[88], -32768);
  EXPECT_EQ(ov_bridge::live_human_events(s.get()), 5u);
}

TEST(InputQueueTest, TheSessionStopsOnInputItCannotTake) {
  struct Case {
    const char* what;
    std::uint32_t kind, message, x, y, vkey, down;
    const char* stop;
  };
  const Case cases[] = {
      {"x 800", kMouse, 0x200, 800, 10, 0, 0, "InvalidMacMouseEvent"},
      {"y 600", kMouse, 0x201, 10, 600, 0, 0, "InvalidMacMouseEvent"},
      {"a wheel message", kMouse, 0x20A, 10, 10, 0, 0, "InvalidMacMouseEvent"},
      {"key F1", kKey, 0, 0, 0, 112, 1, "UnsupportedMacVirtualKey"},
      {"key A", kKey, 0, 0, 0, 65, 1, "UnsupportedMacVirtualKey"},
      {"down 2", kKey, 0, 0, 0, 88, 2, "UnsupportedMacVirtualKey"},
      {"kind 3", 3, 0x200, 1, 1, 0, 0, "UnsupportedMacInputEvent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = at_frame(0, true);
    EXPECT_EQ(ov_bridge::live_event(s.get(), c.kind, c.message, c.x, c.y, 0, c.vkey, c.down), 1);
    EXPECT_EQ(s->status.stopped, 1u);
    EXPECT_STREQ(s->status.message, c.stop);
    EXPECT_EQ(s->input_count, 0u);
  }
  auto s = at_frame(0, true);
  s->validation = 1;
  EXPECT_EQ(mouse(*s, 0x200, 1, 1), 1) << "validation mode refuses input";
  EXPECT_EQ(s->status.stopped, 0u);
}

TEST(InputQueueTest, AFullQueueRefusesTheWholeEvent) {
  auto s = at_frame(0, true);
  s->input_count = ov_bridge::kInputQueueCapacity - 2;
  EXPECT_EQ(mouse(*s, 0x204, 5, 5), 1) << "a right click needs three records";
  EXPECT_STREQ(s->status.message, "MacInputQueueCapacityExceeded");
  EXPECT_EQ(s->input_count, ov_bridge::kInputQueueCapacity - 2);

  s = at_frame(0, true);
  ASSERT_EQ(mouse(*s, 0x201, 5, 5), 0);
  s->input_count = ov_bridge::kInputQueueCapacity - 2;
  EXPECT_EQ(mouse(*s, 0x201, 6, 6), 1) << "release, move and press do not fit";
  EXPECT_EQ(s->input_count, ov_bridge::kInputQueueCapacity - 2);

  s = at_frame(0, true);
  s->input_count = ov_bridge::kInputQueueCapacity;
  EXPECT_EQ(key(*s, 32, 1), 1);
  EXPECT_STREQ(s->status.message, "MacInputQueueCapacityExceeded");
}

TEST(InputQueueTest, TheInputPhaseTakesWhatIsDueAndTheKeysHeld) {
  auto s = at_frame(0, true);
  ASSERT_EQ(mouse(*s, 0x201, 100, 200), 0);  // move due 1, press due 2
  ASSERT_EQ(key(*s, 9, 1), 0);               // Tab, due 1
  ASSERT_EQ(key(*s, 16, 1), 0);              // Shift, due 1
  ASSERT_EQ(key(*s, 50, 1), 0);              // 2, due 1
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 3), 1) << "phase 2 comes first";
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 2), 0);
  EXPECT_EQ(s->host_input.flags, 7u);
  EXPECT_EQ(s->host_input.message_count, 4u) << "the move and the three keys; the press waits";
  EXPECT_EQ(s->host_messages[0].message, 0x200u);
  EXPECT_EQ(s->host_messages[0].lparam, 100u + 65536u * 200u);
  ASSERT_EQ(s->host_input.key_count, 1u) << "Tab and the digits stay out of the key list";
  EXPECT_EQ(s->host_keys[0].key, 16u);
  EXPECT_EQ(s->host_keys[0].state, 0xFFFF8000u);
  EXPECT_EQ(s->cursor_x, 100u);
  EXPECT_EQ(s->cursor_y, 200u);
  EXPECT_EQ(ov_bridge::live_pending_input(s.get()), 1u);
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 3), 0);
  EXPECT_EQ(s->host_input.flags, 6u);
  EXPECT_EQ(s->host_input.message_count, 0u);
  EXPECT_EQ(s->host_input.key_count, 1u);
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 2), 0);
  EXPECT_EQ(s->host_input.message_count, 1u);
  EXPECT_EQ(s->host_messages[0].message, 0x201u);
  EXPECT_EQ(ov_bridge::live_pending_input(s.get()), 0u);

  auto early = at_frame(127, false);
  EXPECT_EQ(ov_bridge::live_human_phase(early.get(), 2), 1) << "outside play before frame 128";
}

// The keys each frame's input phase holds, frame by frame from the next one.
std::vector<std::vector<std::uint32_t>> keys_held_by_frame(LiveSession& s, int frames) {
  std::vector<std::vector<std::uint32_t>> out;
  for (int f = 0; f < frames; ++f) {
    EXPECT_EQ(ov_bridge::live_human_phase(&s, 2), 0);
    std::vector<std::uint32_t> held;
    for (std::uint32_t i = 0; i < s.host_input.key_count; ++i) held.push_back(s.host_keys[i].key);
    out.push_back(held);
    EXPECT_EQ(ov_bridge::live_human_phase(&s, 3), 0);
  }
  return out;
}

// A key pressed and released between two frames is seen held by the next
// frame and released by the one after; taps in a row are seen one after
// the other, in the order they came, and a key held meanwhile stays held.
TEST(InputQueueTest, AKeyTappedBetweenTwoFramesIsSeenHeldForOneFrame) {
  auto s = at_frame(0, true);
  ASSERT_EQ(key(*s, 16, 1), 0);  // Shift held
  ASSERT_EQ(key(*s, 32, 1), 0);  // Space tapped
  ASSERT_EQ(key(*s, 32, 0), 0);
  ASSERT_EQ(key(*s, 27, 1), 0);  // then Escape tapped
  ASSERT_EQ(key(*s, 27, 0), 0);
  EXPECT_EQ(queued(*s),
            (std::vector<Rec>{{1, 0x100, 16}, {1, 0x100, 32}, {2, 0x101, 32}, {2, 0x100, 27}, {3, 0x101, 27}}));
  EXPECT_EQ(keys_held_by_frame(*s, 4), (std::vector<std::vector<std::uint32_t>>{{16, 32}, {16, 27}, {16}, {16}}));
  EXPECT_EQ(ov_bridge::live_pending_input(s.get()), 0u);

  // A press whose frame has gone is released at the next frame.
  ASSERT_EQ(key(*s, 13, 1), 0);
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 2), 0);
  ASSERT_EQ(ov_bridge::live_human_phase(s.get(), 3), 0);
  ASSERT_EQ(key(*s, 13, 0), 0);
  EXPECT_EQ(queued(*s), (std::vector<Rec>{{s->status.frames + 1, 0x101, 13}}));
}

// A script's mouse events reach the queue as the host's window messages; a
// kind with no message is refused, not sent as some other button.
TEST(InputQueueTest, ScriptEventsAreHandedAsTheirWindowMessages) {
  using K = ovtool::ScriptEvent::Kind;
  ovtool::InputScript script;
  for (const K kind : {K::Move, K::LeftDown, K::LeftUp, K::LeftDouble, K::RightDown, K::RightUp})
    script.frames[1].push_back(ovtool::ScriptEvent{kind, 10, 20, 0});
  auto s = at_frame(1, true);
  std::uint64_t handed = 0;
  ASSERT_EQ(script_queue::hand_to_queue(s.get(), script, 1, &handed), 0) << s->status.message;
  EXPECT_EQ(handed, 6u);
  std::vector<std::uint32_t> messages;
  for (const Rec& r : queued(*s)) messages.push_back(r.message);
  // Each press comes after a move to its position; the right button's
  // release is queued with its press, the one handed after it dropped.
  EXPECT_EQ(messages, (std::vector<std::uint32_t>{0x200, 0x200, 0x201, 0x202, 0x200, 0x203, 0x200, 0x204, 0x205}));

  ovtool::InputScript unknown;
  unknown.frames[1].push_back(ovtool::ScriptEvent{static_cast<K>(99), 10, 20, 0});
  auto fresh = at_frame(1, true);
  EXPECT_EQ(script_queue::hand_to_queue(fresh.get(), unknown, 1, &handed), ov_bridge::kRefused);
  EXPECT_TRUE(queued(*fresh).empty());
  EXPECT_FALSE(ovtool::mouse_message_of(K::KeyDown).has_value());
}

}  // namespace input_queue_test
