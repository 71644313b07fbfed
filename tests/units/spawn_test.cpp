/*
 * Drives the spawn code through its by-name entry points, where a string picks the routine and
 * 32-bit words stand in for its registers. A test builds its own world, writes raw bytes into
 * unit, structure or map records, makes the call, then checks the returned word and the bytes left
 * in memory. Name lookup and small queries come first, then unit creation, then placement and cell
 * searches. Many arguments carry extra high bits, and many results keep the high bits of an
 * address or argument, so whole words are compared, not just their low part.
 */
#include "units/spawn.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "frame/call_by_name.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/unit_fixture.hpp"

namespace spawn_test {

namespace {

namespace fs = ov_core::spawn;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// What a name unknown to the provider yields. A lookup through frame::call ends in the same error,
// so the spawn provider is the one that answers last for such names.
const EngineError kChainEnd = EngineError::unported_callee("Core raid spawn provider", 0x457E6C);

// Uses EXPECT because ASSERT needs a function returning void. After a failure the test goes on
// with 0xDEADBEEF, so the checks that follow may fail as well.
u32 call(MemoriaJogo& m, std::string_view name, std::vector<u32> args) {
  auto r = fs::call(m, name, args);
  EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().display());
  return r ? *r : 0xDEADBEEF;
}

// An unexpected success is turned into the tick rate error, which no test here expects, so the
// caller's comparison fails too instead of reading an error that is not there.
EngineError call_error(MemoriaJogo& m, std::string_view name, std::vector<u32> args) {
  auto r = fs::call(m, name, args);
  EXPECT_FALSE(r.has_value()) << name;
  return r ? EngineError::invalid_tick_rate() : r.error();
}

// The second argument is a slot index, not an address; the third is a byte offset inside that
// slot's record. Bytes 0, 1 and 2 are owner, type and state.
u8 byte(const MemoriaJogo& m, u32 unit, u32 offset) { return map::get8(m, fx::field(unit, offset)); }
u16 word(const MemoriaJogo& m, u32 unit, u32 offset) { return map::get16(m, fx::field(unit, offset)); }

// --- Name table ---------------------------------------------------------------------

TEST(SpawnProvider, NamesItDoesNotKnowEndTheChain) {
  MemoriaJogo m = fx::world();
  // Near misses of real names: a changed capital, a letter or digit too many. The match has to be
  // exact and case-sensitive.
  for (std::string_view name : {"Inconnu", "CreerEngiN", "memsetx", "PlaceEngin2", "EnginOccupeCase"}) {
    EXPECT_EQ(call_error(m, name, {0, 0, 0, 0}), kChainEnd) << name;
  }
}

TEST(SpawnProvider, EnginGetTypeIsAnsweredByTheCoreProvider) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 3, 1, 12, 7);
  // Only the low byte of the result is the type, 12; the upper 24 bits are those of the unit
  // table's address. Callers have to cut the result to a byte.
  EXPECT_EQ(call(m, "EnginGetType", {3}), (map::kUnits & 0xFFFFFF00u) | 12u);
}

TEST(SpawnProvider, CallsByNameReachTheSpawnProvider) {
  MemoriaJogo m = fx::world();
  // The arguments are cell, the value for byte 144, type and player. The world starts without
  // units, so the new one lands in slot 0.
  auto r = ov_core::frame::call(m, "CreerEngin", std::array<u32, 4>{fx::cell(4, 4), 0, 5, 1});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(byte(m, 0, 1), 5);
  auto unknown = ov_core::frame::call(m, "NomDesconhecido", std::array<u32, 1>{0});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), kChainEnd);
}

TEST(SpawnProvider, SmallQueries) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 2, 1, 3, 4);
  // EnginGetCase reads the cell word at +124 and replaces only the low 16 bits of the result,
  // hence the table's upper half in the expected value.
  map::put16(m, fx::field(2, 124), 0x0A0B);
  EXPECT_EQ(call(m, "EnginGetCase", {2}), (map::kUnits & 0xFFFF0000u) | 0x0A0Bu);
  EXPECT_EQ(call(m, "EnginEstVivant", {2}), 0u);  // dying
  map::put8(m, fx::field(2, 2), 2);
  EXPECT_EQ(call(m, "EnginEstVivant", {2}), 1u);
  EXPECT_EQ(call(m, "EnginEstVivant", {5}), 0u);  // empty slot
  // A slot past the 800 of the table is refused, not read from what follows it.
  const auto past = ov_core::frame::call(m, "EnginEstVivant", std::array<u32, 1>{800});
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error(), ov_core::EngineError::unported_callee("EnginEstVivant unit", 0x443DAD));
  // Only the low byte selects the player: 0x102 asks for player 2.
  EXPECT_EQ(call(m, "PlayerGetColor", {0x102}), fx::marker(2));
}

TEST(SpawnProvider, NobodysColourIsThirtyWithoutReadingTheColourTable) {
  MemoriaJogo m = fx::world();
  // With the colour table's 256 bytes taken out, a lookup there could not succeed, so the 30 for
  // player 200 has to come from a branch taken before the table.
  map::punch_hole(m, 0x4E24DC, 256);
  EXPECT_EQ(call(m, "PlayerGetColor", {200}), 30u);
  EXPECT_EQ(call(m, "PlayerGetColor", {0xFF00 | 200}), 30u);
}

TEST(SpawnProvider, CarryingCapacityBase) {
  MemoriaJogo m = fx::world();
  const std::array<std::pair<u32, u32>, 8> cases = {
      {{4, 0}, {5, 1}, {8, 0}, {12, 2}, {13, 5}, {17, 6}, {18, 0}, {0x10D, 5}}};
  // The last case, 0x10D, is cut to a byte and so gives the 5 of type 13.
  for (const auto& [type, capacity] : cases) EXPECT_EQ(call(m, "EnginTypeGetCapacite", {type}), capacity) << type;
}

TEST(SpawnProvider, MemsetFillsUpwardAndReturnsItsAddress) {
  MemoriaJogo m = fx::world();
  EXPECT_EQ(call(m, "memset", {0x4A0000, 0x1AB, 3}), 0x4A0000u);
  // The fill value 0x1AB is cut to 0xAB. Three bytes are filled and the fourth keeps its 0, which
  // shows up as the top byte of this little-endian read.
  EXPECT_EQ(map::get32(m, 0x4A0000), 0x00ABABABu);
  // A count of 0 reads and writes nothing, even where nothing is declared.
  EXPECT_EQ(call(m, "memset", {0x100, 7, 0}), 0x100u);
  EXPECT_EQ(call_error(m, "memset", {0x100, 7, 1}), EngineError::undeclared_access(0x100, 1));
}

TEST(SpawnProvider, CollisionBits) {
  MemoriaJogo m = fx::world();
  // Bits 0 and 1 are set. The cell 0x10203 is cut to 0x0203, and the mask 0x102 meets the byte in
  // bit 1 only; the answer is 1, not the mask's 2. Clearing with 0xFF01 takes bit 0 away, 0x03 to
  // 0x02, and returns the cell cut to 16 bits.
  map::put8(m, map::kCollisionMap + 0x0203, 0x03);
  EXPECT_EQ(call(m, "TerrainEnCollision", {0x10203, 0x102}), 1u);
  EXPECT_EQ(call(m, "TerrainEnCollision", {0x0203, 0x04}), 0u);
  EXPECT_EQ(call(m, "ResetCollision", {0x10203, 0xFF01}), 0x0203u);
  EXPECT_EQ(map::get8(m, map::kCollisionMap + 0x0203), 0x02);
  EXPECT_EQ(call(m, "TerrainEnCollision", {0x0203, 0x01}), 0u);
}

// --- Unit creation --------------------------------------------------------------------------

TEST(UnitCreation, TakesTheLowestFreeSlot) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 0, 0, 1, 7);
  // State 4 is a dying unit. It still holds its slot, so with 0, 1 and 3 in use the lowest free
  // one is 2.
  fx::set_unit(m, 1, 0, 1, 4);
  fx::set_unit(m, 3, 0, 1, 2);
  EXPECT_EQ(call(m, "CreerEngin", {fx::cell(5, 6), 9, 2, 1}), 2u);
  EXPECT_EQ(byte(m, 2, 0), 1);
  EXPECT_EQ(byte(m, 2, 1), 2);
  EXPECT_EQ(byte(m, 2, 2), 7);
  // The three cell words start out equal. PlaceEngin works from the one at +8 and EnginGetCase
  // answers from the one at +124.
  EXPECT_EQ(word(m, 2, 8), fx::cell(5, 6));
  EXPECT_EQ(word(m, 2, 124), fx::cell(5, 6));
  EXPECT_EQ(word(m, 2, 126), fx::cell(5, 6));
  EXPECT_EQ(byte(m, 2, 144), 9);
  EXPECT_EQ(word(m, 2, 154), 100);
  EXPECT_EQ(word(m, 2, 4), 4);
  EXPECT_EQ(word(m, 2, 192), 0xFFFF);
  EXPECT_EQ(map::get32(m, fx::field(2, 260)), 0xFFFFFFFFu);
  EXPECT_EQ(map::get32(m, fx::field(2, 268)), 0xFFFFFFFFu);
  EXPECT_EQ(byte(m, 2, 148), 1);
  EXPECT_EQ(byte(m, 2, 164), 7);  // rest frame of type 2
  // Creating a unit does not place it: this byte turns 1 only with PlaceEngin, which also marks
  // the collision map.
  EXPECT_EQ(byte(m, 2, 114), 0);  // not on the map yet
}

TEST(UnitCreation, AFullTableGivesNoUnitAndWritesNothing) {
  MemoriaJogo m = fx::world();
  // The states run through 1 to 30 and start again, so each of them has to count as occupied; a
  // free slot is one with state 0.
  for (u32 k = 0; k < 800; ++k) map::put8(m, fx::field(k, 2), 1 + k % 30);
  const MemoriaJogo before = m;
  // 0xFFFF means that no slot was found. It is not a usable index: the routines that take a slot
  // refuse it.
  EXPECT_EQ(call(m, "CreerEngin", {0, 0, 2, 1}), 0xFFFFu);
  EXPECT_TRUE(m == before);
}

TEST(UnitCreation, CarriersBelongToNobody) {
  MemoriaJogo m = fx::world();
  // Player 1 is asked for, but type 13 gets owner 200, the number whose colour is 30. Type 16
  // keeps the player it was given.
  EXPECT_EQ(call(m, "CreerEngin", {0, 0, 13, 1}), 0u);
  EXPECT_EQ(byte(m, 0, 0), 200);
  EXPECT_EQ(call(m, "CreerEngin", {0, 0, 16, 1}), 1u);
  EXPECT_EQ(byte(m, 1, 0), 1);
}

TEST(UnitCreation, TypeValueAfterCreation) {
  MemoriaJogo m = fx::world();
  // The bonus belongs to player 2 and type 4. The value at +218 is a base of 10 plus that bonus,
  // 10 + 7 = 17; type 5 gets 1 and is not touched by it.
  fx::set_builder_bonus(m, 2, 4, 7);
  const std::array<std::pair<u32, u8>, 4> cases = {{{14, 0}, {16, 0}, {4, 17}, {5, 1}}};
  for (const auto& [type, value] : cases) {
    const u32 k = call(m, "CreerEngin", {0, 0, type, 2});
    EXPECT_EQ(byte(m, k, 218), value) << type;
  }
}

TEST(UnitCreation, SetTypeKeepsADyingUnitDying) {
  MemoriaJogo m = fx::world();
  // State 4 stays, and so does 0, so setting a type does not by itself occupy a free slot. The
  // other two states, 2 and 30, become 7.
  const std::array<std::pair<u8, u8>, 4> cases = {{{4, 4}, {2, 7}, {0, 0}, {30, 7}}};
  for (const auto& [state, after] : cases) {
    fx::set_unit(m, 6, 1, 1, state);
    // The type is the fourth argument here but the third of CreerEngin.
    call(m, "EnginSetType", {6, fx::cell(1, 1), 3, 5});
    EXPECT_EQ(byte(m, 6, 2), after) << int{state};
    EXPECT_EQ(byte(m, 6, 1), 5);
  }
}

TEST(UnitCreation, SetTypeCapacityAddsTheOwnersBonus) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 4, 1, 0, 7);
  // Type 12 has a base capacity of 2, and player 1's bonus of 3 makes it 5. The sum is stored at
  // +12 and is also the result.
  fx::set_capacity_bonus(m, 1, 12, 3);
  map::put16(m, fx::field(4, 10), 9);  // a stale bag count goes
  // The bag has 30 entries: values as words from +16, which end at 16 + 2 * 30 = 76, then one code
  // byte each from +76. This is the last code, so the clearing has to reach the end of the bag.
  map::put8(m, fx::field(4, 76 + 29), 1);
  EXPECT_EQ(call(m, "EnginSetType", {4, 0, 0, 12}), 5u);
  EXPECT_EQ(word(m, 4, 12), 5);
  EXPECT_EQ(word(m, 4, 10), 0);
  EXPECT_EQ(byte(m, 4, 76 + 29), 0);
}

TEST(UnitCreation, SetTypeTakesSightAndRangeFromTheTypeRecord) {
  MemoriaJogo m = fx::world();
  // Type records are 50 bytes apart, so type 3 starts at +150. Its bytes 42, 44 and 48 end up in
  // the unit at +187, +176 and, widened to a word, +258.
  map::put8(m, ov_core::memory_map::kUnitTypes + 50 * 3 + 42, 6);
  map::put8(m, ov_core::memory_map::kUnitTypes + 50 * 3 + 44, 25);
  map::put8(m, ov_core::memory_map::kUnitTypes + 50 * 3 + 48, 40);
  fx::set_unit(m, 0, 0, 0, 7);
  call(m, "EnginSetType", {0, 0, 0, 3});
  EXPECT_EQ(byte(m, 0, 187), 6);
  EXPECT_EQ(byte(m, 0, 176), 25);
  EXPECT_EQ(word(m, 0, 258), 40);
  EXPECT_EQ(byte(m, 0, 120), 1);  // per-type bytes of type 3
  EXPECT_EQ(byte(m, 0, 121), 26);
  EXPECT_EQ(byte(m, 0, 122), 4);
}

TEST(UnitCreation, CharacteristicsRows) {
  MemoriaJogo m = fx::world();
  // Apart from the type, the members stand for single bytes of the unit record: +147, +152, +219,
  // +157, +153, +171 and +187 in this order.
  struct Case {
    u8 type;
    u8 turn_delay, speed, d219, c157, c153, altitude, sight;
  };
  // Carriers keep the 8 written to +219 first; type 6 sees 5; balloons fly at 50.
  const std::array<Case, 5> cases = {{{0, 1, 2, 8, 255, 0, 0, 0},
                                      {11, 1, 8, 8, 100, 3, 0, 0},
                                      {19, 1, 2, 15, 255, 0, 0, 0},
                                      {6, 1, 3, 8, 255, 0, 0, 5},
                                      {16, 2, 8, 8, 48, 0, 50, 0}}};
  for (const Case& c : cases) {
    fx::set_unit(m, 1, 0, c.type, 7);
    // Sight and altitude are zeroed first because not every type sets them. A 0 expected in those
    // columns therefore covers both a written 0 and a byte left alone.
    map::put8(m, fx::field(1, 187), 0);
    map::put8(m, fx::field(1, 171), 0);
    EXPECT_EQ(call(m, "EnginSetTypeCaract", {1}), c.type);
    EXPECT_EQ(byte(m, 1, 147), c.turn_delay) << int{c.type};
    EXPECT_EQ(byte(m, 1, 152), c.speed) << int{c.type};
    EXPECT_EQ(byte(m, 1, 219), c.d219) << int{c.type};
    EXPECT_EQ(byte(m, 1, 157), c.c157) << int{c.type};
    EXPECT_EQ(byte(m, 1, 153), c.c153) << int{c.type};
    EXPECT_EQ(byte(m, 1, 171), c.altitude) << int{c.type};
    EXPECT_EQ(byte(m, 1, 187), c.sight) << int{c.type};
  }
}

TEST(UnitCreation, CharacteristicsOfTheBuilderAndOfUnknownTypes) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 1, 2, 4, 7);
  fx::set_builder_bonus(m, 2, 4, 250);
  // For the builder the result is the value at +218, not the type: 250 + 10 = 260, which leaves 4
  // in a byte.
  EXPECT_EQ(call(m, "EnginSetTypeCaract", {1}), (250u + 10u) & 0xFFu);
  EXPECT_EQ(byte(m, 1, 218), 4);  // 260 kept to a byte
  fx::set_unit(m, 1, 2, 40, 7);
  map::put8(m, fx::field(1, 147), 77);
  // A type without a row returns its number in the low byte under the table address's upper bits.
  // The 77 at +147 survives, while +219 still gets its 8, as that is written before the rows are
  // looked at.
  EXPECT_EQ(call(m, "EnginSetTypeCaract", {1}), (map::kUnits & 0xFFFFFF00u) | 40u);
  EXPECT_EQ(byte(m, 1, 147), 77);  // no row for type 40
  EXPECT_EQ(byte(m, 1, 219), 8);
}

TEST(UnitCreation, RestFrame) {
  MemoriaJogo m = fx::world();
  // The result is the record's address with its low byte replaced by 1 or 0. A 1 does not mean
  // that the frame changed: types 17 and 12 return 1 and keep the 99 set beforehand, while type 10
  // gets frame 6.
  const u32 u = map::unit_record(9);
  const std::array<std::tuple<u8, u8, u32>, 4> cases = {{{17, 99, (u & 0xFFFFFF00u) | 1},
                                                         {10, 6, (u & 0xFFFFFF00u) | 1},
                                                         {12, 99, (u & 0xFFFFFF00u) | 1},
                                                         {26, 99, u & 0xFFFFFF00u}}};
  for (const auto& [type, frame, result] : cases) {
    fx::set_unit(m, 9, 0, type, 7);
    map::put8(m, fx::field(9, 164), 99);
    EXPECT_EQ(call(m, "EnginEnArret", {9}), result) << int{type};
    EXPECT_EQ(byte(m, 9, 164), frame) << int{type};
  }
}

TEST(UnitCreation, SetPlayerHandsACarriersPassengersOver) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 5, 1, 13, 7);
  // State 14 is a unit lodged in a carrier. Passengers are found through the carrier's bag, so the
  // slot numbers written there have to match these units.
  fx::set_unit(m, 6, 1, 2, 14);
  fx::set_unit(m, 7, 1, 2, 14);
  map::put16(m, fx::field(5, 10), 3);  // bag: unit 6 (code 1), a sack (code 2), unit 7 (code 1)
  map::put8(m, fx::field(5, 76), 1);
  map::put16(m, fx::field(5, 16), 6);
  map::put8(m, fx::field(5, 77), 2);
  map::put16(m, fx::field(5, 18), 8);
  map::put8(m, fx::field(5, 78), 1);
  map::put16(m, fx::field(5, 20), 7);
  // Unit 8 is there as a control: were the sack's value taken for a slot number, its owner would
  // change from 1 to 2.
  fx::set_unit(m, 8, 1, 2, 7);
  EXPECT_EQ(call(m, "EnginSetPlayer", {5, 0x302}), 2u);
  EXPECT_EQ(byte(m, 5, 0), 2);
  EXPECT_EQ(byte(m, 6, 0), 2);
  EXPECT_EQ(byte(m, 7, 0), 2);
  EXPECT_EQ(byte(m, 8, 0), 1);  // the sack's value 8 is no passenger
  fx::set_unit(m, 9, 1, 2, 7);
  // The slot is cut to 16 bits, giving 9, but the result keeps the upper half of the argument and
  // carries the new player below it.
  EXPECT_EQ(call(m, "EnginSetPlayer", {0x10009, 3}), 0x10003u);
}

// Writes that would land outside the unit table or outside a bag are refused.
TEST(UnitCreation, WritesOutsideTheUnitTableAreRefused) {
  MemoriaJogo m = fx::world();
  // A copy of the whole memory, compared after the four refusals, shows that the index is checked
  // before the first write. 800 is the first index past the table.
  const MemoriaJogo before = m;
  EXPECT_EQ(call_error(m, "EnginSetType", {0xFFFF, 0, 0, 1}),
            EngineError::unported_callee("EnginSetType unit index", 0x457E6C));
  EXPECT_EQ(call_error(m, "EnginSetTypeCaract", {800}),
            EngineError::unported_callee("EnginSetTypeCaract unit index", 0x457E6C));
  EXPECT_EQ(call_error(m, "EnginEnArret", {0xFFFF}), EngineError::unported_callee("EnginEnArret unit index", 0x457E6C));
  EXPECT_EQ(call_error(m, "EnginSetPlayer", {0xFFFF, 1}),
            EngineError::unported_callee("EnginSetPlayer unit index", 0x457E6C));
  EXPECT_TRUE(m == before);

  fx::set_unit(m, 5, 1, 13, 7);
  map::put16(m, fx::field(5, 10), 1);
  map::put8(m, fx::field(5, 76), 1);
  map::put16(m, fx::field(5, 16), 0xFFFF);
  EXPECT_EQ(call_error(m, "EnginSetPlayer", {5, 2}),
            EngineError::unported_callee("EnginSetPlayer carried unit", 0x457E6C));
  // The first entry still names unit 0xFFFF, yet the error is now about the count, so the count is
  // checked before the entries are walked. 30 is the most a bag can hold.
  map::put16(m, fx::field(5, 10), 31);
  EXPECT_EQ(call_error(m, "EnginSetPlayer", {5, 2}),
            EngineError::unported_callee("EnginSetPlayer bag count", 0x457E6C));
}

TEST(UnitCreation, ACapacityBeyondTheBagIsRefused) {
  MemoriaJogo m = fx::world();
  fx::set_capacity_bonus(m, 1, 17, 25);  // 6 + 25 = 31 entries
  EXPECT_EQ(call_error(m, "CreerEngin", {0, 0, 17, 1}),
            EngineError::unported_callee("CreerEngin bag capacity", 0x457E6C));
  // A fresh world, so that slot 0 is the expected answer whatever the refused call did to the
  // first one.
  MemoriaJogo full = fx::world();
  fx::set_capacity_bonus(full, 1, 2, 30);  // 0 + 30: the whole bag, no more
  EXPECT_EQ(call(full, "CreerEngin", {0, 0, 2, 1}), 0u);
  EXPECT_EQ(word(full, 0, 12), 30);
}

// --- Placement and cell searches -----------------------------------------------------------------

TEST(Placement, MonstersAreDrawnOnTheMinimapWithoutSight) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 0, 4, 2, 7);
  // PlaceEngin takes no cell argument; the cell has to be in the record before the call.
  map::put16(m, fx::field(0, 8), fx::cell(10, 10));
  map::put8(m, fx::field(0, 187), 3);
  EXPECT_EQ(call(m, "PlaceEngin", {0}), 2u);  // two pixel rows per cell
  EXPECT_EQ(byte(m, 0, 114), 1);
  EXPECT_EQ(map::get8(m, map::kCollisionMap + fx::cell(10, 10)), 1);
  // The sight of 3 set above adds nothing to this counter, because owner 4 is not one of the
  // players who gather sight.
  EXPECT_EQ(map::get8(m, map::counter(0, fx::cell(10, 10))), 0);
  // A cell covers two pixels each way on a layer 128 wide, so cell (10,10) starts at row 20,
  // column 20, which is 20 * 128 + 20 = 2580.
  EXPECT_EQ(map::get8(m, fx::layer_a(20 * 128 + 20)), fx::marker(4));
}

TEST(Placement, APlayersUnitSeesAndDiscoversARingBeyond) {
  MemoriaJogo m = fx::world();
  fx::set_unit(m, 1, 2, 2, 7);
  map::put16(m, fx::field(1, 8), fx::cell(10, 10));
  map::put8(m, fx::field(1, 187), 1);
  // With 1 here and 1 at +187 the unit sees to radius 2: column 12 is counted, column 13 is not.
  map::put8(m, fx::field(1, 245), 1);
  call(m, "PlaceEngin", {1});
  EXPECT_EQ(map::get8(m, map::counter(2, fx::cell(12, 10))), 1);  // sight radius 2
  EXPECT_EQ(map::get8(m, map::counter(2, fx::cell(13, 10))), 0);
  // The discovery map is inverted: 0 is discovered ground and anything else is still hidden.
  // Discovery reaches three cells beyond sight, to column 15.
  EXPECT_EQ(map::get8(m, map::discovery(2, fx::cell(15, 10))), 0);  // discovered to radius 5
  EXPECT_NE(map::get8(m, map::discovery(2, fx::cell(16, 10))), 0);
}

TEST(Placement, FreeCellRingOrderLegacyBehaviour) {
  struct Case {
    const char* what;
    u32 width, height;
    u16 from;
    std::vector<u16> blocked;  // cells with collision bit 0 set
    u32 type;
    u32 expected;
  };
  // A cell holds its row in the high byte and its column in the low one, so 0xFF01 is column 1 of
  // row -1 cut to 255. From (63,10) the first ring begins (62,9), (63,9), (64,9); with two blocked
  // the third is given, although a search starting in column 64 is refused.
  const std::vector<Case> cases = {
      {"(0,0) first tries (0,1)", 64, 64, fx::cell(0, 0), {}, 1, fx::cell(0, 1)},
      {"then (1,1)", 64, 64, fx::cell(0, 0), {fx::cell(0, 1)}, 1, fx::cell(1, 1)},
      {"then the corner row above, cut to 16 bits",
       64,
       64,
       fx::cell(0, 0),
       {fx::cell(0, 1), fx::cell(1, 1)},
       1,
       0xFF01},
      {"the column one past the map is tried",
       64,
       64,
       fx::cell(63, 10),
       {fx::cell(62, 9), fx::cell(63, 9)},
       1,
       fx::cell(64, 9)},
      {"outside the map", 64, 64, fx::cell(64, 0), {}, 1, 0xFFFF},
      {"a size-4 type takes the first candidate unread", 64, 64, fx::cell(5, 5), {fx::cell(4, 4)}, 99, fx::cell(4, 4)},
  };
  for (const Case& c : cases) {
    // A new world for each case keeps blocked cells from one case out of the next.
    MemoriaJogo m = fx::world(c.width, c.height);
    map::put8(m, ov_core::memory_map::kUnitFootprint + 1, 1);
    map::put8(m, ov_core::memory_map::kUnitFootprint + 99, 4);
    for (u16 b : c.blocked) map::put8(m, map::kCollisionMap + b, 1);
    EXPECT_EQ(call(m, "GetFreeCell", {c.from, c.type}), c.expected) << c.what;
  }
}

TEST(Placement, FreeCellLeftColumnStartsAtTheCornerRowLegacyBehaviour) {
  // From (5, 2) on a map 10 high the left column of ring 3 tries (2,255),
  // (2,0), (2,1), (2,2), (2,3): block everything else up to ring 3.
  MemoriaJogo m = fx::world(64, 10);
  map::put8(m, ov_core::memory_map::kUnitFootprint + 1, 1);
  // All 65536 cells are blocked, not just those on the map, because the search also tries rows
  // such as 255 that lie outside it.
  for (u32 c = 0; c < 0x10000; ++c) map::put8(m, map::kCollisionMap + c, 1);
  map::put8(m, map::kCollisionMap + fx::cell(2, 1), 0);
  EXPECT_EQ(call(m, "GetFreeCell", {fx::cell(5, 2), 1}), fx::cell(2, 1));
  // The free cell moves to the corner row: ring 3 around (5,2) starts at column 5 - 3 = 2 and row
  // 2 - 3 = -1, which is 255 as a byte.
  map::put8(m, map::kCollisionMap + fx::cell(2, 1), 1);
  map::put8(m, map::kCollisionMap + fx::cell(2, 255), 0);
  EXPECT_EQ(call(m, "GetFreeCell", {fx::cell(5, 2), 1}), fx::cell(2, 255));
}

TEST(Placement, ASizeTwoTypeNeverGetsRowOrColumnZero) {
  MemoriaJogo m = fx::world();
  map::put8(m, ov_core::memory_map::kUnitFootprint + 3, 2);
  // (0,1) is free and is what a size 1 type gets from here; size 2 passes over it because its
  // column is 0.
  EXPECT_EQ(call(m, "GetFreeCell", {fx::cell(0, 0), 3}), fx::cell(1, 1));
}

TEST(Placement, RandomFieldCellRaisesTheLastOfAFullListLegacyBehaviour) {
  MemoriaJogo m = fx::world();
  // The fixed seed makes the draws below the same on each run. It is also the witness that an
  // empty list returns 0xFFFF without drawing.
  map::put32(m, ov_core::memory_map::kRandomSeed, 2);
  EXPECT_EQ(call(m, "GetRandCaseChamps", {}), 0xFFFFu);
  EXPECT_EQ(map::get32(m, ov_core::memory_map::kRandomSeed), 2u);  // no draw
  // 300 field cells: the first 201 in column order, the 201st one further on.
  for (u32 x = 0; x < 3; ++x) {
    for (u32 y = 0; y < 100; ++y) map::put8(m, map::kClassMap + fx::cell(x, y), 28);
  }
  std::vector<u32> seen;
  // Columns 0 and 1 give 200 cells and (2,0) is the 201st, handed out as (3,0), which is not a
  // field. The check that it turns up depends on this seed and on the number of draws.
  for (int i = 0; i < 400; ++i) seen.push_back(call(m, "GetRandCaseChamps", {}));
  for (u32 c : seen) {
    EXPECT_TRUE(c < 0x10000 && ((c & 0xFF) < 2 || c == fx::cell(2, 0) + 1)) << c;
  }
  EXPECT_NE(std::find(seen.begin(), seen.end(), fx::cell(2, 0) + 1u), seen.end());
}

TEST(Placement, StructureSearches) {
  MemoriaJogo m = fx::world();
  for (u32 s : {3u, 7u, 9u}) {
    map::put8(m, map::structure_record(s) + ov_core::structure::kOwner.offset, 1);
    map::put8(m, map::structure_record(s) + ov_core::structure::kType.offset, 5);
    map::put16(m, map::structure_record(s) + ov_core::structure::kCell.offset, 0x100 + s);
  }
  // Structure 7 goes to player 2. A search for player 1 from index 4 has to pass it and stop at 9,
  // and the random pick must not return its cell 0x107.
  map::put8(m, map::structure_record(7) + ov_core::structure::kOwner.offset, 2);
  // The arguments are first index, type and owner. The index is cut to 16 bits, here 0, and its
  // upper half comes back in the result above the structure found, 3.
  EXPECT_EQ(call(m, "GetNumIndiceTypeBatiment", {0x50000, 5, 1}), 0x50003u);
  EXPECT_EQ(call(m, "GetNumIndiceTypeBatiment", {4, 5, 1}), 9u);
  EXPECT_EQ(call(m, "GetNumIndiceTypeBatiment", {10, 5, 1}), 0xFFFFu);
  EXPECT_EQ(call(m, "GetNumIndiceTypeBatiment", {1000, 5, 1}), 0xFFFFu);
  EXPECT_EQ(call(m, "GetCaseIndiceBatiment", {9}), 0x109u);
  // Past the table the cell half is 0 and the upper half is left from the record offset: 69 * 1000
  // is 0x10D88, of which the mask keeps 0x10000.
  EXPECT_EQ(call(m, "GetCaseIndiceBatiment", {1000}), (69u * 1000u & 0x7F0000u) | 0u);
  // Here the player comes before the type, the other way round from GetNumIndiceTypeBatiment.
  const u32 c = call(m, "GetRandCaseTypeBatPlayer", {1, 5});
  EXPECT_TRUE(c == 0x103 || c == 0x109) << c;
  map::put32(m, ov_core::memory_map::kRandomSeed, 5);
  EXPECT_EQ(call(m, "GetRandCaseTypeBatPlayer", {3, 5}), 0xFFFFu);
  EXPECT_EQ(map::get32(m, ov_core::memory_map::kRandomSeed), 5u);
}

TEST(Placement, MoreThanTwoHundredMatchingStructuresAreRefused) {
  MemoriaJogo m = fx::world();
  // The list has room for 200 matches and this makes 201. The unchanged seed at the end shows that
  // the refusal comes before the draw.
  for (u32 s = 0; s < 201; ++s) {
    map::put8(m, map::structure_record(s) + ov_core::structure::kOwner.offset, 1);
    map::put8(m, map::structure_record(s) + ov_core::structure::kType.offset, 5);
  }
  map::put32(m, ov_core::memory_map::kRandomSeed, 5);
  EXPECT_EQ(call_error(m, "GetRandCaseTypeBatPlayer", {1, 5}),
            EngineError::unported_callee("GetRandCaseTypeBatPlayer stack capacity", 0x48933F));
  EXPECT_EQ(map::get32(m, ov_core::memory_map::kRandomSeed), 5u);
}

}  // namespace

}  // namespace spawn_test
