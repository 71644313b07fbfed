// Delivery of an accepted deal: the units each side owes are checked in (or,
// for a computer, made) in its hangars, both sides' stocks are checked, then
// the hangar contents are swapped, the resources paid, the partner's sympathy
// moved by the deal's balance and the trade ended. Also the hangar, bag and
// stock helpers that the market orders share.
#include <algorithm>

#include "ai/ai_setup.hpp"
#include "economy/economy_routines.hpp"
#include "economy/market.hpp"
#include "research/technology.hpp"
#include "services/core_routines.hpp"
#include "services/message_boxes.hpp"
#include "spells/spell_duplication.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/eating.hpp"
#include "units/spawn.hpp"

namespace ov_core::market {

namespace {

using economy::kPlayers;
using memory::MemoriaJogo;

constexpr u8 kMissingCode = 6;  // a missing-bag entry: the value is a unit kind
// Passed to the bag setup as its capacity; settle writes at most one entry per unit kind it finds
// lacking.
constexpr u16 kMissingCapacity = 6;
// Owner given to a newly made vehicle; it lies outside the player range 0 to 3, so it matches no
// player.
constexpr u32 kNobody = 200;
constexpr u8 kLodged = 14;  // the state of a unit made inside a hangar
constexpr u32 kDelivered = 603;
// Length of each transfer list, and so the most units one side can hand over in a settlement.
constexpr u32 kTransferWords = 8;

constexpr std::string_view kProposalOutside = "CalculCompteurProposition player outside the trade tables";

// Guards the per-player tables: an index past the last player would address bytes beyond them, so
// it becomes an error before any address is built from it.
Status proposal_player(u32 p) {
  if (p >= kPlayers) return unported(kProposalOutside, kCounterProposal);
  return {};
}

Result<u32> unit_record(const MemoriaJogo& mem, u16 unit) {
  if (unit >= memory_map::kUnitSlots) {
    return unported("CalculCompteurProposition unit outside the unit table", kCounterProposal);
  }
  return core_routines::unit(mem, unit);
}

Result<u8> unit_byte(const MemoriaJogo& mem, u16 unit, record::Field<u8> field) {
  OV_ASSIGN(const u32 record, unit_record(mem, unit));
  return mem.get(record, field);
}

Result<u8> owner_of_structure(const MemoriaJogo& mem, u16 s) {
  if (s >= memory_map::kStructureSlots) {
    return unported("CalculCompteurProposition hangar outside the structure table", kCounterProposal);
  }
  OV_ASSIGN(const u32 record, memory_map::structure_record(s));
  return mem.get(record, structure::kOwner);
}

// Only the partner read from the table is range-checked; p has to be checked by the caller, as
// settle does first.
Result<u32> partner_of(const MemoriaJogo& mem, u32 p) {
  OV_ASSIGN(const u8 q, mem.u8(memory_map::kContactPlayer + p));
  OV_TRY(proposal_player(q));
  return u32{q};
}

Result<u16> word(const MemoriaJogo& mem, u32 address) { return mem.u16(address); }

// "BatimentEnleveMatiere" for a human payer; a computer pays nothing.
Status debit_if_human(MemoriaJogo& mem, u32 p, u32 r, u16 amount) {
  OV_ASSIGN(const u8 type, player_type(mem, p));
  if (type != kHuman) return {};
  return eating::debit(mem, static_cast<u8>(r), amount, static_cast<u8>(p));
}

}  // namespace

Result<u32> hangar_bag(u16 h) {
  if (h >= memory_map::kStructureSlots) {
    return unported("CalculCompteurProposition hangar outside the structure table", kCounterProposal);
  }
  OV_ASSIGN(const u32 record, memory_map::structure_record(h));
  return structure::kBag.address(record);
}

// Empty slots are dropped and slot order is kept, so the front of the result is the player's first
// hangar in use. With slots empty, 12, empty, 7 the list is 12, 7.
Result<std::vector<u16>> hangar_list(const MemoriaJogo& mem, u32 p) {
  OV_TRY(proposal_player(p));
  std::vector<u16> out;
  for (u32 slot = 0; slot < economy::kHangarSlots; ++slot) {
    OV_ASSIGN(const u16 h, mem.u16(memory_map::kHangarLists + economy::kHangarListSize * p + 2 * slot));
    if (h != kNoIndex) out.push_back(h);
  }
  return out;
}

u32 missing_bag(u32 p) {
  return memory_map::kTechnologyBags + offer_bags::kSize * p + offer_bags::of(to_u8(StructureType::Hangar)).offset;
}

Result<u16> bag_take(MemoriaJogo& mem, u32 bag, u8 code, u16 value) {
  OV_ASSIGN(const u32 slot, technology::bag_take(mem, bag, code, value));
  return static_cast<u16>(slot);
}

// Counts units of kind k over all of p's hangars together and stops at the n-th. For n = 2, one
// match in each of two hangars is enough. Asking for 0 units answers false, so settle skips zero
// amounts before calling.
Result<bool> hangar_has(const MemoriaJogo& mem, u32 p, u32 k, u32 n) {
  if (n == 0) return false;
  OV_ASSIGN(const std::vector<u16> list, hangar_list(mem, p));
  u32 seen = 0;
  for (const u16 h : list) {
    OV_ASSIGN(const u32 bag, hangar_bag(h));
    OV_ASSIGN(const u16 count, mem.get(bag, bag::kCount));
    // The stored count is capped at the bag's size, so a larger count cannot lead the loop past
    // the last entry.
    for (u32 i = 0; i < std::min<u32>(count, bag::kEntries); ++i) {
      OV_ASSIGN(const u8 code, mem.get(bag, bag::kCodes, i));
      if (code != bag::code::kUnit) continue;
      OV_ASSIGN(const u16 unit, mem.get(bag, bag::kValues, i));
      OV_ASSIGN(const u8 type, unit_byte(mem, unit, unit::kType));
      if (type == k && ++seen == n) return true;
    }
  }
  return false;
}

// Makes one unit of kind k and enters it in hangar h's bag. Kinds 11 to 17 are vehicles and need a
// Colonist inside: both are created, but only the vehicle gets a bag entry.
Status create_for(MemoriaJogo& mem, u16 h, u32 k, u32 p) {
  OV_ASSIGN(const u32 bag, hangar_bag(h));
  OV_ASSIGN(const u32 cell, core_routines::building_cell(mem, h));
  // A unit table without a free slot makes nothing: no slot 0xFFFF is written.
  if (k >= 11 && k <= 17) {
    OV_ASSIGN(const u32 crew, spawn::create(mem, cell, 1, to_u8(UnitType::Colonist), p));
    if (crew == kNoIndex) return {};
    OV_ASSIGN(const u32 vehicle, spawn::create(mem, cell, 1, k, kNobody));
    if (vehicle == kNoIndex) return {};
    OV_TRY(spell_duplication::lodge_unit(mem, static_cast<u16>(vehicle), static_cast<u16>(crew)));
    OV_TRY(set_state(mem, static_cast<u16>(crew), kLodged));
    OV_TRY(set_state(mem, static_cast<u16>(vehicle), kLodged));
    OV_TRY(bag_take(mem, bag, bag::code::kUnit, static_cast<u16>(vehicle)));
    return {};
  }
  OV_ASSIGN(const u32 unit, spawn::create(mem, cell, 1, k, p));
  if (unit == kNoIndex) return {};
  OV_TRY(set_state(mem, static_cast<u16>(unit), kLodged));
  OV_TRY(bag_take(mem, bag, bag::code::kUnit, static_cast<u16>(unit)));
  return {};
}

// Empties p's hangars from index 1 on and hands each unit to `taken`, which returns false to end
// the whole walk. The first entry of each bag stays. A bag holding Colonist, X, Y spends one pass
// keeping the Colonist, then gives X and Y.
Status take_second_entries(MemoriaJogo& mem, u32 p, const std::function<Result<bool>(u16)>& taken) {
  OV_ASSIGN(const std::vector<u16> all, hangar_list(mem, p));
  bool kept = false;
  for (const u16 h : all) {
    OV_ASSIGN(const u32 bag, hangar_bag(h));
    // The number of passes is fixed before the bag shrinks; passes left over find fewer than two
    // entries and do nothing.
    OV_ASSIGN(const u16 passes, mem.get(bag, bag::kCount));
    for (u32 pass = 0; pass < passes; ++pass) {
      // Each pass looks at the bag's first entry.
      OV_ASSIGN(const u8 code, mem.get(bag, bag::kCodes, 0));
      // A bag whose first entry is not a unit gives up nothing, as every pass meets that same
      // entry.
      if (code != bag::code::kUnit) continue;
      OV_ASSIGN(const u16 first, mem.get(bag, bag::kValues, 0));
      OV_ASSIGN(const u8 first_type, unit_byte(mem, first, unit::kType));
      // `kept` is shared by all the hangars, so only the first leading Colonist uses up a pass; in
      // later bags the second entry leaves at once.
      if (first_type == to_u8(UnitType::Colonist) && !kept) {
        kept = true;
        continue;
      }
      // The second entry leaves, when the bag still has one.
      OV_ASSIGN(const u16 count, mem.get(bag, bag::kCount));
      if (count < 2) continue;
      OV_ASSIGN(const u16 unit, bag_retire_index(mem, bag, 1));
      OV_ASSIGN(const bool more, taken(unit));
      if (!more) return {};
    }
  }
  return {};
}

// Moves the units that leave p's hangars into the transfer list. Unused words are not touched, so
// the caller must fill the list with kNoIndex beforehand.
Status empty_hangar(MemoriaJogo& mem, u32 p, u32 list) {
  u32 i = 0;
  return take_second_entries(mem, p, [&](u16 unit) -> Result<bool> {
    OV_ASSIGN(const u32 record, unit_record(mem, unit));
    OV_ASSIGN(const u32 group, mem.get(record, unit::kGroup));
    // A unit that belongs to a group is taken out of it before it changes sides; 0xFFFFFFFF marks
    // a unit without one.
    if (group != 0xFFFFFFFFu) OV_TRY(ai_setup::remove(mem, group, unit));
    OV_TRY(mem.set_u16(list + 2 * i, unit));
    // After the eighth unit i becomes 8 and the walk stops, so the list is never overrun and
    // further units stay in their hangar.
    return ++i < kTransferWords;
  });
}

Status fill_hangar(MemoriaJogo& mem, u32 p, u32 list) {
  // Every listed unit goes to p's first hangar: a unit stands in one bag only.
  OV_ASSIGN(const std::vector<u16> all, hangar_list(mem, p));
  if (all.empty()) return {};
  const u16 h = all.front();
  OV_ASSIGN(const u32 bag, hangar_bag(h));
  // The new owner comes from the hangar's own record, so the units match the building that holds
  // them.
  OV_ASSIGN(const u8 owner, owner_of_structure(mem, h));
  for (u32 i = 0; i < kTransferWords; ++i) {
    OV_ASSIGN(const u16 w, mem.u16(list + 2 * i));
    if (w == kNoIndex) continue;
    if (w >= memory_map::kUnitSlots) {
      return unported("CalculCompteurProposition unit outside the unit table", kCounterProposal);
    }
    OV_TRY(spawn::set_player(mem, w, owner));
    OV_TRY(bag_take(mem, bag, bag::code::kUnit, w));
  }
  return {};
}

Result<bool> can_pay(const MemoriaJogo& mem, u32 amounts, u32 p) {
  OV_ASSIGN(const u16 r0, word(mem, amounts));
  OV_ASSIGN(const u16 r1, word(mem, amounts + 2));
  OV_ASSIGN(const u16 r2, word(mem, amounts + 4));
  // The argument order differs from the table's: the first word of the table is passed last.
  OV_ASSIGN(const u32 enough, economy::enough_resources(mem, p, r1, r2, r0));
  return enough != 0;
}

// Settles the deal written in a's tables: first a's offer goes to b, then a's demand comes from b.
// The receiver is credited whatever the payer is, so a computer offering 30 loses nothing while
// its partner gains 30.
Status empty_goods(MemoriaJogo& mem, u32 a, u32 b) {
  OV_TRY(proposal_player(a));
  OV_TRY(proposal_player(b));
  for (u32 r = 0; r < kResources; ++r) {
    OV_ASSIGN(const u16 given, word(mem, memory_map::kOfferResources + 2 * kResources * a + 2 * r));
    OV_TRY(debit_if_human(mem, a, r, given));
    OV_TRY(credit(mem, b, r, given));
  }
  for (u32 r = 0; r < kResources; ++r) {
    OV_ASSIGN(const u16 asked, word(mem, memory_map::kDemandResources + 2 * kResources * a + 2 * r));
    OV_TRY(debit_if_human(mem, b, r, asked));
    OV_TRY(credit(mem, a, r, asked));
  }
  return {};
}

// Adds x to two separate 16-bit counters of the same resource, each from its own old value.
// Players lie 32 bytes apart and resources 8. The sums keep 16 bits: 65530 + 10 is stored as 4.
Status credit(MemoriaJogo& mem, u32 p, u32 r, u16 x) {
  OV_TRY(proposal_player(p));
  const u32 amount = memory_map::kResourceStock + 32 * p + 8 * r;
  const u32 reserve = memory_map::kPlayerStock + 32 * p + 8 * r;
  OV_ASSIGN(const u16 have, mem.u16(amount));
  OV_TRY(mem.set_u16(amount, static_cast<u16>(have + x)));
  OV_ASSIGN(const u16 kept, mem.u16(reserve));
  return mem.set_u16(reserve, static_cast<u16>(kept + x));
}

// Changes a's sympathy towards b directly, without the event counting of economy::sympathy.
// Players above 3 are ignored without an error. The word is signed, and the result stays within
// the limits: 45 + 10 gives 50.
Status new_sympathy(MemoriaJogo& mem, u32 a, u32 b, i32 d) {
  if (a > 3 || b > 3) return {};
  OV_ASSIGN(const u32 records, mem.u32(memory_map::kPlayerRecordsCurrent));
  const u32 address = records + alliance::kSize * a + alliance::kSympathies.offset + 2 * b;
  OV_ASSIGN(const u16 raw, mem.u16(address));
  const i32 next = std::clamp(i32{static_cast<i16>(raw)} + d, economy::kSympathyMin, economy::kSympathyMax);
  return mem.set_u16(address, static_cast<u16>(static_cast<i16>(next)));
}

// Tries to complete a's deal. Until units and resources suffice it returns success without
// swapping or paying, but the missing bag, the units made and the lowered counts remain for a
// later call.
Status settle(MemoriaJogo& mem, u32 a) {
  OV_TRY(proposal_player(a));
  const u32 missing = missing_bag(a);
  OV_TRY(technology::bag_init(mem, missing, kMissingCapacity));
  OV_ASSIGN(const u8 opener_flag, mem.u8(memory_map::kOwnContact + a));
  OV_ASSIGN(const u32 partner, partner_of(mem, a));
  OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
  // The opener's deal stands in a's own tables; otherwise it is read from the partner's, where the
  // demand is what the local player owes and the offer is what the partner owes.
  const bool opener = opener_flag == 1 || partner == a;
  bool ready = true;
  // The loop runs through all kinds even after one is lacking, so that each shortage is recorded
  // and each owed kind gets its unit.
  for (u32 k = 0; k < kKinds; ++k) {
    bool lacking = false;
    // What the side being checked owes, and what the other side owes.
    const u32 owes_player = opener ? a : u32{local};
    const u32 owes_table =
        opener ? memory_map::kOfferTable + 2 * kKinds * a : memory_map::kDemandTable + 2 * kKinds * partner;
    const u32 other = partner;  // the side whose units are made when it is owed
    const u32 other_table =
        opener ? memory_map::kDemandTable + 2 * kKinds * a : memory_map::kOfferTable + 2 * kKinds * partner;
    OV_ASSIGN(const u16 x, mem.u16(owes_table + 2 * k));
    if (x != 0) {
      OV_ASSIGN(const bool has, hangar_has(mem, owes_player, k, x));
      if (!has) {
        // One entry per kind, not per unit: owing 3 and holding 1 still adds a single entry.
        OV_TRY(bag_take(mem, missing, kMissingCode, static_cast<u16>(k)));
        lacking = true;
      }
    }
    OV_ASSIGN(const u16 y, mem.u16(other_table + 2 * k));
    if (y != 0) {
      OV_ASSIGN(const u16 h, first_hangar(mem, other));
      if (h != kNoIndex) OV_TRY(create_for(mem, h, k, other));
      OV_ASSIGN(const bool has, hangar_has(mem, other, k, y));
      // The count drops by one on each call, in step with the one unit made. With 2 owed and none
      // held, the first call makes one, fails the check for 2 and stores 1; the next makes
      // another, passes the check for 1 and stores 0.
      OV_TRY(mem.set_u16(other_table + 2 * k, static_cast<u16>(y - 1)));
      lacking = lacking || !has;
    }
    ready = ready && !lacking;
  }
  // Both sides must be able to pay the resources of the opener's deal.
  const u32 o = opener_flag == 1 ? a : partner;
  OV_ASSIGN(const u32 u, opener_flag == 1 ? partner_of(mem, a) : partner_of(mem, o));
  OV_ASSIGN(const bool ok1, can_pay(mem, memory_map::kOfferResources + 2 * kResources * o, o));
  OV_ASSIGN(const bool ok2, can_pay(mem, memory_map::kDemandResources + 2 * kResources * o, u));
  if (!(ok1 && ok2 && ready)) return {};
  // The partner's sympathy follows the balance, read unsigned as the legacy code does.
  const u32 q = partner;
  OV_ASSIGN(const u16 balance, mem.u16(memory_map::kBalance));
  // Integer division: a balance of 23 adds 4, and 1 to 4 add nothing.
  if (balance != 0) OV_TRY(new_sympathy(mem, q, a, static_cast<i32>(balance / 5)));
  // The hangar contents change hands.
  const u32 list_a = memory_map::kTransferListA;
  const u32 list_b = memory_map::kTransferListB;
  // Both lists start out empty, since fill_hangar delivers every word other than kNoIndex and
  // would hand over leftovers of an earlier deal.
  for (u32 i = 0; i < kTransferWords; ++i) {
    OV_TRY(mem.set_u16(list_a + 2 * i, kNoIndex));
    OV_TRY(mem.set_u16(list_b + 2 * i, kNoIndex));
  }
  // Both sides are emptied before either is filled; otherwise units just delivered could be picked
  // up again and sent back.
  OV_TRY(empty_hangar(mem, a, list_a));
  OV_TRY(empty_hangar(mem, q, list_b));
  OV_TRY(fill_hangar(mem, a, list_b));
  OV_TRY(fill_hangar(mem, q, list_a));
  // The deal may stand in either side's tables, so both are paid out; zero amounts change no
  // stock. This reads the offers and demands, so it comes before the reset.
  OV_TRY(empty_goods(mem, a, q));
  OV_TRY(empty_goods(mem, q, local));
  OV_TRY(reset(mem, a, q));
  return message_boxes::set(mem, static_cast<u8>(kTradeMessage), static_cast<u16>(kDelivered));
}

}  // namespace ov_core::market
