#include "testkit/stage_orders.hpp"

#include "state/codes.hpp"
#include "state/unit_record.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace orders_stage {
namespace {

constexpr u8 kOrdersFrozen = 1;  // the lasting effect that holds a unit still

// Unit types and states.
constexpr u8 kSoldier = 0;
constexpr u8 kCaster = 4;
constexpr u8 kBuilder = 7;
constexpr u8 kSpy = 8;
constexpr u8 kColonist = 9;
constexpr u8 kTrapper = 14;
constexpr u8 kOrdersLodged = 14;
constexpr u8 kLayingTraps = 22;
constexpr u8 kSpying = 23;
constexpr u8 kCasting = 24;

// Structure types.
constexpr u8 kDwellingType = ov_core::to_u8(ov_core::StructureType::Type1);
constexpr u8 kBarracksType = ov_core::to_u8(ov_core::StructureType::Sanctuary);
constexpr u8 kCave = 3;
constexpr u8 kSchool = 6;

// Unit record fields.
constexpr u32 kHome = 124;
constexpr u32 kOrderCell = 178;
constexpr u32 kTargetKind = 183;
constexpr u32 kOrdersTarget = 184;
constexpr u32 kTargetStructure = 192;
constexpr u32 kStock = 218;  // traps carried, or a caster's mana
constexpr u32 kSpell = 244;
constexpr u32 kTrapPhases = 166;
constexpr u32 kTrapPhaseFrames = 168;

// Structure record fields.
constexpr u32 kDamage = 6;
constexpr u32 kLearning = 116;
constexpr u32 kLearnt = 123;
constexpr u32 kLearningProgress = 140;
constexpr u8 kStatusLearning = 4;

// A caster of player 0 at its spell: `kind` 1 at a unit, 5 at a cell.
Bytes caster(u16 from, u8 spell, u8 kind, u16 target) {
  Bytes r = well_fed(stage_unit_record(0, kCaster, from, kCasting));
  r[kSpell] = spell;
  r[kTargetKind] = kind;
  put16(r, kOrdersTarget, target);
  r[kStock] = 200;
  return r;
}

}  // namespace
}  // namespace orders_stage

StageFile synthetic_stage_orders() {
  using namespace orders_stage;
  StageFile s;
  s.size(32, 32).view_origin(0, 0, 0).view_origin(1, 16, 16).view_origin(2, 4, 4).view_origin(3, 6, 6);
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);
  s.resource(1, 2, 300).resource(2, 2, 300).resource(0, 2, 300);

  // Player 0's structures: a damaged barracks, a dwelling to sell, a staffed
  // school with spell 1 to learn, and a cave.
  Bytes barracks = built_structure_record(0, kBarracksType, cell_of(12, 12));
  put16(barracks, kDamage, 60);
  s.structure(kOrdersBarracks, barracks);
  s.structure(kOrdersDwelling, built_structure_record(0, kDwellingType, cell_of(16, 4)));
  Bytes school = built_structure_record(0, kSchool, cell_of(20, 12));
  house_unit(school, kOrdersTeacher);
  school[5] = kStatusLearning;
  school[kLearning] = 1;
  school[kLearnt] = 1;
  school[kLearningProgress] = 1;
  s.structure(kOrdersSchool, school);
  s.structure(kOrdersStore, built_structure_record(0, kCave, cell_of(4, 24)));
  // Player 2's cave, where its spy's goods go; player 1's structure.
  s.structure(kOrdersTheirCave, built_structure_record(2, kCave, cell_of(26, 20)));
  s.structure(10, built_structure_record(1, kDwellingType, cell_of(28, 28)));

  // The trapper: to (6, 4), then (8, 4), then home to (4, 6).
  Bytes trapper = well_fed(stage_unit_record(0, kTrapper, cell_of(4, 4), kLayingTraps));
  put16(trapper, kHome, cell_of(4, 6));
  put16(trapper, ov_core::unit::kDestination.offset, cell_of(6, 4));
  put16(trapper, kOrderCell, cell_of(6, 4));
  put16(trapper, ov_core::unit::kQueue.offset, cell_of(8, 4));
  put16(trapper, ov_core::unit::kQueued.offset, 1);
  trapper[kStock] = 2;
  trapper[ov_core::unit::kWantedDirection.offset] = 3;
  trapper[ov_core::unit::kDirection.offset] = 3;
  trapper[kTrapPhases] = 4;
  trapper[kTrapPhaseFrames] = 3;
  s.unit(kOrdersTrapper, trapper);

  // The casters: spell 1 at player 2's soldier, spell 4 at a cell.
  s.unit(kOrdersCasterAtUnit, caster(cell_of(10, 20), 1, 1, kOrdersVictim));
  s.unit(kOrdersCasterAtCell, caster(cell_of(10, 22), 4, 5, cell_of(14, 24)));
  s.unit(kOrdersVictim, well_fed(stage_unit_record(2, kSoldier, cell_of(14, 20))));

  // Player 2's spy, sent to steal resource 0 from player 0's cave.
  Bytes spy = well_fed(stage_unit_record(2, kSpy, cell_of(8, 26), kSpying));
  put16(spy, kTargetStructure, kOrdersStore);
  put16(spy, ov_core::unit::kQueue.offset, 0);
  put16(spy, ov_core::unit::kDestination.offset, cell_of(4, 24));
  s.unit(kOrdersSpy, spy);

  // The builder, idle beside the barracks; the school's teacher.
  s.unit(kOrdersBuilder, well_fed(stage_unit_record(0, kBuilder, cell_of(10, 14))));
  s.unit(kOrdersTeacher, well_fed(stage_unit_record(0, kColonist, cell_of(20, 12), kOrdersLodged)));
  s.unit_filler(0x3C);
  return s;
}

std::vector<ov_core::play_start::LastingEffect> orders_effects() {
  return {{kOrdersTrapper, orders_stage::kOrdersFrozen, 1},
          {kOrdersCasterAtUnit, orders_stage::kOrdersFrozen, 1},
          {kOrdersCasterAtCell, orders_stage::kOrdersFrozen, 1},
          {kOrdersSpy, orders_stage::kOrdersFrozen, 1}};
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_orders_image() {
  const SyntheticCd cd = synthetic_cd();
  OV_ASSIGN(ov_core::memory::MemoriaJogo image, playable_stage_image(cd, kOrdersStageName, cd.monde16));
  const std::string effects = ov_core::play_start::describe_effects(orders_effects());
  const auto planted = ov_core::play_start::plant_effects(image, effects);
  if (!planted) return ov_core::unported("orders stage effects", 0);
  return image;
}

}  // namespace ov_test
