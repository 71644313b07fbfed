/*
 * Binds legacy routine names to typed functions and implements the smaller ones: random draws, bit
 * and clipping writes, and queries on units, players and resources. A call by name goes through
 * the routine registry to a row of kRoutines, whose adapter unpacks the argument words and
 * forwards them to a function here or in another service. Lasting state such as the seeds, the
 * tick and the permutation index lives in the memory image, so results depend on the order of
 * calls. A failed read or write ends a routine at once, and writes already made stay.
 */
#include "services/core_routines.hpp"

#include "frame/routine_registry.hpp"
#include "services/discovery.hpp"
#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/registers.hpp"
#include "state/screen_records.hpp"
#include "state/unit_record.hpp"
#include "util/arith.hpp"
#include "util/random.hpp"

namespace ov_core::core_routines {

namespace {

// "rand" needs the legacy runtime's own thread-data getter.
constexpr std::string_view kRandGetter = "rand thread-data getter";
using memory_map::kRandThreadGetterSite;

// Low parts of a word.
constexpr u32 low8(u32 v) noexcept { return v & 0xFFu; }
using arith::low16;

// --- Routines by name --------------------------------------------------------------

using Args = std::span<const u32>;

// Answers both "rand" and "LongRand", so the two names advance one shared seed.
Result<u32> r_rand(MemoriaJogo& m, Args) { return crt_random(m); }
Result<u32> r_random(MemoriaJogo& m, Args) { return random(m); }

Result<u32> r_get_bit(MemoriaJogo&, Args a) { return get_bit(a[0], a[1]); }
Result<u32> r_set_bit(MemoriaJogo& m, Args a) { return set_bit(m, a[0], a[1], a[2]); }

Result<u32> r_set_clipping(MemoriaJogo& m, Args a) {
  OV_TRY(set_clipping(m, a[0], a[1], a[2], a[3]));
  return 0u;
}

// Any state but 0 counts as existing, including state 4, for which alive answers 0.
Result<u32> r_existe_engin(MemoriaJogo& m, Args a) {
  OV_ASSIGN(const u32 u, unit(m, a[0]));
  OV_ASSIGN(const u8 state, m.get(u, unit::kState));
  return state != 0 ? 1u : 0u;
}

Result<u32> r_init_game_zone(MemoriaJogo& m, Args a) { return init_zone(m, a[0]); }

// The result is built from the low half of the zone number, so 0x10002 answers 2 * zone::kSize,
// just as 2 does.
Result<u32> r_mouse_set_zone(MemoriaJogo& m, Args a) {
  OV_TRY(zone(m, a[0], a[1], a[2], a[3], a[4]));
  return low16(a[0]) * zone::kSize;
}

Result<u32> r_engin_get_type(MemoriaJogo& m, Args a) { return unit_byte_into_table_word(m, a[0], unit::kType); }
Result<u32> r_engin_get_player(MemoriaJogo& m, Args a) { return unit_byte_into_table_word(m, a[0], unit::kOwner); }

Result<u32> r_next_anim_veget(MemoriaJogo& m, Args a) { return animate_vegetation(m, a[0], a[1]); }
Result<u32> r_next_anim_terrain(MemoriaJogo& m, Args a) { return animate_terrain(m, a[0], a[1]); }

Result<u32> r_next_anim_veget_full_map(MemoriaJogo& m, Args) {
  // The counter is wider than a cell number: a u16 would wrap from 0xFFFF to 0 and the loop would
  // not end. A failing cell stops the walk with the earlier cells already stepped.
  for (u32 cell = 0; cell < 0x10000u; ++cell) OV_TRY(animate_object(m, static_cast<u16>(cell)));
  return 0xFFFF0100u;
}

Result<u32> r_game_next_frame(MemoriaJogo& m, Args) {
  OV_ASSIGN(const u32 frame, m.u32(memory_map::kGameTick));
  // Unsigned addition, so the tick goes from 0xFFFFFFFF back to 0.
  OV_TRY(m.set_u32(memory_map::kGameTick, frame + 1u));
  return 0u;
}

// Only stores the range of zones, each end cut to 16 bits; no zone is tested here.
Result<u32> r_mouse_test_zone(MemoriaJogo& m, Args a) {
  OV_TRY(m.set_u16(memory_map::kZoneFirst, static_cast<u16>(a[0])));
  OV_TRY(m.set_u16(memory_map::kZoneLast, static_cast<u16>(a[1])));
  return 0u;
}

// eax on entry is the first word when the caller gives one; the tick asks
// without arguments.
Result<u32> r_mission_get_num(MemoriaJogo& m, Args a) { return mission_get_num(m, a.empty() ? 0u : a[0]); }

// Bit `bit` of the unit's effect flags.
Result<u32> effect_bit(MemoriaJogo& m, u32 index, u32 bit) {
  OV_ASSIGN(const u32 u, unit(m, index));
  OV_ASSIGN(const u8 flags, m.get(u, unit::kEffects));
  // Flags of 0x0C give 0, 1 and 1 for bits 1, 2 and 3, the ones the three routines below ask for.
  return (static_cast<u32>(flags) >> bit) & 1u;
}
Result<u32> r_engin_est_terreur(MemoriaJogo& m, Args a) { return effect_bit(m, a[0], 1); }
Result<u32> r_engin_est_miroir(MemoriaJogo& m, Args a) { return effect_bit(m, a[0], 2); }
Result<u32> r_engin_est_armure(MemoriaJogo& m, Args a) { return effect_bit(m, a[0], 3); }

Result<u32> r_batiment_get_case(MemoriaJogo& m, Args a) { return building_cell(m, a[0]); }

Result<u32> r_batiment_illumine(MemoriaJogo& m, Args a) { return building_light(m, a[0], a[1], a[2]); }
Result<u32> r_batiment_decouvre(MemoriaJogo& m, Args a) { return building_discover(m, a[0], a[1]); }

Result<u32> r_message_box_existe(MemoriaJogo& m, Args a) { return message_boxes::exists(m, a[0]); }

// The footprint byte comes back under bits 8 to 15 of the offset: offset 0x0123 with a byte of 1
// gives 0x0101. Test the low byte, not the whole word.
Result<u32> r_batiment_collision(MemoriaJogo& m, Args a) { return collision(m, a[0], a[1]); }
Result<u32> r_set_engin_collision(MemoriaJogo& m, Args a) { return set_unit_collision(m, a[0], a[1]); }

Result<u32> r_cherche_contacteur(MemoriaJogo& m, Args a) {
  OV_ASSIGN(const u8 c, contact(m, a[0]));
  return static_cast<u32>(c);
}

Result<u32> r_type_engin_se_fatigue(MemoriaJogo&, Args a) { return type_tires(a[0]); }

// The last argument picks both the map and the cells: false reads the discovery map under the
// footprint, true the light map on the ring around it.
Result<u32> r_batiment_est_decouvert(MemoriaJogo& m, Args a) { return building_visible(m, a[0], a[1], false); }
Result<u32> r_batiment_contour_est_illumine(MemoriaJogo& m, Args a) { return building_visible(m, a[0], a[1], true); }

Result<u32> r_player_est_contacter_pour_alliance(MemoriaJogo& m, Args a) {
  // A row of four words per first player, so the pair (2, 1) reads offset 32 + 4 = 36 while (1, 2)
  // reads 16 + 8 = 24: the order of the players matters.
  OV_ASSIGN(const u32 entry, m.u32(memory_map::kAllianceContact + 16u * low8(a[0]) + 4u * low8(a[1])));
  return entry != 0 ? 1u : 0u;
}

// The two Case tests look at the hidden bit 0x10 alone, while the two Terrain tests need all of
// 0x1F clear. A map byte of 0x03 therefore passes the first kind and fails the second.
Result<u32> r_case_est_illuminee(MemoriaJogo& m, Args a) {
  return cell_test(m, a[0], a[1], CellTest::CaseEstIlluminee);
}
Result<u32> r_case_est_decouverte(MemoriaJogo& m, Args a) {
  return cell_test(m, a[0], a[1], CellTest::CaseEstDecouverte);
}
Result<u32> r_terrain_est_illumine(MemoriaJogo& m, Args a) {
  return cell_test(m, a[0], a[1], CellTest::TerrainEstIllumine);
}
Result<u32> r_terrain_est_decouvert(MemoriaJogo& m, Args a) {
  return cell_test(m, a[0], a[1], CellTest::TerrainEstDecouvert);
}

Result<u32> r_set_collision(MemoriaJogo& m, Args a) { return set_collision(m, a[0], a[1]); }

using Entry = frame::NamedRoutine;

// The core routines, in the order the names are compared within a length.
constexpr Entry kRoutines[] = {
    {"rand", 0, r_rand},
    {"Random", 0, r_random},
    {"GetBit", 2, r_get_bit},
    {"SetBit", 3, r_set_bit},
    {"LongRand", 0, r_rand},
    {"SetClipping", 4, r_set_clipping},
    {"ExisteEngin", 1, r_existe_engin},
    {"SetCollision", 2, r_set_collision},
    {"InitGameZone", 1, r_init_game_zone},
    {"MouseSetZone", 5, r_mouse_set_zone},
    {"EnginGetType", 1, r_engin_get_type},
    {"NextAnimVeget", 2, r_next_anim_veget},
    {"GameNextFrame", 0, r_game_next_frame},
    {"MouseTestZone", 2, r_mouse_test_zone},
    {"MissionGetNum", 0, r_mission_get_num},
    {"EnginGetPlayer", 1, r_engin_get_player},
    {"EnginEstMiroir", 1, r_engin_est_miroir},
    {"EnginEstArmure", 1, r_engin_est_armure},
    {"NextAnimTerrain", 2, r_next_anim_terrain},
    {"BatimentGetCase", 1, r_batiment_get_case},
    {"EnginEstTerreur", 1, r_engin_est_terreur},
    {"CaseEstIlluminee", 2, r_case_est_illuminee},
    {"BatimentIllumine", 3, r_batiment_illumine},
    {"BatimentDecouvre", 2, r_batiment_decouvre},
    {"MessageBoxExiste", 1, r_message_box_existe},
    {"CaseEstDecouverte", 2, r_case_est_decouverte},
    {"BatimentCollision", 2, r_batiment_collision},
    {"SetEnginCollision", 2, r_set_engin_collision},
    {"ChercheContacteur", 1, r_cherche_contacteur},
    {"TerrainEstIllumine", 2, r_terrain_est_illumine},
    {"TypeEnginSeFatigue", 1, r_type_engin_se_fatigue},
    {"TerrainEstDecouvert", 2, r_terrain_est_decouvert},
    {"NextAnimVegetFullMap", 0, r_next_anim_veget_full_map},
    {"BatimentEstDecouvert", 2, r_batiment_est_decouvert},
    {"BatimentContourEstIllumine", 2, r_batiment_contour_est_illumine},
    {"PlayerEstContacterPourAlliance", 2, r_player_est_contacter_pour_alliance},
};

}  // namespace

// Four separate writes: if one fails, the sides written before it keep their new values.
Status set_clipping(MemoriaJogo& m, u32 left, u32 top, u32 right, u32 bottom) {
  OV_TRY(m.set_u16(memory_map::kClipLeft, static_cast<u16>(left)));
  OV_TRY(m.set_u16(memory_map::kClipRight, static_cast<u16>(right)));
  OV_TRY(m.set_u16(memory_map::kClipTop, static_cast<u16>(top)));
  return m.set_u16(memory_map::kClipBottom, static_cast<u16>(bottom));
}

// --- Dispatch ------------------------------------------------------------------------

frame::ProviderTable routines() { return {kRoutines, {}, 0}; }

// Looks in kRoutines alone, so it is false for a name that call would still pass on to a later
// provider.
bool answers(std::string_view name) noexcept { return frame::find_routine(kRoutines, name) != nullptr; }

Result<u32> call(MemoriaJogo& memory, std::string_view name, std::span<const u32> args) {
  return frame::call_at(frame::Provider::Core, memory, name, args);
}

// Cutting to a byte first makes bits 8 to 31 read as 0, and the modulo keeps the shift below 32,
// beyond which C++ leaves it undefined. For byte 0x05, bit 34 is bit 2 and gives 1.
u32 get_bit(u32 byte, u32 bit) noexcept { return (low8(byte) >> (bit % 32u)) & 1u; }

Result<u32> set_bit(MemoriaJogo& memory, u32 address, u32 bit, u32 flag) {
  const u32 f = low8(flag);
  if (f >= 2) return address;  // neither clear nor set: the byte is not touched
  // The mask is a byte: a bit number of 8 or more reaches no bit of it.
  const u8 mask = static_cast<u8>((1u << (bit % 32u)) & 0xFFu);
  // With an empty mask the byte is still read and written back unchanged, so an unreadable address
  // fails here, though it does not with a flag of 2 or more.
  OV_ASSIGN(const u8 byte, memory.u8(address));
  // From 0x0A, clearing bit 3 gives 0x02 and setting bit 0 gives 0x0B.
  const u8 next = f == 0 ? static_cast<u8>(byte & ~mask) : static_cast<u8>(byte | mask);
  OV_TRY(memory.set_u8(address, next));
  return address;
}

Result<u32> mission_get_num(const MemoriaJogo& memory, u32 eax) {
  OV_ASSIGN(const u8 mission, memory.u8(memory_map::kMissionNumber));
  // Bits 8 to 15 become 0 along with the replaced byte: eax 0x12345678 with mission 7 gives
  // 0x12340007.
  return (eax & 0xFFFF0000u) | mission;
}

// --- Random sources --------------------------------------------------------------------

Result<u32> random(MemoriaJogo& memory) {
  OV_ASSIGN(const u32 x, memory.u32(memory_map::kRandomSeed));
  // The new state is stored and returned whole; bringing it into a range is left to the caller.
  const u32 t = minimal_standard::next(x);
  OV_TRY(memory.set_u32(memory_map::kRandomSeed, t));
  return t;
}

Result<u32> crt_random(MemoriaJogo& memory) {
  OV_ASSIGN(const u32 getter, memory.u32(memory_map::kThreadGetter));
  // The getter is not run. Its result is read straight from the data pointer, which matches only
  // the expected getter, so another one is refused before the seed changes.
  if (getter != memory_map::kThreadGetterValue) return unported(kRandGetter, kRandThreadGetterSite);
  OV_ASSIGN(const u32 data, memory.u32(memory_map::kThreadDataPointer));
  // The sum wraps modulo 2^32: a data pointer of 0xFFFFFFF4 plus 12 gives 0, the case tested next.
  const u32 seed_address = data + addr::kThreadSeedOffset;
  if (seed_address == 0) return 0u;  // the seed pointer wrapped: the legacy routine draws nothing
  OV_ASSIGN(const u32 seed, memory.u32(seed_address));
  const u32 next = seed * 1103515245u + 12345u;
  OV_TRY(memory.set_u32(seed_address, next));
  // Only bits 16 to 30 are given out, a value from 0 to 32767, while the full word stays as the
  // seed. A seed of 1 becomes 1103527590 and answers 16838.
  return (next >> 16) & 0x7FFFu;
}

Result<u8> perm(MemoriaJogo& memory) {
  OV_ASSIGN(const u8 i, memory.u8(memory_map::kPermutationIndex));
  OV_ASSIGN(const u8 v, memory.u8(memory_map::kPermutation + i));
  // The index is a byte, so 255 steps to 0 and the same 256 entries come round again.
  OV_TRY(memory.set_u8(memory_map::kPermutationIndex, static_cast<u8>(i + 1u)));
  return v;
}

// --- Small queries -----------------------------------------------------------------------

Result<u32> unit(const MemoriaJogo& memory, u32 index) { return memory_map::unit_record(memory, index); }

// The structure marks run on a register record: eax = structure, edx =
// player, ebx = light flag; the rest 0.
Result<u32> building_discover(MemoriaJogo& memory, u32 structure, u32 player) {
  OV_ASSIGN(const state::Registers out,
            discovery::discover_structure(memory, state::Registers{.eax = structure, .edx = player}));
  // The other registers the routine leaves are dropped.
  return out.eax;
}

Result<u32> building_light(MemoriaJogo& memory, u32 structure, u32 player, u32 on) {
  OV_ASSIGN(const state::Registers out,
            discovery::light_structure(memory, state::Registers{.eax = structure, .edx = player, .ebx = on}));
  return out.eax;
}

u32 type_tires(u32 type) noexcept {
  const u32 t = low8(type);
  // The answer can be a nonzero word here: type 0x1234 has low byte 52 and gives 0x1200. Only the
  // low byte tells whether the type tires.
  if (t > 25) return type & 0xFFFFFF00u;
  return (t <= 10 || t == 25) ? 1u : 0u;
}

Result<u32> unit_byte_into_table_word(const MemoriaJogo& m, u32 index, record::Field<u8> field) {
  OV_ASSIGN(const u32 table, m.u32(memory_map::kUnitTablePtr));
  OV_ASSIGN(const u32 u, unit(m, index));
  OV_ASSIGN(const u8 value, m.get(u, field));
  // A table at 0x00501234 and a field value of 7 give 0x00501207, so a caller after the value
  // alone must mask the low byte.
  return (table & 0xFFFFFF00u) | value;
}

Result<state::Registers> alive(const MemoriaJogo& memory, const state::Registers& registers) {
  const u32 index = low16(registers.eax);
  // Checked before the record is read, so an index past the table is refused instead of being
  // answered from whatever bytes follow it.
  if (index >= memory_map::kUnitSlots) return unported("EnginEstVivant unit", kAliveAddress);
  OV_ASSIGN(const u32 record, memory_map::unit_record(memory, index));
  OV_ASSIGN(const u8 state, memory.get(record, unit::kState));
  // Starting from a copy passes every register but eax through unchanged.
  state::Registers out = registers;
  out.eax = (state != 0 && state != 4) ? 1u : 0u;
  return out;
}

namespace {

// Gives alive the signature a register row holds, with a non-const image; function pointers do not
// convert between the two.
Result<state::Registers> alive_row(MemoriaJogo& m, const state::Registers& r) { return alive(m, r); }

constexpr frame::RegisterRow kRows[] = {
    {"EnginEstVivant", alive_row},
};

}  // namespace

// The span stays valid for the whole run, since kRows has static storage.
std::span<const frame::RegisterRow> register_routines() { return kRows; }

Result<u8> contact(const MemoriaJogo& memory, u32 player) {
  const u32 p = low8(player);
  OV_ASSIGN(const u8 own, memory.u8(memory_map::kOwnContact + p));
  // Only the exact value 1 makes a player its own contact; any other value falls through to the
  // contact table.
  if (own == 1) return static_cast<u8>(p);
  return memory.u8(memory_map::kContactPlayer + p);
}

Result<u32> structure_on_cell(const MemoriaJogo& m, u32 cell) {
  OV_ASSIGN(const u32 map, m.u32(memory_map::kUnitMap));
  OV_ASSIGN(const u16 word, m.u16(map + 2 * (cell & 0xFFFF)));
  // Bit 15 marks a structure's entry, with the index in bits 5 to 14: 0x80A0 gives 5. The index is
  // at most 0x3FF, so 0xFFFF cannot be mistaken for one.
  if ((word & 0x8000) == 0) return 0xFFFFu;
  return static_cast<u32>((word >> 5) & 0x3FF);
}

// The amounts do not follow slot order: `a` is held against slot 1, `b` against slot 2 and `c`
// against slot 0. Holding exactly the amount is enough, and the first shortage answers without
// reading the rest.
Result<bool> has_resources(const MemoriaJogo& m, u8 player, u16 a, u16 b, u16 c) {
  const u32 stock = memory_map::kPlayerStock + stock::kPlayerSize * player;
  OV_ASSIGN(const u16 first, m.get(stock + ov_core::stock::slot(1), ov_core::stock::kAmount));
  if (first < a) return false;
  OV_ASSIGN(const u16 second, m.get(stock + ov_core::stock::slot(2), ov_core::stock::kAmount));
  if (second < b) return false;
  OV_ASSIGN(const u16 third, m.get(stock + ov_core::stock::slot(0), ov_core::stock::kAmount));
  return third >= c;
}

// Takes a record's address, as unit returns it, not an index. The unit's type leads to the full
// value, and since the test is for inequality, a unit above it counts too.
Result<bool> wounded(const MemoriaJogo& m, u32 record) {
  OV_ASSIGN(const u16 health, m.get(record, unit::kHitPoints));
  OV_ASSIGN(const u8 type, m.get(record, unit::kType));
  OV_ASSIGN(const u16 full, m.get(memory_map::unit_type_record(type), unit_type::kFullHitPoints));
  return health != full;
}

}  // namespace ov_core::core_routines
