/*
 * Carries out spells 1 and 2 on the unit records held in game memory. `cast` picks the spell from
 * ecx: `mark` just puts an effect on the target, while `duplicate` chains `find_place`, `create`
 * and `place`, adding a crew through `lodge_unit` for crewed vehicles. The order matters, because
 * `create` resets the effects and hit points of the slot it fills, so the copy's mark and hit
 * points have to be written after it. Mana is debited only once the spell has had its effect,
 * which leaves a duplication without a free cell or slot unpaid.
 */
#include "spells/spell_duplication.hpp"
#include "combat/projectiles.hpp"

#include <array>

#include "economy/economy_routines.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/sight.hpp"
#include "services/unit_voices.hpp"
#include "spells/spell_effects.hpp"
#include "spells/spell_record.hpp"
#include "spells/spell_unit.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "structures/footprints.hpp"
#include "units/spawn.hpp"

namespace ov_core::spell_duplication {

namespace {

namespace su = spell_unit;
// The spell numbers also serve as effect numbers: `mark` and `mark_duplicate` pass them to
// `set_effect`, which uses them as bit number and timer index.
constexpr u8 kMark = 1;       // spell 1
constexpr u8 kDuplicate = 2;  // spell 2
constexpr u32 kMarkPhrase = 31;
constexpr u32 kDuplicatePhrase = 32;
constexpr u32 kCarrierPhrase = 39;  // a carrier of nobody's joins the local player
constexpr u8 kMarkRecord = 31;      // visual records of spells 1 and 2
constexpr u8 kDuplicateRecord = 32;
constexpr u8 kCaster = 4;
constexpr u8 kCapacityBonus = 1;  // bonus kinds
constexpr u8 kChargeBonus = 12;
// The search widens ring by ring up to this distance, so a copy lands at most five cells from its
// original on either axis.
constexpr u32 kRings = 5;

// Footprint offsets of the large and the single footprint.
constexpr std::array<u16, 4> kLargeFootprint = {0x0000, 0x0001, 0x0101, 0x0100};
constexpr std::array<u16, 1> kSingleFootprint = {0x0000};

// Vehicles that carry a crew: types 11, 12 and 15.
constexpr bool crewed(u8 type) { return type <= 15 && ((0x9800u >> type) & 1u) != 0; }
// The unit types a type-12 or type-15 vehicle may stand on.
constexpr bool trampled(u8 type) {
  // Types 3, 11 to 17, 20, 21 and those from 23 up therefore block even these vehicles.
  return type <= 2 || (type >= 4 && type <= 10) || type == 18 || type == 19 || type == 22;
}

Result<u32> record(const MemoriaJogo& memory, u16 unit) { return memory_map::unit_record(memory, unit); }

// Whether footprint cell `g` lets `unit` (of `type` and `owner`) stand there.
Result<bool> cell_passes(MemoriaJogo& memory, u16 unit, u8 type, u8 owner, u16 g) {
  // The unit's own cells are accepted before the collision map is read; otherwise a large unit
  // would block places that overlap the one it holds.
  OV_ASSIGN(const bool own, footprints::occupies_mode(memory, unit, g, 1));
  if (own) return true;
  OV_ASSIGN(const u32 collision, memory.u32(memory_map::kCollisionMap));
  // Bit 0 alone decides whether the cell is blocked; the other bits play no part here.
  OV_ASSIGN(const u8 bits, memory.u8(collision + g));
  if ((bits & 1u) == 0) return true;
  if (type != 12 && type != 15) return false;
  OV_ASSIGN(const u16 m, unit_movement::occupant(memory, g));
  // A blocked cell without an occupant holds no unit to run over, so it is refused, and 0xFFFF is
  // kept from being used as a unit index below.
  if (m == su::kNone) return false;
  OV_ASSIGN(const u32 r, record(memory, m));
  OV_ASSIGN(const u8 other_owner, memory.get(r, unit::kOwner));
  OV_ASSIGN(const u8 other_type, memory.get(r, unit::kType));
  return other_owner != owner && trampled(other_type);
}

// The sight of a unit put on the map or joining a player: discovered around it,
// then one sight count.
Status add_sight(MemoriaJogo& memory, u32 r, u8 owner, u16 cell) {
  // These two owners keep no sight, so nothing is counted for them. A vehicle fresh from `create`
  // takes this exit and gets its sight later, in `lodge_unit`.
  if (owner == su::kMonsters || owner == su::kNoOwner) return {};
  OV_ASSIGN(const u8 sight, memory.get(r, unit::kSightRadius));
  OV_ASSIGN(const u8 bonus, memory.get(r, unit::kSightBonus));
  const u32 radius = u32{sight} + bonus;
  // The pass with last argument 0 reaches two cells further than the counting pass with 1: sight 5
  // with bonus 1 gives radius 8 here and 6 below.
  OV_TRY(sight::area(memory, cell, radius + 2, owner, 0));
  return sight::area(memory, cell, radius, owner, 1);
}

// Speaks, sets effect 1 on the target, shows the visual and then charges the caster. The target's
// type is not tested here; `spell_orders` filters targets before it sends the order.
Result<state::Registers> mark(MemoriaJogo& memory, const state::Registers& regs, u16 caster, u16 target) {
  OV_TRY(speech(memory, caster, kMarkPhrase));
  state::Registers effect_regs;
  effect_regs.eax = target;
  effect_regs.ecx = kMark;
  OV_TRY(spell_effects::set_effect(memory, effect_regs));
  OV_ASSIGN(const u32 t, record(memory, target));
  // The visual uses the next cell, not the current one, so it appears where a moving target is
  // heading. Source and target are the same cell.
  OV_ASSIGN(const u16 home, memory.get(t, unit::kNextCell));
  OV_TRY(visual_record(memory, kMarkRecord, home, home));
  OV_TRY(spell_effects::debit_mana(memory, caster, kMark));
  // The answer starts from the received registers, not from what `set_effect` returned; only esp
  // moves.
  state::Registers r = regs;
  r.esp = regs.esp + 4;
  return r;
}

// Builds the copy from the target's type, owner, next cell and hit points. The result is the same
// registers whether or not a copy was made, so the caller cannot tell the cases apart from them.
Result<state::Registers> duplicate(MemoriaJogo& memory, const state::Registers& regs, u16 caster, u16 target) {
  state::Registers r = regs;
  r.esp = regs.esp + 4;
  OV_ASSIGN(const u32 t, record(memory, target));
  OV_ASSIGN(const u8 owner, memory.get(t, unit::kOwner));
  OV_ASSIGN(const u16 home, memory.get(t, unit::kNextCell));
  OV_ASSIGN(const u8 type, memory.get(t, unit::kType));
  // The target stands in for its future copy in the fitting test, since both share type and owner.
  // The phrase comes after the search but before its result is looked at, so the caster speaks
  // even when there is no room.
  OV_ASSIGN(const u16 place_cell, find_place(memory, home, target));
  OV_TRY(speech(memory, caster, kDuplicatePhrase));
  // Without a place nothing is made and nothing is paid.
  if (place_cell == su::kNone) return r;
  OV_ASSIGN(const u16 copy, create(memory, place_cell, type, owner));
  // Every unit slot taken: the spell stops here, unpaid, instead of working on
  // a unit that does not exist.
  if (copy == su::kNone) return r;
  // This has to follow `create`, which leaves the cell in the record. A crewed vehicle still
  // belongs to nobody at this point, so it gains collision marks but no sight yet.
  OV_TRY(place(memory, copy));
  // The original's current hit points are kept for both the copy and its crew, replacing the 100
  // that `create` gives.
  OV_ASSIGN(const u16 hit_points, memory.get(t, unit::kHitPoints));
  if (crewed(type)) {
    // The crew takes the original's owner and is never passed to `place`: it goes straight into
    // the vehicle's bag and so leaves no collision marks.
    OV_ASSIGN(const u16 crew, create(memory, place_cell, to_u8(UnitType::Colonist), owner));
    // A crew that finds no slot stays unmade; the vehicle is made without it.
    if (crew != su::kNone) {
      OV_TRY(mark_duplicate(memory, crew));
      // This also hands the ownerless vehicle to the crew's player, with that player's sight and
      // capacity bonus.
      OV_TRY(lodge_unit(memory, copy, crew));
      OV_ASSIGN(const u32 c, record(memory, crew));
      OV_TRY(memory.put(c, unit::kHitPoints, hit_points));
      OV_ASSIGN(const u8 state, memory.get(c, unit::kState));
      if (state != 0 && state != to_u8(UnitState::Dying)) {
        OV_TRY(memory.put(c, unit::kState, to_u8(UnitState::OffMap)));
        OV_TRY(spawn::release(memory, crew));
      }
    }
  }
  // Set after `create`, which clears the effect flags. The crew got the same mark above, so
  // vehicle and crew both run the effect's timer.
  OV_TRY(mark_duplicate(memory, copy));
  OV_TRY(visual_record(memory, kDuplicateRecord, place_cell, place_cell));
  // Reached only when the copy exists; both early returns above skip the cost.
  OV_TRY(spell_effects::debit_mana(memory, caster, kDuplicate));
  OV_ASSIGN(const u32 n, record(memory, copy));
  OV_TRY(memory.put(n, unit::kHitPoints, hit_points));
  return r;
}

}  // namespace

// Unit indices are the low 16 bits of eax and edx, and the spell is the low byte of ecx; higher
// bits are ignored.
Result<state::Registers> cast(MemoriaJogo& memory, const state::Registers& regs) {
  const u16 caster = static_cast<u16>(regs.eax);
  const u16 target = static_cast<u16>(regs.edx);
  switch (regs.ecx & 0xFFu) {
    case kMark:
      return mark(memory, regs, caster, target);
    case kDuplicate:
      return duplicate(memory, regs, caster, target);
    default:
      return unported("SortilegeEffet remaining spell domain", spell_effects::kSpellRoutine);
  }
}

// Walks the rings outwards and returns the first cell that fits, so nearer rings win and, within a
// ring, the order of the candidates decides. `unit` supplies the type and owner for the test; it
// is not moved.
Result<u16> find_place(MemoriaJogo& memory, u16 centre, u16 unit) {
  // A cell packs x in the low byte and y in the high byte. Centre 0x0A14 is x 20, y 10, and the
  // first candidate is (19, 9), cell 0x0913.
  const i32 x = centre & 0xFF;
  const i32 y = centre >> 8;
  const auto on_map = [](i32 v) { return v >= 0 && v < 256; };
  for (i32 ring = 1; ring <= static_cast<i32>(kRings); ++ring) {
    for (i32 n = -ring; n <= ring; ++n) {
      // West column, east column, north row, south row.
      const std::array<std::pair<i32, i32>, 4> candidates = {std::pair{x - ring, y + n}, std::pair{x + ring, y + n},
                                                             std::pair{x + n, y - ring}, std::pair{x + n, y + ring}};
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        const auto [cx, cy] = candidates[k];
        // At n = -ring and n = ring the row candidates are the same corner cells the columns have
        // just tried.
        if (k >= 2 && (n == -ring || n == ring)) continue;  // the corners belong to the columns
        // Without this test a coordinate of -1 or 256 would spill into the neighbouring row when
        // the cell number is packed.
        if (!on_map(cx) || !on_map(cy)) continue;
        const u16 f = static_cast<u16>(cx + 256 * cy);
        OV_ASSIGN(const u32 r, record(memory, unit));
        OV_ASSIGN(const u8 type, memory.get(r, unit::kType));
        // A type past the type table has no footprint to test, so the first candidate on the map
        // is taken as it is.
        if (type >= unit_type::kTypes) return f;
        OV_ASSIGN(const u8 owner, memory.get(r, unit::kOwner));
        const bool large = is_large(type);
        // A large footprint reaches one cell west and one north of its anchor, so an anchor in
        // column 0 or row 0 would run off the map.
        if (large && (cx == 0 || cy == 0)) continue;
        bool fits = true;
        // A lambda lets a failed memory read come back as a Status, while the answer itself
        // gathers in `fits`, which stays false once one cell has refused.
        const auto test = [&](u16 offset) -> Status {
          OV_ASSIGN(const bool passes, cell_passes(memory, unit, type, owner, static_cast<u16>(f - offset)));
          fits = fits && passes;
          return {};
        };
        if (large) {
          // Offsets are subtracted from the anchor: 0x0505 tests 0x0505, 0x0504, 0x0404 and
          // 0x0405.
          for (const u16 offset : kLargeFootprint) OV_TRY(test(offset));
        } else {
          for (const u16 offset : kSingleFootprint) OV_TRY(test(offset));
        }
        if (fits) return f;
      }
    }
  }
  return su::kNone;
}

// Rewrites a free slot field by field, because the previous unit's values may still be there.
// Several fields are written twice, and the later value is the one that stands.
Result<u16> create(MemoriaJogo& memory, u16 cell, u8 type, u8 owner) {
  // The first empty slot.
  u16 n = su::kNone;
  // State 0 is what marks a slot as free; the lowest such slot is used.
  for (u32 slot = 0; slot < memory_map::kUnitSlots; ++slot) {
    OV_ASSIGN(const u32 r, memory_map::unit_record(memory, slot));
    OV_ASSIGN(const u8 state, memory.get(r, unit::kState));
    if (state == 0) {
      n = static_cast<u16>(slot);
      break;
    }
  }
  // Returns before any write, so a full table leaves memory untouched.
  if (n == su::kNone) return su::kNone;
  OV_ASSIGN(const u32 r, record(memory, n));

  // Owner, cells and a cleared order.
  OV_TRY(memory.put(r, unit::kOwner, type >= 11 && type <= 15 ? su::kNoOwner : owner));
  // Current cell, next cell and destination all agree, so the new unit starts with no step under
  // way.
  OV_TRY(memory.put(r, unit::kCell, cell));
  OV_TRY(memory.put(r, unit::kNextCell, cell));
  OV_TRY(memory.put(r, unit::kDestination, cell));
  OV_TRY(spawn::release(memory, n));
  OV_TRY(memory.put(r, unit::kPathState, 0));
  OV_TRY(memory.put(r, unit::kWorkSite, 0xFFFF));
  for (const auto field : {unit::kAltitude, unit::kStepProgress, unit::kSwayFlag, unit::kTurretTurnCounter,
                           unit::kTurnCounter, unit::kOffsetX, unit::kOffsetY, unit::kByte182, unit::kByte170}) {
    OV_TRY(memory.put(r, field, 0));
  }
  OV_TRY(memory.put(r, unit::kByte156, 99));
  for (const auto field : {unit::kFrame, unit::kFrameTick, unit::kByte158}) OV_TRY(memory.put(r, field, 0));
  OV_TRY(memory.put(r, unit::kTarget, 0xFFFF));
  OV_TRY(memory.put(r, unit::kWord140, 0));
  OV_TRY(memory.put(r, unit::kByte142, 0));
  for (const auto field : {unit::kWantedDirection, unit::kDirection, unit::kTurretDirection})
    OV_TRY(memory.put(r, field, 1));
  OV_TRY(memory.put(r, unit::kType, type));
  for (const auto field : {unit::kPathState, unit::kTimer, unit::kSelectionGroup, unit::kSelected}) {
    OV_TRY(memory.put(r, field, 0));
  }
  // The slot was chosen for its state 0, so this branch runs only if `spawn::release` left another
  // state behind.
  OV_ASSIGN(const u8 state, memory.get(r, unit::kState));
  if (state != 0 && state != to_u8(UnitState::Dying)) {
    OV_TRY(memory.put(r, unit::kState, to_u8(UnitState::Idle)));
    OV_TRY(spawn::release(memory, n));
  }

  // Food, sight and range from the type.
  const u32 type_record = memory_map::unit_type_record(type);
  OV_TRY(memory.put(r, unit::kFood, 4));
  OV_TRY(memory.put(r, unit::kHungerCounter, 0));
  OV_ASSIGN(const u8 sight, memory.get(type_record, unit_type::kSightRadiusByte));
  OV_TRY(memory.put(r, unit::kSightRadius, sight));
  OV_TRY(memory.put(r, unit::kFoodRefill, 4));
  OV_TRY(memory.put(r, unit::kByte6, 4));
  OV_TRY(memory.put(r, unit::kEatingStructure, 0));
  OV_TRY(memory.put(r, unit::kRanged, 0));
  OV_ASSIGN(const u8 range, memory.get(type_record, unit_type::kRangeByte));
  OV_TRY(memory.put(r, unit::kRange, range));

  // Characteristics and carrying capacity.
  OV_TRY(spawn::characteristics(memory, n));
  const u32 base = spawn::capacity_base(type);
  // Read back from the record, since for types 11 to 15 the stored owner is nobody and not the
  // `owner` argument. `lodge_unit` works the capacity out again when such a carrier gains a
  // player.
  OV_ASSIGN(const u8 owner_now, memory.get(r, unit::kOwner));
  OV_ASSIGN(const u8 type_now, memory.get(r, unit::kType));
  OV_ASSIGN(const u32 bonus, economy::bonus(memory, owner_now, type_now, kCapacityBonus, 0));
  const u16 capacity = static_cast<u16>(base + bonus);
  // The bag is cleared up to its capacity: a capacity past its thirty entries
  // would clear bytes beyond the bag.
  if (capacity > su::kBagEntries)
    return unported("SortilegeEffet duplicate bag capacity", spell_effects::kSpellRoutine);

  // An empty bag of that capacity.
  OV_TRY(memory.put(unit::kBag.address(r), bag::kLoad, 0));
  OV_TRY(memory.put(unit::kBag.address(r), bag::kFirstShown, 0));
  OV_TRY(memory.put(unit::kBag.address(r), bag::kCapacity, 0));
  OV_TRY(memory.put(unit::kBag.address(r), bag::kCount, 0));
  // Values take two bytes each and codes one, so the two fills clear 60 and 30 bytes for thirty
  // entries.
  OV_TRY(memory_map::fill(memory, unit::kBag.address(r) + bag::kValues.offset, 2 * su::kBagEntries, 0));
  OV_TRY(memory_map::fill(memory, unit::kBag.address(r) + bag::kCodes.offset, su::kBagEntries, 0));
  OV_TRY(memory.put(unit::kBag.address(r), bag::kCapacity, capacity));

  // A fresh idle unit of 100 hit points, silent and in no group.
  OV_TRY(memory.put(r, unit::kEffects, 0));
  // Leaving state 0 is what takes the slot: from here a second `create`, such as the one for the
  // crew, finds a different one.
  OV_TRY(memory.put(r, unit::kState, to_u8(UnitState::Idle)));
  OV_TRY(memory.put(r, unit::kHitPoints, 100));
  OV_TRY(memory.put(r, unit::kPlaced, 0));
  OV_TRY(memory.put(r, unit::kHungerCounter, 0));
  OV_TRY(memory.put(r, unit::kTargetStructure, 0xFFFF));
  OV_TRY(memory.put(r, unit::kBuildType, 0xFF));
  OV_TRY(memory.put(r, unit::kSelectionGroup, 0xFF));
  OV_TRY(memory.put(r, unit::kSelected, 0));
  OV_TRY(memory.put(r, unit::kExperience, 0));
  // `cast_armor` compares this field with the same value in its voice test.
  OV_TRY(memory.put(r, unit::kSound, 0xFFFFFFFF));
  OV_TRY(memory.put(r, unit::kGroup, 0xFFFFFFFF));
  // Cleared after `spawn::characteristics`, so whatever that call may have left in the bonuses
  // does not survive.
  for (const u32 at :
       {unit::kSightBonus.offset, unit::kDefenceBonus.offset, unit::kAttackBonus.offset, unit::kHungerBonus.offset}) {
    OV_TRY(memory.set_u8(r + at, 0));
  }
  OV_TRY(memory.put(r, unit::kOrderFrame, 0));
  OV_TRY(memory.put(r, unit::kTurretDirection, 1));
  OV_ASSIGN(const u16 refill, memory.get(r, unit::kFoodRefill));
  OV_TRY(memory.put(r, unit::kFood, refill));

  // The bag's entries up to its capacity, read again at each step.
  for (u32 k = 0;; ++k) {
    OV_ASSIGN(const u16 cap, memory.get(unit::kBag.address(r), bag::kCapacity));
    if (k >= cap || k >= su::kBagEntries) break;
    OV_TRY(memory.put(unit::kBag.address(r), bag::kCodes, k, 0));
    OV_TRY(memory.put(unit::kBag.address(r), bag::kValues, k, 0));
  }

  OV_TRY(spawn::en_arret(memory, n));

  // A caster starts with its charge; types 14 and 16 with none.
  if (type_now == kCaster) {
    OV_ASSIGN(const u32 charge, economy::bonus(memory, owner_now, kCaster, kChargeBonus, 0));
    // The bonus is added to a base of 10 and kept as one byte: a bonus of 5 gives 15. `debit_mana`
    // draws on this same field.
    OV_TRY(memory.put(r, unit::kCharge, static_cast<u8>(charge + 10)));
  }
  if (type_now == 14 || type_now == 16) OV_TRY(memory.put(r, unit::kCharge, 0));
  return n;
}

// Needs the cell and owner that `create` stored. Collision marks go in first, so later calls to
// `find_place` see the cell as taken.
Status place(MemoriaJogo& memory, u16 unit) {
  OV_ASSIGN(const u32 r, record(memory, unit));
  OV_ASSIGN(const u16 cell, memory.get(r, unit::kCell));
  OV_TRY(core_routines::set_unit_collision(memory, unit, cell));
  OV_TRY(memory.put(r, unit::kPlaced, 1));
  OV_ASSIGN(const u8 owner, memory.get(r, unit::kOwner));
  OV_TRY(add_sight(memory, r, owner, cell));
  OV_TRY(spawn::minimap(memory, owner, cell, 4));
  return {};
}

// The refusals come before the first write, so an answer of 0 leaves both records as they were.
Result<u8> lodge_unit(MemoriaJogo& memory, u16 carrier, u16 passenger) {
  OV_ASSIGN(const u32 a, record(memory, carrier));
  OV_ASSIGN(const u32 b, record(memory, passenger));
  OV_ASSIGN(const u8 type, memory.get(a, unit::kType));
  if (!is_machine(type)) return u8{0};
  OV_ASSIGN(const u16 count, memory.get(unit::kBag.address(a), bag::kCount));
  OV_ASSIGN(const u16 capacity, memory.get(unit::kBag.address(a), bag::kCapacity));
  // A full bag refuses, and so does a bag at its thirty entries whatever its capacity says.
  if (count >= capacity || count >= su::kBagEntries) return u8{0};
  OV_ASSIGN(const u8 owner, memory.get(a, unit::kOwner));
  OV_ASSIGN(const u8 passenger_owner, memory.get(b, unit::kOwner));
  // An ownerless carrier passes this test whoever the passenger belongs to.
  if (owner != su::kNoOwner && owner != passenger_owner) return u8{0};
  if (owner == su::kNoOwner) {
    // The carrier joins the passenger's player, with its sight and its capacity.
    OV_TRY(memory.put(a, unit::kOwner, passenger_owner));
    OV_ASSIGN(const u16 cell, memory.get(a, unit::kCell));
    // Sight is counted from the carrier's own cell and with its own radius; the passenger's sight
    // plays no part.
    OV_TRY(add_sight(memory, a, passenger_owner, cell));
    OV_TRY(spawn::minimap(memory, passenger_owner, cell, 4));
    OV_ASSIGN(const u8 local, memory.u8(memory_map::kLocalPlayer));
    if (passenger_owner == local) OV_TRY(unit_voices::ask(memory, carrier, kCarrierPhrase, 0));
    const u32 base = spawn::capacity_base(type);
    OV_ASSIGN(const u32 bonus, economy::bonus(memory, passenger_owner, type, kCapacityBonus, 0));
    // The capacity bonus depends on the player, so it is recomputed for the new owner. The
    // fullness test above used the earlier capacity.
    OV_TRY(memory.put(unit::kBag.address(a), bag::kCapacity, static_cast<u16>(base + bonus)));
  }
  // The passenger is the bag's next entry.
  OV_ASSIGN(const u16 load, memory.get(unit::kBag.address(a), bag::kLoad));
  // A passenger adds 1 to the load. With two entries already in, it goes to index 2 with code 1
  // and its unit index as value, and the count becomes 3.
  OV_TRY(memory.put(unit::kBag.address(a), bag::kLoad, static_cast<u16>(load + 1)));
  OV_TRY(memory.put(unit::kBag.address(a), bag::kCodes, count, 1));
  OV_TRY(memory.put(unit::kBag.address(a), bag::kValues, count, passenger));
  OV_TRY(memory.put(unit::kBag.address(a), bag::kCount, static_cast<u16>(count + 1)));
  // Only the state changes here; the passenger's collision marks and sight are left alone.
  OV_TRY(memory.put(b, unit::kState, to_u8(UnitState::OffMap)));
  return u8{1};
}

// Builds the registers `set_effect` expects and drops the ones it returns, keeping only success or
// failure.
Status mark_duplicate(MemoriaJogo& memory, u16 unit) {
  state::Registers r;
  r.eax = unit;
  r.ecx = kDuplicate;
  OV_TRY(spell_effects::set_effect(memory, r));
  return {};
}

Status visual_record(MemoriaJogo& memory, u8 type, u16 origin, u16 target) {
  OV_ASSIGN(const auto free, spell_record::first_free(memory));
  // No free record counts as success, so the spell goes on and is paid for without its visual.
  if (!free) return {};
  projectiles::Launch s;
  s.kind = type;
  s.source = origin;
  s.target = target;
  return projectiles::write_start(memory, free->address, s);
}

Status speech(MemoriaJogo& memory, u16 caster, u32 phrase) {
  OV_ASSIGN(const u32 r, record(memory, caster));
  OV_ASSIGN(const u8 owner, memory.get(r, unit::kOwner));
  OV_ASSIGN(const u8 local, memory.u8(memory_map::kLocalPlayer));
  // Another player's caster stays silent, and that is not an error.
  if (owner != local) return {};
  return unit_voices::ask(memory, caster, phrase, 0);
}

}  // namespace ov_core::spell_duplication
