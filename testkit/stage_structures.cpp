#include "testkit/stage_structures.hpp"

#include <cstddef>
#include <vector>

#include "state/codes.hpp"
#include "state/structure_record.hpp"
#include "testkit/stage_file.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace structures_stage {
namespace {

constexpr u16 kSide = 64;
constexpr u8 kTown = 0;
constexpr u8 kMonsters = 4;
constexpr u8 kStructureTypes = 22;

constexpr u8 kColonist = 9;
constexpr u8 kSoldier = 1;  // the patient's type: its full health is above what a loaded unit has
constexpr u8 kFlyingMachine = 12;
constexpr u8 kCarrier = 6;  // a gatherer, here carrying food
constexpr u8 kMonsterTypes[] = {20, 21, 22, 23};
constexpr u16 kFirstMonster = 40;  // the monsters' first unit slot
constexpr u32 kHeld = 100000;      // frames the monsters are held still

constexpr u8 kIdle = 7;
constexpr u8 kDelivering = 18;
constexpr u8 kLodged = 14;
constexpr u8 kFrozen = 1;  // the lasting effect that holds a unit still
constexpr u8 kDismantled = 3;

constexpr u8 kFoodSacks = 67;
constexpr u8 kPile = 5;         // sacks on a pile cell
constexpr u16 kBuilt = 300;     // the full progress the synthetic initialisation file gives every type
constexpr u8 kToStructure = 2;  // work mode: deliver into a structure's stock
constexpr u16 kPlaces = 10;     // the bag capacity the synthetic executable gives every type

// Unit record fields the stage plants.
constexpr std::size_t kCapacity = 12;
constexpr std::size_t kDestination = 126;
constexpr std::size_t kDepot = 128;
constexpr std::size_t kMode = 130;
constexpr std::size_t kKind = 132;
constexpr std::size_t kStep = 137;
constexpr std::size_t kWorkSite = 178;
// Structure record fields.
constexpr std::size_t kOrigin = 2;
constexpr std::size_t kProgress = 10;
constexpr std::size_t kBagCapacity = 14;  // u16: places in the structure's bag
constexpr std::size_t kClaim = 116;
constexpr std::size_t kDoorFrame = 118;
constexpr std::size_t kOrderType = ov_core::structure::kOrderType.offset;
constexpr std::size_t kOrderProgress = 140;

// Colonists staffing each type: two in the workshop (its first becomes the
// launched machine's pilot), the hangar (it keeps its first) and the research
// structure (two scientists); none in the wall and the gates; one elsewhere.
u8 staff(u8 type) {
  using ov_core::StructureType;
  switch (ov_core::as_structure_type(type)) {
    case StructureType::Workshop:
    case StructureType::Laboratory:
    case StructureType::Hangar:
      return 2;
    case StructureType::Wall:
    case StructureType::Gate:
      return 0;
    default:
      return 1;
  }
}

// Where structure type t stands: rows of eight in the west of the map; the
// turrets at the east edge of the town, facing the monsters; the wall piece,
// like the gates, south of what the first view shows.
u16 site_of(u8 type) {
  if (type == 9) return cell_of(40, 36);
  if (type == 10) return cell_of(44, 24);
  if (type == 11) return cell_of(48, 24);
  return cell_of(4u + 5u * (type % 8u), 4u + 6u * (type / 8u));
}

constexpr u16 kGateRow = 30;
constexpr u16 kGateColumn = 20;
const u16 kDismantledSite = cell_of(34, 30);
const u16 kFoodPiles[2] = {cell_of(24, 7), cell_of(25, 7)};
const u16 kCarrierStart = cell_of(27, 8);
const u16 kRivalSite = cell_of(60, 60);

void put32(Bytes& r, std::size_t at, u32 v) {
  put16(r, at, static_cast<u16>(v & 0xFFFF));
  put16(r, at + 2, static_cast<u16>(v >> 16));
}

}  // namespace
}  // namespace structures_stage

StageFile synthetic_stage_structures() {
  using namespace structures_stage;
  StageFile s;
  s.size(kSide, kSide).view_origin(0, 0, 0).view_origin(1, 32, 32).view_origin(2, 4, 4).view_origin(3, 6, 6);
  for (u32 p = 0; p < 4; ++p) s.resource(1, p, 900).resource(2, p, 700).resource(0, p, 500);

  std::vector<Bytes> structures;
  for (u8 t = 0; t < kStructureTypes; ++t) {
    Bytes r = stage_structure_record(kTown, t, site_of(t));
    put16(r, kProgress, kBuilt);
    put16(r, kBagCapacity, kPlaces);
    structures.push_back(std::move(r));
  }
  // The workshop's order for a flying machine, the learning structure's for
  // spell 0, both begun.
  structures[5][kClaim] = 1;
  structures[5][kOrderType] = kFlyingMachine;
  put32(structures[5], kOrderProgress, 1);
  structures[6][kClaim] = 1;
  structures[6][kOrderType] = 0;
  put32(structures[6], kOrderProgress, 1);
  // A structure sold before the stage began, with a colonist still inside.
  Bytes sold = stage_structure_record(kTown, 13, kDismantledSite, kDismantled);
  put16(sold, kProgress, kBuilt);
  structures.push_back(std::move(sold));
  // Gate 12 and two more east of it, one run, all beginning to open.
  put16(structures[12], kOrigin, cell_of(kGateColumn, kGateRow));
  for (u32 k = 1; k <= std::size(kStructuresMoreGates); ++k) {
    Bytes gate = stage_structure_record(kTown, 12, cell_of(kGateColumn + k, kGateRow));
    put16(gate, kProgress, kBuilt);
    structures.push_back(std::move(gate));
  }
  for (u32 k = 0; k < 1u + std::size(kStructuresMoreGates); ++k) {
    const u16 gate = cell_of(kGateColumn + k, kGateRow);
    s.terrain_class(gate, kSyntheticGateCode);
  }
  structures[12][kDoorFrame] = 1;
  for (std::size_t i = structures.size() - std::size(kStructuresMoreGates); i < structures.size(); ++i) {
    structures[i][kDoorFrame] = 1;
  }

  // The units lodged in the structures: the patient in the hospital, the
  // flying machine in the hangar, and the colonists.
  u16 slot = kStructuresFlyer + 1;
  s.unit(kStructuresPatient, well_fed(stage_unit_record(kTown, kSoldier, site_of(19), kLodged)));
  house_unit(structures[19], kStructuresPatient);
  for (u8 t = 0; t < kStructureTypes; ++t) {
    for (u8 k = 0; k < staff(t); ++k) {
      s.unit(slot, well_fed(stage_unit_record(kTown, kColonist, site_of(t), kLodged)));
      house_unit(structures[t], slot++);
      if (t == 8 && k == 0) {
        // The hangar keeps its first colonist; the machine behind it is the
        // one it sends out.
        s.unit(kStructuresFlyer, well_fed(stage_unit_record(kTown, kFlyingMachine, site_of(8), kLodged)));
        house_unit(structures[8], kStructuresFlyer);
      }
    }
  }
  s.unit(slot, well_fed(stage_unit_record(kTown, kColonist, kDismantledSite, kLodged)));
  house_unit(structures[kStructuresDismantled], slot++);
  for (std::size_t i = 0; i < structures.size(); ++i) s.structure(static_cast<u16>(i), structures[i]);
  s.structure(30, stage_structure_record(1, 1, kRivalSite));

  // The food carrier: two piles of food sacks to carry into the dwelling
  // (type 4), whose fifth delivery makes a new colonist.
  for (const u16 pile : kFoodPiles) s.terrain_class(pile, kFoodSacks).object(pile, kPile);
  Bytes carrier = well_fed(stage_unit_record(kTown, kCarrier, kCarrierStart, kDelivering));
  put16(carrier, kCapacity, 5);
  put16(carrier, kDestination, kFoodPiles[0]);
  put16(carrier, kWorkSite, kFoodPiles[0]);
  put16(carrier, kDepot, 4);
  carrier[kMode] = kToStructure;
  put16(carrier, kKind, 1);
  carrier[kStep] = 0;
  s.unit(kStructuresCarrier, carrier);

  // The monsters, inside both turrets' reach of units (held still for the
  // whole stage, so that they wait there).
  for (u32 i = 0; i < std::size(kMonsterTypes); ++i) {
    const u16 cell = cell_of(45u + 2u * i, 28);
    s.unit(static_cast<u16>(kFirstMonster + i), well_fed(stage_unit_record(kMonsters, kMonsterTypes[i], cell, kIdle)));
  }
  s.unit_filler(0x2D);
  return s;
}

std::vector<ov_core::play_start::LastingEffect> structures_effects() {
  using namespace structures_stage;
  std::vector<ov_core::play_start::LastingEffect> out{{kStructuresCarrier, kFrozen, 1}};
  for (u32 i = 0; i < std::size(kMonsterTypes); ++i)
    out.push_back({static_cast<u16>(kFirstMonster + i), kFrozen, kHeld});
  return out;
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_structures_image() {
  const SyntheticCd cd = synthetic_cd();
  OV_ASSIGN(ov_core::memory::MemoriaJogo image, playable_stage_image(cd, kStructuresStageName, cd.monde09));
  const std::string effects = ov_core::play_start::describe_effects(structures_effects());
  const auto planted = ov_core::play_start::plant_effects(image, effects);
  if (!planted) return ov_core::unported("structures stage effects", 0);
  return image;
}

}  // namespace ov_test
