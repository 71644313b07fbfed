/*
 * Runs GameSnapshot::read over a fake memory image and checks the snapshot's fields, then its
 * mapping of cells to screen pixels. mission() writes a base image, and zone(), unit(),
 * structure() and occupied() add records to it before a test reads it. The read goes in batches:
 * one outside a mission, two in a mission, three when the local player has a main structure whose
 * cells must be looked up. A value out of range or an incomplete batch gives no snapshot. The
 * pixel tests fill a snapshot by hand and use no memory.
 */
#include "Ostvar/assistance/game_snapshot.hpp"

#include <gtest/gtest.h>

#include "fake_memory.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ostvar::assistance {
namespace {

using testing::FakeMemory;

constexpr std::uint32_t kUnitTable = 0x00600000;  // where the fake image keeps its unit records
// mission() stores this address and kUnitTable in the image's pointers, so the read finds both
// tables through them; the structure table below has a fixed address.
constexpr std::uint32_t kCellMap = 0x00700000;
constexpr std::uint32_t kStructures = ov_core::memory_map::kStructureTable;

// A mission on a 128 × 128 map: player 1 at this machine, the view at
// (10, 20), 25 × 17 cells, the minimap at (600, 400), zones 2 to 3.
FakeMemory mission() {
  FakeMemory m;
  m.u8(ov_core::memory_map::kGameMode, 18);
  m.u8(ov_core::memory_map::kLocalPlayer, 1);
  m.u16(ov_core::memory_map::kOriginX, 10);
  m.u16(ov_core::memory_map::kOriginY, 20);
  m.u16(ov_core::memory_map::kViewWidth, 25);
  m.u16(ov_core::memory_map::kViewHeight, 17);
  m.u16(ov_core::memory_map::kMapWidth, 128);
  m.u16(ov_core::memory_map::kMapHeight, 128);
  m.u8(ov_core::memory_map::kViewMargin, 0xFE);  // a margin of −2
  m.u8(ov_core::memory_map::kMinimapShown, 1);
  m.u16(ov_core::memory_map::kMinimapX, 600);
  m.u16(ov_core::memory_map::kMinimapY, 400);
  m.u16(ov_core::memory_map::kMinimapWidth, 128);
  m.u16(ov_core::memory_map::kMinimapHeight, 128);
  m.u16(ov_core::memory_map::kZoneFirst, 2);
  m.u16(ov_core::memory_map::kZoneLast, 3);
  m.u32(ov_core::memory_map::kUnitTablePtr, kUnitTable);
  m.u32(ov_core::memory_map::kUnitMap, kCellMap);
  return m;
}

void zone(FakeMemory& m, int index, int x0, int y0, int x1, int y1) {
  // A zone record is four 32-bit words, 16 bytes in all, so zone 2 starts 32 bytes in. The casts
  // let a negative edge such as −5 be stored as its two's complement and come back as −5.
  const std::uint32_t at = 0x5099B4 + 16 * static_cast<std::uint32_t>(index);
  m.u32(at, static_cast<std::uint32_t>(x0));
  m.u32(at + 4, static_cast<std::uint32_t>(y0));
  m.u32(at + 8, static_cast<std::uint32_t>(x1));
  m.u32(at + 12, static_cast<std::uint32_t>(y1));
}

void unit(FakeMemory& m, int slot, int owner, int kind, int state, int cell, bool on_map) {
  const std::uint32_t r = kUnitTable + ov_core::unit::kSize * static_cast<std::uint32_t>(slot);
  m.u8(r + ov_core::unit::kOwner.offset, owner);
  m.u8(r + ov_core::unit::kType.offset, kind);
  m.u8(r + ov_core::unit::kState.offset, state);
  m.u16(r + ov_core::unit::kCell.offset, cell);
  m.u8(r + ov_core::unit::kPlaced.offset, on_map ? 1 : 0);
}

void structure(FakeMemory& m, int slot, int owner, int type, int state, int origin) {
  const std::uint32_t r = kStructures + ov_core::structure::kSize * static_cast<std::uint32_t>(slot);
  m.u16(r + ov_core::structure::kCell.offset, origin);
  m.u8(r + ov_core::structure::kOwner.offset, owner);
  m.u8(r + ov_core::structure::kStatus.offset, state);
  m.u8(r + ov_core::structure::kType.offset, type);
}

// A cell-map entry naming structure `index`.
void occupied(FakeMemory& m, int cell, int index) {
  // The top bit is set and the index starts at bit 5: structure 4 gives 0x8080 and 5 gives 0x80A0.
  // An index up to 1023 stays clear of the top bit.
  m.u16(kCellMap + 2 * static_cast<std::uint32_t>(cell), 0x8000 | (index << 5));
}

TEST(GameSnapshot, OutsideAMissionItReadsTheViewAndNothingElse) {
  FakeMemory m = mission();
  m.u8(ov_core::memory_map::kGameMode, 17);
  // The zone and the unit are in the image to show that the read skips them: both lists stay empty
  // below.
  zone(m, 2, 0, 0, 799, 599);
  unit(m, 0, 1, 5, 7, 300, true);
  const auto s = GameSnapshot::read(m.reader());
  ASSERT_TRUE(s);
  EXPECT_EQ(m.batches, 1);
  EXPECT_FALSE(s->in_mission);
  EXPECT_EQ(s->local_player, 1);
  EXPECT_EQ(std::tie(s->view_x, s->view_y, s->view_w, s->view_h), std::make_tuple(10, 20, 25, 17));
  EXPECT_EQ(s->margin, -2);
  EXPECT_EQ(std::tie(s->minimap_x, s->minimap_y, s->minimap_w, s->minimap_h), std::make_tuple(600, 400, 128, 128));
  EXPECT_TRUE(s->zones.empty());
  EXPECT_TRUE(s->units.empty());
  EXPECT_EQ(s->selected_structure, 0xFFFF);
}

TEST(GameSnapshot, ValuesThatWouldIndexOutsideTheTablesGiveNoSnapshot) {
  struct Case {
    const char* what;
    std::uint32_t address;
    int value;
    bool word;
  };
  // Each case spoils one value of mission(). A first zone of 5 is wrong because the last is 3, and
  // 257 rows are one more than the 256 that a cell number, column + 256 × row, can hold in 16
  // bits.
  for (const Case& c :
       {Case{"player 4", 0x508041, 4, false}, Case{"last zone 64", 0x50A9B6, 64, true},
        Case{"first zone above the last", 0x50A9B4, 5, true}, Case{"map height 257", 0x49716A, 257, true}}) {
    FakeMemory m = mission();
    c.word ? m.u16(c.address, c.value) : m.u8(c.address, c.value);
    EXPECT_FALSE(GameSnapshot::read(m.reader())) << c.what;
  }
}

TEST(GameSnapshot, ListsLivingUnitsAndTheLocalPlayersMainStructuresWithTheirCells) {
  FakeMemory m = mission();
  zone(m, 2, 10, 20, 30, 40);
  zone(m, 3, -5, 0, 799, 3);
  // A player's selection list takes 512 bytes and opens with its count, while the selected
  // structures take one word a player: offsets 512 and 2 both belong to player 1.
  m.u16(ov_core::memory_map::kSelectionLists + 512, 3);  // player 1 has three units selected
  m.u16(ov_core::memory_map::kSelectedStructures + 2, 12);
  unit(m, 0, 1, 5, 7, 300, true);
  unit(m, 1, 1, 5, 4, 301, true);  // dying: left out
  unit(m, 799, 2, 13, 7, 302, false);
  m.u16(0x495DF4, 2);  // the main structure's footprint: 2 × 2 cells
  m.u16(0x495DF6, 2);
  // With the 2 × 2 footprint, origin 0x1010 gives the window 0x1010, 0x1011, 0x1110 and 0x1111, as
  // one row down adds 0x100.
  structure(m, 4, 1, 2, 3, 0x1010);
  occupied(m, 0x1010, 4);
  occupied(m, 0x1011, 4);
  occupied(m, 0x1110, 5);  // another structure's cell inside the window
  occupied(m, 0x1111, 4);
  structure(m, 5, 1, 2, 0, 0x2020);    // state 0: not taken
  structure(m, 6, 1, 3, 3, 0x2020);    // not a main structure
  structure(m, 7, 0, 2, 3, 0x2020);    // another player's
  structure(m, 999, 1, 2, 1, 0x3030);  // nothing on the map names it

  const auto s = GameSnapshot::read(m.reader());
  ASSERT_TRUE(s);
  EXPECT_EQ(m.batches, 3);
  EXPECT_EQ(s->zones, (std::vector<GameSnapshot::Zone>{{2, 10, 20, 30, 40}, {3, -5, 0, 799, 3}}));
  EXPECT_EQ(s->selected_units, 3);
  EXPECT_EQ(s->selected_structure, 12);
  EXPECT_EQ(s->units, (std::vector<GameSnapshot::Unit>{{0, 1, 5, 7, 300, true}, {799, 2, 13, 7, 302, false}}));
  EXPECT_EQ(s->structures,
            (std::vector<GameSnapshot::Structure>{{4, 1, 2, 3, {0x1010, 0x1011, 0x1111}}, {999, 1, 2, 1, {}}}));
}

TEST(GameSnapshot, WithoutAMainStructureTheCellMapIsNotRead) {
  FakeMemory m = mission();
  structure(m, 6, 1, 3, 3, 0x2020);
  const auto s = GameSnapshot::read(m.reader());
  ASSERT_TRUE(s);
  EXPECT_EQ(m.batches, 2);
  EXPECT_TRUE(s->structures.empty());
}

TEST(GameSnapshot, AnIncompleteAnswerGivesNoSnapshot) {
  FakeMemory m = mission();
  // The main structure makes the read need its third batch; without it the round with failing = 3
  // would spoil nothing and the read would succeed.
  structure(m, 4, 1, 2, 3, 0x1010);
  for (int failing = 1; failing <= 3; ++failing) {
    for (const char* how : {"none", "a region short", "a region missing"}) {
      int batch = 0;
      const BatchReader inner = m.reader();
      const BatchReader reader =
          [&](const std::vector<Region>& regions) -> std::optional<std::vector<std::vector<std::uint8_t>>> {
        auto answer = inner(regions);
        // The count starts again for each reader, so the batches before the failing one pass
        // through untouched.
        if (++batch != failing) return answer;
        if (std::string(how) == "none") return std::nullopt;
        if (std::string(how) == "a region short") {
          answer->back().pop_back();
        } else {
          answer->pop_back();
        }
        return answer;
      };
      EXPECT_FALSE(GameSnapshot::read(reader)) << "batch " << failing << ": " << how;
    }
  }
}

TEST(GameSnapshot, TheConcatenatedReaderIsCutIntoRegionsAndChecksItsLength) {
  FakeMemory m = mission();
  unit(m, 3, 1, 6, 7, 0x1515, true);
  const auto whole = GameSnapshot::read(m.reader());
  const auto cut = GameSnapshot::read(m.concatenated());
  ASSERT_TRUE(whole && cut);
  EXPECT_EQ(*whole, *cut);

  const ConcatenatedReader inner = m.concatenated();
  const ConcatenatedReader longer = [&](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& l) {
    auto answer = inner(a, l);
    // One byte more than the regions' total must be refused as well, not just cut off.
    answer->push_back(0);
    return answer;
  };
  EXPECT_FALSE(GameSnapshot::read(longer));
}

GameSnapshot plain_view(int view_x, int view_y, int margin) {
  GameSnapshot s;
  s.view_x = view_x;
  s.view_y = view_y;
  s.margin = margin;
  return s;
}

TEST(GameSnapshot, ClickPixelIsTheCellsCentreInsideTheViewLessItsMarginAndClearOfZones) {
  // Column 11 is one past the view's 10 and row 22 two past its 20; at 32 pixels a cell the centre
  // is 1 × 32 + 16 = 48 and 2 × 32 + 16 = 80.
  EXPECT_EQ(plain_view(10, 20, 0).click_pixel(11 + 256 * 22), (ScreenPixel{48, 80}));
  EXPECT_FALSE(plain_view(10, 20, 2).click_pixel(11 + 256 * 22));  // 48 < 64
  EXPECT_FALSE(plain_view(10, 20, 0).click_pixel(9 + 256 * 22));   // left of the view
  EXPECT_FALSE(plain_view(10, 20, 0).click_pixel(35 + 256 * 22));  // past its 25 columns
  EXPECT_EQ(plain_view(10, 20, 0).click_pixel(34 + 256 * 36), (ScreenPixel{784, 528}));

  GameSnapshot covered = plain_view(10, 20, 0);
  covered.zones = {{0, 0, 0, 799, 599}};
  EXPECT_TRUE(covered.click_pixel(11 + 256 * 22));  // zone 0 does not hide the map
  covered.zones = {{5, 40, 70, 50, 90}, {0, 0, 0, 799, 599}};
  EXPECT_FALSE(covered.click_pixel(11 + 256 * 22));  // the first zone holding it decides
  EXPECT_EQ(covered.zone_at(45, 75), 5);
  // A point in no zone gives 0, the same answer as zone 0; x = 900 lies right of both.
  EXPECT_EQ(covered.zone_at(900, 75), 0);
}

TEST(GameSnapshot, DeselectPixelTakesTheFirstFreePointOfItsList) {
  GameSnapshot s;
  // The middle of the view's 800 × 544 pixels comes first; (200, 136), half of that, is taken when
  // a zone covers it.
  EXPECT_EQ(s.deselect_pixel(), (ScreenPixel{400, 272}));
  s.zones = {{7, 390, 260, 410, 280}};
  EXPECT_EQ(s.deselect_pixel(), (ScreenPixel{200, 136}));
  s.zones = {{7, 0, 0, 799, 599}};
  EXPECT_FALSE(s.deselect_pixel());
}

TEST(GameSnapshot, MinimapPressFindsTheOffsetThatCentresTheCell) {
  GameSnapshot s;
  s.minimap_x = 600;
  s.minimap_y = 400;
  s.zones = {{10, 600, 400, 727, 527}};
  EXPECT_EQ(s.minimap_press(52 + 256 * 30), (ScreenPixel{652, 430}));
  // Half the view, 12 columns and 8 rows, is taken off the cell: 52 − 12 = 40 and 30 − 8 = 22. At
  // the far corner 127 − 12 = 115 is cut to 128 − 25 = 103, and 119 to 128 − 17 = 111.
  EXPECT_EQ(s.minimap_origin(52, 30), (ScreenPixel{40, 22}));
  EXPECT_EQ(s.minimap_origin(0, 0), (ScreenPixel{0, 0}));          // a negative origin becomes 0
  EXPECT_EQ(s.minimap_origin(127, 127), (ScreenPixel{103, 111}));  // the view stays on the map
  s.zones = {{3, 600, 400, 727, 527}};
  EXPECT_FALSE(s.minimap_press(52 + 256 * 30));  // not the minimap's zone
  s.zones = {{10, 600, 400, 727, 527}};
  s.minimap_visible = false;
  EXPECT_FALSE(s.minimap_press(52 + 256 * 30));
}

}  // namespace
}  // namespace ostvar::assistance
