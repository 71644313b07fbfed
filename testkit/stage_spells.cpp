/*
 * Builds the spell stage record by record and, separately, turns a stage file into an image in
 * play. A structure record gets its progress and its occupant before it joins the stage, and
 * occupants are named by unit slot, so slots and records must agree. The image function does not
 * call the stage builder itself: it takes the stage bytes that the synthetic CD carries.
 */
#include "testkit/stage_spells.hpp"

#include "state/codes.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace spells_stage {
namespace {

constexpr u16 kSpellsBuilt = 300;  // the full progress the synthetic CD's initialisation file gives every type

// Unit types and states.
constexpr u8 kSpellsSoldier = 0;
constexpr u8 kSpellsCasterType = ov_core::to_u8(ov_core::UnitType::Caster);
constexpr u8 kSpellsColonist = 9;
constexpr u8 kSpellsLodged = 14;

// Structure types.
constexpr u8 kSpellsDwelling = 1;
constexpr u8 kSpellsCave = 3;
constexpr u8 kSpellsSchoolType = ov_core::to_u8(ov_core::StructureType::School);

// Record fields.
constexpr u32 kSpellsProgress = 10;

// Writes 300 over the 16-bit progress field at byte 10, leaving the rest of the stage's structure
// record as it was.
Bytes spells_built(u8 owner, u8 type, u16 cell) {
  Bytes r = stage_structure_record(owner, type, cell);
  put16(r, kSpellsProgress, kSpellsBuilt);
  return r;
}

}  // namespace
}  // namespace spells_stage

StageFile synthetic_stage_spells() {
  using namespace spells_stage;
  StageFile s;
  s.size(32, 32).view_origin(0, 0, 0).view_origin(1, 16, 16).view_origin(2, 4, 4).view_origin(3, 6, 6);
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);
  s.resource(1, 2, 300).resource(2, 2, 300).resource(0, 2, 300);

  // Player 0's school with its teacher; player 2's cave; player 1's
  // structure.
  Bytes school = spells_built(0, kSpellsSchoolType, kSpellsSchoolCell);
  // Lodging has two sides: the school's record names the teacher's slot here, and the teacher's
  // own record below carries state 14 and the school's cell. Change both together.
  house_unit(school, kSpellsTeacher);
  s.structure(kSpellsSchool, school);
  s.structure(kSpellsTheirCave, spells_built(2, kSpellsCave, cell_of(26, 24)));
  s.structure(10, spells_built(1, kSpellsDwelling, cell_of(28, 28)));

  s.unit(kSpellsCaster, stage_unit_record(0, kSpellsCasterType, kSpellsCasterCell));
  s.unit(kSpellsTeacher, stage_unit_record(0, kSpellsColonist, kSpellsSchoolCell, kSpellsLodged));
  s.unit(kSpellsVictim, stage_unit_record(2, kSpellsSoldier, kSpellsVictimCell));
  s.unit_filler(0x3C);
  return s;
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_spells_image() {
  const SyntheticCd cd = synthetic_cd();
  return playable_stage_image(cd, kSpellsStageName, cd.monde13);
}

}  // namespace ov_test
