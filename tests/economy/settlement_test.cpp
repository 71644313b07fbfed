// Delivery of an accepted deal: what is owed, what is missing, the swap of the
// hangars, the payment and the sympathy; the bag append shared by the market.
#include <gtest/gtest.h>

#include <string>

#include "economy/market.hpp"
#include "economy/trade_fixture.hpp"
#include "services/message_boxes.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "support/economy_fixture.hpp"

namespace settlement_test {

namespace {

using namespace ov_test::economy;
namespace market = ov_core::market;
namespace mm = ov_core::memory_map;

constexpr u32 kStock = ov_core::memory_map::kResourceStock;  // amount counter, + 32p + 8r
constexpr u32 kReserve = ov_core::memory_map::kPlayerStock;  // reserve counter

// Player 0 (human, local) opened a trade with player 1 (computer), now in state 4.
MemoriaJogo accepted() {
  MemoriaJogo mem = image();
  set_player_type(mem, 0, 1);
  set_player_type(mem, 1, 2);
  put8(mem, mm::kLocalPlayer, 0);
  put8(mem, mm::kOwnContact, 1);
  put8(mem, mm::kContactPlayer, 1);
  put8(mem, mm::kContactPlayer + 1, 0);
  put8(mem, mm::kTradeState, 4);
  put8(mem, mm::kTradeState + 1, 4);
  const std::string ini = "[TEXTE]\r\n603=Entregue\r\n";
  EXPECT_TRUE(ov_core::message_boxes::install_events(mem, ov_core::Bytes(ini.begin(), ini.end())));
  const std::string name = "EVENTS.INI";
  EXPECT_TRUE(mem.write(mm::kEventsFileName, ov_core::Bytes(name.begin(), name.end() + 1)));
  return mem;
}

void stock(MemoriaJogo& mem, u32 p, u32 r, u16 n) {
  put16(mem, kStock + 32 * p + 8 * r, n);
  put16(mem, kReserve + 32 * p + 8 * r, n);
}

std::vector<u16> bag_units(const MemoriaJogo& mem, u32 bag) {
  std::vector<u16> out;
  for (u32 i = 0; i < get16(mem, bag); ++i)
    out.push_back(get16(mem, bag + ov_core::bag::kValues.entry<0>().offset + 2 * i));
  return out;
}

}  // namespace

TEST(Settlement, BagTakeRefusesAThirtyFirstEntry) {
  MemoriaJogo mem = image();
  const u32 bag = structure_bag(40);
  put16(mem, bag, 29);
  put16(mem, bag + ov_core::bag::kLoad.offset, 29);
  ASSERT_EQ(*market::bag_take(mem, bag, 1, 77), 29u);
  EXPECT_EQ(get16(mem, bag), 30u);
  EXPECT_EQ(get16(mem, bag + ov_core::bag::kValues.entry<0>().offset + 2 * 29), 77u);
  EXPECT_EQ(get8(mem, bag + ov_core::bag::kCodes.entry<0>().offset + 29), 1u);
  EXPECT_EQ(get16(mem, bag + ov_core::bag::kLoad.offset), 30u);
  // The next append would write past the thirty entries: refused, nothing written.
  EXPECT_FALSE(market::bag_take(mem, bag, 1, 78));
  EXPECT_EQ(get16(mem, bag), 30u);
  EXPECT_EQ(get16(mem, bag + ov_core::bag::kLoad.offset), 30u);
}

TEST(Settlement, HangarHasCountsUnitsOfAKindAcrossHangars) {
  MemoriaJogo mem = image();
  trade_unit(mem, 10, 3, 0);
  trade_unit(mem, 11, 5, 0);
  trade_unit(mem, 12, 3, 0);
  trade_hangar(mem, 0, 0, 30, {10, 11});
  trade_hangar(mem, 0, 2, 31, {12});
  put8(mem, structure_bag(31) + 66 + 1, 2);  // a resource entry whose value names a kind-3 unit
  put16(mem, structure_bag(31) + 6 + 2, 10);
  put16(mem, structure_bag(31), 2);
  const std::tuple<u32, u32, bool> cases[] = {{3, 0, false}, {3, 1, true}, {3, 2, true},
                                              {3, 3, false}, {5, 1, true}, {6, 1, false}};
  for (const auto& [k, n, has] : cases) EXPECT_EQ(*market::hangar_has(mem, 0, k, n), has) << k << " " << n;
}

TEST(Settlement, MissingUnitsHoldTheDeliveryBack) {
  MemoriaJogo mem = accepted();
  trade_unit(mem, 10, 3, 0);
  trade_hangar(mem, 0, 0, 30, {10});
  put16(mem, mm::kOfferTable + 2 * 3, 2);  // the local player owes two units of kind 3 and holds one
  ASSERT_TRUE(market::settle(mem, 0));
  const u32 missing = market::missing_bag(0);
  EXPECT_EQ(missing, 0x4DDA28u);
  EXPECT_EQ(get16(mem, missing), 1u);
  EXPECT_EQ(get16(mem, missing + 2), 6u);
  EXPECT_EQ(get8(mem, missing + 66), 6u);
  EXPECT_EQ(get16(mem, missing + 6), 3u);
  EXPECT_EQ(get8(mem, mm::kTradeState), 4u);
  EXPECT_EQ(bag_units(mem, structure_bag(30)), std::vector<u16>{10});
}

TEST(Settlement, OwedEntriesOfAPartnerWithoutHangarCountDown) {
  MemoriaJogo mem = accepted();
  put16(mem, mm::kDemandTable + 2 * 4, 3);  // the computer owes three units of kind 4, has no hangar
  for (const u32 left : {2u, 1u, 0u}) {
    ASSERT_TRUE(market::settle(mem, 0));
    EXPECT_EQ(get16(mem, mm::kDemandTable + 2 * 4), left);
    EXPECT_EQ(get8(mem, mm::kTradeState), 4u);  // not ready while a unit is missing
  }
  ASSERT_TRUE(market::settle(mem, 0));
  EXPECT_EQ(get8(mem, mm::kTradeState), 0u);
}

TEST(Settlement, DeliverySwapsHangarsPaysAndMovesSympathy) {
  MemoriaJogo mem = accepted();
  trade_unit(mem, 10, 5, 0);
  trade_unit(mem, 11, 3, 0);
  trade_unit(mem, 12, 6, 1);
  trade_unit(mem, 13, 7, 1);
  trade_hangar(mem, 0, 0, 30, {10, 11});
  trade_hangar(mem, 1, 1, 31, {12, 13});
  trade_hangar(mem, 1, 3, 32, {});
  put16(mem, mm::kOfferTable + 2 * 3, 1);
  put16(mem, mm::kOfferResources, 5);       // the human gives 5 of resource 0
  put16(mem, mm::kDemandResources + 2, 7);  // and asks 7 of resource 1
  stock(mem, 0, 0, 10);
  stock(mem, 1, 1, 20);
  put16(mem, mm::kBalance, 12);
  set_sympathy(mem, 1, 0, 49);
  // The human's stock no longer covers its offer: nothing happens.
  stock(mem, 0, 0, 4);
  ASSERT_TRUE(market::settle(mem, 0));
  EXPECT_EQ(get8(mem, mm::kTradeState), 4u);
  stock(mem, 0, 0, 10);
  ASSERT_TRUE(market::settle(mem, 0));
  EXPECT_EQ(get8(mem, mm::kTradeState), 0u);
  EXPECT_EQ(get8(mem, mm::kTradeState + 1), 0u);
  // Each hangar keeps its first entry; the rest changes hands, into the receiver's first hangar only.
  EXPECT_EQ(bag_units(mem, structure_bag(30)), (std::vector<u16>{10, 13}));
  EXPECT_EQ(bag_units(mem, structure_bag(31)), (std::vector<u16>{12, 11}));
  EXPECT_EQ(bag_units(mem, structure_bag(32)), std::vector<u16>{});
  EXPECT_EQ(get8(mem, unit_record(11)), 1u);
  EXPECT_EQ(get8(mem, unit_record(13)), 0u);
  // The human pays; the computer's resource is credited without any debit.
  EXPECT_EQ(get16(mem, kStock), 5u);
  EXPECT_EQ(get16(mem, kReserve), 5u);
  EXPECT_EQ(get16(mem, kStock + 8), 7u);
  EXPECT_EQ(get16(mem, kStock + 32), 5u);
  EXPECT_EQ(get16(mem, kStock + 32 + 8), 20u);
  // A balance of 12 gives +2, kept at 50.
  EXPECT_EQ(sympathy_of(mem, 1, 0), 50);
  const u32 box = mm::kMessageBoxes;
  EXPECT_EQ(get8(mem, box + ov_core::message_box::kKind.offset), 33u);
  EXPECT_EQ(get16(mem, box + ov_core::message_box::kNumber.offset), 603u);
}

// Legacy: the balance word is read unsigned, so a deal the partner lost on
// (balance -5, 0xFFFB) raises its sympathy by 13106, to the top.
TEST(Settlement, NegativeBalanceIsReadUnsigned) {
  MemoriaJogo mem = accepted();
  put16(mem, mm::kBalance, 0xFFFB);
  set_sympathy(mem, 1, 0, -50);
  ASSERT_TRUE(market::settle(mem, 0));
  EXPECT_EQ(sympathy_of(mem, 1, 0), 50);
}

TEST(Settlement, EmptyHangarKeepsOneWorkerAndTakesAtMostEight) {
  MemoriaJogo mem = image();
  trade_unit(mem, 10, 9, 1);
  std::initializer_list<u16> many = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  for (u16 u = 11; u <= 20; ++u) trade_unit(mem, u, 4, 1);
  trade_hangar(mem, 1, 0, 30, many);
  for (u32 i = 0; i < 8; ++i) put16(mem, mm::kTransferListB + 2 * i, 0xFFFF);
  ASSERT_TRUE(market::empty_hangar(mem, 1, mm::kTransferListB));
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(get16(mem, mm::kTransferListB + 2 * i), 11 + i);
  EXPECT_EQ(bag_units(mem, structure_bag(30)), (std::vector<u16>{10, 19, 20}));
}

TEST(Settlement, NewSympathyStaysInRangeAndIgnoresOtherPlayers) {
  MemoriaJogo mem = image();
  const std::tuple<i16, int, i16> cases[] = {{0, 7, 7}, {45, 9, 50}, {-45, -9, -50}, {10, -3, 7}};
  for (const auto& [from, d, to] : cases) {
    set_sympathy(mem, 2, 3, from);
    ASSERT_TRUE(market::new_sympathy(mem, 2, 3, d));
    EXPECT_EQ(sympathy_of(mem, 2, 3), to);
  }
  ASSERT_TRUE(market::new_sympathy(mem, 4, 3, 5));
  ASSERT_TRUE(market::new_sympathy(mem, 2, 4, 5));
  EXPECT_EQ(sympathy_of(mem, 2, 3), 7);
}

}  // namespace settlement_test
