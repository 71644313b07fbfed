// Opening a trade when a trader enters another player's trading post: both
// players' tables are cleared and filled, a computer opener composes what it
// asks for, and the opening message is posted. Also the placing of one item
// on a player's table, shared with the market orders.
#include <algorithm>
#include <utility>

#include "economy/economy_routines.hpp"
#include "economy/market.hpp"
#include "services/core_routines.hpp"
#include "services/message_boxes.hpp"
#include "services/requests.hpp"
#include "state/ai_player_records.hpp"
#include "state/item_info_record.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/entering.hpp"

namespace ov_core::market {

namespace {

using economy::kPlayers;
using memory::MemoriaJogo;

constexpr u32 kComputerOpened = 605;
constexpr u32 kHumanOpened = 606;
constexpr u32 kFirstListLength = 9;
constexpr u32 kSecondListLength = 4;
constexpr u32 kListedKinds = 16;                     // kinds 16 to 25 are never listed for sale
constexpr u32 kUnitsPerTable = 7;                    // a table holds at most eight units
constexpr u32 kLodge = entering::site::kLodgeSound;  // where a trader's entry opens the trade

// Player numbers scale the table addresses, and some come from bytes in game memory, so each is
// checked before it is used that way.
Status lodge_player(u32 p) {
  if (p >= kPlayers) return unported("market::lodge player outside the trade tables", kLodge);
  return {};
}

// Zeroes p's offer and demand, units and resources alike. The placing of items counts up from
// these words, so this must run before anything is put on the table.
Status clear_tables(MemoriaJogo& mem, u32 p) {
  for (u32 k = 0; k < kKinds; ++k) {
    OV_TRY(mem.set_u16(offer_table(p) + 2 * k, 0));
    OV_TRY(mem.set_u16(demand_table(p) + 2 * k, 0));
  }
  for (u32 r = 0; r < kResources; ++r) {
    OV_TRY(mem.set_u16(memory_map::kOfferResources + 2 * kResources * p + 2 * r, 0));
    OV_TRY(mem.set_u16(memory_map::kDemandResources + 2 * kResources * p + 2 * r, 0));
  }
  return {};
}

// Takes kind k off p's unit list.
Status unlist(MemoriaJogo& mem, u32 p, u32 k) {
  // The flag is a byte and the count a word, hence the two strides. Both are cleared together so
  // that a later refill counts from zero.
  OV_TRY(mem.set_u8(memory_map::kOnSale + kKinds * p + k, 0));
  return mem.set_u16(memory_map::kKindCounts + 2 * kKinds * p + 2 * k, 0);
}

}  // namespace

// Returns false when the trade cannot open now, and an error only for bad indexes or failed
// accesses. The checks all come before init_table, so a refusal leaves the trade tables as they
// were.
Result<bool> lodge(MemoriaJogo& mem, u16 s, u16 u) {
  if (s >= memory_map::kStructureSlots || u >= memory_map::kUnitSlots) {
    return unported("market::lodge index outside its table", kLodge);
  }
  OV_ASSIGN(const u32 post, memory_map::structure_record(s));
  OV_ASSIGN(const u8 o, mem.get(post, structure::kOwner));
  OV_ASSIGN(const u32 trader, core_routines::unit(mem, u));
  OV_ASSIGN(const u8 v, mem.get(trader, unit::kOwner));
  OV_TRY(lodge_player(o));
  OV_TRY(lodge_player(v));
  OV_ASSIGN(const u8 state_o, mem.u8(memory_map::kTradeState + o));
  OV_ASSIGN(const u8 state_v, mem.u8(memory_map::kTradeState + v));
  // A nonzero state on either side blocks the opening, which keeps a second trader from clearing
  // tables already in use.
  if (state_o != 0 || state_v != 0) return false;
  OV_ASSIGN(const u16 hangar_o, first_hangar(mem, o));
  OV_ASSIGN(const u16 hangar_v, first_hangar(mem, v));
  if (hangar_o == 0xFFFF || hangar_v == 0xFFFF) return false;
  // The trader's owner goes first because init_table treats its first player as the opener.
  OV_TRY(init_table(mem, v, o));
  OV_ASSIGN(const u8 type_v, player_type(mem, v));
  // For a computer opener init_table has already set both states to 2, and writing 1 here would
  // undo that.
  if (type_v != kComputer) {
    OV_TRY(mem.set_u8(memory_map::kTradeState + o, 1));
    OV_TRY(mem.set_u8(memory_map::kTradeState + v, 1));
  }
  OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
  if (o == local) OV_TRY(player::voice_over(mem, state::Registers{}));
  return true;
}

// Player a is the opener and b the partner. The order matters: clear, fill the sale lists, link
// the players, then compose, since composing reads b's list and follows the link to b.
Status init_table(MemoriaJogo& mem, u32 a, u32 b) {
  OV_TRY(lodge_player(a));
  OV_TRY(lodge_player(b));
  OV_TRY(clear_tables(mem, a));
  OV_TRY(clear_tables(mem, b));
  for (const u32 p : {a, b}) {
    OV_TRY(mem.set_u8(memory_map::kSubmitted + p, 0));
    OV_TRY(mem.set_u16(memory_map::kListMode + 2 * p, 1));
  }
  OV_TRY(fill_table(mem, a));
  OV_TRY(fill_table(mem, b));
  // The two players are linked before a computer opener composes its demand:
  // the resources it asks for are measured against its partner's stock.
  OV_TRY(mem.set_u8(memory_map::kOwnContact + a, 1));
  OV_TRY(mem.set_u8(memory_map::kContactPlayer + a, static_cast<u8>(b)));
  OV_TRY(mem.set_u8(memory_map::kOwnContact + b, 0));
  OV_TRY(mem.set_u8(memory_map::kContactPlayer + b, static_cast<u8>(a)));
  OV_ASSIGN(const u8 type_a, player_type(mem, a));
  u32 message = kHumanOpened;
  if (type_a == kComputer) {
    OV_TRY(mem.set_u8(memory_map::kTradeState + a, 2));
    OV_TRY(mem.set_u8(memory_map::kTradeState + b, 2));
    for (const u32 p : {a, b}) {
      // Side 1 sends what dispose places to the demand tables, so it must be set before
      // compose_offer runs; with side 0 the computer's requests would land in its own offer.
      OV_TRY(mem.set_u8(memory_map::kTableSide + p, 1));
      OV_TRY(mem.set_u8(memory_map::kSubmitted + p, 1));
    }
    OV_TRY(compose_offer(mem, a, b));
    message = kComputerOpened;
  }
  OV_TRY(message_boxes::set(mem, static_cast<u8>(kTradeMessage), static_cast<u16>(message)));
  OV_TRY(core_routines::init_zone(mem, 1));
  return {};
}

// Rebuilds p's sale list from the unit kinds it knows. Every kind is taken off first, including
// those above the listed range, so no entry of an earlier trade survives.
Status fill_table(MemoriaJogo& mem, u32 p) {
  OV_TRY(lodge_player(p));
  for (u32 k = 0; k < kKinds; ++k) OV_TRY(unlist(mem, p, k));
  for (u32 k = 0; k < kListedKinds; ++k) {
    OV_ASSIGN(const u8 known, mem.u8(memory_map::kUnitTechnology + kKinds * p + k));
    if (known == 0) continue;
    OV_TRY(mem.set_u8(memory_map::kOnSale + kKinds * p + k, 1));
    const u32 count = memory_map::kKindCounts + 2 * kKinds * p + 2 * k;
    // The count was zeroed above, so a known kind ends at 1 however often the table is refilled.
    OV_ASSIGN(const u16 n, mem.u16(count));
    OV_TRY(mem.set_u16(count, static_cast<u16>(n + 1)));
  }
  for (u32 r = 0; r < kResources; ++r) OV_TRY(mem.set_u16(memory_map::kGoodsWords + 2 * kResources * p + 2 * r, 1));
  return {};
}

// Fills a's demand in two passes: a few unit kinds that b sells, then the resources a is short of.
// It relies on init_table having cleared the tables, linked the players and set a's side to 1.
Status compose_offer(MemoriaJogo& mem, u32 a, u32 b) {
  OV_TRY(lodge_player(a));
  OV_TRY(lodge_player(b));
  OV_ASSIGN(const u32 roll, core_routines::random(mem));
  // Gives 1 to 3 unit kinds at most; a roll of 5 gives 5 % 3 + 1 = 3.
  u32 n = roll % 3 + 1;
  // The kinds the partner sells, from the two lists, while n lasts.
  OV_ASSIGN(const u32 mode, mem.get(memory_map::kAiResources + ai_resources::kSize * a, ai_resources::kMode));
  bool done = false;
  const std::pair<u32, u32> lists[] = {{memory_map::kFirstKindList, kFirstListLength},
                                       {memory_map::kSecondKindList, kSecondListLength}};
  for (const auto& [list, length] : lists) {
    if (done) break;
    // Modes 1 and 3 leave only the four entries of the second list to choose from.
    if (list == memory_map::kFirstKindList && (mode == 1 || mode == 3)) continue;
    for (u32 i = 0; i < length && !done; ++i) {
      OV_ASSIGN(const u16 w, mem.u16(list + 2 * i));
      if (w >= kKinds) return unported("market::compose_offer kind outside the tables", kLodge);
      OV_ASSIGN(const u8 sold, mem.u8(memory_map::kOnSale + kKinds * b + w));
      if (sold == 0) continue;
      // The quota is tested only once another sold kind turns up, and running out ends both lists,
      // not just this one.
      if (n == 0) {
        done = true;
        break;
      }
      OV_TRY(dispose(mem, a, 1, w));
      // The kind comes off a's own list, so a does not sell what it is asking for.
      OV_TRY(unlist(mem, a, w));
      --n;
    }
  }
  // The resources a computer lacks below its reserve levels.
  OV_ASSIGN(const auto levels, alert(mem, a));
  // The levels come in another order than the resources: entry 2 belongs to resource 0, entry 0 to
  // resource 1 and entry 1 to resource 2.
  const i32 l1 = levels[0], l2 = levels[1], l0 = levels[2];
  OV_ASSIGN(const u16 s0, resource(mem, a, 0));
  OV_ASSIGN(const u16 s1, resource(mem, a, 1));
  OV_ASSIGN(const u16 s2, resource(mem, a, 2));
  if (l1 - i32{s1} >= 1) OV_TRY(unlist(mem, a, 5));
  if (l2 - i32{s2} >= 1) OV_TRY(unlist(mem, a, 7));
  const i32 lack[3] = {l0 - i32{s0}, l1 - i32{s1}, l2 - i32{s2}};
  for (u32 r = 0; r < kResources; ++r) {
    OV_ASSIGN(const u16 has, resource(mem, b, r));
    // A surplus counts as 0 and the partner's stock is the ceiling: lacking 30 when b has 12 makes
    // 12 attempts. If b is not human, dispose stops the word at 12 / 5 = 2.
    const i32 wanted = std::min(std::max(lack[r], 0), i32{has});
    for (i32 i = 0; i < wanted; ++i) OV_TRY(dispose(mem, a, 2, r));
  }
  return {};
}

// Adds one unit (mode 1) or one resource (mode 2) to the side p is looking at: its offer when the
// side byte is 0, its demand otherwise. A reached limit or another mode returns success without
// adding, so callers cannot tell from the status.
Status dispose(MemoriaJogo& mem, u32 p, u32 mode, u32 item) {
  OV_TRY(lodge_player(p));
  OV_ASSIGN(const u8 h, mem.u8(memory_map::kTableSide + p));
  if (mode == 1) {
    if (item >= kKinds) return unported("market::dispose kind outside the tables", kLodge);
    const u32 table = h != 0 ? demand_table(p) : offer_table(p);
    u8 sum = 0;
    for (u32 k = 0; k < kKinds; ++k) {
      OV_ASSIGN(const u16 n, mem.u16(table + 2 * k));
      sum = static_cast<u8>(sum + n);
    }
    // A sum of 7 still passes, so the eighth unit is placed and a ninth is ignored before the item
    // record changes.
    if (sum > kUnitsPerTable) return {};
    OV_TRY(info(mem, h, 1, item));
    OV_TRY(mem.set_u8(memory_map::kLastItem, static_cast<u8>(item)));
    OV_TRY(mem.set_u8(memory_map::kLastItemSide, h));
    OV_TRY(mem.set_u8(memory_map::kLastItemMode, 1));
    OV_ASSIGN(const u16 n, mem.u16(table + 2 * item));
    return mem.set_u16(table + 2 * item, static_cast<u16>(n + 1));
  }
  if (mode != 2) return {};
  if (item >= kResources) return unported("market::dispose resource outside the tables", kLodge);
  // Unlike for units, the item record and last-item bytes are written before the limit is tested,
  // so they change even when the amount does not.
  OV_TRY(info(mem, h, 2, item));
  OV_TRY(mem.set_u8(memory_map::kLastItem, static_cast<u8>(item)));
  OV_TRY(mem.set_u8(memory_map::kLastItemSide, h));
  OV_TRY(mem.set_u8(memory_map::kLastItemMode, 2));
  u32 owner = p;
  u32 address = memory_map::kOfferResources + 2 * kResources * p + 2 * item;
  if (h != 0) {
    // Demanded goods come out of the partner's stock, so the limit is measured there, while the
    // amount is still kept in p's row.
    OV_ASSIGN(const u8 q, mem.u8(memory_map::kContactPlayer + p));
    OV_TRY(lodge_player(q));
    owner = q;
    address = memory_map::kDemandResources + 2 * kResources * p + 2 * item;
  }
  OV_ASSIGN(const u16 word, mem.u16(address));
  OV_ASSIGN(const u8 type, player_type(mem, owner));
  if (type != kHuman) {
    // A computer never gives up more than a fifth of its stock.
    OV_ASSIGN(const u16 stock, resource(mem, owner, item));
    // With a stock of 23 the limit is 4: the word rises from 0 to 4 and then stays. A stock below
    // 5 yields nothing.
    if (word >= stock / 5) return {};
  }
  return mem.set_u16(address, static_cast<u16>(word + 1));
}

// One record serves all players, so each call replaces the item before it; after compose_offer it
// describes the last item attempted.
Status info(MemoriaJogo& mem, u32 side, u32 mode, u32 item) {
  constexpr u32 record = memory_map::kItemInfo;
  OV_TRY(mem.put(record, item_info::kSide, static_cast<u8>(side)));
  OV_TRY(mem.put(record, item_info::kItem, static_cast<u8>(item)));
  OV_TRY(mem.put(record, item_info::kTick, 0));
  OV_TRY(mem.put(record, item_info::kTakenBack, 0));
  OV_TRY(mem.put(record, item_info::kActive, 1));
  return mem.put(record, item_info::kMode, static_cast<u8>(mode));
}

}  // namespace ov_core::market
