/*
 * Turns the research items players hold into technology flags, offer bags and bonus values in game
 * memory. recalculate rebuilds that state from the stored records and then adds the items the
 * mission grants; complete adds the next item of a player's current branch. Both go through
 * effect, which reads the item and passes it by kind to the technology or bonus writers. A branch
 * level is the count of items passed and so the index of the next one; effect leaves it alone, and
 * raising it is left to the callers. The first failing step ends the call and keeps what was
 * already written.
 */
#include "research/research_items.hpp"

#include <array>

#include "research/technology.hpp"
#include "research/technology_bags.hpp"
#include "services/message_boxes.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"
#include "state/research_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/ownership.hpp"

namespace ov_core::research_items {

namespace {

using memory::MemoriaJogo;

// Carrying capacity of a unit by type before its bonus (types 5 to 17).
constexpr std::array<std::uint8_t, kUnitTypeCount> kBaseCapacity = {0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 2,
                                                                    5, 1, 3, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0};

// Unit types that a target of 30 stands for, by bonus kind.
bool admitted(std::uint8_t kind, std::uint32_t type) {
  // unit_bonus asks only for kinds that spreads() accepts. A kind added there but not here would
  // match no type, and the bonus would succeed without writing anything.
  switch (kind) {
    case 1:
      return type == 12 || type == 13 || type == 15;
    case 3:
    case 4:
    case 5:
      return type <= 3 || type == 8 || type == 11 || type == 12 || type == 15 || type == 16 || type >= 18;
    case 0:
    case 6:
      return true;
    default:
      return false;
  }
}

bool spreads(std::uint8_t kind) { return kind == 0 || kind == 1 || kind == 3 || kind == 4 || kind == 5 || kind == 6; }

Unexpected<EngineError> outside(std::string_view what) { return unported(what, kRecalculateAddress); }

// A technology routine on a register record holding only `eax`; what it
// leaves is not used.
Status technology_routine(MemoriaJogo& mem, frame::RegisterRoutine routine, std::uint32_t eax) {
  state::Registers regs;
  regs.eax = eax;
  OV_TRY(routine(mem, regs));
  return {};
}

// A message box of kind 10 (the event movie) for a completed research item.
Status announce_item(MemoriaJogo& mem, std::uint32_t number) {
  return message_boxes::set(mem, message_boxes::kKindEvent, static_cast<std::uint16_t>(number));
}

// The cave stock level of a player, refreshed before a cave's bag.
Status cave_level(MemoriaJogo& mem, std::uint8_t owner) {
  OV_ASSIGN(const ownership::Level level, ownership::level(mem, owner, ownership::kSiteInitTechnology));
  (void)level;
  return {};
}

// The player's technology bag of structure type 6 (the spells it offers).
Status spell_bag(MemoriaJogo& mem, std::uint8_t player) { return technology_bags::technology(mem, player, 6); }

// Carrying capacity of every living unit of the player, from its type and
// the kind-1 bonus.
Status recompute_capacities(MemoriaJogo& mem, std::uint8_t player) {
  for (std::uint32_t i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const std::uint32_t unit, memory_map::unit_record(mem, i));
    OV_ASSIGN(const std::uint8_t state, mem.get(unit, unit::kState));
    if (state == 0 || state == 4) continue;
    OV_ASSIGN(const std::uint8_t owner, mem.get(unit, unit::kOwner));
    if (owner != player) continue;
    OV_ASSIGN(const std::uint8_t type, mem.get(unit, unit::kType));
    if (type >= kUnitTypeCount)
      return unported("BonusGetValEngin unit type outside the bonus table", kBonusSetEnginAddress);
    OV_ASSIGN(const std::uint8_t bonus, mem.get(unit_bonus_entry(player, type), unit_bonus::kCapacity));
    // The capacity is computed afresh from the base, so repeating this does not add the bonus
    // twice: type 13 with bonus 3 gets 5 + 3 = 8.
    OV_TRY(mem.put(unit::kBag.address(unit), bag::kCapacity, static_cast<std::uint16_t>(kBaseCapacity[type] + bonus)));
  }
  return {};
}

Status set_flag(MemoriaJogo& mem, std::uint32_t address) { return mem.set_u8(address, 1); }

// Item kind 0: technology.
Status technology_item(MemoriaJogo& mem, std::uint8_t p, std::uint8_t sub_kind, std::uint8_t target) {
  switch (sub_kind) {
    case 1: {  // unit type
      if (target >= kUnitTypeCount) return outside("Research item unit type outside the technology table");
      OV_TRY(set_flag(mem, memory_map::kUnitTechnology + kUnitTypeCount * p + target));
      OV_TRY(structure_technology(mem));
      // These three vehicle types bring structure type 5 with them, the type in which
      // vehicle_atelier looks for a vehicle to draw, and the player's offer bags are redone after
      // that flag is set.
      if (target == 11 || target == 13 || target == 15) {
        OV_TRY(set_flag(mem, memory_map::kStructureTechnology + kStructureTypeCount * p + 5));
        OV_TRY(unit_technology(mem, p));
      }
      return {};
    }
    case 3: {  // structure type
      if (target >= kStructureTypeCount) return outside("Research item structure type outside the technology table");
      OV_TRY(set_flag(mem, memory_map::kStructureTechnology + kStructureTypeCount * p + target));
      OV_TRY(unit_technology(mem, p));
      const std::uint32_t units = memory_map::kUnitTechnology + kUnitTypeCount * p;
      if (target == 13) OV_TRY(set_flag(mem, units + 3));
      if (target == 16) OV_TRY(set_flag(mem, units + 10));
      if (target == 18) {
        OV_TRY(set_flag(mem, units + 16));
        OV_TRY(set_flag(mem, units + 17));
      }
      // The unit flags above go in before the structures' bags are rebuilt. Target 18, for
      // instance, raises units 16 and 17 and then rebuilds; target 20 raises no unit flag but
      // rebuilds all the same.
      if (target == 13 || target == 16 || target == 18 || target == 20) OV_TRY(structure_technology(mem));
      return {};
    }
    case 4:  // spell
      if (target >= kSpellCount) return outside("Research item spell outside the spell table");
      OV_TRY(set_flag(mem, memory_map::kOfferedSpells + kSpellCount * p + target));
      return spell_bag(mem, p);
    default:
      return {};
  }
}

}  // namespace

// The order matters: resets first, then the stored records over the live ones, then the held
// items, then the grants, which skip what the levels say is already held. Live research that is
// not in the stored copy is lost.
Status recalculate(MemoriaJogo& mem) {
  // A clean slate.
  OV_TRY(technology_routine(mem, technology::reset_technology, 0));
  OV_TRY(technology_routine(mem, technology::reset_bonuses, 0));
  // The research records as stored.
  OV_ASSIGN(const Bytes stored, mem.read_copy(memory_map::kStoredResearch, kResearchBytes));
  OV_TRY(mem.write(memory_map::kResearch, stored));
  // The items each player holds.
  for (std::uint8_t p = 0; p < kPlayers; ++p) {
    for (std::uint32_t b = 0; b < kBranches; ++b) {
      OV_ASSIGN(const std::uint8_t level, mem.u8(research(p) + b));
      // A level of 30 is valid and means the branch is full, so only larger values are refused.
      if (level > kItemsPerBranch) return unported("RechercheCalculNew stored level", memory_map::kStoredLevelAddress);
      for (std::uint32_t k = 0; k < level; ++k) {
        OV_ASSIGN(const std::uint8_t kind, mem.get(item(b, k), research_item::kKind));
        if (kind == kNoItem) continue;
        OV_TRY(effect(mem, p, k, b, false));
      }
    }
  }
  // The items the mission grants.
  OV_ASSIGN(const std::uint8_t mission, mem.u8(memory_map::kMissionNumber));
  for (std::uint8_t p = 0; p < kPlayers; ++p) {
    // research_player stops a player at two inventions, so clearing the count opens research
    // again.
    OV_TRY(mem.set_u8(memory_map::kInventionCount + p, 0));
    for (std::uint32_t b = 0; b < kBranches; ++b) {
      for (std::uint32_t k = 0; k < kItemsPerBranch; ++k) {
        const std::uint32_t it = item(b, k);
        OV_ASSIGN(const std::uint8_t kind, mem.get(it, research_item::kKind));
        OV_ASSIGN(const std::uint8_t from, mem.get(it, research_item::kMission));
        // The first empty or later-mission item ends the branch, so nothing behind it is granted
        // even if its own mission has come.
        if (kind == kNoItem || from > mission) break;
        OV_ASSIGN(const std::uint8_t level, mem.u8(research(p) + b));
        OV_ASSIGN(const std::uint8_t appearance, mem.get(it, research_item::kAppearance));
        // Items below the level had their turn in the first pass. An appearance later than the
        // mission skips just this item, and the loop goes on.
        if (k < level || appearance > mission) continue;
        OV_TRY(effect(mem, p, k, b, true));
        // The level becomes k + 1, not one more than before: at level 2, with item 2 skipped and
        // item 3 granted, it becomes 4 and item 2 counts as passed.
        OV_TRY(mem.set_u8(research(p) + b, static_cast<std::uint8_t>(k + 1)));
      }
    }
  }
  return {};
}

Status effect(MemoriaJogo& mem, std::uint8_t p, std::uint32_t index, std::uint32_t branch, bool announce) {
  if (p >= kPlayers) return outside("Research item player outside the research tables");
  if (branch >= kBranches || index >= kItemsPerBranch) return outside("Research item outside its branch");
  const std::uint32_t it = item(branch, index);
  OV_ASSIGN(const std::uint8_t kind, mem.get(it, research_item::kKind));
  OV_ASSIGN(const std::uint8_t sub_kind, mem.get(it, research_item::kSubKind));
  OV_ASSIGN(const std::uint8_t target, mem.get(it, research_item::kTarget));
  OV_ASSIGN(const std::uint8_t value, mem.get(it, research_item::kValue));
  // An empty item goes on when announced, so that the local player still gets the message; the
  // switch below then does nothing for it.
  if (kind == kNoItem && !announce) return {};
  // The local player hears of an item found outside the mission's grants.
  if (announce) {
    OV_ASSIGN(const std::uint8_t appearance, mem.get(it, research_item::kAppearance));
    OV_ASSIGN(const std::uint8_t local, mem.u8(memory_map::kLocalPlayer));
    if ((kind == kNoItem || appearance == kNeverGranted) && p == local) {
      // Branch 2, item 7 gives 207. Indexes stay below 30, so the numbers of different branches do
      // not meet.
      OV_TRY(announce_item(mem, 100 * branch + index));
    }
  }
  // Its effect, by kind.
  switch (kind) {
    case kKindTechnology:
      return technology_item(mem, p, sub_kind, target);
    case kKindUnitBonus:
      return unit_bonus(mem, p, target, sub_kind, value);
    case kKindStructureBonus:
      if (sub_kind == 1 || sub_kind == 6) return structure_bonus(mem, p, target, sub_kind, value);
      return {};
    default:
      return {};
  }
}

Status complete(MemoriaJogo& mem, std::uint8_t p) {
  if (p >= kPlayers) return outside("Research completion player outside the research tables");
  // The counter starts again.
  OV_TRY(mem.set_u16(memory_map::kResearchCounter + 2u * p, 0));
  // The next item of the branch being studied takes effect.
  OV_ASSIGN(const std::uint8_t b, mem.get(research(p), player_research::kBranch));
  if (b >= kBranches) return outside("Research completion branch outside the research record");
  OV_ASSIGN(const std::uint8_t n, mem.u8(research(p) + b));
  // A full branch has level 30, which is not a valid item index.
  if (n >= kItemsPerBranch) return outside("Research completion past the last item of the branch");
  OV_TRY(effect(mem, p, n, b, true));
  // The branch moves one item on, its progress back to zero.
  OV_ASSIGN(const std::uint8_t again, mem.u8(research(p) + b));
  // The level is read again after effect rather than taken from n, and it is raised only once
  // effect has succeeded.
  OV_TRY(mem.set_u8(research(p) + b, static_cast<std::uint8_t>(again + 1)));
  OV_TRY(mem.put(research(p), player_research::kProgressLow, 0));
  return mem.put(research(p), player_research::kProgressHigh, 0);
}

Status unit_bonus(MemoriaJogo& mem, std::uint8_t p, std::uint8_t target, std::uint8_t kind, std::uint8_t value) {
  // Unknown kinds are ignored before the player and type are checked, and this bound also guards
  // the kWritten index below.
  if (kind >= unit_bonus::kKinds) return {};
  if (p >= kPlayers) return unported("BonusSetEngin player outside the bonus table", kBonusSetEnginAddress);
  const bool all = target == kAllTargets && spreads(kind);
  if (!all && target >= kUnitTypeCount) {
    return unported("BonusSetEngin unit type outside the bonus table", kBonusSetEnginAddress);
  }
  // Kind 3 divides by value in the loop, so zero is refused here, before any type has been
  // written.
  if (kind == 3 && value == 0) return unported("BonusSetEngin recharge division", kBonusSetEnginAddress);
  // The bonus for the target type, or for every type it spreads to.
  for (std::uint32_t t = 0; t < kUnitTypeCount; ++t) {
    if (all ? !admitted(kind, t) : t != target) continue;
    std::uint32_t v = value;
    if (kind == 0) {
      OV_ASSIGN(const std::uint16_t fatigue, mem.get(memory_map::unit_type_record(t), unit_type::kHungerPeriod));
      // The value counts tenths of the type's period: 12 on a period of 500 gives 600, and 10
      // leaves it at 500. The division drops the remainder.
      v = value * std::uint32_t{fatigue} / 10;
    } else if (kind == 3) {
      OV_ASSIGN(const std::uint16_t reload, mem.get(memory_map::unit_type_record(t), unit_type::kReload));
      // This is what remains of the reload after taking off 10 / value of it: value 20 on 100
      // gives 100 - 50 = 50, and value 10 gives 0.
      v = reload - 10u * reload / value;
    } else if (kind == 12) {
      // Ten is the zero point: 13 gives 3, and 7 gives -3 in two's complement.
      v = value - 10u;
    }
    // The field is overwritten, not added to, so of two items for the same field the one applied
    // last counts.
    OV_TRY(mem.put_any(unit_bonus_entry(p, t), unit_bonus::kWritten[kind], v));
  }
  // A capacity bonus changes the bags.
  if (kind == 1) return recompute_capacities(mem, p);
  return {};
}

Status structure_bonus(MemoriaJogo& mem, std::uint8_t p, std::uint8_t target, std::uint8_t sub_kind,
                       std::uint8_t value) {
  if (sub_kind != 1 && sub_kind != 6) return {};
  if (p >= kPlayers) return outside("Structure bonus player outside the bonus tables");
  if (sub_kind == 1) {
    if (target == kAllTargets) return {};
    if (target >= kUnitTypeCount) return outside("Structure bonus unit type outside the bonus table");
    return mem.put(unit_bonus_entry(p, target), unit_bonus::kCapacity, value);
  }
  const std::uint32_t table = memory_map::kStructureBonus + kStructureBonusPlayerSize * p;
  if (target == kAllTargets) {
    // Entries are two bytes apart and only the first byte of each is written: type 6 sits at table
    // + 12.
    for (std::uint32_t s = 0; s < kStructureTypeCount; ++s) OV_TRY(mem.set_u8(table + 2 * s, value));
    return {};
  }
  if (target >= kStructureTypeCount) return outside("Structure bonus structure type outside the bonus table");
  return mem.set_u8(table + 2u * target, value);
}

Status unit_technology(MemoriaJogo& mem, std::uint8_t p) { return technology_routine(mem, technology::offer_bags, p); }

Status structure_technology(MemoriaJogo& mem) {
  for (std::uint32_t i = 0; i < memory_map::kStructureSlots; ++i) {
    OV_ASSIGN(const std::uint32_t s, memory_map::structure_record(i));
    OV_ASSIGN(const std::uint8_t status, mem.get(s, structure::kStatus));
    if (status == 0) continue;
    OV_ASSIGN(const std::uint8_t owner, mem.get(s, structure::kOwner));
    OV_ASSIGN(const std::uint8_t type, mem.get(s, structure::kType));
    // The build counters are indexed by owner in steps of 6 bytes, so owners above 3 skip that
    // lookup but still have their structure's bag rebuilt.
    if (owner < kPlayers && type == 3) {
      OV_ASSIGN(const std::uint16_t caves, mem.u16(memory_map::kPlayerBuildCounters + 6u * owner));
      if (caves != 0) OV_TRY(cave_level(mem, owner));
    }
    OV_TRY(technology_bags::technology(mem, owner, type));
  }
  return {};
}

}  // namespace ov_core::research_items
