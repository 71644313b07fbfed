/*
 * Builds small game images in memory, runs one unloading routine on each and reads the unit
 * records back to see who got out, where they stand and who owns the vehicle. For unload_all and
 * retire_type the image holds a vehicle as unit 0, with its passengers named in its bag. For
 * depose it is a drawn map with unit 0 on it, and has_troop gets a bare image with a bag filled by
 * hand. A routine yields a result or an EngineError, and expected failures are compared as whole
 * errors, name and address together.
 */
#include "units/unloading.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/ascii_map.hpp"
#include "support/map_fixture.hpp"
#include "support/unit_fixture.hpp"

namespace unloading_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace cu = ov_core::unloading;
namespace fx = ov_test::map;
namespace ascii = ov_test::ascii;

u32 rec(u32 unit) { return fx::unit_record(unit); }

// Puts (code, value) entries into unit `u`'s bag of `capacity`.
void fill_bag(MemoriaJogo& m, u32 u, u16 capacity, const std::vector<std::pair<u8, u16>>& entries) {
  // The bag lies inside the unit's own record, 10 bytes in. It only names its passengers by
  // number; their state, type and cell are in their own records.
  const u32 bag = rec(u) + 10;
  fx::put16(m, bag + ov_core::bag::kCount.offset, static_cast<u16>(entries.size()));
  fx::put16(m, bag + ov_core::bag::kCapacity.offset, capacity);
  // Load is set to the number of entries, so each entry counts as one whatever its code or value.
  fx::put16(m, bag + ov_core::bag::kLoad.offset, static_cast<u16>(entries.size()));
  // Codes are a byte array and values a 16-bit array, hence the strides of 1 and 2: entry 2 has
  // its code at +2 and its value at +4. The loop does not check the bag's size, so callers must
  // pass no more than its thirty slots.
  for (u32 i = 0; i < entries.size(); ++i) {
    fx::put8(m, bag + ov_core::bag::kCodes.entry<0>().offset + i, entries[i].first);
    fx::put16(m, bag + ov_core::bag::kValues.entry<0>().offset + 2 * i, entries[i].second);
  }
}

// A vehicle (unit 0, player 0) standing at (3, 3) on an open 8 × 8 map, marked
// on the collision map; passengers are units 1 to n, off the map (state 14).
struct Carrier {
  MemoriaJogo memory;
  // A cell packs its row in the high byte and its column in the low byte, so (3, 3) is 3 + 256 * 3
  // = 0x0303.
  u16 cell = 0x0303;
};

// Passenger i becomes unit i + 1 and takes bag slot i with code 1, the code for a held unit. So
// carrier(17, {5, 0, 3}) makes units 1, 2 and 3 of types 5, 0 and 3, and the bag {1,1}, {1,2},
// {1,3}. The bag's capacity is fixed at 6, so longer lists would run past it.
Carrier carrier(u8 vehicle_type, const std::vector<u8>& passenger_types) {
  Carrier c{ov_test::unit::world(8, 8)};
  MemoriaJogo& m = c.memory;
  ov_test::unit::set_unit(m, 0, 0, vehicle_type, 7);
  fx::put16(m, rec(0) + ov_core::unit::kCell.offset, c.cell);
  fx::put16(m, rec(0) + ov_core::unit::kNextCell.offset, c.cell);
  fx::put16(m, rec(0) + ov_core::unit::kDestination.offset, c.cell);
  fx::put8(m, rec(0) + ov_core::unit::kPlaced.offset, 1);
  fx::put32(m, rec(0) + ov_core::unit::kSound.offset, 0xFFFFFFFF);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a Carrier.
  EXPECT_TRUE(ov_core::core_routines::set_unit_collision(m, 0, c.cell).has_value());
  std::vector<std::pair<u8, u16>> bag;
  for (u32 i = 0; i < passenger_types.size(); ++i) {
    ov_test::unit::set_unit(m, i + 1, 0, passenger_types[i], 14);
    bag.emplace_back(1, static_cast<u16>(i + 1));
  }
  fill_bag(m, 0, 6, bag);
  return c;
}

TEST(HasTroop, ReadsTheBagUpToItsCapacity) {
  struct Case {
    const char* what;
    u16 capacity;
    std::vector<std::pair<u8, u16>> entries;
    u16 count;  // the count written over the entries'
    bool troop;
  };
  // Code 1 entries name units 5, 6 and 7, whose types are set in the loop below; code 2 marks a
  // resource. The third and fourth cases hold the same two entries: with count 1 and capacity 3
  // the fighter in slot 1 is found, with count 2 and capacity 1 it is not. So capacity bounds the
  // scan, not count.
  const Case cases[] = {
      {"a fighter aboard", 3, {{1, 5}}, 1, true},
      {"crew only", 3, {{1, 6}, {1, 7}}, 2, false},
      {"a fighter past the count, within the capacity", 3, {{1, 6}, {1, 5}}, 1, true},
      {"a fighter past the capacity", 1, {{1, 6}, {1, 5}}, 2, false},
      {"a resource is no troop", 3, {{2, 5}}, 1, false},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = fx::game_image();
    fx::put8(m, rec(5) + ov_core::unit::kType.offset, 4);   // a spell caster
    fx::put8(m, rec(6) + ov_core::unit::kType.offset, 3);   // crew
    fx::put8(m, rec(7) + ov_core::unit::kType.offset, 25);  // crew
    fill_bag(m, 0, k.capacity, k.entries);
    // This must follow fill_bag, which writes the number of entries as the count. In the third
    // case it turns 2 into 1.
    fx::put16(m, rec(0) + ov_core::unit::kBag.offset, k.count);
    const auto r = cu::has_troop(m, rec(0));
    ASSERT_TRUE(r.has_value()) << k.what;
    EXPECT_EQ(*r, k.troop) << k.what;
  }
  // A capacity beyond the thirty slots reads no further than them.
  MemoriaJogo m = fx::game_image();
  fill_bag(m, 0, 0xFFFF, {});
  // The hole starts 104 bytes into the bag, so a scan that trusted the capacity of 65535 would run
  // into it and return an error instead of false.
  fx::punch_hole(m, rec(0) + 10 + 104, 4);
  const auto r = cu::has_troop(m, rec(0));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_FALSE(*r);
  // A held unit named 0xFFFF is no unit.
  fill_bag(m, 0, 3, {{1, 0xFFFF}});
  EXPECT_EQ(cu::has_troop(m, rec(0)).error(),
            EngineError::unported_callee("SetEnginDepose unit outside unit table", 0x4446DA));
}

TEST(UnloadAll, CrewStaysAboard) {
  Carrier s = carrier(12, {3});
  ASSERT_TRUE(cu::unload_all(s.memory, 0).has_value());
  // The call succeeds with nothing to do: the crew member keeps its slot and its off-map state.
  EXPECT_EQ(fx::get16(s.memory, rec(0) + ov_core::unit::kBag.offset), 1);
  EXPECT_EQ(fx::get8(s.memory, rec(1) + ov_core::unit::kState.offset), 14);
}

TEST(UnloadAll, TroopsArePutDownBesideTheCarrier) {
  // A balloon with two fighters and its crew: both fighters get out; a balloon
  // is never abandoned.
  Carrier s = carrier(17, {5, 0, 3});
  const auto r = cu::unload_all(s.memory, 0);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(fx::get16(s.memory, rec(0) + ov_core::unit::kBag.offset), 1);
  // The crew was in slot 2 and is now read from slot 0, so the entries left behind are closed up
  // as others leave.
  EXPECT_EQ(fx::get16(s.memory, rec(0) + ov_core::unit::kBag.offset + ov_core::bag::kValues.offset), 3);  // the crew
  EXPECT_EQ(fx::get8(s.memory, rec(3) + ov_core::unit::kState.offset), 14);
  // Each fighter goes from state 14 to 7 and is placed on the map. Its destination equals its own
  // cell, so it has nowhere left to walk, and that cell is not the carrier's.
  for (const u32 u : {1u, 2u}) {
    EXPECT_EQ(fx::get8(s.memory, rec(u) + ov_core::unit::kState.offset), 7) << u;
    EXPECT_EQ(fx::get8(s.memory, rec(u) + ov_core::unit::kPlaced.offset), 1) << u;
    const u16 cell = fx::get16(s.memory, rec(u) + ov_core::unit::kCell.offset);
    EXPECT_EQ(fx::get16(s.memory, rec(u) + ov_core::unit::kDestination.offset), cell) << u;
    EXPECT_NE(cell, s.cell) << u;
  }
  EXPECT_EQ(fx::get8(s.memory, rec(0) + ov_core::unit::kOwner.offset), 0);
}

TEST(UnloadAll, TheFirstSlotNamesTheTypeWhateverItsCodeLegacyBehaviour) {
  // Slot 0 holds a resource entry of kind 2: unit 2's type (crew, type 3) is
  // put down, then looked for again and again while the fighter stays aboard,
  // until the passes run out.
  Carrier s = carrier(11, {5, 3});
  // Replaces the bag that carrier() filled. The value 2 in slot 0 is taken as a unit number
  // although its code says resource, so the type looked up is that of unit 2.
  fill_bag(s.memory, 0, 6, {{2, 2}, {1, 1}, {1, 2}});
  const auto r = cu::unload_all(s.memory, 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("SetEnginDepose unload loop", 0x4446DA));
  // Work done before the error is not rolled back: unit 2 is already out on the map although the
  // call failed.
  EXPECT_EQ(fx::get8(s.memory, rec(2) + ov_core::unit::kState.offset), 7);
  EXPECT_EQ(fx::get8(s.memory, rec(1) + ov_core::unit::kState.offset), 14);
}

TEST(RetireType, TheLastTroopOutAbandonsAVehicleButNeverABalloon) {
  {
    Carrier s = carrier(17, {5});
    ASSERT_TRUE(cu::retire_type(s.memory, 0, 5).has_value());
    EXPECT_EQ(fx::get8(s.memory, rec(1) + ov_core::unit::kState.offset), 7);
    EXPECT_EQ(fx::get8(s.memory, rec(0) + ov_core::unit::kOwner.offset), 0);
  }
  {
    // A type-12 vehicle whose last fighter gets out goes to nobody, though
    // its crew is still aboard.
    Carrier s = carrier(12, {5, 25});
    // Makes player 1 the local player, so the vehicle, owned by player 0, belongs to someone else
    // when it is abandoned.
    fx::put8(s.memory, ov_core::memory_map::kLocalPlayer, 1);
    const auto r = cu::retire_type(s.memory, 0, 5);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    // Owner 200 stands for nobody. The vehicle itself stays placed on the map, and its bag drops
    // from two entries to one, the type-25 crew member.
    EXPECT_EQ(fx::get8(s.memory, rec(0) + ov_core::unit::kOwner.offset), 200);
    EXPECT_EQ(fx::get8(s.memory, rec(0) + ov_core::unit::kPlaced.offset), 1);
    EXPECT_EQ(fx::get16(s.memory, rec(0) + ov_core::unit::kBag.offset), 1);
    EXPECT_EQ(fx::get8(s.memory, rec(1) + ov_core::unit::kState.offset), 7);
  }
  {
    // Nothing of the type aboard: nothing is put down; a troop stays.
    Carrier s = carrier(12, {9});
    ASSERT_TRUE(cu::retire_type(s.memory, 0, 5).has_value());
    EXPECT_EQ(fx::get16(s.memory, rec(0) + ov_core::unit::kBag.offset), 1);
  }
}

// --- SetEnginDepose ----------------------------------------------------------------------------------

ascii::Scene dropper(std::vector<std::string> rows, const std::map<char, u8>& objects) {
  ascii::Scene s = ascii::draw(std::move(rows), {{'U', 0, 6, 0, 7}});
  // Around the picture, as far as the searches reach, cells hold other objects.
  for (u32 y = 0; y < 16; ++y) {
    for (u32 x = 0; x < 16; ++x) fx::put8(s.memory, fx::kClassMap + x + 256 * y, 9);
  }
  for (u32 y = 0; y < s.height; ++y) {
    for (u32 x = 0; x < s.width; ++x) fx::put8(s.memory, fx::kClassMap + x + 256 * y, 0);
  }
  for (const auto& [mark, code] : objects) {
    for (const u16 c : s.cells(mark)) fx::put8(s.memory, fx::kClassMap + c, code);
  }
  fx::put16(s.memory, rec(0) + ov_core::unit::kNextCell.offset, s.cell('U'));
  return s;
}

TEST(Depose, SendsTheUnitToPutItsLoadDown) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::map<char, u8> objects;
    u32 kind;
    char target;  // 0: back home, moving (state 2)
  };
  // A mark missing from the objects map keeps class 0, which is how '.' becomes the empty cell.
  // 'U' is listed as 9 because the unit's own cell would otherwise be empty too. In the first case
  // no cell is empty, so the pile at 'p' is the one place left.
  const Case cases[] = {
      {"onto the nearest pile of the kind", {"tttt", "tUtt", "ttpt", "tttt"}, {{'t', 9}, {'p', 67}, {'U', 9}}, 1, 'p'},
      {"resource 0: the nearest empty cell, not a pile",
       {"tttt", "tUt.", "tttq", "tttt"},
       {{'t', 9}, {'q', 66}, {'U', 9}},
       0,
       '.'},
      {"no cell takes a sack: home", {"ttt", "tUt", "ttt"}, {{'t', 9}, {'U', 9}}, 1, 0},
  };
  for (const Case& k : cases) {
    ascii::Scene s = dropper(k.rows, k.objects);
    // Order 0x102 has low byte 2 and is carried out, while 0x100 and 3 in the next test do
    // nothing. The bits above the low byte do not stop an order 2.
    ASSERT_TRUE(cu::depose(s.memory, 0, 0x102, k.kind).has_value()) << k.what;
    if (k.target == 0) {
      EXPECT_EQ(fx::get8(s.memory, rec(0) + ov_core::unit::kState.offset), 2) << k.what;
      // The unit has not moved yet, so the home it is sent to is the cell where it was drawn.
      EXPECT_EQ(fx::get16(s.memory, rec(0) + ov_core::unit::kDestination.offset), s.cell('U')) << k.what;
      continue;
    }
    EXPECT_EQ(fx::get8(s.memory, rec(0) + ov_core::unit::kState.offset), 17) << k.what;
    EXPECT_EQ(fx::get8(s.memory, rec(0) + ov_core::unit::kWorkMode.offset), 2) << k.what;
    EXPECT_EQ(fx::get16(s.memory, rec(0) + ov_core::unit::kResourceKind.offset), k.kind) << k.what;
    EXPECT_EQ(fx::get16(s.memory, rec(0) + ov_core::unit::kDestination.offset), s.cell(k.target)) << k.what;
    EXPECT_EQ(fx::get8(s.memory, rec(0) + ov_core::unit::kPathState.offset), 0) << k.what;
  }
}

TEST(Depose, OtherOrdersDoNothingAndNobodyIsRefused) {
  ascii::Scene s = dropper({"...", ".U.", "..."}, {});
  // The image before the calls; comparing against it afterwards shows that neither order changed a
  // field.
  const MemoriaJogo before = s.memory;
  ASSERT_TRUE(cu::depose(s.memory, 0, 3, 1).has_value());
  ASSERT_TRUE(cu::depose(s.memory, 0, 0x100, 1).has_value());
  EXPECT_EQ(s.memory, before);
  // Order 2 is one that would be carried out, so the refusal comes from the unit number alone.
  EXPECT_EQ(cu::depose(s.memory, 0xFFFF, 2, 1).error(),
            EngineError::unported_callee("SetEnginDepose unit outside unit table", 0x4446DA));
}

}  // namespace

}  // namespace unloading_test
