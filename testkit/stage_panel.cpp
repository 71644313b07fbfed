#include "testkit/stage_panel.hpp"

#include "state/unit_record.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace {

constexpr u16 kPanelBuilt = 300;  // the full progress the synthetic CD's initialisation file gives every type
constexpr u16 kBuildable = 360;   // a terrain word of buildable ground

// Unit types.
constexpr u8 kSoldier = 0;
constexpr u8 kBuilder = 7;
constexpr u8 kSpy = 8;
constexpr u8 kColonist = 9;
constexpr u8 kTrapper = 14;
constexpr u8 kLodged = 14;  // the state of a unit held in a structure

// Structure types.
constexpr u8 kCave = 3;
constexpr u8 kUpgradable = 15;

constexpr u32 kTrapsCarried = 218;

Bytes fed(Bytes r) {
  put16(r, ov_core::unit_record::kFood, 0xFFFF);
  return r;
}

Bytes built(u8 owner, u8 type, u16 cell) {
  Bytes r = stage_structure_record(owner, type, cell);
  put16(r, 10, kPanelBuilt);
  return r;
}

}  // namespace

StageFile synthetic_stage_panel() {
  StageFile s;
  s.size(32, 32).view_origin(0, 0, 0).view_origin(1, 16, 16).view_origin(2, 4, 4).view_origin(3, 6, 6);
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);
  s.resource(1, 2, 300).resource(2, 2, 300).resource(0, 2, 300);

  for (u32 y = kPanelGroundFirstY; y <= kPanelGroundLastY; ++y) {
    for (u32 x = kPanelGroundFirstX; x <= kPanelGroundLastX; ++x) s.tile(cell_of(x, y), kBuildable);
  }

  // A colonist lodged in the type-15 structure lets its owner select it.
  Bytes upgradable = built(0, kUpgradable, cell_of(9, 12));
  house_unit(upgradable, kPanelColonist);
  s.structure(kPanelUpgradable, upgradable);
  s.structure(kPanelStore, built(0, kCave, cell_of(4, 12)));
  s.structure(kPanelTheirCave, built(2, kCave, cell_of(20, 14)));
  s.structure(10, built(1, 1, cell_of(28, 28)));

  s.unit(kPanelBuilder, fed(stage_unit_record(0, kBuilder, cell_of(5, 5))));
  Bytes trapper = fed(stage_unit_record(0, kTrapper, cell_of(6, 14)));
  trapper[kTrapsCarried] = 2;
  s.unit(kPanelTrapper, trapper);
  s.unit(kPanelSpy, fed(stage_unit_record(0, kSpy, cell_of(15, 14))));
  s.unit(kPanelColonist, fed(stage_unit_record(0, kColonist, cell_of(9, 12), kLodged)));
  s.unit(kPanelGuard, fed(stage_unit_record(2, kSoldier, cell_of(24, 16))));
  s.unit_filler(0x3C);
  return s;
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_panel_image() {
  const SyntheticCd cd = synthetic_cd();
  return playable_stage_image(cd, kPanelStageName, cd.monde15);
}

}  // namespace ov_test
