#include "services/core_routines.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/session_addresses.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"
#include "support/map_fixture.hpp"
#include "util/fatal.hpp"

namespace core_routines_test {

namespace {

using ov_core::EngineError;
using ov_core::i32;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace fc = ov_core::core_routines;
namespace fx = ov_test::map;

u32 call_ok(MemoriaJogo& m, std::string_view name, std::initializer_list<u32> args) {
  const std::vector<u32> words(args);
  auto r = fc::call(m, name, words);
  EXPECT_TRUE(r.has_value()) << name << ": " << (r ? std::string() : r.error().display());
  return r ? *r : 0xDEADBEEF;
}

EngineError call_error(MemoriaJogo& m, std::string_view name, std::initializer_list<u32> args) {
  const std::vector<u32> words(args);
  auto r = fc::call(m, name, words);
  EXPECT_FALSE(r.has_value()) << name;
  return r ? EngineError::empty_region() : r.error();
}

// --- Random sources -------------------------------------------------------------------

TEST(CoreRandom, ParkMillerVectors) {
  struct Case {
    u32 seed, drawn;
  };
  const Case cases[] = {{0, 2147483647u}, {2147483647u, 2147483647u}, {1, 16807}, {16807, 282475249}};
  for (const Case& c : cases) {
    MemoriaJogo m = fx::game_image();
    fx::put32(m, ov_core::memory_map::kRandomSeed, c.seed);
    EXPECT_EQ(call_ok(m, "Random", {}), c.drawn) << c.seed;
    EXPECT_EQ(fx::get32(m, ov_core::memory_map::kRandomSeed), c.drawn) << c.seed;
  }
}

TEST(CoreRandom, SixtyFiveThousandDrawsFromSeedTwo) {
  MemoriaJogo m = fx::game_image();
  fx::put32(m, ov_core::memory_map::kRandomSeed, 2);
  std::vector<u32> low;
  for (int i = 0; i < 65536; ++i) {
    auto r = fc::random(m);
    ASSERT_TRUE(r.has_value());
    low.push_back(*r & 3u);
  }
  EXPECT_EQ(std::vector<u32>(low.begin(), low.begin() + 8), (std::vector<u32>{2, 2, 3, 0, 1, 0, 0, 1}));
  EXPECT_EQ(fx::get32(m, ov_core::memory_map::kRandomSeed), 0x489AB58Bu);
}

TEST(CoreRandom, RuntimeGeneratorOnThreadData) {
  MemoriaJogo m = fx::game_image();
  const u32 seed = fx::kThreadData + 12;
  EXPECT_EQ(call_ok(m, "rand", {}), 0u);
  EXPECT_EQ(fx::get32(m, seed), 12345u);
  EXPECT_EQ(call_ok(m, "rand", {}), 21468u);
  EXPECT_EQ(fx::get32(m, seed), 3554416254u);
}

TEST(CoreRandom, RandAndLongRandShareOneSeed) {
  MemoriaJogo alternating = fx::game_image();
  MemoriaJogo single = fx::game_image();
  for (int i = 0; i < 6; ++i) {
    const u32 a = call_ok(alternating, i % 2 == 0 ? "rand" : "LongRand", {});
    const u32 b = call_ok(single, "rand", {});
    EXPECT_EQ(a, b) << i;
  }
}

TEST(CoreRandom, RandNeedsTheLegacyThreadGetter) {
  MemoriaJogo m = fx::game_image();
  fx::put32(m, ov_core::memory_map::kThreadGetter, 0x48E7C8);
  for (const char* name : {"rand", "LongRand"}) {
    const EngineError e = call_error(m, name, {});
    EXPECT_EQ(e, EngineError::unported_callee("rand thread-data getter", 0x48C513));
    EXPECT_EQ(e.display(), "rand thread-data getter at 0x48c513");
  }
}

TEST(CoreRandom, WrappedThreadDataPointerDrawsZeroAndWritesNothing) {
  MemoriaJogo m = fx::game_image();
  fx::put32(m, ov_core::memory_map::kThreadDataPointer, 0xFFFFFFF4u);
  const MemoriaJogo before = m;
  EXPECT_EQ(call_ok(m, "rand", {}), 0u);
  EXPECT_EQ(m, before);
}

TEST(CoreRandom, PermutationWalksTheTableAndWraps) {
  MemoriaJogo m = fx::game_image();
  fx::put8(m, ov_core::memory_map::kPermutation + 254, 17);
  fx::put8(m, ov_core::memory_map::kPermutation + 255, 99);
  fx::put8(m, ov_core::memory_map::kPermutation + 0, 5);
  fx::put8(m, ov_core::memory_map::kPermutationIndex, 254);
  std::vector<u32> drawn(3);
  for (u32& v : drawn) v = *fc::perm(m);
  EXPECT_EQ(drawn, (std::vector<u32>{17, 99, 5}));
  EXPECT_EQ(fx::get8(m, ov_core::memory_map::kPermutationIndex), 1);
}

// --- Bits, clipping and counters -----------------------------------------------------------

TEST(CoreBits, GetBitReadsOnlyTheLowByte) {
  struct Case {
    u32 value, bit, want;
  };
  const Case cases[] = {
      {0xFF, 8, 0},  {0xFFFFFFFF, 8, 0}, {0x80, 7, 1}, {0x100, 0, 0}, {0x101, 0, 1},
      {0x01, 32, 1}, {0x02, 33, 1},      {0x02, 1, 1}, {0xFD, 1, 0},
  };
  MemoriaJogo m = fx::game_image();
  for (const Case& c : cases) EXPECT_EQ(call_ok(m, "GetBit", {c.value, c.bit}), c.want) << c.value << "," << c.bit;
}

TEST(CoreBits, SetBitChangesOneBitOfAByte) {
  struct Case {
    u8 before;
    u32 bit, flag;
    u8 after;
  };
  const Case cases[] = {
      {0x00, 3, 1, 0x08},     {0xFF, 3, 0, 0xF7},    {0x00, 35, 1, 0x08},  // bit taken mod 32
      {0x00, 8, 1, 0x00},     {0xFF, 12, 0, 0xFF},                         // the mask is a byte
      {0x00, 3, 0x101, 0x08},                                              // only the low byte of the flag
      {0x5A, 3, 2, 0x5A},     {0x5A, 0, 0xFF, 0x5A},                       // other flags write nothing
  };
  const u32 at = 0x4A0000;
  for (const Case& c : cases) {
    MemoriaJogo m = fx::game_image();
    fx::put8(m, at, c.before);
    EXPECT_EQ(call_ok(m, "SetBit", {at, c.bit, c.flag}), at);
    EXPECT_EQ(fx::get8(m, at), c.after) << c.bit << "," << c.flag;
  }
}

TEST(CoreBits, SetBitWithAnOtherFlagDoesNotTouchMemory) {
  MemoriaJogo m = fx::game_image();
  EXPECT_EQ(call_ok(m, "SetBit", {0x10, 3, 2}), 0x10u);  // undeclared address, never reached
  EXPECT_EQ(call_error(m, "SetBit", {0x10, 3, 1}), EngineError::undeclared_access(0x10, 1));
}

TEST(CoreClipping, WritesLeftRightTopBottomInThisOrder) {
  MemoriaJogo m = fx::game_image();
  m.begin();
  EXPECT_EQ(call_ok(m, "SetClipping", {0x10001, 0x20002, 0x30003, 0x40004}), 0u);
  const std::vector<std::pair<u32, std::size_t>> want = {{0x49A020, 2}, {0x49A022, 2}, {0x49A01C, 2}, {0x49A01E, 2}};
  EXPECT_EQ(m.changes(), want);
  m.commit();
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kClipLeft), 1);
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kClipRight), 3);
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kClipTop), 2);
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kClipBottom), 4);
}

TEST(CoreCounters, GameNextFrameWraps) {
  MemoriaJogo m = fx::game_image();
  fx::put32(m, ov_core::memory_map::kGameTick, 0xFFFFFFFF);
  EXPECT_EQ(call_ok(m, "GameNextFrame", {}), 0u);
  EXPECT_EQ(fx::get32(m, ov_core::memory_map::kGameTick), 0u);
}

TEST(CoreCounters, MouseTestZoneSetsTheRange) {
  MemoriaJogo m = fx::game_image();
  EXPECT_EQ(call_ok(m, "MouseTestZone", {0x10003, 12}), 0u);
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kZoneFirst), 3);
  EXPECT_EQ(fx::get16(m, ov_core::memory_map::kZoneLast), 12);
}

// --- Queries -------------------------------------------------------------------------------------

TEST(CoreQueries, TypeEnginSeFatigue) {
  struct Case {
    u32 a0, want;
  };
  const Case cases[] = {{0, 1},  {10, 1},          {11, 0},    {24, 0},    {25, 1},
                        {26, 0}, {0x1234, 0x1200}, {0x119, 1}, {0x10A, 1}, {0xFFFFFF1A, 0xFFFFFF00}};
  MemoriaJogo m = fx::game_image();
  for (const Case& c : cases) EXPECT_EQ(call_ok(m, "TypeEnginSeFatigue", {c.a0}), c.want) << c.a0;
}

TEST(CoreQueries, MissionGetNumKeepsTheUpperHalfOfEax) {
  MemoriaJogo m = fx::game_image();
  fx::put8(m, ov_common::session_addresses::kStageNumber, 7);
  EXPECT_EQ(call_ok(m, "MissionGetNum", {255}), 7u);
  EXPECT_EQ(call_ok(m, "MissionGetNum", {65536}), 65543u);
}

TEST(CoreQueries, UnitQueries) {
  MemoriaJogo m = fx::game_image();
  const u32 u = fx::unit_record(3);
  fx::put8(m, u + ov_core::unit::kOwner.offset, 2);       // owner
  fx::put8(m, u + ov_core::unit::kType.offset, 9);        // type
  fx::put8(m, u + ov_core::unit::kState.offset, 1);       // state
  fx::put8(m, u + ov_core::unit::kEffects.offset, 0x0A);  // terror and armour
  const u32 high = fx::kUnits & 0xFFFFFF00u;
  EXPECT_EQ(call_ok(m, "ExisteEngin", {3}), 1u);
  EXPECT_EQ(call_ok(m, "ExisteEngin", {4}), 0u);
  EXPECT_EQ(call_ok(m, "ExisteEngin", {0x10003}), 1u);  // the index is taken modulo 65,536
  EXPECT_EQ(call_ok(m, "EnginGetType", {3}), high | 9u);
  EXPECT_EQ(call_ok(m, "EnginGetPlayer", {3}), high | 2u);
  EXPECT_EQ(call_ok(m, "EnginEstTerreur", {3}), 1u);
  EXPECT_EQ(call_ok(m, "EnginEstMiroir", {3}), 0u);
  EXPECT_EQ(call_ok(m, "EnginEstArmure", {3}), 1u);
}

TEST(CoreQueries, UnitAddressBeyondTheLastRecordOverflows) {
  MemoriaJogo m = fx::game_image();
  fx::put32(m, ov_core::memory_map::kUnitTablePtr, 0xFFFFFEEC - 276);
  EXPECT_EQ(*fc::unit(m, 1), 0xFFFFFEECu);
  EXPECT_EQ(fc::unit(m, 2).error(), EngineError::address_overflow());
  EXPECT_EQ(call_error(m, "EnginGetType", {2}), EngineError::address_overflow());
}

TEST(CoreQueries, MessageBoxExiste) {
  struct Case {
    u16 read, write;
    u32 a0, want;
  };
  const Case cases[] = {
      {5, 5, 0x12345678, 0x12340000},
      {5, 6, 0x12345678, 0x12340001},
      {0x0102, 0x0305, 0xFFFF, 0x0301},
      {0x0305, 0x0305, 0, 0x0300},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::game_image();
    fx::put16(m, ov_core::memory_map::kMessageRead, c.read);
    fx::put16(m, ov_core::memory_map::kMessageBoxWrite, c.write);
    EXPECT_EQ(call_ok(m, "MessageBoxExiste", {c.a0}), c.want);
  }
}

TEST(CoreQueries, ContactAndAllianceContact) {
  MemoriaJogo m = fx::game_image();
  fx::put8(m, ov_core::memory_map::kOwnContact + 1, 1);
  fx::put8(m, ov_core::memory_map::kContactPlayer + 1, 3);
  fx::put8(m, ov_core::memory_map::kOwnContact + 2, 0);
  fx::put8(m, ov_core::memory_map::kContactPlayer + 2, 3);
  EXPECT_EQ(call_ok(m, "ChercheContacteur", {0x101}), 1u);  // own contact
  EXPECT_EQ(call_ok(m, "ChercheContacteur", {2}), 3u);
  fx::put32(m, ov_core::memory_map::kAllianceContact + 16 * 1 + 4 * 3, 0x100);
  EXPECT_EQ(call_ok(m, "PlayerEstContacterPourAlliance", {0x301, 0x103}), 1u);
  EXPECT_EQ(call_ok(m, "PlayerEstContacterPourAlliance", {3, 1}), 0u);
}

// --- Dispatch ------------------------------------------------------------------------------------

TEST(CoreDispatch, AnswersItsThirtySixNamesExactly) {
  const char* names[] = {"rand",
                         "Random",
                         "GetBit",
                         "SetBit",
                         "LongRand",
                         "SetClipping",
                         "ExisteEngin",
                         "SetCollision",
                         "InitGameZone",
                         "MouseSetZone",
                         "EnginGetType",
                         "NextAnimVeget",
                         "GameNextFrame",
                         "MouseTestZone",
                         "MissionGetNum",
                         "EnginGetPlayer",
                         "EnginEstMiroir",
                         "EnginEstArmure",
                         "NextAnimTerrain",
                         "BatimentGetCase",
                         "EnginEstTerreur",
                         "CaseEstIlluminee",
                         "BatimentIllumine",
                         "BatimentDecouvre",
                         "MessageBoxExiste",
                         "CaseEstDecouverte",
                         "BatimentCollision",
                         "SetEnginCollision",
                         "ChercheContacteur",
                         "TerrainEstIllumine",
                         "TypeEnginSeFatigue",
                         "TerrainEstDecouvert",
                         "NextAnimVegetFullMap",
                         "BatimentEstDecouvert",
                         "BatimentContourEstIllumine",
                         "PlayerEstContacterPourAlliance"};
  for (const char* n : names) EXPECT_TRUE(fc::answers(n)) << n;
  // The hunger count is the units' own, reached after the core routines.
  for (const char* n : {"Rand", "random", "RandomX", "Randon", "GetBi", "SetBitt", "CalculFatigue"}) {
    EXPECT_FALSE(fc::answers(n)) << n;
  }
  EXPECT_FALSE(fc::answers(std::string_view("rand\0", 5)));
}

TEST(CoreDispatch, OtherNamesEndWhereTheChainEnds) {
  MemoriaJogo m = fx::game_image();
  const MemoriaJogo before = m;
  const EngineError end = EngineError::unported_callee("Core raid spawn provider", 0x457E6C);
  for (const char* n : {"InputGame", "DeplaceEnginX", "CalculGame", "iagMessTestSendMessageEngin", "random", ""}) {
    EXPECT_EQ(call_error(m, n, {1, 2, 3, 4, 5}), end) << n;
  }
  EXPECT_EQ(m, before);
}

TEST(CoreDispatch, AShortArgumentListIsAProgrammingError) {
  MemoriaJogo m = fx::game_image();
  const std::vector<u32> one = {1};
  EXPECT_THROW((void)fc::call(m, "GetBit", one), ov_core::Fatal);
  EXPECT_THROW((void)fc::call(m, "MouseSetZone", std::vector<u32>{1, 2, 3, 4}), ov_core::Fatal);
  EXPECT_TRUE(fc::call(m, "Random", std::vector<u32>{}).has_value());
}

TEST(CoreDispatch, StructureVisionPassesStructurePlayerAndFlag) {
  MemoriaJogo m = fx::game_image();
  fx::plant_structure_type(m, 4, 2, 1);
  fx::plant_structure(m, 7, 4, 0x0A0A);
  // Counts of 1 and 2: lighting and putting out only count, no fog edges change.
  fx::put8(m, fx::counter(1, 0x0A0A), 1);
  fx::put8(m, fx::counter(1, 0x0A0B), 2);
  EXPECT_EQ(call_ok(m, "BatimentIllumine", {7, 1, 1}), 1u);  // eax = the height
  EXPECT_EQ(fx::get8(m, fx::counter(1, 0x0A0A)), 2);
  EXPECT_EQ(fx::get8(m, fx::counter(1, 0x0A0B)), 3);
  EXPECT_EQ(call_ok(m, "BatimentIllumine", {7, 1, 0x100}), 1u);  // low byte 0 puts out
  EXPECT_EQ(fx::get8(m, fx::counter(1, 0x0A0A)), 1);
  EXPECT_EQ(fx::get8(m, fx::counter(0, 0x0A0A)), 0);  // player 0's maps untouched
  // Nobody's structures are not discovered.
  EXPECT_EQ(call_ok(m, "BatimentDecouvre", {7, 200}), 200u);
}

// --- Animation -------------------------------------------------------------------------------------

constexpr u32 kTick = ov_core::memory_map::kFrameCounter;

void set_view(MemoriaJogo& m, u32 width, u32 height) {
  fx::put16(m, ov_core::memory_map::kViewWidth, width);
  fx::put16(m, ov_core::memory_map::kViewHeight, height);
}

TEST(CoreAnimation, ViewWalkRunsPastTheRightEdgeIntoTheNextRow) {
  MemoriaJogo m = fx::game_image();
  set_view(m, 10, 1);
  fx::put8(m, kTick, 0);
  for (u32 x = 0; x < 256; ++x) fx::put8(m, fx::kClassMap + 0x0300 + x, 23);  // counts on even ticks
  for (u32 x = 0; x < 4; ++x) fx::put8(m, fx::kClassMap + 0x0400 + x, 23);
  EXPECT_EQ(*fc::animate_vegetation(m, 250, 3), 1u);
  for (u32 x = 240; x < 256; ++x) EXPECT_EQ(fx::get8(m, fx::kObjectMap + 0x0300 + x), x >= 250 ? 1 : 0) << x;
  for (u32 x = 0; x < 6; ++x) EXPECT_EQ(fx::get8(m, fx::kObjectMap + 0x0400 + x), x < 4 ? 1 : 0) << x;
}

TEST(CoreAnimation, ObjectRules) {
  struct Case {
    u8 cls, counter, tick, perm;
    u8 cls_after, counter_after;
    u8 perm_index_after;
  };
  const Case cases[] = {
      {1, 2, 4, 8, 1, 3, 1},                                // one tick in four, one draw in four
      {1, 2, 4, 9, 1, 2, 1},     {1, 3, 8, 0, 1, 0, 1},     // the counter cycles through 4
      {1, 2, 5, 0, 1, 2, 0},                                // no draw off the fourth tick
      {23, 15, 2, 0, 23, 0, 0},                             // sixteen frames on even ticks
      {23, 15, 3, 0, 23, 15, 0}, {27, 15, 2, 0, 0, 0, 0},   // reaches 16 and vanishes at once
      {27, 16, 3, 0, 0, 0, 0},                              // at 16 vanishes without counting
      {55, 3, 2, 0, 55, 4, 0},   {60, 63, 4, 0, 59, 0, 0},  // steps down one code
      {59, 63, 4, 0, 0, 0, 0},                              // 59 and 56 end the line
      {61, 63, 1, 0, 61, 63, 0},                            // odd tick: no count
      {63, 31, 1, 0, 0, 0, 0},                              // counts every tick, gone at 32
      {65, 5, 1, 0, 65, 6, 0},   {20, 5, 2, 0, 20, 5, 0},   // still classes
      {40, 5, 2, 0, 40, 5, 0},   {66, 5, 2, 0, 66, 5, 0},
  };
  const u32 cell = 0x1234;
  for (const Case& c : cases) {
    MemoriaJogo m = fx::game_image();
    fx::put8(m, fx::kClassMap + cell, c.cls);
    fx::put8(m, fx::kObjectMap + cell, c.counter);
    fx::put8(m, kTick, c.tick);
    fx::put8(m, ov_core::memory_map::kPermutation, c.perm);
    ASSERT_TRUE(fc::animate_object(m, cell).has_value());
    EXPECT_EQ(fx::get8(m, fx::kClassMap + cell), c.cls_after) << int{c.cls} << "/" << int{c.counter};
    EXPECT_EQ(fx::get8(m, fx::kObjectMap + cell), c.counter_after) << int{c.cls} << "/" << int{c.counter};
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kPermutationIndex), c.perm_index_after) << int{c.cls};
  }
}

TEST(CoreAnimation, TileRules) {
  struct Case {
    u16 tile;
    u8 tick, perm, counter;
    u16 tile_after;
    u8 perm_draws;
    bool rand_drawn;
  };
  const Case cases[] = {
      {93, 0, 64, 0, 149, 1, false}, {148, 1, 65, 0, 148, 1, false},  // still water may ripple
      {150, 2, 0, 0, 151, 0, false},                                  // ripple on even ticks
      {156, 2, 3, 0, 148, 1, false}, {156, 2, 4, 0, 93, 1, false},    // ripple ends
      {156, 3, 0, 0, 156, 0, true},                                   // odd tick: a runtime draw
      {597, 1, 0, 0, 593, 0, false}, {598, 1, 0, 0, 594, 0, false},  {593, 1, 0, 1, 597, 0, false},
      {594, 1, 0, 0, 594, 0, false}, {595, 1, 0, 0, 595, 0, true},
  };
  const u32 cell = 0x0102;
  for (const Case& c : cases) {
    MemoriaJogo m = fx::game_image();
    set_view(m, 1, 1);
    fx::put16(m, fx::kTileLayer + 2 * cell, c.tile);
    fx::put8(m, fx::kObjectMap + cell, c.counter);
    fx::put8(m, kTick, c.tick);
    fx::put8(m, ov_core::memory_map::kPermutation, c.perm);
    fx::put32(m, fx::kThreadData + 12, 1);
    EXPECT_EQ(*fc::animate_terrain(m, 2, 1), 1u);
    EXPECT_EQ(fx::get16(m, fx::kTileLayer + 2 * cell), c.tile_after) << c.tile;
    EXPECT_EQ(fx::get8(m, ov_core::memory_map::kPermutationIndex), c.perm_draws) << c.tile;
    EXPECT_EQ(fx::get32(m, fx::kThreadData + 12) != 1, c.rand_drawn) << c.tile;
  }
}

TEST(CoreAnimation, RareRuntimeDrawLightsAFireOnGrass) {
  // Seed 0 draws 0 first: 0 mod 1024 = 0 starts an object of class 27.
  MemoriaJogo m = fx::game_image();
  set_view(m, 2, 1);
  fx::put16(m, fx::kTileLayer + 2 * 0x0000, 109);
  fx::put16(m, fx::kTileLayer + 2 * 0x0001, 109);
  fx::put8(m, fx::kClassMap + 1, 3);  // the second cell already holds an object
  ASSERT_TRUE(fc::animate_terrain(m, 0, 0).has_value());
  EXPECT_EQ(fx::get8(m, fx::kClassMap + 0), 27);
  EXPECT_EQ(fx::get8(m, fx::kClassMap + 1), 3);
}

TEST(CoreAnimation, ViewWalkEqualsTheSameCellsWalkedOneByOne) {
  // A 3 x 2 view walked at once against the same cells walked as 1 x 1
  // views in the same order: the same image. Each case puts the tiles that
  // leave the plain draw (ripples, lit lava, a fire started by a rare draw)
  // at the start, in the middle or at the end of the walk.
  struct Case {
    const char* name;
    u16 tiles[6];  // row by row
    u8 tick;
    u32 seed;
  };
  const Case cases[] = {
      {"plain", {0, 1, 2, 109, 140, 300}, 1, 7},
      {"ripples_first_and_last", {93, 0, 0, 0, 0, 150}, 2, 7},
      {"lava_in_the_middle", {0, 0, 597, 593, 0, 0}, 1, 7},
      {"odd_tick_ripple", {0, 152, 0, 0, 0, 0}, 3, 7},
      {"rare_draw_on_the_first_cell", {109, 0, 109, 0, 0, 0}, 1, 0},  // seed 0 draws 0 first
  };
  const u32 x0 = 254, y0 = 7;  // the first row runs past the right edge
  for (const Case& c : cases) {
    MemoriaJogo whole = fx::game_image();
    fx::put8(whole, kTick, c.tick);
    fx::put32(whole, fx::kThreadData + 12, c.seed);
    for (u32 k = 0; k < 6; ++k) {
      const u32 cell = (x0 + k % 3 + 256u * (y0 + k / 3)) & 0xFFFFu;
      fx::put16(whole, fx::kTileLayer + 2 * cell, c.tiles[k]);
    }
    MemoriaJogo single = whole.clone();
    set_view(whole, 3, 2);
    ASSERT_EQ(*fc::animate_terrain(whole, x0, y0), 2u) << c.name;
    set_view(single, 1, 1);
    for (u32 k = 0; k < 6; ++k) {
      const u32 cell = x0 + k % 3 + 256u * (y0 + k / 3);
      ASSERT_EQ(*fc::animate_terrain(single, cell % 256u, cell / 256u), 1u) << c.name;
    }
    set_view(single, 3, 2);
    EXPECT_TRUE(whole == single) << c.name;
  }
}

TEST(CoreAnimation, SeedOverAPointerTheDrawsUseMovesItForTheNextCell) {
  // The thread data placed so that the runtime seed lies over the pointer
  // the next cell reads first: the first draw rewrites it, and the second
  // cell reads where the new value points, outside every region.
  struct Case {
    const char* name;
    u32 pointer;                // where the seed lies
    u32 (*failing)(u32 drawn);  // the address the second cell fails at
  };
  const Case cases[] = {
      {"thread_data", ov_core::memory_map::kThreadDataPointer, [](u32 drawn) { return drawn + 12; }},
      {"terrain_layer", ov_core::memory_map::kTerrainWords, [](u32 drawn) { return drawn + 2 * 0x0506; }},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::game_image();
    set_view(m, 2, 1);
    fx::put8(m, kTick, 1);
    fx::put32(m, ov_core::memory_map::kThreadDataPointer, c.pointer - 12);
    const u32 drawn = fx::get32(m, c.pointer) * 1103515245u + 12345u;
    ASSERT_FALSE(m.contains(c.failing(drawn), 2)) << c.name;
    auto r = fc::animate_terrain(m, 5, 5);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().kind(), EngineError::Kind::UndeclaredAccess) << c.name;
    EXPECT_EQ(r.error().address(), c.failing(drawn)) << c.name;
    EXPECT_EQ(fx::get32(m, c.pointer), drawn) << c.name;
  }
}

// --- Collision and visibility --------------------------------------------------------------------

TEST(CoreCollision, LargeUnitTakesATwoByTwoSquare) {
  MemoriaJogo m = fx::game_image();
  const u32 i = 5;
  fx::put8(m, fx::unit_record(i) + ov_core::unit::kType.offset, 3);
  fx::put8(m, ov_core::memory_map::kUnitFootprint + 3, 2);
  const u32 cells[] = {0x0101, 0x0100, 0x0000, 0x0001};
  for (u32 k = 0; k < 4; ++k) fx::put16(m, fx::kUnitMap + 2 * cells[k], 0x100 + k);
  EXPECT_EQ(*fc::set_unit_collision(m, i, 0x0101), (fx::kUnitMap & 0xFFFFFF00u) | 1u);
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(fx::get8(m, fx::kCollisionMap + cells[k]), 1) << k;
    EXPECT_EQ(fx::get16(m, fx::kUnitMap + 2 * cells[k]), 0x4000 + 8 * i + 4 + k) << k;
    EXPECT_EQ(fx::get16(m, fx::unit_record(i) + ov_core::unit::kSavedLabels.entry<0>().offset + 2 * k), 0x100 + k)
        << k;  // saved labels
  }
}

// Each cell of a large unit is looked up in the unit map at the address the
// image gives at that moment: here the unit's record lies over the map's
// address, and the label saved for the first cell moves the map.
TEST(CoreCollision, AWriteThatMovesTheUnitMapMovesTheLaterCells) {
  MemoriaJogo m = fx::game_image();
  const u32 record = ov_core::memory_map::kUnitMap - ov_core::unit::kSavedLabels.offset;  // record 0
  fx::put32(m, ov_core::memory_map::kUnitTablePtr, record);
  fx::put8(m, record + ov_core::unit::kType.offset, 3);
  fx::put8(m, ov_core::memory_map::kUnitFootprint + 3, 2);
  const u32 cells[] = {0x0101, 0x0100, 0x0000, 0x0001};
  for (u32 k = 0; k < 4; ++k) fx::put16(m, fx::kUnitMap + 2 * cells[k], 0x100 + k);
  // Where the map lies once the first cell's label 0x100 is saved over its
  // address's low half: the later cells are held there.
  const u32 moved = fx::kUnitMap + 0x100;
  for (u32 k = 1; k < 4; ++k) fx::put16(m, moved + 2 * cells[k], 0x4123);
  EXPECT_EQ(*fc::set_unit_collision(m, 0, 0x0101), (moved + 2 * cells[3]) & 0xFFFFFF00u);
  EXPECT_EQ(fx::get32(m, ov_core::memory_map::kUnitMap), moved);
  EXPECT_EQ(fx::get16(m, fx::kUnitMap + 2 * cells[0]), 0x4004);
  for (u32 k = 1; k < 4; ++k) {
    EXPECT_EQ(fx::get16(m, fx::kUnitMap + 2 * cells[k]), 0x100 + k) << k;
    EXPECT_EQ(fx::get16(m, moved + 2 * cells[k]), 0x4123) << k;
    EXPECT_EQ(fx::get8(m, fx::kCollisionMap + cells[k]), 1) << k;
  }
}

TEST(CoreCollision, FlyerMarksOnlyItsBit) {
  MemoriaJogo m = fx::game_image();
  fx::put8(m, fx::unit_record(2) + ov_core::unit::kType.offset, 17);
  EXPECT_EQ(call_ok(m, "SetEnginCollision", {2, 0x0505}), fx::kCollisionMap);
  EXPECT_EQ(fx::get8(m, fx::kCollisionMap + 0x0505), 2);
  EXPECT_EQ(fx::get8(m, fx::kCollisionMap + 0x0504), 0);
  EXPECT_EQ(fx::get16(m, fx::kUnitMap + 2 * 0x0505), 0);
}

TEST(CoreCollision, OccupiedCellKeepsItsOccupant) {
  MemoriaJogo m = fx::game_image();
  fx::put8(m, fx::unit_record(2) + ov_core::unit::kType.offset, 5);
  fx::put8(m, ov_core::memory_map::kUnitFootprint + 5, 1);
  fx::put16(m, fx::unit_record(2) + ov_core::unit::kSavedLabels.entry<0>().offset, 0x7777);
  fx::put16(m, fx::kUnitMap + 2 * 0x0505, 0x8021);
  EXPECT_EQ(*fc::set_unit_collision(m, 2, 0x0505), (fx::kUnitMap + 2 * 0x0505) & 0xFFFFFF00u);
  EXPECT_EQ(fx::get16(m, fx::kUnitMap + 2 * 0x0505), 0x8021);
  EXPECT_EQ(fx::get16(m, fx::unit_record(2) + ov_core::unit::kSavedLabels.entry<0>().offset), 0x7777);
  EXPECT_EQ(fx::get8(m, fx::kCollisionMap + 0x0505), 1);
}

TEST(CoreCollision, UnitTypeOutsideTheGameChangesNothing) {
  MemoriaJogo m = fx::game_image();
  fx::put8(m, fx::unit_record(300) + ov_core::unit::kType.offset, 26);
  const MemoriaJogo before = m;
  EXPECT_EQ(*fc::set_unit_collision(m, 300, 0x0505), 26u | ((276u * 300u) & 0x1FFFF00u));
  EXPECT_EQ(m, before);
}

TEST(CoreCollision, TheSameMarksWritesAndRefusalsWithTheMapWordsInOneRegionOrTwo) {
  // Each case on the image as built, where the unit table's, the collision
  // map's and the unit map's words lie in one region, and on a twin whose
  // region is cut between them: the same answer, the same bytes and the
  // same undo entries. A unit of one cell that holds its cell writes nothing.
  constexpr u32 kCell = 0x0505;
  const u32 label_at = fx::kUnitMap + 2 * kCell;
  const u32 mine = 0x4000 + 8 * 2;  // unit 2's code for its one cell
  struct Case {
    const char* what;
    u8 type;
    u8 bits;    // the collision byte of the cell
    u16 label;  // the unit map's entry of the cell
    u32 table;  // the unit table's address (0: the fixture's)
    u32 collision_map;
    bool writes;
  };
  const Case cases[] = {
      {"holds its cell", 5, 0x01, static_cast<u16>(mine), 0, 0, false},
      {"held by another", 5, 0x03, 0x8021, 0, 0, false},
      {"collision bit clear", 5, 0x02, static_cast<u16>(mine), 0, 0, true},
      {"cell free", 5, 0x01, 0x0123, 0, 0, true},
      {"large unit", 3, 0x01, static_cast<u16>(mine), 0, 0, true},
      {"flyer", 17, 0x00, 0x0000, 0, 0, true},
      {"type outside the game", 26, 0x00, 0x0000, 0, 0, false},
      {"table past the address space", 5, 0x01, static_cast<u16>(mine), 0xFFFFFF00u, 0, false},
      {"record undeclared", 5, 0x01, static_cast<u16>(mine), 0x7000000, 0, false},
      {"collision map undeclared", 5, 0x01, static_cast<u16>(mine), 0, 0x7100000, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo whole = fx::game_image();
    fx::put8(whole, fx::unit_record(2) + ov_core::unit::kType.offset, c.type);
    fx::put8(whole, ov_core::memory_map::kUnitFootprint + c.type % 26, 1);
    fx::put8(whole, fx::kCollisionMap + kCell, c.bits);
    fx::put16(whole, label_at, c.label);
    if (c.table != 0) fx::put32(whole, ov_core::memory_map::kUnitTablePtr, c.table);
    if (c.collision_map != 0) fx::put32(whole, ov_core::memory_map::kCollisionMap, c.collision_map);
    MemoriaJogo cut = whole;
    ov_test::split_region(cut, ov_core::memory_map::kUnitTablePtr);
    ASSERT_FALSE(cut.contains(ov_core::memory_map::kUnitMap,
                              ov_core::memory_map::kUnitTablePtr + 4 - ov_core::memory_map::kUnitMap))
        << c.what;
    whole.begin();
    cut.begin();
    const auto a = fc::set_unit_collision(whole, 2, kCell);
    const auto b = fc::set_unit_collision(cut, 2, kCell);
    ASSERT_EQ(a.has_value(), b.has_value()) << c.what;
    if (a) {
      EXPECT_EQ(*a, *b) << c.what;
    } else {
      EXPECT_EQ(a.error(), b.error()) << c.what;
    }
    EXPECT_EQ(whole.changes(), cut.changes()) << c.what;
    EXPECT_EQ(!whole.changes().empty(), c.writes) << c.what;
    whole.commit();
    cut.commit();
    ov_test::join_regions(cut, ov_core::memory_map::kUnitTablePtr);
    EXPECT_EQ(whole, cut) << c.what;
  }
}

TEST(CoreCollision, SetCollisionAndFootprintBytes) {
  MemoriaJogo m = fx::game_image();
  fx::put8(m, fx::kCollisionMap + 0x0203, 0x01);
  EXPECT_EQ(call_ok(m, "SetCollision", {0x10203, 0x102}), fx::kCollisionMap);
  EXPECT_EQ(fx::get8(m, fx::kCollisionMap + 0x0203), 0x03);
  fx::put8(m, 0x495C10 + 0x1204, 0x5A);  // type 1's footprint, byte 0x1204 (the low half of a1)
  EXPECT_EQ(call_ok(m, "BatimentCollision", {1, 0x1204}), 0x125Au);
  EXPECT_EQ(call_ok(m, "BatimentCollision", {22, 0x12345678}), 0x12345600u);
}

TEST(CoreCollision, BuildingCellIsTheFootprintCentre) {
  MemoriaJogo m = fx::game_image();
  fx::plant_structure_type(m, 2, 3, 2);
  for (u32 b = 0; b < 6; ++b) fx::put8(m, 0x495C30 + b, 1);
  fx::plant_structure(m, 10, 2, 0x0A0A);
  EXPECT_EQ(call_ok(m, "BatimentGetCase", {10}), 0x0A0Bu);
  fx::plant_structure(m, 240, 2, 0x0A0A);  // 276 × 240 reaches bit 16
  EXPECT_EQ(*fc::building_cell(m, 240), 0x0A0Bu + 0x10000u);
  fx::plant_structure(m, 11, 22, 0x0A0A);  // no footprint: the legacy centre of an empty box
  EXPECT_EQ(*fc::building_cell(m, 11), 0x0A0Au + 0x808000u);
}

TEST(CoreSight, CellTestsReadTheirMapAndMask) {
  MemoriaJogo m = fx::game_image(0);
  fx::put8(m, fx::discovery(2, 0x0305), 0x01);
  fx::put8(m, fx::light(2, 0x0305), 0x10);
  EXPECT_EQ(call_ok(m, "TerrainEstDecouvert", {0x10305, 2}), 0x0300u);
  EXPECT_EQ(call_ok(m, "CaseEstDecouverte", {0x10305, 2}), 0x0301u);
  EXPECT_EQ(call_ok(m, "CaseEstIlluminee", {0x0305, 0x102}), 0x0300u);
  EXPECT_EQ(call_ok(m, "TerrainEstIllumine", {0x0305, 1}), 0x0301u);
}

TEST(CoreSight, StructureDiscoveredAtTheMapEdge) {
  MemoriaJogo m = fx::game_image();
  fx::plant_structure_type(m, 5, 2, 2);
  fx::plant_structure(m, 1, 5, 0xFF10);  // row 255: only that row is tested
  EXPECT_EQ(call_ok(m, "BatimentEstDecouvert", {1, 0}), 0u);
  fx::put8(m, fx::discovery(0, 0x0011), 0);  // row 0 would be the wrapped second row
  EXPECT_EQ(call_ok(m, "BatimentEstDecouvert", {1, 0}), 0u);
  fx::put8(m, fx::discovery(0, 0xFF11), 0);
  EXPECT_EQ(call_ok(m, "BatimentEstDecouvert", {1, 0}), 0xFF01u);
}

TEST(CoreSight, StructureContourLitOnlyOnItsRing) {
  MemoriaJogo m = fx::game_image();
  fx::plant_structure_type(m, 5, 2, 2);
  fx::plant_structure(m, 1, 5, 0x0505);
  fx::put8(m, fx::light(0, 0x0505), 0);                             // inside the footprint: not part of the ring
  EXPECT_EQ(call_ok(m, "BatimentContourEstIllumine", {1, 0}), 0u);  // (H + 1) & 0x1FF00
  fx::put8(m, fx::light(0, 0x0607), 0);                             // right side of the ring, row 1
  EXPECT_EQ(call_ok(m, "BatimentContourEstIllumine", {1, 0}), 0x0601u);
}

// A structure wider than eight cells: whichever one cell of its ring (or of
// its footprint) is shown alone, the test answers that cell's row; edge bits
// without the hidden bit do not hide a cell.
TEST(CoreSight, WideStructureAnswersTheRowOfItsOneShownCell) {
  constexpr u32 kOrigin = 0x0A0A;
  constexpr i32 kWidth = 12;
  constexpr i32 kHeight = 3;
  MemoriaJogo m = fx::game_image();
  fx::plant_structure_type(m, 5, static_cast<u32>(kWidth), static_cast<u32>(kHeight));
  fx::plant_structure(m, 1, 5, kOrigin);
  for (const bool contour : {true, false}) {
    for (i32 r = -1; r <= kHeight; ++r) {
      for (i32 q = -1; q <= kWidth; ++q) {
        const auto cell = static_cast<u32>(static_cast<i32>(kOrigin) + 256 * r + q);
        const u32 at = contour ? fx::light(0, cell) : fx::discovery(0, cell);
        const u8 hidden = fx::get8(m, at);
        fx::put8(m, at, 0x0F);
        const bool inside = r >= 0 && r < kHeight && q >= 0 && q < kWidth;
        const bool tested = contour ? !inside : inside;
        const u32 expected = tested ? (cell & 0xFF00u) + 1u : 0u;  // (H + 1) & 0x1FF00 and H & 0xFF00 are 0
        const auto got = fc::building_visible(m, 1, 0, contour);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, expected) << "contour " << contour << " row " << r << " column " << q;
        fx::put8(m, at, hidden);
      }
    }
  }
}

// building_shown_in on the bytes of the sight box answers what
// building_visible answers, shown or not, for structures of several sizes
// at the corners and edges of the map, whichever one cell around them is
// shown (cells past an edge are taken modulo the map: they wrap to the other
// side, which neither test reads).
TEST(CoreSight, ShownFromTheSightBoxAnswersAsTheStructureTests) {
  struct Shape {
    u32 width;
    u32 height;
  };
  // Rows of 1 to 19 cells, footprints of one row and of several.
  constexpr Shape kShapes[] = {{1, 1}, {3, 2}, {12, 3}, {2, 0}, {5, 1}, {6, 4}, {7, 1}, {8, 2}, {17, 2}};
  constexpr u32 kOrigins[] = {0x0000, 0x00FF, 0xFF00, 0xFFFF, 0xFEFE, 0x7F80};
  MemoriaJogo m = fx::game_image();
  for (const Shape shape : kShapes) {
    fx::plant_structure_type(m, 5, shape.width, shape.height);
    for (const u32 origin : kOrigins) {
      fx::plant_structure(m, 1, 5, origin);
      const fc::BuildingFootprint f = *fc::building_footprint(m, 1);
      for (const bool contour : {true, false}) {
        const fc::BuildingSightBox box = fc::building_sight_box(f, contour);
        const auto at = [&](u32 cell) { return contour ? fx::light(0, cell) : fx::discovery(0, cell); };
        const auto agree = [&](const std::string& what) {
          const auto visible = fc::building_visible(m, 1, 0, contour);
          ASSERT_TRUE(visible.has_value()) << what;
          const bool shown =
              box.size != 0 && fc::building_shown_in(f, box, m.read(at(box.first), box.size)->data(), contour);
          EXPECT_EQ(shown, (*visible & 0xFFu) != 0) << what;
        };
        const std::string name = std::to_string(shape.width) + " x " + std::to_string(shape.height) + " at " +
                                 std::to_string(origin) + (contour ? " ring" : " footprint");
        agree(name + ", nothing shown");
        for (i32 r = -1; r <= static_cast<i32>(shape.height); ++r) {
          for (i32 q = -1; q <= static_cast<i32>(shape.width); ++q) {
            const u32 cell = static_cast<u32>(static_cast<i32>(origin) + 256 * r + q) & 0xFFFFu;
            const u8 hidden = fx::get8(m, at(cell));
            fx::put8(m, at(cell), 0x0F);
            agree(name + ", cell " + std::to_string(cell) + " shown");
            fx::put8(m, at(cell), hidden);
          }
        }
      }
    }
  }
}

// A sight map cut short inside the cells tested: the cells are read one by one
// in order, so a shown cell before the hole answers and the hole fails the
// test before any cell after it.
TEST(CoreSight, StructureTestsReadCellByCellAcrossAHoleInTheMap) {
  struct Case {
    const char* name;
    bool contour;
    u32 shown_cell;  // 0: none
    u32 result;      // when it answers
  };
  // The ring of a 2 x 2 structure at 0x0505 is tested row by row: 0x0404 to
  // 0x0407, 0x0504, 0x0507, 0x0604, 0x0607, 0x0704 to 0x0707; its footprint
  // 0x0505, 0x0506, 0x0605, 0x0606. The hole is at 0x0607, resp. 0x0606.
  const Case cases[] = {
      {"ring, nothing shown", true, 0, 0},
      {"ring, shown before the hole", true, 0x0604, 0x0601},
      {"ring, shown after the hole", true, 0x0705, 0},
      {"footprint, nothing shown", false, 0, 0},
      {"footprint, shown before the hole", false, 0x0605, 0x0601},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::game_image();
    fx::plant_structure_type(m, 5, 2, 2);
    fx::plant_structure(m, 1, 5, 0x0505);
    const u32 hole = c.contour ? fx::light(0, 0x0607) : fx::discovery(0, 0x0606);
    if (c.shown_cell != 0) fx::put8(m, c.contour ? fx::light(0, c.shown_cell) : fx::discovery(0, c.shown_cell), 0);
    fx::punch_hole(m, hole, 1);
    const auto r = fc::building_visible(m, 1, 0, c.contour);
    if (c.result != 0) {
      ASSERT_TRUE(r.has_value()) << c.name;
      EXPECT_EQ(*r, c.result) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error(), EngineError::undeclared_access(hole, 1)) << c.name;
    }
  }
}

TEST(CoreUnitQueries, AUnitLivesUnlessItsSlotIsEmptyOrItIsDying) {
  auto m = fx::game_image();
  struct Case {
    u32 index;
    u8 state;
    u32 eax;
  };
  for (const Case c : {Case{799, 4, 0}, Case{799, 0, 0}, Case{799, 7, 1}, Case{3, 2, 1}, Case{0xABCD0003, 1, 1}}) {
    fx::put8(m, fx::unit_record(c.index & 0xFFFF) + ov_core::unit::kState.offset, c.state);
    ov_core::state::Registers in;
    in.eax = c.index;
    in.edx = 9;
    in.ecx = 9;
    const auto r = fc::alive(m, in);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(r->eax, c.eax) << c.index;
    EXPECT_EQ(r->ecx, 9u);
  }
  ov_core::state::Registers past;
  past.eax = 800;
  EXPECT_EQ(fc::alive(m, past).error(), EngineError::unported_callee("EnginEstVivant unit", 0x443DAD));
}

}  // namespace

}  // namespace core_routines_test
