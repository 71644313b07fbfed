/*
 * Checks projectiles from launch to arrival. A launch fills one of 100 records of 56 bytes, a line
 * setup gives it a step count and error terms, and repeated advances move it until it ends, with
 * or without a hit, an explosion or a follow-up launch. Many tests advance a slot by hand and pass
 * record_hit in place of the real damage routine; others go through the calls by name that a frame
 * uses. New projectiles take the lowest free slot, so a projectile under test is often put higher
 * up to leave slot 0 for what it produces. Change lists and the random seed are compared as well
 * as records.
 */
#include "combat/projectiles.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "frame/call_by_name.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/projectile_record.hpp"
#include "support/fixture.hpp"
#include "support/stepping_fixture.hpp"

namespace projectiles_test {

namespace {

using ov_core::EngineError;
using ov_core::i16;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::stepping;
namespace combat = ov_core::projectiles;
using combat::Launch;

using ov_test::unported;

constexpr u32 kSeed = ov_core::memory_map::kRandomSeed;

// Hits seen by the recording damage routine.
struct Hit {
  u16 cell;
  u8 mode;
  u16 amount;
  // In these tests it is true for the hit on the target cell when an arcing shot arrives, and
  // false for the neighbours of an area shot and for kinds 26 and 33.
  bool flag;
  friend bool operator==(const Hit&, const Hit&) = default;
};
// The damage routine is a plain function with no context argument, so its record has to live in
// one list shared by the tests. It keeps its contents until somebody clears it, which arena()
// does.
std::vector<Hit>& hits() {
  static std::vector<Hit> seen;
  return seen;
}
// Leaves the image untouched and reports success, so a change list taken during a flight holds
// only the writes of the projectile code itself.
ov_core::Result<u32> record_hit(MemoriaJogo&, u16 cell, u8 mode, u16 amount, bool flag) {
  hits().push_back({cell, mode, amount, flag});
  return 0u;
}

// Start of a test: an empty hit list and a seed of 1, which makes the random draws repeatable.
// Calling it again in the same test also drops the hits recorded so far.
MemoriaJogo arena() {
  hits().clear();
  MemoriaJogo m = world();
  EXPECT_TRUE(m.set_u32(kSeed, 1));
  return m;
}

Launch launch(u8 kind, u16 source, u16 target, u8 arc = 0) {
  Launch l;
  l.kind = kind;
  l.source = source;
  l.target = target;
  l.mode = 1;
  l.amount = 40;
  l.variant = 3;
  // Cells are 32 pixels wide, so offsets of 16 put the start at the centre of the source cell:
  // cell (1, 2) gives pixel (48, 80).
  l.offset_x = 16;
  l.offset_y = 16;
  l.arc = arc;
  return l;
}

u8 b(const MemoriaJogo& m, u32 at) { return *m.u8(at); }
u16 w(const MemoriaJogo& m, u32 at) { return *m.u16(at); }
// Reads a signed word, whereas the helper of the same name in the battle tests writes one. Like
// its neighbours it dereferences the result unchecked, so the address must lie inside the image.
i16 sw(const MemoriaJogo& m, u32 at) { return static_cast<i16>(*m.u16(at)); }
std::pair<u16, u16> position(const MemoriaJogo& m, u32 slot) {
  return {w(m, projectile(slot) + 12), w(m, projectile(slot) + 14)};
}

// The seed after `n` draws from `seed`.
u32 seed_after(u32 seed, int n) {
  // An image holding only the four seed bytes is enough to run the real generator, so the expected
  // values need no second copy of its formula.
  MemoriaJogo m = ov_test::image_with({{kSeed, 4}});
  EXPECT_TRUE(m.set_u32(kSeed, seed));
  for (int i = 0; i < n; ++i) EXPECT_TRUE(ov_core::core_routines::random(m));
  return *m.u32(kSeed);
}

// Sets only the active byte at +2, which is what the search for a free slot looks at. The function
// returns void because ASSERT_TRUE needs that; a failure leaves this helper, not the calling test.
void fill_table(MemoriaJogo& m) {
  for (u32 s = 0; s < 100; ++s) ASSERT_TRUE(m.set_u8(projectile(s) + 2, 1));
}

// --- Lines and flight ------------------------------------------------------------------------

TEST(ProjectileLine, SetsUpTheStepsOfAStraightPixelLine) {
  MemoriaJogo m = arena();
  ASSERT_EQ(combat::set(m, 0, launch(5, cell(0, 0), cell(2, 1))), 0u);
  const u32 r = projectile(0);
  // From pixel (16, 16) to (80, 48) is 64 across and 32 down; the longer side gives the number of
  // steps.
  EXPECT_EQ(w(m, r + ov_core::projectile::kStepsLeft.offset), 64);
  EXPECT_EQ(sw(m, r + ov_core::projectile::kStraight.offset), 1);
  // A step is packed as x + 8192 * y, so one across and one down is 1 + 8192 = 8193. The position
  // uses the same form: 16 + 8192 * 16 = 131088.
  EXPECT_EQ(sw(m, r + ov_core::projectile::kDiagonal.offset), 8193);
  // The error terms are 2 * 32 = 64 for a straight step and 2 * 32 - 2 * 64 = -64 for a diagonal
  // one.
  EXPECT_EQ(sw(m, r + ov_core::projectile::kErrorStraight.offset), 64);
  EXPECT_EQ(sw(m, r + ov_core::projectile::kErrorDiagonal.offset), -64);
  EXPECT_EQ(sw(m, r + ov_core::projectile::kError.offset), 0);
  EXPECT_EQ(*m.u32(r + ov_core::projectile::kPacked.offset), 131088u);

  // An error of 0 or more picks the diagonal step. It starts at 0, so the first step is diagonal
  // and brings it to -64; the next is straight and brings it back to 0, and the two alternate.
  const std::pair<u16, u16> first[] = {{17, 17}, {18, 17}, {19, 18}, {20, 18}};
  for (const auto& p : first) {
    ASSERT_TRUE(combat::advance(m, r));
    EXPECT_EQ(position(m, 0), p);
  }
  for (int i = 4; i < 64; ++i) ASSERT_TRUE(combat::advance(m, r));
  EXPECT_EQ(position(m, 0), std::make_pair(u16{80}, u16{48}));
  EXPECT_EQ(b(m, r + ov_core::projectile::kActive.offset), 1);
  // The 64th step reaches the target with the slot still active. It takes one more advance, with
  // no steps left, to make the arrival.
  ASSERT_TRUE(combat::advance(m, r));  // arrived: kind 5 hits nothing
  EXPECT_EQ(b(m, r + ov_core::projectile::kActive.offset), 0);
  EXPECT_TRUE(hits().empty());
}

TEST(ProjectileLine, EqualSidesMoveDiagonallyEveryStep) {
  MemoriaJogo m = arena();
  ASSERT_TRUE(combat::set(m, 0, launch(5, cell(3, 3), cell(0, 0))));
  const u32 r = projectile(0);
  EXPECT_EQ(sw(m, r + ov_core::projectile::kStraight.offset), -8192);  // the straight step is the vertical one
  // 96 pixels on both sides give a diagonal term of 2 * 96 - 2 * 96 = 0, so the error stays at 0
  // and no straight step is taken.
  for (u16 i = 1; i <= 96; ++i) {
    ASSERT_TRUE(combat::advance(m, r));
    EXPECT_EQ(position(m, 0), std::make_pair(static_cast<u16>(112 - i), static_cast<u16>(112 - i)));
  }
}

TEST(ProjectileLine, AProjectileAtItsTargetsCentreArrivesAtOnce) {
  MemoriaJogo m = arena();
  ASSERT_TRUE(combat::set(m, 0, launch(9, cell(4, 4), cell(4, 4), 1)));
  const u32 r = projectile(0);
  EXPECT_EQ(w(m, r + ov_core::projectile::kStepsLeft.offset), 0);
  // With no steps there is nothing to divide the height by, so the increment keeps the whole
  // 12800.
  EXPECT_EQ(w(m, r + ov_core::projectile::kHeightStep.offset), 12800);
  ASSERT_TRUE(combat::advance(m, r, record_hit));
  EXPECT_EQ(b(m, r + ov_core::projectile::kActive.offset), 0);
  EXPECT_EQ(hits(), (std::vector<Hit>{{cell(4, 4), 1, 40, true}}));
}

TEST(ProjectileLine, ArcsRiseByTheirIncrementEveryStep) {
  MemoriaJogo m = arena();
  ASSERT_TRUE(combat::set(m, 0, launch(5, cell(0, 0), cell(2, 1), 1)));
  EXPECT_EQ(w(m, projectile(0) + 40), 200);  // 12800 / 64
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(combat::advance(m, projectile(0)));
  // The height at +36 is a running sum of the increment at +40: 3 * 200 = 600.
  EXPECT_EQ(*m.u32(projectile(0) + 36), 600u);
}

TEST(ProjectileLine, ARecordCutAcrossTwoRegionsFliesAsAWholeOne) {
  // The same flights on an image whose projectile table is one region and on
  // a twin with slot 0's record cut in two between its fields: the same
  // bytes, hits and writes, in the same order, up to each arrival.
  struct Case {
    const char* what;
    Launch launch;
  };
  const Case cases[] = {
      {"straight", launch(5, cell(0, 0), cell(7, 2))},
      {"arcing", launch(5, cell(6, 6), cell(1, 3), 1)},
      {"with a follow-up", launch(4, cell(2, 2), cell(9, 9))},
      {"hitting at its arrival", launch(9, cell(0, 5), cell(3, 1), 1)},
  };
  for (const Case& c : cases) {
    MemoriaJogo whole = arena();
    // The twin is copied before the split, so both images start with the same bytes and the same
    // seed.
    MemoriaJogo cut = whole;
    ov_test::split_region(cut, projectile(0) + 16);  // between the position and the offsets

    std::vector<Hit> seen[2];
    int i = 0;
    for (MemoriaJogo* m : {&whole, &cut}) {
      hits().clear();
      ASSERT_TRUE(combat::set(*m, 0, c.launch, record_hit)) << c.what;
      // The transaction opens after the launch, so the two change lists compared below cover the
      // flight alone, including the order of its writes.
      m->begin();
      // The longest line here is 7 cells, 224 steps, so 400 passes are ample. The bound keeps a
      // flight that does not end from hanging the test; the check after the loop reports it.
      for (int pass = 0; pass < 400 && b(*m, projectile(0) + 2) != 0; ++pass) {
        ASSERT_TRUE(combat::advance(*m, projectile(0), record_hit)) << c.what;
      }
      EXPECT_EQ(b(*m, projectile(0) + 2), 0) << c.what;
      seen[i++] = hits();
    }
    EXPECT_EQ(seen[0], seen[1]) << c.what;
    EXPECT_EQ(whole.changes(), cut.changes()) << c.what;
    // Two records are compared because the follow-up of kind 4 lands in slot 1.
    for (u32 o = 0; o < 2 * 56; ++o) EXPECT_EQ(b(whole, projectile(0) + o), b(cut, projectile(0) + o)) << c.what << o;
    whole.commit();
    cut.commit();
  }
}

// --- Launch -------------------------------------------------------------------------------------

TEST(ProjectileSet, WritesTheLaunchValuesOfEachKind) {
  struct Case {
    u8 kind;
    u8 fresh;    // +1
    u8 follow;   // +4
    u8 pending;  // +25
    u16 a;       // +26
    u16 bv;      // +28
    bool lined;  // +52 set by the line
  };
  // 0xEE in the follow column marks kinds that leave the follow step unwritten, and kind 6 sets up
  // no line. A follow step alone launches nothing: kind 17 has 15 there, but its pending byte is
  // 0.
  const Case cases[] = {
      {1, 0, 15, 1, 12, 10, true},  {2, 1, 10, 1, 12, 0, true},    {3, 1, 8, 1, 12, 0, true},
      {4, 1, 4, 1, 12, 0, true},    {5, 1, 0xEE, 0, 12, 0, true},  {9, 0, 2, 1, 5, 5, true},
      {11, 1, 2, 1, 5, 0, true},    {13, 1, 2, 0, 5, 0, true},     {17, 0, 15, 0, 12, 10, true},
      {22, 0, 15, 0, 20, 10, true}, {29, 1, 0xEE, 0, 20, 0, true}, {6, 1, 0xEE, 0, 12, 0, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = arena();
    const u32 r = projectile(7);
    // What the slot held before: fields a kind does not write keep it.
    ASSERT_TRUE(m.set_u8(r + ov_core::projectile::kFollowStep.offset, 0xEE));
    ASSERT_TRUE(m.set_u16(r + ov_core::projectile::kStepsLeft.offset, 0xBEEF));
    ASSERT_TRUE(m.set_u8(r + ov_core::projectile::kFrame.offset, 9));
    ASSERT_EQ(combat::set(m, 7, launch(c.kind, cell(1, 2), cell(5, 9))), 7u);
    EXPECT_EQ(b(m, r + ov_core::projectile::kKind.offset), c.kind);
    EXPECT_EQ(b(m, r + ov_core::projectile::kNew.offset), c.fresh) << int{c.kind};
    EXPECT_EQ(b(m, r + ov_core::projectile::kActive.offset), 1);
    EXPECT_EQ(b(m, r + ov_core::projectile::kFollowStep.offset), c.follow) << int{c.kind};
    EXPECT_EQ(b(m, r + ov_core::projectile::kFollowUp.offset), c.pending) << int{c.kind};
    EXPECT_EQ(w(m, r + ov_core::projectile::kLaunchA.offset), c.a) << int{c.kind};
    EXPECT_EQ(w(m, r + ov_core::projectile::kLaunchB.offset), c.bv) << int{c.kind};
    EXPECT_EQ(w(m, r + ov_core::projectile::kStepsLeft.offset) != 0xBEEF, c.lined) << int{c.kind};
    EXPECT_EQ(b(m, r + ov_core::projectile::kFrame.offset), 0);
    EXPECT_EQ(position(m, 7), std::make_pair(u16{48}, u16{80}));
    EXPECT_EQ(w(m, r + ov_core::projectile::kSource.offset), cell(1, 2));
    EXPECT_EQ(w(m, r + ov_core::projectile::kTarget.offset), cell(5, 9));
    EXPECT_EQ(b(m, r + ov_core::projectile::kMode.offset), 1);
    EXPECT_EQ(w(m, r + ov_core::projectile::kAmount.offset), 40);
    EXPECT_EQ(b(m, r + ov_core::projectile::kVariant.offset), 3);
  }
}

TEST(ProjectileSet, ArcingKinds15And16StartHigh) {
  MemoriaJogo m = arena();
  // The arc argument decides the starting height: kind 15 launched with it begins at 12800, kind
  // 16 without it at 0.
  ASSERT_TRUE(combat::set(m, 0, launch(15, 0, 0, 1)));
  ASSERT_TRUE(combat::set(m, 1, launch(16, 0, 0, 0)));
  EXPECT_EQ(*m.u32(projectile(0) + 36), 12800u);
  EXPECT_EQ(*m.u32(projectile(1) + 36), 0u);
}

TEST(ProjectileSet, KindTwentySixHitsAtOnce) {
  MemoriaJogo m = arena();
  // The hit is made inside set, with no advance, so the damage routine has to be passed to the
  // launch itself.
  ASSERT_TRUE(combat::set(m, 0, launch(26, cell(1, 1), cell(2, 2), 1), record_hit));
  EXPECT_EQ(hits(), (std::vector<Hit>{{cell(2, 2), 1, 40, false}}));
}

TEST(ProjectileProvider, RefusalsNameTheirRoutine) {
  MemoriaJogo m = arena();
  const auto by_name = [&m](std::string_view name, std::vector<u32> args) {
    return ov_core::frame::call(m, name, args);
  };
  // Slots run from 0 to 99, so 100 is the first one outside. The arguments are slot, kind, source,
  // target, mode, amount, variant, the two offsets and the arc; ProjectileInit takes the same
  // without the slot.
  EXPECT_EQ(by_name("ProjectileSet", {100, 5, 0, 0, 1, 0, 0, 0, 0, 0}).error(),
            unported("ProjectileSet slot outside pool", 0x46E208));
  EXPECT_EQ(by_name("ProjectileLineaire", {100}).error(), unported("ProjectileSet slot outside pool", 0x46E208));
  EXPECT_EQ(by_name("ProjectileSet", {3, 28, 0, 0, 1, 0, 0, 0, 0, 0}).error(),
            unported("ProjectileSet SortilegeGetRayonEffet", 0x474734));
  // This refusal comes late, so the kind is already in the record. A caller that needs the image
  // unchanged after an error has to wrap the launch in a transaction.
  EXPECT_EQ(b(m, projectile(3) + 0), 28);  // after the common writes
  EXPECT_EQ(combat::call(m, "ProjectileTire", {}).error(), unported("Unknown Combat frame provider", 0x46E44C));
  // The hit of a type-26 set-up lands at once, here on an empty cell.
  EXPECT_TRUE(by_name("ProjectileSet", {4, 26, 0, 0, 1, 0, 0, 0, 0, 0}));
  // Modes other than 1 and 3 are refused at the hit.
  EXPECT_EQ(by_name("ProjectileSet", {4, 26, 0, 0, 2, 0, 0, 0, 0, 0}).error(),
            unported("ProjectileInfligeDegat damage mode", 0x450874));
  EXPECT_TRUE(by_name("ProjectileSet", {4, 26, 0, 0, 3, 0, 0, 0, 0, 0}));
}

TEST(ProjectileInit, TakesTheFirstFreeSlotAndAFullTableWritesNothing) {
  MemoriaJogo m = arena();
  const std::vector<u32> args = {5, cell(0, 0), cell(3, 3), 1, 40, 3, 0, 0, 0};
  ASSERT_TRUE(m.set_u8(projectile(0) + 2, 1));
  EXPECT_EQ(ov_core::frame::call(m, "ProjectileInit", args), 1u);
  fill_table(m);
  m.begin();
  // A full table is not an error: the call succeeds and returns 100, so callers must test for a
  // slot below 100 before they use it as one.
  EXPECT_EQ(ov_core::frame::call(m, "ProjectileInit", args), 100u);
  EXPECT_TRUE(m.changes().empty());
  m.commit();
}

TEST(ProjectileInit, TheFirstFreeSlotIsFoundAsWellInATableCutInTwo) {
  // Slots active up to a first free one, in a table whole and cut in two
  // across a record's fields: the same slot launched, the same writes.
  const std::vector<u32> args = {5, cell(0, 0), cell(3, 3), 1, 40, 3, 0, 0, 0};
  // Covers the first slot, the record that is cut, the one just after the cut, the last slot, and
  // 100, which matches no slot and so leaves the table full.
  for (const u32 free_slot : {0u, 40u, 41u, 99u, 100u}) {
    std::vector<std::vector<std::pair<u32, std::size_t>>> changes;
    for (const bool cut : {false, true}) {
      MemoriaJogo m = arena();
      for (u32 s = 0; s < 100; ++s) {
        if (s != free_slot) {
          ASSERT_TRUE(m.set_u8(projectile(s) + 2, 1));
        }
      }
      if (cut) ov_test::split_region(m, projectile(40) + 16);  // between slot 40's position and offsets
      m.begin();
      EXPECT_EQ(ov_core::frame::call(m, "ProjectileInit", args), free_slot) << cut;
      changes.push_back(m.changes());
      m.commit();
      if (free_slot < 100) {
        EXPECT_EQ(b(m, projectile(free_slot) + 2), 1) << free_slot << " " << cut;
      }
    }
    EXPECT_EQ(changes[0], changes[1]) << free_slot;
  }
}

// --- Chains, hits and explosions --------------------------------------------------------------------

TEST(ProjectileChain, EachFlyingKindLaunchesTheNextAtItsStep) {
  struct Case {
    u8 kind;
    int step;  // 0: no follow-up
  };
  const Case cases[] = {{1, 15}, {2, 10}, {3, 8}, {4, 4}, {5, 0}, {9, 2}, {12, 2}, {13, 0}, {17, 0}, {21, 0}};
  for (const Case& c : cases) {
    MemoriaJogo m = arena();
    // 20 cells are 640 steps, so the 20 advances below end long before an arrival could put
    // something of its own in slot 1.
    ASSERT_TRUE(combat::set(m, 0, launch(c.kind, cell(0, 0), cell(20, 0))));
    for (int i = 1; i <= 20; ++i) {
      ASSERT_TRUE(combat::advance(m, projectile(0), record_hit));
      const bool launched = b(m, projectile(1) + 2) != 0;
      // Only slot 0 is advanced, so a follow-up, once launched, stays active in slot 1 and cannot
      // launch the next link itself.
      EXPECT_EQ(launched, c.step != 0 && i >= c.step) << int{c.kind} << " step " << i;
    }
    if (c.step == 0) continue;
    const u32 f = projectile(1);
    EXPECT_EQ(b(m, f + 0), c.kind + 1);
    EXPECT_EQ(w(m, f + 20), cell(0, 0));
    EXPECT_EQ(w(m, f + 22), cell(20, 0));
    EXPECT_EQ(w(m, f + 16), 16);
    EXPECT_EQ(b(m, f + 34), 3);
    // The pending byte is cleared by the launch. That is what keeps the later steps from launching
    // again, and slot 2 stays empty.
    EXPECT_EQ(b(m, projectile(0) + 25), 0);
    EXPECT_EQ(b(m, projectile(2) + 2), 0);  // launched once
  }
}

TEST(ProjectileChain, ArrivalHitsByKind) {
  struct Case {
    u8 kind;
    std::size_t hit_count;
    bool explosion;
  };
  const Case cases[] = {{9, 1, false}, {17, 1, false}, {21, 1, false}, {1, 1, true}, {3, 0, false}, {13, 0, false}};
  for (const Case& c : cases) {
    MemoriaJogo m = arena();
    // Source and target are the same cell, so the first advance is already the arrival. With the
    // projectile in slot 5 and its follow-up cancelled, anything in slot 0 is an explosion.
    ASSERT_TRUE(combat::set(m, 5, launch(c.kind, cell(3, 3), cell(3, 3), 1)));
    ASSERT_TRUE(m.set_u8(projectile(5) + 25, 0));  // no follow-up
    ASSERT_TRUE(combat::advance(m, projectile(5), record_hit));
    EXPECT_EQ(b(m, projectile(5) + 2), 0) << int{c.kind};
    EXPECT_EQ(hits().size(), c.hit_count) << int{c.kind};
    EXPECT_EQ(b(m, projectile(0) + 2) != 0, c.explosion) << int{c.kind};
    if (c.explosion) {
      // The explosion's kind varies between 6 and 8, so only the range is checked.
      EXPECT_GE(b(m, projectile(0)), 6);
      EXPECT_LE(b(m, projectile(0)), 8);
      EXPECT_EQ(w(m, projectile(0) + 20), cell(3, 3));
      EXPECT_EQ(w(m, projectile(0) + 16), 0);
    }
  }
}

TEST(AreaArrival, HitsTheExistingNeighboursAndLaysExplosionsOverTheBlock) {
  struct Case {
    u16 target;
    std::vector<u16> neighbours;
    std::vector<u16> explosions;
  };
  // Cell numbers are 256 * row + column, so (0, 5) is 1280. Column 0 has no cells to its left,
  // which leaves five neighbours instead of eight. Hits go to the same row first, then the row
  // above, then the row below.
  const Case cases[] = {
      {cell(0, 5), {1281, 1024, 1025, 1536, 1537}, {1024, 1025, 1279, 1280, 1534, 1535}},
      {cell(7, 0), {6, 8, 262, 263, 264}, {6, 7, 8, 263, 264, 265}},
      {cell(7, 7),
       {1798, 1800, 1542, 1543, 1544, 2054, 2055, 2056},
       {1542, 1543, 1544, 1798, 1799, 1800, 2054, 2055, 2056}},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = arena();
    // Slot 99 leaves the low slots free, so the explosions fill them from 0 in the order in which
    // they are laid.
    ASSERT_TRUE(combat::set(m, 99, launch(20, c.target, c.target, 1)));
    ASSERT_TRUE(combat::advance(m, projectile(99), record_hit));
    ASSERT_EQ(hits().size(), c.neighbours.size() + 1) << c.target;
    EXPECT_EQ(hits()[0], (Hit{c.target, 1, 40, true}));
    for (std::size_t i = 0; i < c.neighbours.size(); ++i) {
      EXPECT_EQ(hits()[i + 1], (Hit{c.neighbours[i], 1, 40, false})) << c.target << " " << i;
    }
    for (u32 s = 0; s < c.explosions.size(); ++s) {
      EXPECT_EQ(b(m, projectile(s) + 2), 1) << c.target;
      EXPECT_EQ(w(m, projectile(s) + 20), c.explosions[s]) << c.target << " " << s;
      EXPECT_EQ(w(m, projectile(s) + 22), c.target);
    }
    // The next slot must be empty, which proves that no explosion was laid beyond those listed.
    EXPECT_EQ(b(m, projectile(static_cast<u32>(c.explosions.size())) + 2), 0);
    EXPECT_EQ(b(m, projectile(99) + 2), 0);
  }
}

TEST(AreaArrival, AFullTableLaysNoExplosionButStillDrawsTheRandomNumbers) {
  MemoriaJogo m = arena();
  ASSERT_TRUE(combat::set(m, 0, launch(22, cell(7, 0), cell(7, 0))));
  fill_table(m);
  m.begin();
  // The arrival is called directly, without a flight. The only address it may write is the seed.
  ASSERT_TRUE(combat::area_arrival(m, projectile(0), record_hit));
  for (const auto& [address, size] : m.changes()) EXPECT_EQ(address, kSeed);
  m.commit();
  // A target on the top row has two rows of three explosions, so six numbers are drawn even though
  // none finds a slot. Skipping those draws would change the results of the random calls that
  // follow.
  EXPECT_EQ(*m.u32(kSeed), seed_after(1, 6));
}

// --- Animated kinds ------------------------------------------------------------------------------------

TEST(ProjectileAdvance, AnimatedKindsEndAtTheirLastFrame) {
  struct Case {
    u8 kind;
    u8 last;
  };
  // Three lengths occur: 8 for kinds 26 and 27, 16 for 14 and 16, and 32 for the others. One frame
  // before the last the slot must still be active.
  const Case cases[] = {{14, 16}, {16, 16}, {26, 8}, {27, 8}, {31, 32}, {32, 32}, {6, 32}, {19, 32}, {34, 32}};
  for (const Case& c : cases) {
    MemoriaJogo m = arena();
    const u32 r = projectile(0);
    // The record is written by hand rather than through set, because launching kind 26 would
    // already make a hit.
    ASSERT_TRUE(m.set_u8(r + ov_core::projectile::kKind.offset, c.kind));
    ASSERT_TRUE(m.set_u8(r + ov_core::projectile::kActive.offset, 1));
    ASSERT_TRUE(m.set_u8(r + ov_core::projectile::kFrame.offset, static_cast<u8>(c.last - 1)));
    ASSERT_TRUE(combat::advance(m, r));
    EXPECT_EQ(b(m, r + ov_core::projectile::kActive.offset), 1) << int{c.kind};
    ASSERT_TRUE(m.set_u8(r + ov_core::projectile::kFrame.offset, c.last));
    ASSERT_TRUE(combat::advance(m, r));
    EXPECT_EQ(b(m, r + ov_core::projectile::kActive.offset), 0) << int{c.kind};
  }
}

TEST(ProjectileAdvance, ScorchesOnlyBareGround) {
  for (const u8 terrain : {u8{0}, u8{4}}) {
    MemoriaJogo m = arena();
    const u32 r = projectile(0);
    ASSERT_TRUE(m.set_u8(r + ov_core::projectile::kKind.offset, 25));
    ASSERT_TRUE(m.set_u8(r + ov_core::projectile::kActive.offset, 1));
    ASSERT_TRUE(m.set_u8(r + ov_core::projectile::kFrame.offset, 32));
    ASSERT_TRUE(m.set_u8(r + ov_core::projectile::kMode.offset, 3));
    ASSERT_TRUE(m.set_u16(r + ov_core::projectile::kTarget.offset, cell(9, 9)));
    ASSERT_TRUE(m.set_u8(kTerrain + cell(9, 9), terrain));
    ASSERT_TRUE(m.set_u8(kObjects + cell(9, 9), 77));
    ASSERT_TRUE(combat::advance(m, r, record_hit));
    EXPECT_EQ(hits().size(), 1u);
    EXPECT_EQ(b(m, r + ov_core::projectile::kActive.offset), 0);
    if (terrain == 0) {
      // Bare ground, terrain 0, becomes one of the six values 56 to 61, picked by a single draw
      // from seed 1, and the object on the cell is removed. Terrain 4 keeps both, though the hit
      // is made either way.
      EXPECT_EQ(b(m, kTerrain + cell(9, 9)), 56 + seed_after(1, 1) % 6);
      EXPECT_EQ(b(m, kObjects + cell(9, 9)), 0);
    } else {
      EXPECT_EQ(b(m, kTerrain + cell(9, 9)), 4);
      EXPECT_EQ(b(m, kObjects + cell(9, 9)), 77);
    }
  }
}

TEST(ProjectileAdvance, BurstExplodesOnOrBesideItsTargetAndHitsThere) {
  MemoriaJogo m = arena();
  const u32 r = projectile(10);
  // Slot 10 leaves slot 0 free for the explosion read at the end.
  ASSERT_TRUE(combat::set(m, 10, launch(33, cell(5, 5), cell(5, 5))));
  ASSERT_TRUE(m.set_u8(r + ov_core::projectile::kFrame.offset, 20));
  ASSERT_TRUE(combat::advance(m, r, record_hit));
  EXPECT_EQ(b(m, r + ov_core::projectile::kActive.offset), 0);
  // The burst writes the cell it picked back into its own target field. The low byte is the column
  // and the high byte the row, and both may differ from 5 by at most one.
  const u16 v = w(m, r + ov_core::projectile::kTarget.offset);
  EXPECT_LE(static_cast<u32>(std::abs((v & 0xFF) - 5)), 1u);
  EXPECT_LE(static_cast<u32>(std::abs((v >> 8) - 5)), 1u);
  EXPECT_EQ(hits(), (std::vector<Hit>{{v, 1, 40, false}}));
  EXPECT_EQ(w(m, projectile(0) + 20), v);
  // The explosion starts at the picked cell but keeps the first target, (5, 5), as its own.
  EXPECT_EQ(w(m, projectile(0) + 22), cell(5, 5));
}

TEST(ProjectileAdvance, SpellProjectilesFollowTheirOwnLifecycle) {
  MemoriaJogo m = arena();
  ASSERT_TRUE(m.set_u8(projectile(0), 29));
  ASSERT_TRUE(m.set_u8(projectile(0) + 2, 1));
  // A fireball waits for its twelfth frame, then counts its ticks.
  EXPECT_TRUE(combat::advance(m, projectile(0)));
  EXPECT_EQ(b(m, projectile(0) + 3), 0);
  // From frame 12 on, the byte at +3 is set and the word at +52 counts down, here from 3 to 2. For
  // kinds that fly along a line the same word holds the steps left.
  ASSERT_TRUE(m.set_u8(projectile(0) + 24, 12));
  ASSERT_TRUE(m.set_u16(projectile(0) + 52, 3));
  EXPECT_TRUE(combat::advance(m, projectile(0)));
  EXPECT_EQ(b(m, projectile(0) + 3), 1);
  EXPECT_EQ(w(m, projectile(0) + 52), 2);
  ASSERT_TRUE(m.set_u8(projectile(0), 35));
  EXPECT_TRUE(combat::advance(m, projectile(0)));
}

// --- The frame's projectile passes ---------------------------------------------------------------------

TEST(ProjectileCalcul, ANewProjectileWaitsOnePassUnlessItsKindClearsTheFlag) {
  MemoriaJogo m = arena();
  const std::vector<u32> slow = {5, cell(0, 0), cell(9, 0), 1, 40, 3, 16, 16, 0};
  const std::vector<u32> fast = {17, cell(0, 1), cell(9, 1), 1, 40, 3, 16, 16, 0};
  ASSERT_EQ(ov_core::frame::call(m, "ProjectileInit", slow), 0u);
  ASSERT_EQ(ov_core::frame::call(m, "ProjectileInit", fast), 1u);
  ASSERT_TRUE(ov_core::frame::call(m, "ProjectileCalcul", {}));
  // One call makes 30 passes of one pixel each. Kind 5 is launched with its new flag set and loses
  // the first pass, so it moves 29; kind 17 is launched with the flag clear and moves all 30.
  EXPECT_EQ(position(m, 0).first, 16 + 29);
  EXPECT_EQ(position(m, 1).first, 16 + 30);
}

TEST(ProjectileCalcul, TablesCutInTwoOrOutsideATransactionFlyAsAWholeLoggedOne) {
  // The same flights, launches and arrivals over several frames: on a whole
  // table in a transaction (its records changed in place once it is logged),
  // outside one, and with a table cut across a record's fields (read field by
  // field, written through the undo log). The same table and seed at each
  // frame, and each transaction rolls back to where it began.
  struct Case {
    const char* what;
    bool transaction;
    bool cut;
  };
  const Case cases[] = {
      {"whole, in a transaction", true, false},
      {"whole, outside a transaction", false, false},
      {"cut, in a transaction", true, true},
      {"cut, outside a transaction", false, true},
  };
  const std::vector<std::vector<u32>> launches = {
      {5, cell(0, 0), cell(7, 2), 1, 40, 3, 16, 16, 0},
      {4, cell(2, 2), cell(9, 9), 1, 40, 3, 16, 16, 0},
      {17, cell(0, 5), cell(3, 1), 1, 40, 3, 16, 16, 1},
      {1, cell(6, 6), cell(1, 3), 1, 40, 3, 16, 16, 0},
      {20, cell(9, 0), cell(0, 4), 1, 40, 3, 16, 16, 0},
      {9, cell(3, 7), cell(3, 0), 1, 40, 3, 16, 16, 1},
      // Long flights whose follow-ups start between the passes of a frame.
      {2, cell(0, 9), cell(9, 3), 1, 40, 3, 16, 16, 1},
      {3, cell(9, 9), cell(0, 0), 1, 40, 3, 16, 16, 0},
  };
  // 48 frames of 30 passes are 1440 passes. The longest flight is 288 steps, which leaves ample
  // time for the follow-ups and explosions to end.
  constexpr std::size_t kFrames = 48;
  std::vector<ov_core::Bytes> reference;
  for (const Case& c : cases) {
    MemoriaJogo m = arena();
    for (const auto& l : launches) ASSERT_LT(*ov_core::frame::call(m, "ProjectileInit", l), 100u) << c.what;
    // The cut is made after the launches, so the cases start from the same table and differ only
    // in how it is stored.
    if (c.cut) ov_test::split_region(m, projectile(1) + 16);  // between slot 1's position and offsets
    // The images before and after each frame, copied into the same buffers every frame.
    MemoriaJogo before;
    MemoriaJogo after;
    for (std::size_t frame = 0; frame < kFrames; ++frame) {
      before = m;
      if (c.transaction) m.begin();
      ASSERT_TRUE(ov_core::frame::call(m, "ProjectileCalcul", {})) << c.what << frame;
      ov_core::Bytes table;
      for (u32 o = 0; o < 100 * 56; ++o) table.push_back(b(m, projectile(0) + o));
      // The seed is compared too, since it would show a different number of random draws even
      // where the records agree.
      for (u32 o = 0; o < 4; ++o) table.push_back(b(m, kSeed + o));
      // The first case fills the reference with one table per frame; from the second case on it is
      // full, and the tables are compared with it.
      if (reference.size() < kFrames) {
        reference.push_back(table);
      } else {
        EXPECT_EQ(table, reference[frame]) << c.what << frame;
      }
      if (c.transaction) {
        // The result is saved before the rollback, which must bring back the image from before the
        // frame. It is then put back and committed so that the next frame goes on from it.
        after = m;
        m.rollback();
        EXPECT_EQ(m, before) << c.what << frame;
        m = after;
        m.commit();
      }
    }
  }
  // The flights arrived and their explosions ended: the table is empty.
  for (u32 s = 0; s < 100; ++s) EXPECT_EQ(reference.back()[56 * s + 2], 0) << s;
}

}  // namespace

namespace {

// Legacy behaviour kept: each row of the explosions of an area shot starts
// 253 cells after the last cell of the row before, 254 on the map's top and
// bottom rows, whatever the number of cells a row has: on column 0 the second
// row begins at the far right of the row above, on the top row one cell right.
TEST(ProjectileArea, LegacyExplosionRowsAdvanceBy253Or254WhateverTheColumn) {
  struct Case {
    u16 target;
    std::vector<u16> sources;
  };
  // The advance is counted from the cell just past a row's end. For (0, 10) the first row ends at
  // 2305, so the next starts at 2306 + 253 = 2559, cell (255, 9). For (5, 0) it is 7 + 254 = 261,
  // cell (5, 1).
  const Case cases[] = {
      {cell(0, 10), {cell(0, 9), cell(1, 9), cell(255, 9), cell(0, 10), cell(254, 10), cell(255, 10)}},
      {cell(5, 0), {cell(4, 0), cell(5, 0), cell(6, 0), cell(5, 1), cell(6, 1), cell(7, 1)}},
      {cell(5, 10),
       {cell(4, 9), cell(5, 9), cell(6, 9), cell(4, 10), cell(5, 10), cell(6, 10), cell(4, 11), cell(5, 11),
        cell(6, 11)}},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = arena();
    // area_arrival is called straight after the launch, since it works from the target cell and
    // does not need the flight to be flown.
    ASSERT_TRUE(combat::set(m, 0, launch(20, cell(1, 1), c.target), record_hit));
    ASSERT_TRUE(combat::area_arrival(m, projectile(0), record_hit));
    std::vector<u16> sources;
    // Slot 0 holds the shot itself, so the explosions start at slot 1, and slot order is the order
    // in which they were laid.
    for (u32 s = 1; s < 100; ++s) {
      if (b(m, projectile(s) + 2) != 0) sources.push_back(w(m, projectile(s) + 20));
    }
    EXPECT_EQ(sources, c.sources) << c.target;
  }
}

}  // namespace

}  // namespace projectiles_test
