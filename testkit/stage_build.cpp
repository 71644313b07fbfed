#include "testkit/stage_build.hpp"

#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace build_stage {
namespace {

constexpr u8 kBuilderType = ov_core::to_u8(ov_core::UnitType::Builder);
constexpr u8 kBuilding = 11;
constexpr u8 kUnderConstruction = 2;
constexpr u8 kNeutral = 200;
constexpr u8 kFrozen = 1;  // the lasting effect that holds a unit still

constexpr u8 kDwelling = 1;
constexpr u8 kBarracks = 2;
constexpr u8 kWall = 9;
constexpr u16 kFull = 300;  // the full progress the synthetic CD's initialisation file gives every type

// Unit record fields of a builder.
constexpr u32 kReturnCell = 124;
constexpr u32 kPhase = 137;
constexpr u32 kTimer = 139;
constexpr u32 kPhases = 165;
constexpr u32 kPhaseFrames = 167;
constexpr u32 kSite = 178;
constexpr u32 kBuildType = ov_core::unit::kBuildType.offset;
constexpr u32 kStructure = 192;
// Structure record field: construction progress.
// A builder of player 0 on `from`, sent to build `type` on `site`, going back
// to `home` afterwards; at work on `structure` when it is not 0xFFFF.
Bytes builder(u16 from, u8 type, u16 site, u16 home, u16 structure) {
  Bytes r = stage_unit_record(0, kBuilderType, from, kBuilding);
  put16(r, ov_core::unit::kFood.offset, kSyntheticFoodReserve);
  put16(r, kReturnCell, home);
  put16(r, ov_core::unit::kDestination.offset, site);
  put16(r, kSite, site);
  r[kBuildType] = type;
  put16(r, kStructure, structure);
  r[kPhase] = structure == 0xFFFF ? 0 : 1;
  r[kTimer] = 20;
  r[ov_core::unit::kWantedDirection.offset] = 3;
  r[ov_core::unit::kDirection.offset] = 3;
  r[kPhases] = 4;
  r[kPhaseFrames] = 3;
  return r;
}

}  // namespace
}  // namespace build_stage

StageFile synthetic_stage_build() {
  using namespace build_stage;
  StageFile s;
  s.size(32, 32).view_origin(0, 0, 0).view_origin(1, 16, 16).view_origin(2, 4, 4).view_origin(3, 6, 6);
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);

  // A barracks nearly raised, nobody's yet; a wall piece nearly laid beside a
  // standing one.
  Bytes barracks = stage_structure_record(kNeutral, kBarracks, cell_of(14, 12), kUnderConstruction);
  put16(barracks, ov_core::structure::kProgress.offset, kFull - 9);
  s.structure(0, barracks);
  Bytes piece = stage_structure_record(0, kWall, cell_of(20, 10), kUnderConstruction);
  put16(piece, ov_core::structure::kProgress.offset, kFull - 5);
  s.structure(1, piece);
  Bytes standing = stage_structure_record(0, kWall, cell_of(20, 11));
  put16(standing, ov_core::structure::kProgress.offset, kFull);
  s.structure(2, standing);
  s.structure(10, stage_structure_record(1, kDwelling, cell_of(28, 28)));

  // The builders.
  s.unit(kBuildWalker, builder(cell_of(4, 4), kDwelling, cell_of(9, 4), cell_of(4, 6), 0xFFFF));
  s.unit(kBuildFinisher, builder(cell_of(14, 11), kBarracks, cell_of(14, 11), cell_of(12, 8), 0));
  Bytes waller = builder(cell_of(19, 10), kWall, cell_of(20, 10), cell_of(18, 14), 1);
  put16(waller, ov_core::unit::kQueue.offset, cell_of(21, 10));
  put16(waller, ov_core::unit::kQueue.offset + 2, cell_of(22, 10));
  put16(waller, ov_core::unit::kQueued.offset, 2);
  s.unit(kBuildWaller, waller);
  s.unit_filler(0x3C);
  return s;
}

std::vector<ov_core::play_start::LastingEffect> build_effects() {
  using namespace build_stage;
  return {{kBuildWalker, kFrozen, 1}, {kBuildFinisher, kFrozen, 1}, {kBuildWaller, kFrozen, 1}};
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_build_image() {
  const SyntheticCd cd = synthetic_cd();
  OV_ASSIGN(ov_core::memory::MemoriaJogo image, playable_stage_image(cd, kBuildStageName, cd.monde08));
  const std::string effects = ov_core::play_start::describe_effects(build_effects());
  const auto planted = ov_core::play_start::plant_effects(image, effects);
  if (!planted) return ov_core::unported("build stage effects", 0);
  return image;
}

}  // namespace ov_test
