// Fuzz target for mission loading: the input is a stage file from its
// starting resources on (offset 0x50004); the four map layers in front of it
// are open ground. Any input loads into the synthetic CD's start state or
// ends in an error, never in a crash, and a load inside a transaction that is
// rolled back leaves the image exactly as it was.
//
// The start state is built once per process; each input runs on the same
// working image inside a transaction that is rolled back afterwards, so an
// input costs its load and the bytes it changed, not a whole new image. The
// part of the load in front of the stage body (the mission name, the reset of
// every mission table) reads nothing of the input, so it runs once, on the
// start state: each input runs the stage body on its result. The bytes every
// load changed are compared with the start state after each rollback, and the
// whole image every 1024 inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "data/mission_ini.hpp"
#include "mission/mission_load.hpp"
#include "state/memory_map.hpp"
#include "testkit/monstre_ini.hpp"
#include "testkit/stage_file.hpp"

namespace {

struct Prepared {
  ov_core::memory::MemoriaJogo ready = reset(ov_test::mission_ready_image());
  ov_core::memory::MemoriaJogo work = ready;
  ov_core::mission_ini::MissionIni monsters =
      ov_core::mission_ini::MissionIni::parse(ov_core::ByteView(ov_test::monstre_ini(ov_test::sample_monsters())));
  ov_core::Bytes stage = layers();
  std::uint64_t inputs = 0;
  std::vector<std::pair<std::uint32_t, std::size_t>> changes;

  // The image as the load leaves it just before it reads the stage.
  static ov_core::memory::MemoriaJogo reset(ov_core::memory::MemoriaJogo image) {
    const auto mission = image.u8(ov_core::memory_map::kMissionNumber);
    if (!mission || !ov_core::mission_load::mission_name(image, *mission) || !ov_core::mission_load::reset(image)) {
      std::abort();
    }
    return image;
  }

  static ov_core::Bytes layers() {
    ov_core::Bytes bytes(ov_test::kStageLayerBytes, 0);
    for (std::size_t cell = 0; cell < 65536; ++cell) bytes[0x10004 + 2 * cell] = 1;  // tile 1 everywhere
    return bytes;
  }
};

// The changed ranges hold the start state's bytes again.
bool restored(const ov_core::memory::MemoriaJogo& work, const ov_core::memory::MemoriaJogo& ready,
              const std::vector<std::pair<std::uint32_t, std::size_t>>& changes) {
  for (const auto& [address, length] : changes) {
    if (length == 0) continue;
    const auto now = work.read(address, length);
    const auto before = ready.read(address, length);
    if (now.has_value() != before.has_value()) return false;
    if (now && !std::equal(now->begin(), now->end(), before->begin(), before->end())) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Prepared p;
  p.stage.resize(ov_test::kStageLayerBytes);
  p.stage.insert(p.stage.end(), data, data + size);

  p.work.begin();
  const auto loaded = ov_core::mission_load::load_body(p.work, ov_core::ByteView(p.stage), p.monsters);
  if (loaded.has_value()) {
    if (loaded->consumed > p.stage.size()) std::abort();
  } else if (loaded.error().display().empty()) {
    std::abort();
  }
  const bool layout = p.work.layout_changed();
  // The changed ranges, in a list kept from input to input.
  p.changes.clear();
  for (const auto& entry : p.work.undo_log()) {
    if (entry.kind == ov_core::memory::Undo::Kind::Write || entry.kind == ov_core::memory::Undo::Kind::Span) {
      p.changes.emplace_back(entry.address, entry.length);
    }
  }
  p.work.rollback();
  if (layout || ++p.inputs % 1024 == 0) {
    if (!(p.work == p.ready)) std::abort();
  } else if (!restored(p.work, p.ready, p.changes)) {
    std::abort();
  }
  return 0;
}
