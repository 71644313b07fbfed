/*
 * Checks the rules around sites planned in advance, called ghost sites, together with three
 * neighbours: enemy strength in a square, the choice of an occupied structure, and the counters of
 * built structures. The tests share the world() image of the fixture, in which site 5 lies at (40,
 * 30), and call the rules through run() or solver::operation with an argument list, a player and a
 * task. A reservation turns a centre cell into the site's origin, looks that origin up in the site
 * table, and writes the player into the owner byte with the same index. Register forms of some of
 * these rules are checked by name.
 */
#include "ai/planned_sites.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ai/task_solver.hpp"
#include "ai_group_fixture.hpp"
#include "ghost_sites_fixture.hpp"
#include "register_rows.hpp"
#include "state/ai_player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"

namespace planned_sites_test {

namespace {

using namespace ov_test::groups;
using namespace ov_test::ghost_sites;
using ov_core::EngineError;
using ov_core::state::Registers;
namespace sites = ov_core::planned_sites;
namespace solver = ov_core::task_solver;
using ai_test::run_row;

using ov_test::unported;

// --- Ghost sites ---

TEST(PlannedSites, ReserveAndReleaseAGhostSite) {
  // A caller names the centre of the structure, but the table stores origins. For type 3 the
  // centre (41, 31) gives the origin (40, 30), which is site 5.
  MemoriaJogo m = world();
  EXPECT_EQ(sites::ghost_origin(m, cell(41, 31), 3).value(), cell(40, 30));
  EXPECT_EQ(run(m, sites::kReserve, {cell(41, 31), 0x103}, 2), 1u);  // the type is the low byte
  EXPECT_EQ(get8(m, mm::kGhostOwners + 5), 2u);
  // The change record between begin() and rollback() proves that a failed reservation writes
  // nothing. The centre (42, 31) leads to an origin one column off, where there is no site.
  m.begin();
  EXPECT_EQ(run(m, sites::kReserve, {cell(42, 31), 3}, 2), kNone);
  EXPECT_TRUE(m.changes().empty());
  m.rollback();
  EXPECT_EQ(run(m, sites::kReleaseGhost, {cell(41, 31), 3}), 1u);
  // The value 255 marks a site without an owner.
  EXPECT_EQ(get8(m, mm::kGhostOwners + 5), 255u);
  // Releasing where no site lies also answers 1, so the result does not tell whether anything was
  // freed.
  EXPECT_EQ(run(m, sites::kReleaseGhost, {cell(42, 31), 3}), 1u);
}

TEST(PlannedSites, OnlyTheFirstSiteOfACellIsStamped) {
  MemoriaJogo m = world();
  // Cells take two bytes each, so +12 is site 6, which now shares its cell with site 5. The search
  // stops at the first match: 5 gets the player and 6 stays at 255.
  put16(m, mm::kGhostCells + 12, cell(40, 30));
  put8(m, mm::kGhostOwners + 5, 1);  // reserved by another player: taken over
  const sites::Implant stamp = sites::implant(m, 3, cell(40, 30)).value();
  EXPECT_TRUE(stamp.found);
  EXPECT_EQ(stamp.index, 5u);
  EXPECT_EQ(get8(m, mm::kGhostOwners + 5), 3u);
  EXPECT_EQ(get8(m, mm::kGhostOwners + 6), 255u);
  // A removed site never matches.
  EXPECT_FALSE(sites::implant(m, 3, 0xFFFF).value().found);
}

// These rows hand results back in registers, so what they leave in eax and edx is checked as well.
// On entry eax holds the player and edx the cell.
TEST(PlannedSites, GhostLeafRoutines) {
  MemoriaJogo m = world();
  Registers r;
  r.eax = 2;
  r.edx = cell(40, 30);
  r.esp = 0x200;
  const Registers stamped = run_row(sites::register_routines(), "ImplantePlayerInGhost", m, r).value();
  EXPECT_EQ(stamped.eax, 1u);
  EXPECT_EQ(stamped.edx, 5u);
  // This row leaves esp where it was, unlike the reservation below, which ends 4 higher.
  EXPECT_EQ(stamped.esp, 0x200u);
  put16(m, mm::kGhostCount, 200);
  r.edx = 7;
  const Registers missed = run_row(sites::register_routines(), "ImplantePlayerInGhost", m, r).value();
  // The search ran through all 200 sites: 2 × 200 is 0x190, and clearing its low byte leaves
  // 0x100.
  EXPECT_EQ(missed.eax, 0x100u);  // twice the stopping index, low byte cleared, not found
  EXPECT_EQ(missed.edx, 200u);
  r.eax = cell(41, 31);
  // Only the low byte is the type, so 0x7703 is read as type 3.
  r.edx = 0x7703;
  const Registers origin = run_row(sites::register_routines(), "GetCaseOfGhostFromCaseCentrale", m, r).value();
  EXPECT_EQ(origin.eax, cell(40, 30));
  EXPECT_EQ(origin.edx, 1u);
  EXPECT_EQ(ov_core::frame::find_row(sites::register_routines(), "ImplantePlayer"), nullptr);
  // The reservation's register form.
  const Registers reserved =
      run_row(sites::register_routines(), "B_ReserveGhostBatiment", m, block(m, {cell(41, 31), 3}, 1)).value();
  EXPECT_EQ(reserved.eax, 1u);
  EXPECT_EQ(reserved.esp, 0x204u);
  EXPECT_EQ(reserved.ecx, 0x55u);
  // Site 5 belonged to player 2 since the first stamp above, so this reservation by player 1 also
  // shows that a site already taken changes hands.
  EXPECT_EQ(get8(m, mm::kGhostOwners + 5), 1u);
}

// The count is read from game memory and bounds the search, so a value larger than the table must
// stop the rule before it walks into whatever follows.
TEST(PlannedSites, ASiteCountPastTheTableStops) {
  MemoriaJogo m = world();
  put16(m, mm::kGhostCount, 751);
  EXPECT_EQ(sites::implant(m, 1, 5).error(), unported("ImplantePlayerInGhost site count past the table", 0x480816));
}

// --- Enemy strength in a square ---

TEST(PlannedSites, EnemyStrengthCountsEachEnemyOnce) {
  // The strength of a unit or structure is looked up by its type, in words of 4 bytes: unit type 5
  // is worth 10 and structure type 4 is worth 100.
  MemoriaJogo m = world();
  put32(m, mm::kStrengths + 4 * 5, 10);
  put32(m, mm::kStructureStrengths + 4 * 3, 100);
  const auto on_map = [&](u32 c, u32 word) { put16(m, kUnitMap + 2 * c, word); };
  // A 2 × 2 enemy unit (player 1) counted under (10, 10), and a unit of player 0 itself.
  unit(m, 7, 1, 5);
  put16(m, unit_record(7) + ov_core::unit::kNextCell.offset, cell(10, 10));
  // A map word carries a kind bit and a number: unit 7 is 0x4000 with 7 shifted by 3, giving
  // 0x4038. All four cells name the unit, but only the one in its kNextCell field counts it.
  for (const u32 c : {cell(10, 10), cell(11, 10), cell(10, 11), cell(11, 11)}) on_map(c, 0x4000 | (7u << 3));
  unit(m, 8, 0, 5);
  put16(m, unit_record(8) + ov_core::unit::kNextCell.offset, cell(12, 12));
  on_map(cell(12, 12), 0x4000 | (8u << 3));
  // A 1 × 1 structure type 4 of player 1 at (9, 9).
  plant_structure_type(m, 4, 1, 1);
  put8(m, 0x495CEC, 1);  // its one footprint cell is solid
  put32(m, mm::kStructureStrengths + 4 * 4, 100);
  plant_structure(m, 20, 4, cell(9, 9));
  put8(m, structure_record(20) + ov_core::structure::kOwner.offset, 1);
  put8(m, structure_record(20) + ov_core::structure::kStatus.offset, 1);
  // Structures use another bit and another shift: number 20 becomes 0x8000 | 0x280, or 0x8280.
  on_map(cell(9, 9), 0x8000 | (20u << 5));
  // A reach of 3 covers 7 to 13 on both axes. The unit adds 10 once and the structure 100, while
  // player 0's own unit at (12, 12) adds nothing.
  EXPECT_EQ(run(m, sites::kEnemyZone, {cell(10, 10), 3}), 110u);
  EXPECT_EQ(run(m, sites::kEnemyZone, {cell(10, 10), 0}), 10u);  // the one cell
  EXPECT_EQ(run(m, sites::kEnemyZone, {cell(11, 11), 0}), 0u);   // not where the unit is counted
  // Allied, neutral or dismantled structures add nothing.
  put8(m, kRecords + 20 + 6, 1u << 0);  // the owner counts player 0 as allied
  EXPECT_EQ(run(m, sites::kEnemyZone, {cell(9, 9), 0}), 0u);
  put8(m, kRecords + 20 + 6, 0);
  put8(m, structure_record(20) + ov_core::structure::kOwner.offset, 200);
  EXPECT_EQ(run(m, sites::kEnemyZone, {cell(9, 9), 0}), 0u);
  put8(m, structure_record(20) + ov_core::structure::kOwner.offset, 1);
  put8(m, structure_record(20) + ov_core::structure::kStatus.offset, 3);
  EXPECT_EQ(run(m, sites::kEnemyZone, {cell(9, 9), 0}), 0u);
  // The map corner clips the square; the domain is checked first.
  EXPECT_EQ(run(m, sites::kEnemyZone, {cell(0, 0), 3}), 0u);
  // A cell must fit in 16 bits and a reach in 8, so 0x10000 and 256 are the first values refused.
  EXPECT_EQ(solver::operation(m, sites::kEnemyZone, Args{0x10000, 1}, 0, kNone).error(),
            unported("iagWarComputeEnnemyStrengthInZone coordinate domain", 0x487797));
  EXPECT_EQ(solver::operation(m, sites::kEnemyZone, Args{5, 256}, 0, kNone).error(),
            unported("iagWarComputeEnnemyStrengthInZone coordinate domain", 0x487797));
}

// --- Occupied structures and build counters ---

TEST(PlannedSites, OccupiedStructureByPriority) {
  // The priorities are a list of structure types, tried in order. Type 2 comes first but the
  // player has none, so type 6 is next and gives structure 12, ahead of the two structures of type
  // 4.
  MemoriaJogo m = world();
  put32(m, mm::kOccupiedPriorities, 2);
  put32(m, mm::kOccupiedPriorities + 4, 6);
  put32(m, mm::kOccupiedPriorities + 8, 4);
  for (const u32 s : {3u, 8u, 12u}) {
    put8(m, structure_record(s) + ov_core::structure::kOwner.offset, 2);
    put8(m, structure_record(s) + ov_core::structure::kStatus.offset, 1);
    put8(m, structure_record(s) + ov_core::structure::kType.offset, s == 12 ? 6 : 4);
  }
  // Least 0: every structure of the player, the later one of a type.
  EXPECT_EQ(run(m, sites::kOccupied, {0}, 2), 12u);
  // Least 1: none holds a colonist.
  EXPECT_EQ(run(m, sites::kOccupied, {1}, 2), kNone);
  // With 0 in the first entry there is no type to look for, even though the player still owns
  // three structures.
  put32(m, mm::kOccupiedPriorities, 0);
  EXPECT_EQ(run(m, sites::kOccupied, {0}, 2), kNone);
  // The priority list is still empty here, yet the call fails: the types of the player's
  // structures are checked before any priority is tried.
  put8(m, structure_record(8) + ov_core::structure::kType.offset, 22);
  EXPECT_EQ(solver::operation(m, sites::kOccupied, Args{0}, 2, kNone).error(),
            unported("I_DonneBatimentOccupe native stack type", 0x4807B9));
}

// Finishing a structure moves it from one 16-bit count to another and raises the total. The
// finished count of type 6 goes from 2 to 3, and the count under construction is lowered without a
// test for zero.
TEST(PlannedSites, BuiltStructuresAreCounted) {
  MemoriaJogo m = world();
  put16(m, build(1) + 2 * 6, 2);
  EXPECT_EQ(run(m, sites::kBuiltUpdate, {6}, 1), 1u);
  EXPECT_EQ(get16(m, build(1) + ov_core::ai_build::kUnderConstruction.entry<0>().offset + 2 * 6),
            0xFFFFu);  // nothing was under construction: it wraps
  EXPECT_EQ(get16(m, build(1) + 2 * 6), 3u);
  EXPECT_EQ(get32(m, build(1) + ov_core::ai_build::kTotalBuilt.offset), 1u);
  // A type past the build record would write into the counts under construction.
  EXPECT_EQ(solver::operation(m, sites::kBuiltUpdate, Args{22}, 1, kNone).error(),
            unported("V_MiseAJourBatimentConstruit player or type outside the build record", 0x482630));
  EXPECT_EQ(solver::operation(m, sites::kBuiltUpdate, Args{}, 1, kNone).error(),
            unported("V_MiseAJourBatimentConstruit missing type", 0x482630));
}

TEST(PlannedSites, EveryOperationRefusesAShortList) {
  const std::pair<u32, const char*> cases[] = {
      {sites::kEnemyZone, "I_DonneForceEnnemieDansZone missing arguments"},
      {sites::kNearGhost, "I_DonneCaseLibreProcheGhostBatiment missing argument"},
      {sites::kSortColon, "V_BatimentSortColon missing argument"},
      {sites::kOccupied, "I_DonneBatimentOccupe missing argument"},
      {sites::kReserve, "B_ReserveGhostBatiment missing arguments"},
      {sites::kReleaseGhost, "V_LibereGhostBatiment missing arguments"},
      {sites::kBuiltUpdate, "V_MiseAJourBatimentConstruit missing type"},
  };
  for (const auto& [op, text] : cases) {
    MemoriaJogo m = world();
    // The wording of the error tells how long the list should be. Texts ending in "argument" or
    // "type" belong to rules with one argument, which get an empty list; the plural ones get a
    // single value, which is still too few.
    const bool one = std::string_view(text).ends_with("argument") || std::string_view(text).ends_with("type");
    const Args short_list(one ? 0 : 1, 0);
    EXPECT_EQ(solver::operation(m, op, short_list, 0, 0).error(), unported(text, op)) << std::hex << op;
  }
}

// The register form takes its type and player from the argument block and must reach the same
// counters as the list form, so the total of player 1 goes from 0 to 1.
TEST(PlannedSites, RegisterAdapters) {
  MemoriaJogo m = world();
  const auto rows = sites::register_routines();
  EXPECT_EQ(run_row(rows, "V_MiseAJourBatimentConstruit", m, block(m, {5}, 1)).value().eax, 1u);
  EXPECT_EQ(get32(m, build(1) + ov_core::ai_build::kTotalBuilt.offset), 1u);
}

}  // namespace

}  // namespace planned_sites_test
