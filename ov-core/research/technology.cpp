#include "research/technology.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "economy/economy_routines.hpp"
#include "frame/routine_table.hpp"
#include "research/research_items.hpp"
#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/research_records.hpp"
#include "state/structure_record.hpp"
#include "structures/ownership.hpp"
#include "units/bags.hpp"

namespace ov_core::technology {

namespace {

using memory::MemoriaJogo;
using state::Registers;

constexpr u32 kGetEtat = 0x4717AA;
using memory_map::kStoredLevelAddress;
constexpr u32 kUnterminatedBranch = 0x471632;
constexpr u32 kProtectedPlayer = 0x4411F9;
constexpr u32 kCatchUp = 0x47FAD9;
// Routines without a legacy address of their own report "RechercheCalculNew",
// the one routine of the family whose address is known and which reaches the
// others through "InventionSetEffet".
using research_items::kRecalculateAddress;

u32 low_byte(u32 v) { return v & 0xFF; }
u32 low_half(u32 v) { return v & 0xFFFF; }
u32 invention(u32 branch, u32 index) {
  return memory_map::kInventions + kBranchSize * branch + research_item::kSize * index;
}
u32 research(u32 player) { return memory_map::kResearch + player_research::kSize * player; }

Status zero(MemoriaJogo& mem, u32 address, std::size_t size) { return mem.write(address, Bytes(size, 0)); }

// --- What these routines ask of other modules ------------------------------------

// The mission research's own handling of an invention (effect kinds other than
// the plain unit and structure types, completion messages).
Status research_effect(MemoriaJogo& mem, u32 player, u32 index, u32 branch, bool granted) {
  return research_items::effect(mem, static_cast<u8>(player), index, branch, granted);
}

// "BatimentSetTechnologie": rebuilds a structure's offer bag. The structure
// module answers it as a routine of its own; esp comes back as it was.
Result<Registers> structure_technology(MemoriaJogo& mem, Registers r) {
  const u32 esp = r.esp;
  OV_ASSIGN(Registers out, ownership::set_technology(mem, r));
  out.esp = esp;
  return out;
}

// "MissionGetNum" called from these routines: the core routine's answer on
// the caller's eax.
Result<Registers> mission_number(const MemoriaJogo& mem, Registers r) {
  OV_ASSIGN(r.eax, core_routines::mission_get_num(mem, r.eax));
  return r;
}

// "PlayerGetType" called from these routines: the economy's answer for the
// player in eax.
Result<Registers> player_type(const MemoriaJogo& mem, Registers r) {
  OV_ASSIGN(r.eax, economy::player_type(mem, r.eax));
  return r;
}

// How these routines call one another with `pushed` bytes on the stack: the
// callee runs with esp lowered by them, and esp comes back as it was.
Result<Registers> nested(MemoriaJogo& mem, Registers r, u32 pushed, frame::RegisterRoutine routine) {
  const u32 esp = r.esp;
  r.esp = esp - pushed;
  OV_ASSIGN(Registers out, routine(mem, r));
  out.esp = esp;
  return out;
}

// A routine's register record as it leaves: esp raised by 4 over the caller's.
Registers raised(Registers out, const Registers& in) {
  out.esp = in.esp + 4;
  return out;
}

// The research tables hold players 0..3, branches 0..3 and 30 inventions a
// branch; a question outside them is refused rather than read from whatever
// lies beyond.
Status research_player(u32 p, std::string_view what) {
  if (p >= kPlayers) return unported(what, kRecalculateAddress);
  return {};
}

}  // namespace

// --- The routines ----------------------------------------------------------------

// "SortilegeResetTechnologie": no spell known or offered.
Result<Registers> reset_spells(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  OV_TRY(zero(mem, memory_map::kKnownSpells, kPlayers * kSpells));
  OV_TRY(zero(mem, memory_map::kOfferedSpells, kPlayers * kSpells));
  r.eax = 5;
  return raised(r, in);
}

// "TechnologieReset": nothing may be produced or built, no spell known.
Result<Registers> reset_technology(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  OV_TRY(zero(mem, memory_map::kUnitTechnology, kPlayers * kUnitTypeCount));
  OV_TRY(zero(mem, memory_map::kStructureTechnology, kPlayers * kStructureTypeCount));
  Registers c = r;
  c.eax = 22;
  c.edx = 66;
  c.ebx = 4;
  c.ecx = 4;
  OV_ASSIGN(const Registers back, nested(mem, c, 16, reset_spells));
  r.eax = back.eax;
  return raised(r, in);
}

// "BonusReset": clears the bonus fields of every unit type of players 0..3.
Result<Registers> reset_bonuses(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  // The three words, then seven bytes; kinds 10 to 12 keep their bytes.
  static constexpr std::array<record::AnyField, 10> kCleared = {
      unit_bonus::kFatigue, unit_bonus::kReload,   unit_bonus::kAttack, unit_bonus::kGrowth, unit_bonus::kRange,
      unit_bonus::kDefence, unit_bonus::kCapacity, unit_bonus::kKind7,  unit_bonus::kKind8,  unit_bonus::kManaPeriod};
  for (u32 p = 0; p < kPlayers; ++p) {
    for (u32 type = 0; type < kUnitTypeCount; ++type) {
      const u32 rec = memory_map::kBonusTable + kBonusPlayerSize * p + unit_bonus::kSize * type;
      for (const record::AnyField& field : kCleared) OV_TRY(mem.put_any(rec, field, 0));
    }
  }
  r.eax = 4;
  return raised(r, in);
}

// "SetTroupeRecrutable": player (eax) may produce unit type (ecx).
Result<Registers> allow_unit(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  const u32 p = low_byte(r.eax);
  const u32 type = low_byte(r.ecx);
  if (p >= kPlayers || type >= kUnitTypeCount) {
    return unported("SetTroupeRecrutable outside the unit type table", kRecalculateAddress);
  }
  OV_TRY(mem.set_u8(memory_map::kUnitTechnology + kUnitTypeCount * p + type, 1));
  r.eax = p * 13;
  r.ecx = type;
  return raised(r, in);
}

// "SetBatimentRecrutable": player (eax) may build structure type (ecx).
Result<Registers> allow_structure(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  const u32 p = low_byte(r.eax);
  const u32 type = low_byte(r.ecx);
  if (p >= kPlayers || type >= kStructureTypeCount) {
    return unported("SetBatimentRecrutable outside the structure type table", kRecalculateAddress);
  }
  OV_TRY(mem.set_u8(memory_map::kStructureTechnology + kStructureTypeCount * p + type, 1));
  r.eax = p * 11;
  r.ecx = type;
  return raised(r, in);
}

// "TypeBatimentEstRealisable": whether player (eax) may build structure type
// (ecx) now; types 8 and 12 never in a network game.
Result<Registers> structure_allowed(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  const u32 p = low_byte(r.eax);
  const u32 type = low_byte(r.ecx);
  if (p >= kPlayers || type >= kStructureTypeCount) {
    return unported("TypeBatimentEstRealisable outside the structure type table", kRecalculateAddress);
  }
  OV_ASSIGN(const u8 network, mem.u8(memory_map::kNetworkByte));
  if (network != 0 && (type == 8 || type == 12)) {
    r.eax = 0;
    return raised(r, in);
  }
  OV_ASSIGN(const u8 flag, mem.u8(memory_map::kStructureTechnology + kStructureTypeCount * p + type));
  r.eax = flag;
  r.ecx = p * kStructureTypeCount;
  return raised(r, in);
}

// "TypeEnginEstRealisable": whether player (eax) may produce unit type (ecx).
Result<Registers> unit_allowed(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  const u32 p = low_byte(r.eax);
  const u32 type = low_byte(r.ecx);
  if (p >= kPlayers || type >= kUnitTypeCount) {
    return unported("TypeEnginEstRealisable outside the unit type table", kRecalculateAddress);
  }
  OV_ASSIGN(const u8 flag, mem.u8(memory_map::kUnitTechnology + kUnitTypeCount * p + type));
  r.eax = flag;
  r.ecx = p * kUnitTypeCount;
  return raised(r, in);
}

// "InventionGetCout": the cost of invention (eax) of branch (ecx).
Result<Registers> invention_cost(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  const u32 index = low_half(r.eax);
  const u32 branch = low_half(r.ecx);
  if (branch >= kBranches || index >= kInventionsPerBranch) {
    return unported("InventionGetCout outside the invention table", kRecalculateAddress);
  }
  OV_ASSIGN(const u32 cost, mem.u32(invention(branch, index)));
  r.eax = cost;
  r.ecx = index;
  return raised(r, in);
}

// "RechercheGetNiveau": player (eax)'s level in branch (ecx).
Result<Registers> branch_level(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  const u32 p = low_byte(r.eax);
  const u32 branch = low_half(r.ecx);
  OV_TRY(research_player(p, "RechercheGetNiveau outside the research records"));
  if (branch >= kBranches) return unported("RechercheGetNiveau outside the research records", kRecalculateAddress);
  OV_ASSIGN(const u8 level, mem.u8(research(p) + branch));
  r.eax = level;
  return raised(r, in);
}

// "RechercheGetBranche": the branch player (eax) researches now.
Result<Registers> current_branch(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  const u32 p = low_byte(r.eax);
  OV_TRY(research_player(p, "RechercheGetBranche outside the research records"));
  OV_ASSIGN(const u8 branch, mem.get(research(p), player_research::kBranch));
  r.eax = branch;
  return raised(r, in);
}

// "RechercheGetNbInvention": how many inventions player (eax) has made.
Result<Registers> invention_count(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  const u32 p = low_byte(r.eax);
  OV_TRY(research_player(p, "RechercheGetNbInvention outside the research records"));
  OV_ASSIGN(const u8 count, mem.u8(memory_map::kInventionCount + p));
  r.eax = count;
  return raised(r, in);
}

// "IaRechercheAjuste": the computer players' research catch-up. Nothing is
// caught up before mission 3; from mission 3 on a computer player among
// players 1..3 needs the catch-up itself, which is not available.
Result<Registers> computer_catch_up(MemoriaJogo& mem, const Registers& entry) {
  constexpr u32 kPushed = 32;
  Registers r = entry;
  r.eax = 0;
  OV_ASSIGN(r, nested(mem, r, kPushed, invention_count));
  for (u32 p = 1; p < kPlayers; ++p) {
    r.eax = p;
    OV_ASSIGN(r, player_type(mem, r));
    if (low_byte(r.eax) != 2) continue;
    OV_ASSIGN(r, mission_number(mem, r));
    if (low_byte(r.eax) >= 3) return unported("IaRechercheAjuste AI research catch-up", kCatchUp);
  }
  Registers out = entry;
  out.eax = r.eax;
  return raised(out, entry);
}

// "EnginSetTechnologie": rebuilds the player's offer bags of types 7, 8, 14.
Result<Registers> offer_bags(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  const u32 p = low_byte(r.eax);
  if (p >= kPlayers) return unported("EnginSetTechnologie protected player", kProtectedPlayer);
  // The player's record.
  OV_ASSIGN(const u32 table, mem.u32(memory_map::kBagBlockTable));
  OV_ASSIGN(const u32 rec, mem.u32(table + 4 * p));
  // Every structure type the player may build, type 20 excepted.
  const u32 offer = rec + kStructureOfferBag;
  OV_TRY(bag_init(mem, offer, kStructureTypeCount));
  for (u32 type = 0; type < kStructureTypeCount; ++type) {
    Registers q = r;
    q.eax = p;
    q.ecx = type;
    OV_ASSIGN(const Registers back, nested(mem, q, 16, structure_allowed));
    if (low_byte(back.eax) != 0 && type != 20) OV_TRY(bag_take(mem, offer, 3, static_cast<u16>(type)));
  }
  // The type-14 bag offers one thing: code 7, value 6.
  OV_TRY(bag_init(mem, rec + kType14Bag, 1));
  OV_TRY(bag_take(mem, rec + kType14Bag, 7, 6));
  // The hangar offers resources 0 to 3.
  OV_TRY(bag_init(mem, rec + kHangarBag, 4));
  for (u16 resource = 0; resource < 4; ++resource) OV_TRY(bag_take(mem, rec + kHangarBag, 2, resource));
  // The answer is the hangar bag's address.
  r.eax = rec + kHangarBag;
  return raised(r, in);
}

// "BatimentInitTechnologie": gives every structure its technology.
Result<Registers> every_structure_technology(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  Registers carried = r;
  for (u32 i = 0; i < memory_map::kStructureSlots; ++i) {
    OV_ASSIGN(const u32 s, memory_map::structure_record(i));
    OV_ASSIGN(const u8 status, mem.get(s, structure::kStatus));
    if (status == 0) continue;
    OV_ASSIGN(const u8 owner, mem.get(s, structure::kOwner));
    OV_ASSIGN(const u8 type, mem.get(s, structure::kType));
    // A cave refreshes its owner's stock level first.
    if (type == 3 && owner < kPlayers) {
      OV_ASSIGN(const u16 caves, mem.u16(memory_map::kPlayerBuildCounters + 6 * u32{owner}));
      if (caves != 0) OV_TRY(ownership::level(mem, owner, ownership::kSiteInitTechnology));
    }
    // Then the structure's technology.
    carried.eax = owner;
    carried.ecx = type;
    carried.esi = s;
    carried.edi = i;
    OV_ASSIGN(carried, structure_technology(mem, carried));
  }
  // The answer is the slot count.
  r.eax = memory_map::kStructureSlots;
  return raised(r, in);
}

// "InventionSetEffet": player (eax), branch (edx), index (ecx), granted (bl = 1).
Result<Registers> invention_effect(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  const u32 p = low_byte(r.eax);
  const u32 branch = low_half(r.edx);
  const u32 index = low_half(r.ecx);
  const bool granted = low_byte(r.ebx) == 1;
  const u32 inv = invention(branch, index);
  const u32 word4 = r.esi;
  const u32 word5 = r.edi;

  // Whether the mission sets this invention.
  OV_ASSIGN(const u8 marker, mem.get(inv, research_item::kKind));
  OV_ASSIGN(const u8 grant, mem.get(inv, research_item::kAppearance));
  const bool by_mission = marker != kBranchEnd && grant != kNeverGranted;
  OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));

  // Who applies it.
  OV_ASSIGN(const u8 kind, mem.get(inv, research_item::kSubKind));
  OV_ASSIGN(const u8 value, mem.get(inv, research_item::kTarget));
  const bool special_unit = kind == 1 && (value == 11 || value == 13 || value == 15);
  const bool special_structure = kind == 3 && (value == 13 || value == 16 || value == 18 || value == 20);
  const bool to_research = marker != 0 || (!by_mission && granted && p == local) || special_unit || special_structure ||
                           (kind != 1 && kind != 3);
  if (to_research) {
    OV_TRY(research_effect(mem, p, index, branch, granted));
  } else if (kind == 3) {
    r.eax = p;
    r.ebx = p;
    r.edx = kBranchSize * branch + research_item::kSize * index;
    r.ecx = value;
    r.esi = index;
    r.edi = branch;
    OV_ASSIGN(r, nested(mem, r, 16, allow_structure));
    r.eax = r.ebx;
    OV_ASSIGN(r, nested(mem, r, 16, offer_bags));
    r.eax = (r.eax & 0xFFFF0000u) | low_half(u32{value} * 257);
  } else {
    r.eax = p;
    r.ecx = value;
    r.edx = 3 * index;
    r.esi = index;
    r.edi = branch;
    OV_ASSIGN(r, nested(mem, r, 16, allow_unit));
    OV_ASSIGN(r, nested(mem, r, 16, every_structure_technology));
    r.ecx = kBranchSize * branch;
    r.eax = u32{value} * 257;
    r.edx = 3 * index;
  }
  // The caller's words 4 and 5 come back unchanged.
  r.esi = word4;
  r.edi = word5;
  return raised(r, in);
}

// "RechercheCalculNew": every player's technology again from the research
// records: reset, re-apply the inventions held, grant those the mission gives.
Result<Registers> recalculate(MemoriaJogo& mem, const Registers& entry) {
  constexpr u32 kPushed = 36;
  Registers r = entry;

  // A clean slate.
  OV_ASSIGN(r, nested(mem, r, kPushed, reset_technology));
  r.ecx = 0;
  OV_ASSIGN(r, nested(mem, r, kPushed, reset_bonuses));

  // The research records as saved.
  OV_ASSIGN(const Bytes saved, mem.read_copy(memory_map::kStoredResearch, kPlayers * player_research::kSize));
  OV_TRY(mem.write(memory_map::kResearch, saved));

  // Re-apply the inventions each player holds.
  for (u32 p = 0; p < kPlayers; ++p) {
    for (u32 b = 0; b < kBranches; ++b) {
      for (u32 i = 0;; ++i) {
        OV_ASSIGN(const u8 level, mem.u8(research(p) + b));
        if (i >= level) break;
        if (i == kInventionsPerBranch) return unported("RechercheCalculNew stored level", kStoredLevelAddress);
        OV_ASSIGN(const u8 marker, mem.get(invention(b, i), research_item::kKind));
        if (marker == kBranchEnd) continue;
        r.eax = p;
        r.edx = b;
        r.ebx = 0;
        r.ecx = i;
        r.esi = i;
        r.edi = b;
        OV_ASSIGN(r, nested(mem, r, kPushed, invention_effect));
      }
    }
  }

  // Grant the inventions that the mission number makes automatic.
  for (u32 p = 0; p < kPlayers; ++p) {
    OV_TRY(mem.set_u8(memory_map::kInventionCount + p, 0));
    for (u32 b = 0; b < kBranches; ++b) {
      for (u32 i = 0;; ++i) {
        if (i == kInventionsPerBranch) return unported("RechercheCalculNew unterminated branch", kUnterminatedBranch);
        // The branch ends at its end marker.
        const u32 inv = invention(b, i);
        OV_ASSIGN(const u8 marker, mem.get(inv, research_item::kKind));
        if (marker == kBranchEnd) break;
        // Not yet open in this mission.
        OV_ASSIGN(const u8 open, mem.get(inv, research_item::kMission));
        r.ecx = open;
        OV_ASSIGN(r, mission_number(mem, r));
        if (low_byte(r.eax) < open) break;
        // Already held.
        OV_ASSIGN(const u8 level, mem.u8(research(p) + b));
        if (level > i) continue;
        // Granted once the mission number reaches its grant.
        OV_ASSIGN(const u8 grant, mem.get(inv, research_item::kAppearance));
        r.ecx = grant;
        OV_ASSIGN(r, mission_number(mem, r));
        if (low_byte(r.eax) < grant) continue;
        r.eax = p;
        r.edx = b;
        r.ebx = 1;
        r.ecx = i;
        r.esi = b;  // the legacy routine passes the branch in word 4 here
        OV_ASSIGN(r, nested(mem, r, kPushed, invention_effect));
        r.eax = (r.eax & 0xFFFFFF00u) | low_byte(i + 1);
        OV_TRY(mem.set_u8(research(p) + b, static_cast<u8>(i + 1)));
      }
    }
  }

  Registers out = entry;
  out.eax = 4;
  return raised(out, entry);
}

Result<ResearchState> research_state(MemoriaJogo& mem, const Registers& in) {
  Registers r = in;
  const u32 p = low_byte(r.eax);
  OV_TRY(research_player(p, "RechercheGetEtat outside the research records"));
  OV_ASSIGN(const Bytes raw, mem.read_copy(research(p) + player_research::kProgress, 8));
  const double state = std::bit_cast<double>(le::u64_at(raw.data()));
  const std::optional<Extended> value = to_extended(state);
  if (!value) return unported("RechercheGetEtat nonfinite value", kGetEtat);
  r.eax = p * player_research::kSize;
  return ResearchState{raised(r, in), *value};
}

namespace {

// "RechercheGetEtat" as a row: its register record, without the value it
// leaves on the floating-point stack.
Result<Registers> research_state_registers(MemoriaJogo& mem, const Registers& in) {
  OV_ASSIGN(const ResearchState state, research_state(mem, in));
  return state.regs;
}

constexpr frame::RegisterRow kRows[] = {
    {"BonusReset", reset_bonuses},
    {"TechnologieReset", reset_technology},
    {"InventionSetEffet", invention_effect},
    {"RechercheCalculNew", recalculate},
    {"EnginSetTechnologie", offer_bags},
    {"SetTroupeRecrutable", allow_unit},
    {"SetBatimentRecrutable", allow_structure},
    {"BatimentInitTechnologie", every_structure_technology},
    {"SortilegeResetTechnologie", reset_spells},
    {"TypeBatimentEstRealisable", structure_allowed},
    {"TypeEnginEstRealisable", unit_allowed},
    {"InventionGetCout", invention_cost},
    {"RechercheGetNiveau", branch_level},
    {"RechercheGetBranche", current_branch},
    {"RechercheGetNbInvention", invention_count},
    {"IaRechercheAjuste", computer_catch_up},
    {"RechercheGetEtat", research_state_registers},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

Status bag_init(memory::MemoriaJogo& mem, u32 bag, u16 capacity) {
  OV_TRY(mem.put(bag, bag::kLoad, 0));
  OV_TRY(mem.put(bag, bag::kFirstShown, 0));
  OV_TRY(mem.put(bag, bag::kCapacity, 0));
  OV_TRY(mem.put(bag, bag::kCount, 0));
  OV_TRY(zero(mem, bag + bag::kValues.offset, 2 * bag::kEntries));
  OV_TRY(zero(mem, bag + bag::kCodes.offset, bag::kEntries));
  return mem.put(bag, bag::kCapacity, capacity);
}

Result<u32> bag_take(memory::MemoriaJogo& mem, u32 bag, u8 code, u16 value) {
  OV_ASSIGN(const u16 count, mem.get(bag, bag::kCount));
  if (count >= bag::kEntries) return unported("BagPrend protected count", bags::kBagPrend);
  OV_ASSIGN(const u16 load, mem.get(bag, bag::kLoad));
  OV_TRY(mem.put(bag, bag::kLoad, static_cast<u16>(load + 1)));
  OV_TRY(mem.put(bag, bag::kCodes, count, code));
  OV_TRY(mem.put(bag, bag::kValues, count, value));
  OV_TRY(mem.put(bag, bag::kCount, static_cast<u16>(count + 1)));
  return u32{count};
}

Status apply_invention(memory::MemoriaJogo& mem, u8 player, u16 index, u16 branch) {
  return research_effect(mem, player, index, branch, true);
}

std::optional<Extended> to_extended(double value) {
  const u64 bits = std::bit_cast<u64>(value);
  const u16 sign = static_cast<u16>((bits >> 63) << 15);
  const u32 exponent = static_cast<u32>((bits >> 52) & 0x7FF);
  const u64 fraction = bits & ((u64{1} << 52) - 1);
  if (exponent == 0x7FF) return std::nullopt;
  if (exponent == 0 && fraction == 0) return Extended{sign, 0};
  if (exponent == 0) {
    const int s = std::countl_zero(fraction);
    return Extended{static_cast<u16>(sign | static_cast<u16>(15372 - s)), fraction << s};
  }
  return Extended{static_cast<u16>(sign | static_cast<u16>(exponent + 15360)), (fraction << 11) | (u64{1} << 63)};
}

}  // namespace ov_core::technology
