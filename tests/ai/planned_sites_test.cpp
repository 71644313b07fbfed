#include "ai/planned_sites.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ai/task_solver.hpp"
#include "ai_group_fixture.hpp"
#include "register_rows.hpp"
#include "support/fixture.hpp"

namespace planned_sites_test {

namespace {

using namespace ov_test::groups;
using ov_core::EngineError;
using ov_core::state::Registers;
namespace s25 = ov_core::planned_sites;
namespace solver = ov_core::task_solver;
using ai_test::run_row;
using Args = std::vector<u32>;

using ov_test::unported;
constexpr u32 cell(u32 x, u32 y) { return x + 256 * y; }

constexpr u32 kRecords = 0x3000000;  // five 20-byte player records
constexpr u32 kBlock = 0x3001000;    // a legacy argument block

// Groups and tasks as at mission start, player records with no alliances,
// a 3 × 2 structure type 3 and ghost sites 0 to 6 at cells 100 × (i + 1),
// site 5 where a type-3 structure centred on (41, 31) stands.
MemoriaJogo world() {
  MemoriaJogo m = image();
  EXPECT_TRUE(m.declare(kRecords, ov_core::Bytes(100, 0)));
  EXPECT_TRUE(m.declare(kBlock, ov_core::Bytes(64, 0)));
  put32(m, 0x5080A8, kRecords);
  plant_structure_type(m, 3, 3, 2);
  put16(m, mm::kGhostCount, 7);
  for (u32 i = 0; i < 7; ++i) {
    put16(m, mm::kGhostCells + 2 * i, 100 * (i + 1));
    put8(m, mm::kGhostOwners + i, 255);
  }
  put16(m, mm::kGhostCells + 10, cell(40, 30));
  return m;
}

u32 run(MemoriaJogo& m, u32 op, Args args, u8 player = 0, u32 task = kNone) {
  auto r = solver::operation(m, op, args, player, task);
  EXPECT_TRUE(r) << std::hex << op << ": " << r.error().display();
  return r.value_or(0xDEAD);
}

Registers block(MemoriaJogo& m, Args words, u32 player = 0, u32 task = 0) {
  for (u32 i = 0; i < words.size(); ++i) put32(m, kBlock + 4 * i, words[i]);
  put32(m, kBlock + 28, player);
  put32(m, kBlock + 32, task);
  Registers r;
  r.eax = kBlock;
  r.ecx = 0x55;
  r.esp = 0x200;
  return r;
}

// Whether the open transaction wrote into [from, to).
bool touched(const MemoriaJogo& m, u32 from, u32 to) {
  for (const auto& [address, size] : m.changes()) {
    if (address < to && address + size > from) return true;
  }
  return false;
}

// --- Ghost sites ---

TEST(AiStage25, ReserveAndReleaseAGhostSite) {
  MemoriaJogo m = world();
  EXPECT_EQ(s25::ghost_origin(m, cell(41, 31), 3).value(), cell(40, 30));
  EXPECT_EQ(run(m, s25::kReserve, {cell(41, 31), 0x103}, 2), 1u);  // the type is the low byte
  EXPECT_EQ(get8(m, mm::kGhostOwners + 5), 2u);
  m.begin();
  EXPECT_EQ(run(m, s25::kReserve, {cell(42, 31), 3}, 2), kNone);
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
  EXPECT_EQ(run(m, s25::kReleaseGhost, {cell(41, 31), 3}), 1u);
  EXPECT_EQ(get8(m, mm::kGhostOwners + 5), 255u);
  EXPECT_EQ(run(m, s25::kReleaseGhost, {cell(42, 31), 3}), 1u);
}

TEST(AiStage25, OnlyTheFirstSiteOfACellIsStamped) {
  MemoriaJogo m = world();
  put16(m, mm::kGhostCells + 12, cell(40, 30));
  put8(m, mm::kGhostOwners + 5, 1);  // reserved by another player: taken over
  const s25::Implant stamp = s25::implant(m, 3, cell(40, 30)).value();
  EXPECT_TRUE(stamp.found);
  EXPECT_EQ(stamp.index, 5u);
  EXPECT_EQ(get8(m, mm::kGhostOwners + 5), 3u);
  EXPECT_EQ(get8(m, mm::kGhostOwners + 6), 255u);
  // A removed site never matches.
  EXPECT_FALSE(s25::implant(m, 3, 0xFFFF).value().found);
}

TEST(AiStage25, GhostLeafRoutines) {
  MemoriaJogo m = world();
  Registers r;
  r.eax = 2;
  r.edx = cell(40, 30);
  r.esp = 0x200;
  const Registers stamped = run_row(s25::register_routines(), "ImplantePlayerInGhost", m, r).value();
  EXPECT_EQ(stamped.eax, 1u);
  EXPECT_EQ(stamped.edx, 5u);
  EXPECT_EQ(stamped.esp, 0x200u);
  put16(m, mm::kGhostCount, 200);
  r.edx = 7;
  const Registers missed = run_row(s25::register_routines(), "ImplantePlayerInGhost", m, r).value();
  EXPECT_EQ(missed.eax, 0x100u);  // twice the stopping index, low byte cleared, not found
  EXPECT_EQ(missed.edx, 200u);
  r.eax = cell(41, 31);
  r.edx = 0x7703;
  const Registers origin = run_row(s25::register_routines(), "GetCaseOfGhostFromCaseCentrale", m, r).value();
  EXPECT_EQ(origin.eax, cell(40, 30));
  EXPECT_EQ(origin.edx, 1u);
  EXPECT_EQ(ov_core::frame::find_row(s25::register_routines(), "ImplantePlayer"), nullptr);
  // The reservation's register form.
  const Registers reserved =
      run_row(s25::register_routines(), "B_ReserveGhostBatiment", m, block(m, {cell(41, 31), 3}, 1)).value();
  EXPECT_EQ(reserved.eax, 1u);
  EXPECT_EQ(reserved.esp, 0x204u);
  EXPECT_EQ(reserved.ecx, 0x55u);
  EXPECT_EQ(get8(m, mm::kGhostOwners + 5), 1u);
}

TEST(AiStage25, ASiteCountPastTheTableStops) {
  MemoriaJogo m = world();
  put16(m, mm::kGhostCount, 751);
  EXPECT_EQ(s25::implant(m, 1, 5).error(), unported("ImplantePlayerInGhost site count past the table", 0x480816));
}

// --- Enemy strength in a square ---

TEST(AiStage25, EnemyStrengthCountsEachEnemyOnce) {
  MemoriaJogo m = world();
  put32(m, mm::kStrengths + 4 * 5, 10);
  put32(m, mm::kStructureStrengths + 4 * 3, 100);
  const auto on_map = [&](u32 c, u32 word) { put16(m, kUnitMap + 2 * c, word); };
  // A 2 × 2 enemy unit (player 1) counted under (10, 10), and a unit of player 0 itself.
  unit(m, 7, 1, 5);
  put16(m, unit_record(7) + 124, cell(10, 10));
  for (const u32 c : {cell(10, 10), cell(11, 10), cell(10, 11), cell(11, 11)}) on_map(c, 0x4000 | (7u << 3));
  unit(m, 8, 0, 5);
  put16(m, unit_record(8) + 124, cell(12, 12));
  on_map(cell(12, 12), 0x4000 | (8u << 3));
  // A 1 × 1 structure type 4 of player 1 at (9, 9).
  plant_structure_type(m, 4, 1, 1);
  put8(m, 0x495CEC, 1);  // its one footprint cell is solid
  put32(m, mm::kStructureStrengths + 4 * 4, 100);
  plant_structure(m, 20, 4, cell(9, 9));
  put8(m, structure_record(20) + 4, 1);
  put8(m, structure_record(20) + 5, 1);
  on_map(cell(9, 9), 0x8000 | (20u << 5));
  EXPECT_EQ(run(m, s25::kEnemyZone, {cell(10, 10), 3}), 110u);
  EXPECT_EQ(run(m, s25::kEnemyZone, {cell(10, 10), 0}), 10u);  // the one cell
  EXPECT_EQ(run(m, s25::kEnemyZone, {cell(11, 11), 0}), 0u);   // not where the unit is counted
  // Allied, neutral or dismantled structures add nothing.
  put8(m, kRecords + 20 + 6, 1u << 0);  // the owner counts player 0 as allied
  EXPECT_EQ(run(m, s25::kEnemyZone, {cell(9, 9), 0}), 0u);
  put8(m, kRecords + 20 + 6, 0);
  put8(m, structure_record(20) + 4, 200);
  EXPECT_EQ(run(m, s25::kEnemyZone, {cell(9, 9), 0}), 0u);
  put8(m, structure_record(20) + 4, 1);
  put8(m, structure_record(20) + 5, 3);
  EXPECT_EQ(run(m, s25::kEnemyZone, {cell(9, 9), 0}), 0u);
  // The map corner clips the square; the domain is checked first.
  EXPECT_EQ(run(m, s25::kEnemyZone, {cell(0, 0), 3}), 0u);
  EXPECT_EQ(solver::operation(m, s25::kEnemyZone, Args{0x10000, 1}, 0, kNone).error(),
            unported("iagWarComputeEnnemyStrengthInZone coordinate domain", 0x487797));
  EXPECT_EQ(solver::operation(m, s25::kEnemyZone, Args{5, 256}, 0, kNone).error(),
            unported("iagWarComputeEnnemyStrengthInZone coordinate domain", 0x487797));
}

// --- Occupied structures and build counters ---

TEST(AiStage25, OccupiedStructureByPriority) {
  MemoriaJogo m = world();
  put32(m, mm::kOccupiedPriorities, 2);
  put32(m, mm::kOccupiedPriorities + 4, 6);
  put32(m, mm::kOccupiedPriorities + 8, 4);
  for (const u32 s : {3u, 8u, 12u}) {
    put8(m, structure_record(s) + 4, 2);
    put8(m, structure_record(s) + 5, 1);
    put8(m, structure_record(s) + 8, s == 12 ? 6 : 4);
  }
  // Least 0: every structure of the player, the later one of a type.
  EXPECT_EQ(run(m, s25::kOccupied, {0}, 2), 12u);
  // Least 1: none holds a colonist.
  EXPECT_EQ(run(m, s25::kOccupied, {1}, 2), kNone);
  put32(m, mm::kOccupiedPriorities, 0);
  EXPECT_EQ(run(m, s25::kOccupied, {0}, 2), kNone);
  put8(m, structure_record(8) + 8, 22);
  EXPECT_EQ(solver::operation(m, s25::kOccupied, Args{0}, 2, kNone).error(),
            unported("I_DonneBatimentOccupe native stack type", 0x4807B9));
}

TEST(AiStage25, BuiltStructuresAreCounted) {
  MemoriaJogo m = world();
  put16(m, build(1) + 2 * 6, 2);
  EXPECT_EQ(run(m, s25::kBuiltUpdate, {6}, 1), 1u);
  EXPECT_EQ(get16(m, build(1) + 44 + 2 * 6), 0xFFFFu);  // nothing was under construction: it wraps
  EXPECT_EQ(get16(m, build(1) + 2 * 6), 3u);
  EXPECT_EQ(get32(m, build(1) + 108), 1u);
  // A type past the build record would write into the counts under construction.
  EXPECT_EQ(solver::operation(m, s25::kBuiltUpdate, Args{22}, 1, kNone).error(),
            unported("V_MiseAJourBatimentConstruit player or type outside the build record", 0x482630));
  EXPECT_EQ(solver::operation(m, s25::kBuiltUpdate, Args{}, 1, kNone).error(),
            unported("V_MiseAJourBatimentConstruit missing type", 0x482630));
}

// --- Groups ---

TEST(AiStage25, GroupQueries) {
  MemoriaJogo m = world();
  unit(m, 1, 0, 4, 4);  // dying: still found
  unit(m, 2, 0, 9);
  const u32 g = group(m, 0, 7, {1, 2});
  EXPECT_EQ(run(m, s25::kFindGroupKind, {g, 4}), 1u);
  EXPECT_EQ(run(m, s25::kFindGroupKind, {g, 3}), kNone);
  put16(m, unit_record(2) + raid::kUnitNextMember, 1);
  EXPECT_EQ(solver::operation(m, s25::kFindGroupKind, Args{g, 3}, 0, kNone).error(),
            unported("iagUnitFindTypeIntoGroup nonprogress list", 0x48375A));
  // The first group of list 7 below its wanted count.
  const u32 full = group(m, 0, 7);
  put16(m, group_record(full) + raid::kGroupCapacity, 0);
  EXPECT_EQ(run(m, s25::kNotFull, {7}), g);
  put16(m, group_record(g) + raid::kGroupCapacity, 2);
  EXPECT_EQ(run(m, s25::kNotFull, {7}), kNone);
  EXPECT_EQ(solver::operation(m, s25::kNotFull, Args{20}, 0, kNone).error(),
            unported("I_DonneGroupeNonComplet group list outside the records", 0x482000));
}

TEST(AiStage25, GroupIndicesPastTheTableStopBeforeAnyWrite) {
  struct Case {
    u32 op;
    Args args;
    const char* text;
  };
  const Case cases[] = {
      {s25::kConstruct, {3, 5, kNone}, "V_ConstruireBatiment group outside the table"},
      {s25::kRepairGroup, {3, 100}, "V_ReparerBatiment group outside the table"},
      {s25::kActivateGroup, {3, kNone}, "V_ActiveBatiment group outside the table"},
      {s25::kWaitMessage, {kNone, 3}, "I_AttenteMessageGroupe group outside the table"},
      {s25::kMoveGroup, {kNone, 3}, "V_DeplaceGroupe group outside the table"},
      {s25::kWaitDispatcher, {kNone, 3}, "V_AttendreDispatcher group outside the table"},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    m.begin();
    EXPECT_EQ(solver::operation(m, c.op, c.args, 0, 0).error(), unported(c.text, c.op)) << std::hex << c.op;
    EXPECT_TRUE(m.changes().empty());
    m.rollback();
  }
}

TEST(AiStage25, EveryOperationRefusesAShortList) {
  const std::pair<u32, const char*> cases[] = {
      {s25::kEnemyZone, "I_DonneForceEnnemieDansZone missing arguments"},
      {s25::kNearGhost, "I_DonneCaseLibreProcheGhostBatiment missing argument"},
      {s25::kSortColon, "V_BatimentSortColon missing argument"},
      {s25::kOccupied, "I_DonneBatimentOccupe missing argument"},
      {s25::kReserve, "B_ReserveGhostBatiment missing arguments"},
      {s25::kReleaseGhost, "V_LibereGhostBatiment missing arguments"},
      {s25::kConstruct, "V_ConstruireBatiment missing arguments"},
      {s25::kRepairGroup, "V_ReparerBatiment missing arguments"},
      {s25::kActivateGroup, "V_ActiveBatiment missing arguments"},
      {s25::kWaitMessage, "I_AttenteMessageGroupe missing arguments"},
      {s25::kFindGroupKind, "I_AiJeUniteDansGroupe missing arguments"},
      {s25::kMoveGroup, "V_DeplaceGroupe missing arguments"},
      {s25::kWaitDispatcher, "V_AttendreDispatcher missing arguments"},
      {s25::kNotFull, "I_DonneGroupeNonComplet missing argument"},
      {s25::kBuiltUpdate, "V_MiseAJourBatimentConstruit missing type"},
  };
  for (const auto& [op, text] : cases) {
    MemoriaJogo m = world();
    const bool one = std::string_view(text).ends_with("argument") || std::string_view(text).ends_with("type");
    const Args short_list(one ? 0 : (op == s25::kConstruct ? 2 : 1), 0);
    EXPECT_EQ(solver::operation(m, op, short_list, 0, 0).error(), unported(text, op)) << std::hex << op;
  }
}

TEST(AiStage25, OrdersSkipDeadMembersAndMarkTheGroupsJob) {
  MemoriaJogo m = world();
  const u32 empty = group(m, 0, 4);
  EXPECT_EQ(run(m, s25::kConstruct, {3, cell(5, 5), empty}), 1u);
  EXPECT_EQ(get16(m, group_record(empty) + raid::kGroupActivity), 1u);
  // Members dead or empty are left as they are.
  unit(m, 1, 0, 9, 4, cell(3, 3));
  unit(m, 2, 0, 9, 0, cell(4, 3));
  const u32 g = group(m, 0, 4, {1, 2});
  m.begin();
  EXPECT_EQ(run(m, s25::kRepairGroup, {7, g}), 1u);
  EXPECT_FALSE(touched(m, unit_record(1), unit_record(3)));
  m.commit();
  EXPECT_EQ(get16(m, group_record(g) + raid::kGroupActivity), 3u);
  // A member in state 1 with an order word keeps what it does.
  unit(m, 3, 0, 5, 1, cell(6, 6));
  put16(m, unit_record(3) + 184, 12);
  const u32 fighters = group(m, 0, 4, {3});
  m.begin();
  EXPECT_EQ(run(m, s25::kMoveGroup, {fighters, cell(30, 30)}), 1u);
  EXPECT_FALSE(touched(m, unit_record(3), unit_record(4)));
  m.rollback();
}

TEST(AiStage25, WaitForAGroupMessage) {
  MemoriaJogo m = world();
  const u32 g = group(m, 0, 4);
  EXPECT_EQ(run(m, s25::kWaitMessage, {g, 0x4B}, 0, 6), 1u);
  EXPECT_EQ(get32(m, group_record(g) + raid::kGroupMessages), 0x4Bu);
  EXPECT_EQ(get32(m, group_record(g) + raid::kGroupTask), 6u);
  EXPECT_EQ(get8(m, task_record(6) + 94), 1u);
  EXPECT_EQ(get32(m, task_record(6) + 20), 0u);
}

TEST(AiStage25, WaitForAUnitOfAType) {
  MemoriaJogo m = world();
  unit(m, 1, 0, 9);
  const u32 pool = group(m, 0, 0, {1});
  const u32 g = group(m, 0, 4);
  const u32 h = group(m, 0, 4);
  // A colonist in the pool: it joins at once, nobody sleeps.
  EXPECT_EQ(run(m, s25::kWaitDispatcher, {g, 9}, 0, 3), 1u);
  EXPECT_EQ(members(m, g), (std::vector<u32>{1}));
  EXPECT_EQ(count(m, pool), 0u);
  EXPECT_EQ(get32(m, waiting_head(0)), kNone);
  EXPECT_EQ(get8(m, task_record(3) + 94), 0u);
  // None left: the groups queue up and their tasks sleep.
  EXPECT_EQ(run(m, s25::kWaitDispatcher, {h, 9}, 0, 3), 1u);
  EXPECT_EQ(run(m, s25::kWaitDispatcher, {g, 0x109}, 0, 4), 1u);
  EXPECT_EQ(get32(m, waiting_head(0)), h);
  EXPECT_EQ(get32(m, group_record(h) + raid::kGroupWaiting), g);
  EXPECT_EQ(get32(m, group_record(g) + raid::kGroupWaiting), kNone);
  EXPECT_EQ(get8(m, group_record(g) + raid::kGroupWanted), 9u);
  EXPECT_EQ(get32(m, group_record(g) + raid::kGroupTask), 4u);
  EXPECT_EQ(get8(m, task_record(4) + 94), 1u);
  // A colonist let out goes to the group nearer the head, whose task wakes with 1.
  unit(m, 2, 0, 9);
  const u32 colonists = group(m, 0, 10, {2});
  const u32 spare = group(m, 0, 11);
  ASSERT_TRUE(s25::released_colonist(m, 2));
  EXPECT_EQ(count(m, colonists), 0u);
  EXPECT_EQ(members(m, h), (std::vector<u32>{2}));
  EXPECT_EQ(get32(m, waiting_head(0)), g);
  EXPECT_EQ(get8(m, group_record(h) + raid::kGroupWanted), 255u);
  EXPECT_EQ(get32(m, task_record(3) + 84), 1u);
  EXPECT_EQ(get8(m, task_record(3) + 94), 0u);
  // A unit no waiting group wants goes to the fallback group.
  unit(m, 5, 0, 4);
  ASSERT_TRUE(s25::assign_released(m, 5, spare));
  EXPECT_EQ(members(m, spare), (std::vector<u32>{5}));
  // Without a fallback group it stays in none instead of reaching the record before the table.
  unit(m, 6, 0, 4);
  m.begin();
  ASSERT_TRUE(s25::assign_released(m, 6, kNone));
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
  // A waiting list that loops on itself.
  put32(m, group_record(g) + raid::kGroupWaiting, g);
  EXPECT_EQ(s25::assign_released(m, 6, spare).error(),
            unported("iagUnitAffecteGroupe nonprogress waiting list", 0x483919));
}

TEST(AiStage25, RegisterAdapters) {
  MemoriaJogo m = world();
  const u32 g = group(m, 1, 7);
  const auto rows = s25::register_routines();
  const Registers full = run_row(rows, "I_DonneGroupeNonComplet", m, block(m, {7, 0}, 1)).value();
  EXPECT_EQ(full.eax, g);
  EXPECT_EQ(full.esp, 0x204u);
  EXPECT_EQ(ov_core::frame::find_row(rows, "I_DonneGroupeComplet"), nullptr);
  EXPECT_EQ(run_row(rows, "I_AiJeUniteDansGroupe", m, block(m, {g, 4})).value().eax, kNone);
  const Registers waited = run_row(rows, "I_AttenteMessageGroupe", m, block(m, {g, 9}, 1, 8)).value();
  EXPECT_EQ(waited.eax, 1u);
  EXPECT_EQ(get32(m, group_record(g) + raid::kGroupTask), 8u);
  EXPECT_EQ(run_row(rows, "V_MiseAJourBatimentConstruit", m, block(m, {5}, 1)).value().eax, 1u);
  EXPECT_EQ(get32(m, build(1) + 108), 1u);
}

}  // namespace

}  // namespace planned_sites_test
