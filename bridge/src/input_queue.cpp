/*
 * Turns keyboard and mouse events into queue records stamped with the frame they are due in, then
 * hands the due ones to the engine. live_event validates an event and queues it; live_human_phase,
 * called for the input phase and then the game phase of a frame, takes out what is due and builds
 * the host input. Key state is kept twice: key_states follows arrival and shapes the keystroke
 * bits, while keys_seen follows delivery and is what frames see. Mouse records get frames of their
 * own, so a press and its release never share one.
 */
#include "bridge/live_session.hpp"
#include "common/input_codes.hpp"

#include "live_steps.hpp"

#include <algorithm>
#include <array>

namespace ov_bridge {

namespace {

using live_steps::kFirstHumanFrame;
using live_steps::kGamePhase;
using live_steps::kHumanInputFrom;
using live_steps::kInputPhase;

using ov_common::code;
using ov_common::VirtualKey;
using ov_common::WindowMessage;

constexpr u32 kLeftButtonBit = 1;
constexpr u32 kRightButtonBit = 2;
// As the u32 of a key state this becomes 0xFFFF8000.
constexpr i32 kHeld = -32768;
constexpr u32 kSurfaceMaxX = kSurfaceWidth - 1;
constexpr u32 kSurfaceMaxY = kSurfaceHeight - 1;

// The keys the bridge accepts and the PC set-1 scan code each one's
// keystroke carries; 0 for a key it refuses.
constexpr std::array<u8, 256> scan_codes() {
  std::array<u8, 256> t{};
  t[code(VirtualKey::Tab)] = 0x0F;
  t[code(VirtualKey::Enter)] = 0x1C;
  t[code(VirtualKey::Shift)] = 0x2A;
  t[code(VirtualKey::Control)] = 0x1D;
  t[code(VirtualKey::Alt)] = 0x38;
  t[code(VirtualKey::Escape)] = 0x01;
  t[code(VirtualKey::Space)] = 0x39;
  t[code(VirtualKey::Left)] = 0x4B;
  t[code(VirtualKey::Up)] = 0x48;
  t[code(VirtualKey::Right)] = 0x4D;
  t[code(VirtualKey::Down)] = 0x50;
  t[code(VirtualKey::Delete)] = 0x53;
  // Outside the loop because 0 follows 9 in scan code order: 1 to 9 give 0x02 to 0x0A, then 0
  // gives 0x0B.
  t[code(VirtualKey::Digit0)] = 0x0B;
  for (u32 k = code(VirtualKey::Digit1); k <= code(VirtualKey::Digit9); ++k)
    t[k] = static_cast<u8>(0x02 + (k - code(VirtualKey::Digit1)));  // 1 to 9
  t[code(VirtualKey::X)] = 0x2D;
  return t;
}
constexpr std::array<u8, 256> kScanCodes = scan_codes();

bool extended_key(u32 key) {
  return (key >= code(VirtualKey::Left) && key <= code(VirtualKey::Down)) || key == code(VirtualKey::Delete);
}

// The keystroke bits of a key message.
u32 keystroke(const LiveSession& s, u32 key, bool down) {
  u32 bits = 1;  // repeat count
  bits |= static_cast<u32>(kScanCodes[key]) << 16;
  if (extended_key(key)) bits |= 1u << 24;
  if (s.key_states[code(VirtualKey::Alt)] != 0) bits |= 1u << 29;
  if (s.key_states[key] != 0) bits |= 1u << 30;
  if (!down) bits |= 1u << 31;
  return bits;
}

// The first frame an event arriving now may be delivered in.
u64 due_frame(const LiveSession& s) {
  const u64 next = s.status.frames + 1;
  return s.play != 0 ? next : std::max(next, kFirstHumanFrame);
}

// The frame a key record is due: keys are not spread like the mouse, but
// they keep their order, and a release comes a frame after its press, so
// that the frame sees the key held however short the press was.
u64 key_due_frame(const LiveSession& s, u32 key, bool pressed) {
  const u64 due = std::max(due_frame(s), s.last_key_due_frame);
  if (pressed) return due;
  // With no press recorded the entry is 0, and the + 1 changes nothing. With 10 frames done, a
  // press is due in 11 and its immediate release in 12; a key pressed next is also due in 12, not
  // 11.
  return std::max(due, s.key_press_due[key] + 1);
}

// Callers check the room for their whole group of records first, so a group is never queued in
// part.
bool queue(LiveSession& s, const QueuedInput& r) {
  if (s.input_count >= kInputQueueCapacity) return false;
  s.input_queue[s.input_count++] = r;
  s.last_due_frame = r.due_frame;
  return true;
}

QueuedInput mouse_record(u64 due, u32 x, u32 y, u32 message, u32 wparam, u32 moves_cursor) {
  // The lparam packs y above the low 16 bits: x 10, y 2 gives 131082.
  return QueuedInput{due, x, y, message, wparam, x + 65536u * y, moves_cursor};
}

int full(LiveSession& s) { return live_stop(s, "MacInputQueueCapacityExceeded", kRefused); }

// A mouse event (validated); `counted` says whether it adds to the accepted
// events (a release generated for a press while held does not).
int mouse_event(LiveSession& s, u32 message, u32 x, u32 y, u32 modifiers, bool counted) {
  modifiers &= ~3u;  // the button bits are the bridge's own
  const u64 base = due_frame(s);
  // One frame past the latest due record, keys included: with 10 frames done and an empty history,
  // three quick moves fall in 11, 12 and 13.
  const u64 d = std::max(base, s.last_due_frame + 1);
  const u32 held_bit = s.button_held != 0 ? kLeftButtonBit : 0;
  switch (message) {
    case code(WindowMessage::RightUp):
      break;  // generated with its press
    case code(WindowMessage::LeftUp):
      // A release with nothing held queues nothing but still counts as accepted.
      if (s.button_held == 0) break;
      if (s.input_count + 1 > kInputQueueCapacity) return full(s);
      // The button stays down for at least two frames: a press due in 12 is released in 14 at the
      // earliest.
      queue(s, mouse_record(std::max(d, s.last_press_due_frame + 2), x, y, code(WindowMessage::LeftUp), modifiers, 1));
      s.button_held = 0;
      s.held_x = x;
      s.held_y = y;
      break;
    case code(WindowMessage::MouseMove):
      if (s.input_count + 1 > kInputQueueCapacity) return full(s);
      queue(s, mouse_record(d, x, y, code(WindowMessage::MouseMove), modifiers | held_bit, 1));
      if (s.button_held != 0) {
        s.held_x = x;
        s.held_y = y;
      }
      break;
    case code(WindowMessage::LeftDown):
    case code(WindowMessage::LeftDoubleClick): {
      if (s.button_held != 0) {
        // The release at the held position, the move and the press: all or nothing.
        if (s.input_count + 3 > kInputQueueCapacity) return full(s);
        // Clears button_held, so the second call takes the plain path below. After a press due in
        // 12, the release falls in 14, the move in 15 and the new press in 16.
        const int rc = mouse_event(s, code(WindowMessage::LeftUp), s.held_x, s.held_y, modifiers, false);
        if (rc != 0) return rc;
        return mouse_event(s, message, x, y, modifiers, counted);
      }
      if (s.input_count + 2 > kInputQueueCapacity) return full(s);
      // The move goes one frame ahead because the press record does not move the cursor itself.
      queue(s, mouse_record(d, x, y, code(WindowMessage::MouseMove), modifiers, 1));
      queue(s, mouse_record(d + 1, x, y, message, modifiers | kLeftButtonBit, 0));
      s.last_press_due_frame = d + 1;
      s.button_held = 1;
      s.held_x = x;
      s.held_y = y;
      break;
    }
    case code(WindowMessage::RightDown):
      if (s.input_count + 3 > kInputQueueCapacity) return full(s);
      queue(s, mouse_record(d, x, y, code(WindowMessage::MouseMove), modifiers | held_bit, 1));
      queue(s, mouse_record(d + 1, x, y, code(WindowMessage::RightDown), modifiers | held_bit | kRightButtonBit, 0));
      // Queued now, two frames after the press, whenever the real release arrives; the next mouse
      // event then starts at d + 4.
      queue(s, mouse_record(d + 3, x, y, code(WindowMessage::RightUp), modifiers | held_bit, 0));
      break;
    default:
      return live_stop(s, "InvalidMacMouseEvent", kRefused);
  }
  if (counted) s.human_events += 1;
  return 0;
}

}  // namespace

// Returns null for an acceptable event, otherwise the text live_event stops the session with.
const char* live_event_refusal(u32 kind, u32 message, u32 x, u32 y, u32 virtual_key, u32 down) {
  if (kind == kKeyEvent) {
    if (virtual_key > 255 || kScanCodes[virtual_key] == 0 || down > 1) return "UnsupportedMacVirtualKey";
    return nullptr;
  }
  if (kind == kMouseEvent) {
    if (!ov_common::mouse_message(message) || x > kSurfaceMaxX || y > kSurfaceMaxY) return "InvalidMacMouseEvent";
    return nullptr;
  }
  return "UnsupportedMacInputEvent";
}

int live_event(LiveSession* s, u32 kind, u32 message, u32 x, u32 y, u32 modifiers, u32 virtual_key, u32 down) {
  if (s == nullptr || s->validation != 0 || s->status.stopped != 0) return kRefused;
  if (const char* refusal = live_event_refusal(kind, message, x, y, virtual_key, down))
    return live_stop(*s, refusal, kRefused);
  if (kind == kKeyEvent) {
    if (s->input_count >= kInputQueueCapacity) return full(*s);
    const bool pressed = down == 1;
    QueuedInput r{key_due_frame(*s, virtual_key, pressed),
                  0,
                  0,
                  pressed ? code(WindowMessage::KeyDown) : code(WindowMessage::KeyUp),
                  virtual_key,
                  keystroke(*s, virtual_key, pressed),
                  0};
    // queue() overwrites last_due_frame with the key's frame, which may be earlier than that of
    // waiting mouse records. Restoring the maximum keeps later mouse events behind them: with a
    // move due in 20 and a key in 11, the next move gets 21, not 12.
    const u64 last = s->last_due_frame;
    queue(*s, r);
    s->last_due_frame = std::max(last, r.due_frame);
    s->last_key_due_frame = r.due_frame;
    if (pressed) s->key_press_due[virtual_key] = r.due_frame;
    s->key_states[virtual_key] = pressed ? kHeld : 0;
    s->human_events += 1;
    return 0;
  }
  return mouse_event(*s, message, x, y, modifiers, true);
}

namespace live_steps {

// Makes the frames' view of the keys match arrival at once and forgets the press times; queued
// records stay.
void settle_keys(LiveSession& s) {
  s.keys_seen = s.key_states;
  s.key_press_due.fill(0);
  s.last_key_due_frame = 0;
}

}  // namespace live_steps

u32 live_pending_input(const LiveSession* s) { return s == nullptr ? 0 : s->input_count; }
u64 live_human_events(const LiveSession* s) { return s == nullptr ? 0 : s->human_events; }

int live_human_phase(LiveSession* s, u32 phase) {
  if (s == nullptr || s->validation != 0 || s->status.stopped != 0 || s->status.phase_index == -1 ||
      (s->play == 0 && s->status.frames < kHumanInputFrom))
    return kRefused;
  if (phase == kInputPhase) {
    if (s->expected_phase == kGamePhase) return kRefused;
    const u64 frame = s->status.frames + 1;
    u32 messages = 0;
    u32 kept = 0;
    // The whole queue is scanned, as a key may be due before a mouse record ahead of it. Waiting
    // records slide down in order: due frames 11, 12, 11 at frame 11 deliver the first and third
    // and leave the second in slot 0.
    for (u32 i = 0; i < s->input_count; ++i) {
      const QueuedInput& r = s->input_queue[i];
      if (r.due_frame > frame) {
        s->input_queue[kept++] = r;
        continue;
      }
      s->host_messages[messages++] = OvInputMessage{r.message, r.wparam, r.lparam};
      const bool key_message = r.message == code(WindowMessage::KeyDown) || r.message == code(WindowMessage::KeyUp);
      if (key_message && r.wparam < kHostKeyCount)
        s->keys_seen[r.wparam] = r.message == code(WindowMessage::KeyDown) ? kHeld : 0;
      if (r.moves_cursor == 1) {
        s->cursor_x = r.x;
        s->cursor_y = r.y;
      }
    }
    s->input_count = kept;
    u32 keys = 0;
    for (u32 k = 0; k < kHostKeyCount; ++k) {
      // Tab and the digits reach the engine as messages only, not as held keys.
      if (s->keys_seen[k] == 0 || k == code(VirtualKey::Tab) ||
          (k >= code(VirtualKey::Digit0) && k <= code(VirtualKey::Digit9)))
        continue;
      s->host_keys[keys++] = OvKeyState{k, static_cast<u32>(s->keys_seen[k])};
    }
    s->host_input = OvHostInput{};
    s->host_input.size = sizeof(OvHostInput);
    s->host_input.flags = OV_ENTRADA_CURSOR | OV_ENTRADA_TEXTOS | OV_ENTRADA_SONS;
    s->host_input.x = s->cursor_x;
    s->host_input.y = s->cursor_y;
    // Points into the session's own array, which must stay unchanged while the engine reads it.
    s->host_input.messages = messages > 0 ? reinterpret_cast<std::uintptr_t>(s->host_messages.data()) : 0;
    s->host_input.message_count = messages;
    s->host_input.keys = keys > 0 ? reinterpret_cast<std::uintptr_t>(s->host_keys.data()) : 0;
    s->host_input.key_count = keys;
  } else if (phase == kGamePhase) {
    // Keeps the key list built by the input phase but drops the messages, so they are not
    // delivered twice in a frame.
    s->host_input.flags = OV_ENTRADA_TEXTOS | OV_ENTRADA_SONS;
    s->host_input.messages = 0;
    s->host_input.message_count = 0;
  } else {
    return kRefused;
  }
  // Delivered records have already left the queue, so a failure here does not bring them back.
  return live_input_phase(s, phase, &s->host_input);
}

}  // namespace ov_bridge
