/*
 * Carries a trade between two players from negotiation to acceptance, refusal or abandonment, with
 * its state in per-player tables of the game memory. counter_market handles state 3: it counts
 * periods, has evaluate price a submitted deal each frame, and in the end resets both sides or
 * moves both to state 4. counter_proposal takes over there, calling settle each frame until its
 * own periods run out, then has computer players free what they gathered and resets both sides.
 * Both counters read state and counts from the opener's entries, reached through the contact
 * tables.
 */
#include "economy/market.hpp"

#include <limits>

#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/arith.hpp"

namespace ov_core::market {

namespace {

using arith::wrap_add_i32;
using arith::wrap_mul_i32;
using arith::wrap_sub_i32;
using memory::MemoriaJogo;

using economy::kPlayers;
constexpr u32 kPlayerRecordsPtr = memory_map::kPlayerRecordsCurrent;
constexpr u32 kFrameCounter = memory_map::kFrameCounter;
constexpr u32 kLocalPlayer = memory_map::kLocalPlayer;

// The pending path request that a unit whose state is set gives up.
using memory_map::kPathRequestA;
using memory_map::kPathRequestUnit;
using memory_map::kPathRequestWord;

// A player whose trade fields a routine is about to write must be 0 to 3: the
// fields of a fifth player would be the first bytes of the next table.
Status check_player(u32 p, std::string_view text, u32 address) {
  if (p >= kPlayers) return unported(text, address);
  return {};
}

// Byte tables step by p and word tables by 2p. Neither helper checks p, so check_player must come
// first.
Result<u8> byte_of(const MemoriaJogo& mem, u32 table, u32 p) { return mem.u8(table + p); }
Result<u16> word_of(const MemoriaJogo& mem, u32 table, u32 p) { return mem.u16(table + 2 * p); }

// Signed division truncating toward zero; the legacy divide faults on a zero
// divisor and on the one quotient that does not fit.
Result<i32> divide(i32 n, i32 d, std::string_view text, u32 address) {
  if (d == 0 || (n == std::numeric_limits<i32>::min() && d == -1)) return unported(text, address);
  return n / d;
}

// Posts a market message through the message boxes.
Status post(MemoriaJogo& mem, u32 kind, u32 number) {
  return message_boxes::set(mem, static_cast<u8>(kind), static_cast<u16>(number));
}

// The value of a table of 26 kinds and its three resource words.
Result<i32> worth(const MemoriaJogo& mem, u32 table, u32 resources) {
  // Each count is weighed by a value byte, so 3 of value 10 add 30. The 29 products sum to at most
  // 29 * 255 * 65535 = 484,631,325, which fits; the later multiplication by 100 in evaluate can
  // wrap.
  i32 sum = 0;
  for (u32 k = 0; k < kKinds; ++k) {
    OV_ASSIGN(const u8 value, mem.u8(memory_map::kKindValues + k));
    OV_ASSIGN(const u16 n, mem.u16(table + 2 * k));
    sum = wrap_add_i32(sum, wrap_mul_i32(i32{value}, i32{n}));
  }
  for (u32 r = 0; r < kResources; ++r) {
    OV_ASSIGN(const u8 value, mem.u8(memory_map::kResourceValues + r));
    OV_ASSIGN(const u16 n, mem.u16(resources + 2 * r));
    sum = wrap_add_i32(sum, wrap_mul_i32(i32{value}, i32{n}));
  }
  return sum;
}

Status sympathy_event(MemoriaJogo& mem, u32 a, u32 b, u32 event) { return economy::sympathy(mem, a, b, event); }

}  // namespace

// --- Shared reads ----------------------------------------------------------------

Result<u8> player_type(MemoriaJogo& mem, u32 p) {
  OV_ASSIGN(const u32 type, economy::player_type(mem, p));
  return static_cast<u8>(type);
}

Result<u16> resource(const MemoriaJogo& mem, u32 p, u32 r) {
  // The answer for an unknown resource cannot be told from a real stock of 65,535.
  if (r > 2) return u16{0xFFFF};
  return mem.u16(memory_map::kResourceStock + 32 * p + 8 * r);
}

Result<i16> sympathy(const MemoriaJogo& mem, u32 p, u32 q) {
  OV_ASSIGN(const u32 records, mem.u32(kPlayerRecordsPtr));
  OV_ASSIGN(const u16 raw, mem.u16(records + alliance::kSize * p + alliance::kSympathies.offset + 2 * q));
  // This is p's feeling for q, which may differ from q's for p. The word is signed: 0xFFF6 is -10.
  return static_cast<i16>(raw);
}

Result<std::array<i32, 3>> alert(const MemoriaJogo& mem, u32 p) {
  std::array<i32, 3> levels{};
  for (u32 i = 0; i < 3; ++i) {
    OV_ASSIGN(const u32 v, mem.u32(memory_map::kAiReserves + 168 * p + 4 * i));
    levels[i] = arith::as_i32(v);
  }
  return levels;
}

Result<u16> first_hangar(const MemoriaJogo& mem, u32 p) {
  // A slot holding 0xFFFF is empty, so gaps are skipped; the same value is returned when all ten
  // slots are empty.
  for (u32 i = 0; i < economy::kHangarSlots; ++i) {
    OV_ASSIGN(const u16 h, mem.u16(memory_map::kHangarLists + economy::kHangarListSize * p + 2 * i));
    if (h != 0xFFFF) return h;
  }
  return u16{0xFFFF};
}

Result<u32> count_on_sale(const MemoriaJogo& mem, u32 p) {
  u32 n = 0;
  for (u32 k = 0; k < kKinds; ++k) {
    // Kinds 16 to 24 are passed over even when flagged, so the count is at most 17.
    if (k > 15 && k < 25) continue;
    OV_ASSIGN(const u8 flag, mem.u8(memory_map::kOnSale + kKinds * p + k));
    if (flag != 0) ++n;
  }
  return n;
}

Status reset(MemoriaJogo& mem, u32 p, u32 q) {
  // The contact is overwritten on both sides, so a caller that still needs the partner must read
  // it beforehand. Without a partner and with state 0, both counters then leave the players alone.
  for (const u32 x : {p, q}) {
    OV_TRY(check_player(x, "market reset outside the trade tables", kCounterMarket));
    OV_TRY(mem.set_u8(memory_map::kTradeState + x, 0));
    OV_TRY(mem.set_u8(memory_map::kSubmitted + x, 1));
    OV_TRY(mem.set_u8(memory_map::kOwnContact + x, 0));
    OV_TRY(mem.set_u8(memory_map::kContactPlayer + x, kNoPartner));
    OV_TRY(mem.set_u16(memory_map::kAcceptance + 2 * x, 0));
    OV_TRY(mem.set_u16(memory_map::kProposalCount + 2 * x, 0));
    OV_TRY(mem.set_u16(memory_map::kMarketCount + 2 * x, 0));
  }
  return {};
}

// --- Valuation ---------------------------------------------------------------------

Status evaluate(MemoriaJogo& mem, u32 p) {
  constexpr std::string_view kDivision = "CalculCompteurMarche valuation division";
  OV_TRY(check_player(p, "CalculCompteurMarche player outside the trade tables", kCounterMarket));
  // What p hands over and what p receives.
  OV_ASSIGN(const i32 v1, worth(mem, memory_map::kOfferTable + 52 * p, memory_map::kOfferResources + 6 * p));
  OV_ASSIGN(const i32 v2, worth(mem, memory_map::kDemandTable + 52 * p, memory_map::kDemandResources + 6 * p));
  // Allies deal more kindly.
  OV_ASSIGN(const u8 q, byte_of(mem, memory_map::kContactPlayer, p));
  OV_TRY(check_player(q, "CalculCompteurMarche partner outside the trade tables", kCounterMarket));
  OV_ASSIGN(const u32 allied, economy::allied(mem, q, p));
  // For a sympathy between -50 and 50 the factor 100 + s below lies between 30 and 170. An s of
  // -100 would make a zero divisor, which divide refuses.
  const i32 alliance = allied == 1 ? 20 : -20;
  OV_ASSIGN(const u8 type, player_type(mem, p));
  i32 acceptance = 0;
  i32 balance = 0;
  if (type == kComputer) {
    // A computer weighs what it receives by its own sympathy for the partner.
    OV_ASSIGN(const i16 liking, sympathy(mem, p, q));
    const i32 s = i32{liking} + alliance;
    // With sympathy 5 for an ally, s is 25 and v2 = 150 gives u = 15000 / 125 = 120. Against v1 =
    // 100 the acceptance is 120 and the balance 20.
    OV_ASSIGN(const i32 u, divide(wrap_mul_i32(100, v2), 100 + s, kDivision, kCounterMarket));
    if (v1 == 0) {
      // Nothing is handed over, so there is no divisor; the deal gets exactly the passing mark.
      acceptance = 100;
    } else {
      OV_ASSIGN(acceptance, divide(wrap_mul_i32(100, u), v1, kDivision, kCounterMarket));
    }
    balance = wrap_sub_i32(u, v1);
  } else {
    // A human's deal is weighed by the partner's sympathy for the human.
    OV_ASSIGN(const i16 liking, sympathy(mem, q, p));
    const i32 s = i32{liking} + alliance;
    // With s = 25, v1 = 80 gives w = 10000 / 100 = 100. Against v2 = 100 the acceptance is 100,
    // just enough, and the balance 0.
    OV_ASSIGN(const i32 w, divide(wrap_mul_i32(v1, 100 + s), 100, kDivision, kCounterMarket));
    if (v2 != 0) {
      OV_ASSIGN(acceptance, divide(wrap_mul_i32(100, w), v2, kDivision, kCounterMarket));
    } else {
      // The human receives nothing: a weighed offer above zero passes with 200, while an empty
      // deal gets 0 and is refused.
      acceptance = w != 0 ? 200 : 0;
    }
    balance = wrap_sub_i32(w, v2);
  }
  // The low halves are kept.
  OV_TRY(mem.set_u16(memory_map::kAcceptance + 2 * p, static_cast<u16>(arith::as_u32(acceptance))));
  // Acceptance is kept per player, but the balance has a single word and so holds the latest
  // evaluation.
  return mem.set_u16(memory_map::kBalance, static_cast<u16>(arith::as_u32(balance)));
}

// --- Period counters ------------------------------------------------------------------

Status counter_market(MemoriaJogo& mem, u32 a) {
  constexpr std::string_view kOutside = "CalculCompteurMarche player outside the trade tables";
  OV_TRY(check_player(a, kOutside, kCounterMarket));
  // The trade is counted on its opener.
  OV_ASSIGN(const u8 opener, byte_of(mem, memory_map::kOwnContact, a));
  // A player who did not open the trade is replaced by the partner, so calls for either side reach
  // the same entries.
  if (opener != 1) {
    OV_ASSIGN(const u8 partner, byte_of(mem, memory_map::kContactPlayer, a));
    if (partner == kNoPartner) return {};
    OV_TRY(check_player(partner, kOutside, kCounterMarket));
    a = partner;
  }
  // Only a negotiation is counted.
  OV_ASSIGN(const u8 state, byte_of(mem, memory_map::kTradeState, a));
  if (state != 3) return {};
  // A submitted deal counts periods and is valued every frame.
  OV_ASSIGN(const u8 submitted, byte_of(mem, memory_map::kSubmitted, a));
  if (submitted != 0) {
    OV_ASSIGN(const u16 period, mem.u16(memory_map::kMarketPeriod));
    if (period == 0) return unported("CalculCompteurMarche period 0", kCounterMarket);
    OV_ASSIGN(const u32 frame, mem.u32(kFrameCounter));
    // A period of 50 counts on frames 50, 100 and so on. The valuation runs on the frames between
    // as well, so a submitted deal is decided on this frame's figures.
    if (frame % period == 0) {
      OV_ASSIGN(const u16 count, word_of(mem, memory_map::kMarketCount, a));
      OV_TRY(mem.set_u16(memory_map::kMarketCount + 2 * a, static_cast<u16>(count + 1)));
    }
    OV_TRY(evaluate(mem, a));
  }
  // The negotiation is decided after 17 periods.
  OV_ASSIGN(const u16 count, word_of(mem, memory_map::kMarketCount, a));
  // An exact match is enough: the count rises one at a time, and both outcomes below leave state
  // 3, which ends the counting.
  if (count != kMarketSteps) return {};
  // Accepted or refused.
  OV_ASSIGN(const u8 q, byte_of(mem, memory_map::kContactPlayer, a));
  OV_TRY(check_player(q, kOutside, kCounterMarket));
  OV_ASSIGN(const u16 acceptance, word_of(mem, memory_map::kAcceptance, a));
  if (acceptance < 100) {
    OV_TRY(reset(mem, a, q));
    return post(mem, kTradeMessage, kRefused);
  }
  // The contacts stay in place, because counter_proposal needs them to find the opener and the
  // partner.
  OV_TRY(mem.set_u8(memory_map::kTradeState + a, 4));
  OV_TRY(mem.set_u8(memory_map::kTradeState + q, 4));
  return post(mem, kTradeMessage, kAccepted);
}

Status counter_proposal(MemoriaJogo& mem, u32 a) {
  constexpr std::string_view kOutside = "CalculCompteurProposition player outside the trade tables";
  OV_TRY(check_player(a, kOutside, kCounterProposal));
  // The trade is counted on its opener.
  OV_ASSIGN(const u8 opener, byte_of(mem, memory_map::kOwnContact, a));
  // Unlike in counter_market, a is kept: e gives the state and the count, while forget, reset and
  // the sympathy events work from a.
  u32 e = a;
  if (opener != 1) {
    OV_ASSIGN(const u8 partner, byte_of(mem, memory_map::kContactPlayer, a));
    if (partner == kNoPartner) return {};
    OV_TRY(check_player(partner, kOutside, kCounterProposal));
    e = partner;
  }
  // A delivery without counting, or an accepted deal waiting for delivery.
  OV_ASSIGN(const u8 state, byte_of(mem, memory_map::kTradeState, e));
  if (state == 5) return settle(mem, a);
  if (state != 4) return {};
  // The proposal period.
  OV_ASSIGN(const u16 period, mem.u16(memory_map::kProposalPeriod));
  // Two remainders are taken below, by the period and by eight times it, so zero must be refused
  // first. A period of 50 counts every 50 frames and repeats the message every 400.
  if (period == 0) return unported("CalculCompteurProposition period 0", kCounterProposal);
  OV_ASSIGN(const u32 frame, mem.u32(kFrameCounter));
  // One more period.
  if (frame % period == 0) {
    OV_ASSIGN(const u16 count, word_of(mem, memory_map::kProposalCount, e));
    OV_TRY(mem.set_u16(memory_map::kProposalCount + 2 * e, static_cast<u16>(count + 1)));
  }
  // The acceptance is recalled every eight periods.
  if (frame % (8u * period) == 0) OV_TRY(post(mem, kTradeMessage, kAccepted));
  // A delivery attempt every frame.
  OV_ASSIGN(const u8 local, mem.u8(kLocalPlayer));
  // The attempt is made for the local player, whichever side a is. The count is read afterwards,
  // so a change made to it here takes effect in the same frame.
  OV_TRY(settle(mem, local));
  // Still time to deliver.
  OV_ASSIGN(const u16 count, word_of(mem, memory_map::kProposalCount, e));
  if (count < kProposalSteps) return {};
  // The deal is given up.
  OV_ASSIGN(const u8 q, byte_of(mem, memory_map::kContactPlayer, a));
  // The partner must be fetched before reset overwrites it, and forget runs for both sides while
  // the trade is still recorded.
  OV_TRY(check_player(q, kOutside, kCounterProposal));
  OV_TRY(forget(mem, a));
  OV_TRY(forget(mem, q));
  OV_TRY(reset(mem, a, q));
  OV_TRY(post(mem, kTradeMessage, kGivenUp));
  // Each computer side counts the event with itself named first, so two computers cause two events
  // and two humans none.
  OV_ASSIGN(const u8 type_q, player_type(mem, q));
  if (type_q == kComputer) OV_TRY(sympathy_event(mem, q, a, kGiveUpEvent));
  OV_ASSIGN(const u8 type_a, player_type(mem, a));
  if (type_a == kComputer) OV_TRY(sympathy_event(mem, a, q, kGiveUpEvent));
  return {};
}

Status forget(MemoriaJogo& mem, u32 p) {
  constexpr std::string_view kOutside = "CalculCompteurProposition player outside the trade tables";
  OV_ASSIGN(const u8 type, player_type(mem, p));
  if (type != kComputer) return {};
  // The type does not prove the range: a number above 3 also counts as a computer and is stopped
  // here, before its hangars are touched.
  OV_TRY(check_player(p, kOutside, kCounterProposal));
  // What it gathered leaves the hangars and is freed.
  return take_second_entries(mem, p, [&mem](u16 unit) -> Result<bool> {
    OV_TRY(set_state(mem, unit, 0));
    return true;
  });
}

// --- Hangar and unit helpers ---------------------------------------------------------------

Status set_state(MemoriaJogo& mem, u16 unit, u8 state) {
  if (unit >= memory_map::kUnitSlots) {
    return unported("CalculCompteurProposition unit outside the unit table", kCounterProposal);
  }
  OV_ASSIGN(const u32 record, core_routines::unit(mem, unit));
  OV_ASSIGN(const u8 now, mem.get(record, unit::kState));
  // A unit in state 0 or 4 is left as it is, with success, and keeps any pending path request.
  if (now == 0 || now == 4) return {};
  OV_TRY(mem.put(record, unit::kState, state));
  // One pending request is shared by the whole unit table, so it is cleared only when it belongs
  // to this unit; 0xFFFF then marks it as free.
  OV_ASSIGN(const u16 pending, mem.u16(kPathRequestUnit));
  if (pending != unit) return {};
  OV_TRY(mem.set_u8(kPathRequestA, 0));
  OV_TRY(mem.set_u8(kPathRequestA + 1, 0));
  OV_TRY(mem.set_u32(kPathRequestWord, 0));
  return mem.set_u16(kPathRequestUnit, 0xFFFF);
}

// Removes entry i and closes the gap, keeping codes and values in step. With 4 entries and i = 1,
// entries 2 and 3 move to 1 and 2, slot 3 is zeroed, the count becomes 3 and the old value 1 is
// returned. The next entry then sits at i, which matters to a caller walking the bag.
Result<u16> bag_retire_index(MemoriaJogo& mem, u32 bag, u32 i) {
  OV_ASSIGN(const u16 count, mem.get(bag, bag::kCount));
  // An empty bag fails this for every i, so count - 1 below cannot drop under zero. The bound on
  // count keeps the shift inside the arrays.
  if (count > bag::kEntries || i >= count) {
    return unported("CalculCompteurProposition bag entry outside the bag", kCounterProposal);
  }
  OV_ASSIGN(const u16 load, mem.get(bag, bag::kLoad));
  OV_TRY(mem.put(bag, bag::kLoad, static_cast<u16>(load - 1)));
  OV_ASSIGN(const u16 value, mem.get(bag, bag::kValues, i));
  for (u32 j = i + 1; j < count; ++j) {
    OV_ASSIGN(const u8 code, mem.get(bag, bag::kCodes, j));
    OV_ASSIGN(const u16 v, mem.get(bag, bag::kValues, j));
    OV_TRY(mem.put(bag, bag::kCodes, j - 1, code));
    OV_TRY(mem.put(bag, bag::kValues, j - 1, v));
  }
  const u32 last = u32{count} - 1;
  OV_TRY(mem.put(bag, bag::kCodes, last, 0));
  OV_TRY(mem.put(bag, bag::kValues, last, 0));
  OV_TRY(mem.put(bag, bag::kCount, static_cast<u16>(count - 1)));
  return value;
}

}  // namespace ov_core::market
