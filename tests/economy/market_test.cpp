// The market's trade fields, the valuation of a deal and the period counters.
#include "economy/market.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/player_records.hpp"
#include "state/unit_record.hpp"
#include "support/economy_fixture.hpp"

namespace market_test {

namespace {

using namespace ov_test::economy;
using ov_core::EngineError;
namespace market = ov_core::market;

// Tests move time by writing this word before a call; the counters take the current frame from
// memory, not as an argument.
constexpr u32 kFrame = ov_core::memory_map::kFrameCounter;

u32 state_of(const MemoriaJogo& mem, u32 p) { return get8(mem, ov_core::memory_map::kTradeState + p); }

// Opens a trade between opener o and partner q in the given state.
void open_trade(MemoriaJogo& mem, u32 o, u32 q, u8 state) {
  // Only the opener gets the own-contact mark, while the contact player and the state are written
  // for both sides. The counters use this difference to find the opener whichever side calls them.
  put8(mem, ov_core::memory_map::kOwnContact + o, 1);
  put8(mem, ov_core::memory_map::kContactPlayer + o, static_cast<u8>(q));
  put8(mem, ov_core::memory_map::kContactPlayer + q, static_cast<u8>(o));
  put8(mem, ov_core::memory_map::kTradeState + o, state);
  put8(mem, ov_core::memory_map::kTradeState + q, state);
}

// A row is 52 bytes per player, one 16-bit amount for each of 26 kinds. Player 2, kind 4 lands at
// 104 + 8, the offset the reset test reads back directly.
void offer(MemoriaJogo& mem, u32 p, u32 kind, u16 n) {
  put16(mem, ov_core::memory_map::kOfferTable + 52 * p + 2 * kind, n);
}
void demand(MemoriaJogo& mem, u32 p, u32 kind, u16 n) {
  put16(mem, ov_core::memory_map::kDemandTable + 52 * p + 2 * kind, n);
}
// Stores the whole byte with the single bit q set, so a second call for the same p replaces the
// earlier ally instead of adding one.
void ally(MemoriaJogo& mem, u32 p, u32 q) {
  put8(mem, player_record(p) + ov_core::alliance::kAllies.offset, static_cast<u8>(1u << q));
}

// The events text with the market messages, bound as the game binds it.
void bind_events(MemoriaJogo& mem) {
  namespace mb = ov_core::message_boxes;
  // The keys are the message numbers: 601 is the refusal and 602 the acceptance. The decision test
  // expects exactly these texts in the message box.
  const std::string ini = "[TEXTE]\r\n601=Recusado\r\n602=Aceito\r\n";
  ASSERT_TRUE(mb::install_events(mem, ov_core::Bytes(ini.begin(), ini.end())));
  const std::string name = "EVENTS.INI";
  ASSERT_TRUE(mem.write(ov_core::memory_map::kEventsFileName, ov_core::Bytes(name.begin(), name.end() + 1)));
}

// Kind, number and text of message box entry k.
std::tuple<u32, u32, std::string> message(const MemoriaJogo& mem, u32 k) {
  namespace mb = ov_core::message_boxes;
  const u32 e = ov_core::memory_map::kMessageBoxes + ov_core::message_box::kSize * k;
  std::string text;
  // The text has no stored length here; it ends at the first zero byte.
  for (u32 a = e + ov_core::message_box::kText.offset; get8(mem, a) != 0; ++a)
    text.push_back(static_cast<char>(get8(mem, a)));
  return {get8(mem, e + ov_core::message_box::kKind.offset), get16(mem, e + ov_core::message_box::kNumber.offset),
          text};
}

TEST(Market, SharedReads) {
  MemoriaJogo mem = image();
  // Stock entries are 32 bytes apart per player and 8 per resource, so 32 + 16 is player 1,
  // resource 2.
  put16(mem, ov_core::memory_map::kResourceStock + 32 + 16, 77);
  EXPECT_EQ(*market::resource(mem, 1, 2), 77u);
  EXPECT_EQ(*market::resource(mem, 1, 3), 0xFFFFu);
  set_player_type(mem, 1, 1);
  EXPECT_EQ(*market::player_type(mem, 1), 1u);
  EXPECT_EQ(*market::player_type(mem, 4), 2u);
  set_sympathy(mem, 2, 3, -41);
  EXPECT_EQ(*market::sympathy(mem, 2, 3), -41);
  // The marks sit on both edges of the skipped range: 0, 15 and 25 count, while 16, 20 and 24 do
  // not, which gives 3 out of six.
  for (const u32 k : {0u, 15u, 16u, 20u, 24u, 25u}) put8(mem, ov_core::memory_map::kOnSale + 26 * 3 + k, 1);
  EXPECT_EQ(*market::count_on_sale(mem, 3), 3u);  // kinds 16 to 24 never count
  // 0xFFFF is the answer for a player without a hangar, so callers must test for it before using
  // the number as a structure index.
  EXPECT_EQ(*market::first_hangar(mem, 2), 0xFFFFu);
  // Each player's list takes 20 bytes of 16-bit slots. These writes fill slots 3 and 5 of player
  // 2, so the search has to pass over the empty slots 0 to 2 and stop at the lower occupied one.
  put16(mem, ov_core::memory_map::kHangarLists + 40 + 6, 12);
  put16(mem, ov_core::memory_map::kHangarLists + 40 + 10, 14);
  EXPECT_EQ(*market::first_hangar(mem, 2), 12u);
  put32(mem, ov_core::memory_map::kAiReserves + 168 * 2, 5);
  // All bits set must come back as -1: the three alert words are read as signed values, 168 bytes
  // apart per player.
  put32(mem, 0x51BA70 + 168 * 2, 0xFFFFFFFF);
  put32(mem, 0x51BA74 + 168 * 2, 9);
  EXPECT_EQ(*market::alert(mem, 2), (std::array<ov_core::i32, 3>{5, -1, 9}));
}

TEST(Market, ResetEndsTheTradeButKeepsTheTables) {
  MemoriaJogo mem = image();
  open_trade(mem, 2, 0, 4);
  put8(mem, ov_core::memory_map::kSubmitted + 2, 0);
  // The values to clear are spread over both sides: acceptance and proposal count belong to player
  // 2, the market count to player 0. A reset that cleared only its first argument would fail the
  // loop below.
  put16(mem, ov_core::memory_map::kAcceptance + 4, 150);
  put16(mem, ov_core::memory_map::kMarketCount, 5);
  put16(mem, ov_core::memory_map::kProposalCount + 4, 9);
  offer(mem, 2, 4, 3);
  ASSERT_TRUE(market::reset(mem, 2, 0));
  for (const u32 p : {2u, 0u}) {
    EXPECT_EQ(state_of(mem, p), 0u);
    // The resting value of the submitted byte is 1, not 0. A zero left behind would make the next
    // trade count as still being edited.
    EXPECT_EQ(get8(mem, ov_core::memory_map::kSubmitted + p), 1u);
    EXPECT_EQ(get8(mem, ov_core::memory_map::kOwnContact + p), 0u);
    // 255 means no partner; 0 could not serve, since it is a valid player number.
    EXPECT_EQ(get8(mem, ov_core::memory_map::kContactPlayer + p), 255u);
    EXPECT_EQ(get16(mem, ov_core::memory_map::kAcceptance + 2 * p), 0u);
    EXPECT_EQ(get16(mem, ov_core::memory_map::kMarketCount + 2 * p), 0u);
    EXPECT_EQ(get16(mem, ov_core::memory_map::kProposalCount + 2 * p), 0u);
  }
  EXPECT_EQ(get16(mem, ov_core::memory_map::kOfferTable + 104 + 8), 3u);
}

// --- Valuation --------------------------------------------------------------------------

struct Deal {
  // Type 2 is a computer, which weighs the deal with its own sympathy. With type 1, a human, the
  // view of partner 2 is used instead.
  u8 type;  // of the valued player 1
  u16 offered2, offered5, offered_gold;
  u16 asked2, asked5;
  ov_core::i16 liking;  // sympathy of the one whose view counts
  bool allied;          // the partner 2 counts player 1 as an ally
  // A percentage: what the weighing side receives against what it gives, after the sympathy
  // correction. 100 is an even deal.
  u16 acceptance;
  // The gain of the weighing side as a 16-bit word, so a loss wraps: -30 is stored as 0xFFE2.
  u16 balance;
};

TEST(Market, ValuationByTheSideThatWeighsIt) {
  // The correction S is the sympathy plus 20 for an ally or minus 20 otherwise. A computer divides
  // what it asks by 100 + S: in the first row 90 * 100 / 90 = 100. In the second, 25 against the
  // 20 offered gives 125 and a balance of 5. For a human, the offer is multiplied instead: in the
  // last row 42 (42.5 cut down) against the 30 asked gives 140 and a balance of 12.
  const Deal deals[] = {
      {2, 0, 0, 0, 0, 3, 10, false, 100, 100},  // a computer giving nothing accepts
      {2, 2, 0, 0, 0, 1, 0, true, 125, 5},      // U = 3000 / 120 = 25
      {2, 0, 1, 0, 0, 0, 0, false, 0, 0xFFE2},  // receiving nothing: a loss of 30
      {1, 2, 0, 0, 0, 0, 0, false, 200, 16},    // a human asking nothing but giving W = 16
      {1, 0, 0, 0, 0, 0, 0, false, 0, 0},       // nothing either way
      {1, 2, 0, 5, 0, 1, 50, true, 140, 12},    // W = 25 * 170 / 100 = 42
  };
  for (const Deal& d : deals) {
    MemoriaJogo mem = image();
    // Kind 2 is worth 10, kind 5 is worth 30 and one unit of resource 0 is worth 1, so the last
    // row offers 2 * 10 + 5 = 25.
    put8(mem, ov_core::memory_map::kKindValues + 2, 10);
    put8(mem, ov_core::memory_map::kKindValues + 5, 30);
    put8(mem, ov_core::memory_map::kResourceValues + 0, 1);
    open_trade(mem, 1, 2, 3);
    set_player_type(mem, 1, d.type);
    set_player_type(mem, 2, 2);
    offer(mem, 1, 2, d.offered2);
    offer(mem, 1, 5, d.offered5);
    // Resource amounts take 6 bytes per player, so offset 6 is player 1, resource 0.
    put16(mem, ov_core::memory_map::kOfferResources + 6, d.offered_gold);
    demand(mem, 1, 2, d.asked2);
    demand(mem, 1, 5, d.asked5);
    // Sympathy is directional: the pair (1, 2) is what 1 feels for 2. Writing the wrong direction
    // would leave the valuation working with the other player's unset value.
    if (d.type == 2)
      set_sympathy(mem, 1, 2, d.liking);
    else
      set_sympathy(mem, 2, 1, d.liking);
    if (d.allied) ally(mem, 2, 1);
    ASSERT_TRUE(market::evaluate(mem, 1));
    EXPECT_EQ(get16(mem, ov_core::memory_map::kAcceptance + 2), d.acceptance) << int(d.type) << " " << d.offered2;
    // The balance is one word shared by all trades, not a table by player, so it holds the result
    // of the latest valuation.
    EXPECT_EQ(get16(mem, ov_core::memory_map::kBalance), d.balance) << int(d.type) << " " << d.offered2;
  }
}

TEST(Market, ValuationRefusesADivisorOfZero) {
  MemoriaJogo mem = image();
  open_trade(mem, 1, 2, 3);
  set_player_type(mem, 1, 2);
  // Without an alliance S is -80 - 20 = -100. The demand below is needed as well, so that there is
  // a value to divide.
  set_sympathy(mem, 1, 2, -80);  // outside what the game writes: 100 + S = 0
  demand(mem, 1, 2, 1);
  put8(mem, ov_core::memory_map::kKindValues + 2, 10);
  EXPECT_EQ(market::evaluate(mem, 1).error(),
            EngineError::unported_callee("CalculCompteurMarche valuation division", 0x466E1A));
}

// --- Market counter --------------------------------------------------------------------------

// A human opener 0 and a computer partner 1 negotiating a deal worth `offered` against 100.
MemoriaJogo negotiation(u8 offered) {
  MemoriaJogo mem = image();
  open_trade(mem, 0, 1, 3);
  set_player_type(mem, 0, 1);
  set_player_type(mem, 1, 2);
  // The 20 cancels the 20 taken off for a missing alliance. With S at 0 the acceptance equals
  // `offered`, so the cases can state the threshold directly.
  set_sympathy(mem, 1, 0, 20);  // with no alliance: S = 0
  put8(mem, ov_core::memory_map::kKindValues + 7, offered);
  put8(mem, ov_core::memory_map::kKindValues + 8, 100);
  offer(mem, 0, 7, 1);
  demand(mem, 0, 8, 1);
  // One period lasts 100 frames; a submitted deal is counted on frames that are multiples of it.
  put16(mem, ov_core::memory_map::kMarketPeriod, 100);
  return mem;
}

TEST(Market, NegotiationIsDecidedAfterSeventeenPeriods) {
  struct Case {
    u8 offered;
    u32 state;  // of both players afterwards
    u16 acceptance;
    u32 message;
    const char* text;
  };
  // The two cases lie on either side of the threshold: 100 percent moves both players to state 4,
  // and 99 resets the trade, which also clears the acceptance to 0.
  const Case cases[] = {{100, 4, 100, 602, "Aceito"}, {99, 0, 0, 601, "Recusado"}};
  for (const Case& c : cases) {
    MemoriaJogo mem = negotiation(c.offered);
    bind_events(mem);
    // Frames 300, 400 and so on up to 1800 are the multiples of 100 in this span, which makes 16
    // counts. The frames between them must leave the counter alone.
    for (u32 frame = 250; frame < 1900; ++frame) {
      put32(mem, kFrame, frame);
      ASSERT_TRUE(market::counter_market(mem, 0)) << frame;
    }
    EXPECT_EQ(get16(mem, ov_core::memory_map::kMarketCount), 16u);
    EXPECT_EQ(state_of(mem, 0), 3u);
    // Nothing is announced while the count runs; the first message box entry comes with the
    // decision.
    EXPECT_EQ(get16(mem, ov_core::memory_map::kMessageBoxWrite), 0u);
    // Frame 1900 is the seventeenth multiple and triggers the decision. This call is made for the
    // partner, which shows that either side can drive the trade of opener 0.
    put32(mem, kFrame, 1900);
    // The decision is told by a market message.
    const auto r = market::counter_market(mem, 1);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(state_of(mem, 0), c.state) << int(c.offered);
    EXPECT_EQ(state_of(mem, 1), c.state) << int(c.offered);
    EXPECT_EQ(get16(mem, ov_core::memory_map::kAcceptance), c.acceptance) << int(c.offered);
    EXPECT_EQ(message(mem, 0), std::make_tuple(33u, c.message, std::string(c.text)));
    EXPECT_EQ(get16(mem, ov_core::memory_map::kMessageBoxWrite), 1u);
  }
}

TEST(Market, WithoutTheEventsTextTheDecisionFailsAsTheMessageBoxesDo) {
  MemoriaJogo mem = negotiation(100);
  // With 16 periods already counted, the single call at frame 1900 reaches the decision without
  // running the loop.
  put16(mem, ov_core::memory_map::kMarketCount, 16);
  put32(mem, kFrame, 1900);
  EXPECT_EQ(market::counter_market(mem, 0).error(),
            EngineError::unported_callee(
                "MessageBoxSet EVENTS filename 0x509094 not bound (bytes-only EVENTS entry; bind the EVENTS host)",
                0x469A68));
  EXPECT_EQ(state_of(mem, 0), 4u);  // written before the message; the caller's transaction drops it
}

TEST(Market, DealBeingEditedIsNeitherCountedNorValued) {
  MemoriaJogo mem = negotiation(100);
  // A zero here means the opener is still editing. Frames 0 to 499 include several multiples of
  // 100, so only this byte keeps the count at 0.
  put8(mem, ov_core::memory_map::kSubmitted, 0);
  for (u32 frame = 0; frame < 500; ++frame) {
    put32(mem, kFrame, frame);
    ASSERT_TRUE(market::counter_market(mem, 0));
  }
  EXPECT_EQ(get16(mem, ov_core::memory_map::kMarketCount), 0u);
  EXPECT_EQ(get16(mem, ov_core::memory_map::kAcceptance), 0u);
  put16(mem, ov_core::memory_map::kMarketPeriod, 0);
  ASSERT_TRUE(market::counter_market(mem, 0));  // the period is only needed once submitted
  put8(mem, ov_core::memory_map::kSubmitted, 1);
  // The period divides the frame number, so a zero period has to be reported before the division,
  // and this happens as soon as the deal is submitted.
  EXPECT_EQ(market::counter_market(mem, 0).error(),
            EngineError::unported_callee("CalculCompteurMarche period 0", 0x466E1A));
}

// --- Proposal counter ----------------------------------------------------------------------------

TEST(Market, DeliveryWaitCountsPeriodsAndRecallsTheDeal) {
  constexpr const char* kNoEvents =
      "MessageBoxSet EVENTS filename 0x509094 not bound (bytes-only EVENTS entry; bind the EVENTS host)";
  struct Case {
    u8 state;
    u32 frame;
    // 0 shows that delivery went through and reset the trade before the message failed. 6 shows
    // that the preset 5 was counted up and the message failed before any delivery.
    u32 count;  // of the opener afterwards
    const char* text;
    u32 address;
  };
  // Frame 301 is no multiple of 100, yet it delivers too: the period governs the counting, not the
  // delivery attempt. Frame 1600 is period 16, a multiple of eight, while 300 is only period 3;
  // the reminder follows the frame number, not the stored count.
  const Case cases[] = {
      // Counted, then a delivery attempt: an empty deal is delivered at once (the trade is reset)
      // and its message 603 is refused here without the events text.
      {4, 300, 0, kNoEvents, 0x469A68},
      {4, 301, 0, kNoEvents, 0x469A68},
      // Every eighth period: message 602 first, refused here without the events text.
      {4, 1600, 6, kNoEvents, 0x469A68},
      {5, 300, 0, kNoEvents, 0x469A68},  // delivery without counting
  };
  for (const Case& c : cases) {
    for (const u32 caller : {0u, 1u}) {  // the trade is counted on its opener
      MemoriaJogo mem = image();
      open_trade(mem, 0, 1, c.state);
      put16(mem, ov_core::memory_map::kProposalPeriod, 100);
      put16(mem, ov_core::memory_map::kProposalCount, 5);
      put32(mem, kFrame, c.frame);
      EXPECT_EQ(market::counter_proposal(mem, caller).error(), EngineError::unported_callee(c.text, c.address))
          << c.frame;
      EXPECT_EQ(get16(mem, ov_core::memory_map::kProposalCount), c.count) << c.frame;
    }
  }
  // The proposal period is left unset here. State 3 returns before using it, so the call succeeds,
  // while the same trade in state 4 reports the zero period.
  MemoriaJogo mem = image();
  open_trade(mem, 0, 1, 3);
  ASSERT_TRUE(market::counter_proposal(mem, 0));
  open_trade(mem, 0, 1, 4);
  EXPECT_EQ(market::counter_proposal(mem, 0).error(),
            EngineError::unported_callee("CalculCompteurProposition period 0", 0x466EE1));
  // Without an open trade both counters succeed and do nothing, even with no period set.
  MemoriaJogo idle = image();
  ASSERT_TRUE(market::counter_market(idle, 2));
  ASSERT_TRUE(market::counter_proposal(idle, 2));
}

// --- Giving up a deal ---------------------------------------------------------------------------

TEST(Market, ForgetFreesWhatAComputerGathered) {
  MemoriaJogo mem = image();
  set_player_type(mem, 2, 2);
  // Hangar 30: a worker, then two others; hangar 31: another unit before a second worker.
  const u16 a = 10, b = 11, c = 12, d = 13, e = 14;
  // Kind 9 is the worker. Units set without a state argument are in state 7; only c is given
  // another one, 4.
  set_unit(mem, a, 9);
  set_unit(mem, b, 5);
  set_unit(mem, c, 6, 4);
  set_unit(mem, d, 5);
  set_unit(mem, e, 9);
  set_structure(mem, 30, 10, 6, {a, b, c});
  set_structure(mem, 31, 10, 6, {d, e});
  // The hangars go into slots 1 and 3 of player 2's list, leaving gaps, so the walk must cover the
  // whole list and not end at the first empty slot.
  put16(mem, ov_core::memory_map::kHangarLists + 40 + 2, 30);
  put16(mem, ov_core::memory_map::kHangarLists + 40 + 6, 31);
  // Releasing b must also drop its pending request, otherwise the request would still name a unit
  // that has been let go. The three request fields are checked at the end of the test.
  put16(mem, ov_core::memory_map::kPathRequestUnit, b);  // b has a path request pending
  put8(mem, ov_core::memory_map::kPathRequestA, 7);
  put32(mem, ov_core::memory_map::kPathRequestWord, 9);
  ASSERT_TRUE(market::forget(mem, 2));
  // Only a remains: it is both the first entry and the first worker met. The freed slot behind it
  // is zeroed and the load word at 102 agrees with the count.
  EXPECT_EQ(get16(mem, structure_bag(30)), 1u);
  EXPECT_EQ(get16(mem, structure_bag(30) + 6), a);
  EXPECT_EQ(get16(mem, structure_bag(30) + 8), 0u);
  EXPECT_EQ(get16(mem, structure_bag(30) + 102), 1u);
  // Legacy: a hangar's first entry always stays; only the first worker met is spared otherwise.
  EXPECT_EQ(get16(mem, structure_bag(31)), 1u);
  EXPECT_EQ(get16(mem, structure_bag(31) + 6), d);
  // A released unit goes from state 7 to 0. Unit c also leaves the hangar but keeps its state 4,
  // so removal from the bag and the change of state are separate steps.
  const std::pair<u16, u8> states[] = {{a, 7}, {b, 0}, {c, 4}, {d, 7}, {e, 0}};
  for (const auto& [unit, state] : states)
    EXPECT_EQ(get8(mem, unit_record(unit) + ov_core::unit::kState.offset), state) << unit;
  EXPECT_EQ(get16(mem, ov_core::memory_map::kPathRequestUnit), 0xFFFFu);
  EXPECT_EQ(get8(mem, ov_core::memory_map::kPathRequestA), 0u);
  EXPECT_EQ(get32(mem, ov_core::memory_map::kPathRequestWord), 0u);
}

TEST(Market, ForgetLeavesHumansAndLoneEntriesAlone) {
  MemoriaJogo mem = image();
  set_unit(mem, 10, 5);
  set_unit(mem, 11, 5);
  set_structure(mem, 30, 10, 6, {10, 11});
  set_structure(mem, 32, 10, 6, {11});
  put16(mem, ov_core::memory_map::kHangarLists, 30);
  set_player_type(mem, 0, 1);
  // The type check comes first: a human's hangar keeps both units, although the second one would
  // be released for a computer.
  ASSERT_TRUE(market::forget(mem, 0));
  EXPECT_EQ(get16(mem, structure_bag(30)), 2u);
  // Offset 20 is the first slot of player 1. Its hangar holds a single entry that is not a worker,
  // and the rule for first entries still keeps it.
  put16(mem, ov_core::memory_map::kHangarLists + 20, 32);
  set_player_type(mem, 1, 2);
  ASSERT_TRUE(market::forget(mem, 1));
  EXPECT_EQ(get16(mem, structure_bag(32)), 1u);
  EXPECT_EQ(get8(mem, unit_record(11) + ov_core::unit::kState.offset), 7u);
}

// --- Tables of players 0 to 3 only ---------------------------------------------------------------

TEST(Market, PlayersPastTheTradeTablesAreRefused) {
  const auto outside_market =
      EngineError::unported_callee("CalculCompteurMarche player outside the trade tables", 0x466E1A);
  const auto outside_proposal =
      EngineError::unported_callee("CalculCompteurProposition player outside the trade tables", 0x466EE1);
  MemoriaJogo mem = image();
  EXPECT_EQ(market::counter_market(mem, 4).error(), outside_market);
  EXPECT_EQ(market::counter_proposal(mem, 5).error(), outside_proposal);
  // Player 3 itself is within the tables; the refusal comes from its partner number, which would
  // otherwise be used as an index.
  put8(mem, ov_core::memory_map::kContactPlayer + 3, 7);  // a partner byte no trade writes
  EXPECT_EQ(market::counter_market(mem, 3).error(), outside_market);
  EXPECT_EQ(market::counter_proposal(mem, 3).error(), outside_proposal);
  // The second player is checked as well as the first, since reset writes the fields of both.
  EXPECT_EQ(market::reset(mem, 0, 4).error(),
            EngineError::unported_callee("market reset outside the trade tables", 0x466E1A));
  EXPECT_EQ(get8(mem, ov_core::memory_map::kTradeState + 4), 0u);  // the byte after the table is untouched
  put8(mem, ov_core::memory_map::kOwnContact + 2, 1);
  put8(mem, ov_core::memory_map::kContactPlayer + 2, 200);
  EXPECT_EQ(market::evaluate(mem, 2).error(),
            EngineError::unported_callee("CalculCompteurMarche partner outside the trade tables", 0x466E1A));
  // The player has to be a computer, otherwise forget would return before looking at the hangar
  // number.
  set_player_type(mem, 1, 2);
  put16(mem, ov_core::memory_map::kHangarLists + 20, 1000);
  EXPECT_EQ(market::forget(mem, 1).error(),
            EngineError::unported_callee("CalculCompteurProposition hangar outside the structure table", 0x466EE1));
  EXPECT_EQ(market::set_state(mem, 800, 0).error(),
            EngineError::unported_callee("CalculCompteurProposition unit outside the unit table", 0x466EE1));
  // Nothing was put into this bag, so even index 0 lies past its count and is refused.
  EXPECT_EQ(market::bag_retire_index(mem, structure_bag(40), 0).error(),
            EngineError::unported_callee("CalculCompteurProposition bag entry outside the bag", 0x466EE1));
}

}  // namespace

}  // namespace market_test
