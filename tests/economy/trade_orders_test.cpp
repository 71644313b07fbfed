// Opening a trade, placing items and the market orders.
#include <gtest/gtest.h>

#include <string>

#include "economy/market.hpp"
#include "economy/trade_fixture.hpp"
#include "services/message_boxes.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "support/economy_fixture.hpp"

namespace trade_orders_test {

namespace {

using namespace ov_test::economy;
using ov_core::EngineError;
using ov_core::OrderTag;
namespace market = ov_core::market;
namespace mm = ov_core::memory_map;

// Checks the market by planting players, units, hangars and stocks in a memory image, running one
// call or a series of orders, and reading the tables back. bind installs the event texts and their
// file name; the tests that look for a message box number call it first. Placed items live in an
// offer and a demand table with one row per player, and a side byte selects which of them the next
// item enters. Orders within one test build on each other, so their sequence matters.
void bind(MemoriaJogo& mem) {
  const std::string ini = "[TEXTE]\r\n399=Aliado\r\n400=Aliado\r\n605=Pedido\r\n606=Aberto\r\n";
  ASSERT_TRUE(ov_core::message_boxes::install_events(mem, ov_core::Bytes(ini.begin(), ini.end())));
  const std::string name = "EVENTS.INI";
  ASSERT_TRUE(mem.write(mm::kEventsFileName, ov_core::Bytes(name.begin(), name.end() + 1)));
}

// Each player has a row of 26 words, one per kind, hence the stride of 52 bytes: player 1's kind 3
// is at 52 + 6 = 58.
u16 offer_of(const MemoriaJogo& mem, u32 p, u32 k) { return get16(mem, mm::kOfferTable + 52 * p + 2 * k); }
u16 demand_of(const MemoriaJogo& mem, u32 p, u32 k) { return get16(mem, mm::kDemandTable + 52 * p + 2 * k); }

}  // namespace

TEST(TradeOpening, LodgeOpensOnlyBetweenFreePlayersWithHangars) {
  struct Case {
    const char* what;
    bool o_hangar, v_hangar;
    u8 o_state, v_state;
    bool opened;
  };
  // Each refused row changes one condition of the first row, so a refusal can be put down to that
  // condition alone.
  const Case cases[] = {{"both free with hangars", true, true, 0, 0, true},
                        {"the post's owner without hangar", false, true, 0, 0, false},
                        {"the trader's owner without hangar", true, false, 0, 0, false},
                        {"the post's owner trading elsewhere", true, true, 3, 0, false},
                        {"the trader's owner trading elsewhere", true, true, 0, 1, false}};
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    bind(mem);
    set_player_type(mem, 0, 1);
    set_player_type(mem, 1, 1);
    put8(mem, mm::kLocalPlayer, 2);
    put8(mem, structure_record(50) + ov_core::structure::kOwner.offset, 1);  // the trading post of player 1
    trade_unit(mem, 7, 10, 0);                                               // player 0's trader
    if (c.o_hangar) trade_hangar(mem, 1, 0, 30, {});
    if (c.v_hangar) trade_hangar(mem, 0, 0, 31, {});
    put8(mem, mm::kTradeState + 1, c.o_state);
    put8(mem, mm::kTradeState, c.v_state);
    put8(mem, mm::kUnitTechnology + 3, 1);        // player 0 knows kind 3
    // A player's technology row is 26 bytes, so player 1's kind 20 is at 26 + 20 = 46. The same
    // place in the on-sale table must stay 0.
    put8(mem, mm::kUnitTechnology + 26 + 20, 1);  // player 1 knows kind 20, never listed
    ASSERT_EQ(*market::lodge(mem, 50, 7), c.opened) << c.what;
    if (!c.opened) {
      // 255 marks that no contact is open; the checks further down hold only for an opened trade.
      EXPECT_EQ(get8(mem, mm::kContactPlayer), 255u) << c.what;
      continue;
    }
    EXPECT_EQ(get8(mem, mm::kTradeState), 1u);
    EXPECT_EQ(get8(mem, mm::kTradeState + 1), 1u);
    EXPECT_EQ(get8(mem, mm::kOwnContact), 1u);
    EXPECT_EQ(get8(mem, mm::kContactPlayer), 1u);
    EXPECT_EQ(get8(mem, mm::kContactPlayer + 1), 0u);
    EXPECT_EQ(get8(mem, mm::kOnSale + 3), 1u);
    EXPECT_EQ(get8(mem, mm::kOnSale + 26 + 20), 0u);
    EXPECT_EQ(get16(mem, mm::kKindCounts + 6), 1u);
    EXPECT_EQ(get16(mem, mm::kGoodsWords + 6 + 4), 1u);
    EXPECT_EQ(get16(mem, mm::kListMode + 2), 1u);
    EXPECT_EQ(get16(mem, mm::kMessageBoxes + ov_core::message_box::kNumber.offset), 606u);
  }
}

TEST(TradeOpening, ComputerOpenerAsksForKindsThenResourcesItLacks) {
  MemoriaJogo mem = image();
  bind(mem);
  set_player_type(mem, 2, 2);
  set_player_type(mem, 1, 1);
  // The first kind list asks 4, 6, 8; the partner sells 4, 6, 8.
  const u16 first[9] = {4, 6, 8, 1, 1, 1, 1, 1, 1};
  for (u32 i = 0; i < 9; ++i) put16(mem, mm::kFirstKindList + 2 * i, first[i]);
  for (u32 i = 0; i < 4; ++i) put16(mem, mm::kSecondKindList + 2 * i, 2);
  for (const u32 k : {4u, 6u, 8u}) put8(mem, mm::kUnitTechnology + 26 + k, 1);
  // Seed giving n = 2: (16807 × seed) mod 3 = 1.
  u32 seed = 1;
  while (next_random(seed) % 3 != 1) ++seed;
  put32(mem, mm::kRandomSeed, seed);
  // Reserve level of resource 0 (third word) 10 with a stock of 4; the partner holds 3.
  put32(mem, mm::kAiReserves + 168 * 2 + 8, 10);
  // The opener lacks 10 - 4 = 6 of the resource, more than the 3 its partner holds, so the demand
  // is cut to 3. A stock row takes 32 bytes per player.
  put16(mem, mm::kResourceStock + 32 * 2, 4);
  put16(mem, mm::kResourceStock + 32 * 1, 3);
  const auto opened = market::init_table(mem, 2, 1);
  ASSERT_TRUE(opened) << opened.error().display();
  EXPECT_EQ(get8(mem, mm::kTradeState + 2), 2u);
  // With n = 2 the first two kinds of the list, 4 and 6, are asked and the third is left out.
  EXPECT_EQ(demand_of(mem, 2, 4), 1u);
  EXPECT_EQ(demand_of(mem, 2, 6), 1u);
  EXPECT_EQ(demand_of(mem, 2, 8), 0u);
  // A human partner's resource is asked up to what it holds.
  EXPECT_EQ(get16(mem, mm::kDemandResources + 12), 3u);
  EXPECT_EQ(get16(mem, mm::kMessageBoxes + ov_core::message_box::kNumber.offset), 605u);
}

TEST(TradeOpening, DisposeRefusesTheNinthUnitAndAComputersFifth) {
  MemoriaJogo mem = image();
  put8(mem, mm::kContactPlayer, 1);
  for (u32 i = 0; i < 8; ++i) ASSERT_TRUE(market::dispose(mem, 0, 1, 5));
  EXPECT_EQ(offer_of(mem, 0, 5), 8u);
  // The ninth call still returns success; the limit shows only in the count, which stays at 8.
  ASSERT_TRUE(market::dispose(mem, 0, 1, 5));
  EXPECT_EQ(offer_of(mem, 0, 5), 8u);
  // On the demand side, a computer partner gives at most a fifth of its stock.
  set_player_type(mem, 1, 2);
  put8(mem, mm::kTableSide, 1);
  // A fifth of 12 is 2 in whole numbers, so three of the five calls below add nothing.
  put16(mem, mm::kResourceStock + 32 + 8, 12);
  for (u32 i = 0; i < 5; ++i) ASSERT_TRUE(market::dispose(mem, 0, 2, 1));
  EXPECT_EQ(get16(mem, mm::kDemandResources + 2), 2u);
  EXPECT_EQ(get8(mem, mm::kItemInfo), 1u);
  EXPECT_EQ(get8(mem, mm::kItemInfo + 2), 1u);
  EXPECT_EQ(get8(mem, mm::kItemInfo + 3), 2u);
}

TEST(MarketOrders, TakeBackNumbersKindsThenResources) {
  MemoriaJogo mem = image();
  put16(mem, mm::kOfferTable + 2 * 3, 2);
  put16(mem, mm::kOfferResources + 2, 5);
  // Items are numbered over the non-empty entries, kinds first: kind 3 is item 0 and resource 1 is
  // item 1. Taking one of two units leaves kind 3 in the list, so the resource keeps its number
  // for the next order.
  ASSERT_TRUE(market::order(mem, 0, OrderTag::TakeBackOffer, 0, 0));
  EXPECT_EQ(offer_of(mem, 0, 3), 1u);
  EXPECT_EQ(get16(mem, mm::kKindCounts + 6), 1u);
  ASSERT_TRUE(market::order(mem, 0, OrderTag::TakeBackOffer, 1, 0));
  EXPECT_EQ(get16(mem, mm::kOfferResources + 2), 4u);
  EXPECT_EQ(get16(mem, mm::kGoodsWords + 2), 1u);
  EXPECT_EQ(get8(mem, mm::kItemInfo + 1), 1u);                        // taken back
  ASSERT_TRUE(market::order(mem, 0, OrderTag::TakeBackOffer, 2, 0));  // no item 2: nothing
  EXPECT_EQ(get16(mem, mm::kOfferResources + 2), 4u);
  ASSERT_TRUE(market::order(mem, 0, OrderTag::TableSide, 1, 0));  // the next item goes to the demand side
  ASSERT_TRUE(market::order(mem, 0, OrderTag::PlaceItem, 1, 9));
  EXPECT_EQ(demand_of(mem, 0, 9), 1u);
  ASSERT_TRUE(market::order(mem, 0, OrderTag::TakeBackDemand, 0, 0));
  EXPECT_EQ(demand_of(mem, 0, 9), 0u);
  ASSERT_TRUE(market::order(mem, 0, OrderTag::MarketNothing, 0, 0));
  EXPECT_EQ(market::order(mem, 0, OrderTag::LayTrap, 0, 0).error(),
            EngineError::unported_callee("market order tag", 0x45F27E));
}

TEST(MarketOrders, ImmediateExchangeWaitsForAHumansPartner) {
  MemoriaJogo mem = image();
  set_player_type(mem, 0, 1);
  set_player_type(mem, 1, 1);
  put8(mem, mm::kHangarCapacity, 10);
  trade_unit(mem, 10, 3, 1);
  trade_hangar(mem, 0, 0, 30, {});
  trade_hangar(mem, 1, 0, 31, {10});
  put16(mem, mm::kOfferTable + 52 + 6, 1);  // player 1 offers its kind-3 unit
  // The order acts as a toggle while the partner has not agreed: the first sets player 0's flag,
  // the second clears it, and the unit stays in hangar 31.
  ASSERT_TRUE(market::order(mem, 0, OrderTag::Exchange, 1, 0));
  EXPECT_EQ(get8(mem, mm::kAgreeFlags), 1u);
  ASSERT_TRUE(market::order(mem, 0, OrderTag::Exchange, 1, 0));
  EXPECT_EQ(get8(mem, mm::kAgreeFlags), 0u);
  EXPECT_EQ(get16(mem, structure_bag(31)), 1u);
  // Player 1's agreement is planted directly. With it in place the next order performs the
  // exchange at once, then empties the offer and clears the flag.
  put8(mem, mm::kAgreeFlags + 1, 1);
  ASSERT_TRUE(market::order(mem, 0, OrderTag::Exchange, 1, 0));
  EXPECT_EQ(get16(mem, structure_bag(31)), 0u);
  EXPECT_EQ(get16(mem, structure_bag(30)), 1u);
  // A bag starts with its entry count; the entry values begin 6 bytes in.
  EXPECT_EQ(get16(mem, structure_bag(30) + 6), 10u);
  EXPECT_EQ(get8(mem, unit_record(10)), 1u);  // it keeps its owner
  EXPECT_EQ(offer_of(mem, 1, 3), 0u);
  EXPECT_EQ(get8(mem, mm::kAgreeFlags + 1), 0u);
}

TEST(MarketOrders, FreeHangarCountsOnlyForeignUnitEntries) {
  MemoriaJogo mem = image();
  put8(mem, mm::kHangarCapacity, 4);
  trade_unit(mem, 10, 3, 1);
  trade_unit(mem, 11, 3, 1);
  trade_hangar(mem, 0, 0, 30, {10, 11});
  trade_hangar(mem, 0, 1, 31, {10});
  // Both units in hangar 30 belong to player 1, so it counts 2 against 1 for hangar 31, and the
  // lower count is chosen.
  EXPECT_EQ(*market::free_hangar(mem, 0), 31u);
  // A resource entry whose value is no unit index is not read as a unit.
  put8(mem, structure_bag(30) + 66 + 1, 2);
  put16(mem, structure_bag(30) + 6 + 2, 0xFFFF);
  // With the resource entry skipped both hangars count 1, and the tie goes to the earlier slot.
  EXPECT_EQ(*market::free_hangar(mem, 0), 30u);
}

TEST(MarketOrders, AllianceOrderEndsWithoutAMovie) {
  MemoriaJogo mem = image();
  bind(mem);
  put8(mem, mm::kLocalPlayer, 0);
  ASSERT_TRUE(market::order(mem, 0, OrderTag::Ally, 1, 0));
  // Allies are a bit mask by player number, so player 1 is bit value 2.
  EXPECT_EQ(get8(mem, player_record(0) + ov_core::alliance::kAllies.offset) & 2u, 2u);
  EXPECT_EQ(get16(mem, mm::kMessageBoxes + ov_core::message_box::kNumber.offset), 400u);
  ASSERT_TRUE(market::order(mem, 0, OrderTag::Ally, 0, 0));  // towards oneself: nothing is started
}

}  // namespace trade_orders_test
