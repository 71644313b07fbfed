#include "structures/support_structures.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/production.hpp"
#include "support/entry_fixture.hpp"

namespace support_structures_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace bs = ov_core::support_structures;
using ov_core::EngineError;
using ov_core::i16;

constexpr u16 kS = 9;      // the structure under test
constexpr u16 kCrew = 40;  // first colonist index
constexpr u16 kCar = 5;    // the vehicle under repair
constexpr u32 kSites = 0x494000;

MemoriaJogo image() {
  MemoriaJogo m = world();
  if (auto r = m.declare(kSites, ov_core::Bytes(0x1000, 0)); !r) std::abort();
  return m;
}

void put_f64(MemoriaJogo& m, u32 address, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  sd(m, address, static_cast<u32>(bits));
  sd(m, address + 4, static_cast<u32>(bits >> 32));
}

void staffed(MemoriaJogo& m, u8 type, u32 staff, u8 owner = 1) {
  put_structure(m, kS, owner, type, cell(10, 10));
  for (u32 k = 0; k < staff; ++k) {
    put_unit(m, static_cast<u16>(kCrew + k), owner, 9, cell(11, 11), 14);
    hold(m, structure_bag(kS), static_cast<u16>(kCrew + k), 1);
  }
}

// The bonus byte of `kind` 9 (mana period) or 12 (charge cap) of the player's casters.
void caster_bonus(MemoriaJogo& m, u32 player, u32 kind, u8 v) {
  sb(m, mm::kBonusTable + 468 * player + 18 * 4 + (kind == 9 ? 14 : 16), v);
}

// --- Doors ---------------------------------------------------------------------------------

TEST(Door, MovesOneFrameTowardItsDirection) {
  struct Case {
    const char* what;
    u8 type;
    u32 half_rate;
    u8 frame, direction, after;
  };
  const Case cases[] = {
      {"opening", 17, 0, 3, 1, 4},
      {"shutting", 17, 0, 3, 0, 2},
      {"open stays open", 17, 0, 7, 1, 7},
      {"shut stays shut", 17, 0, 0, 0, 0},
      {"type 5 waits on odd half-frames", 5, 1, 3, 1, 3},
      {"type 8 waits on odd half-frames", 8, 3, 3, 0, 3},
      {"type 14 waits on odd half-frames", 14, 5, 3, 1, 3},
      {"type 14 moves on even half-frames", 14, 6, 3, 1, 4},
      {"other types move every frame", 18, 1, 3, 1, 4},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    put_structure(m, kS, 1, c.type, cell(10, 10));
    sd(m, mm::kFrameCounter2, c.half_rate);
    sb(m, structure(kS) + ov_core::structure::kDoorFrame.offset, c.frame);
    sb(m, structure(kS) + ov_core::structure::kDoorDirection.offset, c.direction);
    ASSERT_TRUE(bs::animate_door(m, kS)) << c.what;
    EXPECT_EQ(b(m, structure(kS) + ov_core::structure::kDoorFrame.offset), c.after) << c.what;
  }
}

TEST(SupportStep, ServesCrystalsAndWorkshopsOnly) {
  MemoriaJogo m = image();
  staffed(m, 3, 1);
  EXPECT_EQ(bs::next(m, kS).error(), EngineError::unported_callee("Building support type", 0x426910));
  // A staffed type-5 structure is never a workshop.
  MemoriaJogo five = image();
  staffed(five, 5, 1);
  EXPECT_EQ(bs::next(five, kS).error(), EngineError::unported_callee("CalculTroupe ATELIER", 0x4259E6));
  // Unstaffed, it only moves its door.
  MemoriaJogo empty = image();
  staffed(empty, 5, 0);
  sb(empty, structure(kS) + ov_core::structure::kDoorDirection.offset, 1);
  ASSERT_TRUE(bs::next(empty, kS));
  EXPECT_EQ(b(empty, structure(kS) + ov_core::structure::kDoorFrame.offset), 1);
  // A crystal answers 0xFFFF into its order unit.
  MemoriaJogo crystal = image();
  staffed(crystal, 17, 0);
  sw(crystal, structure(kS) + ov_core::structure::kOrderUnit.offset, 12);
  ASSERT_TRUE(bs::next(crystal, kS));
  EXPECT_EQ(w(crystal, structure(kS) + ov_core::structure::kOrderUnit.offset), 0xFFFF);
}

// --- Mana ----------------------------------------------------------------------------------

TEST(Mana, PeriodFromTheCastersBonus) {
  struct Case {
    u32 bonus;
    u32 period;
  };
  for (const Case c : {Case{0, 60}, Case{1, 600}, Case{7, 85}, Case{255, 2}, Case{600, 1}}) {
    EXPECT_EQ(*bs::mana_period(c.bonus), c.period) << c.bonus;
  }
  // A bonus that leaves no period is refused, not divided by.
  for (const u32 bonus : {601u, 100000u}) {
    EXPECT_EQ(bs::mana_period(bonus).error(),
              EngineError::unported_callee("Crystal mana period division", bs::site::kSupportStep));
  }
}

TEST(Mana, CastersWithinFourCellsOfTheOriginGainOnTheirPeriod) {
  MemoriaJogo m = image();
  put_structure(m, kS, 1, 17, cell(20, 20));
  struct Caster {
    u16 u;
    u8 type, state;
    u16 at;
    u8 charge_after;
  };
  const Caster casters[] = {
      {1, 4, 7, cell(24, 20), 4},  // 16: gains
      {2, 4, 7, cell(24, 21), 3},  // 17: too far
      {3, 4, 7, cell(16, 20), 4},  // 16 to the west
      {4, 4, 4, cell(20, 20), 3},  // dying
      {5, 6, 7, cell(20, 20), 3},  // not a caster
      {6, 4, 2, cell(17, 17), 3},  // 3² + 3² = 18: too far
  };
  for (const Caster& c : casters) {
    put_unit(m, c.u, 0, c.type, c.at, c.state);
    sb(m, unit(c.u) + ov_core::unit::kCharge.offset, 3);
  }
  sd(m, mm::kFrameCounter, 120);
  ASSERT_TRUE(bs::crystal_mana(m, kS));
  for (const Caster& c : casters) {
    EXPECT_EQ(b(m, unit(c.u) + ov_core::unit::kCharge.offset), c.charge_after) << c.u;
  }
  // Off the 60-frame period nothing is given.
  sd(m, mm::kFrameCounter, 121);
  ASSERT_TRUE(bs::crystal_mana(m, kS));
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kCharge.offset), 4);
}

TEST(Mana, ChargeStopsAtTenPlusTheChargeBonus) {
  MemoriaJogo m = image();
  put_unit(m, 1, 2, 4, cell(5, 5));
  caster_bonus(m, 2, 12, 3);
  struct Case {
    u8 before, amount, after;
  };
  // Legacy: the charge wraps at 256 before it is compared with the cap.
  for (const Case c : {Case{0, 1, 1}, Case{12, 1, 13}, Case{13, 1, 13}, Case{12, 5, 13}, Case{255, 1, 0}}) {
    sb(m, unit(1) + ov_core::unit::kCharge.offset, c.before);
    ASSERT_TRUE(bs::add_mana(m, 1, c.amount));
    EXPECT_EQ(b(m, unit(1) + ov_core::unit::kCharge.offset), c.after) << int{c.before} << "+" << int{c.amount};
  }
}

TEST(Mana, TheManaBonusShortensThePeriod) {
  MemoriaJogo m = image();
  put_structure(m, kS, 1, 17, cell(20, 20));
  put_unit(m, 1, 2, 4, cell(21, 21));
  caster_bonus(m, 2, 9, 200);  // period 3
  u32 gifts = 0;
  for (u32 frame = 1; frame <= 30; ++frame) {
    sd(m, mm::kFrameCounter, frame);
    sb(m, unit(1) + ov_core::unit::kCharge.offset, 0);
    ASSERT_TRUE(bs::crystal_mana(m, kS));
    gifts += b(m, unit(1) + ov_core::unit::kCharge.offset);
  }
  EXPECT_EQ(gifts, 10u);
}

TEST(Mana, EveryCasterNearEveryCrystalInOnePassEach) {
  // Two crystals side by side and a caster in every unit slot: each crystal
  // looks at each slot once, so a caster near both gains twice per period.
  MemoriaJogo m = image();
  put_structure(m, kS, 1, 17, cell(20, 20));
  put_structure(m, kS + 1, 1, 17, cell(22, 20));
  for (u16 u = 0; u < mm::kUnitSlots; ++u) put_unit(m, u, 0, 4, cell(21 + (u % 2u) * 30u, 20));
  sd(m, mm::kFrameCounter, 60);
  for (const u16 s : {kS, static_cast<u16>(kS + 1)}) ASSERT_TRUE(bs::next(m, s));
  EXPECT_EQ(b(m, unit(0) + ov_core::unit::kCharge.offset), 2);
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kCharge.offset), 0);
  EXPECT_EQ(b(m, unit(798) + ov_core::unit::kCharge.offset), 2);
}

// --- Repairs -------------------------------------------------------------------------------

// A workshop (type 14) of player 1 with `staff` colonists that has taken in a
// vehicle of `type`, its repair progress at `health` × 100.
void taken_in(MemoriaJogo& m, u8 type, u16 health, u32 staff = 2) {
  staffed(m, 14, staff);
  put_unit(m, kCar, 1, type, cell(11, 12), 14);
  sw(m, unit(kCar) + ov_core::unit::kHitPoints.offset, health);
  const u32 rec = structure(kS);
  sb(m, rec + ov_core::structure::kStatus.offset, 4);
  sb(m, rec + ov_core::structure::kClaim.offset, 1);
  sb(m, rec + ov_core::structure::kOrderType.offset, type);
  sw(m, rec + ov_core::structure::kAtDoor.offset, kCar);
  sd(m, rec + ov_core::structure::kOrderProgress.offset, 100u * health);
  sb(m, rec + ov_core::structure::kDoorDirection.offset, 1);
  sb(m, rec + ov_core::structure::kDoorFrame.offset, 7);
}

TEST(Repair, AVehicleSinksInIsMendedAndComesOut) {
  MemoriaJogo m = image();
  taken_in(m, 11, 40);
  // 2 staff of 5 - 1 places, factor 4: 2 / 4 × 4 = 2.
  sb(m, mm::kStructureCapacity + ov_core::structure_type::kSize * 14, 5);
  put_f64(m, mm::kRepairFactorWorkshop, 4.0);
  sw(m, stock(1, 1, 0), 50);
  sw(m, stock(1, 1, 1), 50);
  const u32 rec = structure(kS);
  u32 frames = 0;
  // Sinks 4 pixels a frame to below -79, then the door shuts.
  while (w(m, rec + ov_core::structure::kOrderPhase.offset) == 0 && frames < 100) {
    sd(m, mm::kFrameCounter, frames);
    ASSERT_TRUE(bs::repair_step(m, kS));
    ++frames;
  }
  EXPECT_EQ(frames, 21u);
  EXPECT_EQ(static_cast<i16>(w(m, rec + ov_core::structure::kFlightDy.offset)), -80);
  EXPECT_EQ(b(m, rec + ov_core::structure::kDoorDirection.offset), 0);
  // Nothing happens inside until the door is shut.
  ASSERT_TRUE(bs::repair_step(m, kS));
  EXPECT_EQ(d(m, rec + ov_core::structure::kOrderProgress.offset), 4000u);
  sb(m, rec + ov_core::structure::kDoorFrame.offset, 0);
  // Every 75th frame one increment of 302; the hit points follow the progress.
  sd(m, mm::kFrameCounter, 74);
  ASSERT_TRUE(bs::repair_step(m, kS));
  EXPECT_EQ(d(m, rec + ov_core::structure::kOrderProgress.offset), 4000u);
  sd(m, mm::kFrameCounter, 75);
  ASSERT_TRUE(bs::repair_step(m, kS));
  EXPECT_EQ(d(m, rec + ov_core::structure::kOrderProgress.offset), 4302u);
  EXPECT_EQ(w(m, unit(kCar) + ov_core::unit::kHitPoints.offset), 43);
  // Type 11 pays as the repair goes: first cost 2, (2 / 2) × 4302 / 10000 = 0: nothing yet.
  EXPECT_EQ(w(m, stock(1, 1, 0)), 50);
  // Mended in full: full health, facing south, door opening, phase 2, two pixels east.
  sd(m, rec + ov_core::structure::kOrderProgress.offset, 10000);
  ASSERT_TRUE(bs::repair_step(m, kS));
  EXPECT_EQ(w(m, unit(kCar) + ov_core::unit::kHitPoints.offset), kFullHitPoints);
  EXPECT_EQ(b(m, unit(kCar) + ov_core::unit::kDirection.offset), 13);
  EXPECT_EQ(b(m, rec + ov_core::structure::kDoorDirection.offset), 1);
  EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 2);
  EXPECT_EQ(w(m, rec + ov_core::structure::kFlightDx.offset), 2);
  // It waits for the open door, then rises 4 pixels a frame to -10 and is placed
  // two right and four down of the origin.
  sb(m, rec + ov_core::structure::kDoorFrame.offset, 7);
  frames = 0;
  while (w(m, rec + ov_core::structure::kOrderPhase.offset) == 2 && frames < 100) {
    ASSERT_TRUE(bs::repair_step(m, kS));
    ++frames;
  }
  EXPECT_EQ(frames, 19u);
  EXPECT_EQ(w(m, unit(kCar) + ov_core::unit::kCell.offset), cell(12, 14));
  EXPECT_NE(b(m, unit(kCar) + ov_core::unit::kState.offset), 14);
  EXPECT_EQ(b(m, rec + ov_core::structure::kClaim.offset), 0);
  EXPECT_EQ(b(m, rec + ov_core::structure::kStatus.offset), 5);
  EXPECT_EQ(w(m, rec + ov_core::structure::kAtDoor.offset), kCar);  // the reset leaves the door's unit
}

TEST(Repair, AnOwnerWhoCannotPayGetsTheVehicleBackUnmended) {
  MemoriaJogo m = image();
  taken_in(m, 11, 40);
  const u32 rec = structure(kS);
  sw(m, rec + ov_core::structure::kOrderPhase.offset, 1);
  sb(m, rec + ov_core::structure::kDoorFrame.offset, 0);
  sb(m, rec + ov_core::structure::kDoorDirection.offset, 0);
  // First cost 400: due (200 × progress) / 10000 grows past the mark at once.
  sw(m, mm::unit_type_record(11) + ov_core::unit_type::kCosts.offset, 400);
  sd(m, mm::kFrameCounter, 150);
  ASSERT_TRUE(bs::repair_step(m, kS));
  EXPECT_EQ(b(m, mm::kCannotPay + 1), 1);
  // The next frame lets it out as it is, and the flag is cleared.
  sd(m, mm::kFrameCounter, 151);
  const u16 health = w(m, unit(kCar) + ov_core::unit::kHitPoints.offset);
  ASSERT_TRUE(bs::repair_step(m, kS));
  EXPECT_EQ(b(m, mm::kCannotPay + 1), 0);
  EXPECT_EQ(w(m, rec + ov_core::structure::kOrderPhase.offset), 2);
  EXPECT_EQ(w(m, unit(kCar) + ov_core::unit::kHitPoints.offset), health);
}

TEST(Repair, ChargesOneFoodPerStepOfTheCost) {
  MemoriaJogo m = image();
  taken_in(m, 11, 40);
  sw(m, mm::unit_type_record(11) + ov_core::unit_type::kCosts.offset, 400);
  sw(m, stock(1, 1, 0), 5);
  sw(m, stock(1, 1, 1), 5);
  // due = (400 / 2) × 4000 / 10000 = 80; the mark is 0: one food, the mark set to 80.
  ASSERT_TRUE(bs::repair_cost(m, structure(kS), kCar));
  EXPECT_EQ(w(m, stock(1, 1, 0)), 4);
  EXPECT_EQ(w(m, mm::kRepairCostMarks + 2), 80);
  ASSERT_TRUE(bs::repair_cost(m, structure(kS), kCar));
  EXPECT_EQ(w(m, stock(1, 1, 0)), 4);
  // A first cost below 2 costs nothing.
  sw(m, mm::kRepairCostMarks + 2, 0);
  sw(m, mm::unit_type_record(11) + ov_core::unit_type::kCosts.offset, 1);
  sd(m, structure(kS) + ov_core::structure::kOrderProgress.offset, 1000000);
  ASSERT_TRUE(bs::repair_cost(m, structure(kS), kCar));
  EXPECT_EQ(w(m, stock(1, 1, 0)), 4);
}

TEST(Repair, ZeroPlacesMakeEachIncrementExactly300) {
  MemoriaJogo m = image();
  taken_in(m, 12, 40, 3);
  put_f64(m, mm::kRepairFactorWorkshop, 1000.0);
  sb(m, mm::kStructureCapacity + ov_core::structure_type::kSize * 14, 1);  // minus one for a workshop: 0
  ASSERT_TRUE(bs::repair_tick(m, kS, structure(kS), kCar));
  EXPECT_EQ(d(m, structure(kS) + ov_core::structure::kOrderProgress.offset), 4300u);
}

TEST(Repair, BombsAreRefilledUpToFive) {
  struct Case {
    u8 before, after;
  };
  MemoriaJogo m = image();
  put_unit(m, 1, 1, 14, cell(3, 3));
  // Legacy: 255 wraps to 0 before the cap.
  for (const Case c : {Case{0, 1}, Case{4, 5}, Case{5, 5}, Case{9, 5}, Case{255, 0}}) {
    sb(m, unit(1) + ov_core::unit::kCharge.offset, c.before);
    ASSERT_TRUE(bs::recharge_bomb(m, unit(1)));
    EXPECT_EQ(b(m, unit(1) + ov_core::unit::kCharge.offset), c.after) << int{c.before};
  }
}

TEST(Repair, AVehicleThatIsNotThereIsRefused) {
  MemoriaJogo m = image();
  taken_in(m, 12, 40);
  sw(m, structure(kS) + ov_core::structure::kAtDoor.offset, 0xFFFF);
  EXPECT_EQ(bs::repair_step(m, kS).error(),
            EngineError::unported_callee("Support step unit index", bs::site::kSupportStep));
  // Orders for other unit types are not repairs.
  sb(m, structure(kS) + ov_core::structure::kOrderType.offset, 9);
  const MemoriaJogo before = m;
  ASSERT_TRUE(bs::repair_step(m, kS));
  EXPECT_EQ(m, before);
}

// --- Airship ports -------------------------------------------------------------------------

u32 offer_bag(u32 p) { return mm::kTechnologyBags + 2288 * p + 104 * 18; }
void airships(MemoriaJogo& m, u32 p, u8 ports, u16 ships) {
  sb(m, mm::kType18Counts + p, ports);
  sw(m, mm::kUnitsPerPlayerType + 2 * (26 * p + 16), ships);
}

TEST(AirshipPort, RefusesOtherTypesAndRestsWithoutStaff) {
  MemoriaJogo m = image();
  staffed(m, 17, 1);
  EXPECT_EQ(bs::airship_port_step(m, kS).error(), EngineError::unported_callee("Type18 building dispatch", 0x427EEC));
  MemoriaJogo idle = image();
  staffed(idle, 18, 0);
  const MemoriaJogo before = idle;
  ASSERT_TRUE(bs::airship_port_step(idle, kS));
  EXPECT_EQ(idle, before);
}

TEST(AirshipPort, OffersAnAirshipWhileThePlayerHasFewerThanItsPorts) {
  struct Case {
    const char* what;
    u8 ports;
    u16 ships;
    u16 count_after;
  };
  const Case cases[] = {
      {"below the limit: offered", 2, 1, 1},
      {"at the limit: withdrawn", 2, 2, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    staffed(m, 18, 1, 3);
    airships(m, 3, c.ports, c.ships);
    sw(m, offer_bag(3) + ov_core::bag::kCapacity.offset, 6);
    hold(m, offer_bag(3), 2, 6);
    ASSERT_TRUE(bs::airship_port_step(m, kS)) << c.what;
    EXPECT_EQ(w(m, offer_bag(3) + ov_core::bag::kCapacity.offset), 1) << c.what;
    EXPECT_EQ(w(m, offer_bag(3) + ov_core::bag::kCount.offset), c.count_after) << c.what;
    if (c.count_after == 1) {
      EXPECT_EQ(w(m, offer_bag(3) + ov_core::bag::kValues.offset), 16) << c.what;
      EXPECT_EQ(b(m, offer_bag(3) + ov_core::bag::kCodes.offset), 6) << c.what;
    }
    // Once offered it is left alone.
    const MemoriaJogo before = m;
    ASSERT_TRUE(bs::airship_port_step(m, kS));
    if (c.count_after == 1) {
      EXPECT_EQ(m, before) << c.what;
    }
  }
}

TEST(AirshipPort, AFinishedOrderBringsAnAirshipInFromTheTopRow) {
  MemoriaJogo m = image();
  staffed(m, 18, 1, 2);
  airships(m, 2, 1, 0);
  hold(m, offer_bag(2), 16, 6);
  sb(m, structure(kS) + ov_core::structure::kOrderType.offset, 16);
  sb(m, structure(kS) + ov_core::structure::kClaim.offset, 1);
  sd(m, structure(kS) + ov_core::structure::kOrderProgress.offset, 1000);
  sd(m, mm::kRandomSeed, 2);
  ASSERT_TRUE(bs::airship_arrival(m, kS));
  // The first free slot: 0 (the colonists are at 40 and on).
  EXPECT_EQ(b(m, unit(0) + ov_core::unit::kType.offset), 16);
  EXPECT_EQ(b(m, unit(0) + ov_core::unit::kOwner.offset), 2);
  EXPECT_LT(w(m, unit(0) + ov_core::unit::kCell.offset), 64);             // the top row
  EXPECT_EQ(w(m, unit(0) + ov_core::unit::kTargetStructure.offset), kS);  // making for the port
  // The order is cleared, and with its one port the player's offer is withdrawn.
  EXPECT_EQ(b(m, structure(kS) + ov_core::structure::kClaim.offset), 0);
  EXPECT_EQ(d(m, structure(kS) + ov_core::structure::kOrderProgress.offset), 0u);
  EXPECT_EQ(b(m, structure(kS) + ov_core::structure::kOrderType.offset), 255);
  EXPECT_EQ(w(m, offer_bag(2) + ov_core::bag::kCount.offset), 0);
  EXPECT_EQ(w(m, offer_bag(2) + ov_core::bag::kCapacity.offset), 1);
}

TEST(AirshipPort, NoMapWidthOrNoFreeUnitSlotIsRefused) {
  MemoriaJogo m = image();
  staffed(m, 18, 1, 2);
  sw(m, mm::kMapWidth, 0);
  EXPECT_EQ(bs::airship_arrival(m, kS).error(),
            EngineError::unported_callee("CalculTroupe type18 map width division", 0x4261E1));
  MemoriaJogo full = image();
  staffed(full, 18, 0, 2);
  for (u16 u = 0; u < mm::kUnitSlots; ++u) put_unit(full, u, 0, 1, cell(1, 1));
  EXPECT_EQ(bs::airship_arrival(full, kS).error(),
            EngineError::unported_callee("CalculTroupe type18 with no free unit slot", 0x4261E1));
}

TEST(AirshipPort, OwnersWithoutPlayerTablesAreRefused) {
  MemoriaJogo m = image();
  staffed(m, 18, 1, 200);
  EXPECT_EQ(bs::airship_port_step(m, kS).error(),
            EngineError::unported_callee("Support step owner above 3", bs::site::kSupportStep));
}

}  // namespace

}  // namespace support_structures_test
