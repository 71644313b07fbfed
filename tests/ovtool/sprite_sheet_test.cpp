// Sprite sheets lay cells out in rows within a bounded picture, whatever
// sizes the sprites declare.
#include "ovtool_support/contact_sheet.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace sprite_sheet_test {

namespace {

using ovtool::SheetCell;
using ovtool::SheetSize;

// A row breaks when the next cell would pass the sheet's 800 pixels: two cells take 4 + 300 + 4 +
// 300 = 608, and a third starting at 612 would end at 912. The cells of a row differ in height, so
// the tallest one decides where the next row begins.
TEST(SpriteSheet, CellsFillRowsLeftToRight) {
  const std::vector<SheetSize> sizes = {{300, 10}, {300, 40}, {300, 20}, {900, 5}};
  int height = 0;
  const auto cells = ovtool::lay_out_sheet(sizes, 800, 4, 600, 16384, height);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0].x, 4);
  EXPECT_EQ(cells[1].x, 308);
  EXPECT_EQ(cells[2].x, 4) << "a third 300-pixel cell starts a row";
  EXPECT_EQ(cells[2].y, 4 + 40 + 4) << "below the tallest cell of the row";
  // The 900-pixel sprite is narrowed to 800 - 2 * 4 = 792, while its height of 5 stays as
  // declared.
  EXPECT_EQ(cells[3].width, 792) << "drawn at most the sheet's width";
  EXPECT_EQ(cells[3].y, cells[2].y + 20 + 4);
  EXPECT_EQ(height, cells[3].y + 5 + 4);
}

TEST(SpriteSheet, TallSpritesAndManyRowsStayWithinTheSheet) {
  const struct {
    const char* what;
    std::vector<SheetSize> sizes;
    int max_height;
    // Fewer cells than sizes come back once the height runs out: at 604 pixels a row, 27 rows end
    // at 16312 and a 28th would reach 16916, past 16384.
    std::size_t cells;
    int height;
  } cases[] = {
      {"65,535-pixel tall sprites are drawn a screen tall", std::vector<SheetSize>(2000, {400, 65535}), 16384, 27,
       4 + 27 * 604},
      {"one row of tall sprites", {{10, 65535}}, 16384, 1, 608},
      {"zoomed by eight", std::vector<SheetSize>(2000, {400, 65535}), 16384 / 8, 3, 4 + 3 * 604},
      {"empty sprites", std::vector<SheetSize>(3, {0, 0}), 16384, 3, 8},
  };
  for (const auto& c : cases) {
    int height = 0;
    const auto cells = ovtool::lay_out_sheet(c.sizes, 800, 4, 600, c.max_height, height);
    EXPECT_EQ(cells.size(), c.cells) << c.what;
    EXPECT_EQ(height, c.height) << c.what;
    EXPECT_LE(height, c.max_height) << c.what;
    for (const SheetCell& cell : cells) {
      EXPECT_LE(cell.y + cell.height, height) << c.what;
      EXPECT_LE(cell.x + cell.width, 800) << c.what;
    }
  }
}

}  // namespace

}  // namespace sprite_sheet_test
