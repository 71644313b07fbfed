// Wind, crop fields and the idle step.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "economy/economy_routines.hpp"
#include "movement/unit_movement.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/economy_fixture.hpp"

namespace fields_and_weather_test {

namespace {

using namespace ov_test::economy;
using ov_core::EngineError;
namespace fe = ov_core::economy;

constexpr u32 kSeed = ov_core::memory_map::kRandomSeed;
constexpr u32 kFrame = ov_core::memory_map::kFrameCounter;

using Draw = std::function<bool(u32)>;

// The first seed whose next draws satisfy the tests in order.
u32 seed_where(const std::vector<Draw>& draws) {
  // Tries seeds 1, 2, 3 and so on until one passes. The first test sees next_random(s), not s
  // itself, because the code under test also advances the seed before using it. An empty list
  // accepts seed 1. There is no upper bound, so tests that contradict the generator would loop for
  // ever.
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

// Comparing the stored seed with this value shows how many numbers a routine drew, which also
// catches a draw made and then ignored.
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
  // Frame 0 counts as a multiple of 100, and frame 101 draws nothing. At 4 or -4 the wind stays
  // put when pushed outwards, yet the draw is still spent. A wind of 6 does rise to 7: the limit
  // does not pull back a value already beyond it.
  const Case cases[] = {
      {100, 0, true, 1, 1}, {100, 0, false, -1, 1}, {100, 4, true, 4, 1}, {100, -4, false, -4, 1},
      {0, 3, false, 2, 1},  {101, 2, true, 2, 0},   {100, 6, true, 7, 1},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    // Remainders 0 to 2 of a division by 5 raise the wind and 3 and 4 lower it, so it rises three
    // times in five.
    const u32 seed = seed_where({[rise = c.rise](u32 r) { return (r % 5 <= 2) == rise; }});
    put32(mem, kSeed, seed);
    // Set beforehand to show that each call clears the flag, even on a frame that leaves the wind
    // alone.
    put8(mem, ov_core::memory_map::kRainFlag, 1);
    put16(mem, ov_core::memory_map::kWind, static_cast<u16>(c.wind));
    put32(mem, kFrame, c.frame);
    ASSERT_TRUE(call(mem, "GetMeteo"));
    EXPECT_EQ(static_cast<i16>(get16(mem, ov_core::memory_map::kWind)), c.after) << c.frame << " " << c.wind;
    EXPECT_EQ(get8(mem, ov_core::memory_map::kRainFlag), 0u);
    EXPECT_EQ(get32(mem, kSeed), after_draws(seed, c.draws));
  }
}

// --- Crop-field sweep ----------------------------------------------------------------------

TEST(EconomySteps, SweepRequestEverySweepPeriod) {
  MemoriaJogo mem = image();
  // The sweep period of the fresh image is 0. Frame modulo period would divide by zero, which is
  // reported as an error instead.
  EXPECT_EQ(call(mem, "SetUpdateChamp").error(),
            EngineError::unported_callee("SetUpdateChamp division by zero", 0x475328));
  put16(mem, ov_core::memory_map::kSweepPeriod, 30);
  put32(mem, kFrame, 61);
  ASSERT_TRUE(call(mem, "SetUpdateChamp"));
  EXPECT_EQ(get8(mem, ov_core::memory_map::kSweepRequest), 0u);
  put32(mem, kFrame, 60);
  ASSERT_TRUE(call(mem, "SetUpdateChamp"));
  EXPECT_EQ(get8(mem, ov_core::memory_map::kSweepRequest), 1u);
}

TEST(EconomySteps, SweepRowsAndRequestFlag) {
  struct Case {
    u16 row;
    u8 flag;
    u16 row_after;
    u8 flag_after;
  };
  // Without a request, rows 0 and 1 wait, but a sweep already at row 7 carries on to 8. Row 255
  // ends the sweep: the row returns to 1, not 0, and the request is dropped, so the next sweep
  // needs a new one.
  const Case cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 1}, {1, 1, 2, 1}, {7, 0, 8, 0}, {255, 1, 1, 0}};
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    put16(mem, ov_core::memory_map::kSweepRow, c.row);
    put8(mem, ov_core::memory_map::kSweepRequest, c.flag);
    ASSERT_TRUE(call(mem, "UpdateChamp"));
    EXPECT_EQ(get16(mem, ov_core::memory_map::kSweepRow), c.row_after) << c.row << " " << int(c.flag);
    EXPECT_EQ(get8(mem, ov_core::memory_map::kSweepRequest), c.flag_after) << c.row << " " << int(c.flag);
  }
  MemoriaJogo mem = image();
  // Rows fit in a byte, 0 to 255; 256 would lie below the 256 x 256 grid and is refused.
  put16(mem, ov_core::memory_map::kSweepRow, 256);
  EXPECT_EQ(call(mem, "UpdateChamp").error(),
            EngineError::unported_callee("UpdateChamp row outside captured grid", 0x478806));
}

// A field at cell (10, 5) and one sowable neighbour.
constexpr u16 kField = 5 * 256 + 10;

// The terrain map holds 16-bit words, hence the doubled cell number. 160 lies inside the sowable
// range 157 to 220.
void sowable(MemoriaJogo& mem, u16 cell) { put16(mem, kTerrainMap + 2 * u32{cell}, 160); }

TEST(EconomySteps, CropFieldsGrowRipenAndSow) {
  struct Case {
    u8 code;
    std::vector<Draw> draws;
    u8 after;
    u8 sown;  // the object code of the sowable neighbour afterwards
  };
  // Two crops run side by side, 29 to 40 and 41 to 52, twelve stages each. An odd draw sows the
  // first stage of the second crop, 41, and an even one that of the first, 29, whichever crop does
  // the sowing. The draws are listed in the order they are made, so their number is also the
  // number expected to be spent.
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
    // The neighbour lies to the west, which the sweep has already passed in this row. What is sown
    // there is not stepped again in the same call and can be read as 41 or 29.
    sowable(mem, kField - 1);
    put16(mem, ov_core::memory_map::kSweepRow, 5);
    put8(mem, ov_core::memory_map::kSweepRequest, 1);
    ASSERT_TRUE(call(mem, "UpdateChamp"));
    EXPECT_EQ(get8(mem, kObjectMap + kField), c.after) << int(c.code);
    EXPECT_EQ(get8(mem, kObjectMap + kField - 1), c.sown) << int(c.code);
    EXPECT_EQ(get32(mem, kSeed), after_draws(seed, static_cast<u32>(c.draws.size()))) << int(c.code);
  }
}

TEST(EconomySteps, FieldSownEastwardIsSteppedInTheSameRow) {
  MemoriaJogo mem = image();
  // The first draw lets the ripe field act, the second picks crop 41, and the third makes the new
  // field grow when the sweep, moving east, reaches it.
  const u32 seed = seed_where({mod_is(10, 0), kOdd, mod_is(10, 0)});
  put32(mem, kSeed, seed);
  put8(mem, kObjectMap + kField, 40);
  sowable(mem, kField + 1);
  put16(mem, ov_core::memory_map::kSweepRow, 5);
  put8(mem, ov_core::memory_map::kSweepRequest, 1);
  ASSERT_TRUE(call(mem, "UpdateChamp"));
  EXPECT_EQ(get8(mem, kObjectMap + kField), 0u);
  EXPECT_EQ(get8(mem, kObjectMap + kField + 1), 42u);  // sown as 41, then grown
  EXPECT_EQ(get32(mem, kSeed), after_draws(seed, 3));
}

TEST(EconomySteps, SpreadTakesTheFirstFreeSowableNeighbour) {
  // The high byte of a cell is its row and the low byte its column, so c - 256 and c + 256 are the
  // cells north and south.
  constexpr u16 c = 0x3040;
  struct Case {
    u16 neighbour;
    u16 terrain;
    u8 object;
    u8 mask;
    bool sown;
  };
  // The terrains test both ends of the two sowable ranges, 132 to 134 and 157 to 220, and the
  // values just outside them. An object of any kind blocks the cell, and so does bit 0 of the
  // mask; bit 1 does not.
  const Case cases[] = {
      {c - 1, 132, 0, 0, true},  {c + 1, 134, 0, 0, true},  {c - 256, 157, 0, 0, true}, {c + 256, 220, 0, 0, true},
      {c - 1, 131, 0, 0, false}, {c - 1, 135, 0, 0, false}, {c - 1, 156, 0, 0, false},  {c - 1, 221, 0, 0, false},
      {c - 1, 160, 7, 0, false}, {c - 1, 160, 0, 1, false}, {c - 1, 160, 0, 2, true},
  };
  for (const Case& k : cases) {
    MemoriaJogo mem = image();
    // An odd draw, so a sown neighbour must hold 41.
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
  // West of cell 0 is cell 0xFFFF: the subtraction wraps in 16 bits to the last cell of the map
  // instead of failing.
  sowable(mem, 0xFFFF);
  ASSERT_TRUE(fe::spread(mem, 0));
  EXPECT_NE(get8(mem, kObjectMap + 0xFFFF), 0u);
}

// --- Idle units ------------------------------------------------------------------------------------

TEST(EconomySteps, IdleUnitChangesItsPoseNowAndThen) {
  struct Case {
    u8 type;
    bool pose;  // the draw that changes the pose
    u8 after;
    u32 draws;
  };
  // Types 5 and 25 change their pose when the draw divides by 200. Types 12, 16 and 26 leave
  // without drawing, so their seed must stay as it was even though it would have allowed the
  // change.
  const Case cases[] = {{5, true, 8, 1},     {5, false, 0x37, 1}, {12, true, 0x37, 0},
                        {16, true, 0x37, 0}, {26, true, 0x37, 0}, {25, true, 8, 1}};
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    const u32 seed = seed_where({c.pose ? mod_is(200, 0) : mod_not(200, 0)});
    put32(mem, kSeed, seed);
    set_unit(mem, 5, c.type);
    // 0x37 serves as a marker that no pose change writes, so an untouched direction can be told
    // from the new one, 8.
    put8(mem, unit_record(5) + ov_core::unit::kDirection.offset, 0x37);
    ASSERT_TRUE(call(mem, "EnginNextEtape:state7", {0x10005})) << int(c.type);  // unit index modulo 65,536
    // A change writes 8 to both the direction and the wanted direction; if only one were set, the
    // unit would still have a turn to make.
    EXPECT_EQ(get8(mem, unit_record(5) + ov_core::unit::kWantedDirection.offset), c.after == 0x37 ? 0 : c.after)
        << int(c.type);
    EXPECT_EQ(get8(mem, unit_record(5) + ov_core::unit::kDirection.offset), c.after) << int(c.type);
    EXPECT_EQ(get32(mem, kSeed), after_draws(seed, c.draws)) << int(c.type);
  }
  MemoriaJogo mem = image();
  // The index is cut to 16 bits first, as 0x10005 shows by reaching unit 5, and then checked; 800
  // is still out of range.
  EXPECT_EQ(call(mem, "EnginNextEtape:state7", {800}).error(),
            EngineError::unported_callee("EnginNextEtape:state7 unit index", 0x456966));
}

TEST(EconomySteps, IdleBalloonFlies) {
  namespace field = ov_core::unit;
  // Climbing at altitude 49: one draw in five lifts it to 50, where the climb ends.
  MemoriaJogo mem = image();
  const u32 seed = seed_where({mod_is(5, 0)});
  put32(mem, kSeed, seed);
  set_unit(mem, 5, 17);
  put8(mem, unit_record(5) + field::kClimbing.offset, 1);
  put8(mem, unit_record(5) + field::kAltitude.offset, 49);
  put8(mem, unit_record(5) + field::kFrame.offset, 3);
  ASSERT_TRUE(call(mem, "EnginNextEtape:state7", {5}));
  EXPECT_EQ(get8(mem, unit_record(5) + field::kAltitude.offset), 50u);
  EXPECT_EQ(get8(mem, unit_record(5) + field::kFrame.offset), 4u);
  EXPECT_EQ(get8(mem, unit_record(5) + field::kClimbing.offset), 0u);
  // The climb spends a single draw. Altitude, frame and the end of the climb at 50 all follow
  // within the same call.
  EXPECT_EQ(get32(mem, kSeed), after_draws(seed, 1));

  // At rest low over discovered ground it starts climbing and wants its
  // sound, which reaches the sound library: this image has none.
  MemoriaJogo low = image();
  // Keeps the first draw off a multiple of 40 and the next two off multiples of 10, so that none
  // of those chances comes up on the way to the climb.
  const u32 calm = seed_where({mod_not(40, 0), mod_not(10, 0), mod_not(10, 0)});
  put32(low, kSeed, calm);
  set_unit(low, 5, 17);
  put8(low, unit_record(5) + field::kAltitude.offset, 30);
  put8(low, unit_record(5) + field::kTurretTurnCounter.offset, 1);  // shrinks to 0
  put32(low, unit_record(5) + field::kSound.offset, 0xFFFFFFFF);
  put32(low, ov_core::memory_map::kDiscoveryMaps, kMaskMap);  // player 0's discovery map: all discovered
  EXPECT_EQ(call(low, "EnginNextEtape:state7", {5}).error(), EngineError::undeclared_access(0x521358, 3804));
  // The climb flag is written before the sound is asked for, and the error does not undo it: a
  // failed call can leave the record partly changed.
  EXPECT_EQ(get8(low, unit_record(5) + field::kClimbing.offset), 1u);
}

}  // namespace

}  // namespace fields_and_weather_test
