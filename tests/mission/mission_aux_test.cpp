/*
 * Builds the auxiliary blocks of a stage as bytes, loads them into a game memory image and checks
 * the tables at their mapped addresses. Blocks describes a valid stage, stage() turns it into
 * bytes in the order the loader reads them, and load() runs a new reader over the result. Loading
 * includes the monster set-up, whose values remain wherever the stage gives no entry points of its
 * own. Other tests call that set-up and its group-item parser directly. Refusals are compared by
 * text and address.
 */
#include "mission/mission_aux.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "support/map_fixture.hpp"
#include "testkit/monstre_ini.hpp"

namespace mission_aux_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::i32;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::mission_ini::MissionIni;
using ov_core::mission_load::Reader;
using namespace ov_test::map;
namespace aux = ov_core::mission_aux;
namespace le = ov_core::le;

// The auxiliary blocks of a stage, as the stage file lays them out.
struct Blocks {
  std::vector<std::pair<u16, u16>> mines = {{0x0203, 40}, {0x0405, 50}};
  // When empty, stage() writes the number of mines present; a set value lets the count differ from
  // the entries that follow. ghost_count works the same way.
  std::optional<u16> mine_count;
  u16 attack_count = 1, attack_size = 8;
  std::vector<std::pair<u16, u32>> ghosts = {{0x0A0B, 0x11}, {0x0C0D, 0x22}};
  std::optional<u16> ghost_count;
  u16 influence_count = 2, influence_size = 10;
  u16 end_count = 1, end_size = 10;
  u16 entry_count = 0, entry_size = 12;
  std::vector<Bytes> entries;  // each entry_size bytes
};

// Lays out 12 bytes: cell at 0, group mask at 2, period at 4, last group at 6 and the counter from
// 8.
Bytes entry(u16 cell, u16 mask, u16 period, u8 group) {
  Bytes e(12, 0);
  le::put_u16(e.data(), cell);
  le::put_u16(e.data() + 2, mask);
  le::put_u16(e.data() + 4, period);
  e[6] = group;
  e[8] = 0x99;  // the counter is cleared at load
  return e;
}

// The blocks carry no tags, so their order and lengths must match what the loader reads: one byte
// too many would shift all that follows. Count and size words are written even for a block without
// entries.
Bytes stage(const Blocks& b) {
  Bytes out;
  le::append_u16(out, b.mine_count.value_or(static_cast<u16>(b.mines.size())));
  for (const auto& [cell, capacity] : b.mines) {
    le::append_u16(out, cell);
    le::append_u16(out, capacity);
  }
  le::append_u16(out, b.attack_count);
  le::append_u16(out, b.attack_size);
  // Writes 8 bytes per record whatever attack_size says, so another size is of use only where the
  // header is refused.
  for (u32 i = 0; i < b.attack_count * 8u; ++i) out.push_back(static_cast<u8>(0xA0 + i % 8));
  le::append_u16(out, b.ghost_count.value_or(static_cast<u16>(b.ghosts.size())));
  for (const auto& [cell, mask] : b.ghosts) {
    le::append_u16(out, cell);
    le::append_u32(out, mask);
  }
  le::append_u16(out, b.influence_count);
  le::append_u16(out, b.influence_size);
  // Byte i holds i modulo 256, so a copied byte tells its place: byte 19 is 19, and byte 3999 is
  // 3999 - 15 * 256 = 159.
  for (u32 i = 0; i < u32{b.influence_count} * b.influence_size; ++i) out.push_back(static_cast<u8>(i));
  le::append_u16(out, b.end_count);
  le::append_u16(out, b.end_size);
  for (u32 i = 0; i < u32{b.end_count} * b.end_size; ++i) out.push_back(0x30);
  out.insert(out.end(), 16, 0xEE);
  // A record takes 3 bytes here but 2 in the loaded table, where word 399 is found at offset 2 *
  // 399; the 0xEE byte is not kept.
  for (u32 i = 0; i < 400; ++i) {
    le::append_u16(out, static_cast<u16>(i));
    out.push_back(0xEE);
  }
  le::append_u16(out, b.entry_count);
  le::append_u16(out, b.entry_size);
  for (const Bytes& e : b.entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

// The fixed seed makes the random draws repeatable. Kinds 0 to 7 become unit types 20, 21, 22, 23,
// 24, 20, 21 and 22, so kinds 2 and 7 share a type and their counts add up.
MemoriaJogo image() {
  MemoriaJogo m = game_image();
  put32(m, ov_core::memory_map::kRandomSeed, 2);  // random seed
  for (u32 k = 0; k < 8; ++k) put8(m, ov_core::memory_map::kMonsterKinds + k, 20 + k % 5);
  return m;
}

ov_core::Status load(MemoriaJogo& m, const Bytes& bytes, const MissionIni& ini = {}) {
  Reader reader(bytes);
  return aux::load(m, reader, ini);
}

TEST(AuxiliaryBlocks, FillEveryTableAndEndAfterTheEntryPoints) {
  MemoriaJogo m = image();
  Blocks b;
  b.entry_count = 1;
  b.entries = {entry(0x1234, 0x0004, 10, 0)};
  const Bytes bytes = stage(b);
  // A copy taken before the load is advanced by 100 draws, one for the current group of each of
  // the 100 entry points. Equal seeds afterwards show that loading drew the same number.
  MemoriaJogo expected_seed = m;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(ov_core::core_routines::random(expected_seed));
  // A stale cell in mine 7, which the stage does not list, proves that the loader clears it.
  put16(m, ov_core::memory_map::kMines + 4 * 7, 0x5555);
  Reader reader(bytes);
  ASSERT_TRUE(aux::load(m, reader, {}));
  // Ending exactly at the last byte shows that each block, filler included, was consumed at its
  // full length.
  EXPECT_EQ(reader.cursor(), bytes.size());
  EXPECT_EQ(get32(m, ov_core::memory_map::kRandomSeed),
            get32(expected_seed, ov_core::memory_map::kRandomSeed));  // 100 draws
  // Mines: two copied, the cell word of the others cleared.
  EXPECT_EQ(get16(m, ov_core::memory_map::kMines + 4), 0x0405);
  EXPECT_EQ(get16(m, ov_core::memory_map::kMines + 6), 50);
  EXPECT_EQ(get16(m, ov_core::memory_map::kMines + 4 * 7), 0);
  // Attack records: defaults, the first one's bytes 0 to 7 from the stage.
  EXPECT_EQ(get8(m, ov_core::memory_map::kAttacks), 0xA0);
  EXPECT_EQ(get8(m, ov_core::memory_map::kAttacks + 7), 0xA7);
  EXPECT_EQ(get8(m, ov_core::memory_map::kAttacks + 8), 0);
  EXPECT_EQ(get8(m, ov_core::memory_map::kAttacks + 10), 200);
  EXPECT_EQ(get32(m, ov_core::memory_map::kAttacks + 11), 0xFFFFFFFFu);
  EXPECT_EQ(get16(m, ov_core::memory_map::kAttacks + 15), 0xFFFF);
  EXPECT_EQ(get8(m, ov_core::memory_map::kAttacks + 17), 0xFF);
  // Ghosts.
  EXPECT_EQ(get16(m, ov_core::memory_map::kGhostCount), 2);
  EXPECT_EQ(get16(m, ov_core::memory_map::kGhostCells + 2), 0x0C0D);
  EXPECT_EQ(get32(m, ov_core::memory_map::kGhostMasks + 4), 0x22u);
  EXPECT_EQ(get8(m, ov_core::memory_map::kGhostOwners + 1), 255);
  EXPECT_EQ(get8(m, ov_core::memory_map::kGhostOwners + 2), 0);
  // Influence: two entries copied, the first 8 bytes of the others 0xFF.
  EXPECT_EQ(get8(m, ov_core::memory_map::kInfluence + 19), 19);
  EXPECT_EQ(get8(m, ov_core::memory_map::kInfluence + 20), 0xFF);
  // The two stage entries take bytes 0 to 19, so the third record starts at 20; its 0xFF bytes run
  // to 27, and 28 is the first byte after them.
  EXPECT_EQ(get8(m, ov_core::memory_map::kInfluence + 28), 0);
  // End-of-mission conditions.
  EXPECT_EQ(get8(m, ov_core::memory_map::kMissionEnds), 0x30);
  EXPECT_EQ(get8(m, ov_core::memory_map::kMissionEndFlags), 0);
  EXPECT_EQ(get8(m, ov_core::memory_map::kMissionEnds + 10), 255);
  // The 400-entry table.
  EXPECT_EQ(get16(m, ov_core::memory_map::kTable400 + 2 * 399), 399);
  // The entry point: period in frames, counter 0, current group 2.
  EXPECT_EQ(get16(m, ov_core::memory_map::kSpotCount), 1);
  EXPECT_EQ(get16(m, ov_core::memory_map::kSpots), 0x1234);
  // The stage's period of 10 is multiplied by 30.
  EXPECT_EQ(get16(m, ov_core::memory_map::kSpots + 4), 300);
  EXPECT_EQ(get32(m, ov_core::memory_map::kSpots + 8), 0u);
  // Mask 0x0004 has only bit 2 set, so the search that starts from group 0 can end only at group
  // 2.
  EXPECT_EQ(get8(m, ov_core::memory_map::kSpots + 6), 2);
  // The unused entry points keep the monster set-up's values.
  EXPECT_EQ(get32(m, ov_core::memory_map::kSpots + 12), 0xFFFFFFFFu);
}

TEST(AuxiliaryBlocks, RefuseCountsAndSizesOutsideTheirTables) {
  struct Case {
    const char* what;
    Blocks blocks;
    const char* error;
    u32 address;
  };
  // Applies one change to a valid Blocks, so the refusal can come only from that change.
  auto with = [](auto change) {
    Blocks b;
    change(b);
    return b;
  };
  // A wrong size is refused even with a count of 0, as for attack size 7 and end size 9. For
  // influence the total matters: 400 * 11 = 4400 bytes is too much, while 1 * 4000 fits. Slot 99
  // of the entry points starts at 99 * 12 = 1188, and 13 bytes from there end at 1201, one past
  // the 1200 bytes of 100 slots.
  const Case cases[] = {
      {"21 mines", with([](Blocks& b) {
         b.mines.assign(21, {1, 1});
       }),
       "LoadMine count", 0x47534A},
      {"attack size 7 with count 0", with([](Blocks& b) { b.attack_count = 0, b.attack_size = 7; }),
       "IALoadAttaqueIni header", 0x47C24D},
      {"101 attacks", with([](Blocks& b) { b.attack_count = 101; }), "IALoadAttaqueIni header", 0x47C24D},
      {"751 ghosts", with([](Blocks& b) {
         b.ghosts.assign(751, {1, 1});
       }),
       "LoadBatimentGhost count", 0x47BCE1},
      {"400 influence entries of 11 bytes", with([](Blocks& b) { b.influence_count = 400, b.influence_size = 11; }),
       "LoadCadreInfluence bound", 0x47C0B1},
      {"11 end conditions", with([](Blocks& b) { b.end_count = 11; }), "LoadFinMission header", 0x458B05},
      {"end size 9", with([](Blocks& b) { b.end_count = 0, b.end_size = 9; }), "LoadFinMission header", 0x458B05},
      {"101 entry points", with([](Blocks& b) { b.entry_count = 101, b.entries.assign(101, entry(1, 1, 1, 0)); }),
       "LoadEntrerMonstre bound", 0x47AC9B},
      {"entry of 13 bytes at the last slot",
       with([](Blocks& b) { b.entry_count = 100, b.entry_size = 13, b.entries.assign(100, Bytes(13, 1)); }),
       "LoadEntrerMonstre bound", 0x47AC9B},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    EXPECT_EQ(load(m, stage(c.blocks)).error(), EngineError::unported_callee(c.error, c.address)) << c.what;
  }
}

TEST(AuxiliaryBlocks, EdgeCountsThatFit) {
  {
    // 20 mines: all copied, none cleared.
    MemoriaJogo m = image();
    Blocks b;
    b.mines.assign(20, {7, 8});
    ASSERT_TRUE(load(m, stage(b)));
    EXPECT_EQ(get16(m, ov_core::memory_map::kMines + 4 * 19), 7);
  }
  {
    // The ghost count is copied before it is refused.
    MemoriaJogo m = image();
    Blocks b;
    b.ghost_count = 751;
    b.ghosts.clear();
    // A failed load is not undone: the image keeps what was written before the refusal, here the
    // count of 751.
    ASSERT_FALSE(load(m, stage(b)));
    EXPECT_EQ(get16(m, ov_core::memory_map::kGhostCount), 751);
  }
  {
    // Influence entries longer than a record reach up to the table's end.
    MemoriaJogo m = image();
    Blocks b;
    b.influence_count = 1;
    b.influence_size = 4000;
    ASSERT_TRUE(load(m, stage(b)));
    EXPECT_EQ(get8(m, ov_core::memory_map::kInfluence + 3999), static_cast<u8>(3999));
  }
}

TEST(AuxiliaryBlocks, TruncatedStageFails) {
  const Bytes whole = stage(Blocks{});
  // The cuts fall in different places: before the mine count, 3 bytes into the first mine, inside
  // the entry size word, and inside the entry count word. The last two show that these words are
  // required even when there are no entry points.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{5}, whole.size() - 1, whole.size() - 3}) {
    MemoriaJogo m = image();
    const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(load(m, part).error(), EngineError::unported_callee("MissionLoad truncated ETA", 0x458461)) << cut;
  }
}

TEST(MonsterEntryPoints, CurrentGroupIsTheNextOneTheMaskLetsIn) {
  struct Case {
    u16 mask;
    u8 last;
    u8 expected;
  };
  // The search starts after the last group and wraps past 15. Mask 0x0009 admits groups 0 and 3,
  // so 0 leads to 3 and 3 leads back to 0. A single allowed group is found again after a full
  // circle, as with 0x8000 and 15. A mask of 0 gives 255, and a last group above 15, such as 40,
  // still yields a valid group.
  const Case cases[] = {{0, 3, 255},    {0x0001, 15, 0}, {0x8000, 15, 15},
                        {0x0009, 0, 3}, {0x0009, 3, 0},  {0x0400, 40, 10}};
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    Blocks b;
    b.entry_count = 1;
    b.entries = {entry(5, c.mask, 0x1000, c.last)};
    ASSERT_TRUE(load(m, stage(b)));
    EXPECT_EQ(get8(m, ov_core::memory_map::kSpots + 6), c.expected) << c.mask << " " << int{c.last};
    // 0x1000 * 30 = 0x1E000, of which 0xE000 remains.
    EXPECT_EQ(get16(m, ov_core::memory_map::kSpots + 4), static_cast<u16>(0x1000 * 30));  // kept to 16 bits
  }
}

TEST(MonsterEntryPoints, UnusedEntriesAtTheEndAreCompacted) {
  struct Case {
    std::vector<u16> cells;
    u16 count;
    std::vector<u16> after;
  };
  // A cell of 0xFFFF marks an unused entry. Later entries move down over it and the count drops,
  // but the slots they leave are not cleared: {5, 0xFFFF, 7} becomes {5, 7, 7} with a count of 2.
  // Slots from the count onward therefore hold leftovers and must not be read as entries.
  const Case cases[] = {
      {{5, 6, 0xFFFF}, 2, {5, 6, 0xFFFF}},
      {{5, 0xFFFF, 7}, 2, {5, 7, 7}},
      {{0xFFFF, 0xFFFF, 9}, 1, {9, 9, 9}},
      {{0xFFFF, 0xFFFF}, 0, {0xFFFF, 0xFFFF}},
      {{4, 5}, 2, {4, 5}},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = image();
    Blocks b;
    b.entry_count = static_cast<u16>(c.cells.size());
    for (const u16 cell : c.cells) b.entries.push_back(entry(cell, 1, 1, 0));
    ASSERT_TRUE(load(m, stage(b)));
    EXPECT_EQ(get16(m, ov_core::memory_map::kSpotCount), c.count);
    for (u32 i = 0; i < c.after.size(); ++i) EXPECT_EQ(get16(m, ov_core::memory_map::kSpots + 12 * i), c.after[i]) << i;
  }
}

TEST(MonsterEntryPoints, ShortEntriesKeepTheSetUpValuesOfTheirTail) {
  MemoriaJogo m = image();
  Blocks b;
  b.entry_count = 1;
  b.entry_size = 2;
  // Only the cell word is supplied, low byte first, so the load must not write the set-up's mask
  // at offset 2.
  b.entries = {Bytes{0x34, 0x12}};
  ASSERT_TRUE(load(m, stage(b)));
  EXPECT_EQ(get16(m, ov_core::memory_map::kSpots), 0x1234);
  EXPECT_EQ(get16(m, ov_core::memory_map::kSpots + 2), 0xFFFF);  // mask from the set-up: every group
  EXPECT_EQ(get16(m, ov_core::memory_map::kSpots + 4), 0);
}

TEST(GroupItem, ReadsAnOptionallySignedDecimalAfterBlanks) {
  struct Case {
    const char* item;
    std::optional<i32> value;
  };
  // The blanks skipped at the front include the no-break space C2 A0 and the ideographic space E3
  // 80 80. Those literals are split because a hex escape would otherwise take the digit after it
  // as its own. Text after the digits is ignored, but a blank between sign and digits is refused.
  // A value outside 32 bits gives no result instead of wrapping.
  const Case cases[] = {{" 2", 2},
                        {"x", std::nullopt},
                        {" +5", 5},
                        {"7 ", 7},
                        {"-1", -1},
                        {"3abc", 3},
                        {"+", std::nullopt},
                        {"", std::nullopt},
                        {"\xC2\xA0"
                         "4",
                         4},
                        {"\xE3\x80\x80"
                         "6",
                         6},
                        {"2147483647", 2147483647},
                        {"-2147483648", -2147483647 - 1},
                        {"2147483648", std::nullopt},
                        {"99999999999", std::nullopt},
                        {"- 5", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(aux::group_item(c.item), c.value) << c.item;
}

TEST(MonsterInit, SettingsAndRaidGroupsFromMonstreIni) {
  ov_test::MonsterSettings s;
  // Any non-zero setting is stored as 1, so 5 must not show up in the image.
  s.human_only = 5;
  s.cave_chance_human = 9;
  // An explicit 0 must be kept and not replaced by the default of 2.
  s.ambush_chance = 0;
  // The item x is skipped because it is not a number, which leaves kinds 2, 5 and 7. Each group
  // has 26 counters, one for each unit type, and a separate total, here 3.
  s.raw_groups[3] = " 2,x, +5,7 ";
  s.groups[15] = {0, 0};
  MemoriaJogo m = image();
  put8(m, ov_core::memory_map::kRaids + 26 * 4 + 1, 9);  // stale group contents are cleared
  ASSERT_TRUE(aux::monster_init(m, MissionIni::parse(ov_test::monstre_ini(s))));
  EXPECT_EQ(get8(m, ov_core::memory_map::kHumanOnly), 1);
  EXPECT_EQ(get32(m, ov_core::memory_map::kCaveChanceHuman), 9u);
  EXPECT_EQ(get32(m, ov_core::memory_map::kCaveChanceComputer), 2u);  // default
  EXPECT_EQ(get32(m, ov_core::memory_map::kAmbushChance), 0u);
  // Kinds 2, 5 and 7 are unit types 22, 20 and 22.
  EXPECT_EQ(get8(m, ov_core::memory_map::kRaids + 26 * 3 + 22), 2);
  EXPECT_EQ(get8(m, ov_core::memory_map::kRaids + 26 * 3 + 20), 1);
  EXPECT_EQ(get8(m, ov_core::memory_map::kGroupTotals + 3), 3);
  // Kind 0 is listed twice and maps to type 20, so repeated kinds are counted and not merged.
  EXPECT_EQ(get8(m, ov_core::memory_map::kRaids + 26 * 15 + 20), 2);
  EXPECT_EQ(get8(m, ov_core::memory_map::kGroupTotals + 15), 2);
  EXPECT_EQ(get8(m, ov_core::memory_map::kRaids + 26 * 4 + 1), 0);
  // Every entry point unused, its current group drawn from 0 to 15.
  for (u32 i = 0; i < 100; ++i) {
    EXPECT_EQ(get32(m, ov_core::memory_map::kSpots + 12 * i), 0xFFFFFFFFu);
    EXPECT_LT(get8(m, ov_core::memory_map::kSpots + 12 * i + 6), 16);
  }
}

TEST(MonsterInit, EmptyFileTakesTheDefaults) {
  MemoriaJogo m = image();
  // Preset to 1, so the 0 expected below must have been written by the set-up.
  put8(m, ov_core::memory_map::kHumanOnly, 1);
  ASSERT_TRUE(aux::monster_init(m, MissionIni{}));
  EXPECT_EQ(get8(m, ov_core::memory_map::kHumanOnly), 0);
  EXPECT_EQ(get32(m, ov_core::memory_map::kCaveChanceHuman), 5u);
  EXPECT_EQ(get32(m, ov_core::memory_map::kCaveChanceComputer), 2u);
  EXPECT_EQ(get32(m, ov_core::memory_map::kAmbushChance), 2u);
  for (u32 g = 0; g < 16; ++g) EXPECT_EQ(get8(m, ov_core::memory_map::kGroupTotals + g), 0);
}

TEST(MonsterInit, RefusesKindsOutsideTheKindTableAndTypesOutsideTheGroup) {
  // Numbers outside 0 to 7 are refused, unlike text that is no number, which is skipped. In "1,8"
  // a valid kind comes first, so each item must be checked.
  for (const char* items : {"8", "-1", "1,8"}) {
    ov_test::MonsterSettings s;
    s.raw_groups[0] = items;
    MemoriaJogo m = image();
    EXPECT_EQ(aux::monster_init(m, MissionIni::parse(ov_test::monstre_ini(s))).error(),
              EngineError::unported_callee("InitEntrerMonstre group type", 0x47A7C9))
        << items;
  }
  // A kind whose unit type is 26 would count into the next group.
  ov_test::MonsterSettings s;
  s.groups[0] = {1};
  MemoriaJogo m = image();
  // Kind 1 is normally type 21. The counters of a group cover types 0 to 25, so number 26 of group
  // 0 would be type 0 of group 1.
  put8(m, ov_core::memory_map::kMonsterKinds + 1, 26);
  EXPECT_EQ(aux::monster_init(m, MissionIni::parse(ov_test::monstre_ini(s))).error(),
            EngineError::unported_callee("InitEntrerMonstre unit type", 0x47A7C9));
}

}  // namespace

}  // namespace mission_aux_test
