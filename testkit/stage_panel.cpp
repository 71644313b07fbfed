#include "testkit/stage_panel.hpp"

#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace panel_stage {
namespace {

constexpr u16 kBuildable = 360;  // a terrain word of buildable ground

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

constexpr u8 kWorkshop = 14;  // the repair workshop
constexpr u8 kCarrier = 6;    // a gatherer, carrying sacks
constexpr u8 kDelivering = 18;
constexpr u8 kFoodSacks = 67;   // the object code of a cell of sacks of resource 1
constexpr u8 kPile = 5;         // sacks on a pile cell
constexpr u16 kCarried = 15;    // what the carrier takes at a time
constexpr u8 kPanelFrozen = 1;  // the lasting effect that holds a unit still

// Unit record fields of a carrier's work.
constexpr u32 kCapacity = 12;
constexpr u32 kDepot = 128;
constexpr u32 kMode = 130;
constexpr u8 kToStructure = 2;
constexpr u32 kKind = 132;
constexpr u32 kWorkSite = 178;

// Structure record fields of the workshop's repair.
constexpr u32 kClaim = 116;                                         // u8: a repair runs
constexpr u32 kServedType = ov_core::structure::kOrderType.offset;  // u8: the type of the unit repaired
constexpr u32 kPhase = 126;                                         // u16
constexpr u16 kInside = 1;                                          // the unit is inside, the door shut
constexpr u32 kAtDoor = 136;                                        // u16: the unit repaired
constexpr u32 kRepairProgress = 140;                                // u32

}  // namespace
}  // namespace panel_stage

StageFile synthetic_stage_panel() {
  using namespace panel_stage;
  StageFile s;
  s.size(32, 32).view_origin(0, 0, 0).view_origin(1, 16, 16).view_origin(2, 4, 4).view_origin(3, 6, 6);
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);
  s.resource(1, 2, 300).resource(2, 2, 300).resource(0, 2, 300);

  for (u32 y = kPanelGroundFirstY; y <= kPanelGroundLastY; ++y) {
    for (u32 x = kPanelGroundFirstX; x <= kPanelGroundLastX; ++x) s.tile(cell_of(x, y), kBuildable);
  }

  // A colonist lodged in the type-15 structure lets its owner select it.
  Bytes upgradable = built_structure_record(0, kUpgradable, cell_of(9, 12));
  house_unit(upgradable, kPanelColonist);
  s.structure(kPanelUpgradable, upgradable);
  s.structure(kPanelStore, built_structure_record(0, kCave, cell_of(4, 12)));
  // The repair workshop, staffed, refilling the trapper's traps inside with
  // its door shut (mended already: the repair's progress is past its full
  // hit points); it lets the trapper out once it carries all it can.
  Bytes workshop = built_structure_record(0, kWorkshop, cell_of(3, 10));
  house_unit(workshop, kPanelMechanic);
  workshop[kClaim] = 1;
  workshop[kServedType] = kTrapper;
  put16(workshop, kPhase, kInside);
  put16(workshop, kAtDoor, kPanelTrapper);
  put16(workshop, kRepairProgress, 0);
  put16(workshop, kRepairProgress + 2, 1);
  s.structure(kPanelWorkshop, workshop);
  // Player 2's cave, a colonist living in it (its entrance opens).
  Bytes their_cave = built_structure_record(2, kCave, cell_of(20, 14));
  house_unit(their_cave, kPanelTheirColonist);
  s.structure(kPanelTheirCave, their_cave);
  s.structure(10, built_structure_record(1, 1, cell_of(28, 28)));

  s.unit(kPanelBuilder, well_fed(stage_unit_record(0, kBuilder, cell_of(6, 5))));
  s.unit(kPanelTrapper, well_fed(stage_unit_record(0, kTrapper, cell_of(3, 10), kLodged)));
  s.unit(kPanelMechanic, well_fed(stage_unit_record(0, kColonist, cell_of(3, 10), kLodged)));
  s.unit(kPanelSpy, well_fed(stage_unit_record(0, kSpy, cell_of(15, 14))));
  s.unit(kPanelColonist, well_fed(stage_unit_record(0, kColonist, cell_of(9, 12), kLodged)));
  s.unit(kPanelTheirColonist, well_fed(stage_unit_record(2, kColonist, cell_of(20, 14), kLodged)));
  // Player 2's carrier taking the food sacks piled beside its cave into it.
  for (u32 x = 22; x < 25; ++x) s.terrain_class(cell_of(x, 17), kFoodSacks).object(cell_of(x, 17), kPile);
  Bytes carrier = well_fed(stage_unit_record(2, kCarrier, cell_of(23, 16), kDelivering));
  put16(carrier, kCapacity, kCarried);
  put16(carrier, ov_core::unit::kDestination.offset, cell_of(23, 17));
  put16(carrier, kWorkSite, cell_of(23, 17));
  put16(carrier, kDepot, kPanelTheirCave);
  carrier[kMode] = kToStructure;
  put16(carrier, kKind, 1);
  s.unit(kPanelCarrier, carrier);
  s.unit(kPanelGuard, well_fed(stage_unit_record(2, kSoldier, cell_of(24, 16))));
  s.unit_filler(0x3C);
  return s;
}

std::vector<ov_core::play_start::LastingEffect> panel_effects() {
  return {{kPanelCarrier, panel_stage::kPanelFrozen, 1}};
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_panel_image() {
  const SyntheticCd cd = synthetic_cd();
  OV_ASSIGN(ov_core::memory::MemoriaJogo image, playable_stage_image(cd, kPanelStageName, cd.monde15));
  const std::string effects = ov_core::play_start::describe_effects(panel_effects());
  const auto planted = ov_core::play_start::plant_effects(image, effects);
  if (!planted) return ov_core::unported("panel stage effects", 0);
  return image;
}

}  // namespace ov_test
