// The legacy game's main loop, cut into the phases that a world steps one at a
// time (1 stage start, 2 between frames, 3 one game tick), with the host's
// frame record that travels between phases and the frame events a step hands
// back to the host.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::frame {

// The host's frame record: 18 little-endian u32 words (72 bytes) passed to
// every phase and handed back updated. Words 0 and 1 are the mouse position;
// word 10 is the position of the legacy main loop's stack.
// The words of the host's frame record that the phases read and write.
namespace record_word {
constexpr std::size_t kMouseXWord = 0;
constexpr std::size_t kMouseYWord = 1;
constexpr std::size_t kWord3 = 3;
constexpr std::size_t kNextPhaseWord = 4;
constexpr std::size_t kWord5 = 5;
constexpr std::size_t kWord6 = 6;
constexpr std::size_t kStackWord = 10;
constexpr std::size_t kRegister11 = 11;
constexpr std::size_t kRegister12 = 12;
constexpr std::size_t kRegister13 = 13;
constexpr std::size_t kStackWords = 14;  // 14 to 17: window, message, wParam, lParam
}  // namespace record_word

struct FrameInput {
  static constexpr std::size_t kWords = 18;
  static constexpr std::size_t kBytes = 4 * kWords;
  std::array<u32, kWords> words{};

  // The record from its 72 bytes (a shorter span reads as zero words beyond it).
  static FrameInput from_bytes(ByteView bytes) {
    FrameInput f;
    for (std::size_t i = 0; i < kWords && 4 * i + 4 <= bytes.size(); ++i) f.words[i] = le::u32_at(bytes.data() + 4 * i);
    return f;
  }
  std::array<u8, kBytes> to_bytes() const {
    std::array<u8, kBytes> out{};
    for (std::size_t i = 0; i < kWords; ++i) le::put_u32(out.data() + 4 * i, words[i]);
    return out;
  }

  friend bool operator==(const FrameInput&, const FrameInput&) = default;
};

static_assert(sizeof(FrameInput) == FrameInput::kBytes);

// Kinds of frame events.
namespace event_kind {
inline constexpr u32 kBinding = 1;   // a recorded legacy call
inline constexpr u32 kBoundary = 2;  // a boundary of the legacy main loop: 'f', 'g' or 'h'
inline constexpr u32 kFree = 3;      // a freed host block
}  // namespace event_kind

// One frame event: 18 u32 words (72 bytes), the record the host reads.
struct FrameEvent {
  u32 kind = 0;
  u32 id = 0;
  u32 site = 0;
  std::array<u32, 5> args{};
  u32 result = 0;
  std::array<u32, 4> registers{};
  std::array<u32, 4> stack{};
  u32 stack_mask = 0;

  friend bool operator==(const FrameEvent&, const FrameEvent&) = default;
};

static_assert(sizeof(FrameEvent) == 72);

// The frame events of one step. With record-all every event is kept in order;
// without it binding and free events are not produced and a boundary is kept
// only when it is one the host acts on: 'h' at 0x460225, or the CD music
// request 'f' at 0x42D32D or 0x4684BD.
class EventLog {
 public:
  explicit EventLog(bool record_all) : record_all_(record_all) {}

  bool record_all() const noexcept { return record_all_; }
  // Appends a whole event under the retention rule above.
  void push(const FrameEvent& event);
  const std::vector<FrameEvent>& events() const noexcept { return events_; }
  std::vector<FrameEvent> take() { return std::move(events_); }

 private:
  bool record_all_;
  std::vector<FrameEvent> events_;
};

// Appends a binding event (a recorded legacy call) when the log records
// everything; more than five argument words is a programming error.
void binding(EventLog& log, u32 id, u32 site, std::span<const u32> args, u32 result);

// Appends a boundary event of the legacy main loop under the retention rule.
// 'f' and 'h' carry the CD audio bytes memory_map::kCdAudio0 and kCdAudio1 in their first
// two argument words.
Status boundary(const memory::MemoriaJogo& image, EventLog& log, u8 code, u32 site, const std::array<u32, 4>& registers,
                const std::array<u32, 4>& stack, u32 stack_mask);

// The legacy free of a host block: removes the region that starts at
// `address`, records the free when the log records everything, and keeps the
// bytes in `freed` when the image's record-all flag is set.
Status free(memory::MemoriaJogo& image, EventLog& log, memory::MemoriaJogo& freed, u32 address);

// Frees a sprite bank (header, entry table, entries and their pixel blocks);
// nothing for a zero address.
Status delete_bank(memory::MemoriaJogo& image, EventLog& log, memory::MemoriaJogo& freed, u32 bank);

// What a phase hands back: the frame record as the phase left it, the frame
// events of the step, and the image of the host blocks freed during it.
struct PhaseResult {
  std::vector<FrameEvent> events;
  FrameInput input;
  memory::MemoriaJogo freed;
};

// The frame phase as a world step reaches it. The engine's steps run the
// legacy loop (tick_routines::legacy_phase() in world/); a different runner
// lets a caller drive the world's transactions with phases of its own.
class PhaseRunner {
 public:
  virtual ~PhaseRunner() = default;
  virtual Result<PhaseResult> run(memory::MemoriaJogo& image, u32 phase_number, FrameInput input) const = 0;
};

}  // namespace ov_core::frame
