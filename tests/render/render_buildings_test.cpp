// Buildings on the game screen: which structure a cell shows and to whom,
// the facade drawers under construction, standing, inhabited and sinking,
// the flames of damaged structures, the selection overlay and gauges, the
// vehicles in their workshops and the pictures drawn inside facades.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/render_fixture.hpp"

namespace render_buildings_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;
using render::Observation;
using V = std::vector<std::string>;

// Record offsets the tests set.
constexpr u32 kBagCount = 12, kBagCapacity = 14, kBagValues = 18, kBagCodes = 78, kWorking = 116, kAssembling = 117,
              kFrame = 118, kVehicle = 123, kWord124 = 124, kWord126 = 126, kWord128 = 128, kWord130 = 130,
              kSinking = 132, kHandled = 136, kDirection = 138;

constexpr u32 kS = 7;                 // the structure
constexpr u32 kType = 6;              // its type: construction time 200
constexpr u16 kCell = 15 + 256 * 26;  // view cell (5, 6) of the kit's view at (10, 20)
constexpr i32 kX = 160, kY = 192;     // its pixel
constexpr u32 kRecord = mm::kStructureTable + 276 * kS;

struct Site {
  memory::MemoriaJogo image = render_image();

  Site(u16 word, u8 status, u16 progress = 200, u8 owner = 0) {
    time(kType, 200);
    ok(image.set_u16(kKitUnitMap + 2u * kCell, static_cast<u16>(0x8000 | (kS << 5))));
    set_terrain(image, kCell, word);
    u8_(ov_core::structure::kOwner.offset, owner)
        .u8_(ov_core::structure::kStatus.offset, status)
        .u8_(ov_core::structure::kType.offset, kType);
    u16_(ov_core::structure::kProgress.offset, progress).u16_(kSinking, 200).u16_(kHandled, 0xFFFF);
    ok(image.set_u16(mm::kStructureHovered, 0xFFFF));
    for (u32 p = 0; p < 4; ++p) ok(image.set_u16(mm::kSelectedStructures + 2 * p, 0xFFFF));
    for (u32 t = 0; t < 26; ++t) ok(image.put(mm::unit_type_record(t), ov_core::unit_type::kFullHitPoints, 100));
  }
  static void ok(const Status& s) { ASSERT_TRUE(s); }
  Site& time(u32 type, u16 t) {
    ok(image.put(mm::kStructureTypes + 52 * type, ov_core::structure_type::kFullProgress, t));
    return *this;
  }
  Site& u8_(u32 at, u32 v) {
    ok(image.set_u8(kRecord + at, static_cast<u8>(v)));
    return *this;
  }
  Site& u16_(u32 at, u32 v) {
    ok(image.set_u16(kRecord + at, static_cast<u16>(v)));
    return *this;
  }
  // A unit of the table, with its type, owner and life.
  Site& unit(u32 index, u8 type, u8 owner = 0, u16 life = 100) {
    const u32 at = kKitUnits + 276 * index;
    ok(image.put(at, ov_core::unit::kType, type));
    ok(image.put(at, ov_core::unit::kOwner, owner));
    ok(image.put(at, ov_core::unit::kHitPoints, life));
    return *this;
  }
  // Bag slot i holds unit `index` (code 1).
  Site& bag(u32 i, u32 index) {
    u8_(kBagCodes + i, 1).u16_(kBagValues + 2 * i, index);
    return *this;
  }
  // A unit of type 9 inside brings the structure to life.
  Site& inhabit() {
    unit(3, 9);
    return u16_(kBagCapacity, 1).u16_(kBagCount, 1).bag(0, 3);
  }
  Bytes record() const {
    auto r = image.read_copy(kRecord, 276);
    EXPECT_TRUE(r);
    return *r;
  }
};

struct Drawn {
  render::Status status;
  std::vector<Observation> obs;
};

render::Renderer& renderer() {
  static render::Renderer r = kit_renderer();
  return r;
}

// The building pass on the site's cell.
Drawn draw(const Site& site, u8 code = 0, u8 discovery = 0, u32 camera = 0) {
  auto c = renderer().fixture_context(site.image);
  EXPECT_TRUE(c);
  c->set_camera(camera);
  const u16 word = *site.image.u16(kKitTerrain + 2u * kCell);
  Drawn d{c->building(kX, kY, kCell, word, code, discovery), {}};
  d.obs = c->observations();
  return d;
}

u32 u16_of(const Observation& o, u32 i) { return static_cast<u32>(o.new_bytes[i] | (o.new_bytes[i + 1] << 8)); }

// Calls as "Name sprite@x,y", clip writes as "recorte left,top,right,bottom",
// other writes by their label.
V trace(const std::vector<Observation>& obs) {
  V out;
  for (const auto& o : obs) {
    const std::string name = name_of(o);
    if (o.kind == 1 && name == "recorte") {
      out.push_back(name + " " + std::to_string(u16_of(o, 4)) + "," + std::to_string(u16_of(o, 0)) + "," +
                    std::to_string(u16_of(o, 6)) + "," + std::to_string(u16_of(o, 2)));
    } else if (o.kind == 1) {
      out.push_back(name);
    } else if (name == "FilledBox") {
      out.push_back(name + "@" + std::to_string(static_cast<i32>(o.args[0])) + "," +
                    std::to_string(static_cast<i32>(o.args[1])) + "," + std::to_string(static_cast<i32>(o.args[2])) +
                    "," + std::to_string(static_cast<i32>(o.args[3])) + " " + std::to_string(o.args[4]));
    } else {
      out.push_back(name + " " + std::to_string(o.args[2]) + "@" + std::to_string(static_cast<i32>(o.args[0])) + "," +
                    std::to_string(static_cast<i32>(o.args[1])));
    }
  }
  return out;
}

// The drawing calls alone.
V pastes(const std::vector<Observation>& obs) {
  V out;
  for (const std::string& t : trace(obs))
    if (t.rfind("Paste", 0) == 0) out.push_back(t);
  return out;
}

std::size_t count(const std::vector<Observation>& obs, std::string_view name) { return named(obs, name).size(); }

std::string error_text(const render::Status& s) { return s ? std::string() : std::string(s.error().text()); }

// --- Who sees what ----------------------------------------------------------------------------------------

TEST(RenderBuildings, OnlyAVisibleDiscoveredStructureIsDrawn) {
  Site site(0x3F8, 4, 200, 2);
  // Another player's structure the viewer has not lit: nothing, not even the saved clip.
  EXPECT_TRUE(draw(site).obs.empty());
  // Lit for the viewer, it is drawn.
  site.u8_(ov_core::structure::kLit.offset + 0, 1);
  EXPECT_EQ(count(draw(site).obs, "PasteBobCmp"), 2u);
  // An undiscovered cell draws nothing, even the viewer's own structure.
  site.u8_(ov_core::structure::kOwner.offset, 0);
  EXPECT_TRUE(draw(site, 0, 0x10).obs.empty());
  // A structure being dismantled is seen by everyone.
  site.u8_(ov_core::structure::kOwner.offset, 2)
      .u8_(ov_core::structure::kLit.offset + 0, 0)
      .u8_(ov_core::structure::kStatus.offset, 3);
  EXPECT_EQ(count(draw(site).obs, "PasteGrisCmp"), 2u);
}

TEST(RenderBuildings, FacadeWordsWithoutAStructureDrawNothing) {
  for (const u16 word : {u16{0x398}, u16{0x2FB}, u16{0x356}, u16{5}}) {
    Site site(word, 4);
    ASSERT_TRUE(site.image.set_u16(kKitUnitMap + 2u * kCell, 0));
    const Drawn d = draw(site);
    ASSERT_TRUE(d.status) << word;
    EXPECT_EQ(trace(d.obs), V{"recorte_salvo"}) << word;
  }
}

// --- Construction, standing, sinking -----------------------------------------------------------------------

TEST(RenderBuildings, TheScaffoldRisesThenTheBuildingReplacesItFromTheBottom) {
  // Word 0x3F8: anchor (28, 68) from the cell's pixel (160, 192), reveal 83.
  struct Case {
    u16 progress;
    bool inhabited;
    V calls;
  };
  const std::vector<Case> cases = {
      {0, false, {"recorte_salvo", "recorte 132,207,799,543", "PasteBobCmp 7342@132,124", "recorte 0,0,799,543"}},
      {99, false, {"recorte_salvo", "recorte 132,124,799,543", "PasteBobCmp 7342@132,124", "recorte 0,0,799,543"}},
      {100,
       false,
       {"recorte_salvo", "recorte 0,0,799,207", "PasteBobCmp 7342@132,124", "recorte 132,207,799,543",
        "PasteBobCmp 7343@132,124", "PasteBobCmp 7344@172,150", "PasteGrisCmp 7343@132,124",
        "PasteGrisCmp 7344@172,150", "recorte 0,0,799,543"}},
      {200,
       true,
       {"recorte_salvo", "recorte 0,0,799,124", "PasteBobCmp 7342@132,124", "recorte 132,124,799,543",
        "PasteBobCmp 7343@132,124", "PasteBobCmp 7344@172,150", "recorte 0,0,799,543"}},
  };
  for (const Case& c : cases) {
    Site site(0x3F8, 0, c.progress);
    site.u16_(ov_core::structure::kDamage.offset, 150);  // a building site never burns
    if (c.inhabited) site.inhabit();
    const Drawn d = draw(site);
    ASSERT_TRUE(d.status) << d.status.error().debug();
    EXPECT_EQ(trace(d.obs), c.calls) << c.progress;
  }
}

TEST(RenderBuildings, TheConstructionLevelIsTakenToSixteenBits) {
  // Time 1 and 400 points: level 80000 mod 65536 = 14464, far past complete,
  // so the reveal line lies 11839 pixels above the anchor.
  Site site(0x3F8, 0, 400);
  site.time(kType, 1);
  const Drawn d = draw(site);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(trace(d.obs)[1], "recorte 0,0,799," + std::to_string(static_cast<u16>(124 - 11839)));
  EXPECT_EQ(trace(d.obs)[3], "recorte 132,0,799,543");
}

TEST(RenderBuildings, AConstructionTimeOfZeroStopsBeforeAnythingIsDrawn) {
  struct Case {
    u16 word;
    u8 code;
    const char* text;
  };
  for (const Case& c :
       {Case{0x3F8, 0, "BatimentGetEtat zero maximum health"}, Case{0x326, 0, "facade326 zero maximum health"},
        Case{0x390, 0, "facade390 zero maximum health"}, Case{0x398, 0, "BatimentGetEtat zero maximum health"},
        Case{0x2CB, 0, "BatimentGetEtat zero maximum health"}, Case{5, 254, "wall facade zero maximum health"}}) {
    for (const u8 status : {u8{0}, u8{3}, u8{4}}) {
      Site site(c.word, status);
      site.time(kType, 0);
      const Drawn d = draw(site, c.code);
      EXPECT_EQ(d.status.error(), render::Error::stop(0x41A93B, c.text)) << c.word;
      EXPECT_TRUE(pastes(d.obs).empty());
    }
  }
}

TEST(RenderBuildings, ASinkingBuildingTakesExactlyThreePermutationSteps) {
  const u16 words[] = {0x2CB, 0x2ED, 0x2FB, 0x30D, 0x326, 0x343, 0x35E, 0x37A, 0x388, 0x390,
                       0x398, 0x3B0, 0x3CE, 0x3E1, 0x3F8, 0x406, 0x40E, 0x42A, 0x436};
  for (const u16 word : words) {
    Site site(word, 3);
    const Drawn d = draw(site);
    ASSERT_TRUE(d.status) << word << ": " << d.status.error().debug();
    const std::size_t steps = count(d.obs, "rng_u8") + count(d.obs, "stage_objects_permutation");
    EXPECT_EQ(steps, 3u) << std::hex << word;
    // Its clip is one column wider than the 25-cell view.
    bool wide = false;
    for (const auto& o : d.obs) {
      if (name_of(o) == "recorte" && u16_of(o, 6) == 800) wide = true;
      if (name_of(o) == "stage_objects_clip" && o.address == mm::kClipRight && u16_of(o, 0) == 800) wide = true;
    }
    EXPECT_TRUE(wide) << std::hex << word;
  }
}

TEST(RenderBuildings, TheSinkingStepShakesAndLowersTheBuilding) {
  // The kit's permutation reads 255, 254, 253 ...: jitters 0, 2 and 1.
  Site site(0x3F8, 3);
  Drawn d = draw(site);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(trace(d.obs), (V{"recorte_salvo", "rng_u8", "rng_u8", "recorte 0,126,800,207", "rng_u8",
                             "PasteBobCmp 7343@133,126", "PasteBobCmp 7344@173,152", "PasteGrisCmp 7343@133,126",
                             "PasteGrisCmp 7344@173,152", "recorte 0,0,799,543"}));
  // Sunk to height 0 the top lies 200 pixels lower; above the view it is
  // drawn from row 0. The index wraps from 255 to 0.
  site.u16_(kSinking, 0);
  ASSERT_TRUE(site.image.set_u8(mm::kPermutationIndex, 254));
  d = draw(site);
  EXPECT_EQ(trace(d.obs)[3], "recorte 0,324,800,208");
  EXPECT_EQ(d.obs[2].new_bytes[0], 0);
  site.u16_(kSinking, 1000);
  d = draw(site);
  EXPECT_EQ(trace(d.obs)[5], "PasteBobCmp 7343@132,0");
  // An inhabited structure being dismantled stands at its anchor, unshaken.
  site.inhabit();
  d = draw(site);
  EXPECT_EQ(count(d.obs, "rng_u8"), 0u);
  EXPECT_EQ(pastes(d.obs)[0], "PastePlayerCmp 7343@132,124");
}

TEST(RenderBuildings, TheMonasterySinksSeventyFivePixelsBelowItsPlace) {
  Site site(0x3CE, 3);
  const Drawn d = draw(site);
  ASSERT_TRUE(d.status);
  // Anchor (99, 127); top 127 + 2 = 129, drawn from 129 + 75.
  EXPECT_EQ(pastes(d.obs)[0], "PasteBobCmp 7317@100,204");
  EXPECT_EQ(pastes(d.obs)[1], "PasteBobCmp 7320@101,244");
}

// --- Inhabited drawings -------------------------------------------------------------------------------------

TEST(RenderBuildings, InhabitedBuildingsShowTheirPartsInTheOwnersColours) {
  Site site(0x42A, 4, 200, 1);
  site.inhabit().u8_(ov_core::structure::kLit.offset + 0, 1);
  // The parts show their second frame at or below their thresholds.
  site.u16_(kWord124, 250).u16_(kWord128, 0xFFFF).u16_(kWord130, 181).u16_(kWord126, 81);
  Drawn d = draw(site);
  ASSERT_TRUE(d.status) << d.status.error().debug();
  EXPECT_EQ(pastes(d.obs), (V{"PastePlayerCmp 7350@112,95", "PasteBobCmp 7352@127,140", "PasteBobCmp 7354@187,144",
                              "PasteBobCmp 7355@206,164", "PasteBobCmp 7357@160,192"}));
  site.u16_(kWord124, 251);
  EXPECT_EQ(pastes(draw(site).obs)[1], "PasteBobCmp 7351@127,140");
  // An owner past the players stops before anything of the drawing.
  site.u8_(ov_core::structure::kOwner.offset, 5);
  d = draw(site);
  EXPECT_EQ(d.status.error(), render::Error::stop(0x45C705, "facade42a owner palette table outside players"));
  EXPECT_TRUE(pastes(d.obs).empty());
}

TEST(RenderBuildings, TheFlashOfWord436ShowsOnFrameOneOnly) {
  Site site(0x436, 4);
  site.inhabit().u8_(kDirection, 3).u8_(kFrame, 1);
  EXPECT_EQ(pastes(draw(site).obs), (V{"PastePlayerCmp 7509@116,147", "PasteBobCmp 8151@103,127"}));
  site.u8_(kFrame, 2);
  EXPECT_EQ(pastes(draw(site).obs), (V{"PastePlayerCmp 7510@116,147"}));
  // Idle: the body by direction at frame 0, grey.
  site.u16_(kBagCapacity, 0);
  EXPECT_EQ(pastes(draw(site).obs), (V{"PasteBobCmp 7508@116,147", "PasteGrisCmp 7508@116,147"}));
}

TEST(RenderBuildings, RandomDrawsOfTheInhabitedDrawings) {
  // 0x343 idle of work draws one rand value and one permutation step.
  Site site(0x343, 4);
  site.inhabit();
  Drawn d = draw(site);
  ASSERT_TRUE(d.status) << d.status.error().debug();
  EXPECT_EQ(count(d.obs, "crt_seed"), 1u);
  EXPECT_EQ(count(d.obs, "rng_u8"), 1u);
  site.u8_(kWorking, 1);
  d = draw(site);
  EXPECT_EQ(count(d.obs, "crt_seed"), 0u);
  EXPECT_EQ(count(d.obs, "rng_u8"), 1u);
  // 0x3E1 makes two steps, one before each part.
  Site well(0x3E1, 4);
  well.inhabit();
  d = draw(well);
  EXPECT_EQ(count(d.obs, "rng_u8"), 2u);
  const V t = trace(d.obs);
  EXPECT_EQ(t[2], "rng_u8");
  EXPECT_EQ(t[4], "rng_u8");
}

TEST(RenderBuildings, TheWorkshopCounterIsReadInFullForItsThirdFrames) {
  // Legacy: the 32-bit sum of the half-rate counter and the cell wraps
  // before its remainder by 3 is taken.
  Site site(0x35E, 5);
  site.inhabit().u8_(kWorking, 1);
  ASSERT_TRUE(site.image.set_u32(mm::kFrameCounter2, 0xFFFFFFFF));
  for (const auto& [cell, sprite] : {std::pair{1, 7247}, std::pair{2, 7248}}) {
    auto c = renderer().fixture_context(site.image);
    ASSERT_TRUE(c->facade(0x35E, kX, kY, static_cast<u16>(cell), kS, site.record()));
    EXPECT_EQ(pastes(c->observations())[3], "PasteBobCmp " + std::to_string(sprite) + "@154,148");
  }
}

TEST(RenderBuildings, TheBuiltAndInhabitedWord2EDIsDrawnBySevenPastes) {
  Site site(0x2ED, 4);
  site.time(2, 200).u8_(ov_core::structure::kType.offset, 2);
  site.unit(3, 0).u16_(kBagCapacity, 1).bag(0, 3);  // any unit but a vehicle brings a type 2 to life
  ASSERT_TRUE(site.image.set_u32(mm::kFrameCounter, 3));
  const Drawn d = draw(site);
  ASSERT_TRUE(d.status) << d.status.error().debug();
  const u32 k = kCell % 8;
  EXPECT_EQ(pastes(d.obs),
            (V{"PastePlayerCmp 7032@10,99", "PastePlayerCmp " + std::to_string(7049 + k) + "@84,104",
               "PasteBobCmp " + std::to_string(7033 + (3 + kCell) % 8) + "@99,194",
               "PasteBobCmp " + std::to_string(7041 + k) + "@161,230", "PastePlayerCmp 7062@58,163",
               "PastePlayerCmp 7070@154,173", "PasteBobCmp " + std::to_string(7057 + (3 + kCell) % 2) + "@28,162"}));
  // A vehicle alone does not live in it: the construction facade draws it, grey.
  site.unit(3, 12);
  EXPECT_EQ(count(draw(site).obs, "PasteGrisCmp"), 5u);
}

// --- Flames -------------------------------------------------------------------------------------------------

TEST(RenderBuildings, FlamesAppearOneByOneAsTheDamageRises) {
  struct Case {
    u16 word;
    u16 damage;  // the level, with a construction time of 200
    std::size_t flames;
  };
  // 0x42A burns with the set of 0x3E1 (legacy), whose last flame needs 191.
  for (const Case& c : {Case{0x3F8, 0, 0}, Case{0x3F8, 180, 9}, Case{0x3F8, 200, 10}, Case{0x42A, 190, 19},
                        Case{0x42A, 191, 20}, Case{0x3E1, 191, 20}}) {
    Site site(c.word, 5);
    site.u16_(ov_core::structure::kDamage.offset, c.damage);
    std::size_t n = 0;
    for (const auto& o : named(draw(site).obs, "PasteBobCmp")) n += o.args[2] >= 8181 && o.args[2] < 8309;
    EXPECT_EQ(n, c.flames) << std::hex << c.word << std::dec << " " << c.damage;
  }
  // The first flame of 0x3F8 sits at (46, 66) from the anchor, its frame run
  // by the half-rate counter, the cell and its offset.
  Site site(0x3F8, 5);
  site.u16_(ov_core::structure::kDamage.offset, 10);
  ASSERT_TRUE(site.image.set_u32(mm::kFrameCounter2, 5));
  EXPECT_EQ(pastes(draw(site).obs).back(), "PasteBobCmp " + std::to_string(8181 + (5 + kCell + 46) % 32) + "@178,190");
}

TEST(RenderBuildings, FlameSetsWithoutEntriesAndAZeroTime) {
  Site site(0x3F8, 5);
  site.u16_(ov_core::structure::kDamage.offset, 200);
  auto c = renderer().fixture_context(site.image);
  for (const u32 set : {9u, 12u, 22u, 255u}) ASSERT_TRUE(c->aff_flamme(kX, kY, kCell, kS, set));
  EXPECT_TRUE(c->observations().empty());
  site.time(kType, 0);
  c = renderer().fixture_context(site.image);
  EXPECT_EQ(c->aff_flamme(kX, kY, kCell, kS, 3).error(),
            render::Error::stop(0x41A93B, "BatimentGetDegat original division by zero"));
}

TEST(RenderBuildings, ADamagedCaveBurns) {
  Site site(0x30D, 4);
  site.inhabit().u16_(ov_core::structure::kDamage.offset, 200);
  const Drawn d = draw(site);
  ASSERT_TRUE(d.status) << d.status.error().debug();
  // Flame set 3 from the cave's anchor (103, 145): its first flame at (38, 64).
  const V p = pastes(d.obs);
  ASSERT_EQ(p.size(), 7u + 15u);
  EXPECT_EQ(p[0], "PastePlayerCmp 7094@103,145");
  EXPECT_EQ(p[7], "PasteBobCmp " + std::to_string(8181 + (kCell + 38) % 32) + "@141,209");
}

// --- Simple facades ------------------------------------------------------------------------------------------

TEST(RenderBuildings, GatesAndWallsRiseFromTheCellsBottom) {
  Site site(5, 0, 0);
  site.u16_(kWord124, 3);
  EXPECT_EQ(trace(draw(site, 254).obs),
            (V{"recorte_salvo", "recorte 160,224,799,543", "PasteBobCmp 7363@160,192", "recorte 0,0,799,543"}));
  site.u16_(ov_core::structure::kProgress.offset, 100);
  EXPECT_EQ(trace(draw(site, 254).obs)[1], "recorte 160,192,799,543");
  // A gate: the shifted set with a wall shape, the plain one without; both add the frame byte.
  site.u8_(kFrame, 2);
  EXPECT_EQ(pastes(draw(site, 253).obs), V{"PasteBobCmp 7610@165,196"});
  site.u16_(kWord124, 0);
  EXPECT_EQ(pastes(draw(site, 253).obs), V{"PasteBobCmp 7578@160,192"});
  // A wall sprite past the catalogue is called but draws nothing.
  site.u16_(kWord124, 5000);
  const Drawn d = draw(site, 254);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(pastes(d.obs), V{"PasteBobCmp 12360@160,192"});
}

TEST(RenderBuildings, TheType1FacadeAnimatesItsCrest) {
  Site site(0x2CB, 4);
  site.inhabit();
  ASSERT_TRUE(site.image.set_u32(mm::kFrameCounter, 21));
  EXPECT_EQ(pastes(draw(site).obs), (V{"PastePlayerCmp 7030@66,38", "PastePlayerCmp 11042@138,42"}));
  site.u16_(kBagCapacity, 0);
  EXPECT_EQ(pastes(draw(site).obs), (V{"PasteBobCmp 7030@66,38", "PasteGrisCmp 7030@66,38"}));
}

TEST(RenderBuildings, TheCaveDoorShowsItsFrameOnlyWhileBuilt) {
  Site site(0x30D, 0, 100);
  site.u8_(kFrame, 3);
  const V p = pastes(draw(site).obs);
  ASSERT_EQ(p.size(), 1u + 7u + 7u);
  EXPECT_EQ(p[5], "PasteBobCmp 7122@167,186");
  // Its grey-out lies three pixels above the door's paste, at frame 0.
  EXPECT_EQ(p[12], "PasteGrisCmp 7119@167,183");
  site.u8_(ov_core::structure::kStatus.offset, 4);
  EXPECT_EQ(pastes(draw(site).obs)[4], "PasteBobCmp 7119@167,186");
}

TEST(RenderBuildings, TheStageObjectBuilding) {
  Site site(0x398, 4);
  // Empty: plain, then grey; inhabited: the owner's colours, never grey.
  EXPECT_EQ(pastes(draw(site).obs), (V{"PasteBobCmp 7289@113,148", "PasteGrisCmp 7289@113,148"}));
  site.inhabit();
  EXPECT_EQ(pastes(draw(site).obs), (V{"PastePlayerCmp 7289@113,148"}));
  // Its clip is written piece by piece.
  Site built(0x398, 0, 0);
  const Drawn d = draw(built);
  EXPECT_EQ(count(d.obs, "stage_objects_clip"), 2u);  // left and top are new, right and bottom stay
  EXPECT_EQ(pastes(d.obs), V{"PasteBobCmp 7288@113,148"});
}

// --- Overlay and gauges --------------------------------------------------------------------------------------

TEST(RenderBuildings, ASelectedStructureGetsBracketsAndItsGauge) {
  Site site(0x3F8, 4);
  site.inhabit();
  ASSERT_TRUE(site.image.set_u16(mm::kSelectedStructures, kS));
  Drawn d = draw(site);
  ASSERT_TRUE(d.status) << d.status.error().debug();
  const V all = trace(d.obs);
  const V tail(all.end() - 7, all.end());
  EXPECT_EQ(tail, (V{"PastePlayerCmp 10873@112,124", "PastePlayerCmp 10872@112,128", "PastePlayerCmp 10874@139,124",
                     "PastePlayerCmp 10871@139,128", "PasteBobCmp 10875@118,190", "FilledBox@119,191,123,250 48",
                     "PastePlayerCmp 10812@109,190"}));
  // Under the pointer only: the gauge without brackets.
  ASSERT_TRUE(site.image.set_u16(mm::kSelectedStructures, 0xFFFF));
  ASSERT_TRUE(site.image.set_u16(mm::kStructureHovered, kS));
  EXPECT_EQ(count(draw(site).obs, "PastePlayerCmp"), 2u);
  // A structure of type 12 gets nothing.
  site.time(12, 200).u8_(ov_core::structure::kType.offset, 12);
  d = draw(site);
  EXPECT_EQ(count(d.obs, "FilledBox"), 0u);
  EXPECT_EQ(count(d.obs, "PastePlayerCmp"), 1u);  // the body alone
}

TEST(RenderBuildings, TheGaugeBarAndTheBagColumns) {
  Site site(0x3F8, 4);
  // More damage than build points: the bar stands upside down, in colour 48.
  site.u16_(ov_core::structure::kProgress.offset, 100)
      .u16_(ov_core::structure::kDamage.offset, 160)
      .u16_(kBagCapacity, 10);
  auto c = renderer().fixture_context(site.image);
  ASSERT_TRUE(c->gauge_at(site.record(), 132, 124));
  const V t = trace(c->observations());
  EXPECT_EQ(t[1], "FilledBox@119," + std::to_string(190 + 18 + 61) + ",123,250 48");
  // Ten slots: eight down the first column, two down one 9 pixels left.
  EXPECT_EQ(t[2], "PasteBobCmp 10811@109,190");
  EXPECT_EQ(t[9], "PasteBobCmp 10811@109,246");
  EXPECT_EQ(t[10], "PasteBobCmp 10811@100,190");
  EXPECT_EQ(t[11], "PasteBobCmp 10811@100,198");
  // Scrolled fully left, the panel is pushed onto the screen.
  ASSERT_TRUE(site.image.set_u16(mm::kOriginX, 0));
  c = renderer().fixture_context(site.image);
  ASSERT_TRUE(c->gauge_at(site.record(), 10, 124));
  EXPECT_EQ(trace(c->observations())[0], "PasteBobCmp 10875@9,190");
  // A capacity past the record stops.
  site.u16_(kBagCapacity, 199);
  c = renderer().fixture_context(site.image);
  EXPECT_EQ(c->gauge_at(site.record(), 132, 124).error(),
            render::Error::stop(0x401A70, "bag capacity beyond the structure record"));
}

TEST(RenderBuildings, HospitalAndHangarSlots) {
  Site site(0x3F8, 4);
  ASSERT_TRUE(site.image.set_u8(mm::kStructureCapacity + 52 * 19, 4));
  ASSERT_TRUE(site.image.set_u8(mm::kHospitalBeds, 2));
  site.unit(3, 9).unit(4, 9, 0, 50).unit(5, 2, 0, 10);
  site.u16_(kBagCount, 3).bag(0, 3).bag(1, 4).bag(2, 5);
  auto c = renderer().fixture_context(site.image);
  ASSERT_TRUE(c->contenance_hospi(site.record(), 100, 100));
  EXPECT_EQ(pastes(c->observations()), (V{"PastePlayerCmp 10812@100,100", "PasteBobCmp 10811@100,108",
                                          "PasteBobCmp 10814@132,164", "PasteBobCmp 10814@140,164"}));
  // The hangar: its first slot always filled; the first type-9 unit left out.
  ASSERT_TRUE(site.image.set_u8(mm::kHangarCapacity, 6));
  c = renderer().fixture_context(site.image);
  ASSERT_TRUE(c->contenance_hangar(site.record(), 100, 100));
  EXPECT_EQ(pastes(c->observations()), (V{"PastePlayerCmp 10812@100,100", "PastePlayerCmp 10812@132,148",
                                          "PastePlayerCmp 10812@140,148", "PasteBobCmp 10811@148,148"}));
  site.u16_(kBagCount, 0);
  c = renderer().fixture_context(site.image);
  ASSERT_TRUE(c->contenance_hangar(site.record(), 100, 100));
  EXPECT_EQ(pastes(c->observations()), (V{"PastePlayerCmp 10812@100,100", "PasteBobCmp 10811@132,148",
                                          "PasteBobCmp 10811@140,148", "PasteBobCmp 10811@148,148"}));
}

TEST(RenderBuildings, AHoveredType17StructureGetsItsGaugeAlone) {
  Site site(0x390, 4);
  site.time(17, 200).u8_(ov_core::structure::kType.offset, 17);
  ASSERT_TRUE(site.image.set_u16(mm::kStructureHovered, kS));
  EXPECT_EQ(pastes(draw(site).obs)[1], "PasteBobCmp 10875@140,165");
  set_terrain(site.image, kCell, 5);
  EXPECT_EQ(pastes(draw(site).obs)[0], "PasteBobCmp 10875@146,198");
}

TEST(RenderBuildings, OverlayStops) {
  // An inhabited gate of an owner past the selection words.
  Site site(5, 4, 200, 5);
  site.inhabit().u8_(ov_core::structure::kLit.offset + 0, 1);
  EXPECT_EQ(draw(site, 253).status.error(), render::Error::stop(0x40F3C2, "owner outside selection words"));
  // A wall never gets the overlay.
  EXPECT_TRUE(draw(site, 254).status);
  // The overlay fixture draws the overlay of a structure at a cell.
  Site own(0x3F8, 4);
  own.inhabit();
  state::Registers regs{};
  regs.eax = kCell;
  regs.edx = kS;
  regs.ebx = 3;
  ASSERT_TRUE(renderer().overlay_fixture(own.image, regs, 1));
  regs.eax = kCell + 1;  // a cell without a building word
  EXPECT_EQ(renderer().overlay_fixture(own.image, regs, 1).error(),
            render::Error::stop(0x40F36A, "structure overlay outside a facade word"));
  regs.edx = 1000;
  EXPECT_EQ(renderer().overlay_fixture(own.image, regs, 1).error(),
            render::Error::invalid("structure record outside 0..999"));
}

// --- Vehicles -------------------------------------------------------------------------------------------------

TEST(RenderBuildings, AVehicleIsAssembledInItsWorkshop) {
  Site site(0x356, 4);
  ASSERT_TRUE(site.image.set_u16(kKitUnitMap + 2u * kCell, 0));
  // Workshop 9, a 3 x 3 type-5 structure whose top-left cell is up-left of the cell.
  const u32 w = mm::kStructureTable + 276 * 9;
  ASSERT_TRUE(site.image.set_u16(mm::kStructureTypes + 52 * 5, 3));
  ASSERT_TRUE(site.image.set_u16(mm::kStructureTypes + 52 * 5 + 2, 3));
  ASSERT_TRUE(site.image.put(w, ov_core::structure::kStatus, 4));
  ASSERT_TRUE(site.image.put(w, ov_core::structure::kType, 5));
  ASSERT_TRUE(site.image.put(w, ov_core::structure::kCell, kCell - 257));
  ASSERT_TRUE(site.image.set_u8(w + kFrame, 7));
  ASSERT_TRUE(site.image.set_u8(w + kAssembling, 1));
  ASSERT_TRUE(site.image.set_u8(w + kVehicle, 15));
  Drawn d = draw(site);
  ASSERT_TRUE(d.status) << d.status.error().debug();
  EXPECT_EQ(trace(d.obs), (V{"recorte_salvo", "recorte 95,90,800,544", "PasteOmbreCmp 4550@36,6",
                             "PastePlayerCmp 4454@36,6", "PastePlayerCmp 4489@36,6", "recorte 0,0,799,543"}));
  // Past its first work the vehicle turns one direction on.
  ASSERT_TRUE(site.image.set_u16(w + kWord126, 2));
  EXPECT_EQ(pastes(draw(site).obs)[0], "PasteOmbreCmp 4554@36,6");
  // A vehicle type outside 11..15 stops.
  ASSERT_TRUE(site.image.set_u8(w + kVehicle, 16));
  EXPECT_EQ(error_text(draw(site).status), "AffVehiculeAtelier vehicle type outside 11..15 (uninitialised sprite)");
  // A lower structure covering the cell decides, though it is no workshop.
  const u32 other = mm::kStructureTable + 276 * 2;
  ASSERT_TRUE(site.image.put(other, ov_core::structure::kStatus, 4));
  ASSERT_TRUE(site.image.put(other, ov_core::structure::kType, 5));
  ASSERT_TRUE(site.image.put(other, ov_core::structure::kCell, kCell));
  EXPECT_EQ(trace(draw(site).obs), V{"recorte_salvo"});
}

TEST(RenderBuildings, AVehicleUnderRepair) {
  Site site(0x35E, 4);
  site.inhabit().u16_(kWord126, 2).u8_(kVehicle, 11);
  const Drawn d = draw(site);
  ASSERT_TRUE(d.status) << d.status.error().debug();
  const V t = trace(d.obs);
  EXPECT_EQ((V(t.begin(), t.begin() + 5)), (V{"recorte_salvo", "recorte 99,198,800,544", "PasteOmbreCmp 4274@84,242",
                                              "PastePlayerCmp 4218@84,242", "recorte 0,0,799,543"}));
  // No work and nothing assembled: no vehicle, the clip untouched.
  site.u16_(kWord126, 0);
  EXPECT_EQ(count(draw(site).obs, "PasteOmbreCmp"), 0u);
}

// --- Pictures inside facades -------------------------------------------------------------------------------------

TEST(RenderBuildings, TheHangarShowsTheUnitItHandles) {
  Site site(0x3B0, 4);
  site.inhabit()
      .time(8, 200)
      .u8_(ov_core::structure::kType.offset, 8)
      .u16_(ov_core::structure::kCell.offset, 12 + 256 * 22);
  site.unit(4, 2).u16_(kHandled, 4);
  auto c = renderer().fixture_context(site.image);
  const render::Status s = c->rentrer_hangar(site.record());
  // From (column + 3, row + 3) of its anchor for a unit of type 2: the clip
  // opens at the reference cell, then comes back from the saved block.
  const V t = trace(c->observations());
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t[0], "recorte 126,77,800,544");
  if (s) {
    EXPECT_EQ(t.back(), "recorte 0,0,0,0");
  }
  // Type 3 units stand a row lower.
  site.unit(4, 3);
  c = renderer().fixture_context(site.image);
  (void)c->rentrer_hangar(site.record());
  EXPECT_EQ(trace(c->observations())[0], "recorte 126,109,800,544");
  // Nobody handled, or out of sight: no clip.
  ASSERT_TRUE(site.image.set_u16(kKitUnits + 276 * 4 + 124, kCell));
  set_fog(site.image, kCell, 0, 0x10);
  c = renderer().fixture_context(site.image);
  ASSERT_TRUE(c->rentrer_hangar(site.record()));
  EXPECT_TRUE(c->observations().empty());
  site.u16_(kHandled, 0xFFFF);
  c = renderer().fixture_context(site.image);
  ASSERT_TRUE(c->rentrer_hangar(site.record()));
  EXPECT_TRUE(c->observations().empty());
}

TEST(RenderBuildings, TheMonasteryUpgradeIsRevealedThenAnimated) {
  Site site(0x3CE, 4);
  site.time(20, 300).u8_(ov_core::structure::kType.offset, 20);
  struct Case {
    i32 progress;
    V calls;
  };
  const std::vector<Case> cases = {
      {0, {"recorte 0,175,799,543", "PasteBobCmp 7318@100,100"}},
      {-40, {"recorte 0,194,799,543", "PasteBobCmp 7318@100,100"}},
      {300,
       {"PasteBobCmp 7319@100,100", "PasteBobCmp 7328@100,100", "PasteGrisCmp 7319@100,100",
        "PasteGrisCmp 7328@100,100"}},
      {301,
       {"PasteBobCmp 7319@100,100", "PasteBobCmp 7328@100,100", "PasteGrisCmp 7319@100,100",
        "PasteGrisCmp 7328@100,100"}},
      {304,
       {"recorte 0,0,799,99", "PasteBobCmp 7318@100,100", "recorte 0,99,799,543", "PasteBobCmp 7319@100,100",
        "PasteBobCmp 7328@100,100", "PasteGrisCmp 7319@100,100", "PasteGrisCmp 7328@100,100"}},
  };
  for (const Case& c : cases) {
    site.u16_(kWord130, static_cast<u32>(c.progress));
    auto ctx = renderer().fixture_context(site.image);
    ASSERT_TRUE(ctx->upgrade_monastere(100, 100, 3, kS, site.record()));
    EXPECT_EQ(trace(ctx->observations()), c.calls) << c.progress;
  }
  // Complete and lived in: the bell rings on the frame counter, no clip, no grey.
  site.inhabit().u16_(kWord130, 300);
  ASSERT_TRUE(site.image.set_u32(mm::kFrameCounter, 6));
  auto ctx = renderer().fixture_context(site.image);
  ASSERT_TRUE(ctx->upgrade_monastere(100, 100, 3, kS, site.record()));
  EXPECT_EQ(trace(ctx->observations()), (V{"PastePlayerCmp 7319@100,100", "PasteBobCmp 7329@100,100"}));
  // The level is taken to 16 bits: time 1 and progress 1000 is the second phase.
  site.time(20, 1).u16_(kWord130, 1000);
  ctx = renderer().fixture_context(site.image);
  ASSERT_TRUE(ctx->upgrade_monastere(100, 100, 3, kS, site.record()));
  EXPECT_EQ(count(ctx->observations(), "PasteBobCmp"), 3u);
  site.time(20, 0);
  ctx = renderer().fixture_context(site.image);
  EXPECT_EQ(ctx->upgrade_monastere(100, 100, 3, kS, site.record()).error(),
            render::Error::stop(0x402F51, "AffUpgradeMonastere zero type maximum"));
}

// --- Sound behaviour where the records are out of shape -----------------------------------------------------------

TEST(RenderBuildings, BagsPastThirtyEntriesOrUnitsPastTheTableNameNobody) {
  Site site(0x3F8, 4);
  site.unit(3, 9);
  // A capacity of 40 with a unit in slot 35: a bag holds thirty entries.
  site.u16_(kBagCapacity, 40).bag(35, 3);
  EXPECT_EQ(pastes(draw(site).obs)[0], "PasteBobCmp 7343@132,124");
  // A unit index past the unit table is no unit, not a read beyond it.
  site.u16_(kBagCapacity, 1).bag(0, 900);
  const Drawn d = draw(site);
  ASSERT_TRUE(d.status) << d.status.error().debug();
  EXPECT_EQ(pastes(d.obs)[0], "PasteBobCmp 7343@132,124");
  // In a hospital or a hangar it fills no slot.
  site.u16_(kBagCount, 1);
  ASSERT_TRUE(site.image.set_u8(mm::kHangarCapacity, 2));
  auto slots = renderer().fixture_context(site.image);
  ASSERT_TRUE(slots->contenance_hospi(site.record(), 100, 100));
  ASSERT_TRUE(slots->contenance_hangar(site.record(), 100, 100));
  EXPECT_EQ(pastes(slots->observations()), (V{"PastePlayerCmp 10812@100,100", "PasteBobCmp 10811@132,148"}));
  // The same index handled by a hangar shows nobody.
  site.u16_(kHandled, 900).time(8, 200).u8_(ov_core::structure::kType.offset, 8);
  auto c = renderer().fixture_context(site.image);
  ASSERT_TRUE(c->rentrer_hangar(site.record()));
  EXPECT_TRUE(c->observations().empty());
}

}  // namespace

}  // namespace render_buildings_test
