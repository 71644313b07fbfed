// Units on the game screen: which body a unit gets from its owner, type and
// state, the body paste with its colours and effects, the marks around it,
// and where drawing stops for units it does not cover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/loaded_carrier.hpp"
#include "render/movement_body_extra.hpp"
#include "render/render.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/render_fixture.hpp"

namespace render_units_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;
using render::Observation;

// Offsets of the unit record the tests set.
constexpr u32 kFood = 4, kHunger = 116, kFullFood = 118, kWorkTarget = 128, kWorkMode = 130, kOffX = 134, kOffY = 135,
              kWorkPhase = 137, kAttackPhase = 138, kDirection = 145, kSecondFrame = 148, kShake = 153, kHp = 154,
              kFrame = 164, kFrames = 165, kAttackFrames = 166, kLayer = 171, kBalloonMode = 174, kExperience = 175,
              kSecondCell = 178, kHighlight = 186, kSelected = 189, kOrderKind = 190, kDying = 194, kQueued = 196,
              kQueuedCount = 216, kCharge = 218, kDyingFrames = 219, kEffects = 220;

struct Rec {
  Bytes b = Bytes(276, 0);
  Rec& u8_(u32 at, u32 v) {
    b[at] = static_cast<u8>(v);
    return *this;
  }
  Rec& u16_(u32 at, u32 v) {
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
    return *this;
  }
};

// A unit facing direction 1, frame 0, with its walking frame count, full health.
Rec unit_of(u8 type, u8 state, u8 owner = 0) {
  Rec r;
  r.u8_(ov_core::unit::kOwner.offset, owner)
      .u8_(ov_core::unit::kType.offset, type)
      .u8_(ov_core::unit::kState.offset, state);
  r.u8_(kDirection, 1).u8_(kFrames, type == 8 ? 10 : 8).u16_(kHp, 100);
  return r;
}

memory::MemoriaJogo unit_image() {
  auto image = render_image();
  EXPECT_TRUE(image.set_u16(mm::kUnitHovered, 0xFFFF));
  for (u32 t = 0; t < 26; ++t) EXPECT_TRUE(image.put(mm::unit_type_record(t), ov_core::unit_type::kFullHitPoints, 100));
  return image;
}

struct Drawn {
  render::Status status;
  std::vector<Observation> obs;
  render::Overlay overlay;
};

constexpr i32 kX = 320, kY = 320;
constexpr u32 kIndex = 5;

Drawn draw(const memory::MemoriaJogo& image, const Rec& rec, u32 camera = 0, render::Renderer* into = nullptr) {
  static render::Renderer shared = kit_renderer();
  render::Renderer& r = into != nullptr ? *into : shared;
  auto c = r.fixture_context(image);
  EXPECT_TRUE(c);
  c->set_camera(camera);
  Drawn d{c->unit(kX, kY, kIndex, rec.b), {}, {}};
  d.obs = c->observations();
  d.overlay = c->overlay();
  return d;
}

// The drawing calls as "Name sprite@x,y" ("FilledBox@x0,y0"; writes as "label").
std::vector<std::string> trace(const std::vector<Observation>& obs) {
  std::vector<std::string> out;
  for (const auto& o : obs) {
    const std::string name = name_of(o);
    if (o.kind == 1) {
      out.push_back(name);
    } else if (name == "FilledBox") {
      out.push_back(name + "@" + std::to_string(static_cast<i32>(o.args[0])) + "," +
                    std::to_string(static_cast<i32>(o.args[1])));
    } else {
      out.push_back(name + " " + std::to_string(o.args[2]) + "@" + std::to_string(static_cast<i32>(o.args[0])) + "," +
                    std::to_string(static_cast<i32>(o.args[1])));
    }
  }
  return out;
}

std::vector<std::string> names(const std::vector<Observation>& obs) {
  std::vector<std::string> out;
  out.reserve(obs.size());
  for (const auto& o : obs) out.push_back(name_of(o));
  return out;
}

std::string stop_text(const render::Status& s) {
  if (s) return "";
  return std::string(s.error().text());
}

using V = std::vector<std::string>;

// --- Dispatch and standing bodies ----------------------------------------------------------------

TEST(RenderUnits, SelectedStandingUnitGetsMarkerOrderMarkersShadowBodyAndMarks) {
  auto image = unit_image();
  Rec u = unit_of(0, 2);
  u.u8_(kSelected, 1).u8_(kDirection, 3).u8_(kFrame, 2).u8_(kWorkMode, 1).u16_(kWorkTarget, 12 + 256 * 22);
  u.u16_(kSecondCell, 11 + 256 * 21).u8_(kOffX, 4).u8_(kOffY, 6);
  const Drawn d = draw(image, u);
  ASSERT_TRUE(d.status) << d.status.error().debug();
  // Marker at the unit, the order markers at their view cells, the ground
  // shadow, the body of group 1 frame 2, the health bar at the tail anchor.
  EXPECT_EQ(trace(d.obs), (V{"PasteBobCmp 10782@324,326", "PasteBobCmp 7747@32,32", "PasteBobCmp 7749@64,64",
                             "PasteOmbreCmp 10784@326,352", "PasteBobCmp 2092@284,304", "FilledBox@313,317",
                             "FilledBox@313,317", "PastePlayerCmp 7723@316,315"}));
}

TEST(RenderUnits, UnshownUnitsOfOtherPlayersAndBodilessTypes) {
  auto image = unit_image();
  // A unit of player 1 standing is drawn by the movement body, unshown: a
  // full unit's food icon blinks on.
  Drawn d = draw(image, unit_of(2, 2, 1));
  ASSERT_TRUE(d.status);
  EXPECT_EQ(names(d.obs), (V{"PasteOmbreCmp", "PastePlayerCmp", "PastePlayerCmp"}));
  // Under the pointer it is shown: the marks of another player stay hidden.
  ASSERT_TRUE(image.set_u16(mm::kUnitHovered, kIndex));
  d = draw(image, unit_of(2, 2, 1));
  EXPECT_EQ(names(d.obs), (V{"PasteOmbreCmp", "PastePlayerCmp"}));
  // A type outside the type table has no body: it stops, naming the unit.
  ASSERT_TRUE(image.set_u16(mm::kUnitHovered, 0xFFFF));
  d = draw(image, unit_of(26, 2));
  EXPECT_EQ(d.status.error(), render::Error::stop(0x41591F, "AffEngin unit 5 type 26 has no committed body"));
  // A walking field unit with an odd frame count goes to the movement body.
  Rec odd = unit_of(0, 13);
  odd.u8_(kFrames, 7);
  d = draw(image, odd);
  ASSERT_TRUE(d.status) << d.status.error().debug();
  EXPECT_EQ(trace(d.obs)[1], "PasteBobCmp 2082@280,298");
}

TEST(RenderUnits, ShownUnitsOutsideTheLocalPlayersOwnDomainStop) {
  auto image = unit_image();
  ASSERT_TRUE(image.set_u8(mm::kSpaceFlag, 1));  // details key held: every unit is shown
  struct Case {
    Rec rec;
    u32 camera;
    const char* text;
  };
  Rec shaken = unit_of(0, 2);
  shaken.u8_(kShake, 2);
  Rec counted = unit_of(0, 2);
  counted.u8_(kFrames, 9);
  counted.u8_(kExperience, 0);
  const std::vector<Case> cases = {
      {unit_of(0, 2), 1, "input overlay outside captured owner-0 normal field-unit domain"},
      {unit_of(0, 2, 5), 0, "input overlay outside captured owner-0 normal field-unit domain"},
      {shaken, 0, "input overlay outside captured owner-0 normal field-unit domain"},
      {counted, 0, "input-overlay body count differs from initialized count"},
      {unit_of(5, 5), 1, "worker outside captured owner/count/effect bound"},
  };
  for (const Case& c : cases) EXPECT_EQ(stop_text(draw(image, c.rec, c.camera).status), c.text);
  // Not shown, the same units draw.
  ASSERT_TRUE(image.set_u8(mm::kSpaceFlag, 0));
  EXPECT_TRUE(draw(image, shaken).status);
}

TEST(RenderUnits, BuildersAtTheirSitesAndTheLateBodies) {
  auto image = unit_image();
  // A selected builder of type 2 on its site: its marks at the surface's corner.
  Rec site = unit_of(2, 11);
  site.u8_(kSelected, 1).u8_(kOffX, 5).u8_(kOffY, 3);
  Drawn d = draw(image, site);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(trace(d.obs),
            (V{"PasteBobCmp 10782@325,323", "FilledBox@-11,0", "FilledBox@-11,0", "PastePlayerCmp 7723@-8,-2"}));
  // A type-7 builder laying its queued cells shows them; one outside the view is skipped.
  Rec layer = unit_of(7, 15);
  layer.u8_(kSelected, 1).u8_(kOrderKind, 9).u16_(kQueuedCount, 3);
  layer.u16_(kQueued, 12 + 256 * 21).u16_(kQueued + 2, 200 + 256 * 21).u16_(kQueued + 4, 13 + 256 * 22);
  const u32 at = kKitUnits + 276 * kIndex;
  for (u32 i = 0; i < 276; ++i) ASSERT_TRUE(image.set_u8(at + i, layer.b[i]));
  d = draw(image, layer);
  ASSERT_TRUE(d.status) << d.status.error().debug();
  EXPECT_EQ(trace(d.obs)[1], "PasteBobCmp 7375@64,32");
  EXPECT_EQ(trace(d.obs)[2], "PasteBobCmp 7375@96,64");
  EXPECT_EQ(trace(d.obs)[4], "PasteBobCmp 1346@294,294");
  // The wild owner's troop striking: the first late body, its frames from +166.
  Rec wild = unit_of(0, 1, 4);
  wild.u8_(kAttackPhase, 2).u8_(kAttackFrames, 10).u8_(kDirection, 4).u8_(kFrame, 3);
  d = draw(image, wild);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(trace(d.obs)[1], "PastePlayerCmp 2159@280,298");
  wild.u8_(kAttackFrames, 8);
  EXPECT_EQ(stop_text(draw(image, wild).status), "late-S1 direction/animation count");
  // The second late body refuses another viewer.
  EXPECT_EQ(stop_text(draw(image, unit_of(1, 19), 2).status), "late-S1 movement body +0x99/camera");
}

TEST(RenderUnits, DyingBodiesFadeByDarkeningPasses) {
  auto image = unit_image();
  struct Case {
    u16 counter;
    u8 owner;
    V calls;
  };
  const std::vector<Case> cases = {
      {299, 0, {"PasteBobCmp"}},
      {305, 0, {"PasteBobCmp", "PasteOmbreCmp"}},
      {320, 0, {"PasteOmbreCmp", "PasteOmbreCmp"}},
      {330, 0, {}},
      {326, 200, {"PasteOmbreCmp", "PasteGrisCmp"}},
  };
  for (const Case& c : cases) {
    Rec dying = unit_of(1, 4, c.owner);
    dying.u16_(kDying, c.counter).u8_(kDyingFrames, 6).u8_(kDirection, 5).u8_(kFrame, 1);
    const Drawn d = draw(image, dying);
    ASSERT_TRUE(d.status);
    EXPECT_EQ(names(d.obs), c.calls) << c.counter;
    if (!d.obs.empty()) {
      EXPECT_EQ(d.obs[0].args[2], 2386u + 2 * 6 + 1);
    }
  }
  EXPECT_TRUE(draw(image, unit_of(12, 4)).status);
  EXPECT_TRUE(names(draw(image, unit_of(12, 4)).obs).empty());
  EXPECT_EQ(stop_text(draw(image, unit_of(26, 4)).status), "AffDyingEngin unit type");
  EXPECT_EQ(stop_text(draw(image, unit_of(0, 4, 7)).status), "AffDyingEngin owner");
}

// Types 18 and 19 fight on foot with no standing or walking sprites of their
// own: they stand and walk on type 0's walking row at their own anchor (the
// body 36, 48 and 16, 16 up and left of it), their longer or shorter walk
// scaled onto the row's eight frames a direction.
TEST(RenderUnits, TypesEighteenAndNineteenStandAndWalkOnTheFootSoldiersRow) {
  auto image = unit_image();
  struct Case {
    const char* what;
    Rec rec;
    V calls;  // the first drawing calls
  };
  Rec standing = unit_of(18, 2);
  standing.u8_(kDirection, 3).u8_(kFrame, 2).u8_(kFrames, 10);
  Rec walking = unit_of(19, 13, 1);
  walking.u8_(kDirection, 16).u8_(kFrame, 14).u8_(kFrames, 15);
  Rec selected = unit_of(19, 7);
  selected.u8_(kSelected, 1).u8_(kDirection, 1).u8_(kFrames, 15);
  const std::vector<Case> cases = {
      {"standing", standing, {"PasteOmbreCmp 10784@322,346", "PasteBobCmp 2091@284,272"}},
      {"walking", walking, {"PasteOmbreCmp 10784@322,346", "PastePlayerCmp 2145@304,304"}},
      {"selected", selected, {"PasteBobCmp 10782@320,320"}},
  };
  for (const Case& c : cases) {
    const Drawn d = draw(image, c.rec);
    ASSERT_TRUE(d.status) << c.what << ": " << d.status.error().debug();
    const V calls = trace(d.obs);
    ASSERT_GE(calls.size(), c.calls.size()) << c.what;
    EXPECT_EQ(V(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(c.calls.size())), c.calls) << c.what;
  }
}

// Striking, types 18 and 19 have no body: a selected one of the camera player
// shows its marker at the unit and its health bar at the surface's corner,
// any other nothing. Dying, they take the dying row of their type: base 2226
// + group x the type's death frames (8 for type 18, 15 for type 19) + frame,
// at (-36, -48) and (-16, -16) from the unit.
TEST(RenderUnits, TypesEighteenAndNineteenStrikeWithoutABodyAndDieOnTheirOwnRows) {
  auto image = unit_image();
  struct Case {
    const char* what;
    Rec rec;
    V calls;  // every drawing call
  };
  Rec striking = unit_of(18, 1);
  striking.u8_(kAttackPhase, 2).u8_(kAttackFrames, 4).u8_(kDirection, 5).u8_(kFrame, 3);
  Rec selected = unit_of(19, 24);
  selected.u8_(kSelected, 1).u8_(kAttackPhase, 1).u8_(kAttackFrames, 15).u8_(kDirection, 7).u8_(kFrame, 9);
  Rec wild = unit_of(19, 22, 4);
  wild.u8_(kAttackPhase, 1).u8_(kAttackFrames, 15).u8_(kDirection, 2).u8_(kFrame, 14);
  Rec last = unit_of(19, 4);
  last.u8_(kDyingFrames, 15).u8_(kDirection, 1).u8_(kFrame, 14);
  Rec turned = unit_of(19, 4, 2);
  turned.u8_(kDyingFrames, 15).u8_(kDirection, 16).u8_(kFrame, 14);
  Rec fallen = unit_of(18, 4);
  fallen.u8_(kDyingFrames, 8).u8_(kDirection, 4).u8_(kFrame, 5);
  Rec fading = unit_of(18, 4, 200);
  fading.u8_(kDyingFrames, 8).u8_(kDirection, 9).u8_(kFrame, 7).u16_(kDying, 320);
  const std::vector<Case> cases = {
      {"striking", striking, {}},
      {"selected", selected, {"PasteBobCmp 10782@320,320", "FilledBox@-11,0", "FilledBox@-11,0"}},
      {"wild", wild, {}},
      {"dying, group 0, frame 14 of 15", last, {"PasteBobCmp 2240@304,304"}},
      {"dying, group 7, frame 14 of 15", turned, {"PastePlayerCmp 2345@304,304"}},
      {"dying, group 1, frame 5 of 8", fallen, {"PasteBobCmp 2239@284,272"}},
      {"fading, group 4, frame 7 of 8",
       fading,
       {"PasteOmbreCmp 2265@284,272", "PasteGrisCmp 2265@284,272", "PasteOmbreCmp 2265@284,272",
        "PasteGrisCmp 2265@284,272"}},
  };
  for (const Case& c : cases) {
    const Drawn d = draw(image, c.rec);
    ASSERT_TRUE(d.status) << c.what << ": " << d.status.error().debug();
    EXPECT_EQ(trace(d.obs), c.calls) << c.what;
  }
}

// --- Body paste --------------------------------------------------------------------------------------

TEST(RenderUnits, BodyPasteColoursByOwner) {
  auto image = unit_image();
  struct Case {
    u8 owner, type;
    V calls;
  };
  const std::vector<Case> cases = {
      {0, 2, {"PasteBobCmp"}},
      {2, 2, {"PastePlayerCmp"}},
      {4, 21, {"PasteBobCmp", "PastePlayerCmp"}},
      {4, 2, {"PastePlayerCmp", "PastePlayerCmp"}},
      {200, 15, {"PasteBobCmp", "PasteGrisCmp", "PasteBobCmp", "PasteGrisCmp"}},
  };
  auto r = kit_renderer();
  for (const Case& c : cases) {
    auto ctx = r.fixture_context(image);
    ASSERT_TRUE(ctx);
    Rec u = unit_of(c.type, 2, c.owner);
    u.u8_(kEffects, 0x06).u8_(kSecondFrame, 3);  // grey and flicker count only for owners with colours
    if (c.owner == 200) {
      ASSERT_TRUE(ctx->corps_unit(10, 10, 3000, u.b));
      EXPECT_EQ(names(ctx->observations()), c.calls);
      EXPECT_EQ(ctx->observations()[2].args[2], 4464u + 6);
      continue;
    }
    u.u8_(kEffects, 0);
    ASSERT_TRUE(ctx->corps_unit(10, 10, 3000, u.b));
    EXPECT_EQ(names(ctx->observations()), c.calls) << int{c.owner};
    if (c.owner != 0 && c.owner != 4) {
      EXPECT_EQ(ctx->observations()[0].args[4], c.owner);
    }
  }
  auto ctx = r.fixture_context(image);
  EXPECT_EQ(stop_text(ctx->corps_unit(0, 0, 3000, unit_of(2, 2, 5).b)), "AffCorpsEngin owner has no player palette");
}

TEST(RenderUnits, FlickerTakesOneRandomByteAPassAndGlowsOnOddBytes) {
  auto image = unit_image();
  // The kit's permutation holds 255 - i: index 0 gives 255 (odd, a glow),
  // index 1 gives 254 (even, the body).
  Rec u = unit_of(2, 2, 4);
  u.u8_(kEffects, 0x04);
  auto r = kit_renderer();
  auto ctx = r.fixture_context(image);
  ASSERT_TRUE(ctx->corps_unit(10, 10, 3000, u.b));
  EXPECT_EQ(names(ctx->observations()), (V{"rng_u8", "PasteEclairCmp", "rng_u8", "PastePlayerCmp"}));
  EXPECT_EQ(ctx->overlay().at(mm::kPermutationIndex), 2);
  // Grey and flicker: an odd byte pastes and greys.
  u.u8_(ov_core::unit::kOwner.offset, 1).u8_(kEffects, 0x06);
  auto grey = r.fixture_context(image);
  ASSERT_TRUE(grey->corps_unit(10, 10, 3000, u.b));
  EXPECT_EQ(names(grey->observations()), (V{"rng_u8", "PastePlayerCmp", "PasteGrisCmp"}));
}

TEST(RenderUnits, ArmourGlowAndManaAura) {
  auto image = unit_image();
  ASSERT_TRUE(image.set_u32(mm::kFrameCounter, 70));
  auto r = kit_renderer();
  // Armour: the glow around the anchor, body offsets undone.
  Rec armoured = unit_of(0, 2);
  armoured.u8_(kEffects, 0x08);
  auto c = r.fixture_context(image);
  ASSERT_TRUE(c->corps_unit(100, 200, 2082, armoured.b));
  EXPECT_EQ(trace(c->observations()), (V{"PasteBobCmp 2082@100,200", "PasteEclairCmp 11139@126,208"}));
  // The caster's aura: charge 3 with no bonus gives group 1 of the aura.
  Rec caster = unit_of(4, 2);
  caster.u8_(kCharge, 3).u8_(kEffects, 0x08);
  c = r.fixture_context(image);
  ASSERT_TRUE(c->corps_unit(100, 200, 2674, caster.b));
  const u32 code = 128 + (70 & 31);
  EXPECT_EQ(trace(c->observations()), (V{"PasteBobCmp 2674@100,200", "PasteEclairCmp 11139@126,218",
                                         "PasteEclairCmp " + std::to_string(11389 + code) + "@178,240",
                                         "PasteEclairCmp " + std::to_string(11421 + code) + "@178,240",
                                         "PasteEclairCmp " + std::to_string(11453 + code) + "@178,240",
                                         "PasteEclairCmp " + std::to_string(11485 + code) + "@178,240"}));
  // A bonus of 250 leaves no divisor.
  ASSERT_TRUE(image.set_u8(mm::kBonusTable + 468 * 1 + 18 * 4 + 16, 250));
  caster.u8_(ov_core::unit::kOwner.offset, 1);
  c = r.fixture_context(image);
  EXPECT_EQ(stop_text(c->corps_unit(100, 200, 2674, caster.b)), "type4 mana silhouette zero divisor");
  // No charge, no aura.
  caster.u8_(kCharge, 0).u8_(kEffects, 0);
  c = r.fixture_context(image);
  ASSERT_TRUE(c->corps_unit(100, 200, 2674, caster.b));
  EXPECT_EQ(c->observations().size(), 1u);
}

// --- Marks ---------------------------------------------------------------------------------------------

TEST(RenderUnits, HealthBarByHitPoints) {
  // The fill is the share of the type's full hit points left, 15 rows for a
  // whole bar; its colour says whether more than three quarters or more than
  // a third of them are left.
  struct Case {
    u16 full;
    u16 hp;
    i32 fill_rows;
    u8 colour;
  };
  for (const Case& c : {Case{100, 100, 15, 48}, Case{100, 76, 11, 48}, Case{100, 75, 11, 180}, Case{100, 50, 7, 180},
                        Case{100, 35, 5, 145}, Case{100, 5, 0, 0}, Case{120, 120, 15, 48}, Case{120, 60, 7, 180},
                        Case{150, 100, 10, 180}, Case{150, 40, 4, 145}, Case{120, 200, 15, 48}}) {
    auto image = unit_image();
    ASSERT_TRUE(image.put(mm::unit_type_record(11), ov_core::unit_type::kFullHitPoints, c.full));
    auto r = kit_renderer();
    auto ctx = r.fixture_context(image);
    Rec u = unit_of(11, 2);
    u.u16_(kHp, c.hp);
    ASSERT_TRUE(ctx->tail_at(u.b, 100, 100, 1, true));
    i32 frame_rows = 0, fill = 0;
    for (i32 y = 90; y < 130; ++y) {
      if (r.surface()[static_cast<std::size_t>(y) * 800 + 92] == 2) ++frame_rows;
      if (r.surface()[static_cast<std::size_t>(y) * 800 + 90] != 2 &&
          r.surface()[static_cast<std::size_t>(y) * 800 + 90] != 0) {
        ++fill;
        EXPECT_EQ(r.surface()[static_cast<std::size_t>(y) * 800 + 90], c.colour) << c.full << " " << c.hp;
      }
    }
    EXPECT_EQ(frame_rows, 16);
    EXPECT_EQ(fill, c.fill_rows) << c.full << " " << c.hp;
  }
  auto image = unit_image();
  ASSERT_TRUE(image.put(mm::unit_type_record(11), ov_core::unit_type::kFullHitPoints, 0));
  auto r = kit_renderer();
  auto ctx = r.fixture_context(image);
  EXPECT_EQ(stop_text(ctx->tail_at(unit_of(11, 2).b, 100, 100, 1, true)),
            "unit type with no full hit points has no health bar");
}

TEST(RenderUnits, FoodIconBlinksAndExperienceShows) {
  auto image = unit_image();
  auto r = kit_renderer();
  struct Case {
    u16 hunger;
    u8 experience;
    bool details;
    V calls;
  };
  const std::vector<Case> cases = {
      {10, 0, false, {"PastePlayerCmp 7726@92,98"}},  // 10 / 5 even: on
      {5, 0, false, {}},                              // odd: off
      {5, 32, false, {}},                             // unshown: only when highlighted
      {5, 32, true, {"FilledBox@89,100", "FilledBox@89,100", "PasteBobCmp 7751@92,98"}},  // rank 1, every frame
      {5, 31, true, {"FilledBox@89,100", "FilledBox@89,100"}},
      {200, 64, true, {"FilledBox@89,100", "FilledBox@89,100", "PastePlayerCmp 7726@92,98", "PasteBobCmp 7752@92,98"}},
  };
  for (const Case& c : cases) {
    Rec u = unit_of(0, 2, 1);
    u.u16_(kFood, 3).u16_(kFullFood, 3).u16_(kHunger, c.hunger).u8_(kExperience, c.experience);
    auto ctx = r.fixture_context(image);
    ctx->set_camera(1);
    ASSERT_TRUE(ctx->tail_at(u.b, 100, 100, 1, c.details));
    EXPECT_EQ(trace(ctx->observations()), c.calls) << c.hunger << " " << int{c.experience};
  }
  // A highlighted unit shows its rank every fifth frame only.
  for (const auto& [frame, marks] : {std::pair{10u, 1u}, std::pair{11u, 0u}}) {
    ASSERT_TRUE(image.set_u32(mm::kFrameCounter, frame));
    Rec lit = unit_of(0, 2, 1);
    lit.u16_(kHunger, 5).u8_(kExperience, 64).u8_(kHighlight, 1);
    auto ctx = r.fixture_context(image);
    ASSERT_TRUE(ctx->tail_at(lit.b, 100, 100, 1, false));
    EXPECT_EQ(ctx->observations().size(), marks) << frame;
  }
  ASSERT_TRUE(image.set_u32(mm::kFrameCounter, 0));
  // With details, a unit of another player shows nothing at all.
  Rec other = unit_of(0, 2, 2);
  other.u8_(kExperience, 64);
  auto ctx = r.fixture_context(image);
  ASSERT_TRUE(ctx->tail_at(other.b, 100, 100, 1, true));
  EXPECT_TRUE(ctx->observations().empty());
}

TEST(RenderUnits, BagDotsBySlot) {
  auto image = unit_image();
  auto r = kit_renderer();
  Rec u = unit_of(0, 2);
  u.u16_(ov_core::unit::kBag.offset + ov_core::bag::kCapacity.offset, 4);
  const u8 codes[4] = {2, 2, 0, 1};
  const u16 values[4] = {1, 2, 0, 0};
  for (u32 i = 0; i < 4; ++i)
    u.u8_(ov_core::unit::kBag.offset + ov_core::bag::kCodes.offset + i, codes[i])
        .u16_(ov_core::unit::kBag.offset + ov_core::bag::kValues.offset + 2 * i, values[i]);
  auto ctx = r.fixture_context(image);
  ASSERT_TRUE(ctx->unit_bag_dots(u.b, 50, 60));
  EXPECT_EQ(trace(ctx->observations()), (V{"PasteBobCmp 10813@50,60", "PasteBobCmp 10813@50,68",
                                           "PasteBobCmp 10811@50,76", "PastePlayerCmp 10812@50,84"}));
  // Goods without a sack stop; a capacity past the bag's thirty entries is refused.
  u.u16_(ov_core::unit::kBag.offset + ov_core::bag::kValues.offset, 0)
      .u16_(ov_core::unit::kBag.offset + ov_core::bag::kValues.offset + 2, 5);
  ctx = r.fixture_context(image);
  EXPECT_EQ(stop_text(ctx->unit_bag_dots(u.b, 50, 60)), "AffContenanceEngin goods slot with no sack");
  u.u16_(ov_core::unit::kBag.offset + ov_core::bag::kCapacity.offset, 31);
  ctx = r.fixture_context(image);
  EXPECT_EQ(stop_text(ctx->unit_bag_dots(u.b, 50, 60)), "AffContenanceEngin bag capacity beyond its 30 entries");
}

TEST(RenderUnits, OrderMarkersBlinkAndQueuesStayInTheirRecord) {
  auto image = unit_image();
  auto r = kit_renderer();
  Rec u = unit_of(0, 2);
  u.u8_(kSelected, 1).u8_(kWorkMode, 1).u16_(kWorkTarget, 11 + 256 * 20).u16_(kSecondCell, 10 + 256 * 20);
  for (const auto& [frame, second, target] : {std::tuple{4u, 7747u, 7749u}, std::tuple{5u, 7748u, 7750u}}) {
    ASSERT_TRUE(image.set_u32(mm::kFrameCounter, frame));
    auto ctx = r.fixture_context(image);
    ASSERT_TRUE(ctx->order_markers(u.b));
    ASSERT_EQ(ctx->observations().size(), 2u);
    EXPECT_EQ(ctx->observations()[0].args[2], second);
    EXPECT_EQ(ctx->observations()[1].args[2], target);
  }
  // A structure index past the table stops.
  u.u8_(kWorkMode, 2).u16_(kWorkTarget, 1000);
  auto ctx = r.fixture_context(image);
  EXPECT_EQ(stop_text(ctx->order_markers(u.b)), "depot marker structure index outside the table");
  // Eleven queued cells would read past the record's ten.
  Rec q = unit_of(7, 15);
  q.u16_(kQueuedCount, 11);
  ctx = r.fixture_context(image);
  EXPECT_EQ(stop_text(ctx->bomb_queue(q.b, 3)), "queued cell count beyond the ten cells of the record");
}

// --- Attack, movement and work ---------------------------------------------------------------------

TEST(RenderUnits, AttackBodies) {
  auto image = unit_image();
  // A selected type-6 unit striking: its marker, then its marks at the corner.
  Rec six = unit_of(6, 1);
  six.u8_(kAttackPhase, 2).u8_(kSelected, 1);
  Drawn d = draw(image, six);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(trace(d.obs),
            (V{"PasteBobCmp 10782@320,320", "FilledBox@-11,0", "FilledBox@-11,0", "PastePlayerCmp 7723@-8,-2"}));
  // The caster in state 22: shadow and marks (its food icon), no body.
  Rec caster = unit_of(4, 22);
  caster.u8_(kAttackPhase, 1);
  d = draw(image, caster);
  EXPECT_EQ(names(d.obs), (V{"PasteOmbreCmp", "PastePlayerCmp"}));
  // A vehicle on an even direction ignores its frame.
  Rec cart = unit_of(12, 1);
  cart.u8_(kAttackPhase, 1).u8_(kDirection, 2).u8_(kFrame, 5).u8_(kFrames, 6);
  d = draw(image, cart);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(trace(d.obs)[0], "PasteOmbreCmp 4728@268,272");
  EXPECT_EQ(trace(d.obs)[1], "PasteBobCmp 4632@268,272");
  // A troop without attack frames stops.
  Rec troop = unit_of(0, 24);
  troop.u8_(kAttackPhase, 1);
  EXPECT_EQ(stop_text(draw(image, troop).status), "attack body outside small owner-0 troop domain");
  // The wild owner's type 8: two passes in its colours, then its marks.
  Rec wild = unit_of(8, 1, 4);
  wild.u8_(kAttackPhase, 1).u8_(kAttackFrames, 10).u8_(kDirection, 3).u8_(kFrame, 4);
  d = draw(image, wild);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(trace(d.obs), (V{"PasteOmbreCmp 10784@322,346", "PastePlayerCmp 2544@288,290",
                             "PastePlayerCmp 2544@288,290", "PastePlayerCmp 7723@312,309"}));
}

TEST(RenderUnits, MovementBodyShakesFliesAndFloats) {
  auto image = unit_image();
  // Direction 5, amplitude 3, random byte 7 (index 248): one pixel right; direction 9: one pixel lower.
  ASSERT_TRUE(image.set_u8(mm::kPermutationIndex, 248));
  for (const auto& [direction, dx, dy] : {std::tuple{5, 1, 0}, std::tuple{9, 0, 1}}) {
    Rec u = unit_of(2, 3, 1);
    u.u8_(kDirection, static_cast<u32>(direction))
        .u8_(kShake, 3)
        .u8_(kOffX, 2)
        .u8_(kOffY, 2)
        .u16_(ov_core::unit::kCell.offset, 1);
    const Drawn d = draw(image, u);
    ASSERT_TRUE(d.status);
    EXPECT_EQ(trace(d.obs)[0], "rng_u8");
    EXPECT_EQ(trace(d.obs)[1], "PasteOmbreCmp 10784@" + std::to_string(324 + dx) + "," + std::to_string(348 + dy));
  }
  // Standing still, never shaken.
  Rec still = unit_of(2, 3, 1);
  still.u8_(kShake, 3).u8_(kOffX, 2).u8_(kOffY, 2);
  EXPECT_EQ(trace(draw(image, still).obs)[0], "PasteOmbreCmp 10784@324,348");
  // A flyer at height 30: shadow on the ground, body raised.
  Rec flyer = unit_of(16, 2);
  flyer.u8_(kLayer, 30);
  Drawn d = draw(image, flyer);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(trace(d.obs)[0], "PasteOmbreCmp 5037@242,266");
  EXPECT_EQ(trace(d.obs)[1], "PasteBobCmp 4965@242,216");
  // Balloons: ground shadow by height; no owner, no colours.
  for (const auto& [height, shadow] : {std::pair{44u, 4963u}, std::pair{45u, 4964u}}) {
    Rec balloon = unit_of(17, 2);
    balloon.u8_(kLayer, height).u8_(kBalloonMode, 1);
    d = draw(image, balloon);
    ASSERT_TRUE(d.status);
    EXPECT_EQ(d.obs[0].args[2], shadow);
  }
  EXPECT_EQ(stop_text(draw(image, unit_of(17, 2, 200)).status), "AffBallon owner has no player palette");
  // Type 12 facing direction 4: the frame does not count.
  Rec cart = unit_of(12, 2);
  cart.u8_(kDirection, 4).u8_(kFrame, 3).u8_(kFrames, 6);
  EXPECT_EQ(trace(draw(image, cart).obs)[0], "PasteOmbreCmp " + std::to_string(4722 + 2 * 6 + 1) + "@268,272");
}

TEST(RenderUnits, MovementBodyTakesVeteransAndTheCarrier) {
  Rec veteran = unit_of(0, 2);
  veteran.u8_(kExperience, 32);
  EXPECT_TRUE(movement_body_extra::supports(veteran.b));
  veteran.u8_(kExperience, 31);
  EXPECT_FALSE(movement_body_extra::supports(veteran.b));
  Rec carrier = unit_of(5, 18);
  carrier.u8_(kWorkMode, 2);
  EXPECT_TRUE(loaded_carrier::supports(carrier.b));
  auto image = unit_image();
  EXPECT_TRUE(draw(image, carrier).status);
  EXPECT_EQ(stop_text(draw(image, carrier, 1).status), "transport display outside proved owner0 type5 state18 body");
  // The probe draws the unit of the register record for the local player.
  const u32 at = kKitUnits + 276 * 9;
  for (u32 i = 0; i < 276; ++i) ASSERT_TRUE(image.set_u8(at + i, carrier.b[i]));
  auto r = kit_renderer();
  state::Registers regs{};
  regs.eax = 100;
  regs.ecx = 100;
  regs.edx = 9;
  auto shown = loaded_carrier::display(r, image, regs);
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->stop);
  EXPECT_EQ(shown->index, 9u);
  EXPECT_EQ(name_of(shown->observations[1]), "PasteBobCmp");
  ASSERT_TRUE(image.set_u8(mm::kLocalPlayer, 1));
  shown = loaded_carrier::display(r, image, regs);
  ASSERT_TRUE(shown);
  ASSERT_TRUE(shown->stop);
  EXPECT_EQ(shown->stop->text(), "transport display outside proved owner0 type5 state18 body");
}

TEST(RenderUnits, WorkBodies) {
  auto image = unit_image();
  struct Case {
    Rec rec;
    V calls;
  };
  Rec peasant = unit_of(5, 5);
  peasant.u8_(kWorkPhase, 1).u8_(kFrame, 2);
  Rec builder = unit_of(6, 5);
  builder.u8_(kWorkPhase, 3).u8_(kSelected, 1).u8_(kWorkMode, 1).u16_(kWorkTarget, 11 + 256 * 20);
  Rec lumberjack = unit_of(7, 5);
  lumberjack.u8_(kWorkPhase, 1);
  Rec engine = unit_of(13, 5);
  engine.u8_(kWorkPhase, 5);
  Rec other = unit_of(3, 5);
  other.u8_(kSelected, 1);
  const std::vector<Case> cases = {
      {peasant, {"PasteOmbreCmp 10784@322,346", "PasteBobCmp 1668@309,309", "PastePlayerCmp 7723@312,309"}},
      {builder, {"PasteBobCmp 10782@320,320", "PasteBobCmp 7749@32,0"}},
      {lumberjack, {}},  // only its markers, and it is not selected
      {engine, {}},
      {other, {"PasteBobCmp 10783@288,288", "FilledBox@-11,0", "FilledBox@-11,0", "PastePlayerCmp 7723@-8,-2"}},
  };
  for (const Case& c : cases) {
    const Drawn d = draw(image, c.rec);
    ASSERT_TRUE(d.status) << d.status.error().debug();
    EXPECT_EQ(trace(d.obs), c.calls) << int{c.rec.b[1]};
  }
  // The lumberjack at work is drawn so even when selected, without the overlay.
  lumberjack.u8_(kSelected, 1);
  EXPECT_EQ(names(draw(image, lumberjack).obs), (V{"PasteBobCmp"}));
  EXPECT_EQ(stop_text(draw(image, unit_of(5, 5, 0), 1).status), "worker outside captured owner/count/effect bound");
}

TEST(RenderUnits, StopsOfTheBodyDrawers) {
  auto image = unit_image();
  auto r = kit_renderer();
  Rec repair = unit_of(6, 15);
  repair.u8_(kFrame, 8);
  Rec stranger = unit_of(2, 11, 9);
  Rec far = unit_of(2, 3);
  far.u8_(kDirection, 255).u8_(kFrames, 250).u8_(kFrame, 200);  // group 127
  Rec striking = unit_of(21, 1);
  striking.u8_(kAttackPhase, 1).u8_(kDirection, 0);
  Rec caster = unit_of(4, 1, 6);
  caster.u8_(kAttackPhase, 1);
  Rec vehicle = unit_of(11, 1);
  vehicle.u8_(kAttackPhase, 1).u8_(kDirection, 17);
  Rec flyer = unit_of(16, 2, 7);
  struct Case {
    Rec rec;
    u32 address;
    std::string text;
  };
  const std::vector<Case> cases = {
      {repair, 0x414495, "repair body outside the captured frame domain"},
      {stranger, 0x414495, "builder construction body outside the admitted owner/marker domain"},
      {far, 0x411147,
       "unit-display-extra sprite " + std::to_string(3202 + 127 * 250 + 200) + " outside original catalog"},
      {striking, 0x41374C, "type20..24 attack owner/direction"},
      {caster, 0x413C14, "caster attack body outside owner/effect/direction"},
      {vehicle, 0x41374C, "vehicle attack owner/direction"},
      {flyer, 0x411147, "unit-display-extra body owner dependency"},
  };
  for (const Case& c : cases) {
    const Drawn d = draw(image, c.rec);
    ASSERT_FALSE(d.status) << c.text;
    EXPECT_EQ(d.status.error(), render::Error::stop(c.address, c.text));
  }
  // The movement body's own entries refuse what they do not draw.
  auto ctx = r.fixture_context(image);
  EXPECT_EQ(ctx->unit_display_extra(0, 0, 1, unit_of(2, 5).b).error(),
            render::Error::stop(0x41591F, "unit-display-extra requires a small normal movement body"));
  EXPECT_EQ(ctx->deplace_body(0, 0, 1, unit_of(26, 2).b).error(),
            render::Error::stop(0x412328, "AffDeplaceEngin kind outside the body table"));
}

// --- Legacy placements kept as they are ----------------------------------------------------------------

TEST(RenderUnits, LegacyBuilderMarksAreAnchoredAtTheSurfaceCorner) {
  // A builder at its site (types other than 6 and 7) puts its marks at the
  // corner of the surface less its type's mark offsets, wherever it stands.
  auto image = unit_image();
  ASSERT_TRUE(image.set_u8(mm::kSpaceFlag, 1));
  Rec wagon = unit_of(3, 15);
  wagon.u8_(kOffX, 7).u8_(kOffY, 253);  // -3
  const Drawn d = draw(image, wagon);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(trace(d.obs), (V{"FilledBox@-26,-15", "FilledBox@-26,-15", "PastePlayerCmp 7723@-23,-17"}));
}

TEST(RenderUnits, LegacyWorkBodyBasesCountFromGroupOne) {
  // The work animations index by ceil(direction / 2), so direction 1 takes
  // the frames one group past each base.
  auto image = unit_image();
  Rec lumberjack = unit_of(7, 5);
  lumberjack.u8_(kWorkPhase, 12).u8_(kDirection, 2).u8_(kFrame, 3);
  const Drawn d = draw(image, lumberjack);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(d.obs[1].args[2], 1402u + 8 + 3);
}

TEST(RenderUnits, LegacyTwoPartVehiclesOnEvenDirectionsIgnoreTheFrame) {
  auto image = unit_image();
  for (const u8 frame : {u8{0}, u8{4}}) {
    Rec cart = unit_of(15, 2);
    cart.u8_(kDirection, 6).u8_(kFrame, frame).u8_(kFrames, 5);
    const Drawn d = draw(image, cart);
    ASSERT_TRUE(d.status);
    EXPECT_EQ(d.obs[1].args[2], 4434u + 3 * 5 + 2) << int{frame};
  }
}

TEST(RenderUnits, MarksOfATypeOutsideTheTypeTableStop) {
  // The health check reads the type's full hit points; a type past the table
  // has none and stops instead of reading beyond it.
  auto image = unit_image();
  auto r = kit_renderer();
  auto c = r.fixture_context(image);
  EXPECT_EQ(stop_text(c->tail_at(unit_of(40, 5).b, 100, 100, 1, true)),
            "unit type outside the type table has no health bar");
}

// --- The cave --------------------------------------------------------------------------------------------

TEST(RenderUnits, InhabitedCave) {
  auto image = unit_image();
  auto r = kit_renderer();
  Bytes cave(276, 0);
  cave[ov_core::structure::kOwner.offset] = 1;
  cave[ov_core::structure::kStatus.offset] = 3;
  cave[118] = 7;
  ASSERT_TRUE(image.set_u8(mm::kCaveLevel + 6, 2));
  ASSERT_TRUE(image.set_u32(mm::kFrameCounter2, 3));
  auto c = r.fixture_context(image);
  ASSERT_TRUE(c->inhabited_cave(cave, 100, 100, 10, 0));
  EXPECT_EQ(trace(c->observations()), (V{"PastePlayerCmp 7094@43,53", "PasteBobCmp 7100@46,63",
                                         "PasteBobCmp 7108@86,53", "PasteBobCmp 7116@103,76", "PasteBobCmp 7127@55,99",
                                         "PasteBobCmp 7137@64,69", "PasteBobCmp 7126@107,94"}));
  // The next cell animates one phase on; door frame 8 is drawn higher.
  cave[118] = 8;
  c = r.fixture_context(image);
  ASSERT_TRUE(c->inhabited_cave(cave, 100, 100, 11, 0));
  EXPECT_EQ(c->observations()[1].args[2], 7101u);
  EXPECT_EQ(trace(c->observations())[6], "PasteBobCmp 7145@107,91");
  for (const auto& [owner, status] : {std::pair{200, 3}, std::pair{1, 2}}) {
    cave[ov_core::structure::kOwner.offset] = static_cast<u8>(owner);
    cave[ov_core::structure::kStatus.offset] = static_cast<u8>(status);
    c = r.fixture_context(image);
    EXPECT_EQ(stop_text(c->inhabited_cave(cave, 100, 100, 10, 0)),
              "inhabited CAVE outside owners0..4 modes3..5 domain");
  }
}

// --- In the frame -----------------------------------------------------------------------------------------

void place(memory::MemoriaJogo& image, u32 index, u16 cell, const Rec& rec) {
  const u32 at = kKitUnits + 276 * index;
  for (u32 i = 0; i < 276; ++i) ASSERT_TRUE(image.set_u8(at + i, rec.b[i]));
  ASSERT_TRUE(image.put(at, ov_core::unit::kCell, cell));
}

TEST(RenderUnits, LegacySortDrawsEqualKeysOutOfTableOrder) {
  // Legacy behaviour: the unit list's selection sort swaps, so two units on
  // one cell can be drawn out of their table order when a smaller key lay
  // behind them.
  auto image = unit_image();
  const u16 b = static_cast<u16>(15 + 256 * 25), a = static_cast<u16>(14 + 256 * 25);
  for (const auto& [index, cell, frame] : {std::tuple{0u, b, 0u}, std::tuple{1u, b, 1u}, std::tuple{2u, a, 2u}}) {
    Rec u = unit_of(0, 2);
    u.u8_(kFrame, frame);
    place(image, index, cell, u);
  }
  auto r = kit_renderer();
  const auto out = r.render(image, false);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->disposition, 0u);
  std::vector<u32> bodies;
  for (const auto& o : named(out->observations, "PasteBobCmp")) bodies.push_back(o.args[2]);
  // Unit 2 (cell a) first; on cell b unit 1 before unit 0.
  EXPECT_EQ(bodies, (std::vector<u32>{2084, 2083, 2082}));
}

TEST(RenderUnits, AFrameOfFlickeringUnitsHandsBackTheRandomIndex) {
  auto image = unit_image();
  Rec u = unit_of(2, 2, 3);
  u.u8_(kEffects, 0x04);
  place(image, 4, static_cast<u16>(15 + 256 * 25), u);
  place(image, 6, static_cast<u16>(16 + 256 * 25), u);
  auto r = kit_renderer();
  const auto out = r.render(image, false);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->disposition, 0u);
  EXPECT_TRUE(out->index_changed);
  EXPECT_EQ(out->index_after, 2);
}

}  // namespace

}  // namespace render_units_test
