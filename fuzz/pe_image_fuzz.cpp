// Fuzz target for the executable reader and the start-up steps that read the
// legacy image: any bytes give a one-region legacy image or an error, never a
// crash or a read outside the file. An image that loads then stands in for
// the legacy image of the synthetic CD's start-up image, and the steps that
// read the type tables, names and strings from it (spells, unit types,
// structure types with their INI values and damage lists) run on it.
//
// The start-up image is built once per process. Each input's legacy image
// takes the place of the start-up image's own region (moved in, never copied)
// while the steps run inside a transaction that is rolled back afterwards;
// then the start-up image's region is moved back, and the input's region is
// the storage the next input's image is built in. The whole image is
// compared with the start-up image every 256 inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "data/mission_ini.hpp"
#include "mission/mission_boot.hpp"
#include "mission/type_tables.hpp"
#include "testkit/synthetic_cd.hpp"

namespace {

namespace mb = ov_core::mission_boot;

struct Prepared {
  ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  ov_core::memory::MemoriaJogo ready = startup(cd);
  ov_core::memory::MemoriaJogo work = ready;
  ov_core::mission_ini::MissionIni ini = ov_core::mission_ini::MissionIni::parse(ov_core::ByteView(cd.ini));
  std::uint64_t inputs = 0;

  static ov_core::memory::MemoriaJogo startup(const ov_test::SyntheticCd& cd) {
    auto image = mb::prog_init({cd.exe, cd.ini, cd.rul, cd.sbl, cd.tableau_col, cd.couleur_map, cd.platgame_pie}, {});
    if (!image) std::abort();
    return std::move(*image);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Prepared p;
  static ov_core::Bytes storage;
  auto image = mb::image(ov_core::ByteView(data, size), storage);
  if (!image) {
    if (image.error().display().empty()) std::abort();
    return 0;
  }
  if (image->region_count() != 1 ||
      image->region_length(mb::kImageBase) != std::optional<std::size_t>(mb::kImageSize)) {
    std::abort();
  }
  // The type tables of this legacy image, read by the start-up steps.
  auto legacy = image->remove(mb::kImageBase);
  auto own = p.work.remove(mb::kImageBase);
  if (!legacy || !own || own->size() != mb::kImageSize || !p.work.declare(mb::kImageBase, std::move(*legacy))) {
    std::abort();
  }
  p.work.begin();
  ov_core::Status steps = ov_core::type_tables::spell_types(p.work, p.ini);
  if (steps) steps = ov_core::type_tables::unit_types(p.work, p.ini);
  if (steps) steps = ov_core::type_tables::structure_types(p.work, p.ini);
  if (!steps && steps.error().display().empty()) std::abort();
  p.work.rollback();
  auto used = p.work.remove(mb::kImageBase);
  if (!used || !p.work.declare(mb::kImageBase, std::move(*own))) std::abort();
  storage = std::move(*used);
  if (++p.inputs % 256 == 0 && !(p.work == p.ready)) std::abort();
  return 0;
}
