// The census of a game read from its image: living units by owner, type,
// state and food reserve, standing structures by owner and type with their
// lodged units, every structure by status, both resource counters, research
// counters, spells learnt, elimination flags, sacks on the map and
// projectiles in flight.
#include "world/census.hpp"
#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/group_record.hpp"

#include <gtest/gtest.h>

#include "ai/ai_setup.hpp"
#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "combat/projectiles.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/player_records.hpp"
#include "state/projectile_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"

namespace census_test {

namespace {

namespace mm = ov_core::memory_map;
namespace fc = ov_core::projectiles;
namespace fe = ov_core::economy;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u32 kUnits = 0x03100000;
constexpr u32 kProjectiles = 0x03200000;
constexpr u32 kPlayerRecords = 0x5F0000;

// Player 0 sits at the machine, players 1 to 3 are computer players (player
// record byte 1: 1 a human, 2 a computer); every AI task list and group list
// is empty.
void empty_ai(MemoriaJogo& image) {
  EXPECT_TRUE(image.set_u32(mm::kPlayerRecordsCurrent, kPlayerRecords).has_value());
  for (u32 p = 0; p < 4; ++p) {
    EXPECT_TRUE(image.set_u8(kPlayerRecords + ov_core::alliance::kSize * p + 1, p == 0 ? 1 : 2).has_value());
  }
  for (u32 k = 0; k < ov_core::task_solver::kContextCount; ++k) {
    EXPECT_TRUE(image.set_u32(ov_core::task_solver::context_address(k), 0xFFFFFFFF).has_value());
    for (u32 kind = 0; kind < 20; ++kind) {
      EXPECT_TRUE(image.set_u32(mm::kAiGroupLists + 96 * k + 4 * kind, 0xFFFFFFFF).has_value());
    }
  }
}

MemoriaJogo census_image() {
  MemoriaJogo image = ov_test::image_with({{0x400000, 0x200000},
                                           {kUnits, mm::kUnitSlots * ov_core::unit::kSize},
                                           {kProjectiles, ov_core::projectile::kSlots * ov_core::projectile::kSize}});
  EXPECT_TRUE(image.set_u32(mm::kUnitTablePtr, kUnits).has_value());
  EXPECT_TRUE(image.set_u32(ov_core::memory_map::kProjectileTable, kProjectiles).has_value());
  empty_ai(image);
  return image;
}

void unit(MemoriaJogo& image, u32 slot, u8 owner, u8 type, u8 state) {
  const u32 u = kUnits + ov_core::unit::kSize * slot;
  ASSERT_TRUE(image.put(u, ov_core::unit::kOwner, owner));
  ASSERT_TRUE(image.put(u, ov_core::unit::kType, type));
  ASSERT_TRUE(image.put(u, ov_core::unit::kState, state));
}

void structure(MemoriaJogo& image, u32 slot, u8 owner, u8 type, u8 status) {
  const u32 r = mm::structure_record(slot).value();
  ASSERT_TRUE(image.put(r, ov_core::structure::kOwner, owner));
  ASSERT_TRUE(image.put(r, ov_core::structure::kType, type));
  ASSERT_TRUE(image.put(r, ov_core::structure::kStatus, status));
}

TEST(Census, CountsLivingUnitsStandingStructuresStocksEliminationAndProjectiles) {
  MemoriaJogo image = census_image();
  // Living units in states 7 and 2; state 0 is an empty slot and state 4 a
  // dying unit; owner 200 (no owner) is no player.
  unit(image, 0, 0, 3, 7);
  unit(image, 1, 0, 3, 2);
  unit(image, 2, 0, 5, 7);
  unit(image, 3, 0, 5, 4);
  unit(image, 4, 1, 9, 0);
  unit(image, 799, 4, 20, 7);
  unit(image, 500, 200, 1, 7);
  // Structures in used slots; status 0 is an empty slot, owner 9 no player.
  structure(image, 0, 2, 6, 1);
  structure(image, 1, 2, 6, 3);
  structure(image, 2, 2, 1, 0);
  structure(image, 999, 4, 21, 1);
  structure(image, 500, 9, 1, 1);
  // Structure 0 holds two units and a unit of a resource.
  const u32 bag = mm::structure_record(0).value() + ov_core::structure::kBag.offset;
  ASSERT_TRUE(image.put(bag, ov_core::bag::kCount, 3));
  for (const u32 i : {0u, 2u}) ASSERT_TRUE(image.set_u8(bag + ov_core::bag::kCodes.offset + i, 1));
  ASSERT_TRUE(image.set_u8(bag + ov_core::bag::kCodes.offset + 1, 2));
  // Resource counters: the reserve (+0) and the amount (+2).
  for (u32 p = 0; p < 4; ++p) {
    for (u32 k = 0; k < 4; ++k) {
      ASSERT_TRUE(image.set_u16(ov_core::memory_map::kPlayerStock + 32 * p + 8 * k, static_cast<u16>(100 * p + k)));
      ASSERT_TRUE(image.set_u16(ov_core::memory_map::kPlayerStock + 32 * p + 8 * k + 2, 0xFFFF));
    }
  }
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kAiStatus + ov_core::ai_status::kSize * 3, 1));
  // Research counters; player 1 has learnt spells 0 and 4, player 2 spell 2.
  for (u32 p = 0; p < 4; ++p) {
    ASSERT_TRUE(image.set_u16(ov_core::memory_map::kResearchCounter + 2 * p, static_cast<u16>(7 * p + 1)));
  }
  for (const u32 at : {5u + 0u, 5u + 4u, 10u + 2u})
    ASSERT_TRUE(image.set_u8(ov_core::memory_map::kKnownSpells + at, 1));
  // Projectiles in flight in slots 0 (kind 26) and 99 (kind 1); slot 5 has landed.
  for (u32 s : {0u, 99u})
    ASSERT_TRUE(image.set_u8(kProjectiles + ov_core::projectile::kSize * s + ov_core::projectile::kActive.offset, 1));
  ASSERT_TRUE(image.set_u8(kProjectiles + ov_core::projectile::kSize * 0 + ov_core::projectile::kKind.offset, 26));
  ASSERT_TRUE(image.set_u8(kProjectiles + ov_core::projectile::kSize * 99 + ov_core::projectile::kKind.offset, 1));
  ASSERT_TRUE(image.set_u8(kProjectiles + ov_core::projectile::kSize * 5 + ov_core::projectile::kKind.offset, 5));

  const auto c = ov_core::census::take(image);
  ASSERT_TRUE(c.has_value()) << c.error().display();
  EXPECT_EQ(c->projectiles, 2u);
  EXPECT_EQ(c->projectiles_by_kind, (std::map<u8, u32>{{1, 1}, {26, 1}}));
  EXPECT_EQ(ov_core::census::projectiles_in_flight(image), 2u);
  // Every used slot by status, whoever owns it (owner 9 too).
  EXPECT_EQ(c->structures_by_status, (std::map<u8, u32>{{1, 3}, {3, 1}}));

  ov_core::census::Census expected;
  expected.projectiles = 2;
  auto& p0 = expected.players[0];
  p0.units = 3;
  p0.units_by_type = {{3, 2}, {5, 1}};
  p0.units_by_state = {{7, 2}, {2, 1}};
  p0.units_by_food = {{0, 3}};
  auto& p2 = expected.players[2];
  p2.structures = 2;
  p2.structures_by_type = {{6, 2}};
  p2.lodged = 2;
  auto& monsters = expected.players[4];
  monsters.units = 1;
  monsters.units_by_type = {{20, 1}};
  monsters.units_by_state = {{7, 1}};
  monsters.units_by_food = {{0, 1}};
  monsters.structures = 1;
  monsters.structures_by_type = {{21, 1}};
  for (u32 p = 0; p < 4; ++p) {
    expected.players[p].stock = std::array<u16, 4>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    expected.players[p].stock_reserve =
        std::array<u16, 4>{static_cast<u16>(100 * p), static_cast<u16>(100 * p + 1), static_cast<u16>(100 * p + 2),
                           static_cast<u16>(100 * p + 3)};
    expected.players[p].eliminated = p == 3;
    expected.players[p].research = static_cast<u16>(7 * p + 1);
    expected.players[p].spells = std::array<bool, 5>{p == 1, false, p == 2, false, p == 1};
    // No trade, nobody liked or disliked (the image's zeros).
    expected.players[p].sympathy = std::array<ov_core::i16, 4>{};
    expected.players[p].trade_state = 0;
    expected.players[p].trade_partner = 0;
    expected.players[p].trade_offer_goods = std::array<u16, 3>{};
    expected.players[p].trade_demand_goods = std::array<u16, 3>{};
    expected.players[p].trade_submitted = false;
    expected.players[p].trade_acceptance = 0;
    if (p != 0) {
      expected.players[p].ai_built = 0;
      expected.players[p].ai_tasks = 0;
      expected.players[p].ai_groups = 0;
    }
  }
  monsters.ai_tasks = 0;
  monsters.ai_groups = 0;
  for (u32 p = 0; p < ov_core::census::kPlayers; ++p) EXPECT_EQ(c->players[p], expected.players[p]) << p;
  EXPECT_FALSE(c->players[4].stock.has_value());
  EXPECT_FALSE(c->players[4].stock_reserve.has_value());
  EXPECT_FALSE(c->players[4].eliminated.has_value());
  EXPECT_FALSE(c->players[4].research.has_value());
  EXPECT_FALSE(c->players[4].spells.has_value());
}

// Player 1's AI runs two tasks and keeps groups of two kinds, its build
// record counting four structures; the monsters run one task and one group;
// the human player 0 has no AI to count.
TEST(Census, ShowsHangarUnitsSympathiesTradesAndMessages) {
  MemoriaJogo image = census_image();
  // Player 1's hangar holds a colonist and two soldiers; its type-6
  // structure's unit is lodged, not in a hangar.
  structure(image, 0, 1, 8, 5);
  structure(image, 1, 1, 6, 5);
  unit(image, 0, 1, 9, 14);
  unit(image, 1, 1, 0, 14);
  unit(image, 2, 1, 0, 14);
  unit(image, 3, 1, 7, 14);
  for (const auto& [s, held] : {std::pair{0u, std::vector<u16>{0, 1, 2}}, {1u, std::vector<u16>{3}}}) {
    const u32 bag = mm::structure_record(s).value() + ov_core::structure::kBag.offset;
    ASSERT_TRUE(image.put(bag, ov_core::bag::kCount, static_cast<u16>(held.size())));
    for (u32 i = 0; i < held.size(); ++i) {
      ASSERT_TRUE(image.set_u8(bag + ov_core::bag::kCodes.offset + i, 1));
      ASSERT_TRUE(image.set_u16(bag + ov_core::bag::kValues.offset + 2 * i, held[i]));
    }
  }
  // Player 1 likes player 0 (12) and dislikes player 2 (-7); it trades with
  // player 0, whose deal offers 2 units of kind 3 and 5 of resource 2 and
  // asks for one unit of kind 1, submitted and valued at 150.
  const u32 records = kPlayerRecords + ov_core::alliance::kSize;
  ASSERT_TRUE(image.put(records, ov_core::alliance::kSympathies, 0, ov_core::i16{12}));
  ASSERT_TRUE(image.put(records, ov_core::alliance::kSympathies, 2, ov_core::i16{-7}));
  for (const auto& [p, q] : {std::pair{0u, 1u}, {1u, 0u}}) {
    ASSERT_TRUE(image.set_u8(mm::kTradeState + p, 3));
    ASSERT_TRUE(image.set_u8(mm::kContactPlayer + p, static_cast<u8>(q)));
  }
  ASSERT_TRUE(image.set_u16(mm::kOfferTable + 2 * 3, 2));
  ASSERT_TRUE(image.set_u16(mm::kDemandTable + 2 * 1, 1));
  ASSERT_TRUE(image.set_u16(mm::kOfferResources + 2 * 2, 5));
  ASSERT_TRUE(image.set_u8(mm::kSubmitted, 1));
  ASSERT_TRUE(image.set_u16(mm::kAcceptance, 150));
  // Messages 606, 602 and 603 in ring entries 254, 255 and 0; the next goes to entry 1.
  for (const auto& [entry, number] : {std::pair{254u, 606}, {255u, 602}, {0u, 603}}) {
    const u32 e = mm::kMessageBoxes + ov_core::message_box::kSize * entry;
    ASSERT_TRUE(image.put(e, ov_core::message_box::kKind, u8{33}));
    ASSERT_TRUE(image.put(e, ov_core::message_box::kNumber, static_cast<u16>(number)));
  }
  ASSERT_TRUE(image.set_u16(mm::kMessageBoxWrite, 1));

  const auto c = ov_core::census::take(image);
  ASSERT_TRUE(c.has_value()) << c.error().display();
  const auto& p0 = c->players[0];
  const auto& p1 = c->players[1];
  EXPECT_EQ(p1.hangar_units_by_type, (std::map<u8, u32>{{0, 2}, {9, 1}}));
  EXPECT_EQ(p1.lodged, 4u);
  EXPECT_TRUE(p0.hangar_units_by_type.empty());
  EXPECT_EQ(p1.sympathy, (std::array<ov_core::i16, 4>{12, 0, -7, 0}));
  EXPECT_EQ(p0.trade_state, 3);
  EXPECT_EQ(p0.trade_partner, 1);
  EXPECT_EQ(p1.trade_partner, 0);
  EXPECT_EQ(p0.trade_offer, (std::map<u8, u32>{{3, 2}}));
  EXPECT_EQ(p0.trade_demand, (std::map<u8, u32>{{1, 1}}));
  EXPECT_EQ(p0.trade_offer_goods, (std::array<u16, 3>{0, 0, 5}));
  EXPECT_EQ(p0.trade_submitted, true);
  EXPECT_EQ(p0.trade_acceptance, 150);
  EXPECT_TRUE(p1.trade_offer.empty());
  EXPECT_EQ(c->messages, (std::vector<u16>{606, 602, 603}));
  EXPECT_FALSE(c->players[4].sympathy.has_value());
}

TEST(Census, CountsEachPlayersAiTasksGroupsAndStructuresBuilt) {
  namespace ft = ov_core::task_solver;
  namespace fr = ov_core::raids;
  MemoriaJogo image = census_image();
  const auto chain = [&](u32 head, std::initializer_list<u32> records, u32 (*record)(u32), u32 next) {
    ASSERT_TRUE(image.set_u32(head, *records.begin()));
    const u32* r = records.begin();
    for (; r + 1 != records.end(); ++r) ASSERT_TRUE(image.set_u32(record(*r) + next, *(r + 1)));
    ASSERT_TRUE(image.set_u32(record(*r) + next, 0xFFFFFFFF));
  };
  const auto task = [](u32 t) { return ft::task_record(t); };
  const auto group = [](u32 g) { return fr::group_record(g); };
  chain(ft::context_address(1), {3, 7}, task, ov_core::ai_task::kNext.offset);
  chain(ft::context_address(4), {12}, task, ov_core::ai_task::kNext.offset);
  chain(mm::kAiGroupLists + 96 * 1 + 4 * 0, {0}, group, ov_core::group::kNext.offset);
  chain(mm::kAiGroupLists + 96 * 1 + 4 * 8, {4, 9}, group, ov_core::group::kNext.offset);
  chain(mm::kAiGroupLists + 96 * 4 + 4 * 16, {30}, group, ov_core::group::kNext.offset);
  chain(mm::kAiGroupLists + 96 * 0 + 4 * 3, {40}, group, ov_core::group::kNext.offset);
  ASSERT_TRUE(
      image.set_u32(mm::kMissionAiBuild + ov_core::ai_setup::kBuildSize + ov_core::ai_build::kTotalBuilt.offset, 4));
  const auto c = ov_core::census::take(image);
  ASSERT_TRUE(c.has_value()) << c.error().display();
  EXPECT_EQ(c->players[1].ai_tasks, 2u);
  EXPECT_EQ(c->players[1].ai_groups, 3u);
  EXPECT_EQ(c->players[1].ai_built, 4u);
  EXPECT_EQ(c->players[4].ai_tasks, 1u);
  EXPECT_EQ(c->players[4].ai_groups, 1u);
  EXPECT_FALSE(c->players[4].ai_built.has_value());
  // Player 0 is a human: its AI is not counted, whatever its lists hold.
  EXPECT_FALSE(c->players[0].ai_tasks.has_value());
  EXPECT_FALSE(c->players[0].ai_groups.has_value());
  // A list that runs back into itself is a broken image, not a count.
  ASSERT_TRUE(image.set_u32(ft::task_record(7) + ov_core::ai_task::kNext.offset, 3));
  EXPECT_FALSE(ov_core::census::take(image).has_value());
}

TEST(Census, ATableOutsideTheImageIsAnErrorNotACount) {
  struct Case {
    const char* what;
    u32 pointer;
    u32 value;
  };
  for (const Case& c :
       {Case{"unit table", mm::kUnitTablePtr, 0x05000000},
        Case{"projectile table", ov_core::memory_map::kProjectileTable, 0x05000000},
        Case{"projectile table at the top of memory", ov_core::memory_map::kProjectileTable, 0xFFFFFF00}}) {
    MemoriaJogo image = census_image();
    ASSERT_TRUE(image.set_u32(c.pointer, c.value));
    EXPECT_FALSE(ov_core::census::take(image).has_value()) << c.what;
    if (c.pointer == ov_core::memory_map::kProjectileTable) {
      EXPECT_FALSE(ov_core::census::projectiles_in_flight(image).has_value()) << c.what;
    }
  }
  EXPECT_TRUE(ov_core::census::take(census_image()).has_value());
}

}  // namespace

namespace {

// Units standing on the map are counted by their cell; units off the map
// (lodged, carried) and dead units are not.
TEST(Census, UnitsOnTheMapAreCountedByTheirCell) {
  MemoriaJogo image = census_image();
  struct Planted {
    u32 slot;
    u8 owner;
    u8 state;
    u8 placed;
    u16 cell;
  };
  for (const Planted& p : {Planted{0, 0, 7, 1, 0x0D16}, Planted{1, 0, 2, 1, 0x0D16}, Planted{2, 0, 7, 1, 0x0B0B},
                           Planted{3, 0, 14, 0, 0x0B0C}, Planted{4, 0, 0, 1, 0x0B0D}, Planted{5, 1, 7, 1, 0x0B0B}}) {
    unit(image, p.slot, p.owner, 1, p.state);
    const u32 u = kUnits + ov_core::unit::kSize * p.slot;
    ASSERT_TRUE(image.put(u, ov_core::unit::kPlaced, p.placed));
    ASSERT_TRUE(image.put(u, ov_core::unit::kCell, p.cell));
  }
  const auto c = ov_core::census::take(image);
  ASSERT_TRUE(c.has_value()) << c.error().display();
  EXPECT_EQ(c->players[0].units_by_cell, (std::map<u16, u32>{{0x0B0B, 1}, {0x0D16, 2}}));
  EXPECT_EQ(c->players[1].units_by_cell, (std::map<u16, u32>{{0x0B0B, 1}}));
  EXPECT_EQ(c->players[0].units, 4u);
}

}  // namespace

namespace {

// A fed unit shows by its food reserve; dead units count under no reserve.
TEST(Census, LivingUnitsAreCountedByTheirFoodReserve) {
  MemoriaJogo image = census_image();
  struct Planted {
    u32 slot;
    u8 state;
    u16 food;
  };
  for (const Planted& p : {Planted{0, 7, 4}, Planted{1, 19, 0}, Planted{2, 5, 4}, Planted{3, 4, 0}, Planted{4, 0, 2}}) {
    unit(image, p.slot, 0, 5, p.state);
    ASSERT_TRUE(image.set_u16(kUnits + ov_core::unit::kSize * p.slot + ov_core::unit::kFood.offset, p.food));
  }
  const auto c = ov_core::census::take(image);
  ASSERT_TRUE(c.has_value()) << c.error().display();
  EXPECT_EQ(c->players[0].units_by_food, (std::map<u16, u32>{{0, 1}, {4, 2}}));
}

// Sacks are counted by the resource their object code names, as many as the
// cell's amount byte says; a trap (code 70) counts for the player its amount
// byte names (an owner past the monsters is nobody's); other objects and
// cells beyond the map's width and height are neither.
TEST(Census, SacksAndTrapsOnTheMapAreCounted) {
  constexpr u32 kClasses = 0x03300000;
  constexpr u32 kAmounts = 0x03310000;
  MemoriaJogo image = ov_test::image_with({{0x400000, 0x200000},
                                           {kUnits, mm::kUnitSlots * ov_core::unit::kSize},
                                           {kProjectiles, ov_core::projectile::kSlots * ov_core::projectile::kSize},
                                           {kClasses, 0x10000},
                                           {kAmounts, 0x10000}});
  ASSERT_TRUE(image.set_u32(mm::kUnitTablePtr, kUnits));
  ASSERT_TRUE(image.set_u32(mm::kProjectileTable, kProjectiles));
  ASSERT_TRUE(image.set_u32(mm::kClassMap, kClasses));
  ASSERT_TRUE(image.set_u32(mm::kObjectMap, kAmounts));
  empty_ai(image);
  ASSERT_TRUE(image.set_u16(mm::kMapWidth, 10));
  ASSERT_TRUE(image.set_u16(mm::kMapHeight, 8));
  struct Planted {
    u32 x, y;
    u8 code, amount;
  };
  // Sacks of resource 1 on two cells, of resource 2 on one, a field (52) and
  // a sack of resource 0 in column 10 (outside the map); traps of players 0
  // (two), 3 and the monsters, one of owner 200 and one outside the map.
  for (const Planted& p : {Planted{0, 0, 67, 5}, Planted{9, 7, 67, 31}, Planted{3, 2, 68, 2}, Planted{4, 4, 52, 9},
                           Planted{10, 0, 66, 3}, Planted{1, 1, 70, 0}, Planted{2, 1, 70, 0}, Planted{5, 5, 70, 3},
                           Planted{6, 6, 70, 4}, Planted{7, 6, 70, 200}, Planted{0, 8, 70, 1}}) {
    ASSERT_TRUE(image.set_u8(kClasses + p.x + 256 * p.y, p.code));
    ASSERT_TRUE(image.set_u8(kAmounts + p.x + 256 * p.y, p.amount));
  }
  const auto c = ov_core::census::take(image);
  ASSERT_TRUE(c.has_value()) << c.error().display();
  EXPECT_EQ(c->sacks, (std::array<u32, 3>{0, 36, 2}));
  std::array<u32, 5> traps{};
  for (u32 p = 0; p < 5; ++p) traps[p] = c->players[p].traps;
  EXPECT_EQ(traps, (std::array<u32, 5>{2, 0, 0, 1, 1}));
}

}  // namespace

}  // namespace census_test
