/*
 * Checks the bag routines both by name through bags::body, where arguments and answers travel in a
 * register set, and through direct calls such as bags::take and bags::retire. A test plants a bag
 * in unit 5's record, runs a routine and compares registers and raw bag bytes. The register checks
 * include leftover upper bits, so a change there fails even when the bag comes out right. Held
 * units need a type planted in their own records, because an entry stores only the unit's number.
 */
#include "units/bags.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "state/bag_record.hpp"
#include "state/unit_record.hpp"
#include "support/map_fixture.hpp"
#include "units/delivery.hpp"

namespace bags_test {

namespace {

namespace bags = ov_core::bags;
namespace map = ov_test::map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;

// Unit 5's bag, and a few units to hold, by type.
constexpr u32 kBag = map::unit_record(5) + 10;

// The meaning of `value` depends on `code`: a unit's number under code 1, a resource under code 2.
struct Entry {
  u8 code;
  u16 value;
};

// The load is set to the entry count; a test that needs another writes offset 102 itself. Slots
// past the entries keep their old bytes, and more than 30 entries would run the values into the
// codes.
void plant_bag(MemoriaJogo& m, u32 bag, u16 capacity, const std::vector<Entry>& entries) {
  map::put16(m, bag + ov_core::bag::kCount.offset, static_cast<u32>(entries.size()));
  map::put16(m, bag + ov_core::bag::kCapacity.offset, capacity);
  map::put16(m, bag + ov_core::bag::kLoad.offset, static_cast<u32>(entries.size()));
  for (u32 i = 0; i < entries.size(); ++i) {
    map::put16(m, bag + ov_core::bag::kValues.entry<0>().offset + 2 * i, entries[i].value);
    map::put8(m, bag + ov_core::bag::kCodes.entry<0>().offset + i, entries[i].code);
  }
}

// Reads all 30 slots whatever the count says, so a comparison also catches bytes left behind it.
std::vector<Entry> entries_of(const MemoriaJogo& m, u32 bag) {
  std::vector<Entry> out;
  for (u32 i = 0; i < 30; ++i)
    out.push_back({map::get8(m, bag + ov_core::bag::kCodes.entry<0>().offset + i),
                   map::get16(m, bag + ov_core::bag::kValues.entry<0>().offset + 2 * i)});
  return out;
}

bool same(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].code != b[i].code || a[i].value != b[i].value) return false;
  }
  return true;
}

// The whole 104 bytes, for "nothing changed".
std::vector<u8> bytes_of(const MemoriaJogo& m, u32 bag) {
  std::vector<u8> out;
  for (u32 i = 0; i < 104; ++i) out.push_back(map::get8(m, bag + i));
  return out;
}

void unit_of_type(MemoriaJogo& m, u32 unit, u8 type) {
  map::put8(m, map::unit_record(unit) + ov_core::unit::kType.offset, type);
}

// The parameters run eax, edx, ecx: usually the bag, then a value or size, then a code. The other
// registers get recognisable values, so a kept register can be told from an overwritten one.
Registers regs(u32 eax, u32 edx, u32 ecx, u32 ebx = 0x0B0B0B0B) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = ebx;
  r.ecx = ecx;
  r.esi = 4;
  r.edi = 5;
  r.ebp = 6;
  r.esp = 0x19FF00;
  return r;
}

TEST(BagRoutines, AnAppendToAnEmptyBagUsesSlotZero) {
  auto m = map::game_image();
  plant_bag(m, kBag, 5, {});
  // The marks in the upper bits must be dropped: value 3 is the low word of edx and code 2 the low
  // byte of ecx. Slot 0 keeps them at offsets 6 and 66.
  const auto out = bags::body(m, "BagPrend", regs(kBag, 0xABCD0003, 0x12345602));
  ASSERT_TRUE(out.has_value()) << out.error().display();
  EXPECT_EQ(out->edx, 0u);
  EXPECT_EQ(out->ecx, 0u);
  EXPECT_EQ(out->eax, kBag);
  EXPECT_EQ(out->ebx, 0x0B0B0B0Bu);
  EXPECT_EQ(out->esp, 0x19FF00u);
  EXPECT_EQ(map::get16(m, kBag + 0), 1u);
  EXPECT_EQ(map::get16(m, kBag + 102), 1u);
  EXPECT_EQ(map::get8(m, kBag + 66), 2u);
  EXPECT_EQ(map::get16(m, kBag + 6), 3u);
}

// A full bag refuses an append and keeps every byte: at its capacity, at
// thirty entries, and at thirty entries when its capacity claims more.
TEST(BagRoutines, AFullBagRefusesAnAppendAndStaysUnchanged) {
  struct Case {
    u16 capacity;
    u32 held;
  };
  // An empty bag of capacity 0 is already full, {40, 30} is stopped by the thirty slots, and {3,
  // 4} holds more than its capacity.
  for (const Case c : {Case{5, 5}, Case{1, 1}, Case{0, 0}, Case{30, 30}, Case{40, 30}, Case{3, 4}}) {
    auto m = map::game_image();
    plant_bag(m, kBag, c.capacity, std::vector<Entry>(c.held, Entry{2, 1}));
    const auto before = bytes_of(m, kBag);
    const auto out = bags::body(m, "BagPrend", regs(kBag, 1, 2));
    ASSERT_FALSE(out.has_value()) << c.capacity;
    EXPECT_EQ(out.error().display(), "BagPrend full bag at 0x447483");
    EXPECT_EQ(bytes_of(m, kBag), before) << c.capacity;
    // One below: the append lands.
    if (c.held > 0 && c.held <= c.capacity) {
      // Leaves out {0, 0}, where held - 1 would wrap around, and {3, 4}, where three entries still
      // fill the bag. For {40, 30} the append lands in slot 29, the last.
      plant_bag(m, kBag, c.capacity, std::vector<Entry>(c.held - 1, Entry{2, 1}));
      const auto slot = bags::take(m, kBag, 7, 6);
      ASSERT_TRUE(slot.has_value());
      EXPECT_EQ(*slot, c.held - 1);
    }
  }
}

TEST(BagRoutines, RemovingTheMiddleEntryMovesTheLaterOneDown) {
  auto m = map::game_image();
  plant_bag(m, kBag, 5, {{2, 0}, {2, 1}, {2, 2}});
  const auto out = bags::body(m, "BagRetire", regs(kBag, 1, 2));
  ASSERT_TRUE(out.has_value());
  // The removed entry's value, not its slot; both are 1 here, but the next test gets 8 from slot
  // 1.
  EXPECT_EQ(out->eax, 1u);
  EXPECT_EQ(out->edx, kBag + 2 * 2);
  EXPECT_EQ(out->ecx, kBag + 2);
  EXPECT_EQ(map::get16(m, kBag + 0), 2u);
  EXPECT_EQ(map::get16(m, kBag + 102), 2u);
  std::vector<Entry> want(30, Entry{0, 0});
  want[0] = {2, 0};
  want[1] = {2, 2};
  EXPECT_TRUE(same(entries_of(m, kBag), want));
}

// Held units are looked for by type, never by index.
TEST(BagRoutines, RemovingAUnitLooksForItsType) {
  auto m = map::game_image();
  unit_of_type(m, 7, 9);
  unit_of_type(m, 8, 5);
  plant_bag(m, kBag, 5, {{1, 7}, {1, 8}});
  const auto before = bytes_of(m, kBag);
  // No held unit has type 7, although unit 7 is in the bag, so the search misses and answers
  // 0xFFFF.
  const auto none = bags::body(m, "BagRetire", regs(kBag, 7, 1, 0));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->eax, 0xFFFFu);
  EXPECT_EQ(none->edx, 2u);  // the count
  EXPECT_EQ(none->ecx, 1u);  // as it came
  EXPECT_EQ(bytes_of(m, kBag), before);
  const auto hit = bags::retire(m, kBag, 5, 1);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(*hit, 8u);
  EXPECT_EQ(map::get16(m, kBag + 0), 1u);
  EXPECT_EQ(map::get16(m, kBag + 6), 7u);
}

TEST(BagRoutines, RoomTestsAnswerOverTheCapacitysUpperByte) {
  struct Case {
    u16 capacity;
    u16 load;
    u32 code;
    u32 size;
    u32 eax;
    u32 ecx;
  };
  // The low byte is 1 when load plus need stays within the capacity, and ecx returns that sum: 2 +
  // 3 = 5 fits a capacity of 5, 2 + 4 = 6 does not. With 0x1234 the limit is 30, so 30 + 1 = 31 is
  // refused.
  for (const Case c : {
           Case{5, 5, 1, 9, 0x000, 6},        // codes 1 to 4 need one place
           Case{5, 5, 5, 0, 0x001, 5},        // other codes need the size asked
           Case{5, 2, 6, 3, 0x001, 5},        //
           Case{5, 2, 6, 4, 0x000, 6},        //
           Case{5, 4, 4, 200, 0x001, 5},      //
           Case{0x1234, 3, 2, 0, 0x1201, 4},  // a capacity's upper byte comes back, but a bag takes 30 at most
           Case{0x1234, 30, 2, 0, 0x1200, 31},
       }) {
    auto m = map::game_image();
    plant_bag(m, kBag, c.capacity, {});
    map::put16(m, kBag + 102, c.load);
    const auto out = bags::body(m, "BagAccepte", regs(kBag, c.size, c.code));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->eax, c.eax) << c.capacity << " " << c.load << " " << c.code;
    EXPECT_EQ(out->ecx, c.ecx);
  }
}

TEST(BagRoutines, SearchesCountUnitsAndResourcesAndFindOffers) {
  auto m = map::game_image();
  unit_of_type(m, 20, 9);
  unit_of_type(m, 21, 5);
  unit_of_type(m, 22, 9);
  plant_bag(m, kBag, 12, {{1, 20}, {2, 1}, {1, 21}, {6, 4}, {2, 1}, {1, 22}, {4, 3}, {3, 8}, {7, 2}, {6, 9}});
  struct Case {
    u32 code;
    u32 value;
    u32 eax;
    u32 edx;
    u32 ecx;
  };
  // For codes 1 and 2, eax and edx both carry the count and ecx ends at 12, the capacity, not at
  // the ten entries planted. For codes 3, 6 and 7 the first match gives eax 1, edx 0 and its slot
  // in ecx. Code 4 misses although {4, 3} sits in slot 6.
  for (const Case c : {
           Case{1, 9, 2, 2, 12},   // held units of type 9
           Case{1, 20, 0, 0, 12},  // a unit index is no type
           Case{2, 1, 2, 2, 12},   // units of resource 1
           Case{2, 0, 0, 0, 12},
           Case{6, 9, 1, 0, 9},  // on offer: the first slot that offers it
           Case{6, 4, 1, 0, 3},
           Case{3, 8, 1, 0, 7},
           Case{7, 2, 1, 0, 8},
           Case{6, 5, 0, 0, 12},
           Case{4, 3, 0, 0, 12},  // spells are never looked for
           Case{0, 0, 0, 0, 12},
           Case{5, 0, 0, 0, 12},
       }) {
    const auto out = bags::body(m, "BagContient", regs(kBag, c.value, c.code));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->eax, c.eax) << c.code << " " << c.value;
    EXPECT_EQ(out->edx, c.edx) << c.code << " " << c.value;
    EXPECT_EQ(out->ecx, c.ecx) << c.code << " " << c.value;
  }
  const auto n = bags::contains(m, kBag, 9, 1);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 2u);
}

TEST(BagRoutines, ATroopIsAHeldUnitOfAFightingType) {
  struct Case {
    std::vector<u8> types;
    bool troop;
  };
  for (const Case& c : {Case{{3, 12}, false}, Case{{25, 11, 17}, false}, Case{{3, 9}, true}, Case{{}, false},
                        Case{{13, 5}, true}, Case{{10}, true}}) {
    auto m = map::game_image();
    std::vector<Entry> entries{{2, 0}};  // a resource is never a troop
    for (u32 i = 0; i < c.types.size(); ++i) {
      unit_of_type(m, 300 + i, c.types[i]);
      entries.push_back({1, static_cast<u16>(300 + i)});
    }
    plant_bag(m, kBag, 6, entries);
    const auto answer = bags::body(m, "BagContientTroupe", regs(kBag, 1, 2));
    ASSERT_TRUE(answer.has_value());
    if (c.troop) {
      const u32 unit = 300 + static_cast<u32>(c.types.size()) - 1;
      // The low two bytes are both 1, and the upper ones are left over from the unit's record
      // offset: for unit 301, 301 × 276 = 0x14484 gives 0x10101. Without a troop only the low byte
      // of the bag's address is cleared.
      EXPECT_EQ(answer->eax, 0x101u + ((unit * 276) & 0x01FF0000u));
    } else {
      EXPECT_EQ(answer->eax, kBag & 0xFFFFFF00u);
    }
    EXPECT_EQ(*bags::holds_troop(m, kBag), c.troop);
  }
}

// A unit of a high index: the upper bits of its record offset show above the
// two bytes of 1.
TEST(BagRoutines, AFoundTroopKeepsItsRecordOffsetsUpperBitsLegacyBehaviour) {
  auto m = map::game_image();
  // Units 475 to 712 have offsets within 0x20000 to 0x2FFFF, so unit 700 shows a 2 where the units
  // near 300 above show a 1.
  unit_of_type(m, 700, 9);
  plant_bag(m, kBag, 2, {{1, 700}});
  const auto out = bags::body(m, "BagContientTroupe", regs(kBag, 0, 0));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->eax, 0x20101u);  // 700 × 276 = 0x2F2B0
}

TEST(BagRoutines, PlainReadsKeepTheUpperBitsOfEax) {
  auto m = map::game_image();
  plant_bag(m, kBag, 6, {{6, 0x1234}, {2, 3}});
  // Asks for slot 1; the marks in the upper half of ecx come back cleared. The code replaces only
  // the low byte of eax, while the type and count below replace its low word.
  auto code = bags::body(m, "BagGetCode", regs(kBag, 0, 0x77770001));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->eax, (kBag & 0xFFFFFF00u) | 2u);
  EXPECT_EQ(code->ecx, 1u);
  auto type = bags::body(m, "BagGetType", regs(kBag, 0, 0));
  ASSERT_TRUE(type.has_value());
  EXPECT_EQ(type->eax, (kBag & 0xFFFF0000u) | 0x1234u);
  auto n = bags::body(m, "BagGetNbContenu", regs(kBag, 0, 0));
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->eax, (kBag & 0xFFFF0000u) | 2u);
  auto bag = bags::body(m, "EnginGetBag", regs(0xFFFF0005u, 0, 0));
  ASSERT_TRUE(bag.has_value());
  EXPECT_EQ(bag->eax, kBag);
}

TEST(BagRoutines, OtherNamesFailWithTheEntrysOwnText) {
  auto m = map::game_image();
  plant_bag(m, kBag, 5, {});
  const auto before = bytes_of(m, kBag);
  // A name must match whole and in case: one cut short, in small letters or with a letter added
  // finds no routine.
  for (const char* name : {"BagPren", "bagprend", "BagPrendX", "BagGetNbContenus", "BagVide", ""}) {
    const auto out = bags::body(m, name, regs(kBag, 1, 2));
    ASSERT_FALSE(out.has_value()) << name;
    EXPECT_EQ(out.error().display(), "Core Bag owner entry at 0x4471b8") << name;
  }
  EXPECT_EQ(bytes_of(m, kBag), before);
}

// The worker steps count and take resource entries (code 2) directly.
TEST(BagRoutines, TheResourceEntriesAreCountedAndRemovedDirectly) {
  auto m = map::game_image();
  plant_bag(m, kBag, 5, {{2, 1}, {1, 1}, {2, 1}});
  EXPECT_EQ(*bags::contains(m, kBag, 1, bags::code::kResource), 2u);
  EXPECT_EQ(*bags::retire(m, kBag, 1, bags::code::kResource), 1u);
  EXPECT_EQ(*bags::retire(m, kBag, 2, bags::code::kResource), 0xFFFFu);
  EXPECT_EQ(map::get16(m, kBag), 2u);
  // The unit entry {1, 1} shares the value 1 but was neither counted nor removed; with the first
  // resource gone it has moved down to slot 0.
  EXPECT_EQ(map::get8(m, kBag + 66), 1u);
}

TEST(BagRoutines, InitialisingEmptiesTheSlotsAndKeepsTheSpareBytes) {
  auto m = map::game_image();
  plant_bag(m, kBag, 5, {{2, 1}, {1, 1}});
  // Offset 4 lies between the capacity and the values and is cleared; offset 96 is the first byte
  // after the 30 codes and is kept.
  map::put16(m, kBag + 4, 9);
  map::put8(m, kBag + 96, 0x5A);
  ASSERT_TRUE(bags::init(m, kBag, 3).has_value());
  EXPECT_TRUE(same(entries_of(m, kBag), std::vector<Entry>(30, Entry{0, 0})));
  EXPECT_EQ(map::get16(m, kBag + 0), 0u);
  EXPECT_EQ(map::get16(m, kBag + 2), 3u);
  EXPECT_EQ(map::get16(m, kBag + 4), 0u);
  EXPECT_EQ(map::get16(m, kBag + 102), 0u);
  EXPECT_EQ(map::get8(m, kBag + 96), 0x5Au);
}

}  // namespace

namespace {

// A count above thirty would shift entries past the record: refused, nothing written.
TEST(BagRoutines, ARemovalFromABagCountingMoreThanThirtyIsRefused) {
  auto m = map::game_image();
  plant_bag(m, kBag, 30, std::vector<Entry>(30, Entry{2, 1}));
  // Written by hand, because a 31st entry from plant_bag would put its value at offset 66, over
  // the first codes. Every slot matches the request, so the refusal comes from the count and not
  // from a failed search.
  map::put16(m, kBag, 31);
  const auto before = bytes_of(m, kBag);
  const auto out = bags::body(m, "BagRetire", regs(kBag, 1, 2));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().display(), "BagRetire count above 30 at 0x4471b8");
  EXPECT_EQ(bytes_of(m, kBag), before);
}

}  // namespace

}  // namespace bags_test
