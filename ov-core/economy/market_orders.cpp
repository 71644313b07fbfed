// The market's orders, tags 23 to 31 of a player's order slot: the immediate
// exchange, cancelling, handing units over, placing and taking back items,
// alliances and the table side.
#include <algorithm>

#include "economy/economy_routines.hpp"
#include "economy/market.hpp"
#include "services/core_routines.hpp"
#include "services/message_boxes.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/item_info_record.hpp"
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

constexpr u32 kMarketToNobody = 200;
constexpr u16 kAllianceMessage = 10;
constexpr u16 kAllianceMade = 399;  // message 399 + u: allied with u

constexpr std::string_view kOrderOutside = "market order player outside the trade tables";

// The trade tables hold one block per player, reached by multiplying the player number, so a
// number of kPlayers or more would address memory behind them. It is refused before an address is
// built from it.
Status order_player(u32 p) {
  if (p >= kPlayers) return unported(kOrderOutside, kOrder);
  return {};
}

Result<u32> record_of(const MemoriaJogo& mem, u16 unit) {
  if (unit >= memory_map::kUnitSlots) return unported("market order unit outside the unit table", kOrder);
  return core_routines::unit(mem, unit);
}

// The sum is cut to 16 bits, so taking 1 from a word of 0 would leave 65535. The callers here
// therefore take from a word they found non-zero, and no more often than the count they read from
// it.
Status add(MemoriaJogo& mem, u32 address, int d) {
  OV_ASSIGN(const u16 n, mem.u16(address));
  return mem.set_u16(address, static_cast<u16>(n + d));
}

Status debit(MemoriaJogo& mem, u32 p, u32 r, u16 amount) {
  return eating::debit(mem, static_cast<u8>(r), amount, static_cast<u8>(p));
}

// The numbered items of a side: kinds with a non-zero entry, then resources with a non-zero word.
struct Item {
  bool kind = false;
  u32 index = 0;
};
// Numbers the entries without gaps for zeros. With kinds 2 and 7 and resource 1 on the table,
// wanted 0 answers kind 2, 1 answers kind 7, 2 answers resource 1, and 3 or more answers nothing.
Result<std::optional<Item>> item_number(const MemoriaJogo& mem, u32 table, u32 goods, u32 wanted) {
  u32 n = 0;
  for (u32 k = 0; k < kKinds; ++k) {
    OV_ASSIGN(const u16 v, mem.u16(table + 2 * k));
    if (v != 0 && n++ == wanted) return std::optional<Item>{Item{true, k}};
  }
  for (u32 r = 0; r < kResources; ++r) {
    OV_ASSIGN(const u16 v, mem.u16(goods + 2 * r));
    if (v != 0 && n++ == wanted) return std::optional<Item>{Item{false, r}};
  }
  return std::optional<Item>{};
}

Status set_last(MemoriaJogo& mem, u32 item, u8 mode, u8 side) {
  OV_TRY(mem.set_u8(memory_map::kLastItem, static_cast<u8>(item)));
  OV_TRY(mem.set_u8(memory_map::kLastItemMode, mode));
  return mem.set_u8(memory_map::kLastItemSide, side);
}

Status show_taken_back(MemoriaJogo& mem, u32 item, u8 mode, u8 side) {
  constexpr u32 record = memory_map::kItemInfo;
  OV_TRY(mem.put(record, item_info::kActive, 1));
  OV_TRY(mem.put(record, item_info::kMode, mode));
  OV_TRY(mem.put(record, item_info::kTakenBack, 1));
  OV_TRY(mem.put(record, item_info::kSide, side));
  OV_TRY(mem.put(record, item_info::kItem, static_cast<u8>(item)));
  return mem.put(record, item_info::kTick, 0);
}

// w1 is a place in the row, not a kind or resource, so the item is looked up in the tables as they
// stand when the order runs. An offered item goes back to a's counts; a demanded one leaves those
// counts alone.
Status take_back(MemoriaJogo& mem, u32 a, bool offer, u32 w1) {
  OV_ASSIGN(const u8 h, mem.u8(memory_map::kTableSide + a));
  const u32 table = offer ? offer_table(a) : demand_table(a);
  const u32 goods = offer ? offer_goods(a) : demand_goods(a);
  OV_ASSIGN(const std::optional<Item> item, item_number(mem, table, goods, w1));
  // The screen sends a place without checking that something lies there, so a click behind the
  // last item ends here and the order still succeeds.
  if (!item) return {};
  if (item->kind) {
    OV_TRY(set_last(mem, item->index, 1, h));
    OV_TRY(add(mem, table + 2 * item->index, -1));
    if (!offer) return {};
    OV_TRY(show_taken_back(mem, item->index, 1, h));
    return add(mem, memory_map::kKindCounts + 2 * kKinds * a + 2 * item->index, 1);
  }
  OV_TRY(set_last(mem, item->index, 2, h));
  OV_TRY(add(mem, goods + 2 * item->index, -1));
  OV_TRY(show_taken_back(mem, item->index, 2, h));
  if (!offer) return {};
  return add(mem, memory_map::kGoodsWords + 2 * kResources * a + 2 * item->index, 1);
}

// Hands a's offered units over to nobody, staying in a's first hangar.
Status hand_over(MemoriaJogo& mem, u32 a) {
  for (u32 k = 0; k < kKinds; ++k) {
    // Read once, because the word falls with each unit handed over. Tested live, a word of 4 would
    // end the loop after two units: 0 < 4, 1 < 3, then 2 < 2 fails.
    OV_ASSIGN(const u16 times, mem.u16(offer_table(a) + 2 * k));
    for (u32 t = 0; t < times; ++t) {
      OV_ASSIGN(const u16 h, first_hangar(mem, a));
      if (h == kNoIndex) continue;
      OV_ASSIGN(const u32 bag, hangar_bag(h));
      OV_ASSIGN(const u16 count, mem.get(bag, bag::kCount));
      if (count == 0) continue;
      OV_ASSIGN(const u32 hangar_record, memory_map::structure_record(h));
      OV_ASSIGN(const u8 owner, mem.get(hangar_record, structure::kOwner));
      // The count comes from memory and may exceed the slots of a bag, so the smaller of the two
      // ends the walk.
      for (u32 i = 0; i < std::min<u32>(count, bag::kEntries); ++i) {
        OV_ASSIGN(const u16 unit, mem.get(bag, bag::kValues, i));
        OV_ASSIGN(const u32 record, record_of(mem, unit));
        OV_ASSIGN(const u8 unit_owner, mem.get(record, unit::kOwner));
        OV_ASSIGN(const u8 type, mem.get(record, unit::kType));
        // A unit must belong to the hangar's owner. This also passes over the units earlier turns
        // gave to owner 200, so the next turn finds another one.
        if (unit_owner != owner || type != k) continue;
        OV_TRY(spawn::set_player(mem, unit, kMarketToNobody));
        OV_TRY(add(mem, offer_table(a) + 2 * k, -1));
        break;
      }
    }
  }
  return {};
}

// Works as a switch: a pair already allied goes to reset_allie, otherwise bit u is set in a's mask
// and the other bits are kept. With bits 00010 and u = 3 the mask becomes 01010. The mask of u is
// not written here.
Status alliance(MemoriaJogo& mem, u32 a, u32 u) {
  OV_ASSIGN(const u32 allied, economy::allied(mem, a, u));
  if (allied == 1) return message_boxes::reset_allie(mem, static_cast<u8>(a), static_cast<u8>(u));
  OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
  if (a != u && a < 5 && u < 5) {
    OV_ASSIGN(const u32 records, mem.u32(memory_map::kPlayerRecordsCurrent));
    const u32 mask = records + alliance::kSize * a + alliance::kAllies.offset;
    OV_ASSIGN(const u8 bits, mem.u8(mask));
    OV_TRY(mem.set_u8(mask, static_cast<u8>(bits | (1u << u))));
    if (a == local) OV_TRY(message_boxes::set(mem, kAllianceMessage, static_cast<u16>(kAllianceMade + u)));
  }
  // The legacy order then starts an event movie without a name: with one
  // pending nothing happens, without one the legacy code reads through a
  // null name. Neither starts anything, so the order ends here.
  return {};
}

}  // namespace

// Foreign means not owned by the hangar's owner, so units the owner keeps there do not count. The
// half is rounded down: with a capacity of 9 a hangar qualifies with up to 3 foreign units, and
// with a capacity of 0 or 1 none does.
Result<u16> free_hangar(const MemoriaJogo& mem, u32 p) {
  OV_ASSIGN(const u8 capacity, mem.u8(memory_map::kHangarCapacity));
  OV_ASSIGN(const std::vector<u16> all, hangar_list(mem, p));
  for (const u16 h : all) {
    OV_ASSIGN(const u32 bag, hangar_bag(h));
    OV_ASSIGN(const u32 hangar_record, memory_map::structure_record(h));
    OV_ASSIGN(const u8 owner, mem.get(hangar_record, structure::kOwner));
    OV_ASSIGN(const u16 count, mem.get(bag, bag::kCount));
    u32 foreign = 0;
    for (u32 i = 0; i < std::min<u32>(count, bag::kEntries); ++i) {
      // Only unit entries name units.
      OV_ASSIGN(const u8 code, mem.get(bag, bag::kCodes, i));
      if (code != bag::code::kUnit) continue;
      OV_ASSIGN(const u16 unit, mem.get(bag, bag::kValues, i));
      OV_ASSIGN(const u32 record, record_of(mem, unit));
      OV_ASSIGN(const u8 unit_owner, mem.get(record, unit::kOwner));
      if (unit_owner != owner) ++foreign;
    }
    if (foreign < u32{capacity} / 2) return h;
  }
  return kNoIndex;
}

// Goes through the hangars in list order and slot by slot, without asking who owns the unit. The
// hangar is answered too because retire_type finds the giver through it.
Result<std::optional<Troop>> find_troop(const MemoriaJogo& mem, u32 p, u32 k) {
  OV_ASSIGN(const std::vector<u16> all, hangar_list(mem, p));
  for (const u16 h : all) {
    OV_ASSIGN(const u32 bag, hangar_bag(h));
    OV_ASSIGN(const u16 count, mem.get(bag, bag::kCount));
    for (u32 i = 0; i < std::min<u32>(count, bag::kEntries); ++i) {
      OV_ASSIGN(const u16 unit, mem.get(bag, bag::kValues, i));
      OV_ASSIGN(const u32 record, record_of(mem, unit));
      OV_ASSIGN(const u8 type, mem.get(record, unit::kType));
      if (type == k) return std::optional<Troop>{Troop{unit, h}};
    }
  }
  return std::optional<Troop>{};
}

// h serves to name the owner; the unit is then removed from all of that player's hangars,
// including any second entry for it.
Status retire_type(MemoriaJogo& mem, u16 h, u16 unit) {
  OV_ASSIGN(const u32 hangar_record, memory_map::structure_record(h));
  OV_ASSIGN(const u8 owner, mem.get(hangar_record, structure::kOwner));
  OV_ASSIGN(const std::vector<u16> all, hangar_list(mem, owner));
  for (const u16 g : all) {
    OV_ASSIGN(const u32 bag, hangar_bag(g));
    u32 i = 0;
    while (true) {
      // The count is read again on each turn because bag_retire_index shortens the bag. After a
      // removal i stays where it is, since the next entry has moved down into slot i: with 7, 7, 9
      // and unit 7, slot 0 is removed twice and then holds 9.
      OV_ASSIGN(const u16 count, mem.get(bag, bag::kCount));
      if (i >= std::min<u32>(count, bag::kEntries)) break;
      OV_ASSIGN(const u8 code, mem.get(bag, bag::kCodes, i));
      OV_ASSIGN(const u16 v, mem.get(bag, bag::kValues, i));
      // The code is compared too, because an entry of another sort may carry the same number as
      // its value.
      if (code == bag::code::kUnit && v == unit) {
        OV_TRY(bag_retire_index(mem, bag, i));
      } else {
        ++i;
      }
    }
  }
  return {};
}

// Moves a unit of kind k of a human giver into hangar `to`; false when it has none.
Result<bool> move_troop(MemoriaJogo& mem, u32 giver, u32 k, u16 to) {
  OV_ASSIGN(const std::optional<Troop> troop, find_troop(mem, giver, k));
  if (!troop) return false;
  // Removed from the giver's hangars first, then listed in the new one. The owner field is not
  // written here, and free_hangar counts by that field.
  OV_TRY(retire_type(mem, troop->hangar, troop->unit));
  OV_ASSIGN(const u32 bag, hangar_bag(to));
  OV_TRY(bag_take(mem, bag, bag::code::kUnit, troop->unit));
  return true;
}

Status exchange_give(MemoriaJogo& mem, u32 a, u32 u) {
  OV_TRY(order_player(a));
  OV_TRY(order_player(u));
  OV_ASSIGN(const u8 type_a, player_type(mem, a));
  for (u32 i = 0; i < kKinds; ++i) {
    OV_ASSIGN(const u16 times, mem.u16(demand_table(u) + 2 * i));
    for (u32 t = 0; t < times; ++t) {
      // Chosen anew for each unit, since a delivery can add a foreign unit: at a capacity of 10 a
      // hangar holding 4 takes one more, and the next unit needs another hangar. Without one it
      // stays in the demand table.
      OV_ASSIGN(const u16 f, free_hangar(mem, u));
      if (f == kNoIndex) continue;
      bool moved = false;
      if (type_a == kHuman) {
        OV_ASSIGN(moved, move_troop(mem, a, i, f));
      } else if (type_a == kComputer) {
        OV_TRY(create_for(mem, f, i, a));
        moved = true;
      }
      if (moved) OV_TRY(add(mem, demand_table(u) + 2 * i, -1));
    }
  }
  for (u32 r = 0; r < kResources; ++r) {
    OV_ASSIGN(const u16 m, mem.u16(demand_goods(u) + 2 * r));
    if (m < 1) continue;
    // A human pays out of stock, a computer does not; u is credited in both cases.
    if (type_a == kHuman) OV_TRY(debit(mem, a, r, m));
    OV_TRY(credit(mem, u, r, m));
    OV_TRY(mem.set_u16(demand_goods(u) + 2 * r, 0));
  }
  return {};
}

Status order(MemoriaJogo& mem, u32 a, OrderTag tag, u32 word1, u32 word2) {
  OV_TRY(order_player(a));
  // The tags that take a player, a mode, a place or a side read the low byte: 0x0103 counts as 3.
  const u32 w1 = word1 & 0xFFu;
  switch (tag) {
    case OrderTag::Exchange: {
      const u32 u = w1;
      OV_TRY(order_player(u));
      OV_ASSIGN(const u8 agree, mem.u8(memory_map::kAgreeFlags + a));
      // A second order before the other player agrees takes the agreement back.
      OV_TRY(mem.set_u8(memory_map::kAgreeFlags + a, agree == 0 ? 1 : 0));
      OV_ASSIGN(const u8 other_agrees, mem.u8(memory_map::kAgreeFlags + u));
      OV_ASSIGN(const u8 type_a, player_type(mem, a));
      // A human a must wait for the other flag; a computer a carries the exchange out at once.
      if (other_agrees == 0 && type_a != kComputer) return {};
      OV_ASSIGN(const u8 type_u, player_type(mem, u));
      for (u32 l = 0; l < kKinds; ++l) {
        OV_ASSIGN(const u16 times, mem.u16(offer_table(u) + 2 * l));
        for (u32 t = 0; t < times; ++t) {
          OV_ASSIGN(const u16 h, free_hangar(mem, a));
          if (h == kNoIndex || type_u != kHuman) continue;
          OV_ASSIGN(const bool moved, move_troop(mem, u, l, h));
          if (moved) OV_TRY(add(mem, offer_table(u) + 2 * l, -1));
        }
      }
      for (u32 r = 0; r < kResources; ++r) {
        OV_ASSIGN(const u16 given, mem.u16(offer_goods(u) + 2 * r));
        if (given < 1) continue;
        if (type_u == kHuman) OV_TRY(debit(mem, u, r, given));
        OV_TRY(credit(mem, a, r, given));
        OV_TRY(mem.set_u16(offer_goods(u) + 2 * r, 0));
      }
      // The first half brought u's offer to a; this call delivers what u demands from a. Both
      // flags are cleared after the two halves, so the next exchange starts without agreement.
      OV_TRY(exchange_give(mem, a, u));
      OV_TRY(mem.set_u8(memory_map::kAgreeFlags + a, 0));
      return mem.set_u8(memory_map::kAgreeFlags + u, 0);
    }
    case OrderTag::CancelDeal: {
      OV_ASSIGN(const u8 q, mem.u8(memory_map::kContactPlayer + a));
      return reset(mem, a, q);
    }
    case OrderTag::HandOver:
      return hand_over(mem, a);
    case OrderTag::PlaceItem:
      // word1 holds the mode and word2 the kind or resource, the order in which the screen's
      // place() fills them.
      return dispose(mem, a, w1, word2);
    case OrderTag::TakeBackOffer:
      return take_back(mem, a, true, w1);
    case OrderTag::TakeBackDemand:
      return take_back(mem, a, false, w1);
    case OrderTag::Ally:
      return alliance(mem, a, w1);
    case OrderTag::MarketNothing:
      return {};
    case OrderTag::TableSide:
      return mem.set_u8(memory_map::kTableSide + a, static_cast<u8>(w1));
    default:
      return unported("market order tag", kOrder);
  }
}

}  // namespace ov_core::market
