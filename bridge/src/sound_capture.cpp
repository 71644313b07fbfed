/*
 * Turns the sound requests a step logged into a bounded queue that a caller drains when it likes.
 * While capture is on, collect_sounds reads the step's player events into the session's buffer,
 * keeps the sound requests and pushes them in log order, with markers around those of the input
 * phase. live_sound_events takes from the front of the same queue. Whatever is lost on the way is
 * counted, not reported at once.
 */
#include "bridge/live_session.hpp"

#include "common/session_addresses.hpp"
#include "live_steps.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace ov_bridge {

namespace {

using live_steps::kInputPhase;

constexpr u32 kSoundRequest = 10;
constexpr u32 kMarkerSite = ov_common::session_addresses::kBeforeMessages;
constexpr u32 kMaxPlayerEvents = 65536;

// A full queue keeps its older events and drops the new one.
void push(LiveSession& s, const SoundEvent& e) {
  if (s.sound_count >= kSoundQueueCapacity) {
    s.sound_dropped += 1;
    return;
  }
  s.sound_queue[s.sound_count++] = e;
}

SoundEvent marker(const LiveSession& s) {
  SoundEvent m{};
  m.kind = 0;
  // One past the session's count: with status.frames at 41 the marker carries 42.
  m.frame = static_cast<u32>(s.status.frames + 1);
  m.phase = kInputPhase;
  m.site = kMarkerSite;
  return m;
}

// The sound event of one sound request (player event of kind 10).
SoundEvent request(const OvPlayerEvent& e) {
  SoundEvent r{};
  const u32 flag = e.data[0];
  // Flag 2 gives kind 3, 0 gives 2 and any other value 1; kind 0 stays free for markers.
  r.kind = flag == 2 ? 3 : flag == 0 ? 2 : 1;
  r.frame = e.frame;
  r.phase = e.phase;
  r.site = e.site;
  r.eax = e.data[1];
  r.edx = e.data[2];
  r.ebx = e.data[3];
  r.ecx = e.data[4];
  r.has_volume = e.data[5];
  r.volume = e.data[6];
  return r;
}

// The step's player events into the session's buffer, grown when the step
// logged more than it holds; false (and one failed collection) when they
// cannot be read.
bool read_player_events(LiveSession& s, u32& count) {
  if (s.engine.eventos_entrada == nullptr) {
    s.sound_failed += 1;
    return false;
  }
  u32 needed = 0;
  u32 rc = s.engine.eventos_entrada(s.world, s.player_events.data(), static_cast<u32>(s.player_events.size()), &needed);
  if (rc == OV_ERRO_BUFFER_PEQUENO) {
    // Growing helps only if the count asked for exceeds the buffer, and the cap bounds the
    // allocation.
    if (needed > kMaxPlayerEvents || needed <= s.player_events.size()) {
      s.sound_failed += 1;
      return false;
    }
    try {
      s.player_events.resize(needed);
    } catch (const std::bad_alloc&) {
      s.sound_failed += 1;
      return false;
    }
    rc = s.engine.eventos_entrada(s.world, s.player_events.data(), static_cast<u32>(s.player_events.size()), &needed);
  }
  // A count past the buffer is never read.
  if (rc != OV_OK || needed > s.player_events.size()) {
    s.sound_failed += 1;
    return false;
  }
  count = needed;
  return true;
}

}  // namespace

namespace live_steps {

void collect_sounds(LiveSession& s, u32 phase) {
  if (s.sound_capture == 0) return;
  u32 count = 0;
  if (!read_player_events(s, count)) return;
  // Two requests in the input phase queue marker, request, request, marker; none queues a single
  // marker. Other phases queue no marker.
  if (phase == kInputPhase) push(s, marker(s));
  bool any = false;
  for (u32 i = 0; i < count; ++i) {
    if (s.player_events[i].kind != kSoundRequest) continue;
    push(s, request(s.player_events[i]));
    any = true;
  }
  if (phase == kInputPhase && any) push(s, marker(s));
}

}  // namespace live_steps

int live_sound_capture(LiveSession* s, u32 on) {
  if (s == nullptr || on > 1) return kRefused;
  s->sound_capture = on;
  // Switching either way empties the queue, but the loss counts stay.
  s->sound_count = 0;
  return 0;
}

u32 live_sound_events(LiveSession* s, SoundEvent* out, u32 max) {
  if (s == nullptr || out == nullptr) return 0;
  const u32 n = std::min(max, s->sound_count);
  std::copy_n(s->sound_queue.begin(), n, out);
  // With 5 queued and 2 taken, entries 2 to 4 move to 0 to 2.
  std::copy(s->sound_queue.begin() + n, s->sound_queue.begin() + s->sound_count, s->sound_queue.begin());
  s->sound_count -= n;
  return n;
}

// A failed collection adds one, however many events it held.
u64 live_sound_dropped(const LiveSession* s) { return s == nullptr ? 0 : s->sound_dropped + s->sound_failed; }

}  // namespace ov_bridge
