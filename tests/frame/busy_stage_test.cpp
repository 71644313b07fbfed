// The synthetic CD's MONDE05.ETA, the busiest game the engine runs today: it
// loads full (800 units, three computer players' towns among them, 1,000
// structures of every type), takes its projectiles in flight, steps alike in every execution mode while its
// walkers and projectiles move, and its fighters fight and its shots hit.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "combat/projectiles.hpp"
#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/projectile_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_busy.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "units/unit_step.hpp"
#include "world/world.hpp"

namespace busy_stage_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace fc = ov_core::projectiles;

constexpr u32 kFrames = 12;

// The stage loaded with its projectiles, built once.
const MemoriaJogo& battle() {
  static const MemoriaJogo image = [] {
    auto loaded = ov_test::synthetic_stage_busy_image_in_battle();
    if (!loaded) {
      ADD_FAILURE() << loaded.error().display();
      return MemoriaJogo{};
    }
    return std::move(*loaded);
  }();
  return image;
}

u32 unit_record(const MemoriaJogo& mem, u32 slot) {
  return mem.u32(ov_core::memory_map::kUnitTablePtr).value_or(0) + ov_core::unit::kSize * slot;
}
u32 structure_record(u32 slot) { return ov_core::memory_map::kStructureTable + ov_core::structure::kSize * slot; }
u32 projectile_record(const MemoriaJogo& mem, u32 slot) { return fc::slot_record(mem, slot).value_or(0); }

// Where a projectile is and how far it has still to fly.
struct Flight {
  u8 active = 0;
  u16 x = 0, y = 0, left = 0;
  bool operator==(const Flight&) const = default;
};
std::vector<Flight> flights(const MemoriaJogo& mem) {
  std::vector<Flight> out;
  for (u32 s = 0; s < ov_core::projectile::kSlots; ++s) {
    const u32 r = projectile_record(mem, s);
    out.push_back({mem.u8(r + ov_core::projectile::kActive.offset).value_or(0),
                   mem.u16(r + ov_core::projectile::kX.offset).value_or(0),
                   mem.u16(r + ov_core::projectile::kY.offset).value_or(0),
                   mem.u16(r + ov_core::projectile::kStepsLeft.offset).value_or(0)});
  }
  return out;
}

ov_test::StageRun run(u32 mode, u32 rules, u32 frames = kFrames) {
  return ov_test::run_stage(MemoriaJogo(battle()), mode, rules, frames, ov_test::busy_tick_input());
}

namespace mm = ov_core::memory_map;

TEST(BusyStage, LoadsFullWithUnitsOverTheBuiltStatesAndProjectilesInFlight) {
  const MemoriaJogo& mem = battle();
  namespace unit = ov_core::unit;
  namespace structure = ov_core::structure;
  std::map<u8, u32> by_state;
  std::set<u8> owners;
  for (u32 s = 0; s < ov_test::kBusyUnits; ++s) {
    const u32 r = unit_record(mem, s);
    const u8 state = mem.get(r, unit::kState).value_or(0);
    ++by_state[state];
    if (state != 0) owners.insert(mem.get(r, unit::kOwner).value_or(0));
  }
  EXPECT_EQ(by_state[0], 0u) << "every unit slot is taken";
  EXPECT_EQ(by_state[2], ov_test::kBusyWalkers) << "walkers carry their move orders";
  for (const u32 idle : {7u, 8u, 9u, 10u, 12u, 14u}) {
    EXPECT_GT(by_state[static_cast<u8>(idle)], 0u) << "idle state " << idle;
  }
  // Player 0, the three computer players, the monsters and units without owner.
  EXPECT_EQ(owners, (std::set<u8>{0, 1, 2, 3, 4, 200}));

  u32 structures = 0;
  std::set<u16> cells;
  std::set<u8> types;
  std::set<u8> structure_owners;
  for (u32 s = 0; s < ov_test::kBusyStructures; ++s) {
    if (mem.get(structure_record(s), structure::kStatus).value_or(0) == 0) continue;
    ++structures;
    types.insert(mem.get(structure_record(s), structure::kType).value_or(0xFF));
    structure_owners.insert(mem.get(structure_record(s), ov_core::structure::kOwner).value_or(0xFF));
    cells.insert(mem.get(structure_record(s), ov_core::structure::kCell).value_or(0));
  }
  EXPECT_EQ(structures, 1000u);
  EXPECT_EQ(cells.size(), 1000u) << "no two structures share a cell";
  EXPECT_EQ(types.size(), 22u) << "a structure of every type 0 to 21";
  EXPECT_EQ(structure_owners, (std::set<u8>{0, 1, 2, 3}));

  const std::vector<Flight> planted = flights(mem);
  u32 active = 0;
  for (const Flight& f : planted) active += f.active;
  EXPECT_EQ(active, ov_test::kBusyProjectiles);
  // A long flight: more than a hundred frames at thirty pixels a frame.
  for (u32 s = 0; s < ov_test::kBusyLongFlights; ++s) EXPECT_GT(planted[s].left, 3000u) << "projectile " << s;
  // The hitting shots land on a unit without owner or a structure of player 0.
  const u32 units = mem.u32(mm::kUnitMap).value_or(0);
  for (const auto& p : ov_test::busy_projectiles()) {
    if (p.slot < ov_test::kBusyLongFlights) continue;
    const u16 word = mem.u16(units + 2u * p.launch.target).value_or(0);
    if ((word & 0x8000u) != 0) {
      const u32 s = (word >> 5) & 0x3FFu;
      EXPECT_EQ(mem.get(structure_record(s), ov_core::structure::kOwner).value_or(9), 0) << "projectile " << p.slot;
    } else {
      ASSERT_EQ(word & 0xC000u, 0x4000u) << "projectile " << p.slot << " lands on nothing";
      const u32 r = unit_record(mem, (word >> 3) & 0x7FFu);
      EXPECT_EQ(mem.get(r, unit::kOwner).value_or(0), 200) << "projectile " << p.slot;
    }
  }
}

TEST(BusyStage, FightersStandNextToAnEnemyAndLookForItInTheFirstFrames) {
  const MemoriaJogo& mem = battle();
  namespace unit = ov_core::unit;
  const auto fighters = ov_test::busy_fighters();
  ASSERT_EQ(fighters.size(), ov_test::kBusyFighters);
  std::set<u16> cells;
  for (std::size_t i = 0; i < fighters.size(); i += 2) {
    const ov_test::Fighter& ours = fighters[i];
    const ov_test::Fighter& theirs = fighters[i + 1];
    EXPECT_EQ(ours.owner, 0);
    EXPECT_EQ(theirs.owner, 4);
    // Next to each other, the monster east.
    EXPECT_EQ(theirs.cell, ours.cell + 1);
    cells.insert(ours.cell);
    cells.insert(theirs.cell);
    for (const ov_test::Fighter* f : {&ours, &theirs}) {
      EXPECT_TRUE(ov_test::busy_fighter_slot(f->slot));
      // Idle, looking for an enemy in one of the first eight frames.
      const u32 r = unit_record(mem, f->slot);
      EXPECT_EQ(mem.get(r, unit::kState).value_or(0), 7) << f->slot;
      EXPECT_EQ(mem.get(r, unit::kCell).value_or(0), f->cell) << f->slot;
      EXPECT_GE((32 - f->slot % 32) % 32, 1u);
      EXPECT_LE((32 - f->slot % 32) % 32, 8u);
    }
  }
  EXPECT_EQ(cells.size(), fighters.size());
}

TEST(BusyStage, FightersFightAndShotsHitUnitsAndStructures) {
  constexpr u32 kBattleFrames = 48;  // every planted hitting shot has landed
  const ov_test::StageRun fought = run(1, 0, kBattleFrames);
  ASSERT_FALSE(fought.error) << *fought.error;
  const MemoriaJogo& before = battle();
  const MemoriaJogo& after = *fought.last;
  const auto hit_points = [](const MemoriaJogo& m, u32 slot) {
    return m.get(unit_record(m, slot), ov_core::unit::kHitPoints).value_or(0);
  };
  const auto state = [](const MemoriaJogo& m, u32 slot) {
    return m.get(unit_record(m, slot), ov_core::unit::kState).value_or(0);
  };
  // Every fighter of player 0 took up the fight; both sides lost hit points.
  std::map<u8, u32> wounded;
  for (const ov_test::Fighter& f : ov_test::busy_fighters()) {
    if (f.owner == 0) {
      EXPECT_NE(state(after, f.slot), 7) << "fighter " << f.slot << " still idle";
    }
    if (hit_points(after, f.slot) < hit_points(before, f.slot) || state(after, f.slot) == 0) ++wounded[f.owner];
  }
  EXPECT_GT(wounded[0], 0u);
  EXPECT_GT(wounded[4], 0u);
  // Each planted shot hit what it landed on: the unit lost hit points (or
  // died), the structure took damage (or is coming down).
  const u32 units = before.u32(mm::kUnitMap).value_or(0);
  for (const auto& p : ov_test::busy_projectiles()) {
    if (p.slot < ov_test::kBusyLongFlights) continue;
    const u16 word = before.u16(units + 2u * p.launch.target).value_or(0);
    if ((word & 0x8000u) != 0) {
      const u32 r = structure_record((word >> 5) & 0x3FFu);
      EXPECT_GT(after.get(r, ov_core::structure::kDamage).value_or(0),
                before.get(r, ov_core::structure::kDamage).value_or(0))
          << "projectile " << p.slot;
    } else {
      const u32 u = (word >> 3) & 0x7FFu;
      EXPECT_TRUE(hit_points(after, u) < hit_points(before, u) || state(after, u) == 0) << "projectile " << p.slot;
    }
  }
}

TEST(BusyStage, StepsAlikeInEveryModeWhileUnitsAndProjectilesMove) {
  for (const u32 rules : {0u, 1u}) {
    SCOPED_TRACE("rules " + std::to_string(rules));
    const ov_test::StageRun first = run(0, rules);
    ASSERT_FALSE(first.error) << *first.error;
    ASSERT_EQ(first.digests.size(), kFrames + 1);

    // Every long flight is still in flight, each further along.
    const std::vector<Flight> before = flights(battle());
    const std::vector<Flight> after = flights(*first.last);
    for (u32 s = 0; s < ov_test::kBusyLongFlights; ++s) {
      EXPECT_EQ(after[s].active, 1) << "projectile " << s;
      EXPECT_LT(after[s].left, before[s].left) << "projectile " << s;
      EXPECT_TRUE(after[s].x != before[s].x || after[s].y != before[s].y) << "projectile " << s;
    }
    // Walkers are on their way: entering another cell or off their cell's centre.
    namespace mf = ov_core::unit;
    u32 moving = 0;
    for (const ov_test::MoveOrder& o : ov_test::synthetic_stage_busy_orders()) {
      const u32 r = unit_record(*first.last, o.slot);
      const MemoriaJogo& m = *first.last;
      if (m.u16(r + mf::kCell.offset).value_or(o.from) != o.from ||
          m.u16(r + mf::kNextCell.offset).value_or(o.from) != o.from ||
          m.u8(r + mf::kOffsetX.offset).value_or(0) != 0 || m.u8(r + mf::kOffsetY.offset).value_or(0) != 0) {
        ++moving;
      }
    }
    EXPECT_GT(moving, 0u) << "no walker is on its way";

    for (const u32 mode : {1u, 2u}) {
      const ov_test::StageRun other = run(mode, rules);
      ASSERT_FALSE(other.error) << "mode " << mode << ": " << *other.error;
      ASSERT_EQ(other.digests.size(), first.digests.size());
      for (u32 f = 0; f <= kFrames; ++f) {
        ASSERT_EQ(other.digests[f], first.digests[f]) << "mode " << mode << " frame " << f;
      }
    }
  }
}

// The ticks the allocation tests count (after the start phase), and the one
// the benchmark measures.
constexpr u32 kCountedTicks = 60;
constexpr u32 kMeasuredTick = 10;

// Every state the unit step runs (those of its table; states past it do
// nothing) is held by some unit going into the measured tick and into every
// counted tick after it: the lasting ones by units a long way from their
// work, those that pass in a frame (at rest, turning) by units coming out of
// their freezes in turn, dying and empty slots by units the first shots kill.
TEST(BusyStage, EveryStateTheUnitStepRunsIsHeldFromTheMeasuredTickOn) {
  namespace unit = ov_core::unit;
  constexpr u32 kStates = ov_core::unit_step::addr::kUnitStates;
  for (const u32 rules : {0u, 1u}) {
    SCOPED_TRACE("rules " + std::to_string(rules));
    std::vector<std::set<u8>> held;  // after each frame, frame 0 the start phase
    const auto seen = [&held](u32, const MemoriaJogo& m) {
      std::set<u8> states;
      for (u32 s = 0; s < ov_test::kBusyUnits; ++s)
        states.insert(m.get(unit_record(m, s), unit::kState).value_or(0xFF));
      held.push_back(std::move(states));
    };
    const ov_test::StageRun r =
        ov_test::run_stage(MemoriaJogo(battle()), 1, rules, kCountedTicks, ov_test::busy_tick_input(), seen);
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_EQ(held.size(), kCountedTicks + 1);
    for (u32 tick = kMeasuredTick; tick <= kCountedTicks; ++tick) {
      for (u8 s = 0; s < kStates; ++s) {
        EXPECT_TRUE(held[tick - 1].count(s)) << "no unit in state " << int{s} << " going into tick " << tick;
      }
    }
  }
}

}  // namespace

}  // namespace busy_stage_test
