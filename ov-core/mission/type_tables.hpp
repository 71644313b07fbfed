// The game's type tables at start-up: spell, unit and structure types, the
// items of the four research branches, the damage lists, single tuning words
// and the computer players' tuning table. The tables already hold the game's
// built-in values (including each type's name) in the executable; OSTVAR.INI
// overrides them key by key. Most section and key texts are strings of the
// executable, read from the image at their legacy addresses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/mission_ini.hpp"
#include "state/codes.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/record_field.hpp"
#include "state/research_records.hpp"
#include "state/spell_type_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::type_tables {

using memory::MemoriaJogo;
using mission_ini::MissionIni;

// --- Legacy strings -----------------------------------------------------------
constexpr std::uint32_t kStringLimit = 256;  // a string of 256 bytes without NUL is refused
constexpr std::size_t kNameBytes = 29;       // a type name: at most 29 bytes and a NUL

// --- Spell types: five 46-byte records, name (section) at +16 --------------------
constexpr std::uint32_t kSpellTypeCount = 5;
constexpr std::uint32_t kSpellName = 16;

struct SpellField {
  std::uint32_t key;     // legacy address of the key text
  std::uint32_t offset;  // in the spell type record
  bool byte_read;        // the default is read as a u8 (the result is still stored as a u16)
  bool squared;
};
// In reading order.
constexpr std::array<SpellField, 8> kSpellFields{{
    {0x494CF6, 0, false, false},
    {0x494CFC, 2, false, false},
    {0x494D02, 14, false, true},
    {0x494D09, 4, false, false},
    {0x494D17, 12, true, false},
    {0x494D20, 8, false, false},
    {0x494D2B, 6, false, false},
    {0x494D35, 10, false, false},
}};

// --- Unit types: 26 records of 50 bytes, name (section) at +12 ------------------
constexpr std::uint32_t kUnitName = 12;

struct Field {
  const char* key;         // engine text
  record::AnyField field;  // in the record
  i32 fallback;
  bool squared = false;
};
// In reading order.
constexpr std::array<Field, 9> kUnitFields{{
    {"BLINDAGE", unit_type::kArmour, 5},
    {"RAYON", unit_type::kSightRadius, 5},
    {"PORTEE", unit_type::kRange, 1, true},
    {"FATIGUE", unit_type::kHungerPeriod, 3000},
    {"RECHARGE", unit_type::kReload, 100},
    {"TMPSRECRUTE", unit_type::kRecruitTime, 120},
    {"COUTPATATE", unit_type::kCosts.entry<0>(), 1},
    {"COUTROCHE", unit_type::kCosts.entry<2>(), 1},
    {"COUTPIECE", unit_type::kCosts.entry<1>(), 1},
}};

// --- Damage lists: 27 bytes each --------------------------------------------------
constexpr std::uint32_t kDamageListCount = 27;
constexpr std::uint32_t kMineDamageList = 26;  // list 26 belongs to the section "MINE"
constexpr std::size_t kDamageTextLimit = 249;
constexpr std::uint32_t kTruncatedDamageList = 0x48C41C;

// --- Structure types: 22 records of 52 bytes, name (section) at +19 -------------
constexpr std::uint32_t kStructureName = 19;

constexpr std::array<Field, 3> kStructureFields{{
    {"TMPSCONSTRUCTION", structure_type::kFullProgress, 300},
    {"COUTPATATE", structure_type::kCosts.entry<0>(), 5},
    {"COUTROCHE", structure_type::kCosts.entry<1>(), 5},
}};

struct ProfileWord {
  std::uint32_t section;  // legacy address of the section text
  std::uint32_t key;      // legacy address of the key text
  i32 fallback;
  std::uint32_t address;  // u16 destination
};
// In reading order.
constexpr std::array<ProfileWord, 11> kStructureProfile{{
    {memory_map::kProfileSweepSection, memory_map::kProfileSweepKey, 512, memory_map::kSweepPeriod},
    {memory_map::kProfileNovaFoodSection, memory_map::kProfileNovaFoodKey, 512, memory_map::kNovaStepFood},
    {memory_map::kProfileNovaStoneSection, memory_map::kProfileNovaStoneKey, 512, memory_map::kNovaStepStone},
    {memory_map::kProfileNovaStepsSection, memory_map::kProfileNovaStepsKey, 512, memory_map::kNovaSteps},
    {memory_map::kProfileNovaPeriodSection, memory_map::kProfileNovaPeriodKey, 512, memory_map::kNovaStepPeriod},
    {memory_map::kProfileMarketSection, memory_map::kProfileMarketKey, 100, memory_map::kMarketPeriod},
    {memory_map::kProfileProposalSection, memory_map::kProfileProposalKey, 100, memory_map::kProposalPeriod},
    {memory_map::kProfileTurret11Section, memory_map::kProfileTurret11Key, 30, memory_map::kTurretPeriod11},
    {memory_map::kProfileTurret10Section, memory_map::kProfileTurret10Key, 30, memory_map::kTurretPeriod10},
    {memory_map::kProfileTurretUnitsSection, memory_map::kProfileTurretUnitsKey, 7, memory_map::kTurretUnitReach},
    {memory_map::kProfileTurretStructuresSection, memory_map::kProfileTurretStructuresKey, 7,
     memory_map::kTurretStructureReach},
}};

// --- Inventions: four research branches of 30 items of 12 bytes ------------------
constexpr std::uint32_t kInventionBranchSize = 360;
constexpr std::uint32_t kInventionBranches = 4;
constexpr std::uint32_t kInventionItems = 30;

struct BranchPrefix {
  std::uint32_t address;   // legacy address of the prefix text
  std::size_t max_length;  // the prefix is cut to this many bytes
};
constexpr std::array<BranchPrefix, 4> kBranchPrefixes{{
    {0x494BBC, 11},
    {0x494BFB, 9},
    {0x494C38, 10},
    {0x494C76, 9},
}};
// PARAM1's fallback is 1, except 2 in branch 3 (kInventionFields[3]).
constexpr std::array<Field, 7> kInventionFields{{
    {"COUT", research_item::kCost, 65000},
    {"MISSION", research_item::kMission, 100},
    {"EFFET", research_item::kKind, 255},
    {"PARAM1", research_item::kSubKind, 1},
    {"PARAM2", research_item::kTarget, 0},
    {"PARAM3", research_item::kValue, 0},
    {"APPARITION", research_item::kAppearance, 100},
}};
constexpr std::size_t kParam1Field = 3;
constexpr i32 kParam1FallbackBranch3 = 2;

// --- Computer players' tuning ------------------------------------------------------
constexpr std::uint32_t kAiSeedModulus = 0x7FFFFFFF;

struct Constant {
  std::uint32_t address;
  std::uint32_t value;
};
// In writing order.
constexpr std::array<Constant, 38> kAiConstants{{
    {0x498C38, 100},   {0x498C3C, 800},  {0x498C40, 100},  {0x498C44, 1000}, {0x498C4C, 20},   {0x498C50, 5},
    {0x498C54, 1},     {0x498C58, 1},    {0x498C60, 0},    {0x498C70, 30},   {0x498C80, 30},   {0x498C90, 20},
    {0x51BCDC, 100},   {0x51BCE0, 100},  {0x51BCE4, 100},  {0x51BCE8, 5},    {0x51BCEC, 80},   {0x51BCF0, 5},
    {0x51BCF4, 3},     {0x51BCF8, 2},    {0x498C10, 2000}, {0x498C14, 2500}, {0x498C18, 1000}, {0x498C1C, 1000},
    {0x498CB0, 10500}, {0x498CB4, 3500}, {0x498CB8, 1500}, {0x498CBC, 1000}, {0x498CC4, 5},    {0x498CC8, 3},
    {0x498CCC, 15},    {0x498CD0, 10},   {0x521350, 10},   {0x521354, 10},   {0x521358, 40},   {0x52135C, 10},
    {0x521360, 10},    {0x521364, 6000},
}};

// --- Operations --------------------------------------------------------------------

// The NUL-terminated string at a legacy address, without the NUL.
// IncompleteField (address) after 256 bytes without NUL; UndeclaredAccess for
// a byte outside the image.
Result<std::string> string(const MemoriaJogo& image, std::uint32_t address);

// MissionIni::integer of the section and key texts held at the two addresses.
Result<i32> profile(const MemoriaJogo& image, const MissionIni& ini, std::uint32_t section_address,
                    std::uint32_t key_address, i32 fallback);

// Rewrites the type name at `address` from the key NAME of its own section
// (the name itself when absent), quotes removed, cut to 29 bytes, NUL added.
Status name(MemoriaJogo& image, const MissionIni& ini, std::uint32_t address);

// Fills the 27-byte damage list at `destination` from the key DEGAT of the
// section: 27 comma-separated decimal integers, low 8 bits stored.
Status damage(MemoriaJogo& image, const MissionIni& ini, std::string_view section, std::uint32_t destination);

// The damage item reader: Unicode white space trimmed, then an optional sign
// and decimal digits that fit an i32. Nothing for anything else (empty, a sign
// alone, another character, invalid UTF-8, out of range).
std::optional<i32> parse_damage_item(std::string_view item);

Status spell_types(MemoriaJogo& image, const MissionIni& ini);
Status unit_types(MemoriaJogo& image, const MissionIni& ini);
Status structure_types(MemoriaJogo& image, const MissionIni& ini);
Status invention_types(MemoriaJogo& image, const MissionIni& ini);
Status ai_tables(MemoriaJogo& image, std::uint32_t ai_seed);

// Record addresses.
constexpr std::uint32_t spell_type(std::uint32_t s) { return memory_map::kSpellTypes + spell_type::kSize * s; }
constexpr std::uint32_t unit_type(std::uint32_t t) { return memory_map::kUnitTypes + unit_type::kSize * t; }
constexpr std::uint32_t structure_type(std::uint32_t t) {
  return memory_map::kStructureTypes + structure_type::kSize * t;
}
constexpr std::uint32_t invention(std::uint32_t branch, std::uint32_t item) {
  return memory_map::kInventions + kInventionBranchSize * branch + research_item::kSize * item;
}

}  // namespace ov_core::type_tables
