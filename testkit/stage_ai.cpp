#include "testkit/stage_ai.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "state/memory_map.hpp"
#include "state/transfer_row_record.hpp"
#include "testkit/stage_file.hpp"

namespace ov_test {

namespace ai_stage {
namespace {

namespace mm = ov_core::memory_map;

// --- The rule program ------------------------------------------------------------------

// Problem kinds the kernels post (city: 1 build, 2 repair; resources: 11
// fields, 12 mine, 13 one exploited field in turn, 21 war) and the monsters'
// raid actions (46 ambush, 47 field raid, 48 cave attack).
constexpr const char* kRules = R"(
symbol B_TestBatimentBesoinColon 0x480ABD
symbol I_DonneBatimentSurCase 0x480ACE
symbol B_ReserveGhostBatiment 0x480816
symbol V_LibereGhostBatiment 0x480842
symbol V_MiseADisposition 0x481CB8
symbol V_ConstruireBatiment 0x481CE3
symbol V_ReparerBatiment 0x481D7E
symbol V_ActiveBatiment 0x481E4F
symbol V_DeplaceGroupe 0x481F4C
symbol V_AttaquerBatiment 0x4822ED
symbol V_BatimentNestPlusEnConstructionWithAbort 0x482610
symbol V_MiseAJourBatimentConstruit 0x482630
symbol I_CompleteMilitairesDansGroupe 0x47FCE9
symbol I_DonneBatimentOccupe 0x480760

# A structure of type r1 on the free ghost site nearest to the town, raised
# by a group of builders; once it stands, a colonist moves in when the type
# houses colonists. A site that never gets its structure is given up.
kind 1 build
build:      I_RegraDorme 2
            I_DonnePositionMaVille -> r2
            0x480064 r1 r2 -> r3 ? reserve : fail
reserve:    B_ReserveGhostBatiment r3 r1 ? : fail
            I_DonneNoGroupe 1 -> r4 ? : unreserve
            V_SetMaxUnites r4 2
            B_CompleteGroupe r4 7 ? : nobuilder
            V_MiseAJourBatimentEnCoursConstruction r1
            V_ConstruireBatiment r1 r3 r4
            0x4812F4 0 -> r7
poll:       I_RegraDorme 40
            0x4812AC r7 1 -> r7
            0x481296 r7 150 ? abort
            I_DonneBatimentSurCase r3 -> r5 ? : poll
            B_EtatBatiment r5 0 ? built : poll
built:      V_MiseAJourBatimentConstruit r1
            V_MiseADisposition r4
            B_TestBatimentBesoinColon r1 ? staff : succeed
staff:      I_DonneNoGroupe 2 -> r6 ? : succeed
            V_SetMaxUnites r6 1
            B_CompleteGroupe r6 9 ? : nocolonist
            V_ActiveBatiment r5 r6
            V_MiseADisposition r6 ? succeed
nocolonist: V_LibereGroupeVide r6 ? succeed
abort:      V_BatimentNestPlusEnConstructionWithAbort r1
            V_LibereGhostBatiment r3 r1
            V_MiseADisposition r4 ? fail
nobuilder:  V_LibereGroupeVide r4
unreserve:  V_LibereGhostBatiment r3 r1 ? fail

# A damaged structure r1: a builder repairs it for a while.
kind 2 repair
repair:     I_RegraDorme 2
            I_DonneNoGroupe 6 -> r2 ? : fail
            V_SetMaxUnites r2 1
            B_CompleteGroupe r2 7 ? : norepairer
            V_ReparerBatiment r1 r2
            I_RegraDorme 300
            V_MiseADisposition r2 ? succeed
norepairer: V_LibereGroupeVide r2 ? fail

# Field workers for an unexploited field near a cave, carrying home to it.
kind 11 fields
fields:     B_TestMaxChampsExploites ? fail
            I_ChercheChampNonExploite -> r2 ? : fail
            I_DonneCaveAssocieeChamp r2 -> r3 ? : fail
            I_DonneNoGroupe 4 -> r4 ? : fail
            V_SetMaxUnites r4 2
            B_CompleteGroupe r4 5 ? : noworker
            V_SetChampExploite r2 r4 ? : noroom
            V_Recolter r2 r3 r4 ? succeed
noroom:     V_MiseADisposition r4 ? fail
noworker:   V_LibereGroupeVide r4 ? fail

# A miner for a mine near a cave: it digs, brings its loads to the cave, and
# goes back while the mine holds ore. A new cave is the player's only once a
# colonist lives in it: the search is tried again for a while.
kind 12 mine
mine:       0x4812F4 0 -> r6
seek:       I_ChercheMine -> r2 ? found
            0x4812AC r6 1 -> r6
            0x481296 r6 20 ? fail
            I_RegraDorme 200 ? seek
found:      I_DonneCaveAssocieeMine r2 -> r3 ? : fail
            I_DonneNoGroupe 5 -> r4 ? : fail
            V_SetMaxUnites r4 1
            B_CompleteGroupe r4 7 ? : nominer
            V_SetMineExploitee r2 r4
dig:        V_ExploiteMine r2 r3 r4
            I_RegraDorme 500
            V_SetNavetteCaveToCulture r3 r3 r4
            I_RegraDorme 200
            I_DonneValeurMine r2 -> r5 ? : done
            0x481296 r5 0 ? dig
done:       V_MiseADisposition r4 ? succeed
nominer:    V_LibereGroupeVide r4 ? fail

# One exploited field in turn (r1 its group): idle workers go back to it.
kind 13 tend
tend:       I_DonneChampAssocieGroupe r1 -> r2 ? : fail
            I_DonneCaveAssocieeChamp r2 -> r3 ? : fail
            V_Recolter r2 r3 r1 ? succeed

# War: the least liked player (else player 0) has a structure to attack; a
# group is filled from the pool and the reserve and sent at it.
kind 21 war
war:        I_DonnePositionMaVille -> r3
            I_DonneNationPlusBasse -> r2 ? : human
            I_DonneBatimentAAttaquer r2 0 r3 -> r4 ? attack
human:      0x4812F4 0 -> r2
            I_DonneBatimentAAttaquer r2 0 r3 -> r4 ? : fail
attack:     V_DeclareGuerre r2
            I_DonneNoGroupe 8 -> r6 ? : fail
            V_SetMaxUnites r6 3
            I_RecupereNoGroupe 0 -> r5 ? : backup
            I_CompleteMilitairesDansGroupe r5 r6 100 r3
backup:     I_RecupereNoGroupe 9 -> r5 ? : go
            I_CompleteMilitairesDansGroupe r5 r6 100 r3
go:         V_AttaquerBatiment r4 r6
            I_RegraDorme 600
            V_MiseADisposition r6 ? succeed

# After the survival phase, every round of the resource kernel: colonists
# are produced, and the structures that train units each bring up a colonist
# and recruit: a fighter at type 1, a field worker at type 2. A structure
# recruits only while another colonist stays behind (one its last colonist
# leaves goes back to nobody).
kind 4 grow
grow:       V_SetProductionColonsOn
            I_AiJeBatiment 1 -> r2 ? : workers
            V_TricheColon r2 ? : workers
            B_OccupationColonMinBatiment r2 2 ? : workers
            V_BatimentRecruteUnite r2 0
workers:    I_AiJeBatiment 2 -> r3 ? : rest
            V_TricheColon r3 ? : rest
            B_OccupationColonMinBatiment r3 2 ? : rest
            V_BatimentRecruteUnite r3 5
rest:       I_RegraDorme 400 ? succeed

# Colonist production: a new colonist in the first structure of the
# priority list someone lives in (it joins the new units, whom the builders
# take to staff new structures); the task rests a while after it (so that it
# is not posted again at once).
kind 8 produce
produce:    I_DonneBatimentOccupe 1 -> r2 ? : fail
            V_TricheColon r2 ? : fail
            I_RegraDorme 300 ? succeed

# A workshop at work (posted while the player has one): a pilot is brought
# up in it and a flying machine built there; a workshop builds nothing else.
kind 6 workshop
workshop:   I_AiJeBatiment 5 -> r3 ? : fail
            V_TricheColon r3 ? : fail
            B_OccupationColonMinBatiment r3 2 ? : fail
            V_BatimentRecruteUnite r3 11
            I_RegraDorme 600 ? succeed

# The monsters' raids (r1 the group, r2 the target cell, r3 where it set out).
kind 46 ambush
ambush:     V_DeplaceGroupe r1 r2 ? succeed
kind 47 raid
raid:       V_DeplaceGroupe r1 r2
            I_RegraDorme 400
            V_DeplaceGroupe r1 r3 ? succeed
kind 48 assault
assault:    I_DonneBatimentSurCase r2 -> r4 ? : raid
            V_AttaquerBatiment r4 r1 ? succeed
)";

// --- Executable tables -------------------------------------------------------------------

// Synthetic homes of tables the executable points at.
constexpr u32 kBuildOrderTable = 0x48F840;  // 22 (type, level) pairs
constexpr u32 kTransferEntries = 0x48F880;  // 4 bytes per entry
constexpr u32 kBuildOrderTables =
    ov_core::memory_map::kBuildOrderTables;  // 2 x u32: the table of the survival phase, then the later one

// The build order: a cave (type 3) and a structure of type 4 first (the two
// end the survival phase), then type 5, then a second of each.
constexpr std::array<std::pair<u8, u8>, 8> kBuildOrder = {
    {{3, 1}, {4, 1}, {5, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}};

// Who joins a group of a kind when the pool has no unit of the type: colonists
// from the released colonists' group, then from the colonist group while it
// keeps one; fighters from the reserve.
struct Transfer {
  u8 kind;
  u8 source_kind, type, minimum;
};
constexpr std::array<Transfer, 3> kTransfers = {{{2, 11, 9, 0}, {2, 10, 9, 1}, {8, 9, 0, 0}}};

// Unit types that fight: they serve in attack groups (kind 8) and the reserve (kind 9).
constexpr std::array<u8, 3> kFighters = {0, 1, 2};
constexpr u32 kFighterKinds = (1u << 8) | (1u << 9);

constexpr std::array<u32, 2> kRecruiters = {2, 1};  // structure types that recruit
constexpr u8 kComplete = 5;                         // structure status of a standing structure

// --- Towns ---------------------------------------------------------------------------------

constexpr u8 kIdle = 7;
constexpr u8 kLodged = 14;
constexpr u8 kFighter = 0;
constexpr u8 kFieldWorker = 5;
constexpr u8 kBuilder = 7;
constexpr u8 kColonist = 9;
constexpr u8 kDwelling = 1;
constexpr u8 kBarracks = 2;
constexpr u8 kRipeField = 52;
constexpr u8 kEmptyField = 28;
constexpr u16 kMineLeft = 595;  // the terrain of a mine's two top cells
constexpr u16 kMineRight = 596;
constexpr u32 kGhostTypes = ~0x3Eu;    // a set bit keeps a type off the site: types 1 to 5 may build
constexpr u16 kBuildableGround = 349;  // a terrain word structures may stand on
constexpr u32 kSiteSide = 3;           // the widest of the types 1 to 5, the workshop
constexpr u32 kStructureDamage = 6;

}  // namespace
}  // namespace ai_stage

std::string computer_player_rules_text() { return ai_stage::kRules; }

AssembledRules computer_player_rules() {
  AssembledRules rules = assemble_rules(ai_stage::kRules);
  if (!rules.ok()) {
    std::fprintf(stderr, "computer player rules: %s\n", rules.error.c_str());
    std::abort();
  }
  return rules;
}

void plant_computer_player_tables(PeImage& pe) {
  using namespace ai_stage;
  for (u32 k = 0; k < kBuildOrder.size(); ++k) {
    pe.u8(kBuildOrderTable + 2 * k, kBuildOrder[k].first).u8(kBuildOrderTable + 2 * k + 1, kBuildOrder[k].second);
  }
  pe.u32(kBuildOrderTables, kBuildOrderTable).u32(kBuildOrderTables + 4, kBuildOrderTable);
  // Transfer priorities, the entries of each destination kind together.
  u32 entry = kTransferEntries;
  for (u32 i = 0; i < kTransfers.size();) {
    const u8 kind = kTransfers[i].kind;
    pe.u32(mm::kTransferPriorities + 16 * kind + 4, entry);
    u32 count = 0;
    for (; i < kTransfers.size() && kTransfers[i].kind == kind; ++i, ++count, entry += 4) {
      pe.u8(entry, kTransfers[i].source_kind)
          .u8(entry + ov_core::transfer_row::kUnitType.offset, kTransfers[i].type)
          .u8(entry + ov_core::transfer_row::kMinimum.offset, kTransfers[i].minimum);
    }
    pe.u32(mm::kTransferPriorities + 16 * kind, count);
  }
  for (const u8 t : kFighters) pe.u32(mm::kKindMasks + 4 * t, kFighterKinds);
  // The structures that may be chosen to recruit, first choice first.
  pe.u32(mm::kOccupiedPriorities, kRecruiters.size());
  for (u32 i = 0; i < kRecruiters.size(); ++i) pe.u32(mm::kOccupiedPriorities + 4 + 4 * i, kRecruiters[i]);
  // State set 0: a standing structure.
  pe.u32(mm::kStructureStateSets, 1).u32(mm::kStructureStateSets + 4, kComplete);
  // Attack target list 0: category 1 (structure types 1 to 4), then the
  // ending 0, whose category is empty.
  pe.u32(mm::kTargetLists, 1).u32(mm::kTargetLists + 4, 0);
  const u32 category = mm::kTargetCategories + 24;
  pe.u32(category, 4);
  for (u32 t = 0; t < 4; ++t) pe.u32(category + 4 + 4 * t, t + 1);
}

void plant_computer_town(StageFile& s, const ComputerTown& town, bool core) {
  using namespace ai_stage;
  const auto at = [&](u32 dx, u32 dy) { return cell_of(town.x + dx, town.y + dy); };
  u16 slot = town.first_unit;
  const auto unit = [&](u8 type, u32 dx, u32 dy, u8 state = kIdle) {
    s.unit(slot++, stage_unit_record(town.player, type, at(dx, dy), state));
  };
  if (core) {
    // Both have the room the structure types give.
    Bytes dwelling = stage_structure_record(town.player, kDwelling, at(8, 8));
    give_room(dwelling);
    s.structure(town.first_structure, dwelling);
    // The barracks is damaged, and a colonist lives in it.
    Bytes barracks = stage_structure_record(town.player, kBarracks, at(12, 8));
    give_room(barracks);
    put16(barracks, kStructureDamage, 20);
    house_unit(barracks, static_cast<u16>(slot + 2));
    s.structure(static_cast<u16>(town.first_structure + 1), barracks);
    unit(kFighter, 6, 12);
    unit(kFighter, 8, 14);
    unit(kColonist, 12, 12, kLodged);
  }
  // Builders (who also dig), field workers and colonists (clear of the
  // doors of the dwelling and the barracks).
  for (u32 i = 0; i < 3; ++i) unit(kBuilder, 2 + 2 * i, 10);
  unit(kFieldWorker, 10, 12);
  unit(kFieldWorker, 14, 12);
  unit(kColonist, 16, 10);
  unit(kColonist, 18, 10);
  // Ghost sites for types 1 to 5, on buildable ground as wide as the
  // largest of them (the workshop's 3 x 3) from the site's cell on.
  const auto site = [&](u32 dx, u32 dy) {
    s.ghost(at(dx, dy), kGhostTypes);
    for (u32 y = 0; y < kSiteSide; ++y) {
      for (u32 x = 0; x < kSiteSide; ++x) s.tile(at(dx + x, dy + y), kBuildableGround);
    }
  };
  for (u32 i = 0; i < 5; ++i) site(1 + 4 * i, 5);
  site(2, 13);
  // A potato field with two empty cells to work.
  for (u32 y = 15; y < 19; ++y) {
    for (u32 x = 12; x < 20; ++x) s.terrain_class(at(x, y), kRipeField);
  }
  s.terrain_class(at(15, 16), kEmptyField).terrain_class(at(16, 16), kEmptyField);
  // A mine.
  s.tile(at(2, 16), kMineLeft).tile(at(3, 16), kMineRight);
  s.mine(at(2, 16), 400);
}

void plant_monster_spot(StageFile& s, u16 cell, u16 mask, u16 seconds) {
  Bytes e(12, 0);
  put16(e, 0, cell);
  put16(e, 2, mask);
  put16(e, 4, seconds);
  s.monster_entry(e);
}

void plant_rival_towns_and_monster_spots(StageFile& s) {
  // The computer players' towns.
  constexpr u16 kPerTown = kTownCoreUnits + kTownExtraUnits;
  plant_computer_town(s, {1, 210, 20, 10, 10}, true);
  plant_computer_town(s, {2, 210, 210, static_cast<u16>(10 + kPerTown), 20}, true);
  plant_computer_town(s, {3, 20, 210, static_cast<u16>(10 + 2 * kPerTown), 30}, true);
  // Monster spots in the middle: four that spawn raids of groups 0 to 2 in
  // turn, every 20 to 50 seconds (the stage gives spot periods in seconds),
  // and an ambush spot.
  plant_monster_spot(s, cell_of(120, 120), 0x7, 20);
  plant_monster_spot(s, cell_of(136, 120), 0x7, 30);
  plant_monster_spot(s, cell_of(120, 136), 0x7, 40);
  plant_monster_spot(s, cell_of(136, 136), 0x7, 50);
  plant_monster_spot(s, cell_of(128, 100), 0, 0);
}

StageFile synthetic_stage_towns() {
  using namespace ai_stage;
  StageFile s;
  s.size(256, 256).view_origin(0, 0, 0).view_origin(1, 200, 10).view_origin(2, 200, 200).view_origin(3, 10, 200);
  for (u32 p = 0; p < 4; ++p) s.resource(1, p, 450).resource(2, p, 350).resource(0, p, 250);
  // Player 0: a dwelling, a cave and a few units.
  s.structure(0, stage_structure_record(0, kDwelling, cell_of(20, 20)));
  s.structure(1, stage_structure_record(0, 3, cell_of(24, 20)));
  s.unit(0, stage_unit_record(0, kFighter, cell_of(20, 26)));
  s.unit(1, stage_unit_record(0, kFighter, cell_of(22, 26)));
  s.unit(2, stage_unit_record(0, kColonist, cell_of(24, 26)));
  plant_rival_towns_and_monster_spots(s);
  s.unit_filler(0x4B);
  return s;
}

}  // namespace ov_test
