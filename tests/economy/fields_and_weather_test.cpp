// Wind, crop fields, research, production and the idle step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "economy/economy_routines.hpp"
#include "movement/unit_movement.hpp"
#include "services/message_boxes.hpp"
#include "support/economy_fixture.hpp"

namespace fields_and_weather_test {

namespace {

using namespace ov_test::economy;
using ov_core::EngineError;
namespace fe = ov_core::economy;

constexpr u32 kSeed = 0x497164;
constexpr u32 kFrame = 0x508F7C;

using Draw = std::function<bool(u32)>;

// The first seed whose next draws satisfy the tests in order.
u32 seed_where(const std::vector<Draw>& draws) {
  for (u32 s = 1;; ++s) {
    u32 r = s;
    bool ok = true;
    for (const Draw& d : draws) {
      r = next_random(r);
      if (!d(r)) {
        ok = false;
        break;
      }
    }
    if (ok) return s;
  }
}

u32 after_draws(u32 seed, u32 n) {
  for (u32 i = 0; i < n; ++i) seed = next_random(seed);
  return seed;
}

Draw mod_is(u32 m, u32 v) {
  return [m, v](u32 r) { return r % m == v; };
}
Draw mod_not(u32 m, u32 v) {
  return [m, v](u32 r) { return r % m != v; };
}
const Draw kOdd = mod_is(2, 1);
const Draw kEven = mod_is(2, 0);

ov_core::Result<u32> call(MemoriaJogo& mem, const char* name, std::vector<u32> args = {}) {
  return fe::call(mem, name, args);
}

// --- Wind --------------------------------------------------------------------------------

TEST(EconomySteps, WindTurnsEveryHundredFramesWithinFour) {
  struct Case {
    u32 frame;
    i16 wind;
    bool rise;
    i16 after;
    u32 draws;
  };
  const Case cases[] = {
      {100, 0, true, 1, 1}, {100, 0, false, -1, 1}, {100, 4, true, 4, 1}, {100, -4, false, -4, 1},
      {0, 3, false, 2, 1},  {101, 2, true, 2, 0},   {100, 6, true, 7, 1},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    const u32 seed = seed_where({[rise = c.rise](u32 r) { return (r % 5 <= 2) == rise; }});
    put32(mem, kSeed, seed);
    put8(mem, 0x496D2C, 1);
    put16(mem, 0x496D2E, static_cast<u16>(c.wind));
    put32(mem, kFrame, c.frame);
    ASSERT_TRUE(call(mem, "GetMeteo"));
    EXPECT_EQ(static_cast<i16>(get16(mem, 0x496D2E)), c.after) << c.frame << " " << c.wind;
    EXPECT_EQ(get8(mem, 0x496D2C), 0u);
    EXPECT_EQ(get32(mem, kSeed), after_draws(seed, c.draws));
  }
}

// --- Crop-field sweep ----------------------------------------------------------------------

TEST(EconomySteps, SweepRequestEverySweepPeriod) {
  MemoriaJogo mem = image();
  EXPECT_EQ(call(mem, "SetUpdateChamp").error(),
            EngineError::unported_callee("SetUpdateChamp division by zero", 0x475328));
  put16(mem, 0x4973EA, 30);
  put32(mem, kFrame, 61);
  ASSERT_TRUE(call(mem, "SetUpdateChamp"));
  EXPECT_EQ(get8(mem, 0x509952), 0u);
  put32(mem, kFrame, 60);
  ASSERT_TRUE(call(mem, "SetUpdateChamp"));
  EXPECT_EQ(get8(mem, 0x509952), 1u);
}

TEST(EconomySteps, SweepRowsAndRequestFlag) {
  struct Case {
    u16 row;
    u8 flag;
    u16 row_after;
    u8 flag_after;
  };
  const Case cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 1}, {1, 1, 2, 1}, {7, 0, 8, 0}, {255, 1, 1, 0}};
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    put16(mem, 0x4973E8, c.row);
    put8(mem, 0x509952, c.flag);
    ASSERT_TRUE(call(mem, "UpdateChamp"));
    EXPECT_EQ(get16(mem, 0x4973E8), c.row_after) << c.row << " " << int(c.flag);
    EXPECT_EQ(get8(mem, 0x509952), c.flag_after) << c.row << " " << int(c.flag);
  }
  MemoriaJogo mem = image();
  put16(mem, 0x4973E8, 256);
  EXPECT_EQ(call(mem, "UpdateChamp").error(),
            EngineError::unported_callee("UpdateChamp row outside captured grid", 0x478806));
}

// A field at cell (10, 5) and one sowable neighbour.
constexpr u16 kField = 5 * 256 + 10;

void sowable(MemoriaJogo& mem, u16 cell) { put16(mem, kTerrainMap + 2 * u32{cell}, 160); }

TEST(EconomySteps, CropFieldsGrowRipenAndSow) {
  struct Case {
    u8 code;
    std::vector<Draw> draws;
    u8 after;
    u8 sown;  // the object code of the sowable neighbour afterwards
  };
  const Case cases[] = {
      {40, {mod_is(10, 0), kOdd}, 0, 41},                  // ripe: gone, and sows
      {52, {mod_is(10, 0), kEven}, 0, 29},                 //
      {35, {mod_is(10, 0)}, 36, 0},                        // young: grows without a second draw
      {47, {mod_is(10, 0)}, 48, 0},                        //
      {36, {mod_is(10, 0), mod_is(5, 0)}, 37, 0},          // older: grows one time in five
      {36, {mod_is(10, 0), mod_not(5, 0), kOdd}, 36, 41},  // else sows
      {30, {mod_not(10, 0)}, 30, 0},                       // unchanged nine times in ten
      {28, {mod_is(5, 0), kEven}, 28, 29},                 // a seeding field sows one time in five
      {28, {mod_not(5, 0)}, 28, 0},                        //
      {53, {}, 53, 0},                                     // not a crop: no draw
      {0, {}, 0, 0},                                       //
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    const u32 seed = seed_where(c.draws);
    put32(mem, kSeed, seed);
    put8(mem, kObjectMap + kField, c.code);
    sowable(mem, kField - 1);
    put16(mem, 0x4973E8, 5);
    put8(mem, 0x509952, 1);
    ASSERT_TRUE(call(mem, "UpdateChamp"));
    EXPECT_EQ(get8(mem, kObjectMap + kField), c.after) << int(c.code);
    EXPECT_EQ(get8(mem, kObjectMap + kField - 1), c.sown) << int(c.code);
    EXPECT_EQ(get32(mem, kSeed), after_draws(seed, static_cast<u32>(c.draws.size()))) << int(c.code);
  }
}

TEST(EconomySteps, FieldSownEastwardIsSteppedInTheSameRow) {
  MemoriaJogo mem = image();
  const u32 seed = seed_where({mod_is(10, 0), kOdd, mod_is(10, 0)});
  put32(mem, kSeed, seed);
  put8(mem, kObjectMap + kField, 40);
  sowable(mem, kField + 1);
  put16(mem, 0x4973E8, 5);
  put8(mem, 0x509952, 1);
  ASSERT_TRUE(call(mem, "UpdateChamp"));
  EXPECT_EQ(get8(mem, kObjectMap + kField), 0u);
  EXPECT_EQ(get8(mem, kObjectMap + kField + 1), 42u);  // sown as 41, then grown
  EXPECT_EQ(get32(mem, kSeed), after_draws(seed, 3));
}

TEST(EconomySteps, SpreadTakesTheFirstFreeSowableNeighbour) {
  constexpr u16 c = 0x3040;
  struct Case {
    u16 neighbour;
    u16 terrain;
    u8 object;
    u8 mask;
    bool sown;
  };
  const Case cases[] = {
      {c - 1, 132, 0, 0, true},  {c + 1, 134, 0, 0, true},  {c - 256, 157, 0, 0, true}, {c + 256, 220, 0, 0, true},
      {c - 1, 131, 0, 0, false}, {c - 1, 135, 0, 0, false}, {c - 1, 156, 0, 0, false},  {c - 1, 221, 0, 0, false},
      {c - 1, 160, 7, 0, false}, {c - 1, 160, 0, 1, false}, {c - 1, 160, 0, 2, true},
  };
  for (const Case& k : cases) {
    MemoriaJogo mem = image();
    const u32 seed = seed_where({kOdd});
    put32(mem, kSeed, seed);
    put16(mem, kTerrainMap + 2 * u32{k.neighbour}, k.terrain);
    put8(mem, kObjectMap + k.neighbour, k.object);
    put8(mem, kMaskMap + k.neighbour, k.mask);
    ASSERT_TRUE(fe::spread(mem, c));
    EXPECT_EQ(get8(mem, kObjectMap + k.neighbour), k.sown ? 41 : k.object) << k.neighbour << " " << k.terrain;
    EXPECT_EQ(get32(mem, kSeed), k.sown ? next_random(seed) : seed);  // drawn only for the sown neighbour
  }
  // West comes before north; cell numbers wrap.
  MemoriaJogo mem = image();
  sowable(mem, c - 1);
  sowable(mem, c - 256);
  ASSERT_TRUE(fe::spread(mem, c));
  EXPECT_NE(get8(mem, kObjectMap + c - 1), 0u);
  EXPECT_EQ(get8(mem, kObjectMap + c - 256), 0u);
  sowable(mem, 0xFFFF);
  ASSERT_TRUE(fe::spread(mem, 0));
  EXPECT_NE(get8(mem, kObjectMap + 0xFFFF), 0u);
}

// --- Research ----------------------------------------------------------------------------------

constexpr u32 kPlayer = 1;
constexpr u32 kRecord = 0x5080F4 + 16 * kPlayer;
constexpr u32 item(u32 branch, u32 level) { return 0x50817C + 360 * branch + 12 * level; }

struct Research {
  u8 inventions = 0;
  u8 branch = 2;
  u8 level = 3;
  u8 end = 0;
  u8 first_mission = 1;
  u8 wait = 0;
  u8 mission = 3;
  u16 scientists = 4;
  double rate = 2.0;
  double progress = 7.5;
  u32 cost = 100;
};

MemoriaJogo research_image(const Research& r) {
  MemoriaJogo mem = image();
  for (u32 p = 0; p < 4; ++p) put8(mem, 0x50871C + p, p == kPlayer ? r.inventions : 2);
  put8(mem, kRecord + 4, r.branch);
  if (r.branch < 4) put8(mem, kRecord + r.branch, r.level);
  const u32 at = item(r.branch & 3, r.level);
  put32(mem, at, r.cost);
  put8(mem, at + 4, r.wait);
  put8(mem, at + 5, r.first_mission);
  put8(mem, at + 6, r.end);
  put8(mem, 0x496FE4, r.mission);
  put16(mem, 0x508174 + 2 * kPlayer, r.scientists);
  put_f64(mem, 0x494CBB, r.rate);
  put_f64(mem, kRecord + 8, r.progress);
  return mem;
}

TEST(EconomySteps, ResearchStepOfAPlayer) {
  struct Case {
    const char* what;
    Research in;
    u8 branch;
    u8 level;
    double progress;
    u16 scientists;
  };
  const auto with = [](auto f) {
    Research r;
    f(r);
    return r;
  };
  const Case cases[] = {
      {"two inventions: no research", with([](Research& r) { r.inventions = 2; }), 2, 3, 7.5, 4},
      {"scientists add the rate less their inverse", Research{}, 2, 3, 7.5 + (2.0 - 0.25), 0},
      {"no scientists: nothing added, counter still cleared", with([](Research& r) { r.scientists = 0; }), 2, 3, 7.5,
       0},
      {"finished branch: the next branch", with([](Research& r) { r.end = 0xFF; }), 3, 3, 7.5, 4},
      {"item of a later mission is passed over", with([](Research& r) { r.first_mission = 5; }), 2, 4, 0.0, 4},
      {"item waiting for its mission", with([](Research& r) {
         r.first_mission = 5;
         r.wait = 100;
       }),
       2, 3, 7.5, 4},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = research_image(c.in);
    ASSERT_TRUE(call(mem, "RechercheCalcul")) << c.what;
    EXPECT_EQ(get8(mem, kRecord + 4), c.branch) << c.what;
    EXPECT_EQ(get8(mem, kRecord + 2), c.level) << c.what;
    EXPECT_EQ(get_f64(mem, kRecord + 8), c.progress) << c.what;
    EXPECT_EQ(get16(mem, 0x508174 + 2 * kPlayer), c.scientists) << c.what;
    EXPECT_EQ(get8(mem, 0x50871C + kPlayer), c.in.inventions) << c.what;
  }
  // The last branch hands over to the first.
  Research last;
  last.branch = 3;
  last.end = 0xFF;
  MemoriaJogo mem = research_image(last);
  ASSERT_TRUE(call(mem, "RechercheCalcul"));
  EXPECT_EQ(get8(mem, kRecord + 4), 0u);
}

TEST(EconomySteps, ResearchReachingTheCostMakesAnInvention) {
  Research r;
  r.cost = 9;  // 7.5 + 1.75 reaches it
  MemoriaJogo mem = research_image(r);
  // Item 3 of branch 2: unit bonus kind 2 of value 7 for unit type 5.
  put8(mem, item(2, 3) + 6, 1);
  put8(mem, item(2, 3) + 7, 2);
  put8(mem, item(2, 3) + 8, 5);
  put8(mem, item(2, 3) + 9, 7);
  const auto result = call(mem, "RechercheCalcul");
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(get8(mem, 0x50871C + kPlayer), 1u);
  EXPECT_EQ(get8(mem, 0x4DFBA0 + 468 * kPlayer + 18 * 5 + 2), 7u) << "the item's bonus is applied";
  EXPECT_EQ(get8(mem, kRecord + 2), 4u);
  EXPECT_EQ(get_f64(mem, kRecord + 8), 0.0);
  EXPECT_EQ(get16(mem, 0x507D56), 0u) << "another player's invention is not announced";
}

TEST(EconomySteps, AnInventionOnlyResearchGivesIsAnnouncedToTheLocalPlayer) {
  Research r;
  r.cost = 9;
  r.wait = 100;  // never granted at mission start
  const std::string ini = "[TEXTE]\r\n203=Invento\r\n";
  const std::string name = "EVENTS.INI";
  MemoriaJogo mem = research_image(r);
  put8(mem, 0x508041, kPlayer);
  MemoriaJogo unbound = mem.clone();
  ASSERT_TRUE(ov_core::message_boxes::install_events(mem, ov_core::Bytes(ini.begin(), ini.end())));
  ASSERT_TRUE(mem.write(0x509094, ov_core::Bytes(name.begin(), name.end() + 1)));
  const auto result = call(mem, "RechercheCalcul");
  ASSERT_TRUE(result) << result.error().display();
  // Message 100 x branch + item, kind 10.
  const u32 entry = 0x4E7754;
  EXPECT_EQ(get8(mem, entry), 10u);
  EXPECT_EQ(get16(mem, entry + 2), 203u);
  EXPECT_EQ(get8(mem, entry + 4), 'I');
  EXPECT_EQ(get16(mem, 0x507D56), 1u);
  EXPECT_EQ(get8(mem, kRecord + 2), 4u);
  // Without the events text the message boxes refuse, with their own text.
  EXPECT_EQ(call(unbound, "RechercheCalcul").error(),
            EngineError::unported_callee(
                "MessageBoxSet EVENTS filename 0x509094 not bound (bytes-only EVENTS entry; bind the EVENTS host)",
                0x469A68));
}

TEST(EconomySteps, ResearchOutsideItsTablesIsRefused) {
  Research branch;
  branch.branch = 4;  // the level byte would be the chosen-branch byte itself
  Research level;
  level.level = 30;  // item 30 of the last branch would be the invention counts
  level.branch = 3;
  const std::pair<Research, const char*> cases[] = {
      {branch, "RechercheCalcul branch outside the research record"},
      {level, "RechercheCalcul level past its branch"},
  };
  for (const auto& [in, text] : cases) {
    MemoriaJogo mem = research_image(in);
    EXPECT_EQ(call(mem, "RechercheCalcul").error(), EngineError::unported_callee(text, 0x42C868));
  }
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
  put8(mem, structure_record(kShop) + 8, s.type);
  const u32 bag = structure_bag(kShop);
  put16(mem, bag + 2, 10);
  for (u32 i = 0; i < units.size(); ++i) {
    put16(mem, bag + 6 + 2 * i, units[i]);
    put8(mem, bag + 66 + i, 1);
  }
  put16(mem, bag, static_cast<u16>(units.size()));
  put8(mem, structure_record(kShop) + 116, s.producing);
  put8(mem, structure_record(kShop) + 123, 6);
  put16(mem, 0x4965AE + 50 * 6, 10);  // 1,000 progress
  put8(mem, 0x495D9E + 52 * u32{s.type}, s.capacity);
  put8(mem, 0x495BE8, 2);
  put_f64(mem, s.type == 14 ? 0x494432 : 0x49443A, s.factor);
  put32(mem, kProgress, s.progress);
  return mem;
}

TEST(EconomySteps, ProductionAdvancesByItsWorkers) {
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

TEST(EconomySteps, ProductionWithTheInhabitedTest) {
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

TEST(EconomySteps, CompletedProductionLetsTheUnitOut) {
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
    const auto r = fe::production(mem, kShop, false, c.runtime);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), EngineError::unported_callee(c.text, c.address));
    EXPECT_EQ(get32(mem, kProgress), c.progress < 1000 ? 1075u : c.progress) << c.text;
  }
  MemoriaJogo mem = image();
  EXPECT_EQ(fe::production(mem, 1000, false, false).error(),
            EngineError::unported_callee("BatimentNextEtape:production structure index", 0x426918));
}

TEST(EconomySteps, InhabitedByTroopsOrWorkers) {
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
    EXPECT_EQ(*fe::inhabited(mem, 8), c.inhabited) << int(c.structure_type) << " " << int(c.unit_type);
  }
  MemoriaJogo mem = image();
  for (const u16 u : {u16{60}, u16{61}, u16{62}}) set_unit(mem, u, u == 61 ? 4 : 9);
  set_structure(mem, 9, 7, 2, {60, 61, 62});  // the third entry lies past the capacity
  EXPECT_EQ(*fe::count_type(mem, 9), 1u);
}

// --- Idle units ------------------------------------------------------------------------------------

TEST(EconomySteps, IdleUnitChangesItsPoseNowAndThen) {
  struct Case {
    u8 type;
    bool pose;  // the draw that changes the pose
    u8 after;
    u32 draws;
  };
  const Case cases[] = {{5, true, 8, 1},     {5, false, 0x37, 1}, {12, true, 0x37, 0},
                        {16, true, 0x37, 0}, {26, true, 0x37, 0}, {25, true, 8, 1}};
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    const u32 seed = seed_where({c.pose ? mod_is(200, 0) : mod_not(200, 0)});
    put32(mem, kSeed, seed);
    set_unit(mem, 5, c.type);
    put8(mem, unit_record(5) + 145, 0x37);
    ASSERT_TRUE(call(mem, "EnginNextEtape:state7", {0x10005})) << int(c.type);  // unit index modulo 65,536
    EXPECT_EQ(get8(mem, unit_record(5) + 144), c.after == 0x37 ? 0 : c.after) << int(c.type);
    EXPECT_EQ(get8(mem, unit_record(5) + 145), c.after) << int(c.type);
    EXPECT_EQ(get32(mem, kSeed), after_draws(seed, c.draws)) << int(c.type);
  }
  MemoriaJogo mem = image();
  EXPECT_EQ(call(mem, "EnginNextEtape:state7", {800}).error(),
            EngineError::unported_callee("EnginNextEtape:state7 unit index", 0x456966));
}

TEST(EconomySteps, IdleBalloonFlies) {
  namespace field = ov_core::unit_movement::field;
  // Climbing at altitude 49: one draw in five lifts it to 50, where the climb ends.
  MemoriaJogo mem = image();
  const u32 seed = seed_where({mod_is(5, 0)});
  put32(mem, kSeed, seed);
  set_unit(mem, 5, 17);
  put8(mem, unit_record(5) + field::kClimbing, 1);
  put8(mem, unit_record(5) + field::kFlying, 49);
  put8(mem, unit_record(5) + field::kFrame, 3);
  ASSERT_TRUE(call(mem, "EnginNextEtape:state7", {5}));
  EXPECT_EQ(get8(mem, unit_record(5) + field::kFlying), 50u);
  EXPECT_EQ(get8(mem, unit_record(5) + field::kFrame), 4u);
  EXPECT_EQ(get8(mem, unit_record(5) + field::kClimbing), 0u);
  EXPECT_EQ(get32(mem, kSeed), after_draws(seed, 1));

  // At rest low over discovered ground it starts climbing and wants its
  // sound, which reaches the sound library: this image has none.
  MemoriaJogo low = image();
  const u32 calm = seed_where({mod_not(40, 0), mod_not(10, 0), mod_not(10, 0)});
  put32(low, kSeed, calm);
  set_unit(low, 5, 17);
  put8(low, unit_record(5) + field::kFlying, 30);
  put8(low, unit_record(5) + field::kSway, 1);  // shrinks to 0
  put32(low, unit_record(5) + field::kSoundHandle, 0xFFFFFFFF);
  put32(low, 0x507D78, kMaskMap);  // player 0's discovery map: all discovered
  EXPECT_EQ(call(low, "EnginNextEtape:state7", {5}).error(), EngineError::undeclared_access(0x521358, 3804));
  EXPECT_EQ(get8(low, unit_record(5) + field::kClimbing), 1u);
}

}  // namespace

}  // namespace fields_and_weather_test
