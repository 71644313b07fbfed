// Any bytes as the host's input of one step of a stage in play: a selector
// byte (execution mode and phase), a 48-byte host input record, then bytes
// read both as the message list (12-byte records) and as the key list (8-byte
// entries), repeated to the counts the record gives. The record goes through
// the same checks as every input step and, when accepted, through the world's
// input step. Nothing may crash; a refused or failed step leaves the world as
// it was, and an accepted one commits exactly one new revision.
//
// The stage (MONDE04 of the synthetic CD, started, its sound library's
// manifest installed) is loaded once per process in each execution mode.
// Every input steps a working world of its mode; a refused step must leave it
// as it was, and an accepted one is undone by assigning the loaded world back
// over it (its buffers refilled, not allocated anew) before the next input
// of that mode. The lists are built in buffers kept from input to input.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "frame/main_loop.hpp"
#include "input/host_input.hpp"
#include "services/sound_library.hpp"
#include "testkit/stage_move.hpp"
#include "testkit/synthetic_cd.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/world.hpp"

namespace {

using ov_core::u32;
using ov_core::frame::FrameInput;
using ov_core::host_input::KeyState;
using ov_core::player::InputMessage;
using ov_core::world::World;

constexpr std::size_t kRecord = ov_core::host_input::kRecordSize;

struct Loaded {
  std::array<std::optional<World>, 3> worlds;  // by execution mode
  FrameInput input;
};

// The worlds the inputs step, by mode, and whether an accepted step changed
// one since it was last set to its loaded world.
struct Working {
  std::array<std::optional<World>, 3> worlds;
  std::array<bool, 3> changed{};
};

const Loaded& loaded() {
  static const Loaded l = [] {
    Loaded out;
    // The synthetic CD's sound library is vouched for, as its manifest does.
    ov_core::sound_library::install(ov_test::synthetic_sound_library());
    auto image = ov_test::synthetic_stage_move_image();
    if (!image) std::abort();
    auto world = World::load_with_rules(std::move(*image), ov_core::world::Clock{0, 0, 30}, 0);
    if (!world) std::abort();
    const auto started = world->frame_step(1, ov_test::synthetic_frame_input());
    if (!started) std::abort();
    out.input = *started;
    for (u32 mode = 0; mode < 3; ++mode) {
      World w = *world;
      if (!w.set_execution_mode(mode)) std::abort();
      out.worlds[mode] = std::move(w);
    }
    return out;
  }();
  return l;
}

u32 word(const std::uint8_t* p) {
  return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
         static_cast<u32>(p[3]) << 24;
}

// `count` entries of `width` bytes made from the bytes, repeated (zeros when
// there are none), into `out`; at most one past the record's limit is ever
// read. The whole entries the bytes hold are made once, then copied over the
// rest in doubling steps, each starting on a whole repetition.
template <class T>
void entries(const std::uint8_t* data, std::size_t size, std::size_t width, u32 count, u32 limit, std::vector<T>& out) {
  const std::size_t n = count > limit ? std::size_t{limit} + 1 : count;
  const std::size_t whole = size / width;
  out.resize(n);
  if (whole == 0) {
    std::fill(out.begin(), out.end(), T{});
    return;
  }
  const std::size_t made = std::min(n, whole);
  for (std::size_t i = 0; i < made; ++i) {
    const std::uint8_t* p = data + i * width;
    if constexpr (sizeof(T) == 12) {
      out[i] = T{word(p), word(p + 4), word(p + 8)};
    } else {
      out[i] = T{word(p), word(p + 4)};
    }
  }
  for (std::size_t done = made; done < n;) {
    const std::size_t step = std::min(done, n - done);
    std::copy_n(out.begin(), step, out.begin() + static_cast<std::ptrdiff_t>(done));
    done += step;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kRecord) return 0;
  const Loaded& l = loaded();
  const u32 mode = data[0] % 3;
  const u32 phase = (data[0] >> 2) % 8 == 0 ? (data[0] >> 5) : 2 + ((data[0] >> 2) & 1);
  const ov_core::ByteView bytes(data + 1, kRecord);
  const std::uint8_t* rest = data + 1 + kRecord;
  const std::size_t rest_size = size - 1 - kRecord;

  // The lists the record points to; a zero pointer word stands for null.
  const u32 message_count = word(data + 1 + 24);
  const u32 key_count = word(data + 1 + 40);
  static std::vector<InputMessage> messages;
  static std::vector<KeyState> keys;
  entries(rest, rest_size, 12, message_count, ov_core::host_input::kMaxMessages, messages);
  entries(rest, rest_size, 8, key_count, ov_core::host_input::kMaxKeys, keys);
  const bool null_messages = word(data + 1 + 16) == 0 && word(data + 1 + 20) == 0;
  const bool null_keys = word(data + 1 + 32) == 0 && word(data + 1 + 36) == 0;
  const auto record =
      ov_core::host_input::read(bytes, null_messages ? nullptr : messages.data(), null_keys ? nullptr : keys.data());

  auto declared = ov_core::host_input::declare(phase, record);
  if (!declared) return 0;
  // The declared form passes the step's own checks.
  if (!ov_core::host_input::check(phase, *declared)) std::abort();

  const World& base = *l.worlds[mode];
  static Working working;
  std::optional<World>& slot = working.worlds[mode];
  if (!slot) {
    slot = base;
  } else if (working.changed[mode]) {
    *slot = base;
  }
  working.changed[mode] = false;
  World& w = *slot;
  const auto out = w.input_step(phase, l.input, std::move(*declared));
  if (!out) {
    if (w.revision() != base.revision() || !(w.memory() == base.memory()) || w.ticks() != base.ticks()) std::abort();
  } else {
    working.changed[mode] = true;
    if (w.revision() != base.revision() + 1 || w.last_phase() != phase) std::abort();
    static ov_core::memory::MemoriaJogo projection;
    if (!w.project_into(projection)) std::abort();
  }
  return 0;
}
