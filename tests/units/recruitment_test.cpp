/*
 * Runs the recruitment routines on a game image in memory and checks the bytes they leave there. A
 * test plants units, structures, stocks and bags in the image from world(), makes its calls and
 * reads the record fields back. The small steps come first: healing, experience, placing on the
 * map, progress. Then come the calls that combine them: init pays and opens an order, sortie turns
 * the colonist inside into the recruit, and retire_colonist and abandon empty a structure or give
 * it up. Results hold either a value or an EngineError, so a refusal is checked through its error.
 */
#include "units/recruitment.hpp"

#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/entry_fixture.hpp"
#include "units/structure_exits.hpp"

namespace recruitment_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace recruit = ov_core::recruitment;
using ov_core::EngineError;
using ov_core::state::Registers;

// Unit record fields.
constexpr u32 kDefence = 246;
constexpr u32 kAttack = 247;
constexpr u32 kHungerBonus = 248;

constexpr u16 kUnit = 3;
constexpr u16 kPlace = 5;

// Each player has 10 bytes here: five entries of two bytes, the unit type first and the level byte
// second. Player 2's fifth entry is therefore at 28 and 29 from the base.
u32 queue(u32 player) { return mm::kStoredBestUnits + 10 * player; }

// The arguments come in the order eax, edx, ebx, ecx. The other four registers get fixed marks, so
// a test can tell one left alone (esi still 0x44) from one that was written, and can see esp go
// from 0x1000 to 0x1004.
Registers regs(u32 eax, u32 edx, u32 ebx, u32 ecx) {
  return Registers{
      .eax = eax, .edx = edx, .ebx = ebx, .ecx = ecx, .esi = 0x44, .edi = 0x55, .ebp = 0x66, .esp = 0x1000};
}

// The calls go through recruit::entry, which looks a routine up by name, so both the unit's record
// and the registers handed back are checked. The steps share one image: what one call writes is
// what the next one starts from.
TEST(Recruit, RoutinesByNameAndTheRegistersTheyLeave) {
  MemoriaJogo m = world();
  put_unit(m, kUnit, 1, 0, cell(10, 10));
  // 0x1F4 is 500, so 40 + 30 = 70 stays under the cap, while the later 70 + 1,000 is cut to 500.
  // The upper byte of 0x1F4 is 1, which gives the 0x100 in eax.
  sw(m, mm::unit_type_record(0) + ov_core::unit_type::kFullHitPoints.offset, 0x1F4);
  sw(m, unit(kUnit) + ov_core::unit::kHitPoints.offset, 40);
  // "EnginAddVie": the first word carries the type's full hit points' upper byte.
  Registers r = *recruit::entry(m, "EnginAddVie", regs(kUnit, 0, 0, 30));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHitPoints.offset), 70);
  EXPECT_EQ(r.eax, 0x100u);
  EXPECT_EQ(r.ecx, unit(kUnit));
  EXPECT_EQ(r.esp, 0x1004u);
  EXPECT_EQ(r.esi, 0x44u);
  r = *recruit::entry(m, "EnginAddVie", regs(kUnit, 0, 0, 1000));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHitPoints.offset), 0x1F4);
  // The low byte is 1 after the heal that met the cap; after the one that did not, it was 0.
  EXPECT_EQ(r.eax, 0x101u);
  // "EnginResetFatigue": fed, the record's address.
  sw(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset, 33);
  // Feeding takes its amount from the unit's own refill field, so the 250 set here has to turn up
  // in kFood, while the 33 in the hunger counter goes to 0.
  sw(m, unit(kUnit) + ov_core::unit::kFoodRefill.offset, 250);
  r = *recruit::entry(m, "EnginResetFatigue", regs(kUnit, 0, 0, 0));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset), 0);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), 250);
  EXPECT_EQ(r.eax, unit(kUnit));
  // "EnginSetExperimente" with nothing queued: 10 × owner.
  EXPECT_EQ(recruit::entry(m, "EnginSetExperimente", regs(kUnit, 0, 0, 0))->eax, 10u);
  // "EnginSetType": the unit, a direction in edx, the type in ebx, the cell in ecx.
  r = *recruit::entry(m, "EnginSetType", regs(kUnit, 5, 12, cell(11, 12)));
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kType.offset), 12);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kCell.offset), cell(11, 12));
  EXPECT_EQ(r.edx, 29u);
  // The caller's edx, ebx and ecx do not survive this call: the type 12 passed in ebx comes back
  // as the address of the unit's bag.
  EXPECT_EQ(r.ebx, unit_bag(kUnit));
  EXPECT_EQ(r.ecx, 30u);
  EXPECT_EQ(r.esp, 0x1004u);
}

TEST(Recruit, RefusalsByName) {
  MemoriaJogo m = world();
  put_unit(m, kUnit, 1, 0, cell(10, 10));
  // The name is one letter short of "EnginSetType"; a near match is refused like a wholly unknown
  // name.
  EXPECT_EQ(recruit::entry(m, "EnginSetTyp", regs(kUnit, 0, 0, 0)).error(),
            EngineError::unported_callee("unknown recruitment owner", 0x420F69));
  // Type 26 is refused here as an argument. Further down the same number is refused when it
  // already stands in the unit's record, with another text and address.
  EXPECT_EQ(recruit::entry(m, "EnginSetType", regs(kUnit, 5, 26, 0)).error(),
            EngineError::unported_callee("EnginSetType recruitment domain", 0x457B87));
  sb(m, unit(kUnit) + ov_core::unit::kOwner.offset, 5);
  EXPECT_EQ(recruit::entry(m, "EnginSetType", regs(kUnit, 5, 12, 0)).error(),
            EngineError::unported_callee("EnginSetType recruitment domain", 0x457B87));
  // The owner is still 5 from the step before, yet the error expected from "EnginAddVie" names the
  // type.
  sb(m, unit(kUnit) + ov_core::unit::kType.offset, 26);
  EXPECT_EQ(recruit::entry(m, "EnginAddVie", regs(kUnit, 0, 0, 1)).error(),
            EngineError::unported_callee("EnginAddVie recruitment type", 0x457122));
  // Unit 0xFFFF names no unit.
  EXPECT_EQ(recruit::entry(m, "EnginResetFatigue", regs(0xFFFF, 0, 0, 0)).error().kind(),
            EngineError::Kind::UnportedCallee);
}

// 65,500 + 100 is 65,600, and taking off 65,536 leaves 64, which passes the cap unchanged. Capping
// the full sum first would give the type's full hit points instead.
TEST(Recruit, HitPointsWrapBeforeTheyAreCappedLegacyBehaviour) {
  // The sum is taken modulo 0x10000 first: a unit near 65,535 comes out low.
  MemoriaJogo m = world();
  put_unit(m, kUnit, 1, 0, cell(10, 10));
  sw(m, unit(kUnit) + ov_core::unit::kHitPoints.offset, 65500);
  ASSERT_TRUE(recruit::heal(m, kUnit, 100));
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHitPoints.offset), 64);
}

// In these rows the level is the level byte divided by 0x20, so 0x20 is level 1 and 0xA0 is level
// 5. The entry at the head of the owner's queue is used up, its byte is stored whole in the unit,
// and the level and the unit's type together choose which bonus is written.
TEST(Recruit, TheOwnersNextExperiencedRecruitOfTheType) {
  struct Case {
    const char* what;
    u8 type;
    u8 level_byte;
    u32 offset;  // the bonus written, 0 none
    u8 bonus;
  };
  const Case cases[] = {
      {"level 1 of a fighting type sharpens its attack", 0, 0x20, kAttack, 1},
      {"level 1 of a worker: it eats less often", 5, 0x20, kHungerBonus, 5},
      {"level 2: defence", 5, 0x40, kDefence, 1},
      {"level 3: sight", 5, 0x60, ov_core::unit::kSightBonus.offset, 1},
      {"level 4 of a worker: twice the hundredth", 5, 0x80, kHungerBonus, 10},
      {"level 4 of a fighting type", 0, 0x80, kHungerBonus, 5},
      {"level 5: no bonus", 5, 0xA0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    put_unit(m, kUnit, 2, c.type, cell(10, 10));
    for (u32 i = 0; i < 5; ++i) {
      sb(m, queue(2) + 2 * i, c.type);
      // The entries share one type, so the level bytes are made to differ by one. That shows the
      // order: after the call the head must hold level_byte + 1, which was the second entry.
      sb(m, queue(2) + 2 * i + 1, c.level_byte + i);
    }
    // For owner 2 a used entry answers 10, not the 10 × owner of an empty queue. For owner 1 the
    // two answers are equal and cannot be told apart.
    EXPECT_EQ(*recruit::experience(m, kUnit), 10u);
    EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kExperience.offset), c.level_byte);
    // Offset 0 marks the row without a bonus; there only the stored level byte and the queue are
    // checked.
    if (c.offset != 0) {
      EXPECT_EQ(b(m, unit(kUnit) + c.offset), c.bonus);
    }
    // The queue moved up; its fifth entry is empty.
    EXPECT_EQ(b(m, queue(2) + 1), c.level_byte + 1);
    // An emptied entry has type 255 rather than 0, because 0 is a real unit type and would match a
    // unit.
    EXPECT_EQ(b(m, queue(2) + 8), 255);
    EXPECT_EQ(b(m, queue(2) + 9), 0);
  }
}

// The head entry is for type 7 and the unit is of type 0, so the entry stays in the queue and the
// unit's experience stays 0. The answer is again 10 × owner.
TEST(Recruit, AQueueHeadForAnotherTypeIsNotConsumed) {
  MemoriaJogo m = world();
  put_unit(m, kUnit, 1, 0, cell(10, 10));
  sb(m, queue(1), 7);
  sb(m, queue(1) + 1, 0x40);
  EXPECT_EQ(*recruit::experience(m, kUnit), 10u);
  EXPECT_EQ(b(m, queue(1)), 7);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kExperience.offset), 0);
  // Owner 4 is refused with an error; a queue for it would begin 40 bytes past the base.
  sb(m, unit(kUnit) + ov_core::unit::kOwner.offset, 4);
  EXPECT_EQ(recruit::experience(m, kUnit).error(), EngineError::unported_callee("EnginSetExperimente owner", 0x44FE42));
}

TEST(Recruit, AUnitPlacedOutsideAStructureSeesAroundIt) {
  MemoriaJogo m = world();
  // The unit starts in state 14, like the lodged units of the later tests, and gets a target
  // structure below. If place left either value behind, the checks would show it.
  put_unit(m, kUnit, 1, 0, cell(1, 1), 14);
  sw(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset, 9);
  const u16 at = cell(30, 30);
  const recruit::Words words = *recruit::place(m, kUnit, at);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kState.offset), 7);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kCell.offset), at);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), at);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kTargetStructure.offset), 0xFFFF);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPlaced.offset), 1);
  // Sight 3: discovered to 3 + 2 + 1 cells, one sight count within 3.
  EXPECT_EQ(b(m, 0x2500000 + 0x10000 * 1 + cell(30, 36)) & 0x1F, 0);
  // The sight counts take 0x10000 bytes per player, one byte for each cell, so the 1 selects the
  // owner's part. A cell 3 away is counted and one 4 away is not, although discovery reaches 6.
  EXPECT_EQ(b(m, 0x2700000 + 0x10000 * 1 + cell(30, 33)), 1);
  EXPECT_EQ(b(m, 0x2700000 + 0x10000 * 1 + cell(30, 34)), 0);
  // The local player (0) does not see the cell: its map word comes back whole.
  EXPECT_EQ(words.second, 0x2600000u);
}

// Each row spoils one thing and must give the same error, so the error alone does not tell a
// caller which condition failed. Coordinate 64 lies outside the map on either axis.
TEST(Recruit, PlacementsOutsideTheKnownGameAreRefused) {
  struct Case {
    const char* what;
    u32 address;
    u32 value;
    u16 at;
  };
  const Case cases[] = {
      {"a minimap of another size", mm::kMinimapWidth, 64, cell(5, 5)},
      {"a cell past the map's width", 0, 0, cell(64, 5)},
      {"a cell past the map's height", 0, 0, cell(5, 64)},
      {"a local player above 3", mm::kLocalPlayer, 4, cell(5, 5)},
      {"an owner of nobody's kind", unit(kUnit) + ov_core::unit::kOwner.offset, 5, cell(5, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    put_unit(m, kUnit, 1, 0, cell(1, 1));
    // Address 0 marks the rows in which only the cell is wrong and nothing is written to the
    // image.
    if (c.address != 0) sb(m, c.address, c.value);
    EXPECT_EQ(recruit::place(m, kUnit, c.at).error(),
              EngineError::unported_callee("SetSortEngin recruitment domain", 0x445FBC));
  }
  MemoriaJogo far = world();
  put_unit(far, kUnit, 1, 0, cell(1, 1));
  // The sum is 12. The cell, the owner and the minimap are in order here, so this refusal comes
  // with a text and address of its own.
  sb(far, unit(kUnit) + ov_core::unit::kSightBonus.offset, 9);  // 3 + 9
  EXPECT_EQ(recruit::place(far, kUnit, cell(5, 5)).error(),
            EngineError::unported_callee("SetSortEngin vision sum outside validated domain", 0x446146));
}

// The answer is a percentage: the progress divided by the time the work takes, a full run being
// 100 × that time. So 650 / 10 is 65, 5,000 / 100 is 50 and 500 / 20 is 25. The structure's type
// chooses the divisor, and for type 18 the repair flag does so too.
TEST(Recruit, HowFarAProductionHasCome) {
  struct Case {
    const char* what;
    u8 structure_type;
    u8 repair_flag;
    u32 k;
    u32 progress;
    u32 answer;
  };
  const Case cases[] = {
      {"a recruitment: time 10", 2, 0, 0, 650, 65},
      {"a plant recruiting", 18, 0, 16, 1000, 100},
      {"a plant mending: 100 hit points", 18, 1, 0, 5000, 50},
      {"a workshop mending", 14, 0, 0, 9900, 99},
      {"a learning structure: spell time 20", 6, 0, 2, 500, 25},
      {"a structure that makes nothing", 3, 0, 0, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    put_structure(m, kPlace, 0, c.structure_type, cell(20, 20));
    sb(m, structure(kPlace) + ov_core::structure::kRepairFlag.offset, c.repair_flag);
    sd(m, structure(kPlace) + ov_core::structure::kOrderProgress.offset, c.progress);
    put_unit(m, kUnit, 0, 12, cell(1, 1));
    sw(m, structure(kPlace) + ov_core::structure::kAtDoor.offset, kUnit);
    // Spell records are 46 bytes long and hold the time 4 bytes in. Index 2 is the k of the
    // learning row.
    sw(m, mm::kSpellTypes + 46 * 2 + 4, 20);
    EXPECT_EQ(*recruit::status(m, kPlace, c.k), c.answer);
  }
  MemoriaJogo m = world();
  // 0xFFFF names no structure and answers 0, just like a structure that makes nothing.
  EXPECT_EQ(*recruit::status(m, 0xFFFF, 0), 0u);
  put_structure(m, kPlace, 0, 2, cell(20, 20));
  // The recruit time is the divisor, so a time of 0 has to be refused before the division.
  sw(m, mm::unit_type_record(4) + ov_core::unit_type::kRecruitTime.offset, 0);
  EXPECT_EQ(recruit::status(m, kPlace, 4).error(),
            EngineError::unported_callee("CalculStatusRecrute division", 0x423F9D));
}

// An order is due once its progress reaches 100 times the recruit time. At 999 of 1,000 sortie
// leaves everything for a later call; at 1,000 it goes on and needs a colonist in the structure's
// bag.
TEST(Recruit, ARecruitmentWaitsForItsTimeAndNeedsAColonist) {
  MemoriaJogo m = world();
  put_structure(m, kPlace, 0, 2, cell(20, 20));
  sb(m, structure(kPlace) + ov_core::structure::kOrderType.offset, 0);
  sd(m, structure(kPlace) + ov_core::structure::kOrderProgress.offset, 999);  // time 10: 1,000 needed
  // Success says only that nothing went wrong, not that a recruit came out.
  ASSERT_TRUE(recruit::sortie(m, kPlace, 4));
  EXPECT_EQ(d(m, structure(kPlace) + ov_core::structure::kOrderProgress.offset), 999u);
  // Its time has come but nobody is inside to become the recruit.
  sd(m, structure(kPlace) + ov_core::structure::kOrderProgress.offset, 1000);
  EXPECT_EQ(recruit::sortie(m, kPlace, 4).error(),
            EngineError::unported_callee("SortieTroupe without a colonist", 0x420E4C));
  // No recruitment under way (order type 255).
  sb(m, structure(kPlace) + ov_core::structure::kOrderType.offset, 255);
  EXPECT_EQ(recruit::sortie(m, kPlace, 4).error().kind(), EngineError::Kind::UnportedCallee);
}

// retire_colonist answers with the unit it let out, or with 0xFFFF when nobody leaves. Each row
// gives one reason to stay: status 4, door frame 3 or door direction 1. The colonist must still be
// in the structure's bag afterwards.
TEST(Recruit, TheLastColonistStaysWhileItsStructureWorksOrItsDoorMoves) {
  struct Case {
    const char* what;
    u8 type;
    u8 status;
    u8 door_frame;
    u8 door_direction;
  };
  const Case cases[] = {
      {"a type-5 structure producing", 5, 4, 0, 0},
      {"a hangar with its door open", 8, 5, 3, 0},
      {"a workshop with its door opening", 14, 5, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    put_structure(m, kPlace, 2, c.type, cell(20, 20), c.status);
    sb(m, structure(kPlace) + ov_core::structure::kDoorFrame.offset, c.door_frame);
    sb(m, structure(kPlace) + ov_core::structure::kDoorDirection.offset, c.door_direction);
    put_unit(m, kUnit, 2, 9, cell(21, 21), 14);
    hold(m, structure_bag(kPlace), kUnit, 1);
    EXPECT_EQ(*recruit::retire_colonist(m, kPlace), 0xFFFF);
    EXPECT_EQ(held(m, structure_bag(kPlace)), std::vector<u16>{kUnit});
    // The flag is one byte per player, and among these rows only the workshop, type 14, raises it.
    EXPECT_EQ(b(m, mm::kCannotPay + 2), c.type == 14 ? 1 : 0);
  }
  MemoriaJogo tower = world();
  put_structure(tower, kPlace, 2, 12, cell(20, 20));
  // Nobody was put inside this one, and the answer is 0xFFFF as well, so that value does not tell
  // a caller whether a colonist is still in there.
  EXPECT_EQ(*recruit::retire_colonist(tower, kPlace), 0xFFFF);
}

// What counts as nothing differs by field: 0xFFFF for the deliveries and the order's unit, 255 for
// the order type, 0 for the parameter, the claim and the progress.
TEST(Recruit, AFinishedOrderIsCleared) {
  for (const u8 type : {u8{2}, u8{20}}) {
    SCOPED_TRACE(type);
    MemoriaJogo m = world();
    put_structure(m, kPlace, 0, type, cell(20, 20), 4);
    sb(m, structure(kPlace) + ov_core::structure::kClaim.offset, 1);
    sw(m, structure(kPlace) + ov_core::structure::kFlightDx.offset, 7);
    sw(m, structure(kPlace) + ov_core::structure::kOrderParameter.offset, cell(9, 9));
    sd(m, structure(kPlace) + ov_core::structure::kOrderProgress.offset, 1234);
    // reset takes the address of the structure's record, while the other calls here take its
    // index.
    ASSERT_TRUE(recruit::reset(m, structure(kPlace)));
    EXPECT_EQ(w(m, structure(kPlace) + ov_core::structure::kDeliveries.offset), 0xFFFF);
    EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kOrderType.offset), 255);
    EXPECT_EQ(w(m, structure(kPlace) + ov_core::structure::kOrderParameter.offset), 0);
    EXPECT_EQ(w(m, structure(kPlace) + ov_core::structure::kOrderUnit.offset), 0xFFFF);
    // Type 20 keeps its kFlightDx through the reset; type 2 has it cleared.
    EXPECT_EQ(w(m, structure(kPlace) + ov_core::structure::kFlightDx.offset), type == 20 ? 7 : 0);
    EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kClaim.offset), 0);
    EXPECT_EQ(d(m, structure(kPlace) + ov_core::structure::kOrderProgress.offset), 0u);
    EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kStatus.offset), 5);
  }
  MemoriaJogo ruin = world();
  put_structure(ruin, kPlace, 0, 2, cell(20, 20), 3);
  ASSERT_TRUE(recruit::reset(ruin, structure(kPlace)));
  // Status 4 goes back to 5, but 3 is left as it is, so a reset does not bring a ruin back into
  // use.
  EXPECT_EQ(b(ruin, structure(kPlace) + ov_core::structure::kStatus.offset), 3);
}

}  // namespace

namespace {

constexpr u16 kOther = 6;  // another structure of the same player

// Player 1's type-1 structure at (20, 20), selected, with its stocks.
MemoriaJogo recruiting(u8 structure_type = 1) {
  MemoriaJogo m = world();
  put_structure(m, kPlace, 1, structure_type, cell(20, 20));
  // init is not told which structure to use: it takes the player's selected one from this table of
  // one 16-bit word per player.
  sw(m, mm::kSelectedStructures + 2 * 1, kPlace);
  for (const u32 r : {0u, 1u, 2u}) sw(m, stock(1, r, 1), 10);
  return m;
}

// The call asks for unit type 4 on behalf of player 1. Payment and the opening of the order belong
// to the same call, so the stocks and the structure's fields are checked together.
TEST(Recruit, AStructureStartsRecruitingWhenThePlayerCanPay) {
  MemoriaJogo m = recruiting();
  ASSERT_TRUE(*recruit::init(m, 4, 1));
  // Costs 2, 3 and 4 paid in resources 1, 0 and 2.
  EXPECT_EQ(w(m, stock(1, 1, 1)), 8);
  EXPECT_EQ(w(m, stock(1, 0, 1)), 7);
  EXPECT_EQ(w(m, stock(1, 2, 1)), 6);
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kClaim.offset), 1);
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kStatus.offset), 4);
  // Progress starts at 1, so a started order differs from a refused one, which leaves 0 here.
  EXPECT_EQ(d(m, structure(kPlace) + ov_core::structure::kOrderProgress.offset), 1u);
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kOrderType.offset), 4);
  // This is the cell the recruit will walk to: sortie copies it into the unit's destination.
  EXPECT_NE(w(m, structure(kPlace) + ov_core::structure::kOrderParameter.offset), 0);
}

// These refusals answer false, which is not an error, and they must come before any payment. With
// 3 ore for a cost of 4, resource 1 must still hold its 10 although its own share could have been
// paid.
TEST(Recruit, NothingStartsAndNothingIsPaidWhenARecruitmentCannotRun) {
  struct Case {
    const char* what;
    u8 structure_type;
    u8 claim;
    u16 ore;  // resource 2's second counter
  };
  const Case cases[] = {
      {"ore short by one", 1, 0, 3},
      {"a structure already recruiting", 1, 1, 10},
      {"a structure that does not recruit", 3, 0, 10},
      {"another that does not", 6, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = recruiting(c.structure_type);
    sb(m, structure(kPlace) + ov_core::structure::kClaim.offset, c.claim);
    sw(m, stock(1, 2, 1), c.ore);
    EXPECT_FALSE(*recruit::init(m, 4, 1));
    EXPECT_EQ(w(m, stock(1, 1, 1)), 10);
    EXPECT_EQ(w(m, stock(1, 2, 1)), c.ore);
    EXPECT_EQ(d(m, structure(kPlace) + ov_core::structure::kOrderProgress.offset), 0u);
  }
  // A player with no structure selected has nowhere to recruit.
  MemoriaJogo none = recruiting();
  sw(none, mm::kSelectedStructures + 2 * 1, 0xFFFF);
  // Having no structure selected is an error, unlike the rows above, so a caller has two kinds of
  // failure to handle.
  EXPECT_EQ(recruit::init(none, 4, 1).error().kind(), EngineError::Kind::UnportedCallee);
}

TEST(Recruit, TheRecruitLeavesWithItsLoadInTheStockAndItsStructureGoesToNobody) {
  MemoriaJogo m = recruiting();
  // The recruit's voice is for the local player, so its owner is made the local player here.
  sb(m, mm::kLocalPlayer, 1);
  caves(m, 1, 1, 100);
  // The recruit's type comes from this field and not from the 4 passed to sortie: the colonist of
  // type 9 ends up as type 0.
  sb(m, structure(kPlace) + ov_core::structure::kOrderType.offset, 0);
  // Exactly the amount at which the order falls due.
  sd(m, structure(kPlace) + ov_core::structure::kOrderProgress.offset, 100 * kRecruitTime);
  sb(m, structure(kPlace) + ov_core::structure::kClaim.offset, 1);
  sw(m, structure(kPlace) + ov_core::structure::kOrderParameter.offset, cell(30, 30));
  put_unit(m, kUnit, 1, 9, cell(21, 21), 14);
  sw(m, unit(kUnit) + ov_core::unit::kHitPoints.offset, 20);
  // The last argument is the kind of entry: 2 for a resource carried, 1 for a unit lodged in a
  // structure. The two ore entries credit 2 each, from 10 to 14, and the food entry takes its
  // stock from 10 to 11.
  hold(m, unit_bag(kUnit), 2, 2);
  hold(m, unit_bag(kUnit), 1, 2);
  hold(m, unit_bag(kUnit), 2, 2);
  hold(m, structure_bag(kPlace), kUnit, 1);
  // The city of the structure's owner is told last.
  const auto left = recruit::sortie(m, kPlace, 4);
  // The text after << is built only when the assertion fails, so error() is not called on a good
  // result.
  ASSERT_TRUE(left.has_value()) << left.error().display();
  // Each ore entry credits 2, the food entry 1.
  EXPECT_EQ(w(m, stock(1, 2, 1)), 14);
  EXPECT_EQ(w(m, stock(1, 1, 1)), 11);
  // The recruit: of the ordered type, healed, on its way to the exit cell.
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kType.offset), 0);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHitPoints.offset), kFullHitPoints);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kState.offset), 2);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), cell(30, 30));
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPlaced.offset), 1);
  EXPECT_TRUE(held(m, structure_bag(kPlace)).empty());
  // Its voice for the local player.
  ASSERT_FALSE(sounds(m).empty());
  EXPECT_EQ(sounds(m).back()[3], 0x600u);
  // The structure: its order ended, left to nobody, no longer selected.
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kOrderType.offset), 255);
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kClaim.offset), 0);
  // Owner 200 stands for nobody. The recruit was the only unit inside, so the structure is given
  // up along with its place in the player's selection.
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kOwner.offset), 200);
  EXPECT_EQ(w(m, mm::kSelectedStructures + 2 * 1), 0xFFFF);
}

// No order has been started and no door set moving, so nothing keeps the colonist in. He is fed,
// put on the map and sent to the exit cell.
TEST(Recruit, ALodgedColonistIsLetOutAndTheEmptyStructureGoesToNobody) {
  MemoriaJogo m = recruiting();
  put_unit(m, kUnit, 1, 9, cell(21, 21), 14);
  sw(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset, 40);
  sw(m, unit(kUnit) + ov_core::unit::kFoodRefill.offset, 77);
  hold(m, structure_bag(kPlace), kUnit, 1);
  // The expected exit is worked out before the call, from the same state of the game that
  // retire_colonist starts from.
  const u16 exit = *ov_core::structure_exits::exit_cell(m, kPlace);
  const auto out = recruit::retire_colonist(m, kPlace);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ(*out, kUnit);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kFood.offset), 77);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kHungerCounter.offset), 0);
  EXPECT_EQ(b(m, unit(kUnit) + ov_core::unit::kPlaced.offset), 1);
  EXPECT_EQ(w(m, unit(kUnit) + ov_core::unit::kDestination.offset), exit);
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kOwner.offset), 200);
  EXPECT_EQ(w(m, mm::kSelectedStructures + 2 * 1), 0xFFFF);
}

// Types 9 and 0 leave one after the other and type 12 stays. The answer is the last unit let out,
// 8, and not the first or a count.
TEST(Recruit, AHospitalLetsEveryoneOutWhileAFighterRemains) {
  MemoriaJogo m = recruiting(19);
  put_unit(m, 7, 1, 9, cell(21, 21), 14);
  put_unit(m, 8, 1, 0, cell(21, 21), 14);
  put_unit(m, 9, 1, 12, cell(21, 21), 14);
  sw(m, unit(8) + ov_core::unit::kFoodRefill.offset, 12);
  for (const u16 u : {u16{7}, u16{8}, u16{9}}) hold(m, structure_bag(kPlace), u, 1);
  // Colonists count as fighters; the vehicle after the last of them stays.
  EXPECT_EQ(*recruit::retire_colonist(m, kPlace), 8);
  EXPECT_EQ(held(m, structure_bag(kPlace)), std::vector<u16>{9});
  EXPECT_EQ(b(m, unit(7) + ov_core::unit::kPlaced.offset), 1);
  EXPECT_EQ(w(m, unit(8) + ov_core::unit::kFood.offset), 12);
  EXPECT_EQ(b(m, unit(8) + ov_core::unit::kState.offset), 2);
  // No colonist left: the hospital goes to nobody.
  EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kOwner.offset), 200);
}

// The structure given up is not the selected one: player 1 has kOther selected. With full set the
// selection is cleared all the same, so a caller who wants to keep it has to pass false.
TEST(Recruit, AbandoningKeepsOrClearsTheOwnersSelection) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full);
    MemoriaJogo m = recruiting();
    put_structure(m, kOther, 1, 1, cell(40, 20));
    sw(m, mm::kSelectedStructures + 2 * 1, kOther);
    ASSERT_TRUE(recruit::abandon(m, kPlace, full));
    EXPECT_EQ(b(m, structure(kPlace) + ov_core::structure::kOwner.offset), 200);
    EXPECT_EQ(w(m, mm::kSelectedStructures + 2 * 1), full ? 0xFFFF : kOther);
  }
}

}  // namespace

}  // namespace recruitment_test
