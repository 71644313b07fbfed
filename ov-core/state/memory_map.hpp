// The one map of the legacy game's memory: every legacy global address the
// engine reads or writes, named once and grouped by what it holds, with the
// layouts of the records that live there and checked accessors for them.
#pragma once

#include <array>
#include <cstdint>

#include "common/session_addresses.hpp"
#include "common/sound_addresses.hpp"
#include "state/memory.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/result.hpp"

namespace ov_core::memory_map {

// The layouts of the records live in the record headers of state/:
// bag_record.hpp, unit_record.hpp (with the unit type record),
// structure_record.hpp (with the structure type record), projectile_record.hpp,
// group_record.hpp, player_records.hpp and the others. Their typed fields are
// the only names of the fields; this map names where the records live.

// --- Player records: five 20-byte records at [0x5080A8] (current), [0x5080AC] (stored) ---------
// The record's fields: state/player_records.hpp, namespace alliance.
inline constexpr std::uint32_t kPlayerRecordsCurrent =
    ov_common::session_addresses::kPlayerRecords;                // u32: address of the five current alliance records
inline constexpr std::uint32_t kPlayerRecordsStored = 0x5080AC;  // u32: address of the five stored alliance records

// --- Unit records: 800 records of 276 bytes from [0x4E19A0] ----------------------------------------
// The record's fields: state/unit_record.hpp, namespace unit; the names to use.
inline constexpr std::uint32_t kUnitTablePtr = 0x4E19A0;  // u32: address of unit record 0
inline constexpr std::uint32_t kUnitSlots = 800;
inline constexpr std::uint32_t kLastUnitAddress = 0xFFFFFEEC;  // the last address a whole record fits at below 2^32

// Unit type records: 26 records of 50 bytes (state/unit_record.hpp, namespace unit_type).
inline constexpr std::uint32_t kUnitTypes = 0x4965AE;  // unit type records

// --- Structure records: 1000 records of 276 bytes at 0x49A0C8 --------------------------------------
// The record's fields: state/structure_record.hpp, namespace structure; the names to use.
inline constexpr std::uint32_t kStructureTable = 0x49A0C8;  // structure record 0
inline constexpr std::uint32_t kStructureSlots = 1000;

// The address of structure record `slot` (the table is fixed in the image);
// AddressOverflow when the record would reach past the 32-bit address space.
// Every structure record address is computed here.
inline Result<std::uint32_t> structure_record(std::uint32_t slot) {
  const std::uint64_t address = std::uint64_t{kStructureTable} + std::uint64_t{structure::kSize} * slot;
  if (address > std::uint64_t{0xFFFFFFFF} - structure::kSize + 1) return fail(EngineError::address_overflow());
  return static_cast<std::uint32_t>(address);
}
constexpr std::uint32_t unit_type_record(std::uint32_t type) { return kUnitTypes + unit_type::kSize * type; }

// The address of unit record `index` (its low 16 bits) in the unit table at
// `table`; AddressOverflow when the record would reach past the 32-bit
// address space. Every unit record address is computed here.
inline Result<std::uint32_t> unit_record_in(std::uint32_t table, std::uint32_t index) {
  const std::uint64_t address = std::uint64_t{table} + std::uint64_t{unit::kSize} * (index & 0xFFFF);
  if (address > kLastUnitAddress) return fail(EngineError::address_overflow());
  return static_cast<std::uint32_t>(address);
}
// The same, the table's address read from the image.
inline Result<std::uint32_t> unit_record(const memory::MemoriaJogo& mem, std::uint32_t index) {
  OV_ASSIGN(const std::uint32_t table, mem.u32(kUnitTablePtr));
  return unit_record_in(table, index);
}

// The whole unit table in one view, from record 0, when it lies in one region
// as a loaded game's does; an empty view when it does not. Valid as long as
// MemoriaJogo::read's views are: scans that write nothing read it once.
struct UnitTableView {
  std::uint32_t base = 0;  // the address of record 0
  ByteView bytes;
};
UnitTableView unit_table_view(const memory::MemoriaJogo& mem);

// --- Image helpers ---------------------------------------------------------------------------

// Writes n equal bytes from the address.
Status fill(memory::MemoriaJogo& mem, std::uint32_t address, std::uint32_t n, std::uint8_t byte);

// Copies n bytes inside the image: all n are read first, then written.
Status copy(memory::MemoriaJogo& mem, std::uint32_t destination, std::uint32_t source, std::uint32_t n);

// Empties the bag record at the address, field by field in the legacy order.
Status bag_reset(memory::MemoriaJogo& mem, std::uint32_t bag);

// The byte of a map layer at a cell; `layer` is the global holding the
// layer's address, read again at every access so that a moved layer is seen
// at once.
Result<std::uint8_t> layer_u8(const memory::MemoriaJogo& mem, std::uint32_t layer, std::uint32_t cell);
Status set_layer_u8(memory::MemoriaJogo& mem, std::uint32_t layer, std::uint32_t cell, std::uint8_t value);

// ================================================================================================
// Legacy globals, grouped by what they hold. Each entry gives the width of what
// lives there ("u16", "u32 + 4p": one u32 per player p, "u32: address of ...")
// and what it means. Offsets inside records are the record headers'.
// ================================================================================================

// --- Map layers and map size -------------------------------------------------------------------------
inline constexpr std::uint32_t kMapWidth = 0x497168;            // u16, cells
inline constexpr std::uint32_t kMapHeight = 0x49716A;           // u16, cells
inline constexpr std::uint32_t kUnitMap = 0x4E0F38;             // u32: one u16 per cell, region label or occupant code
inline constexpr std::uint32_t kTerrainWords = 0x507D70;        // u32: u16 terrain word per cell
inline constexpr std::uint32_t kClassMap = 0x507D74;            // u32: class byte per cell; 29 to 52 show colour 30
inline constexpr std::uint32_t kDiscoveryMaps = 0x507D78;       // u32 + 4p: player p's discovery map
inline constexpr std::uint32_t kLightMaps = 0x507D88;           // u32 + 4p: player p's light map (bit 4 set while dark)
inline constexpr std::uint32_t kSightCounters = 0x507D98;       // u32 + 4p: sight discs covering each cell
inline constexpr std::uint32_t kCollisionMap = 0x507DA8;        // u8 per cell: bit 0 unit, bit 1 unit of type 16 or 17
inline constexpr std::uint32_t kObjectMap = 0x507DAC;           // u8 per cell: animation counter of the object
inline constexpr std::uint32_t kObstacleTablePtr = 0x507DB0;    // u8 per tile number
inline constexpr std::uint32_t kMines = 0x509954;               // 20 x {u16 cell, u16 capacity}
inline constexpr std::uint32_t kCaveChanceHuman = 0x50A9C0;     // u32 "ProbaCaveJoueur"
inline constexpr std::uint32_t kCaveChanceComputer = 0x50A9C4;  // u32 "ProbaCaveIA"
inline constexpr std::uint32_t kMineFlags = 0x51A9CC;           // 20 × u8

// --- Unit records and unit tables --------------------------------------------------------------------
inline constexpr std::uint32_t kPathRequestUnit = 0x496304;     // u16 unit whose path is being computed, 0xFFFF none
inline constexpr std::uint32_t kReloadTimes = 0x4965DE;         // u16 per unit type, 50-byte stride
inline constexpr std::uint32_t kUnitHovered = 0x496AC2;         // u16, 0xFFFF none
inline constexpr std::uint32_t kUnitBlocker = 0x4E0F34;         // u8: a unit met on the way is never the target
inline constexpr std::uint32_t kUnitsPerOwner = 0x4E1928;       // + 2 owner: u16, owners 0 to 4
inline constexpr std::uint32_t kDamageListPointers = 0x4E199C;  // u32: address of the 27 list pointers
inline constexpr std::uint32_t kStoredBestUnits = 0x4E19C4;     // copy of the best-units table kept between missions
inline constexpr std::uint32_t kBestUnits = 0x4E19EC;           // 4 players x 5 slots x {u8 type, u8 experience}
inline constexpr std::uint32_t kBalloons = 0x4E1A14;            // 8 bytes per player
inline constexpr std::uint32_t kFoundUnit = 0x4E1A34;           // u16: the unit found on the next cell
inline constexpr std::uint32_t kFreeCell = 0x4E1A36;            // u16: the free cell found for it
inline constexpr std::uint32_t kOtherLiving = 0x4E1A38;         // u16: living units of every other owner
inline constexpr std::uint32_t kLocalLivingUnits = 0x4E1A3A;    // u16: living units of the local player
inline constexpr std::uint32_t kUnitsPerPlayerType = 0x4E1A3C;  // u16 per (owner 0..3, type 0..25)

// --- Unit and structure type tables ------------------------------------------------------------------
// The structure type record's fields: state/structure_record.hpp, namespace structure_type.
inline constexpr std::uint32_t kStructureTypes = 0x495D8C;  // 52-byte structure type records: +0 width, +2 height
inline constexpr std::uint32_t kUnitFootprint = 0x4962C8;   // u8 × 26: per-type byte of the image (read only)
inline constexpr std::uint32_t kFootprint = 0x4E0F48;       // u8: footprint byte of the path request

// --- Structure records and structure tables ----------------------------------------------------------
inline constexpr std::uint32_t kSelectedStructures = 0x495BE0;  // u16 per player, 0xFFFF none
inline constexpr std::uint32_t kHospitalBeds = 0x495BE8;    // u8: places of a type-19 structure kept for the wounded
inline constexpr std::uint32_t kHangarCapacity = 0x495BE9;  // u8: a hangar stocks units while it holds at most half
inline constexpr std::uint32_t kTurretPeriod11 = 0x495BFA;  // u16: frames between two shots of a type-11 turret
inline constexpr std::uint32_t kTurretPeriod10 = 0x495BFC;  // u16: frames between two shots of a type-10 turret
inline constexpr std::uint32_t kTurretStructureReach = 0x495BFE;  // u16: cells a turret searches for structures
inline constexpr std::uint32_t kTurretUnitReach = 0x495C00;       // u16: cells a turret searches for units
inline constexpr std::uint32_t kStructureDivisor = 0x495C02;      // u16: frames between two structure-loop flag clears
// The footprint maps (width × height bytes, non-zero = part of the building) of
// structure types 0 to 21; types 15 and 20 share one.
inline constexpr std::array<std::uint32_t, 22> kStructureFootprints = {
    0x495C04, 0x495C10, 0x495C30, 0x495C50, 0x495CEC, 0x495C80, 0x495D6C, 0x495D30, 0x495CF8, 0x495D8A, 0x495D64,
    0x495D5C, 0x495D8B, 0x495C6C, 0x495CA4, 0x495D1C, 0x495CD4, 0x495CE8, 0x495D48, 0x495CBC, 0x495D1C, 0x495CC8};
inline constexpr std::uint32_t kStructureStateSets = 0x498610;     // + 28k: u32 count, then u32 status values
inline constexpr std::uint32_t kStructureCapacity = 0x495D9E;      // u8 + 52t
inline constexpr std::uint32_t kStructureHovered = 0x496AC4;       // u16, 0xFFFF none
inline constexpr std::uint32_t kStructureHeader = 0x49A070;        // + 22 player + type: u8
inline constexpr std::uint32_t kStructuresByOwner = 0x4DFAA8;      // + 4 owner: u32, owners 0 to 3
inline constexpr std::uint32_t kDismantledOwner = 0x4DFAB8;        // u8: owner of the structure last dismantled
inline constexpr std::uint32_t kCaveCapacity = 0x4DFB2E;           // + 6p: u16 divisor of the stock level
inline constexpr std::uint32_t kCaveLevel = 0x4DFB30;              // + 6p: u8 cave stock level
inline constexpr std::uint32_t kStructureFlagB = 0x4DFB50;         // u8, cleared after every structure loop
inline constexpr std::uint32_t kStructureDamageList11 = 0x4DFB64;  // section: name of structure type 11
inline constexpr std::uint32_t kStructureDamageList10 = 0x4DFB80;  // section: name of structure type 10
inline constexpr std::uint32_t kStructureFlagA = 0x4DFB9B;         // u8, cleared every `divisor` frames
inline constexpr std::uint32_t kStructureBonus = 0x4E02F0;         // + 44 player + 2 structure type
inline constexpr std::uint32_t kNovaSteps = 0x495BF0;       // u16: paid steps of a type-20 structure's progression
inline constexpr std::uint32_t kNovaStepPeriod = 0x495BF2;  // u16: frames between two paid steps
inline constexpr std::uint32_t kNovaStepFood = 0x495BF4;    // u16: resource 1 paid per step
inline constexpr std::uint32_t kNovaStepStone = 0x495BF6;   // u16: resource 2 paid per step

// --- Structure profile: section and key texts of the words read at start-up -------------------
inline constexpr std::uint32_t kProfileSweepSection = 0x4942A3;      // text: section of the sweep period
inline constexpr std::uint32_t kProfileSweepKey = 0x494295;          // text: key of the sweep period
inline constexpr std::uint32_t kProfileNovaFoodSection = 0x4942B9;   // text: section of the resource 1 per type-20 step
inline constexpr std::uint32_t kProfileNovaFoodKey = 0x4942AA;       // text: key of the resource 1 per type-20 step
inline constexpr std::uint32_t kProfileNovaStoneSection = 0x4942CE;  // text: section of the resource 2 per type-20 step
inline constexpr std::uint32_t kProfileNovaStoneKey = 0x4942C0;      // text: key of the resource 2 per type-20 step
inline constexpr std::uint32_t kProfileNovaStepsSection = 0x4942E4;  // text: section of the type-20 paid steps
inline constexpr std::uint32_t kProfileNovaStepsKey = 0x4942D5;      // text: key of the type-20 paid steps
inline constexpr std::uint32_t kProfileNovaPeriodSection =
    0x4942F5;                                                       // text: section of the frames between type-20 steps
inline constexpr std::uint32_t kProfileNovaPeriodKey = 0x4942EB;    // text: key of the frames between type-20 steps
inline constexpr std::uint32_t kProfileMarketSection = 0x49430D;    // text: section of the market counter period
inline constexpr std::uint32_t kProfileMarketKey = 0x4942FC;        // text: key of the market counter period
inline constexpr std::uint32_t kProfileProposalSection = 0x494325;  // text: section of the proposal counter period
inline constexpr std::uint32_t kProfileProposalKey = 0x494314;      // text: key of the proposal counter period
inline constexpr std::uint32_t kProfileTurret11Section = 0x49433F;  // text: section of the type-11 turret period
inline constexpr std::uint32_t kProfileTurret11Key = 0x49432C;      // text: key of the type-11 turret period
inline constexpr std::uint32_t kProfileTurret10Section = 0x49435D;  // text: section of the type-10 turret period
inline constexpr std::uint32_t kProfileTurret10Key = 0x494346;      // text: key of the type-10 turret period
inline constexpr std::uint32_t kProfileTurretUnitsSection = 0x494377;  // text: section of the turret unit reach
inline constexpr std::uint32_t kProfileTurretUnitsKey = 0x494364;      // text: key of the turret unit reach
inline constexpr std::uint32_t kProfileTurretStructuresSection =
    0x494394;                                                           // text: section of the turret structure reach
inline constexpr std::uint32_t kProfileTurretStructuresKey = 0x49437E;  // text: key of the turret structure reach
inline constexpr std::uint32_t kHangarLists = 0x4E296C;  // 10 × u16 + 20p: hangar structure indices, 0xFFFF empty

// --- Players and resources ---------------------------------------------------------------------------
inline constexpr std::uint32_t kContactPlayer = 0x496F8C;   // u8 + p: the other player, 255 for none
inline constexpr std::uint32_t kResourceValues = 0x496FCC;  // 3 × u8
inline constexpr std::uint32_t kSympathyEvents = 0x497288;  // + 16e: sympathy event record of event kind e
inline constexpr std::uint32_t kSurvivalResourcePeriod =
    0x498C38;  // u32: computer players' resource period (survival defaults)
inline constexpr std::uint32_t kPlayerBuildCounters = 0x4DFB2C;  // + 6p: u16 cave count
inline constexpr std::uint32_t kPlayerBytes4DFB48 =
    0x4DFB48;  // u8 + p: learning structures (type 6) owned, cleared at start-up
inline constexpr std::uint32_t kCannotPay = 0x4DFB54;  // u8 + p: the player could not pay a structure's upkeep
inline constexpr std::uint32_t kHealingUnpaid =
    0x4DFB58;  // u8 + p: the player could not pay a hospital's care, cleared at start-up
inline constexpr std::uint32_t kRepairCostMarks = 0x4DFB5C;  // u16 + 2p: cost already charged for the repair under way
inline constexpr std::uint32_t kRequestOwner = 0x4E0F41;     // u8: owner of the requesting unit
inline constexpr std::uint32_t kCurrentPlayer = 0x4E2480;    // u8: the player whose turn is being played
inline constexpr std::uint32_t kFirstPlayerColours = 0x4E24DC;  // u8 + player: marker colour
inline constexpr std::uint32_t kAllianceFlags = 0x4E2918;       // u8 + 4p + q: p and q are allied (4 × 4)
inline constexpr std::uint32_t kOwnContact = 0x4E2928;          // u8 + p: 1 when the player is his own contact
inline constexpr std::uint32_t kDemandResources = 0x4E2D14;     // 3 × u16 + 6p
// The players' stocks: 32 bytes per player p, an 8-byte slot per resource r
// at + 32p + 8r (state/player_records.hpp) holding two u16 counters: the
// reserve (+0) and the player's amount (+2), which deliveries credit and costs
// are compared with; debits take from both. (The computer players' rules
// number the resources otherwise: their 0, 1 and 2 are the amounts at +10,
// +18 and +2.)
inline constexpr std::uint32_t kPlayerStock = 0x4E2EA8;      // u16 + 32p + 8r: the reserve counter
inline constexpr std::uint32_t kPlayerBags = 0x4DDD00;       // + 2288p: offer bag of type 15 (goods an upgrade takes)
inline constexpr std::uint32_t kResourceStock = 0x4E2EAA;    // u16 + 32p + 8r: the amount counter
inline constexpr std::uint32_t kLocalPlayer = 0x508041;      // u8: the player at this machine
inline constexpr std::uint32_t kAttackCounters = 0x508044;   // u32 + 20a + 4b
inline constexpr std::uint32_t kAllianceContact = 0x5080B0;  // u32 + 16i + 4j: j's proposal to i waits while non-zero
inline constexpr std::uint32_t kGhostOwners = 0x50C324;      // + i: u8, 255

// --- Technology and research -------------------------------------------------------------------------
inline constexpr std::uint32_t kResearchRate = 0x494CBB;         // f64: research rate
inline constexpr std::uint32_t kResearchCaps = 0x498464;         // + b: u8 last level of research branch b
inline constexpr std::uint32_t kTechnologyBags = 0x4DD6E8;       // + 2288p: the player's structure offer bags
inline constexpr std::uint32_t kStructureTechnology = 0x4DFAD4;  // + 22p + t: 1 when p may build structure type t
inline constexpr std::uint32_t kBonusTable = 0x4DFBA0;           // + 468p + 18t: bonus record of unit type t
inline constexpr std::uint32_t kUnitTechnology = 0x4E1934;       // + 26p + t: 1 when p may produce unit type t
inline constexpr std::uint32_t kResearch = 0x5080F4;             // + 16p: u8 levels +0..+3, u8 branch +4
inline constexpr std::uint32_t kStoredResearch = 0x508134;       // the four records kept between missions
inline constexpr std::uint32_t kResearchCounter = 0x508174;      // u16 + 2p: scientists counted since the last step
inline constexpr std::uint32_t kInventions = 0x50817C;           // + 360b + 12l: research item l of branch b
inline constexpr std::uint32_t kInventionCount = 0x50871C;       // u8 per player

// --- Computer players --------------------------------------------------------------------------------
inline constexpr std::uint32_t kKindMasks = 0x4989F8;  // + 4t: u32, bit k: type t serves in groups of kind k
inline constexpr std::uint32_t kTransferPriorities =
    0x4988C0;  // + 16k: u32 entry count, u32 address of 4-byte entries (source kind, unit type, i8 minimum)
inline constexpr std::uint32_t kOccupiedPriorities = 0x498588;  // u32 count, then u32 structure types from +4
inline constexpr std::uint32_t kMessageTables = 0x498B38;  // + 4a: u32 unit message table of group activity a, 0 none
inline constexpr std::uint32_t kSurvivalCityPeriod =
    0x498C10;                                                // u32: computer players' city period (survival defaults)
inline constexpr std::uint32_t kSurvivalGrowth = 0x498C4C;   // u32: computer players' growth value (survival defaults)
inline constexpr std::uint32_t kSurvivalCeiling = 0x498C60;  // u32: computer players' ceiling (survival defaults)
inline constexpr std::uint32_t kSurvival52 =
    0x498C64;  // u32: survival default copied to offset 52 of the resource record
inline constexpr std::uint32_t kSurvival56 =
    0x498C68;  // u32: survival default copied to offset 56 of the resource record
inline constexpr std::uint32_t kSurvival60 =
    0x498C6C;  // u32: survival default copied to offset 60 of the resource record
inline constexpr std::uint32_t kSurvivalWarPeriod = 0x498CB0;  // u32: computer players' war period (survival defaults)
inline constexpr std::uint32_t kSurvivalReserveFactor =
    0x498CC4;  // u32: computer players' reserve factor (survival defaults)
inline constexpr std::uint32_t kNormalCityPeriod = 0x498C14;      // u32: city period after the survival phase
inline constexpr std::uint32_t kBuildOrderTables = 0x498C24;      // + 4v: u32 address of build-order table v
inline constexpr std::uint32_t kNormalResourcePeriod = 0x498C3C;  // u32: resource period after the survival phase
inline constexpr std::uint32_t kNormalGrowth = 0x498C50;          // u32: growth threshold after the survival phase
inline constexpr std::uint32_t kNormalCeiling = 0x498C70;         // u32: stock ceiling after the survival phase
inline constexpr std::uint32_t kNormal52 = 0x498C74;              // u32: copied to offset 52 of the resource record
inline constexpr std::uint32_t kNormal56 = 0x498C78;              // u32: copied to offset 56 of the resource record
inline constexpr std::uint32_t kNormal60 = 0x498C7C;              // u32: copied to offset 60 of the resource record
inline constexpr std::uint32_t kNormalWarPeriod = 0x498CB4;       // u32: war period after the survival phase
inline constexpr std::uint32_t kNormalReserveFactor = 0x498CC8;   // u32: reserve factor after the survival phase
inline constexpr std::uint32_t kWarUnitTableA = 0x498CD8;         // (unit type, structure type) byte pairs, 255 ends
inline constexpr std::uint32_t kWarUnitTableC = 0x498CE0;         // (unit type, structure type) byte pairs, 255 ends
inline constexpr std::uint32_t kWarUnitTableB = 0x498CEC;         // (unit type, structure type) byte pairs, 255 ends
inline constexpr std::uint32_t kStrengths = 0x498CF4;             // + 4t: u32 strength of unit type t
inline constexpr std::uint32_t kStructureStrengths = 0x498D5C;    // + 4t: u32 strength (threat) of structure type t
inline constexpr std::uint32_t kAiSeed = 0x498DB4;                // u32: ai_seed mod 0x7FFFFFFF
inline constexpr std::uint32_t kBehaviours = 0x498E94;            // u32 + 4b: address of behaviour record b
inline constexpr std::uint32_t kDefaultBehaviours = 0x498EC4;     // + 4k: u8 behaviour of a new group of kind k
inline constexpr std::uint32_t kHumanOnly = 0x50A9BC;             // u8 "HumanOnly"
inline constexpr std::uint32_t kStoredActionCount = 0x50AE80;     // u32: AI actions stored
inline constexpr std::uint32_t kActions = 0x50AE84;               // 16-byte entries
inline constexpr std::uint32_t kInfluence = 0x50C614;             // zone records: u16 x min first
inline constexpr std::uint32_t kTasks = 0x512320;                 // 100 records of 96 bytes; +0 next task
inline constexpr std::uint32_t kFreeTasks = 0x5148A0;             // list head: first, count, record size, table
inline constexpr std::uint32_t kSolverContexts = 0x5148B0;        // five task list heads, 16 bytes apart
inline constexpr std::uint32_t kRuleCountAfterMarks = 0x514900;   // u32: n - 4
inline constexpr std::uint32_t kLiveTasks = 0x514904;             // u32 tasks in use
inline constexpr std::uint32_t kRuleRecords = 0x514910;           // 20 * n bytes
inline constexpr std::uint32_t kRuleEntryTable = 0x51A720;        // + 2 × kind: u16
inline constexpr std::uint32_t kAiStatusRecord =
    0x51A98C;  // u8 + 16p: computer player status record (same record as kAiStatus, counted from 4 bytes earlier)
inline constexpr std::uint32_t kAiStatus = 0x51A990;        // + 16p: +0 u8 non-zero once the player is eliminated
inline constexpr std::uint32_t kMissionAiBuild = 0x51B84C;  // + p × build record size: computer player build records
inline constexpr std::uint32_t kAiResources = 0x51BA3C;  // + p × resource record size: computer player resource records
inline constexpr std::uint32_t kAiReserves = 0x51BA6C;   // 3 × i32 + 168p: reserves of resources 1, 2 and 0
inline constexpr std::uint32_t kStoneStockRest = 0x51BCF4;     // u32: the rest of the stone stock's divisor
inline constexpr std::uint32_t kStoneStockShare = 0x51BCF8;    // u32: the computer's share of the stone stock
inline constexpr std::uint32_t kMissionAiWar = 0x51BCFC;       // + p × war record size: computer player war records
inline constexpr std::uint32_t kFieldListSize = 0x51BCF0;      // u32: entries of every exploited field list
inline constexpr std::uint32_t kFieldSearchRadius = 0x51BCDC;  // u32: ring bound of the computer players' field search
inline constexpr std::uint32_t kMineSearchRadius = 0x51BCE0;   // u32: ring bound of their mine search
inline constexpr std::uint32_t kSackSearchRadius = 0x51BCE4;   // u32: ring bound of their sack search
inline constexpr std::uint32_t kPotatoRadius = 0x51BCE8;       // u32: radius of the potato count around a field
inline constexpr std::uint32_t kPotatoThreshold = 0x51BCEC;    // u32: potatoes a field must exceed, and per worker
inline constexpr std::uint32_t kTargetLists = 0x498468;  // + 24S: u32 structure categories of target list S, 0 ends
inline constexpr std::uint32_t kTargetCategories = 0x4984F8;   // + 24h: u32 type count, then u32 structure types
inline constexpr std::uint32_t kRoomListCount = 0x4985CC;      // u32: structure types in the room priority list
inline constexpr std::uint32_t kRoomList = 0x4985D0;           // + 4i: u32 structure type
inline constexpr std::uint32_t kWarLists = 0x51BD24;           // + 4420p + 272k: war list k of player p
inline constexpr std::uint32_t kMonsterWarLists = 0x520234;    // war lists of the monsters
inline constexpr std::uint32_t kMonsterWarWaiters = 0x52023C;  // + 272k: waiting task of the monsters' war list k
inline constexpr std::uint32_t kWarStrengthMode3 = 0x521350;   // u32: base-group strength that attacks in mode 3
inline constexpr std::uint32_t kWarStrength = 0x521354;        // u32: base-group strength that attacks
// u32 at 0x521358: free stocks of the target worth a raid, kWarTargetStocks
// (named with the sound library's sample table, which starts at the same word).
inline constexpr std::uint32_t kWarTargetStrength = 0x521360;   // u32: target military strength below which to raid
inline constexpr std::uint32_t kSideDecisionPeriod = 0x521364;  // u32: frames between two side decisions
inline constexpr std::uint32_t kAmbushRotation = 0x5223D4;      // u32: spot offered last as an ambush spot

// --- Groups and raids --------------------------------------------------------------------------------
inline constexpr std::uint32_t kAmbushChance = 0x50A9C8;    // u32 "ProbaEmbuscade"
inline constexpr std::uint32_t kSpotsStarted = 0x50A9CC;    // u8: 0 until the first raid advance
inline constexpr std::uint32_t kSpotCount = 0x50A9CE;       // u16, at most 100
inline constexpr std::uint32_t kSpots = 0x50A9D0;           // 100 records of 12 bytes
inline constexpr std::uint32_t kRaids = 0x50AF84;           // + 26r + t: monsters of unit type t in raid r
inline constexpr std::uint32_t kGroupTotals = 0x50B124;     // + r: u8, not 0 when raid r is used
inline constexpr std::uint32_t kPendingCount = 0x50B134;    // u8: raid groups waiting
inline constexpr std::uint32_t kPendingGroups = 0x50B138;   // 16 × u32
inline constexpr std::uint32_t kMonsterCount = 0x50B178;    // u32 monster groups raised so far
inline constexpr std::uint32_t kRaidWord17C = 0x50B17C;     // u32 := 3
inline constexpr std::uint32_t kRaidWord180 = 0x50B180;     // u32 := 0xFFFF
inline constexpr std::uint32_t kAiGroups = 0x51A9E0;        // 100 group records of 32 bytes (state/group_record.hpp)
inline constexpr std::uint32_t kAiGroupCursor = 0x51B660;   // u32: where the search for a free group starts
inline constexpr std::uint32_t kAiGroupLists = 0x51B664;    // + 96p + 4k: first group of player p and kind k
inline constexpr std::uint32_t kGroupWalk = 0x51B844;       // u32: record address of the group walked
inline constexpr std::uint32_t kUnitCursor = 0x51B848;      // u16 unit reached by that walk
inline constexpr std::uint32_t kAiGroupWaiting = 0x51B6B4;  // + 96p: u32 first group waiting for a unit, -1 none

// --- Paths and movement ------------------------------------------------------------------------------
inline constexpr std::uint32_t kDone = 0x496302;              // u8: the current request has been answered
inline constexpr std::uint32_t kBuildBlocker = 0x4E0F35;      // u8: a structure met on the way is never the target
inline constexpr std::uint32_t kPathRequestA = 0x4E0F36;      // u8: a request is claimed
inline constexpr std::uint32_t kPathRequestB = 0x4E0F37;      // u8: the answered request has a route
inline constexpr std::uint32_t kPathRequestWord = 0x4E0F3C;   // u32: the requesting unit's route buffer
inline constexpr std::uint32_t kLastLength = 0x4E0F40;        // u8: length of the second contour route
inline constexpr std::uint32_t kRequestClass = 0x4E0F42;      // u8: collision class of the request
inline constexpr std::uint32_t kStart = 0x4E0F44;             // u16: start cell of the path request
inline constexpr std::uint32_t kGoal = 0x4E0F46;              // u16: goal cell of the path request
inline constexpr std::uint32_t kAlternative = 0x4E0F4A;       // u16: replacement goal, 0xFFFF when none
inline constexpr std::uint32_t kPathStatus = 0x4E0F4C;        // u8: status of the answer, 1 to 8
inline constexpr std::uint32_t kBlocker = 0x4E0F50;           // u32: address of the blocker record that explains it
inline constexpr std::uint32_t kBlockerA = 0x4E0F54;          // 10 bytes
inline constexpr std::uint32_t kBlockerB = 0x4E0F5E;          // 10 bytes
inline constexpr std::uint32_t kObstacleCount = 0x4E0F68;     // u8: entries in the obstacle list
inline constexpr std::uint32_t kObstacles = 0x4E0F6A;         // 255 × u16
inline constexpr std::uint32_t kContour1 = 0x4E116A;          // 512 bytes
inline constexpr std::uint32_t kContour2 = 0x4E136A;          // 512 bytes
inline constexpr std::uint32_t kSecondPathBlock = 0x4E156C;   // u32: byte per cell, obstacle number of structure cells
inline constexpr std::uint32_t kStandingAllies = 0x4E1771;    // u8: standing allied units do not block
inline constexpr std::uint32_t kHomeWord = 0x4E1772;          // u16: the requesting unit's home word
inline constexpr std::uint32_t kRouteBufferTable = 0x4E1924;  // u32: address of the table of route buffer addresses
inline constexpr std::uint32_t kPath = 0x4E1B18;              // NUL-terminated path of the movie
inline constexpr std::uint32_t kPathPrefix = ov_common::session_addresses::kGameFolder;  // NUL-terminated, 256 bytes

// --- Projectiles and combat --------------------------------------------------------------------------
inline constexpr std::uint32_t kProjectileTable =
    0x5080F0;                                              // u32: 100 records of 56 bytes (state/projectile_record.hpp)
inline constexpr std::uint32_t kBearingFull = 0x494E0C;    // f64: a full turn of the bearing (360)
inline constexpr std::uint32_t kBearingHalf = 0x494E14;    // f64: half a turn (180)
inline constexpr std::uint32_t kBearingCentre = 0x494E1C;  // f64: part of a sector added before rounding (0.5)
inline constexpr std::uint32_t kBearingWrap = 0x494E24;    // f64: added to a bearing past a full turn (-360)
inline constexpr std::uint32_t kMuzzleType2 = 0x496AF0;    // 8 × {i16 x, i16 y} by facing: unit type 2
inline constexpr std::uint32_t kMuzzleType8 = 0x496B10;    // 8 entries: unit type 8
inline constexpr std::uint32_t kMuzzleType18 = 0x496B30;   // 8 entries: unit type 18
inline constexpr std::uint32_t kMuzzleType23 = 0x496B50;   // 8 entries: unit type 23
inline constexpr std::uint32_t kMuzzleType24 = 0x496B70;   // 8 entries: unit type 24
inline constexpr std::uint32_t kMuzzleType21 = 0x496B90;   // 8 entries: unit type 21
inline constexpr std::uint32_t kMuzzleType22 = 0x496BB0;   // 8 entries: unit type 22
inline constexpr std::uint32_t kMuzzleType15 = 0x496BD0;   // 32 entries by turret facing: unit type 15
inline constexpr std::uint32_t kMuzzleType12 = 0x496C50;   // 32 entries by turret facing: unit type 12
inline constexpr std::uint32_t kAlertSound = 0x496AC8;     // u32: sound handle word of the attack alert

// --- Input and mouse ---------------------------------------------------------------------------------
inline constexpr std::uint32_t kCacheRows = 0x495BC4;   // u16 terrain cache word
inline constexpr std::uint32_t kWallCode = 0x495BF8;    // u8: object byte of a wall piece
inline constexpr std::uint32_t kGateCode = 0x495BF9;    // u8: object byte of a gate
inline constexpr std::uint32_t kMarker = 0x496204;      // u16: order marker point, 0xFFFF none
inline constexpr std::uint32_t kArmedValue = 0x496207;  // u8: value the panel armed, 0xFF none
inline constexpr std::uint32_t kSpyAction = 0x496209;   // u8: value of the spy icon that armed the spy mode
inline constexpr std::uint32_t kLastAttackCell =
    0x496ACC;                                           // u16: cell of the last attack on the local player, 0xFFFF none
inline constexpr std::uint32_t kDwellLimit = 0x49620A;  // u16: hover dwell limit, in frames
inline constexpr std::uint32_t kHoverValue = 0x49620C;  // u16: the number shown beside the text
inline constexpr std::uint32_t kDivisor = 0x497284;     // u8: draw every n-th frame
inline constexpr std::uint32_t kCursorShape = 0x49A010;       // u16, 7640 at the start of every CalculGame
inline constexpr std::uint32_t kCursorFrame = 0x49A014;       // u32: cursor sprite frame
inline constexpr std::uint32_t kClipLeft = 0x49A020;          // u16: clip rectangle
inline constexpr std::uint32_t kClipRight = 0x49A022;         // u16: clip rectangle
inline constexpr std::uint32_t kCacheUsed = 0x49A04E;         // u16 terrain cache word
inline constexpr std::uint32_t kCursorOutside = 0x49A054;     // u8: 1 while the cursor is outside the window
inline constexpr std::uint32_t kDigitFlag = 0x49A05A;         // u8: input focus flag, must be 0
inline constexpr std::uint32_t kF5Cycle = 0x49A05B;           // u8: display cycle of the F5 key
inline constexpr std::uint32_t kPendingRight = 0x4E05A8;      // u8: pending right button, must be 0
inline constexpr std::uint32_t kMarketDragRight = 0x4E05A9;   // u8: the market screen is dragged with the right button
inline constexpr std::uint32_t kMarketDragLeft = 0x4E05AA;    // u8: second market drag flag
inline constexpr std::uint32_t kRightArmed = 0x4E05AB;        // u8: cleared when the right button cancels
inline constexpr std::uint32_t kMarkerFrame = 0x4E05AC;       // u16: order marker sprite, 7683 to 7690
inline constexpr std::uint32_t kInputMode = 0x4E05AE;         // u16: 0 normal, 5 spell cast, 13 nova ...
inline constexpr std::uint32_t kHoverText = 0x4E060C;         // u32: address of the text shown
inline constexpr std::uint32_t kDwellCount = 0x4E0610;        // u16: frames the text has been shown
inline constexpr std::uint32_t kWork0 = 0x4E0612;             // u16 work words cleared every frame
inline constexpr std::uint32_t kWork1 = 0x4E0614;             // u16: input scratch word, cleared each frame
inline constexpr std::uint32_t kWork2 = 0x4E0616;             // u16: input scratch word, cleared each frame
inline constexpr std::uint32_t kWork3 = 0x4E0618;             // u16: input scratch word, cleared each frame
inline constexpr std::uint32_t kPanelFirstUnit = 0x4E0628;    // u16: first selected unit, as the mode pages saw it
inline constexpr std::uint32_t kNovaCountdown = 0x4E062C;     // u16: frames left of an armed nova, 0 none
inline constexpr std::uint32_t kKeyLatches = 0x4E0630;        // u8 + key: 1 while a key press is latched, 256 keys
inline constexpr std::uint32_t kFillStack = 0x4E0734;         // u16 + 2i: cells waiting in a fill
inline constexpr std::uint32_t kFrameByte = 0x4E17AC;         // u8 cleared every frame
inline constexpr std::uint32_t kBoxSelection = 0x4E19B0;      // u8: a box selection is being dragged
inline constexpr std::uint32_t kLastAttackTick = 0x4E19C0;    // u32: frame counter at the last attack
inline constexpr std::uint32_t kBoxStartCell = 0x4E19B2;      // u16: cell where the box was started
inline constexpr std::uint32_t kBoxEndCell = 0x4E19B4;        // u16: cell of the box's moving corner
inline constexpr std::uint32_t kBoxX0 = 0x49A024;             // u16: box corners in screen pixels
inline constexpr std::uint32_t kBoxY0 = 0x49A026;             // u16
inline constexpr std::uint32_t kBoxX1 = 0x49A028;             // u16
inline constexpr std::uint32_t kBoxY1 = 0x49A02A;             // u16
inline constexpr std::uint32_t kPickedKind = 0x4E17B8;        // u8: what a released box picked, 1 units, 3 a structure
inline constexpr std::uint32_t kPicked = 0x4963C0;            // u16: the unit or structure under the released box
inline constexpr std::uint32_t kPickedWord = 0x4E2454;        // u16, cleared when a box picks units
inline constexpr std::uint32_t kPickedStructureA = 0x4E244C;  // u16, cleared when a box picks a structure
inline constexpr std::uint32_t kPickedStructureB = 0x4E244E;  // u16, cleared when a box picks a structure
inline constexpr std::uint32_t kDepotKind = 0x4E05B0;         // u16: deposit target kind (3 a structure)
inline constexpr std::uint32_t kDepotTarget = 0x4E05B2;       // u16: deposit target
inline constexpr std::uint32_t kDepotCarrier = 0x4E05B4;      // u8: carriers of the deposit, 0 to 2 by unit type
inline constexpr std::uint32_t kPlacementFits = 0x4E05B8;     // u8: 1 when the whole footprint of a placement fits
inline constexpr std::uint32_t kPlacementGrid = 0x4E05B9;     // u8 per footprint cell, row by row: 1 fits
inline constexpr std::uint32_t kPlacementGridSize = 83;       // bytes up to the hover text
inline constexpr std::uint32_t kStructureIconLists =
    kTechnologyBags;  // the structure offer bags: + 2288 × player + 104 × structure type
inline constexpr std::uint32_t kActionIcons = 0x4E2410;     // 10 slots: u16 icon, u16 state, u16 value
inline constexpr std::uint32_t kOrderSlots = 0x4E2458;      // u32 per player: address of its order slot
inline constexpr std::uint32_t kOrderSlotSizes = 0x4E246C;  // u32 + 4k: 16
inline constexpr std::uint32_t kAssetMode = 0x4E2F79;       // u8: must be 0
inline constexpr std::uint32_t kSelectionLists = 0x508728;  // per player: u16 count, then u16 unit indices
inline constexpr std::uint32_t kBank = 0x508F64;            // u32: sprite bank held by the menu, 0 none
inline constexpr std::uint32_t kBank2 = 0x508F68;           // u32: must be 0
inline constexpr std::uint32_t kSpaceFlag = 0x508F8F;       // u8: space key flag
inline constexpr std::uint32_t kRecentre = 0x508F92;        // u8: margin recentring flag
inline constexpr std::uint32_t kMouseX = ov_common::session_addresses::kCursorX;  // u16: cursor x, pixels
inline constexpr std::uint32_t kMouseY = ov_common::session_addresses::kCursorY;  // u16: cursor y, pixels
inline constexpr std::uint32_t kMouseZone = 0x5099AC;                             // u16: zone of the frame
inline constexpr std::uint32_t kLeftDown = 0x5099AE;                              // u8 button edges
inline constexpr std::uint32_t kLeftReleased = 0x5099AF;                          // u8: left button released this frame
inline constexpr std::uint32_t kDoubleClick = 0x5099B0;                           // u8: double click this frame
inline constexpr std::uint32_t kRightDown = 0x5099B1;                             // u8: right button pressed this frame
inline constexpr std::uint32_t kRightUp = 0x5099B2;  // u8: right button released this frame
inline constexpr std::uint32_t kZones =
    ov_common::session_addresses::kZones;                // u16: zone z: four u32 x1, y1, x2, y2 at +16z
inline constexpr std::uint32_t kZoneFirst = 0x50A9B4;    // u16 first zone of the mouse test
inline constexpr std::uint32_t kZoneLast = 0x50A9B6;     // u16 last zone of the mouse test
inline constexpr std::uint32_t kZoneHighest = 0x50A9B8;  // u16 highest zone set so far

// --- View and display --------------------------------------------------------------------------------
inline constexpr std::uint32_t kPanelRedraw = 0x496D48;  // u8: 0xFF asks the panel to be redrawn
inline constexpr std::uint32_t kMinimapExtentX =
    0x496DE0;  // u16: width "MiniMapRecentre" keeps inside the view, pixels
inline constexpr std::uint32_t kMinimapExtentY = 0x496DE2;   // u16: its height, pixels
inline constexpr std::uint32_t kColourSources = 0x496D4C;    // 8 bytes + 8t: colour sources of remap tables 1 to 3
inline constexpr std::uint32_t kPanelBoxWidth = 0x496F7C;    // u16, panel box of panel mode 3
inline constexpr std::uint32_t kPanelBoxHeight = 0x496F7E;   // u16, panel box of panel mode 3
inline constexpr std::uint32_t kPanelBoxY = 0x496F80;        // u16, panel box of panel mode 3
inline constexpr std::uint32_t kMinimapWidth = 0x496FE0;     // u16, pixels
inline constexpr std::uint32_t kMinimapHeight = 0x496FE2;    // u16, pixels
inline constexpr std::uint32_t kMinimapShown = 0x497285;     // u8: 1 while the minimap is shown
inline constexpr std::uint32_t kScreenWidth = 0x49A018;      // u16; 640 is refused
inline constexpr std::uint32_t kScreenHeight = 0x49A01A;     // u16, pixels
inline constexpr std::uint32_t kColourFree = 0x4E1570;       // u8 count 255, then entries 1 to 255
inline constexpr std::uint32_t kFreeEntries = 0x4E1571;      // u8 + i, the top at kFreeCount + count
inline constexpr std::uint32_t kColourFlags = 0x4E1670;      // u8 + colour: 1 while in the list
inline constexpr std::uint32_t kPaletteWord = 0x4E179C;      // u32: palette object of the display, 0 none
inline constexpr std::uint32_t kSurfaceWidth = 0x4E17A0;     // u32: surface pitch, bytes
inline constexpr std::uint32_t kGreyScreen = 0x4E1B14;       // u8: 1 while the screen is shown in grey
inline constexpr std::uint32_t kGamePalette = 0x4E24B0;      // u32 pointer to 768 bytes
inline constexpr std::uint32_t kShadeTable = 0x4E24B4;       // u32: 256-byte remap of discovered but unseen colours
inline constexpr std::uint32_t kLightingTable = 0x4E24B8;    // u32: address of the 256-byte lighting remap table
inline constexpr std::uint32_t kBlackWhiteTable = 0x4E24BC;  // u32: address of the 256-byte black-and-white remap table
inline constexpr std::uint32_t kNegativeTable = 0x4E24C0;    // u32: address of the 256-byte negative remap table
inline constexpr std::uint32_t kGreyTable = 0x4E24C4;        // u32: address of the 256-byte grey remap table
inline constexpr std::uint32_t kPlayerRemapTables =
    0x4E24C8;  // u32 + 4p: address of player p's 256-byte colour remap, p 0 to 4
inline constexpr std::uint32_t kCycleCount = 0x4E24E1;           // u8: palette cycles
inline constexpr std::uint32_t kPaletteCycleRanges = 0x4E24E4;   // 3 × {u8 first, u8 last, u8}: palette cycle ranges
inline constexpr std::uint32_t kPanelBoxX = 0x4E2906;            // u16, panel box of panel mode 3
inline constexpr std::uint32_t kSavedViewportMargin = 0x4E2F7A;  // u16: margin saved when the menu opened
inline constexpr std::uint32_t kMinimapTerrain = 0x507D5C;       // u32: the minimap picture
inline constexpr std::uint32_t kMinimapUnits = 0x507D60;         // u32: unit marks, shown first
inline constexpr std::uint32_t kMinimapOverlay = 0x507D64;       // u32: structure marks
inline constexpr std::uint32_t kMinimapX = 0x507D68;             // u16: minimap left, pixels
inline constexpr std::uint32_t kMinimapY = 0x507D6A;             // u16: minimap top, pixels
inline constexpr std::uint32_t kMinimapOffsetX = 0x507D6C;       // u16: offset "MiniMapSetPos" adds to the minimap left
inline constexpr std::uint32_t kMinimapOffsetY = 0x507D6E;       // u16: offset added to the minimap top
inline constexpr std::uint32_t kOriginX = 0x508720;              // u16 view origin (cells)
inline constexpr std::uint32_t kOriginY = 0x508722;              // u16, cells
inline constexpr std::uint32_t kViewWidth = 0x508724;            // u16 view size (cells)
inline constexpr std::uint32_t kViewHeight = 0x508726;           // u16, in cells
inline constexpr std::uint32_t kViewMargin = 0x508F90;           // i8, in cells
inline constexpr std::uint32_t kSavedViewMargin = 0x508F91;      // i8: the margin kept while the small screen shows
inline constexpr std::uint32_t kTileColours = 0x509694;          // u8 per tile number below 702

// --- Market ------------------------------------------------------------------------------------------
inline constexpr std::uint32_t kWorkshopFactor = 0x494432;        // f64, structure type 14
inline constexpr std::uint32_t kProductionFactor = 0x49443A;      // f64, every other structure type
inline constexpr std::uint32_t kRepairFactorWorkshop = 0x4943D7;  // f64: repair rate of structure type 14
inline constexpr std::uint32_t kRepairFactor = 0x4943DF;          // f64: repair rate of the other structure types
inline constexpr std::uint32_t kProductionDivisor = 0x495EA2;     // u8: staff per step of a type-5 order's progress
inline constexpr std::uint32_t kLearningDivisor = 0x495ED6;       // u8: staff per step of a spell's learning
inline constexpr std::uint32_t kChosenSpell = 0x496208;           // u8: spell chosen for casting
inline constexpr std::uint32_t kMarketPeriod = 0x496F90;          // u16: frames per market counter step
inline constexpr std::uint32_t kProposalPeriod = 0x496F92;        // u16: frames per proposal counter step
inline constexpr std::uint32_t kKindValues = 0x496FB0;            // 26 × u8
inline constexpr std::uint32_t kSpellTypes = 0x497170;            // spell type table: five 46-byte records
inline constexpr std::uint32_t kSpellTypeCount = 5;
inline constexpr std::uint32_t kSweepRow = 0x4973E8;       // u16: next row of the market sweep
inline constexpr std::uint32_t kSweepPeriod = 0x4973EA;    // u16, frames
inline constexpr std::uint32_t kSubmitted = 0x4E292C;      // u8 + p: the opener's deal is submitted for valuation
inline constexpr std::uint32_t kAcceptance = 0x4E2930;     // u16 + 2p: last valuation, 100 or more accepts
inline constexpr std::uint32_t kMarketCount = 0x4E2938;    // u16 + 2p: periods counted while negotiating
inline constexpr std::uint32_t kProposalCount = 0x4E2940;  // u16 + 2p: periods counted while delivery waits
inline constexpr std::uint32_t kBalance = 0x4E2948;        // u16: gain of the valued party in the last valuation
// 8 × u16 each: the units leaving the local player's hangars (list A, over the balance's slot) and the
// partner's (list B) at a delivery, 0xFFFF for empty.
inline constexpr std::uint32_t kTransferListA = kBalance;
inline constexpr std::uint32_t kTransferListB = 0x4E2958;
inline constexpr std::uint32_t kAgreeFlags = 0x4E2968;  // u8 + p: toggled by the immediate exchange order
inline constexpr std::uint32_t kOfferSnapshot =
    0x4E2B5C;  // 208 bytes: the four offer tables when a deal is accepted at once
inline constexpr std::uint32_t kDemandSnapshot = 0x4E2C2C;  // 208 bytes: the four demand tables at the same moment
inline constexpr std::uint32_t kKindCounts = 0x4E2D2C;      // 26 × u16 + 52p: kinds the unit lists offer
inline constexpr std::uint32_t kGoodsWords = 0x4E2DFC;      // 3 × u16 + 6p: resources the own goods list offers
inline constexpr std::uint32_t kFirstKindList = 0x496F94;   // 9 × u16: kinds a computer opener asks for first
inline constexpr std::uint32_t kSecondKindList = 0x496FA6;  // 4 × u16: kinds it asks for next
inline constexpr std::uint32_t kLastItemSide = 0x496F84;    // u8: table side of the last item
inline constexpr std::uint32_t kOfferTable = 0x4E29BC;      // 26 × u16 + 52p: units of kind k handed over
inline constexpr std::uint32_t kDemandTable = 0x4E2A8C;     // 26 × u16 + 52p: units of kind k asked for
inline constexpr std::uint32_t kOfferResources = 0x4E2CFC;  // 3 × u16 + 6p
inline constexpr std::uint32_t kOnSale = 0x4E2E14;          // 26 × u8 + 26p
inline constexpr std::uint32_t kTradeState = 0x4E2E7C;      // u8 + p: panel mode 1 to 3
inline constexpr std::uint32_t kMarketButtons =
    0x496E8C;  // 10 × 24 bytes: u8 enabled, u8 pressed, ..., u32 zone, x, y, w, h
inline constexpr std::uint32_t kLastItemMode = 0x496F82;      // u8: 1 unit, 2 resource, 255 none
inline constexpr std::uint32_t kLastItem = 0x496F83;          // u8: kind or resource of the last item, 255 none
inline constexpr std::uint32_t kTableSide = 0x496F88;         // u8 + p: 0 offer side, 1 demand side
inline constexpr std::uint32_t kListMode = 0x496FD0;          // u16 + 2p: the market screen lists 1 units, 2 goods
inline constexpr std::uint32_t kItemInfo = 0x4E2910;          // 6 bytes: active, taken back, side, mode, tick, item
inline constexpr std::uint32_t kMarketDragX = 0x4E2908;       // i16: market screen x minus mouse x when a drag starts
inline constexpr std::uint32_t kMarketDragY = 0x4E290A;       // i16: market screen y minus mouse y when a drag starts
inline constexpr std::uint32_t kLowerScroll = 0x4E290C;       // u16: first listed kind shown in the lower unit list
inline constexpr std::uint32_t kUpperScroll = 0x4E290E;       // u16: first listed kind shown in the upper unit list
inline constexpr std::uint32_t kMarketScreenOpen = 0x496FD8;  // u8: 1 while the local player negotiates
// The market screen's origin and size (the panel box of panel mode 3).
inline constexpr std::uint32_t kMarketX = kPanelBoxX;
inline constexpr std::uint32_t kMarketY = kPanelBoxY;
inline constexpr std::uint32_t kMarketWidth = kPanelBoxWidth;
inline constexpr std::uint32_t kMarketHeight = kPanelBoxHeight;
inline constexpr std::uint32_t kKnownSpells = 0x508F30;    // + 5 player + spell: u8
inline constexpr std::uint32_t kOfferedSpells = 0x508F44;  // + 5 player + spell: u8
inline constexpr std::uint32_t kSweepRequest = 0x509952;   // u8: 1 when a market sweep is due

// --- Front end, messages and events ------------------------------------------------------------------
inline constexpr std::uint32_t kMusicFile = 0x494A4D;          // NUL-terminated, appended to the install directory
inline constexpr std::uint32_t kEventsSuffix = 0x494D7C;       // "\EVENTS.INI" and a NUL in the legacy image
inline constexpr std::uint32_t kPressedSlot = 0x496D4A;        // u16, 0xFFFF none
inline constexpr std::uint32_t kMessageCount = 0x4973EC;       // u16: capacity before loading, message count after
inline constexpr std::uint32_t kLzssRing = 0x4973EE;           // 4,096 bytes: ring buffer of the LZSS picture decoder
inline constexpr std::uint32_t kEventPending = 0x4E05A2;       // u8: the next frame is drawn whatever the divisor
inline constexpr std::uint32_t kCreditsHandle = 0x4E1780;      // u32: 0 none, 0x7100000 open
inline constexpr std::uint32_t kEventFrameCounter = 0x4E1B0C;  // u16: frames of the event movie shown
inline constexpr std::uint32_t kEventRunning = 0x4E1B0E;       // u8, display active
inline constexpr std::uint32_t kHandle = 0x4E1B10;             // u32, 0 or kFlcHandle
inline constexpr std::uint32_t kEventSoundHandle = ov_common::sound_addresses::kEventSoundHandle;
inline constexpr std::uint32_t kCdAudio0 = 0x4E2F28;            // u8: the music request is made only while 0
inline constexpr std::uint32_t kCdAudio1 = 0x4E2F29;            // u8: CD audio state byte
inline constexpr std::uint32_t kMenuItemCount = 0x4E2F40;       // u16: items of the menu
inline constexpr std::uint32_t kMenuItems = 0x4E2F44;           // u32 + 4i: address of item i's text
inline constexpr std::uint32_t kMenuHighlight = 0x4E2F6C;       // u16: highlighted menu item
inline constexpr std::uint32_t kMenuTitle = 0x4E2F70;           // u32: address of the title text
inline constexpr std::uint32_t kMenuFonts = 0x4E2F74;           // u8 title, u8 items, u8 highlighted item
inline constexpr std::uint32_t kMessageBoxes = 0x4E7754;        // message box ring entries
inline constexpr std::uint32_t kMessageRead = 0x507D54;         // u16 read index of the message box ring
inline constexpr std::uint32_t kMessageBoxWrite = 0x507D56;     // u16: next free entry
inline constexpr std::uint32_t kMessageFull = 0x507D58;         // u8: 1 when the message box ring is full
inline constexpr std::uint32_t kMenuWord507E68 = 0x507E68;      // u32, cleared when the main menu opens
inline constexpr std::uint32_t kMenuBlock507E6C = 0x507E6C;     // 16 bytes, cleared when the main menu opens
inline constexpr std::uint32_t kMenuBlock507E7C = 0x507E7C;     // 424 bytes, cleared when the main menu opens
inline constexpr std::uint32_t kMenuBlock508024 = 0x508024;     // 16 bytes, cleared when the main menu opens
inline constexpr std::uint32_t kNetworkConnections = 0x508034;  // 3 × u32: network connections, 0 when closed
inline constexpr std::uint32_t kMenuWord =
    0x508F70;  // u32: frame-input word 2; the drawing stores the surface address here
inline constexpr std::uint32_t kEventsFileName = 0x509094;      // u8: NUL-terminated, at most 512 bytes
inline constexpr std::uint32_t kInstallDirectory = 0x509494;    // NUL-terminated, at most 244 bytes before the NUL
inline constexpr std::uint32_t kTextTablePointer = 0x5099A4;    // u32: pointer table address, 0 while not loaded
inline constexpr std::uint32_t kBriefingLineHeight = 0x498408;  // u16: pixels between two lines of the briefing text
inline constexpr std::uint32_t kBriefingLastLine = 0x511824;    // u16: index of the last line of the briefing text
inline constexpr std::uint32_t kBriefingLines = 0x511828;       // u32 x 500: start address of each briefing line
inline constexpr std::uint32_t kBriefingLineRoom = 500;         // entries of the briefing line table
inline constexpr std::uint32_t kBriefingFirstLine = 0x511FF8;   // u16: first briefing line shown
inline constexpr std::uint32_t kBriefingRedraw = 0x511FFA;      // u8: 1 while the briefing text is to be drawn

// --- Front end: the files it reads and the movies it asks the host for --------------------------------
inline constexpr std::uint32_t kIntroductionMovieName = 0x494444;  // NUL-terminated, after the data path prefix
inline constexpr std::uint32_t kCampaignEndMovieName = 0x49445B;   // NUL-terminated, after the data path prefix
inline constexpr std::uint32_t kDefeatMovieName = 0x494472;        // NUL-terminated, after the data path prefix
inline constexpr std::uint32_t kCreditsMovieFolder = 0x49448C;     // NUL-terminated: first part of the credits name
inline constexpr std::uint32_t kCreditsMovieName = 0x494495;       // NUL-terminated: second part of the credits name
inline constexpr std::uint32_t kSaveOpenMode = 0x494B06;           // fopen mode of the saved games
inline constexpr std::uint32_t kBriefingProbeMode = 0x494F00;      // fopen mode of the briefing probe
inline constexpr std::uint32_t kBriefingReadMode = 0x494F03;       // fopen mode of the briefing read
inline constexpr std::uint32_t kEmptyLine = 0x494F06;              // "": the briefing's padding lines
inline constexpr std::uint32_t kSaveSlotTexts = 0x496FE8;          // 10 × 32 bytes: the save-slot menu items
inline constexpr std::uint32_t kSaveFileNames =
    ov_common::session_addresses::kSlotPaths;  // 10 × u32: address of slot k + 1's file name
inline constexpr std::uint32_t kBriefingTemplate =
    ov_common::session_addresses::kBriefingTemplate;          // "\World\monde00.TXT": digits at 12, 13
inline constexpr std::uint32_t kCreditsFrame = 0x4E1784;      // u16: frame of the credits movie
inline constexpr std::uint32_t kBriefingText = 0x50D9A4;      // 16,000 bytes: the briefing text
inline constexpr std::uint32_t kSoundLibraryOpen = 0x521FC4;  // u8: non-zero while the sound library is open
inline constexpr std::uint32_t kVideoWord522224 = 0x522224;   // u32, cleared by the movie player
inline constexpr std::uint32_t kVideoWord522228 = ov_common::sound_addresses::kDuplicateMode;

// --- Sound library (its data as the executable holds them, unopened) ---------------------------------
inline constexpr std::uint32_t kSoundControlBlock = ov_common::sound_addresses::kControlBlock;  // 88 bytes
inline constexpr std::uint32_t kSoundControlBlockSize = 88;
inline constexpr std::uint32_t kSoundDirty = ov_common::sound_addresses::kDirty;
inline constexpr std::uint32_t kSoundWaitingMax = ov_common::sound_addresses::kWaitingMax;
inline constexpr std::uint32_t kSoundSamples = ov_common::sound_addresses::kSamples;  // 3,804 bytes
inline constexpr std::uint32_t kSoundSamplesSize = 3804;
// The computer players' war parameter at 0x521358 (free stocks of a target
// worth a raid) is the first word of the sample table as well.
inline constexpr std::uint32_t kWarTargetStocks = kSoundSamples;
inline constexpr std::uint32_t kSoundWaitingRecords = 0x521394;  // + 44 k: u32, first word of waiting record k
inline constexpr std::uint32_t kSoundBankP = 0x522000;           // 28 bytes: descriptor of sound bank P
inline constexpr std::uint32_t kSoundWaitingRecordSize = 44;
inline constexpr std::uint32_t kSoundDevices = 0x521384;  // 50 × 44 bytes: the sound device records
inline constexpr std::uint32_t kSoundDeviceCount = 50;
inline constexpr std::uint32_t kSoundDeviceSize = 44;
inline constexpr std::uint32_t kSoundDeviceState = 0;      // u8: 0 free, 1 playing, 2 queued, others stopped
inline constexpr std::uint32_t kSoundDeviceWord = 0x18;    // u32, cleared when the device is silenced
inline constexpr std::uint32_t kSoundDeviceSample = 0x20;  // u32: address of the device's sample word

// --- Mission set-up and campaign ---------------------------------------------------------------------
inline constexpr std::uint32_t kUnitProfileKey = 0x49480A;      // text in the image: INI key of the unit profile
inline constexpr std::uint32_t kUnitProfileSection = 0x494819;  // text in the image: INI section of the unit profile
inline constexpr std::uint32_t kNamePrefix =
    ov_common::session_addresses::kStageName;  // 14 characters, digits at 12 and 13
inline constexpr std::uint32_t kNameSuffix =
    ov_common::session_addresses::kStageSuffix;               // text in the image: mission file name suffix
inline constexpr std::uint32_t kSpellProfile1Key = 0x494CC4;  // text in the image: INI key of the first spell profile
inline constexpr std::uint32_t kSpellProfile1Section =
    0x494CD6;  // text in the image: INI section of the first spell profile
inline constexpr std::uint32_t kSpellProfile2Key = 0x494CDD;  // text in the image: INI key of the second spell profile
inline constexpr std::uint32_t kSpellProfile2Section =
    0x494CEF;                                            // text in the image: INI section of the second spell profile
inline constexpr std::uint32_t kUnitProfile = 0x4965AC;  // u16: unit profile read from the INI file
inline constexpr std::uint32_t kByte496FD8 = kMarketScreenOpen;  // u8: cleared by ProgInit
inline constexpr std::uint32_t kVariantStrings =
    ov_common::session_addresses::kVariantTexts;           // 4 x u32 string addresses
inline constexpr std::uint32_t kSpellProfile1 = 0x49716C;  // u16: first spell profile read from the INI file
inline constexpr std::uint32_t kSpellProfile2 = 0x49716E;  // u16: second spell profile read from the INI file
inline constexpr std::uint32_t kMonsterKinds = 0x498400;   // + kind: u8 unit type of monster kind 0 to 7
inline constexpr std::uint32_t kType18Counts =
    0x4DFB4C;  // + player: u8 airship ports (type 18) owned, the most airships the player may have
inline constexpr std::uint32_t kBagBlockTable = 0x4E19B8;  // u32: table of u32 addresses of the unit offer bags
inline constexpr std::uint32_t kTheftChance =
    0x4E19BC;  // u8 + p: the chance in percent that a spy of p succeeds (50 at a stage's load)
inline constexpr std::uint32_t kWord4E1D1C = 0x4E1D1C;       // u32 cleared at every load
inline constexpr std::uint32_t kMission9Variant = 0x4E1D85;  // u8, missions 8 and 13
inline constexpr std::uint32_t kLoadWord1 =
    0x4E1D94;  // u32: cleared by loading; the external-font flag of the text drawer
inline constexpr std::uint32_t kLoadWord2 =
    0x4E1D98;  // u32: cleared by loading; the multibyte-font flag of the text drawer
inline constexpr std::uint32_t kRaindrops = 0x4E1DA0;        // 120 drops: u16 horizontal, u16 vertical, u8 phase
inline constexpr std::uint32_t kAllocationTotal = 0x4E2F3C;  // u32: the legacy allocation total
inline constexpr std::uint32_t kGameMode = 0x4E2F78;         // u8: 18 play, 22 event movie, 16 network play
inline constexpr std::uint32_t kByte508040 = 0x508040;       // u8: set to 1 by the start-up tables
inline constexpr std::uint32_t kGhostCount = 0x50B18C;       // u16: ghost sites read from the stage
inline constexpr std::uint32_t kGhostCells = 0x50B18E;       // + 2i: u16
inline constexpr std::uint32_t kGhostMasks = 0x50B76C;       // + 4i: u32
inline constexpr std::uint32_t kAttacks = 0x50D5B4;          // attack records read from the stage
inline constexpr std::uint32_t kAttackTail = 0x50D99C;       // u32 after the records, cleared
inline constexpr std::uint32_t kTable400 = 0x511FFC;         // u16 × 400, 0xFFFF empty, read from the stage

// --- Frame loop globals and timers -------------------------------------------------------------------
inline constexpr std::uint32_t kRainFlag = 0x496D2C;  // u8: 1 while it rains
inline constexpr std::uint32_t kWind = 0x496D2E;      // i16, kept within -4 to 4
inline constexpr std::uint32_t kGameTick = 0x496D40;  // u32: every played tick
inline constexpr std::uint32_t kMissionNumber =
    ov_common::session_addresses::kStageNumber;           // u8: the mission just loaded
inline constexpr std::uint32_t kRandomSeed = 0x497164;    // u32 seed of "Random"
inline constexpr std::uint32_t kThreadGetter = 0x4990CC;  // u32 naming the runtime library's thread-data getter
inline constexpr std::uint32_t kClipTop = 0x49A01C;       // u16: clip rectangle
inline constexpr std::uint32_t kClipBottom = 0x49A01E;    // u16: clip rectangle
inline constexpr std::uint32_t kHostActive = 0x49A058;    // u8 message wait byte of WinMain
inline constexpr std::uint32_t kQuitByte = 0x49A059;      // u8 quit byte of WinMain
inline constexpr std::uint32_t kWindowHandle = 0x4E27E8;  // u32: the legacy window handle word
inline constexpr std::uint32_t kFlipCounter = 0x4DFB44;   // u8: flip-effect steps left
inline constexpr std::uint32_t kMissionResult =
    ov_common::session_addresses::kStageResult;               // u8: result of the last mission-end test
inline constexpr std::uint32_t kTicksSinceEnd = 0x4E061C;     // u32: ticks since the mission ended
inline constexpr std::uint32_t kNetworkByte = 0x4E0730;       // u8: non-zero in a network game
inline constexpr std::uint32_t kPermutation = 0x4E1C18;       // 256 × u8 random permutation
inline constexpr std::uint32_t kPermutationIndex = 0x4E1D18;  // u8: index into the 256-byte random permutation
inline constexpr std::uint32_t kMissionEnds = 0x4E1D20;       // mission-end objective records
inline constexpr std::uint32_t kWinFlag = ov_common::session_addresses::kStageWon;  // u8: 1 won
inline constexpr std::uint32_t kMissionEndFlags = 0x4E1D88;                         // u8 per objective
inline constexpr std::uint32_t kFrameCounter =
    ov_common::session_addresses::kFrameCounter;           // u32: its low byte drives the animations
inline constexpr std::uint32_t kFrameCounter2 = 0x508F80;  // u32, +1 every second frame
inline constexpr std::uint32_t kFrameCounter3 = ov_common::session_addresses::kFrameCounter3;  // u32: every third frame
inline constexpr std::uint32_t kThreadDataPointer = 0x522244;  // u32: address of the runtime library's thread data

// --- Drawing the game screen --------------------------------------------------------------------------
inline constexpr std::uint32_t kSurfacePointer = 0x4E17A4;  // u32: the locked surface's address, 0 unlocked
inline constexpr std::uint32_t kSurfaceLocks = 0x4E17A8;    // u32: surface lock count
inline constexpr std::uint32_t kFpsCounter = 0x4E17AE;      // u16: frames drawn since the last rate update
inline constexpr std::uint32_t kFpsLastTick = 0x4E17B0;     // u32: tick of the last frame-rate update, ms
inline constexpr std::uint32_t kFpsTick = 0x4E17B4;         // u32: current tick, ms (0 reads as 1500)
inline constexpr std::uint32_t kFpsDigits = 0x496394;       // 3 bytes: two ASCII digits and a NUL
inline constexpr std::uint32_t kTextPageDigits = 0x4963B4;  // 4 bytes: decimal text of the F5 display cycle
inline constexpr std::uint32_t kSavedClip =
    0x49A02C;  // 4 × u16: clip left, right, top, bottom kept by the building pass
inline constexpr std::uint32_t kSavedBackgroundPixels = 0x49A03C;  // u32: address of the saved pixels
inline constexpr std::uint32_t kBackgroundFlag = 0x49A040;         // u8: a background is saved
inline constexpr std::uint32_t kRestoreBackground = 0x49A041;      // u8: the next frame restores the saved background
inline constexpr std::uint32_t kMouseCopyX =
    0x49A042;  // u16: the mouse x the panel last drew the cursor at (read as the press position)
inline constexpr std::uint32_t kMouseCopyY =
    0x49A044;  // u16: the mouse y the panel last drew the cursor at (read as the press position)
inline constexpr std::uint32_t kSavedBackgroundX = 0x49A046;       // i16: saved rectangle left
inline constexpr std::uint32_t kSavedBackgroundY = 0x49A048;       // i16: saved rectangle top
inline constexpr std::uint32_t kSavedBackgroundWidth = 0x49A04A;   // u16
inline constexpr std::uint32_t kSavedBackgroundHeight = 0x49A04C;  // u16

// --- Tables inside the executable image --------------------------------------------------------------
inline constexpr std::uint32_t kStructureStepTable = 0x426880;  // 21 u32 targets, by type - 1
inline constexpr std::uint32_t kProgressionLanes = 0x45432C;    // 5 u32 lanes, by unit type - 11 (types 11 to 15)
inline constexpr std::uint32_t kFatigueTable = 0x454344;        // 26 u32 lanes, by unit type
inline constexpr std::uint32_t kUnitStateTable = 0x4543C8;      // 25 u32 targets, by state
inline constexpr std::uint32_t kOrderHandlers = 0x45ED20;       // u32 + 4 tag: handler of an AI order tag

// --- Host regions (outside the executable image) -----------------------------------------------------
inline constexpr std::uint32_t kThreadDataRegion = 0x3400000;  // host region: the runtime library's thread data
inline constexpr std::uint32_t kTextRegion = 0x6000000;        // host region: pointer table, then 256-byte slots
inline constexpr std::uint32_t kEventsRegion = 0x6200000;      // host region: the EVENTS file
inline constexpr std::uint32_t kTableRegion = 0x6300000;       // host region: event movie table
inline constexpr std::uint32_t kHostBlocks = 0x7000000;        // + 0x1000 k
inline constexpr std::uint32_t kFlcHeaderRegion = 0x7100000;   // the header region, also the handle

// --- Routines named by more than one module ----------------------------------------------------------
inline constexpr std::uint32_t kPlaceAddress = 0x41C4AC;            // "PlaceBatiment"
inline constexpr std::uint32_t kCaveLevelSite = 0x41CD55;           // reported by the cave stock level
inline constexpr std::uint32_t kEscapeSite = 0x429300;              // InputGame with a player runtime
inline constexpr std::uint32_t kProviderAddress = 0x42C868;         // where the AI names are handed on
inline constexpr std::uint32_t kExperienceResetAddress = 0x441470;  // "Engin_ResetExperience"
inline constexpr std::uint32_t kDisplaceContinuation = 0x4493C8;    // "DeplaceEngin" continuation
inline constexpr std::uint32_t kEventMovie = 0x45A640;              // the event-movie routines
inline constexpr std::uint32_t kOrderNoHandler = 0x45F2DE;          // the handler that does nothing
inline constexpr std::uint32_t kMultiplayerSource = 0x4682F5;       // "MenuInit" multiplayer source bitmaps
inline constexpr std::uint32_t kMusicSiteMenu = ov_common::sound_addresses::kStageMusicSite;  // boundary 'f'
inline constexpr std::uint32_t kProfileAddress = 0x469A68;              // where the host input is checked
inline constexpr std::uint32_t kModeAddress = 0x46A388;                 // minimap drawing mode refusal
inline constexpr std::uint32_t kMissionNameAddress = 0x46C1B8;          // "MakeMissionName"
inline constexpr std::uint32_t kNetworkCloseAddress = 0x46CE60;         // "mpClose"
inline constexpr std::uint32_t kPlayerInitAddress = 0x46DCB4;           // "InitPlayer"
inline constexpr std::uint32_t kResearchResetAddress = 0x470B46;        // "RechercheReset"
inline constexpr std::uint32_t kResearchRecalculateAddress = 0x47150F;  // "RechercheCalculNew"
inline constexpr std::uint32_t kStoredLevelAddress = 0x4715A7;          // "RechercheCalculNew" stored level
inline constexpr std::uint32_t kInstallDirectoryInput = 0x474C24;       // EVENTS host install-directory input
inline constexpr std::uint32_t kSolverAddress = 0x47D314;               // the AI task list runner
inline constexpr std::uint32_t kAdvanceAddress = 0x47F927;              // one computer player's turn
inline constexpr std::uint32_t kRandThreadGetterSite = 0x48C513;        // where rand's getter is called
inline constexpr std::uint32_t kThreadGetterValue = 0x48E7C7;           // the getter value that binds the rand seed

}  // namespace ov_core::memory_map
