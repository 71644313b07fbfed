// The auxiliary blocks of a stage file: mines, the computer players' attack
// entries, ghost structure sites, influence frames, end-of-mission conditions,
// the 400-entry table and the monster entry points, together with the monster
// settings and raid groups of MONSTRE.INI that the monsters' raids start from.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "data/mission_ini.hpp"
#include "mission/mission_load.hpp"
#include "state/memory.hpp"
#include "state/mine_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::mission_aux {

// --- Mines ("LoadMine"): 20 entries {u16 cell, u16 capacity} ------------------------
constexpr u32 kMineCount = 20;

// --- Attack records ("IALoadAttaqueIni"): 100 records of 10 bytes --------------------------
constexpr u32 kAttackCount = 100;
constexpr u32 kAttackSize = 10;
constexpr u32 kAttackEntrySize = 8;  // bytes 0 to 7 come from the stage

// --- Ghost structure sites ("LoadBatimentGhost") ---------------------------------------------
constexpr u32 kGhostMax = 750;

// --- Influence frames ("LoadCadreInfluence"): 400 records of 10 bytes ---------------------------
constexpr u32 kInfluenceCount = 400;
constexpr u32 kInfluenceSize = 10;
constexpr u32 kInfluenceBytes = 4000;

// --- End-of-mission conditions ("LoadFinMission"): 10 records of 10 bytes -------------------------
constexpr u32 kMissionEndCount = 10;
constexpr u32 kMissionEndSize = 10;
constexpr u32 kUnusedBlock = 16;  // stage bytes skipped after the conditions

// --- The 400-entry table: u16 each, three bytes per entry in the stage -------------------------------
constexpr u32 kTable400Count = 400;
constexpr u32 kTable400EntrySize = 3;

// --- Monster entry points ("LoadEntrerMonstre"): 100 records of 12 bytes --------------------------------
constexpr u32 kEntrySlots = 100;
constexpr u32 kEntrySize = 12;
constexpr u32 kEntryBytes = kEntrySlots * kEntrySize;
constexpr u32 kFramesPerSecond = 30;

// --- Monster settings and groups (MONSTRE.INI, section "GENERAL") ------------------------------------------
constexpr u32 kGroupCount = 16;
constexpr u32 kGroupSize = 26;
constexpr u32 kGroupBlockBytes = 432;  // the 16 groups and their 16 totals
constexpr u32 kMonsterKindCount = 8;

// --- Where a failed check is reported -------------------------------------------------------------------
constexpr u32 kMineAddress = 0x47534A;        // "LoadMine count"
constexpr u32 kAttackAddress = 0x47C24D;      // "IALoadAttaqueIni header"
constexpr u32 kGhostAddress = 0x47BCE1;       // "LoadBatimentGhost count"
constexpr u32 kInfluenceAddress = 0x47C0B1;   // "LoadCadreInfluence bound"
constexpr u32 kMissionEndAddress = 0x458B05;  // "LoadFinMission header"
constexpr u32 kEntryAddress = 0x47AC9B;       // "LoadEntrerMonstre bound"
constexpr u32 kGroupTypeAddress = 0x47A7C9;   // "InitEntrerMonstre group type"

// Reads the auxiliary blocks at the reader's cursor, reading the monster
// settings between the last two; on success the cursor stands after the
// monster entry points.
Status load(memory::MemoriaJogo& mem, mission_load::Reader& reader, const mission_ini::MissionIni& monsters);

// "InitEntrerMonstre": clears the entry points (drawing each one's current
// group at random), then reads the monster settings and groups.
Status monster_init(memory::MemoriaJogo& mem, const mission_ini::MissionIni& monsters);

// One item of a "GROUPE" list read as the game reads it: blanks skipped, an
// optional sign, then decimal digits up to the first other character. None
// when the item has no digit or the number does not fit in 32 bits.
std::optional<i32> group_item(std::string_view item);

}  // namespace ov_core::mission_aux
