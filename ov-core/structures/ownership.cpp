/*
 * Updates what depends on who holds a structure: cave counts and stock level, known spells, offer
 * bags and the player's balloon. The routines listed in kRows take their arguments from a register
 * record, call the typed functions further down and return the record with their results and esp
 * raised. The typed functions also serve other modules directly. The cave level is derived from
 * the stock counters and the cave count, so level has to run after either changes. bag_take only
 * appends, so a list is rebuilt by calling bag_init first.
 */
#include "structures/ownership.hpp"

#include <array>
#include <optional>
#include <span>

#include "ai/ai_turn.hpp"
#include "frame/routine_table.hpp"
#include "services/core_routines.hpp"
#include "services/sight.hpp"
#include "state/bag_record.hpp"
#include "state/balloon_record.hpp"
#include "state/cave_counters_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/spawn.hpp"

namespace ov_core::ownership {

namespace {

namespace mm = memory_map;
using memory::MemoriaJogo;
using state::Registers;

constexpr u32 kSiteHabitable = mm::kCaveLevelSite;
constexpr u32 kBalloonWidthAddress = 0x441BF7;
constexpr u32 kBalloonDestinationAddress = 0x41AF07;
constexpr u32 kBalloonExitAddress = 0x441D83;

constexpr u16 kRuinPointsFull = 200;

// Per-player bookkeeping.
constexpr u32 kUnitTypesPerPlayer = 26;
constexpr u32 kOfferBagsPerPlayer = 2288;
constexpr u32 kSpellsPerPlayer = 5;
constexpr u32 kSpellBagOffset = 416;  // in the player's offer-bag record
constexpr u32 kStructureTypesPerPlayer = 22;
constexpr u32 kUnitTypeCountStride = 52;  // living units per (player, unit type): u16 × 26

// Unit types and structure types singled out.
constexpr u8 kCave = 3;
constexpr u8 kDepot = 4;
constexpr u8 kLearning = 6;
constexpr u8 kWorkshop = 14;
constexpr u8 kBalloonPort = 18;
constexpr u8 kHospital = 19;
constexpr u8 kTemple = 20;

// What a structure type offers: the capacity of its bag and the unit types listed.
struct OfferList {
  u8 type;
  u8 capacity;
  // Only the first unit_count entries are real. The zeros after them are padding, while a 0 inside
  // the count is unit type 0, as in the first row.
  std::array<u8, 5> units;
  u8 unit_count;
};

// The capacity also leaves room for what technology adds besides units: type 20 has one unit and
// one spell, type 15 one unit and one structure type, type 6 up to five spells. A new addition
// there needs a larger capacity here.
constexpr std::array<OfferList, 10> kOffers = {{
    {1, 4, {0, 1, 2, 8, 0}, 4},
    {2, 4, {5, 6, 7, 0, 0}, 3},
    {3, 3, {0, 0, 0, 0, 0}, 0},
    {5, 5, {11, 12, 13, 14, 15}, 5},
    {6, 5, {0, 0, 0, 0, 0}, 0},
    {13, 2, {3, 25, 0, 0, 0}, 2},
    {15, 2, {4, 0, 0, 0, 0}, 1},
    {16, 1, {10, 0, 0, 0, 0}, 1},
    {18, 1, {16, 0, 0, 0, 0}, 1},
    {20, 2, {4, 0, 0, 0, 0}, 1},
}};

// A type without a row gives null, which technology turns into an unfilled Offer and not into an
// error.
const OfferList* offers_of(u32 type) {
  for (const OfferList& o : kOffers) {
    if (o.type == type) return &o;
  }
  return nullptr;
}

// The sight radius of each structure type.
constexpr std::array<u8, structure_type::kTypes> kStructureSight = {20, 8, 10, 8, 5, 8, 8, 8, 8, 0, 7,
                                                                    7,  0, 8,  8, 8, 8, 4, 8, 4, 8, 4};

// This helper and the two after it only compute addresses and test no range, so the player has to
// be checked before they are used.
u32 stock(u32 player, u32 resource) {
  return mm::kPlayerStock + stock::kPlayerSize * player + stock::kSlotSize * resource;
}
u32 caves_of(u32 player) { return mm::kPlayerBuildCounters + cave_counters::kSize * player; }
u32 balloon_of(u32 player) { return mm::kBalloons + balloon::kSize * player; }

// The per-player tables hold players 0 to 3: a structure given to or taken from
// anyone else would write into whatever follows them.
Status check_player(u32 player, std::string_view text) {
  if (player >= kPlayers) return unported(text, kOwnAddress);
  return {};
}

// A copy of the fields as they were when read: later writes through record do not show in it.
struct Structure {
  u32 record = 0;
  u16 origin = 0;
  u8 owner = 0;
  u8 status = 0;
  u8 type = 0;
};

// Only the low 16 bits of s count, so a whole register can be passed: 0x00010005 reads slot 5. The
// status is returned but not tested, so an empty slot is not refused here.
Result<Structure> structure_at(const MemoriaJogo& m, u32 s, std::string_view text) {
  // Index 0xFFFF (none) and the rest past the table are not structures.
  if ((s & 0xFFFFu) >= mm::kStructureSlots) return unported(text, kOwnAddress);
  OV_ASSIGN(const u32 r, mm::structure_record(s & 0xFFFFu));
  OV_ASSIGN(const u16 origin, m.get(r, structure::kCell));
  OV_ASSIGN(const u8 owner, m.get(r, structure::kOwner));
  OV_ASSIGN(const u8 status, m.get(r, structure::kStatus));
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  return Structure{r, origin, owner, status, type};
}

// The sum is cut to 16 bits, so 65535 plus 1 gives 0 and 0 minus 1 gives 65535.
Status add_u16(MemoriaJogo& m, u32 at, i32 delta) {
  OV_ASSIGN(const u16 v, m.u16(at));
  return m.set_u16(at, static_cast<u16>(static_cast<i32>(v) + delta));
}

// Returns the value just stored, which lets init_neutral see when a count reaches 0. It wraps at 8
// bits.
Result<u8> add_u8(MemoriaJogo& m, u32 at, i32 delta) {
  OV_ASSIGN(const u8 v, m.u8(at));
  const u8 n = static_cast<u8>(static_cast<i32>(v) + delta);
  OV_TRY(m.set_u8(at, n));
  return n;
}

// The sight a unit placed on the map gives its owner, and its minimap mark.
Status unit_sight(MemoriaJogo& m, u32 unit) {
  OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  // Owners 4 and 200 lie outside players 0 to 3 and get no sight, but their units are still marked
  // on the minimap.
  if (owner != 4 && owner != 200) {
    OV_ASSIGN(const u8 radius, m.get(r, unit::kSightRadius));
    OV_ASSIGN(const u8 bonus, m.get(r, unit::kSightBonus));
    const u32 sight = u32{radius} + bonus;
    // The wider area comes first: a radius of 6 with a bonus of 1 is handled at 9, then at 7.
    OV_TRY(sight::area(m, cell, sight + 2, owner, 0));
    OV_TRY(sight::area(m, cell, sight, owner, 1));
  }
  OV_TRY(spawn::minimap(m, owner, cell, 4));
  return {};
}

// Offer bag of balloon ports beyond the player's airship count.
Result<bool> more_ports_than_airships(const MemoriaJogo& m, u8 owner) {
  OV_ASSIGN(const u8 ports, m.u8(mm::kType18Counts + owner));
  OV_ASSIGN(const u16 airships,
            m.u16(mm::kUnitsPerPlayerType + kUnitTypeCountStride * owner + 2u * to_u8(UnitType::Airship)));
  // The comparison is strict: one port with one airship leaves no room, two ports with one airship
  // do.
  return ports > airships;
}

// A routine's register record as it leaves: esp raised by 4 over the caller's.
Registers raised(Registers out, const Registers& in) {
  // A return takes the four-byte return address off the stack. The value comes from in, so
  // whatever the routine left in out.esp is dropped.
  out.esp = in.esp + 4;
  return out;
}

}  // namespace

// --- The routines on a register record ----------------------------------------------------------

Result<Registers> init_player(MemoriaJogo& m, const Registers& in) {
  // The structure index comes in eax and the player in the low byte of ecx. Types without a branch
  // below change no table and leave with the values set just before the first test.
  Registers r = in;
  OV_ASSIGN(const Structure s, structure_at(m, r.eax, "InitBatimentPlayer structure index"));
  const u32 p = r.ecx & 0xFFu;
  // Player 2 and type 3 give 0x0203 in the low half; the upper half keeps the caller's bits.
  r.eax = (r.eax & 0xFFFF0000u) | (p << 8) | s.type;
  r.ecx = s.record;
  if (s.type == kCave) {
    OV_TRY(check_player(p, "InitBatimentPlayer player outside the per-player tables"));
    OV_ASSIGN(const u16 before, m.u16(caves_of(p)));
    const u16 caves = static_cast<u16>(before + 1u);
    OV_TRY(m.set_u16(caves_of(p), caves));
    r.eax = p;
    // The raised count is 0 only after wrapping from 65535. level would refuse to divide by it, so
    // it is not called.
    if (caves == 0) {
      r.ecx = 0;
    } else {
      OV_ASSIGN(const Level l, level(m, p, kSiteInitPlayer));
      r.eax = l.eax;
      r.ecx = l.edx;
    }
  } else if (s.type == kLearning) {
    OV_TRY(check_player(p, "InitBatimentPlayer player outside the per-player tables"));
    // Counts the player's learning structures. init_neutral lowers the same byte and clears the
    // known spells when it reaches 0.
    OV_TRY(add_u8(m, mm::kPlayerBytes4DFB48 + p, 1));
    r.eax = p;
  } else if (s.type == kBalloonPort) {
    OV_TRY(check_player(p, "InitBatimentPlayer player outside the per-player tables"));
    // The balloon comes before the count, so when balloon_init refuses, the type-18 count has not
    // moved.
    OV_TRY(balloon_init(m, p));
    OV_TRY(add_u8(m, mm::kType18Counts + p, 1));
    // The port offers an airship while there are more ports than airships.
    OV_ASSIGN(const bool room, more_ports_than_airships(m, s.owner));
    if (room) {
      const u32 bag = offer_bag(p, kBalloonPort);
      // An airship already on offer is left alone, so a further port does not set the bag up
      // again.
      OV_ASSIGN(const u32 offered, bags::contains(m, bag, to_u8(UnitType::Airship), bags::code::kUnitType));
      if (offered == 0) {
        OV_TRY(bag_init(m, bag, 1));
        OV_TRY(bag_take(m, bag, bags::code::kUnitType, to_u8(UnitType::Airship)));
      }
    }
  }
  return raised(r, in);
}

// Reverses the counts of init_player for the player in the low byte of ecx, with the structure
// index in eax. It does not write the owner field of the record. Type 20 has a branch only here,
// and types without a branch get just their type in the low byte of eax.
Result<Registers> init_neutral(MemoriaJogo& m, const Registers& in) {
  Registers r = in;
  OV_ASSIGN(const Structure s, structure_at(m, r.eax, "InitBatimentNeutre structure index"));
  const u32 p = r.ecx & 0xFFu;
  r.eax = (r.eax & 0xFFFFFF00u) | s.type;
  if (s.type == kCave) {
    OV_TRY(check_player(p, "InitBatimentNeutre player outside the per-player tables"));
    // The count falls before the sacks are dropped, because depose_matiere chooses its share by
    // the caves that remain. When kDismantledOwner names this same player, the last cave gives up
    // all the stock and not half of one cave's.
    OV_TRY(add_u16(m, caves_of(p), -1));
    // A destroyed cave burns with its stock; a lost one leaves it as sacks.
    if (s.status == 3) {
      r.eax = 3;
    } else {
      // The sacks are charged to the player in this byte, not to the one in ecx, so it has to be
      // set before the call.
      OV_ASSIGN(const u8 q, m.u8(mm::kDismantledOwner));
      // Adds 2 to each byte of the cell number: 0x0A10 becomes 0x0C12.
      const u16 c = static_cast<u16>(s.origin + 0x202u);
      OV_TRY(depose_matiere(m, q, c, 0));
      OV_TRY(depose_matiere(m, q, c, 1));
      r.eax = c;
      r.ecx = 2;
    }
  } else if (s.type == kLearning) {
    OV_TRY(check_player(p, "InitBatimentNeutre player outside the per-player tables"));
    OV_ASSIGN(const u8 n, add_u8(m, mm::kPlayerBytes4DFB48 + p, -1));
    if (n == 0) {
      // The last learning structure takes every known spell with it.
      OV_TRY(mm::fill(m, mm::kKnownSpells + kSpellsPerPlayer * p, kSpellsPerPlayer, 0));
      // The bag is built from the known flags, so it is refilled only after they are cleared.
      OV_TRY(spell_bag(m, p));
    }
    r.eax = n;
    r.ecx = (r.ecx & 0xFFFFFF00u) | n;
  } else if (s.type == kBalloonPort) {
    OV_TRY(check_player(p, "InitBatimentNeutre player outside the per-player tables"));
    OV_TRY(balloon_prepare_exit(m, p));
    OV_TRY(add_u8(m, mm::kType18Counts + p, -1));
    OV_ASSIGN(const bool room, more_ports_than_airships(m, s.owner));
    // With two ports and one airship, losing a port leaves one of each, and the airship is
    // withdrawn from the offer.
    if (!room) {
      const u32 bag = offer_bag(p, kBalloonPort);
      OV_TRY(bag_init(m, bag, 1));
      OV_TRY(bags::retire(m, bag, to_u8(UnitType::Airship), bags::code::kUnitType));
    }
  } else if (s.type == kTemple) {
    // These are the values nova_launcher starts from, so the steps already paid for are lost. The
    // door direction and the grown size are not touched here, and nova_launcher begins a new
    // progression when it finds state 0 with a non-zero door direction.
    OV_TRY(m.put(s.record, structure::kRepairFlag, 0));
    OV_TRY(m.put(s.record, structure::kProgressionState, 0));
    OV_TRY(m.put(s.record, structure::kProgressionSteps, 1));
  }
  return raised(r, in);
}

// The low byte of eax is the unit type, while ecx, ebx and edx hold the addresses that receive
// costs 0, 1 and 2. The costs are all read before the first write, so a failed read stores
// nothing. On return eax holds cost 1, the low half of ecx cost 2 and edx the type.
Result<Registers> unit_costs(MemoriaJogo& m, const Registers& in) {
  Registers r = in;
  const u32 type_record = mm::unit_type_record(r.eax & 0xFFu);
  OV_ASSIGN(const u16 c0, m.get(type_record, unit_type::kCosts, 0));
  OV_ASSIGN(const u16 c1, m.get(type_record, unit_type::kCosts, 1));
  OV_ASSIGN(const u16 c2, m.get(type_record, unit_type::kCosts, 2));
  OV_TRY(m.set_u16(r.ecx, c0));
  OV_TRY(m.set_u16(r.edx, c2));
  OV_TRY(m.set_u16(r.ebx, c1));
  r.edx = r.eax & 0xFFu;
  r.eax = c1;
  r.ecx = (r.ecx & 0xFFFF0000u) | c2;
  return raised(r, in);
}

Result<Registers> capacity(MemoriaJogo& m, const Registers& in) {
  Registers r = in;
  OV_ASSIGN(const Structure s, structure_at(m, r.eax, "BatimentGetCapacite structure index"));
  OV_ASSIGN(const u8 room, m.u8(mm::kStructureCapacity + structure_type::kSize * s.type));
  u32 c = room;
  if (s.type == kHospital) {
    // Beds are kept apart from the general room: a table value of 12 with 8 beds gives 4.
    OV_ASSIGN(const u8 beds, m.u8(mm::kHospitalBeds));
    c -= beds;
  } else if (s.type == kWorkshop) {
    c -= 1;
  }
  // The capacity is the low byte alone. The type leaves a bit above it from 20 on: 13 times 20 is
  // 260, which adds 0x100, while 13 times 19 is 247 and adds nothing.
  r.eax = ((13u * s.type) & 0xF00u) | (c & 0xFFu);
  return raised(r, in);
}

Result<Registers> set_technology(MemoriaJogo& m, const Registers& in) {
  Registers r = in;
  const u32 p = r.eax & 0xFFu;
  const u32 t = r.ecx & 0xFFu;
  OV_ASSIGN(const Offer o, technology(m, p, t));
  // technology does nothing for such a player and reports no error, so the registers go back
  // unchanged but for esp.
  if (p >= kPlayers) return raised(r, in);
  if (!o.filled) {
    // A type with no offer list leaves the start of the player's bags in eax.
    r.eax = mm::kTechnologyBags + kOfferBagsPerPlayer * p;
    return raised(r, in);
  }
  r.eax = o.a;
  r.ecx = o.b;
  return raised(r, in);
}

Result<Registers> habitable_registers(MemoriaJogo& m, const Registers& in) {
  Registers r = in;
  OV_ASSIGN(const i16 radius, habitable(m, in.eax));
  r.eax = static_cast<u16>(radius);
  return raised(r, in);
}

// The time is the first word of the unit type record, returned with the upper half of eax clear.
Result<Registers> recruit_time(MemoriaJogo& m, const Registers& in) {
  Registers r = in;
  OV_ASSIGN(const u16 time, m.u16(mm::unit_type_record(in.eax & 0xFFu)));
  r.eax = time;
  return raised(r, in);
}

// The flags form one row of 26 bytes per player: player 2 and type 4 read byte 56. The player has
// to be 0 to 3 and the type below 26 for the byte to belong to that pair. The row's offset is left
// in ecx.
Result<Registers> unit_allowed(MemoriaJogo& m, const Registers& in) {
  Registers r = in;
  const u32 p = in.eax & 0xFFu;
  OV_ASSIGN(const u8 flag, m.u8(mm::kUnitTechnology + kUnitTypesPerPlayer * p + (in.ecx & 0xFFu)));
  r.eax = flag;
  r.ecx = kUnitTypesPerPlayer * p;
  return raised(r, in);
}

namespace {

constexpr frame::RegisterRow kRows[] = {
    // A structure changing hands, and starting to serve its owner.
    {"InitBatimentPlayer", init_player},
    {"InitBatimentNeutre", init_neutral},
    {"BatimentHabitable", habitable_registers},
    {"BatimentSetTechnologie", set_technology},
    // Questions about unit and structure types.
    {"EnginGetRessource", unit_costs},
    {"EnginGetTimeRecrute", recruit_time},
    {"TypeEnginEstRealisable", unit_allowed},
    {"BatimentGetCapacite", capacity},
};

}  // namespace

// The span refers to a constant table with static lifetime, so the caller may keep it.
std::span<const frame::RegisterRow> register_routines() { return kRows; }

// Works out the level, stores its low byte for the player and returns the full quotient with the
// remainder and the capacity. site is only the address a refusal is reported under. Callers that
// may meet a player without caves test the count first, since 0 is refused here.
Result<Level> level(MemoriaJogo& mem, u32 player, u32 site) {
  // The per-player tables hold players 0 to 3 only.
  if (player >= kPlayers) return unported("cave stock indicator player", site);
  // The player's caves and their capacity; neither may be 0.
  const u32 at = cave_counters::kSize * player;
  OV_ASSIGN(const u16 caves, mem.u16(mm::kPlayerBuildCounters + at));
  OV_ASSIGN(const u16 capacity, mem.u16(mm::kCaveCapacity + at));
  if (caves == 0 || capacity == 0) return unported("cave stock indicator division", site);
  // Stock kept in the caves: the +2 counters above the +0 counters.
  OV_ASSIGN(const u16 kept1, mem.get(stock(player, 1), stock::kAmount));
  OV_ASSIGN(const u16 kept2, mem.get(stock(player, 2), stock::kAmount));
  OV_ASSIGN(const u16 now1, mem.u16(stock(player, 1)));
  OV_ASSIGN(const u16 now2, mem.u16(stock(player, 2)));
  // The stock is held to 16 bits. With 300 and 200 kept against 40 and 60 it is 400; two caves
  // make 200 each, times seven is 1400, and a capacity of 500 gives level 2 with 400 left over.
  const u32 s = (u32{kept1} + u32{kept2} - u32{now1} - u32{now2}) & 0xFFFFu;
  // The level: seven times the stock per cave, over the capacity.
  const u32 v = (s / caves) * 7;
  const u32 l = v / capacity;
  OV_TRY(mem.set_u8(mm::kCaveLevel + at, static_cast<u8>(l & 0xFF)));
  return Level{l, v % capacity, capacity};
}

// Rebuilds one offer bag from the player's current permissions, so it is called again whenever
// these change, as after a spell is learnt. A player above 3 or a type without a list touches no
// bag and returns an unfilled Offer.
Result<Offer> technology(MemoriaJogo& m, u32 player, u32 type) {
  const OfferList* list = offers_of(type);
  if (player >= kPlayers || list == nullptr) return Offer{};
  const u32 bag = offer_bag(player, type);
  OV_TRY(bag_init(m, bag, list->capacity));
  Offer o{list->capacity, 30, true};
  // The unit types the player may produce.
  for (u32 i = 0; i < list->unit_count; ++i) {
    const u8 u = list->units[i];
    OV_ASSIGN(const u8 allowed, m.u8(mm::kUnitTechnology + kUnitTypesPerPlayer * player + u));
    if (allowed != 0) {
      OV_ASSIGN(const u16 slot, bag_take(m, bag, bags::code::kUnitType, u));
      o.a = bag;
      o.b = slot;
    } else {
      // The result describes the last candidate only. For type 1, units 0, 1 and 2 may be in the
      // bag while a is 0 because unit 8 is not allowed, so a does not tell whether the bag is
      // empty.
      o.a = 0;
      o.b = kUnitTypesPerPlayer * player;
    }
  }
  if (type == kTemple) {
    // This spell is added without a permission test, unlike the units above.
    OV_ASSIGN(const u16 slot, bag_take(m, bag, bags::code::kSpell, 5));
    o.a = bag;
    o.b = slot;
  } else if (type == 15) {
    OV_ASSIGN(const u8 temples, m.u8(mm::kStructureTechnology + kStructureTypesPerPlayer * player + kTemple));
    if (temples != 0) {
      OV_ASSIGN(const u16 slot, bag_take(m, bag, bags::code::kStructureType, kTemple));
      o.a = bag;
      o.b = slot;
    } else {
      // b keeps what the unit loop left in it.
      o.a = 0;
    }
  } else if (type == kLearning) {
    // The spells offered and not yet known.
    o.b = kSpellsPerPlayer * player;
    for (u32 k = 0; k < kSpellsPerPlayer; ++k) {
      OV_ASSIGN(const u8 offered, m.u8(mm::kOfferedSpells + kSpellsPerPlayer * player + k));
      OV_ASSIGN(const u8 known, m.u8(mm::kKnownSpells + kSpellsPerPlayer * player + k));
      // A learnt spell drops out of the offer here, because learning sets its known flag before it
      // calls this function.
      const bool added = offered != 0 && known == 0;
      u16 slot = 0;
      if (added) {
        OV_ASSIGN(slot, bag_take(m, bag, bags::code::kSpell, static_cast<u16>(k)));
      }
      // Only spell 4 decides the result: spells 0 to 3 may have been added even when a ends as 0.
      if (k != 4) continue;
      if (offered == 0) {
        o.a = 0;
      } else if (!added) {
        o.a = known;
      } else {
        o.a = bag;
        o.b = slot;
      }
    }
  }
  return o;
}

Result<i16> habitable(MemoriaJogo& m, u32 structure) {
  OV_ASSIGN(const Structure s, structure_at(m, structure, "BatimentHabitable structure index"));
  // An owner outside 0 to 3 passes through without an error, so a structure without a player can
  // still be set up.
  OV_TRY(technology(m, s.owner, s.type));
  // These three types leave early: nothing around them is discovered, and the value returned is
  // the type number, not a radius.
  if (s.type == 9 || s.type == 12 || s.type == 17) {
    OV_TRY(m.put(s.record, structure::kRuinPoints, kRuinPointsFull));
    return static_cast<i16>(s.type);
  }
  // The type indexes the sight table below, which has one entry per type.
  if (s.type >= structure_type::kTypes) return unported("BatimentHabitable", kHabitableAddress);
  if (s.type == kCave && s.owner < kPlayers) {
    OV_ASSIGN(const u16 caves, m.u16(caves_of(s.owner)));
    // A player can own a cave in the record before it is counted, and level refuses a count of 0.
    if (caves != 0) OV_TRY(level(m, s.owner, kSiteHabitable));
  } else if (s.type == kDepot) {
    OV_TRY(m.put(s.record, structure::kDeliveries, 0));
  }
  // The structure's surroundings are discovered, then it starts to see.
  OV_ASSIGN(const u32 c, core_routines::building_cell(m, structure & 0xFFFFu));
  const u32 r = kStructureSight[s.type];
  OV_TRY(sight::area(m, static_cast<u16>(c), r + 3, s.owner, 0));
  OV_TRY(sight::area(m, static_cast<u16>(c), r, s.owner, 1));
  OV_TRY(m.put(s.record, structure::kRuinPoints, kRuinPointsFull));
  // For type 2 the table gives 10, so the area is discovered at 13, seen at 10, and 11 is
  // returned.
  return static_cast<i16>(r + 1);
}

Status spell_bag(MemoriaJogo& m, u32 player) {
  OV_TRY(check_player(player, "spell bag player outside the per-player tables"));
  // Two steps lead to the bag: the fixed address holds a pointer to a table, and that table holds
  // one pointer per player. offer_bag, in contrast, computes its address directly.
  OV_ASSIGN(const u32 table, m.u32(mm::kBagBlockTable));
  OV_ASSIGN(const u32 record, m.u32(table + 4u * player));
  const u32 bag = record + kSpellBagOffset;
  OV_TRY(bag_init(m, bag, kSpellsPerPlayer));
  for (u32 k = 0; k < kSpellsPerPlayer; ++k) {
    OV_ASSIGN(const u8 known, m.u8(mm::kKnownSpells + kSpellsPerPlayer * player + k));
    if (known != 0) OV_TRY(bag_take(m, bag, bags::code::kSpell, static_cast<u16>(k)));
  }
  return {};
}

// A player's ports share one balloon. The first port sends it and later ones only raise the count,
// which balloon_prepare_exit lowers again.
Status balloon_init(MemoriaJogo& m, u32 player) {
  OV_TRY(check_player(player, "BallonInit player outside the per-player tables"));
  const u32 b = balloon_of(player);
  OV_ASSIGN(const u16 count, m.get(b, balloon::kPorts));
  if (count != 0) return m.put(b, balloon::kPorts, static_cast<u16>(count + 1u));
  // balloon_prepare_exit does not clear this field, so a balloon still recorded from earlier is
  // sent out again and no second one is made.
  OV_ASSIGN(u16 u, m.get(b, balloon::kUnit));
  if (u == 0xFFFF) {
    // A new balloon enters on a random column of the top row.
    OV_ASSIGN(const u16 width, m.u16(mm::kMapWidth));
    if (width == 0) return unported("BallonInit map width division", kBalloonWidthAddress);
    OV_ASSIGN(const u32 draw, core_routines::random(m));
    const u32 x = draw % width;
    // Kept because balloon_prepare_exit sends the balloon back to this column.
    OV_TRY(m.put(b, balloon::kColumn, static_cast<u16>(x)));
    OV_ASSIGN(const u32 made, spawn::create(m, x, 1, to_u8(UnitType::Balloon), player));
    // With every unit slot taken there is no balloon to send.
    if ((made & 0xFFFFu) == 0xFFFF) return unported("BallonInit without a free unit slot", kBalloonWidthAddress);
    u = static_cast<u16>(made);
    OV_TRY(ai_turn::unit_message(m, u, 69, 0));
    OV_ASSIGN(const u32 r, mm::unit_record(m, u));
    OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
    OV_TRY(core_routines::set_unit_collision(m, u, cell));
    OV_TRY(m.put(r, unit::kPlaced, 1));
    OV_TRY(unit_sight(m, u));
  }
  // Off to the player's first type-2 structure, else its first balloon port.
  OV_ASSIGN(u16 t, first_live_structure(m, 2, player));
  if (t == 0xFFFF) {
    // Ports are found by the owner in their record. A player with no type-2 structure and no other
    // port is therefore served only if the new port already carries that owner.
    OV_ASSIGN(t, first_live_structure(m, kBalloonPort, player));
  }
  if (t == 0xFFFF)
    return unported("BallonInit destination: no live type-2/type-18 structure of the player",
                    kBalloonDestinationAddress);
  OV_ASSIGN(const u32 record, mm::structure_record(t));
  OV_ASSIGN(const u8 type, m.get(record, structure::kType));
  OV_ASSIGN(const u32 cell, core_routines::building_cell(m, t));
  // For a port the target lies 512 further on, which adds 2 to the high byte: 0x1020 becomes
  // 0x1220.
  const u32 d = type == kBalloonPort ? cell + 512u : cell;
  OV_TRY(spawn::order(m, u, d & 0xFFFFu));
  OV_TRY(m.put(b, balloon::kUnit, u));
  OV_ASSIGN(const u16 now, m.get(b, balloon::kPorts));
  // The count rises last, so a refused order leaves it at 0 and the next port does not take the
  // short way out at the top.
  return m.put(b, balloon::kPorts, static_cast<u16>(now + 1u));
}

// Called once for each port lost. A count of 0 is accepted and changes nothing, and the balloon
// leaves only when the count goes from 1 to 0.
Status balloon_prepare_exit(MemoriaJogo& m, u32 player) {
  OV_TRY(check_player(player, "BallonPrepareSortie player outside the per-player tables"));
  const u32 b = balloon_of(player);
  OV_ASSIGN(const u16 count, m.get(b, balloon::kPorts));
  if (count == 0) return {};
  OV_TRY(m.put(b, balloon::kPorts, static_cast<u16>(count - 1u)));
  if (count != 1) return {};
  OV_ASSIGN(const u16 u, m.get(b, balloon::kUnit));
  if (u == 0xFFFF) return unported("BallonPrepareSortie without a balloon unit", kBalloonExitAddress);
  OV_ASSIGN(const u32 r, mm::unit_record(m, u));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  // States 0 and 4 can take the order as they are. Others, such as 6, where 6 & ~4 is 2, are put
  // in state 30 and released first.
  if ((state & ~4u) != 0) {
    OV_TRY(m.put(r, unit::kState, 30));
    OV_TRY(spawn::release(m, u));
  }
  // Back to the column it entered by.
  OV_ASSIGN(const u16 column, m.get(b, balloon::kColumn));
  OV_TRY(spawn::order(m, u, column));
  OV_TRY(ai_turn::unit_message(m, u, 68, 0));
  return {};
}

// k is 0 for resource 1 and 1 for resource 2. The stock is charged before the sacks are dropped,
// so a refused sack returns an error with the counters already lowered.
Status depose_matiere(MemoriaJogo& m, u32 player, u16 cell, u32 k) {
  OV_TRY(check_player(player, "DeposeMatiere player outside the per-player tables"));
  const u32 resource = k + 1;
  const u32 site = k == 0 ? kSiteDeposit0 : kSiteDeposit1;
  const u32 counters = stock(player, resource);
  OV_ASSIGN(const u16 kept, m.get(counters, stock::kAmount));
  OV_ASSIGN(const u16 now, m.u16(counters));
  if (kept == now) return {};
  // The share of the caves: all of it with no cave left, else half of one cave's.
  u32 q = (u32{kept} - u32{now}) & 0xFFFFu;
  OV_ASSIGN(const u16 caves, m.u16(caves_of(player)));
  // With 120 in stock and three caves, one cave holds 40 and the share is 20; with no cave it is
  // the full 120. Both divisions round down.
  if (caves != 0) q = (q / caves) / 2;
  OV_TRY(m.set_u16(counters, static_cast<u16>(now < q ? 0u : now - q)));
  OV_TRY(m.put(counters, stock::kAmount, static_cast<u16>(kept < q ? 0u : kept - q)));
  // The counters and the level must agree again before the sacks are dropped, since a refusal
  // there ends the function.
  if (caves != 0) OV_TRY(level(m, player, site));
  // One sack per unit of resource 1, per two units of resource 2; a sack that
  // finds no room around the cell is refused, which ends the drop.
  for (u32 i = 0; i < (q >> k); ++i) OV_TRY(cargo::deposit(m, cell, static_cast<u8>(resource)));
  return {};
}

// The lowest matching slot wins. Slots with status 0 are skipped, and 0xFFFF means none, so
// callers test for it before using the index.
Result<u16> first_live_structure(const MemoriaJogo& m, u32 type, u32 player) {
  for (u32 s = 0; s < mm::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 r, mm::structure_record(s));
    OV_ASSIGN(const u8 status, m.get(r, structure::kStatus));
    if (status == 0) continue;
    OV_ASSIGN(const u8 t, m.get(r, structure::kType));
    OV_ASSIGN(const u8 owner, m.get(r, structure::kOwner));
    if (t == type && owner == player) return static_cast<u16>(s);
  }
  return u16{0xFFFF};
}

// Plain arithmetic with no range test: a player above 3 would point past the players' bags, so
// callers check first.
u32 offer_bag(u32 player, u32 type) { return mm::kTechnologyBags + kOfferBagsPerPlayer * player + bag::kSize * type; }

Status bag_init(MemoriaJogo& m, u32 bag, u16 capacity) { return bags::init(m, bag, capacity); }

// Appends one entry and returns its slot. It does not look for duplicates, so a caller that wants
// a value once has to ask bags::contains first or start the bag over.
Result<u16> bag_take(MemoriaJogo& m, u32 bag, u8 code, u16 value) {
  OV_ASSIGN(const u16 slot, m.get(bag, bag::kCount));
  // Callers size the bag for what they add; a 31st entry would leave the record.
  if (slot >= bag::kEntries) return unported("bag_take full bag", kOwnAddress);
  OV_ASSIGN(const u16 load, m.get(bag, bag::kLoad));
  OV_TRY(m.put(bag, bag::kLoad, static_cast<u16>(load + 1u)));
  OV_TRY(m.set_u8(bag + bag::kCodes.offset + slot, code));
  OV_TRY(m.set_u16(bag + bag::kValues.offset + 2u * slot, value));
  // The old count is the index of the new entry, so codes and values stay in step. It is raised
  // only after both are written, and a failed write leaves the entry uncounted.
  OV_TRY(m.put(bag, bag::kCount, static_cast<u16>(slot + 1u)));
  return slot;
}

}  // namespace ov_core::ownership
