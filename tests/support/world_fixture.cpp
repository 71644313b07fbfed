/*
 * Builds a large start-up image for the world's tests and benchmarks, and captures and compares
 * whole worlds. Two snapshots taken around a step go to difference, which names the first part
 * that changed or returns an empty string. It hands both the live image and the freed one to
 * image_difference, which goes region by region and byte by byte.
 */
#include "support/world_fixture.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "state/memory_map.hpp"
#include "support/fixture.hpp"

namespace ov_test {

namespace {

// startup_image returns a plain image rather than a result, so a refused write stops the process
// with its error text instead of yielding a half-built image.
void must(const ov_core::Status& s) {
  if (!s) {
    std::fprintf(stderr, "world fixture: %s\n", s.error().display().c_str());
    std::abort();
  }
}

}  // namespace

ov_core::memory::MemoriaJogo startup_image(std::size_t blocks) {
  ov_core::memory::MemoriaJogo image;
  must(image.declare(kStartupExecutable, filled(kStartupExecutableBytes)));
  must(image.declare(kStartupUnitTable, filled(800 * 276)));
  must(image.declare(kStartupThreadData, filled(228)));
  // The three regions above count towards `blocks`, so a value below 3 still gives three. Sizes
  // cycle from 64 to 560 bytes (i = 3 gives 112, i = 32 gives 64), far below the stride, so
  // neighbours never overlap.
  for (std::size_t i = 3; i < blocks; ++i) {
    const u32 base = kStartupHostBlocks + static_cast<u32>(i) * kStartupHostBlockStride;
    must(image.declare(base, filled(64 + 16 * (i % 32), 0x5A)));
  }
  must(image.set_u32(ov_core::memory_map::kUnitTablePtr, kStartupUnitTable));  // unit table pointer
  must(image.set_u32(ov_core::memory_map::kRandomSeed, 12345));                // Park-Miller seed
  must(image.set_u32(ov_core::memory_map::kThreadGetter,
                     ov_core::memory_map::kThreadGetterValue));  // the getter that binds rand
  must(image.set_u32(ov_core::memory_map::kThreadDataPointer, kStartupThreadData));
  must(image.set_u32(kStartupThreadData + 12, 777));       // rand seed
  must(image.set_u8(ov_core::memory_map::kGameMode, 18));  // game mode: play
  // Only 300 of the 800 records are filled in; their types run from 0 to 25 and start again, so
  // unit 299 gets 299 % 26 = 13.
  for (u32 i = 0; i < 300; ++i) {
    must(image.set_u8(kStartupUnitTable + 276 * i + 2, 7));  // live units
    must(image.set_u8(kStartupUnitTable + 276 * i + 1, static_cast<u8>(i % 26)));
  }
  return image;
}

ov_core::frame::PhaseResult passed(ov_core::frame::FrameInput input) {
  ov_core::frame::PhaseResult r;
  r.input = input;
  return r;
}

WorldSnapshot snapshot(const ov_core::world::World& world) {
  WorldSnapshot s;
  s.image = world.memory().clone();
  s.state = world.state();
  s.shape = world.shape();
  s.frame_events = world.frame_events();
  s.player_events = world.player_events();
  s.freed = world.freed().clone();
  s.clock = world.clock();
  s.revision = world.revision();
  s.mouse = world.mouse();
  s.queue = world.order_queue();
  s.last_phase = world.last_phase();
  s.mode = world.execution_mode();
  s.rules = world.rules();
  s.stage_start = world.stage_start();
  // Reduced to whether a baseline exists, as the undo log below is reduced to its length;
  // difference compares the contents of neither.
  s.baseline = world.baseline().has_value();
  s.record_all = world.memory().record_all();
  s.in_transaction = world.memory().in_transaction();
  s.undo_entries = world.memory().undo_log().size();
  s.attached_runtime = world.memory().runtime().has_value();
  return s;
}

std::string image_difference(const ov_core::memory::MemoriaJogo& a, const ov_core::memory::MemoriaJogo& b) {
  std::ostringstream out;
  // Holds for the region index and sizes too: a 228-byte region prints as +e4.
  out << std::hex;
  const auto ba = a.blocks();
  const auto bb = b.blocks();
  for (std::size_t i = 0; i < ba.size() && i < bb.size(); ++i) {
    if (ba[i].first != bb[i].first || ba[i].second.size() != bb[i].second.size()) {
      out << "region #" << i << ": 0x" << ba[i].first << "+" << ba[i].second.size() << " vs 0x" << bb[i].first << "+"
          << bb[i].second.size();
      return out.str();
    }
    for (std::size_t k = 0; k < ba[i].second.size(); ++k) {
      if (ba[i].second[k] != bb[i].second[k]) {
        // `unsigned` makes the byte print as a number, where a u8 would go out as a character.
        out << "byte at 0x" << (ba[i].first + k) << ": 0x" << unsigned{ba[i].second[k]} << " vs 0x"
            << unsigned{bb[i].second[k]};
        return out.str();
      }
    }
  }
  // Reached only when the shared regions agree, so the extra ones are at the end of the longer
  // list.
  if (ba.size() != bb.size()) {
    out << std::dec << "region count " << ba.size() << " vs " << bb.size();
    return out.str();
  }
  if (!(a.runtime() == b.runtime())) return "attached runtime";
  return "";
}

std::string difference(const WorldSnapshot& a, const WorldSnapshot& b) {
  // The order decides the answer when several parts differ: a step that changes both the image and
  // the clock is reported as an image difference.
  if (std::string d = image_difference(a.image, b.image); !d.empty()) return "image " + d;
  if (!(a.state == b.state)) return "game state";
  if (!(a.shape == b.shape)) return "game shape";
  if (!(a.frame_events == b.frame_events)) return "frame events";
  if (!(a.player_events == b.player_events)) return "player events";
  if (std::string d = image_difference(a.freed, b.freed); !d.empty()) return "freed image " + d;
  if (!(a.clock == b.clock)) return "clock";
  if (a.revision != b.revision) return "revision";
  if (a.mouse != b.mouse) return "mouse";
  if (!(a.queue == b.queue)) return "order queue";
  if (a.last_phase != b.last_phase) return "last phase";
  if (a.mode != b.mode) return "execution mode";
  if (a.rules != b.rules) return "rules";
  if (a.stage_start != b.stage_start) return "stage start";
  if (a.baseline != b.baseline) return "baseline";
  if (a.record_all != b.record_all) return "record-all flag";
  if (a.in_transaction != b.in_transaction) return "open transaction";
  if (a.undo_entries != b.undo_entries) return "undo entries";
  if (a.attached_runtime != b.attached_runtime) return "attached runtime";
  return "";
}

}  // namespace ov_test
