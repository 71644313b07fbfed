/*
 * Changes a lodged colonist into another unit type and lets lodged units back onto the map,
 * working directly on the game's memory records. init takes the price and fills the structure's
 * order fields; status and sortie measure the same progress counter against the type's recruit
 * time, and sortie ends by clearing the order with reset. sortie and retire_colonist both bring
 * units out through place and hand a structure left without colonists to abandon. These steps
 * share the owner, sight and order fields, so a value must be read before the call that clears it.
 * The register wrappers at the end expose five routines by name.
 */
#include "units/recruitment.hpp"

#include <array>

#include "economy/stock_intake.hpp"
#include "services/ai_messages.hpp"
#include "services/core_routines.hpp"
#include "services/discovery.hpp"
#include "services/sight.hpp"
#include "services/unit_voices.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/player_records.hpp"
#include "state/spell_type_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/ownership.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/eating.hpp"
#include "units/entering_internal.hpp"
#include "units/spawn.hpp"
#include "units/structure_exits.hpp"

namespace ov_core::recruitment {

namespace {

using namespace entering::detail;

constexpr u8 kPlayers = 4;
constexpr u8 kStanding = 5;
constexpr u8 kSightLimit = 11;  // largest sight the placement's disc covers
constexpr u8 kGridSide = 128;   // the minimap of a valid game, in pixels
constexpr u8 kHospital = 19;
constexpr u32 kExperienceEntries = 5;
constexpr u32 kExperienceSize = 10;  // per player: five {unit type, level byte}
constexpr u32 kSpells = 5;
constexpr u32 kSpellLearningTime = 4;  // u16
constexpr u32 kReleasedMessage = 66;   // to the computer players: a unit let out
constexpr u32 kRecruitedMessage = 70;  // a recruit left its structure
constexpr u32 kUnitSlotMessage = 3;    // to the city of the structure's owner
constexpr u8 kRecruitVoice = 6;

// Sight radius of each structure type 0 to 21.
constexpr std::array<u8, 22> kStructureSight = {20, 8, 10, 8, 5, 8, 8, 8, 8, 0, 7, 7, 0, 8, 8, 8, 8, 4, 8, 4, 8, 4};

// Unit types whose first experience level sharpens the attack; the others eat
// less often.
constexpr bool fighter(u8 type) {
  // Among the types 0 to 25 this leaves 4 to 7, 9, 10, 13, 14 and 17 as the others. experience
  // asks it for levels 1 and 4.
  return type <= 3 || type == 8 || type == 11 || type == 12 || type == 15 || type == 16 || type >= 18;
}

// The lookups share one refusal text per table; `site` tells which routine asked, so a failure
// still shows where it arose.
Result<u32> structure_of(u16 s, u32 site) {
  return structure_record(s, "recruitment structure index outside the structure table", site);
}
Result<u32> unit_of(const MemoriaJogo& m, u16 u, u32 site) {
  return entering::detail::unit_record(m, u, "recruitment unit index outside the unit table", site);
}

// Reads one 16-bit word of a unit type's record at a byte offset. The offset is a plain number, so
// init can reach the three cost words at +0, +2 and +4 with it. The type is checked first, because
// a larger one would address memory past the type records.
Result<u16> type_word(const MemoriaJogo& m, u8 type, u32 offset, u32 site) {
  if (type >= kUnitTypeCount) return unported("recruitment unit type above 25", site);
  return m.u16(memory_map::unit_type_record(type) + offset);
}

// Whether the player's second stock counters hold what a unit costs.
Result<bool> affordable(const MemoriaJogo& m, u8 p, u16 food, u16 ore, u16 wood) {
  // The parameters do not follow the slot order: `food` is held against slot 1, `ore` against slot
  // 2 and `wood` against slot 0. All three must suffice, and an exact match does. Nothing is taken
  // here; init debits the same three slots afterwards.
  const u32 stock = memory_map::kPlayerStock + stock::kPlayerSize * p;
  OV_ASSIGN(const u16 have1, m.get(stock + stock::slot(1), stock::kAmount));
  OV_ASSIGN(const u16 have2, m.get(stock + stock::slot(2), stock::kAmount));
  OV_ASSIGN(const u16 have0, m.get(stock + stock::slot(0), stock::kAmount));
  return have1 >= food && have2 >= ore && have0 >= wood;
}

// Fed and rested before it comes out.
Status feed(MemoriaJogo& m, u32 r) {
  // The refill amount comes from the unit's own record, not from its type, so kFoodRefill must
  // hold its value before this runs.
  OV_TRY(m.put(r, unit::kHungerCounter, 0));
  OV_ASSIGN(const u16 refill, m.get(r, unit::kFoodRefill));
  return m.put(r, unit::kFood, refill);
}

Result<bool> holds_troop(MemoriaJogo& m, u32 bag_at) { return bags::holds_troop(m, bag_at); }

// This count decides whether sortie and retire_colonist give the structure up: at 0 they call
// abandon, unless troops keep it.
Result<u16> colonists(MemoriaJogo& m, u32 bag_at) {
  OV_ASSIGN(const u32 held, bags::contains(m, bag_at, kColonist, kBagUnit));
  return static_cast<u16>(held);
}

// The recruit's resource entries go into the stock; each entry credits its
// own resource number (2 for resource 2, 1 for resource 1), as it always has.
Status unload_recruit(MemoriaJogo& m, u32 recruit_bag, u8 resource, u8 owner, u16 s) {
  // Each turn asks the bag again, removes an entry and credits what the removal answered, until
  // none of this resource is left. If some remains after kEntries removals the bag is not
  // shrinking, and the loop fails instead of running forever.
  for (u32 turn = 0;; ++turn) {
    OV_ASSIGN(const u32 held, bags::contains(m, recruit_bag, resource, kBagResource));
    if ((held & 0xFFFF) == 0) return {};
    if (turn == bag::kEntries) return unported("SortieTroupe unload of a bag that keeps its entries", site::kSortie);
    OV_ASSIGN(const u16 taken, bags::retire(m, recruit_bag, resource, kBagResource));
    OV_TRY(stock_intake::credit(m, resource, taken, owner, s));
  }
}

// Lets lodged colonists out at `at`, up to the bag's count of tries; the unit
// let out or 0xFFFF.
Result<u16> release_colonist(MemoriaJogo& m, u32 rec, u16 at) {
  const u32 bag_at = rec + structure::kBag.offset;
  OV_ASSIGN(const u16 count, m.get(bag_at, bag::kCount));
  // The count is read once, before anything leaves the bag. A try that yields no unit is passed
  // over, and the first colonist that comes out ends the loop, so one call releases at most one.
  for (u32 i = 0; i < count && i < bag::kEntries; ++i) {
    OV_ASSIGN(const u16 v, bags::retire(m, bag_at, kColonist, kBagUnit));
    if (v == kNone) continue;
    OV_ASSIGN(const u32 r, unit_of(m, v, site::kEntry));
    OV_TRY(feed(m, r));
    OV_TRY(place(m, v, at));
    OV_TRY(ai_messages::unit_message(m, v, kReleasedMessage, 0));
    // The unit is placed at `at` and then ordered on to the exit cell kept in the order parameter,
    // so that field must be set, and not yet cleared by reset, when this runs.
    OV_ASSIGN(const u16 exit, m.get(rec, structure::kOrderParameter));
    OV_TRY(spawn::order(m, v, exit));
    return v;
  }
  return kNone;
}

// A hospital lets every lodged unit out, in bag order, while a fighting unit
// remains among them; the last unit let out.
Result<u16> empty_hospital(MemoriaJogo& m, u16 s, u32 rec) {
  const u32 bag_at = rec + structure::kBag.offset;
  u16 last = kNone;
  // Each turn takes one unit out of a bag of at most 30.
  for (u32 turn = 0;; ++turn) {
    // The test for a fighting unit comes before the turn limit, so a bag emptied by exactly
    // kEntries removals still ends normally. Removal goes by slot and not by type, so colonists
    // leave too while a fighter remains; a hospital without a fighter releases nobody.
    OV_ASSIGN(const bool troop, holds_troop(m, bag_at));
    if (!troop) return last;
    if (turn == bag::kEntries) return unported("BatimentRetireColon hospital that keeps its units", site::kEntry);
    // Exit and position are worked out again for each unit, so they are taken from the map as the
    // previous placement left it.
    OV_ASSIGN(const u16 e, structure_exits::exit_cell(m, s));
    OV_TRY(m.put(rec, structure::kOrderParameter, e));
    OV_ASSIGN(const u32 p, structure_exits::position(m, Registers{.eax = s}));
    u16 v = kNone;
    // Takes from the first slot that yields a unit. If none does although the bag reported a
    // troop, the bag contradicts itself and the routine fails.
    for (u32 slot = 0; slot < bag::kEntries && v == kNone; ++slot) {
      OV_ASSIGN(v, cargo::remove_index(m, bag_at, slot));
    }
    if (v == kNone) return unported("BatimentRetireColon hospital that keeps its units", site::kEntry);
    OV_ASSIGN(const u32 r, unit_of(m, v, site::kEntry));
    OV_TRY(feed(m, r));
    OV_TRY(place(m, v, static_cast<u16>(p)));
    OV_TRY(spawn::order(m, v, e));
    last = v;
  }
}

}  // namespace

// Caps the sum at the type's full hit points. The first word is the high byte of `full` plus 1
// when the cap was applied: with full 300 (0x012C), 290 hit points and 20 more, 310 is cut to 300
// and the word is 0x0101; with 5 more, 295 is stored and the word is 0x0100. Reaching `full`
// exactly does not count as capped.
Result<Words> heal(MemoriaJogo& m, u16 u, u32 amount) {
  OV_ASSIGN(const u32 r, unit_of(m, u, site::kHeal));
  OV_ASSIGN(const u8 k, m.get(r, unit::kType));
  if (k >= kUnitTypeCount) return unported("EnginAddVie recruitment type", site::kHeal);
  OV_ASSIGN(const u16 full, m.get(memory_map::unit_type_record(k), unit_type::kFullHitPoints));
  OV_ASSIGN(const u16 hp, m.get(r, unit::kHitPoints));
  const u16 raised = static_cast<u16>(hp + amount);
  const bool capped = full < raised;
  OV_TRY(m.put(r, unit::kHitPoints, capped ? full : raised));
  return Words{(full & 0xFF00u) + (capped ? 1u : 0u), r};
}

Result<u32> reset_fatigue(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_of(m, u, site::kEntry));
  OV_TRY(feed(m, r));
  return r;
}

// Only the head of the owner's queue is looked at: an entry for another type stays there, and
// keeps those behind it waiting, until a unit of its type comes by. The level is the top three
// bits of the level byte, so 0x45 gives 2. The whole byte is stored in the unit, but at most one
// bonus is written, the one for that level; those of lower levels are not added.
Result<u32> experience(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_of(m, u, site::kExperience));
  OV_ASSIGN(const u8 o, m.get(r, unit::kOwner));
  if (o >= kPlayers) return unported("EnginSetExperimente owner", site::kExperience);
  const u32 queue = memory_map::kStoredBestUnits + kExperienceSize * o;
  OV_ASSIGN(const u8 head_type, m.u8(queue));
  OV_ASSIGN(const u8 level_byte, m.u8(queue + 1));
  OV_ASSIGN(const u8 k, m.get(r, unit::kType));
  // Nothing waits for this unit type.
  if (level_byte == 0 || head_type != k) return 10u * o;
  OV_TRY(m.put(r, unit::kExperience, level_byte));
  switch (level_byte >> 5) {
    case 1:
      if (fighter(k)) {
        OV_TRY(m.put(r, unit::kAttackBonus, 1));
      } else {
        // The bonus is a hundredth of the type's hunger period, rounded down: a period of 250
        // gives 2.
        OV_ASSIGN(const u16 period, type_word(m, k, unit_type::kHungerPeriod.offset, site::kExperience));
        OV_TRY(m.put(r, unit::kHungerBonus, static_cast<u8>(period / 100u)));
      }
      break;
    case 2:
      OV_TRY(m.put(r, unit::kDefenceBonus, 1));
      break;
    case 3:
      OV_TRY(m.put(r, unit::kSightBonus, 1));
      break;
    case 4: {
      // Fighters get here what the others get at level 1, and the others twice that. Doubling
      // comes before the division, so a period of 250 gives 2 for a fighter and 500 / 100 = 5 for
      // the rest, not 4.
      OV_ASSIGN(const u16 period, type_word(m, k, unit_type::kHungerPeriod.offset, site::kExperience));
      OV_TRY(m.put(r, unit::kHungerBonus, static_cast<u8>(u32{period} * (fighter(k) ? 1u : 2u) / 100u)));
      break;
    }
    default:
      break;
  }
  // The queue moves up by one entry.
  OV_TRY(memory_map::copy(m, queue, queue + 2, 2 * (kExperienceEntries - 1)));
  // Once the four later entries (8 bytes) have moved down, the last one stands there twice, so its
  // old place is blanked; the zero level makes it read as empty.
  OV_TRY(m.set_u8(queue + 2 * (kExperienceEntries - 1), kNoUnitType));
  OV_TRY(m.set_u8(queue + 2 * (kExperienceEntries - 1) + 1, 0));
  return 5u * o;
}

// Writes the position, clears what is left of the former task, registers the collision and then
// adds the sight. A cell holds the row in its high byte and the column in its low byte, so 0x1405
// is row 20, column 5. The checks on type, owner, map and cell come before the first write, so a
// unit refused there keeps its record; the sight limit is tested later, with the position already
// written.
Result<Words> place(MemoriaJogo& m, u16 u, u16 cell) {
  OV_ASSIGN(const u32 r, unit_of(m, u, site::kPlace));
  // Only a unit and a map the engine knows are placed.
  OV_ASSIGN(const u8 k, m.get(r, unit::kType));
  OV_ASSIGN(const u8 o, m.get(r, unit::kOwner));
  OV_ASSIGN(const u16 width, m.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 height, m.u16(memory_map::kMapHeight));
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  OV_ASSIGN(const u16 grid_w, m.u16(memory_map::kMinimapWidth));
  OV_ASSIGN(const u16 grid_h, m.u16(memory_map::kMinimapHeight));
  const bool known = k < kUnitTypeCount && (o <= kMonsters || o == kNoOwner) && width >= 1 && width <= 256 &&
                     height >= 1 && height <= 256 && (cell >> 8) < height && (cell & 0xFF) < width &&
                     local < kPlayers && grid_w == kGridSide && grid_h == kGridSide;
  if (!known) return unported("SetSortEngin recruitment domain", site::kPlace);
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(m.put(r, unit::kNextCell, cell));
  OV_TRY(m.put(r, unit::kCell, cell));
  OV_TRY(spawn::release(m, u));
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  // A unit in state 0 or 4 keeps it. From another state it is made Idle, and the release runs a
  // second time with the new state in place.
  if (state != 0 && state != 4) {
    OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Idle)));
    OV_TRY(spawn::release(m, u));
  }
  OV_TRY(m.put(r, unit::kTargetStructure, kNone));
  OV_TRY(m.put(r, unit::kTarget, kNone));
  OV_TRY(m.put(r, unit::kOffsetY, 0));
  OV_TRY(m.put(r, unit::kOffsetX, 0));
  OV_TRY(core_routines::set_unit_collision(m, u, cell));
  OV_TRY(m.put(r, unit::kPlaced, 1));
  // The unit's sight: the cells around discovered, then its disc counted.
  if (o != kMonsters && o != kNoOwner) {
    OV_ASSIGN(const u8 sight, m.get(r, unit::kSightRadius));
    OV_ASSIGN(const u8 bonus, m.get(r, unit::kSightBonus));
    const u32 radius = u32{sight} + bonus;
    if (radius > kSightLimit) return unported("SetSortEngin vision sum outside validated domain", site::kPlaceSight);
    OV_TRY(sight::area(m, cell, radius + 2, o, sight::kDiscover));
    OV_TRY(sight::area(m, cell, radius, o, sight::kAddSight));
  }
  OV_ASSIGN(const u32 mark, sight::minimap(m, o, cell, 4));
  // The second word starts as the address of the local player's sight map. If the low five bits of
  // the byte at `cell` are zero, the low byte of that word is replaced by a colour: 0x5000 with
  // colour 30 becomes 0x501E. The caller must not use the word as an address after that.
  OV_ASSIGN(u32 map, m.u32(memory_map::kLightMaps + 4u * local));
  OV_ASSIGN(const u8 seen, m.u8(map + cell));
  if ((seen & 0x1F) == 0) {
    u8 colour = 30;
    if (o != kNoOwner) {
      OV_ASSIGN(colour, m.u8(memory_map::kFirstPlayerColours + o));
    }
    map = (map & 0xFFFFFF00u) | colour;
  }
  return Words{mark, map};
}

// Clears the order fields and the claim; while the claim is set, init refuses the structure. The
// exit cell in kOrderParameter is lost here, so a caller that needs it must read it first. A
// second run leaves the same values, as when sortie abandons a structure of type 1, 2 or 5 and
// then resets it.
Status reset(MemoriaJogo& m, u32 rec) {
  OV_TRY(m.put(rec, structure::kDeliveries, kNone));
  OV_TRY(m.put(rec, structure::kOrderType, kNoUnitType));
  OV_TRY(m.put(rec, structure::kOrderParameter, 0));
  OV_TRY(m.put(rec, structure::kOrderPhase, 0));
  OV_TRY(m.put(rec, structure::kOrderUnit, kNone));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  // Type 20 keeps its flight offsets, here as in init.
  if (type != 20) {
    OV_TRY(m.put(rec, structure::kFlightDx, 0));
    OV_TRY(m.put(rec, structure::kFlightDy, 0));
  }
  OV_TRY(m.put(rec, structure::kClaim, 0));
  OV_TRY(m.put(rec, structure::kOrderProgress, 0));
  OV_ASSIGN(const u8 status, m.get(rec, structure::kStatus));
  // This also undoes the kTakingIn status set by init; a dismantled structure stays dismantled.
  if (status != kDismantled) OV_TRY(m.put(rec, structure::kStatus, kStanding));
  return {};
}

// Sight goes first, then the selection, then the owner field, since the first two need the old
// owner's number. The full form clears that player's selection whatever it is, the short form only
// when it points at `s`. sortie uses the short form, retire_colonist the full one.
Status abandon(MemoriaJogo& m, u16 s, bool full) {
  OV_ASSIGN(const u32 rec, structure_of(s, site::kAbandonRadius));
  OV_ASSIGN(const u8 t, m.get(rec, structure::kType));
  OV_ASSIGN(const u8 o, m.get(rec, structure::kOwner));
  const bool recruits = t == 1 || t == 2 || t == 5;
  if (!full && recruits) OV_TRY(reset(m, rec));
  // Its sight disc goes with its owner.
  if (t != 9 && t != 12) {
    if (t >= kStructureTypeCount) return unported("SortieTroupe radius", site::kAbandonRadius);
    OV_ASSIGN(const u32 c, core_routines::building_cell(m, s));
    OV_TRY(sight::area(m, static_cast<u16>(c), kStructureSight[t], o, sight::kRemoveSight));
  }
  if (o >= kPlayers) return unported("SortieTroupe owner above 3", site::kAbandonRadius);
  const u32 selected = memory_map::kSelectedStructures + 2u * o;
  if (full) {
    OV_TRY(ownership::init_neutral(m, Registers{.eax = s, .ecx = o}));
    // In the full form the order is ended after the ownership routine has run; in the short form
    // that happened above, before the sight was removed.
    if (recruits) OV_TRY(reset(m, rec));
    OV_TRY(m.set_u16(selected, kNone));
  } else {
    OV_ASSIGN(const u16 now, m.u16(selected));
    if (now == s) OV_TRY(m.set_u16(selected, kNone));
  }
  OV_TRY(m.put(rec, structure::kOwner, kNoOwner));
  return discovery::structure_minimap(m, s, true);
}

// Tests the price, then the kind of structure, then its claim, and answers false at the first that
// does not pass. The stock is debited only after all three, so a false answer costs nothing. A
// player or type out of range is a failure, not a false.
Result<bool> init(MemoriaJogo& m, u8 type, u8 p) {
  if (p >= kPlayers) return unported("InitRecruteTroupe player above 3", site::kEntry);
  OV_ASSIGN(const u16 s, m.u16(memory_map::kSelectedStructures + 2u * p));
  OV_ASSIGN(const u16 c0, type_word(m, type, unit_type::kCosts.offset, site::kEntry));
  OV_ASSIGN(const u16 c1, type_word(m, type, unit_type::kCosts.offset + 2, site::kEntry));
  OV_ASSIGN(const u16 c2, type_word(m, type, unit_type::kCosts.offset + 4, site::kEntry));
  // The three cost words belong to slots 1, 0 and 2, so the second and third change places in this
  // call. Costs of 50, 20 and 10 need 50 in slot 1, 20 in slot 0 and 10 in slot 2, and the debits
  // below follow the same pairing.
  OV_ASSIGN(const bool paid, affordable(m, p, c0, c2, c1));
  if (!paid) return false;
  // Only a selected structure that recruits and is free recruits.
  OV_ASSIGN(const u32 rec, structure_of(s, site::kEntry));
  OV_ASSIGN(const u8 y, m.get(rec, structure::kType));
  const bool recruits = y == 1 || y == 2 || y == 5 || y == 13 || y == 15 || y == 16 || y == 18 || y == 20;
  if (!recruits) return false;
  OV_ASSIGN(const u8 claim, m.get(rec, structure::kClaim));
  if (claim != 0) return false;
  OV_TRY(eating::debit(m, 1, c0, p));
  OV_TRY(eating::debit(m, 2, c2, p));
  OV_TRY(eating::debit(m, 0, c1, p));
  // The claim keeps a second order out until reset clears it. kOrderType is what sortie later
  // reads to know what the colonist becomes.
  OV_TRY(m.put(rec, structure::kClaim, 1));
  OV_TRY(m.put(rec, structure::kRepairFlag, 0));
  OV_TRY(m.put(rec, structure::kStatus, kTakingIn));
  OV_TRY(m.put(rec, structure::kOrderProgress, 1));
  OV_TRY(m.put(rec, structure::kOrderType, type));
  OV_TRY(m.put(rec, structure::kOrderPhase, 0));
  if (y != 20) {
    OV_TRY(m.put(rec, structure::kFlightDx, 0));
    OV_TRY(m.put(rec, structure::kFlightDy, 0));
  }
  // The exit found now stays in the order, and sortie sends the recruit there unless
  // retire_colonist has stored a newer one in between.
  OV_ASSIGN(const u16 e, structure_exits::exit_cell(m, s));
  OV_TRY(m.put(rec, structure::kOrderParameter, e));
  return true;
}

// Divides the progress by the length of the work. A recruit time of 40 is complete at 4000, so
// progress 1000 gives 25 and 4000 gives 100, the point from which sortie acts. The length depends
// on the structure: a recruit time, a spell's learning time, or the full hit points of the unit at
// the door.
Result<u32> status(const MemoriaJogo& m, u16 s, u32 k) {
  if (s == kNone) return 0u;
  OV_ASSIGN(const u32 rec, structure_of(s, site::kStatus));
  OV_ASSIGN(const u8 t, m.get(rec, structure::kType));
  OV_ASSIGN(const u8 repairing, m.get(rec, structure::kRepairFlag));
  u16 d = 0;
  // Type 18 does two jobs: without the repair flag it recruits, and with it the mending case below
  // applies, where `k` is not used.
  if (t == 1 || t == 2 || t == 5 || t == 13 || t == 15 || t == 16 || t == 20 || (t == 18 && repairing == 0)) {
    // `k` is checked at its full width before it is narrowed to a byte; 256 would otherwise pass
    // as type 0.
    if (k >= kUnitTypeCount) return unported("CalculStatusRecrute unit type above 25", site::kStatus);
    OV_ASSIGN(d, type_word(m, static_cast<u8>(k), unit_type::kRecruitTime.offset, site::kStatus));
  } else if (t == 6) {
    if (k >= kSpells) return unported("CalculStatusRecrute spell above 4", site::kStatus);
    OV_ASSIGN(d, m.u16(memory_map::kSpellTypes + spell_type::kSize * k + kSpellLearningTime));
  } else if (t == 14 || t == 18) {
    OV_ASSIGN(const u16 at_door, m.get(rec, structure::kAtDoor));
    OV_ASSIGN(const u32 r, unit_of(m, at_door, site::kStatus));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    OV_ASSIGN(d, type_word(m, type, unit_type::kFullHitPoints.offset, site::kStatus));
  } else {
    return 0u;
  }
  // A length of 0 is refused before it can become the divisor.
  if (d == 0) return unported("CalculStatusRecrute division", site::kStatus);
  OV_ASSIGN(const u32 progress, m.get(rec, structure::kOrderProgress));
  return progress / d;
}

// Called before the time is up, it succeeds and changes nothing. After that the order of steps
// matters: the new type comes first, because full hit points and the experience entry are looked
// up by type, and placement comes after experience, because it reads the sight bonus.
Status sortie(MemoriaJogo& m, u16 s, u8 direction) {
  OV_ASSIGN(const u32 rec, structure_of(s, site::kSortie));
  OV_ASSIGN(const u8 t, m.get(rec, structure::kOrderType));
  OV_ASSIGN(const u16 time, type_word(m, t, unit_type::kRecruitTime.offset, site::kSortie));
  OV_ASSIGN(const u32 progress, m.get(rec, structure::kOrderProgress));
  if (progress < 100u * time) return {};
  // A colonist leaves the structure; one must be there.
  const u32 bag_at = rec + structure::kBag.offset;
  OV_ASSIGN(const u16 n, bags::retire(m, bag_at, kColonist, kBagUnit));
  if (n == kNone) return unported("SortieTroupe without a colonist", site::kSortie);
  OV_ASSIGN(const u32 r, unit_of(m, n, site::kSortie));
  OV_ASSIGN(const u8 o, m.get(rec, structure::kOwner));
  // What it carries stays in the structure's stock.
  OV_TRY(unload_recruit(m, r + unit::kBag.offset, 2, o, s));
  OV_TRY(unload_recruit(m, r + unit::kBag.offset, 1, o, s));
  // It takes the recruit's type at the structure's exit.
  OV_ASSIGN(const u32 c, structure_exits::position(m, Registers{.eax = s, .edx = direction, .esi = n, .edi = rec}));
  OV_TRY(spawn::set_type(m, n, c & 0xFFFFu, direction, t));
  // heal cuts the sum at the new type's full hit points, so a type with 1000 or fewer comes out in
  // full health.
  OV_TRY(heal(m, n, 1000));
  OV_TRY(reset_fatigue(m, n));
  OV_TRY(experience(m, n));
  OV_TRY(place(m, n, static_cast<u16>(c)));
  // Read before abandon and reset below, which can set this field to 0.
  OV_ASSIGN(const u16 exit, m.get(rec, structure::kOrderParameter));
  OV_TRY(spawn::order(m, n, exit));
  OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
  if (o == local) OV_TRY(unit_voices::ask(m, n, kRecruitVoice, 0));
  // A structure left without colonists (and, for barracks, without troops) goes back to nobody.
  OV_ASSIGN(const u8 y, m.get(rec, structure::kType));
  bool kept = false;
  // For types 21 and 2 a remaining troop is enough to keep the structure, and colonists are then
  // not counted. The recruit has already left the bag, so a structure whose only colonist it was
  // counts 0.
  if (y == 21 || y == 2) {
    OV_ASSIGN(kept, holds_troop(m, bag_at));
  }
  if (!kept) {
    OV_ASSIGN(const u16 left, colonists(m, bag_at));
    if (left == 0) OV_TRY(abandon(m, s, false));
  }
  // Needed after abandon as well, whose short form resets only types 1, 2 and 5; a structure that
  // is kept must also be freed for its next order.
  OV_TRY(reset(m, rec));
  OV_TRY(ai_messages::unit_message(m, n, kRecruitedMessage, 0));
  const u32 city_words[3] = {s, kUnitSlotMessage, 0};
  OV_TRY(ai_messages::city_message(m, city_words));
  return {};
}

// The type picks the way out: 8 and 21 try as many removals as the bag's count, 19 goes through
// empty_hospital, and the rest let one colonist out. A structure then left without colonists is
// abandoned in full, but type 21, and type 2 while it holds a troop, return before that test. Type
// 12 lets nobody out.
Result<u16> retire_colonist(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s, site::kEntry));
  OV_ASSIGN(const u8 t, m.get(rec, structure::kType));
  if (t == 12) return kNone;
  const u32 bag_at = rec + structure::kBag.offset;
  // The last colonist stays while the structure works or its door moves.
  OV_ASSIGN(const u16 held, colonists(m, bag_at));
  // The guard applies to exactly one colonist; with two or more, running work holds nobody back.
  if (held == 1 && (t == 5 || t == 8 || t == 14)) {
    OV_ASSIGN(const u8 status, m.get(rec, structure::kStatus));
    OV_ASSIGN(const u8 frame, m.get(rec, structure::kDoorFrame));
    OV_ASSIGN(const u8 moving, m.get(rec, structure::kDoorDirection));
    if (status == kTakingIn || frame != 0 || moving != 0) {
      // For type 14 the refusal also raises the owner's kCannotPay byte, so the owner is
      // range-checked before it indexes those bytes.
      if (t == 14) {
        OV_ASSIGN(const u8 o, m.get(rec, structure::kOwner));
        if (o >= kPlayers) return unported("BatimentRetireColon owner above 3", site::kEntry);
        OV_TRY(m.set_u8(memory_map::kCannotPay + o, 1));
      }
      return kNone;
    }
  }
  u16 last = kNone;
  u16 at = 0;
  if (t == 8) {
    // A hangar lets every unit out, each beside it.
    OV_ASSIGN(const u16 count, m.get(bag_at, bag::kCount));
    for (u32 i = 0; i < count && i < bag::kEntries; ++i) {
      OV_ASSIGN(const u16 v, cargo::remove_index(m, bag_at, 0));
      if (v == kNone) continue;
      OV_ASSIGN(const u16 c, structure_exits::exit_search(m, s, v, false));
      OV_TRY(place(m, v, c));
      OV_TRY(ai_messages::unit_message(m, v, kReleasedMessage, 0));
      last = v;
    }
  } else if (t == kHospital) {
    OV_ASSIGN(last, empty_hospital(m, s, rec));
  } else if (t == 21) {
    // Units that find no exit cell go back in.
    OV_ASSIGN(const u16 count, m.get(bag_at, bag::kCount));
    // The count is fixed before the loop, so units put back by bags::take do not lengthen it, and
    // it ends even when none finds an exit.
    for (u32 i = 0; i < count && i < bag::kEntries; ++i) {
      OV_ASSIGN(const u16 v, cargo::remove_index(m, bag_at, 0));
      if (v == kNone) continue;
      OV_ASSIGN(const u16 c, structure_exits::exit_search(m, s, v, true));
      if (c != kNone) {
        OV_TRY(place(m, v, c));
        last = v;
      } else {
        OV_TRY(bags::take(m, bag_at, v, kBagUnit));
      }
    }
    // Troops alone decide whether type 21 is kept; its colonists are not counted.
    OV_ASSIGN(const bool troop, holds_troop(m, bag_at));
    if (!troop) OV_TRY(abandon(m, s, true));
    return last;
  } else {
    // Type 5 leaves the order parameter alone, so its colonist is sent to the exit already stored
    // there; the other types store a fresh one first.
    if (t == 5) {
      OV_ASSIGN(at, structure_exits::store_exit_cell(m, s));
    } else {
      OV_ASSIGN(const u16 e, structure_exits::exit_cell(m, s));
      OV_TRY(m.put(rec, structure::kOrderParameter, e));
      OV_ASSIGN(const u32 p, structure_exits::position(m, Registers{.eax = s}));
      at = static_cast<u16>(p);
    }
    OV_ASSIGN(last, release_colonist(m, rec, at));
    if (t == 2) {
      OV_ASSIGN(const bool troop, holds_troop(m, bag_at));
      if (troop) return last;
    }
  }
  OV_ASSIGN(const u16 left, colonists(m, bag_at));
  if (left == 0) OV_TRY(abandon(m, s, true));
  return last;
}

// The routines by name take the unit in eax and raise esp by 4.

Result<Registers> heal_registers(MemoriaJogo& m, const Registers& regs) {
  // Works on a copy, so the caller's registers stay as they were even on failure. Here and in the
  // wrappers below the unit number is the low 16 bits of eax; the amount uses all of ecx.
  Registers r = regs;
  OV_ASSIGN(const Words w, heal(m, static_cast<u16>(r.eax), r.ecx));
  r.eax = w.first;
  r.ecx = w.second;
  r.esp += 4;
  return r;
}

// Only the low word of ecx and the low bytes of edx and ebx count. Type and owner are checked
// before the spawn routine is called, so a refused call changes nothing.
Result<Registers> set_type_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u16 u = static_cast<u16>(r.eax);
  OV_ASSIGN(const u32 record, unit_of(m, u, site::kSetType));
  OV_ASSIGN(const u8 o, m.get(record, unit::kOwner));
  const u8 type = static_cast<u8>(r.ebx);
  if (type >= kUnitTypeCount || (o > kMonsters && o != kNoOwner)) {
    return unported("EnginSetType recruitment domain", site::kSetType);
  }
  OV_ASSIGN(const u32 eax, spawn::set_type(m, u, r.ecx & 0xFFFFu, r.edx & 0xFFu, type));
  r.eax = eax;
  r.edx = 29;
  r.ebx = record + unit::kBag.offset;
  r.ecx = 30;
  r.esp += 4;
  return r;
}

Result<Registers> place_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(const Words w, place(m, static_cast<u16>(r.eax), static_cast<u16>(r.ecx)));
  r.eax = w.first;
  r.ecx = w.second;
  r.esp += 4;
  return r;
}

Result<Registers> reset_fatigue_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(r.eax, reset_fatigue(m, static_cast<u16>(r.eax)));
  r.esp += 4;
  return r;
}

Result<Registers> experience_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(r.eax, experience(m, static_cast<u16>(r.eax)));
  r.esp += 4;
  return r;
}

namespace {

// Each row takes and returns a whole register record, so `entry` can call it without knowing its
// arguments. A row added here is reachable through both `entry` and register_routines.
constexpr frame::RegisterRow kRows[] = {
    {"EnginAddVie", heal_registers},
    {"EnginSetType", set_type_registers},
    {"SetSortEngin", place_registers},
    {"EnginResetFatigue", reset_fatigue_registers},
    {"EnginSetExperimente", experience_registers},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

Result<Registers> entry(MemoriaJogo& m, std::string_view name, const Registers& regs) {
  const frame::RegisterRow* row = frame::find_row(kRows, name);
  if (row == nullptr) return unported(kUnknownText, site::kEntry);
  return row->routine(m, regs);
}

}  // namespace ov_core::recruitment
