/*
 * Creates units in the game's unit table, changes their type, owner and rest frame, and reads or
 * clears collision bits. create takes a free slot, writes the owner, lets set_type reset the
 * record and then overrides some of the result; set_type in turn calls characteristics, which
 * fills in the values of the type. That order matters, because bonuses are looked up from the
 * owner byte in the record and later writes replace earlier defaults. The r_ wrappers adapt these
 * functions to plain word arguments, and kRoutines offers them by name.
 */
#include "units/spawn.hpp"

#include "economy/economy_routines.hpp"
#include "frame/routine_registry.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/hunger.hpp"
#include "units/spawn_internal.hpp"
#include "util/arith.hpp"

namespace ov_core::spawn {

namespace {

using Args = std::span<const u32>;

constexpr std::string_view kChainEnd = "Core raid spawn provider";

// Refusals of writes that would land outside the unit record or its bag.
constexpr std::string_view kBagTooLarge = "CreerEngin bag capacity";
constexpr std::string_view kCarrierCount = "EnginSetPlayer bag count";
constexpr std::string_view kCarriedUnit = "EnginSetPlayer carried unit";

// Arguments arrive as 32-bit words even where a byte is meant; cutting them keeps stray upper bits
// out of comparisons and table indexes.
constexpr u32 low8(u32 v) noexcept { return v & 0xFFu; }
using arith::low16;

// --- Tables -------------------------------------------------------------------------

// Carrying capacity base of the unit types 5 to 17.
constexpr std::array<u8, 13> kCapacityFrom5 = {1, 1, 1, 0, 0, 0, 1, 2, 5, 1, 3, 1, 6};

// Rest frame of each type; -1 for the types "EnginEnArret" leaves alone (11 to 15, 17).
constexpr std::array<i8, kUnitTypeCount> kRestFrame = {2,  3,  7,  7, 3,  5, 2, 3, 0, 5, 6, -1, -1,
                                                       -1, -1, -1, 6, -1, 3, 3, 1, 0, 0, 3, 3,  7};

// The characteristics of each type, one byte per column, written in column order.
constexpr std::array<u32, 11> kCharacteristicColumns = {unit::kTurnDelay.offset,
                                                        unit::kSpeed.offset,
                                                        unit::kFrameDelay.offset,
                                                        unit::kAttackFrameDelay.offset,
                                                        unit::kFrameCount.offset,
                                                        unit::kAttackFrameCount.offset,
                                                        unit::kDeathFrameCount.offset,
                                                        157,
                                                        172,
                                                        173,
                                                        unit::kShake.offset};
// An index into kCharacteristicColumns, here the death frame count. The rows of types 11 to 17
// hold 0 in this column, and skipping it for them preserves the 8 that characteristics writes
// beforehand.
constexpr std::size_t kColumnD = 6;  // +219, kept at 8 for the carriers 11 to 17
using CharacteristicRow = std::array<u8, 11>;
// Read a row against kCharacteristicColumns: type 11 has turn delay 1, speed 8 and, in the last
// column, shake 3. Reordering either table alone would send values to the wrong fields.
constexpr std::array<CharacteristicRow, kUnitTypeCount> kCharacteristics = {{
    {1, 2, 2, 2, 8, 10, 8, 255, 3, 3, 0},    // 0
    {1, 2, 2, 4, 8, 4, 8, 255, 3, 3, 0},     // 1
    {1, 3, 2, 3, 8, 10, 10, 255, 3, 3, 0},   // 2
    {1, 4, 2, 4, 8, 8, 8, 255, 3, 3, 0},     // 3
    {1, 1, 3, 2, 8, 10, 10, 255, 3, 3, 0},   // 4
    {1, 2, 2, 4, 8, 8, 8, 255, 3, 3, 0},     // 5
    {1, 3, 2, 4, 8, 8, 8, 255, 3, 3, 0},     // 6
    {1, 2, 2, 4, 8, 8, 8, 255, 3, 3, 0},     // 7
    {1, 2, 2, 2, 10, 10, 8, 255, 3, 3, 0},   // 8
    {1, 2, 2, 4, 8, 8, 8, 255, 3, 3, 0},     // 9
    {1, 3, 2, 4, 8, 8, 8, 255, 3, 3, 0},     // 10
    {1, 8, 1, 1, 3, 3, 0, 100, 2, 10, 3},    // 11
    {2, 3, 2, 4, 3, 8, 0, 100, 15, 20, 2},   // 12
    {3, 3, 3, 0, 3, 8, 0, 100, 6, 10, 3},    // 13
    {4, 3, 3, 4, 3, 2, 0, 100, 0, 3, 2},     // 14
    {3, 4, 2, 2, 3, 1, 0, 100, 0, 3, 2},     // 15
    {2, 8, 2, 2, 8, 8, 0, 48, 10, 8, 0},     // 16
    {2, 1, 4, 4, 3, 4, 0, 100, 6, 10, 0},    // 17
    {1, 2, 1, 2, 10, 4, 8, 255, 3, 3, 0},    // 18
    {1, 2, 1, 2, 15, 15, 15, 255, 3, 3, 0},  // 19
    {1, 4, 2, 2, 8, 8, 8, 255, 3, 3, 0},     // 20
    {1, 8, 2, 2, 8, 8, 8, 255, 3, 3, 0},     // 21
    {1, 4, 2, 2, 8, 8, 8, 255, 3, 3, 0},     // 22
    {1, 2, 2, 2, 8, 8, 8, 255, 3, 3, 0},     // 23
    {3, 1, 3, 3, 8, 8, 8, 255, 3, 3, 0},     // 24
    {1, 4, 2, 4, 8, 8, 8, 255, 3, 3, 0},     // 25
}};

// Wider than the range 11 to 15 that create leaves without an owner: types 16 and 17 are created
// with one, yet count as carriers here.
constexpr bool carrier(u32 type) noexcept { return type >= 11 && type <= 17; }

// The per-type bytes +120, +121 and +122 written after the characteristics; -1
// writes nothing.
using TypeBytes = std::array<i16, 3>;
// The entries are signed and wider than a byte so that -1 can stand beside real byte values. Type
// 0 sets just its firing frame, to 6, while type 19 writes an explicit 0 to the ranged flag and
// leaves the other two alone.
constexpr std::array<TypeBytes, kUnitTypeCount> kTypeBytes = {{
    {-1, -1, 6},   // 0
    {1, 25, 1},    // 1
    {1, 1, 7},     // 2
    {1, 26, 4},    // 3
    {-1, -1, 5},   // 4
    {-1, -1, -1},  // 5
    {-1, -1, -1},  // 6
    {-1, -1, -1},  // 7
    {1, 9, 6},     // 8
    {-1, -1, -1},  // 9
    {-1, -1, -1},  // 10
    {1, 27, 1},    // 11
    {1, 22, 0},    // 12
    {-1, -1, -1},  // 13
    {-1, -1, -1},  // 14
    {1, 1, 0},     // 15
    {-1, -1, -1},  // 16
    {-1, -1, -1},  // 17
    {1, 17, 2},    // 18
    {0, -1, -1},   // 19
    {0, -1, -1},   // 20
    {1, 24, 6},    // 21
    {1, 23, 6},    // 22
    {1, 23, 5},    // 23
    {0, -1, -1},   // 24
    {1, 26, 1},    // 25
}};

// The type-4 value: 10 plus the owner's bonus of kind 12 for type 4.
Result<u32> builder_bonus(MemoriaJogo& m, u32 u) {
  // The result is the bare bonus, and the callers add the 10: a bonus of 5 makes a charge of 15.
  // The owner comes from the record, so it must be written before this is called.
  OV_ASSIGN(const u8 owner, m.get(u, unit::kOwner));
  return economy::bonus(m, owner, 4, 12, 0);
}

// --- Routines by name ------------------------------------------------------------------

Result<u32> r_memset(MemoriaJogo& m, Args a) {
  const u32 count = a[2];
  if (count != 0) OV_TRY(m.u8(a[0]));  // the legacy routine reads the first byte
  const u8 byte = static_cast<u8>(low8(a[1]));
  // Goes byte by byte, so a failing write leaves the bytes before it already set. A count of 0
  // touches no memory and still returns the destination.
  for (u32 i = 0; i < count; ++i) OV_TRY(m.set_u8(a[0] + i, byte));
  return a[0];
}

Result<u32> r_creer_engin(MemoriaJogo& m, Args a) { return create(m, a[0], a[1], a[2], a[3]); }
// minimap takes the last two arguments in the opposite order from the call by name.
Result<u32> r_set_mini_map(MemoriaJogo& m, Args a) { return minimap(m, a[0], a[2], a[1]); }

Result<u32> r_reset_ordre(MemoriaJogo& m, Args a) {
  // The reset itself yields no value; the answer is the address of the unit's record, looked up
  // afterwards.
  OV_TRY(reset_order(m, a[0]));
  return unit(m, a[0]);
}

Result<u32> r_engin_set_type(MemoriaJogo& m, Args a) { return set_type(m, a[0], a[1], a[2], a[3]); }
Result<u32> r_engin_en_arret(MemoriaJogo& m, Args a) { return en_arret(m, a[0]); }

Result<u32> r_engin_get_case(MemoriaJogo& m, Args a) { return unit_cell(m, a[0]); }

Result<u32> r_engin_get_type(MemoriaJogo& m, Args a) {
  return core_routines::unit_byte_into_table_word(m, a[0], unit::kType);
}

Result<u32> r_player_get_color(MemoriaJogo& m, Args a) {
  // The "no owner" value is answered before the lookup, so it is not used as an index into the
  // colour table.
  if (low8(a[0]) == addr::kNoOwner) return u32{addr::kNoOwnerColour};
  OV_ASSIGN(const u8 colour, m.u8(memory_map::kFirstPlayerColours + low8(a[0])));
  return u32{colour};
}

Result<u32> r_reset_collision(MemoriaJogo& m, Args a) { return reset_collision(m, a[0], a[1]); }

Result<u32> r_engin_est_vivant(MemoriaJogo& m, Args a) { return alive(m, a[0]); }

Result<u32> r_engin_set_player(MemoriaJogo& m, Args a) { return set_player(m, a[0], a[1]); }
Result<u32> r_set_deplace_engin(MemoriaJogo& m, Args a) { return order(m, a[0], a[1]); }

Result<u32> r_chemin(MemoriaJogo& m, Args a) {
  OV_ASSIGN(const bool joined, accessible(m, a[0], a[1]));
  return joined ? 1u : 0u;
}

Result<u32> r_terrain_en_collision(MemoriaJogo& m, Args a) { return terrain_collision(m, a[0], a[1]); }
Result<u32> r_engin_set_type_caract(MemoriaJogo& m, Args a) { return characteristics(m, a[0]); }
Result<u32> r_engin_type_get_capacite(MemoriaJogo&, Args a) { return capacity_base(low8(a[0])); }

Result<u32> r_place_engin(MemoriaJogo& m, Args a) { return place(m, a[0]); }
Result<u32> r_get_free_cell(MemoriaJogo& m, Args a) { return free_cell(m, a[0], a[1]); }
Result<u32> r_get_rand_case_champs(MemoriaJogo& m, Args) { return random_field(m); }
Result<u32> r_get_case_indice_batiment(MemoriaJogo& m, Args a) { return structure_cell(m, a[0]); }
Result<u32> r_get_num_indice_type_batiment(MemoriaJogo& m, Args a) { return find_structure(m, a[0], a[1], a[2]); }
Result<u32> r_get_rand_case_type_bat_player(MemoriaJogo& m, Args a) { return random_structure(m, a[0], a[1]); }
Result<u32> r_calcul_fatigue(MemoriaJogo& m, Args a) { return hunger::tick(m, a[0]); }

using Entry = frame::NamedRoutine;

// The number in a row is the argument count its wrapper relies on; the wrappers index the span
// without checking its length, so a wrapper that starts reading a further argument needs its count
// raised too. Chemin_MemeZone and Chemin_Accessible share one wrapper and therefore give the same
// answer.
constexpr Entry kRoutines[] = {
    {"memset", 3, r_memset},
    {"CreerEngin", 4, r_creer_engin},
    {"PlaceEngin", 1, r_place_engin},
    {"SetMiniMap", 3, r_set_mini_map},
    {"ResetOrdre", 1, r_reset_ordre},
    {"GetFreeCell", 2, r_get_free_cell},
    {"EnginSetType", 4, r_engin_set_type},
    {"EnginEnArret", 1, r_engin_en_arret},
    {"EnginGetCase", 1, r_engin_get_case},
    {"EnginGetType", 1, r_engin_get_type},
    {"PlayerGetColor", 1, r_player_get_color},
    {"ResetCollision", 2, r_reset_collision},
    {"EnginEstVivant", 1, r_engin_est_vivant},
    {"EnginSetPlayer", 2, r_engin_set_player},
    {"SetDeplaceEngin", 2, r_set_deplace_engin},
    {"Chemin_MemeZone", 2, r_chemin},
    {"Chemin_Accessible", 2, r_chemin},
    {"GetRandCaseChamps", 0, r_get_rand_case_champs},
    {"TerrainEnCollision", 2, r_terrain_en_collision},
    {"EnginSetTypeCaract", 1, r_engin_set_type_caract},
    {"EnginTypeGetCapacite", 1, r_engin_type_get_capacite},
    {"GetCaseIndiceBatiment", 1, r_get_case_indice_batiment},
    {"GetNumIndiceTypeBatiment", 3, r_get_num_indice_type_batiment},
    {"GetRandCaseTypeBatPlayer", 2, r_get_rand_case_type_bat_player},
    // The hunger count of the unit step, reached by name after the core routines.
    {"CalculFatigue", 1, r_calcul_fatigue},
};

}  // namespace

// --- Shared helpers ------------------------------------------------------------------------

Result<u32> unit_for_write(const MemoriaJogo& memory, u32 index, std::string_view routine) {
  // The unit table holds 800 records: a write through any other index (0xFFFF,
  // "no unit", among them) would land outside it.
  if (low16(index) >= memory_map::kUnitSlots) return unported(routine, addr::kProviderAddress);
  // The test looks at the low 16 bits alone, so 0x10005 passes just as 5 does, and the index is
  // then handed on whole.
  return unit(memory, index);
}

// --- Dispatch -----------------------------------------------------------------------------

frame::ProviderTable routines() { return {kRoutines, kChainEnd, addr::kProviderAddress}; }

bool answers(std::string_view name) noexcept { return frame::find_routine(kRoutines, name) != nullptr; }

Result<u32> call(MemoriaJogo& memory, std::string_view name, std::span<const u32> args) {
  return frame::call_at(frame::Provider::Spawn, memory, name, args);
}

// --- Tables ---------------------------------------------------------------------------------

u32 capacity_base(u32 type) noexcept {
  // The lower bound is needed because type - 5 would wrap for smaller unsigned values. Type 13
  // reads entry 8 and gets 5; type 17 reads the last entry and gets 6.
  if (type < 5 || type > 17) return 0;
  return kCapacityFrom5[type - 5];
}

// --- Unit creation ----------------------------------------------------------------------------

Result<u32> unit(const MemoriaJogo& memory, u32 index) { return core_routines::unit(memory, index); }

Result<u32> unit_cell(const MemoriaJogo& memory, u32 index) {
  OV_ASSIGN(const u32 table, memory.u32(memory_map::kUnitTablePtr));
  OV_ASSIGN(const u32 u, unit(memory, index));
  OV_ASSIGN(const u16 cell, memory.get(u, unit::kNextCell));
  // The upper half of the answer comes from the table's address and the lower half from the cell:
  // table 0x00A41000 and cell 0x1205 give 0x00A41205. Callers must keep only the low 16 bits. The
  // cell is the unit's next one, not kCell.
  return (table & 0xFFFF0000u) | cell;
}

Result<u32> alive(const MemoriaJogo& memory, u32 index) {
  OV_ASSIGN(const state::Registers out, core_routines::alive(memory, state::Registers{.eax = index}));
  return out.eax;
}

Result<u32> create(MemoriaJogo& memory, u32 cell, u32 value, u32 type, u32 owner) {
  // The lowest free slot; the table's address is read again for each slot.
  u32 k = 0;
  u32 u = 0;
  for (;; ++k) {
    // A full table is a successful result holding kNoUnit, not a failure, so callers must compare.
    // Testing before the read keeps the loop from touching a record past the last slot.
    if (k == memory_map::kUnitSlots) return u32{addr::kNoUnit};
    OV_ASSIGN(u, unit(memory, k));
    OV_ASSIGN(const u8 state, memory.get(u, unit::kState));
    if (state == 0) break;
  }

  // Owner: the carriers 11 to 15 belong to nobody.
  const u32 t = low8(type);
  // Written before set_type, which reads the owner back from the record for the capacity bonus
  // and, for type 4, the charge bonus.
  OV_TRY(memory.put(u, unit::kOwner, static_cast<u8>(t >= 11 && t <= 15 ? addr::kNoOwner : low8(owner))));

  // The type and its characteristics.
  OV_TRY(set_type(memory, k, cell, value, type));

  // A fresh unit: idle, off the map, full health, no sound and no group.
  OV_TRY(memory.put(u, unit::kEffects, 0));
  // State 0 is what marks a slot as free, so from this write on the next search passes over it.
  OV_TRY(memory.put(u, unit::kState, 7));
  OV_TRY(memory.put(u, unit::kPlaced, 0));
  OV_TRY(memory.put(u, unit::kBuildType, 255));
  OV_TRY(memory.put(u, unit::kSelectionGroup, 255));
  OV_TRY(memory.put(u, unit::kSelected, 0));
  OV_TRY(memory.put(u, unit::kExperience, 0));
  OV_TRY(memory.put(u, unit::kSightBonus, 0));
  OV_TRY(memory.put(u, unit::kDefenceBonus, 0));
  OV_TRY(memory.put(u, unit::kAttackBonus, 0));
  OV_TRY(memory.put(u, unit::kHungerBonus, 0));
  OV_TRY(memory.put(u, unit::kHitPoints, 100));
  OV_TRY(memory.put(u, unit::kHungerCounter, 0));
  OV_TRY(memory.put(u, unit::kTargetStructure, 0xFFFF));
  OV_TRY(memory.put(u, unit::kSound, 0xFFFFFFFFu));
  OV_TRY(memory.put(u, unit::kGroup, 0xFFFFFFFFu));
  OV_TRY(memory.put(u, unit::kOrderFrame, 0));
  // Replaces the facing that set_type has just given the turret, including the 0 chosen for type
  // 17.
  OV_TRY(memory.put(u, unit::kTurretDirection, 1));
  // Must follow set_type, which fills the refill amount read here.
  OV_ASSIGN(const u16 energy, memory.get(u, unit::kFoodRefill));
  OV_TRY(memory.put(u, unit::kFood, energy));

  // The bag's entries up to its capacity; a capacity beyond the bag's thirty
  // entries would clear the fields after the bag.
  OV_ASSIGN(const u16 capacity, memory.get(unit::kBag.address(u), bag::kCapacity));
  // The largest base is 6, so the limit is reached only through the owner's bonus: 6 + 24 = 30
  // still fits, 6 + 25 = 31 is refused.
  if (capacity > bag::kEntries) return unported(kBagTooLarge, addr::kProviderAddress);
  for (u32 z = 0; z < capacity; ++z) {
    OV_TRY(memory.put(unit::kBag.address(u), bag::kCodes, z, 0));
    OV_TRY(memory.put(unit::kBag.address(u), bag::kValues, z, 0));
  }

  // The rest frame of its type.
  OV_TRY(en_arret(memory, k));

  // Type values that depend on the owner or differ from the characteristics.
  OV_ASSIGN(const u8 final_type, memory.get(u, unit::kType));
  if (final_type == 4) {
    OV_ASSIGN(const u32 b, builder_bonus(memory, u));
    OV_TRY(memory.put(u, unit::kCharge, static_cast<u8>(b + 10)));
  } else if (final_type == 14 || final_type == 16) {
    // Replaces the default charge of 1 from characteristics. This exception belongs to creation;
    // set_type does not make it for a unit that changes type later.
    OV_TRY(memory.put(u, unit::kCharge, 0));
  }

  return k;
}

Result<u32> set_type(MemoriaJogo& memory, u32 index, u32 cell, u32 value, u32 type) {
  OV_ASSIGN(const u32 u, unit_for_write(memory, index, "EnginSetType unit index"));

  // Where it stands and where it goes.
  const u16 c = static_cast<u16>(cell);
  // With the present, next and destination cells all equal, the unit has no leg of a walk left to
  // finish.
  OV_TRY(memory.put(u, unit::kCell, c));
  OV_TRY(memory.put(u, unit::kNextCell, c));
  OV_TRY(memory.put(u, unit::kDestination, c));

  // Give up any pending path request.
  OV_TRY(release(memory, index));

  // Movement, animation and sway cleared.
  for (const record::Field<u8> field :
       {unit::kPathState, unit::kAltitude, unit::kStepProgress, unit::kSwayFlag, unit::kTurretTurnCounter,
        unit::kTurnCounter, unit::kOffsetX, unit::kOffsetY, unit::kByte182, unit::kByte170, unit::kFrame,
        unit::kFrameTick, unit::kByte158, unit::kByte142, unit::kTimer, unit::kSelectionGroup, unit::kSelected}) {
    // The loop suits byte fields only, as the list's element type shows. The selection group's 0
    // does not last: characteristics sets it to 255 further down.
    OV_TRY(memory.put(u, field, 0));
  }

  // No harvest cell, facing `value`, and the new type.
  OV_TRY(memory.put(u, unit::kWorkSite, 0xFFFF));
  OV_TRY(memory.put(u, unit::kTarget, 0xFFFF));
  OV_TRY(memory.put(u, unit::kWord140, 0));
  OV_TRY(memory.put(u, unit::kByte156, 99));
  const u8 v = static_cast<u8>(value);
  OV_TRY(memory.put(u, unit::kWantedDirection, v));
  // The wanted and present directions get the same value, so no turn is left pending.
  OV_TRY(memory.put(u, unit::kDirection, v));
  OV_TRY(memory.put(u, unit::kTurretDirection, v));
  OV_TRY(memory.put(u, unit::kType, static_cast<u8>(type)));

  // A living unit becomes idle.
  OV_ASSIGN(const u8 state, memory.get(u, unit::kState));
  // create picks a slot in state 0 and writes the 7 itself, so this branch serves units whose type
  // changes in place. State 4 is left as it is.
  if (state != 0 && state != 4) {
    OV_TRY(memory.put(u, unit::kState, 7));
    OV_TRY(release(memory, index));
  }

  // Fresh energy and fatigue.
  OV_TRY(memory.put(u, unit::kFood, 4));
  OV_TRY(memory.put(u, unit::kHungerCounter, 0));
  OV_TRY(memory.put(u, unit::kFoodRefill, 4));
  OV_TRY(memory.put(u, unit::kEatingStructure, 0));
  OV_TRY(memory.put(u, unit::kByte6, 4));
  // Has to come before characteristics, because types whose first entry in kTypeBytes is -1, such
  // as 5, rely on this 0.
  OV_TRY(memory.put(u, unit::kRanged, 0));

  // Sight radius and squared range of the type.
  const u32 t = low8(type);
  const u32 type_record = memory_map::kUnitTypes + unit_type::kSize * t;
  OV_ASSIGN(const u8 sight, memory.get(type_record, unit_type::kSightRadiusByte));
  // A starting value: characteristics overrides it for type 6, so the call below must stay after
  // this write.
  OV_TRY(memory.put(u, unit::kSightRadius, sight));
  OV_ASSIGN(const u8 range, memory.get(type_record, unit_type::kRangeByte));
  OV_TRY(memory.put(u, unit::kRange, range));

  // The type's characteristics.
  OV_TRY(characteristics(memory, index));

  // Capacity: the type's base and the owner's bonus.
  const u32 base = capacity_base(t);
  OV_ASSIGN(const u8 owner, memory.get(u, unit::kOwner));
  // Kind 1 is asked for here, against kind 12 for the charge of type 4. The owner is whoever the
  // record names now, so a later change of owner does not recompute the capacity.
  OV_ASSIGN(const u32 b, economy::bonus(memory, owner, static_cast<u8>(t), 1, 0));

  // An empty bag.
  OV_TRY(memory.put(unit::kBag.address(u), bag::kCount, 0));
  OV_TRY(memory.put(unit::kBag.address(u), bag::kCapacity, 0));
  OV_TRY(memory.put(unit::kBag.address(u), bag::kFirstShown, 0));
  OV_TRY(memory.put(unit::kBag.address(u), bag::kLoad, 0));
  // Clears the whole bag whatever the new capacity, so codes from the former type cannot reappear
  // if the capacity grows later.
  for (u32 n = 0; n < bag::kEntries; ++n) {
    OV_TRY(memory.put(unit::kBag.address(u), bag::kValues, n, 0));
    OV_TRY(memory.put(unit::kBag.address(u), bag::kCodes, n, 0));
  }

  // The capacity: the base and the bonus.
  const u32 capacity = base + b;
  // The record keeps 16 bits while the caller gets the full sum. Type 17 with a bonus of 2 gives 6
  // + 2 = 8.
  OV_TRY(memory.put(unit::kBag.address(u), bag::kCapacity, static_cast<u16>(capacity)));
  return capacity;
}

Result<u32> characteristics(MemoriaJogo& memory, u32 index) {
  OV_ASSIGN(const u32 u, unit_for_write(memory, index, "EnginSetTypeCaract unit index"));

  // Defaults before the characteristics row.
  OV_ASSIGN(const u8 t, memory.get(u, unit::kType));
  // These defaults come first so that the row, the type bytes and the switch below can replace
  // them. Whatever those leave alone keeps the value given here.
  OV_TRY(memory.put(u, unit::kSelectionGroup, 255));
  OV_TRY(memory.put(u, unit::kDeathFrameCount, 8));
  OV_TRY(memory.put(u, unit::kCharge, 1));
  OV_TRY(memory.put(u, unit::kSoundMark, 0));

  // The reload time's low byte, read even for types without a record.
  OV_ASSIGN(const u8 reload, memory.get(memory_map::kUnitTypes + unit_type::kSize * t, unit_type::kReloadByte));
  OV_TRY(memory.put(u, unit::kReload, reload));

  // Types without a row stop here.
  if (t >= kUnitTypeCount) {
    // The answer is the type in the low byte under the upper 24 bits of the table's address. The
    // defaults and the reload byte have been written by then, but nothing from the tables.
    OV_ASSIGN(const u32 table, memory.u32(memory_map::kUnitTablePtr));
    return (table & 0xFFFFFF00u) | t;
  }

  // The characteristics row.
  const CharacteristicRow& row = kCharacteristics[t];
  for (std::size_t col = 0; col < kCharacteristicColumns.size(); ++col) {
    if (col == kColumnD && carrier(t)) continue;
    // Columns are raw byte offsets from the start of the record, three of them without a named
    // field, which is why this writes by address.
    OV_TRY(memory.set_u8(u + kCharacteristicColumns[col], row[col]));
  }

  // The per-type bytes, then the type's own fields.
  const std::array<record::Field<u8>, 3> type_fields = {unit::kRanged, unit::kProjectileType, unit::kFiringFrame};
  for (std::size_t i = 0; i < type_fields.size(); ++i) {
    if (kTypeBytes[t][i] >= 0) OV_TRY(memory.put(u, type_fields[i], static_cast<u8>(kTypeBytes[t][i])));
  }
  switch (t) {
    case 4: {
      OV_ASSIGN(const u32 b, builder_bonus(memory, u));
      OV_TRY(memory.put(u, unit::kCharge, static_cast<u8>(b + 10)));
      // The builder's result carries the bonus word.
      return (b & 0xFFFFFF00u) | ((b + 10) & 0xFFu);
    }
    case 6:
      // Overrides the sight radius that set_type copied from the type's record.
      OV_TRY(memory.put(u, unit::kSightRadius, 5));
      break;
    case 16:
      OV_TRY(memory.put(u, unit::kAltitude, 50));
      break;
    case 17:
      OV_TRY(memory.put(u, unit::kAltitude, 50));
      // Lasts only when the type is changed in place, since create sets the turret direction to 1
      // afterwards.
      OV_TRY(memory.put(u, unit::kTurretDirection, 0));
      OV_TRY(memory.put(u, unit::kSwayFlag, 1));
      OV_TRY(memory.put(u, unit::kTurretTurnCounter, 0));
      OV_TRY(memory.put(u, unit::kFrame, 0));
      break;
    default:
      break;
  }

  return u32{t};
}

Result<u32> en_arret(MemoriaJogo& memory, u32 index) {
  OV_ASSIGN(const u32 u, unit_for_write(memory, index, "EnginEnArret unit index"));
  OV_ASSIGN(const u8 t, memory.get(u, unit::kType));
  if (t >= kUnitTypeCount) return u & 0xFFFFFF00u;
  if (kRestFrame[t] >= 0) OV_TRY(memory.put(u, unit::kFrame, static_cast<u8>(kRestFrame[t])));
  // The low byte is the answer, 1 for a known type and 0 for one beyond the table; the upper bits
  // are the record's address. Types whose frame is left alone also answer 1.
  return (u & 0xFFFFFF00u) | 1u;
}

Result<u32> set_player(MemoriaJogo& memory, u32 index, u32 owner) {
  OV_ASSIGN(const u32 u, unit_for_write(memory, index, "EnginSetPlayer unit index"));
  const u8 o = static_cast<u8>(owner);
  OV_ASSIGN(const u8 t, memory.get(u, unit::kType));

  // A carrier hands the units it holds (code 1) to the new owner too.
  if (carrier(t)) {
    OV_ASSIGN(const u16 count, memory.get(unit::kBag.address(u), bag::kCount));
    // Checked before any owner is written, so a refusal here changes nothing, and the loop cannot
    // read past the bag.
    if (count > bag::kEntries) return unported(kCarrierCount, addr::kProviderAddress);
    for (u32 n = 0; n < count; ++n) {
      OV_ASSIGN(const u8 code, memory.get(unit::kBag.address(u), bag::kCodes, n));
      if (code != 1) continue;
      OV_ASSIGN(const u16 held, memory.get(unit::kBag.address(u), bag::kValues, n));
      // Unlike the count check, this can stop halfway: units earlier in the bag already have the
      // new owner, while the carrier still has its old one.
      if (held >= memory_map::kUnitSlots) return unported(kCarriedUnit, addr::kProviderAddress);
      OV_ASSIGN(const u32 h, unit(memory, held));
      // Goes one level deep: if a held unit is itself a carrier, what it holds keeps its owner.
      OV_TRY(memory.put(h, unit::kOwner, o));
    }
  }

  // Then the unit itself.
  OV_TRY(memory.put(u, unit::kOwner, o));

  // For a carrier, the answer's high byte is the bag count's.
  if (carrier(t)) {
    OV_ASSIGN(const u16 count, memory.get(unit::kBag.address(u), bag::kCount));
    // A count of at most 30 has an empty high byte, so the answer is the plain owner number.
    return (static_cast<u32>(count) & 0xFF00u) | o;
  }
  // The owner replaces the low byte of the index: unit 0x0123 given to player 2 answers 0x0102.
  return (index & 0xFFFFFF00u) | o;
}

// --- Collision bits ------------------------------------------------------------------------------

Result<u32> reset_collision(MemoriaJogo& memory, u32 cell, u32 bits) {
  OV_ASSIGN(const u32 map, memory.u32(memory_map::kCollisionMap));
  const u32 at = map + low16(cell);
  OV_ASSIGN(const u8 byte, memory.u8(at));
  // Clears the bits named in the mask and keeps the others: byte 0x0D with mask 0x05 becomes 0x08.
  OV_TRY(memory.set_u8(at, static_cast<u8>(byte & ~low8(bits))));
  return low16(cell);
}

Result<u32> terrain_collision(const MemoriaJogo& memory, u32 cell, u32 bits) {
  OV_ASSIGN(const u32 map, memory.u32(memory_map::kCollisionMap));
  OV_ASSIGN(const u8 byte, memory.u8(map + low16(cell)));
  // One shared bit is enough, and the answer is 1 or 0 rather than the bits themselves: byte 0x0D
  // tested with 0x03 gives 1.
  return (byte & low8(bits)) != 0 ? 1u : 0u;
}

}  // namespace ov_core::spawn
