// The production step of a structure: its workers advance the unit it
// produces, which comes out once complete. The structure steps and the
// economy provider's names "CalculTroupe" and "BatimentNextEtape:production"
// run it.
#include "structures/production.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/economy_fixture.hpp"

namespace production_step_test {

namespace {

using namespace ov_test::economy;
using ov_core::EngineError;

ov_core::Result<u32> call(MemoriaJogo& mem, const char* name, std::vector<u32> args = {}) {
  return ov_core::economy::call(mem, name, args);
}

// --- Production ------------------------------------------------------------------------------------

constexpr u16 kShop = 3;
constexpr u32 kProgress = structure_record(kShop) + 140;

struct Shop {
  u8 type = 7;
  u8 capacity = 4;
  u8 workers = 2;  // units of type 9 inside
  u8 others = 0;   // other units inside
  double factor = 50.0;
  u32 progress = 500;
  u8 producing = 1;
};

MemoriaJogo shop_image(const Shop& s) {
  MemoriaJogo mem = image();
  std::vector<u16> units;
  for (u16 i = 0; i < s.workers; ++i) {
    set_unit(mem, static_cast<u16>(100 + i), 9);
    units.push_back(static_cast<u16>(100 + i));
  }
  for (u16 i = 0; i < s.others; ++i) {
    set_unit(mem, static_cast<u16>(200 + i), 12);
    units.push_back(static_cast<u16>(200 + i));
  }
  put8(mem, structure_record(kShop) + ov_core::structure::kType.offset, s.type);
  const u32 bag = structure_bag(kShop);
  put16(mem, bag + ov_core::bag::kCapacity.offset, 10);
  for (u32 i = 0; i < units.size(); ++i) {
    put16(mem, bag + ov_core::bag::kValues.entry<0>().offset + 2 * i, units[i]);
    put8(mem, bag + ov_core::bag::kCodes.entry<0>().offset + i, 1);
  }
  put16(mem, bag, static_cast<u16>(units.size()));
  put8(mem, structure_record(kShop) + ov_core::structure::kClaim.offset, s.producing);
  put8(mem, structure_record(kShop) + ov_core::structure::kOrderType.offset, 6);
  put16(mem, ov_core::memory_map::kUnitTypes + 50 * 6, 10);  // 1,000 progress
  put8(mem, ov_core::memory_map::kStructureCapacity + 52 * u32{s.type}, s.capacity);
  put8(mem, ov_core::memory_map::kHospitalBeds, 2);
  put_f64(mem, s.type == 14 ? 0x494432 : 0x49443A, s.factor);
  put32(mem, kProgress, s.progress);
  return mem;
}

TEST(ProductionStep, ProductionAdvancesByItsWorkers) {
  struct Case {
    const char* what;
    Shop shop;
    u32 progress;
  };
  const auto with = [](auto f) {
    Shop s;
    f(s);
    return s;
  };
  const Case cases[] = {
      {"two workers of four places", Shop{}, 625},
      {"no places: 100 a step", with([](Shop& s) { s.capacity = 0; }), 600},
      {"workshop with one place: 100 a step", with([](Shop& s) {
         s.type = 14;
         s.capacity = 1;
       }),
       600},
      {"workshop keeps one place for repairs", with([](Shop& s) {
         s.type = 14;
         s.capacity = 5;
         s.factor = 30.0;
       }),
       615},
      {"hospital keeps its beds", with([](Shop& s) {
         s.type = 19;
         s.capacity = 6;
       }),
       625},
      {"other units do not work", with([](Shop& s) {
         s.workers = 0;
         s.others = 3;
       }),
       600},
      {"legacy: only the low 16 bits of the share count", with([](Shop& s) { s.factor = 131072.0; }), 600},
      {"a negative share counts as 0", with([](Shop& s) { s.factor = -80.0; }), 600},
      {"no production flag", with([](Shop& s) { s.producing = 0; }), 500},
      {"no progress", with([](Shop& s) { s.progress = 0; }), 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = shop_image(c.shop);
    ASSERT_TRUE(call(mem, "CalculTroupe", {kShop})) << c.what;
    EXPECT_EQ(get32(mem, kProgress), c.progress) << c.what;
  }
}

TEST(ProductionStep, ProductionWithTheInhabitedTest) {
  Shop empty;
  empty.workers = 0;
  MemoriaJogo mem = shop_image(empty);
  ASSERT_TRUE(call(mem, "BatimentNextEtape:production", {kShop}));
  EXPECT_EQ(get32(mem, kProgress), 500u);
  ASSERT_TRUE(call(mem, "CalculTroupe", {kShop}));
  EXPECT_EQ(get32(mem, kProgress), 600u);
  MemoriaJogo lived_in = shop_image(Shop{});
  ASSERT_TRUE(call(lived_in, "BatimentNextEtape:production", {kShop}));
  EXPECT_EQ(get32(lived_in, kProgress), 625u);
}

TEST(ProductionStep, CompletedProductionLetsTheUnitOut) {
  struct Case {
    u8 type;
    u32 progress;
    bool runtime;
    const char* text;
    u32 address;
  };
  const Case cases[] = {
      {7, 950, false, "SortieTroupe completion", 0x420E4C},
      // The recruit comes out; the shop's image has no map to place it on.
      {7, 1000, true, "SetSortEngin recruitment domain", 0x445FBC},
      // A type-18 structure brings its unit in over the top row; the shop's image has no map.
      {18, 2000, false, "CalculTroupe type18 map width division", 0x4261E1},
  };
  for (const Case& c : cases) {
    Shop s;
    s.type = c.type;
    s.progress = c.progress;
    MemoriaJogo mem = shop_image(s);
    const auto r = ov_core::production::production_step(mem, kShop, false, c.runtime);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), EngineError::unported_callee(c.text, c.address));
    EXPECT_EQ(get32(mem, kProgress), c.progress < 1000 ? 1075u : c.progress) << c.text;
  }
  MemoriaJogo mem = image();
  EXPECT_EQ(ov_core::production::production_step(mem, 1000, false, false).error(),
            EngineError::unported_callee("BatimentNextEtape:production structure index", 0x426918));
}

TEST(ProductionStep, InhabitedByTroopsOrWorkers) {
  struct Case {
    u8 structure_type;
    u8 unit_type;
    bool inhabited;
  };
  const Case cases[] = {{2, 10, true},   {21, 10, true}, {2, 12, false}, {21, 9, true},
                        {21, 12, false}, {7, 10, false}, {7, 9, true},   {2, 9, true}};
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    set_unit(mem, 50, c.unit_type);
    set_structure(mem, 8, c.structure_type, 2, {50});
    EXPECT_EQ(*ov_core::production::inhabited(mem, 8), c.inhabited) << int(c.structure_type) << " " << int(c.unit_type);
  }
  MemoriaJogo mem = image();
  for (const u16 u : {u16{60}, u16{61}, u16{62}}) set_unit(mem, u, u == 61 ? 4 : 9);
  set_structure(mem, 9, 7, 2, {60, 61, 62});  // the third entry lies past the capacity
  EXPECT_EQ(*ov_core::production::colonists_in_bag(mem, 9), 1u);
}

// The workers of the production step: held units of type 9 among the
// bag's first `capacity` entries. A capacity above the thirty slots reads on
// past them, as the legacy step does (the 31st code is the bag's first spare
// byte, the 31st value the first two codes); a held unit that cannot
// be looked up fails as its lookup fails.
TEST(ProductionStep, WorkersCountedUpToTheCapacity) {
  struct Case {
    u16 capacity;
    u32 expected;
  };
  const Case cases[] = {{0, 0u}, {29, 29u}, {30, 30u}, {31, 31u}};
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    set_unit(mem, 60, 9);
    set_unit(mem, 0x0101, 9);  // the unit a 31st entry names
    set_structure(mem, 9, 7, c.capacity, {});
    for (u32 i = 0; i < 30; ++i) {
      put16(mem, structure_bag(9) + 6 + 2 * i, 60);
      put8(mem, structure_bag(9) + 66 + i, 1);
    }
    put8(mem, structure_bag(9) + 96, 1);  // the first spare byte: a held unit's code
    const auto n = ov_core::production::colonists_in_bag(mem, 9);
    ASSERT_TRUE(n) << c.capacity;
    EXPECT_EQ(*n, c.expected) << c.capacity;
  }
  MemoriaJogo mem = image();
  set_unit(mem, 60, 9);
  set_structure(mem, 9, 7, 2, {60, 0xFFFF});
  const auto n = ov_core::production::colonists_in_bag(mem, 9);
  ASSERT_FALSE(n);
  // The lookup gives an address past the image, whose type cannot be read.
  const auto record = ov_core::core_routines::unit(mem, 0xFFFF);
  ASSERT_TRUE(record);
  const auto type = mem.get(*record, ov_core::unit::kType);
  ASSERT_FALSE(type);
  EXPECT_EQ(n.error(), type.error());
}

}  // namespace

}  // namespace production_step_test
