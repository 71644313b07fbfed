// Fuzz target for mission loading: the input is a stage file from its
// starting resources on (offset 0x50004); the four map layers in front of it
// are open ground. Any input loads into the synthetic CD's start state or
// ends in an error, never in a crash, and a failed load inside a transaction
// leaves the image exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/mission_ini.hpp"
#include "mission/mission_load.hpp"
#include "testkit/monstre_ini.hpp"
#include "testkit/stage_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ov_core::memory::MemoriaJogo ready = ov_test::mission_ready_image();
  static const ov_core::mission_ini::MissionIni monsters =
      ov_core::mission_ini::MissionIni::parse(ov_core::ByteView(ov_test::monstre_ini(ov_test::sample_monsters())));
  ov_core::Bytes stage(ov_test::kStageLayerBytes, 0);
  for (std::size_t cell = 0; cell < 65536; ++cell) stage[0x10004 + 2 * cell] = 1;  // tile 1 everywhere
  stage.insert(stage.end(), data, data + size);

  ov_core::memory::MemoriaJogo mem = ready;
  mem.begin();
  const auto loaded = ov_core::mission_load::load(mem, ov_core::ByteView(stage), monsters);
  if (loaded.has_value()) {
    mem.commit();
    if (!loaded->has_value() || (*loaded)->consumed > stage.size()) std::abort();
    return 0;
  }
  if (loaded.error().display().empty()) std::abort();
  mem.rollback();
  if (!(mem == ready)) std::abort();
  return 0;
}
