#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/routine_registry.hpp"
#include "movement/legacy_path.hpp"
#include "state/memory_map.hpp"
#include "support/ascii_map.hpp"

namespace route_optimisation_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace fp = ov_core::legacy_path;
namespace ascii = ov_test::ascii;
namespace map = ov_test::map;

// The path finder's routines by name, as the routine registry answers a call
// that comes in at the path provider.
ov_core::Result<u32> by_name(MemoriaJogo& m, std::string_view name, std::span<const u32> args) {
  return ov_core::frame::call_at(ov_core::frame::Provider::Path, m, name, args);
}

constexpr u16 cell(u32 x, u32 y) { return static_cast<u16>(x + 256 * y); }

constexpr u32 kBuffer = ascii::route_buffer(40);  // a spare route buffer of the fixture

fp::Route shorten(ascii::Scene& s, const fp::Route& in) {
  const auto c = fp::context(s.memory, 0);
  EXPECT_TRUE(c.has_value());
  const auto r = fp::optimize(s.memory, *c, in);
  EXPECT_TRUE(r.has_value()) << (r ? std::string() : r.error().display());
  return r.value_or(fp::Route{});
}

// --- Optimisation ---------------------------------------------------------------------------

TEST(RouteOptimisation, ShortRoutesAreCopiedAsTheyAre) {
  // No line is tried towards the last cell, so one or two cells stay as given,
  // even when they are not neighbours.
  ascii::Scene s = ascii::draw({"A.....", "......", "......"}, {{.mark = 'A', .index = 0}});
  const std::vector<std::vector<u16>> cases = {{}, {cell(3, 1)}, {cell(1, 1), cell(5, 2)}};
  for (const auto& cells : cases) {
    fp::Route in = fp::Route::of(cells);
    in.set_cell(200, 0xBEEF);
    const fp::Route out = shorten(s, in);
    EXPECT_EQ(out.bytes, in.bytes) << cells.size();
  }
}

TEST(RouteOptimisation, LoopsAreCutBeforeAnyLineIsTried) {
  // The route comes back next to its first cell; everything in between goes.
  ascii::Scene s = ascii::draw({"A......", ".......", ".......", ".......", "......."}, {{.mark = 'A', .index = 0}});
  const std::vector<u16> route = {cell(1, 1), cell(2, 1), cell(3, 1), cell(3, 2), cell(2, 2), cell(2, 3), cell(2, 4)};
  EXPECT_EQ(s.with(route), ascii::lines({
                               "A......",
                               ".ooo...",
                               "..oo...",
                               "..o....",
                               "..o....",
                           }));
  const fp::Route out = shorten(s, fp::Route::of(route));
  EXPECT_EQ(s.with(out.cells()), ascii::lines({
                                     "A......",
                                     ".o.....",
                                     "..o....",
                                     "..o....",
                                     "..o....",
                                 }));
  EXPECT_EQ(out.cells(), (std::vector<u16>{cell(1, 1), cell(2, 2), cell(2, 3), cell(2, 4)}));
}

TEST(RouteOptimisation, RunsBecomeFreeLines) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::string expected;
  };
  // A detour up and over a spot, walked on an open field and with a wall in the U.
  const std::vector<u16> route = {cell(1, 3), cell(1, 2), cell(2, 1), cell(3, 1), cell(4, 1),
                                  cell(5, 2), cell(5, 3), cell(6, 3), cell(7, 3)};
  const Case cases[] = {
      {"open field",
       {"A.......", "........", "........", "........"},
       ascii::lines({"A.......", "........", "........", ".ooooooo"})},
      {"wall inside the detour",
       {"A.......", "........", "...#....", "...#...."},
       ascii::lines({"A.......", "...oo...", "..o#.o..", ".o.#..oo"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ascii::Scene s = ascii::draw(c.rows, {{.mark = 'A', .index = 0}});
    const fp::Route out = shorten(s, fp::Route::of(route));
    EXPECT_EQ(s.with(out.cells()), c.expected);
    EXPECT_EQ(out.cells().back(), cell(7, 3));
  }
}

TEST(RouteOptimisation, LegacyCellsBehindTheCountKeepTheInputBytes) {
  // Legacy behaviour: the result starts as a copy of the whole input buffer,
  // and "OptimiseChemin" writes all 512 bytes back, stale cells included.
  ascii::Scene s = ascii::draw({"A.......", "........", "........", "........"}, {{.mark = 'A', .index = 0}});
  fp::Route in = fp::Route::of(std::vector<u16>{cell(1, 3), cell(1, 2), cell(2, 1), cell(3, 1), cell(4, 1), cell(5, 2),
                                                cell(5, 3), cell(6, 3), cell(7, 3)});
  in.set_cell(10, 0x1234);
  ASSERT_TRUE(s.memory.write(kBuffer, in.bytes).has_value());
  const std::vector<u32> args = {0, kBuffer};
  const auto r = by_name(s.memory, "OptimiseChemin", args);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(map::get16(s.memory, kBuffer), 7);
  EXPECT_EQ(map::get16(s.memory, kBuffer + 2 * 8), cell(6, 3));  // the input's cell 8
  EXPECT_EQ(map::get16(s.memory, kBuffer + 2 * 9), cell(7, 3));
  EXPECT_EQ(map::get16(s.memory, kBuffer + 2 * 10), 0x1234);
}

TEST(RouteOptimisation, LegacyLoopCutSeesTheMapEdgesAsNeighbours) {
  // Legacy behaviour: adjacency takes each coordinate difference modulo 256,
  // so a cell in column 0 is next to one in column 255 and the loop between
  // them is cut.
  ascii::Scene s = ascii::draw({"A....", ".....", "....."}, {{.mark = 'A', .index = 0}});
  const fp::Route out =
      shorten(s, fp::Route::of(std::vector<u16>{cell(0, 1), cell(1, 1), cell(2, 1), cell(255, 2), cell(3, 2)}));
  EXPECT_EQ(out.cells(), (std::vector<u16>{cell(0, 1), cell(255, 2), cell(3, 2)}));
}

TEST(RouteOptimisation, RoutesThatWouldOverflowTheBufferAreRefused) {
  std::vector<std::string> rows(6, std::string(256, '.'));
  rows[4][10] = 'A';
  ascii::Scene s = ascii::draw(rows, {{.mark = 'A', .index = 0}});

  // A count above 255 would read past the buffer.
  fp::Route too_long;
  too_long.set_count(256);
  ASSERT_TRUE(s.memory.write(kBuffer, too_long.bytes).has_value());
  const std::vector<u32> args = {0, kBuffer};
  EXPECT_EQ(by_name(s.memory, "OptimiseChemin", args).error(),
            EngineError::unported_callee("OptimiseChemin count", 0x42E890));

  // A free line of 255 cells followed by one more cell would make 256.
  const fp::Route wide = fp::Route::of(std::vector<u16>{cell(0, 0), cell(255, 0), cell(250, 5)});
  ASSERT_TRUE(s.memory.write(kBuffer, wide.bytes).has_value());
  const MemoriaJogo before = s.memory;
  EXPECT_EQ(by_name(s.memory, "OptimiseChemin", args).error(),
            EngineError::unported_callee("OptimiseChemin buffer capacity", 0x42E890));
  EXPECT_TRUE(s.memory == before);  // nothing written back
}

// --- Lines ------------------------------------------------------------------------------------

TEST(RouteLines, TestLigneOptimiseWritesTheCellsOfTheLine) {
  struct Case {
    const char* name;
    u16 from;
    u16 to;
    u32 free;
    std::vector<u16> cells;
  };
  // "A" stands in column 0; the wall closes (4, 2).
  const Case cases[] = {
      {"free", cell(1, 1), cell(5, 1), 1, {cell(1, 1), cell(2, 1), cell(3, 1), cell(4, 1)}},
      {"diagonal then straight", cell(1, 1), cell(5, 3), 1, {cell(1, 1), cell(2, 2), cell(3, 3), cell(4, 3)}},
      {"stops before the wall", cell(1, 2), cell(6, 2), 0, {cell(1, 2), cell(2, 2), cell(3, 2)}},
      {"first step blocked", cell(3, 2), cell(6, 2), 0, {}},
      {"to itself, north free", cell(2, 3), cell(2, 3), 1, {}},
      {"to itself, north blocked", cell(4, 3), cell(4, 3), 0, {}},
      {"runs off the map",
       cell(1, 1),
       cell(200, 1),
       0,
       {cell(1, 1), cell(2, 1), cell(3, 1), cell(4, 1), cell(5, 1), cell(6, 1), cell(7, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ascii::Scene s = ascii::draw({"........", "........", "A...#...", "........"}, {{.mark = 'A', .index = 0}});
    const u32 out = ascii::route_buffer(41);
    const auto r = fp::test_line(s.memory, 0, c.from, c.to, out);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(*r, c.free);
    const u32 n = static_cast<u32>(c.cells.size());
    for (u32 i = 0; i < n; ++i) EXPECT_EQ(map::get16(s.memory, out + 2 * i), c.cells[i]) << i;
    EXPECT_EQ(map::get16(s.memory, out + 2 * n), 0) << "no count, nothing more";
  }
}

TEST(RouteLines, LegacyLineTestLeavesStandingAlliesBlocking) {
  // Legacy behaviour: every line test clears the standing-allies flag before
  // it looks, and nothing sets it again, so afterwards a standing ally blocks
  // the passage test that it did not block before.
  ascii::Scene s = ascii::draw({"......", ".AB...", "......"}, {{.mark = 'A', .index = 0}, {.mark = 'B', .index = 1}});
  MemoriaJogo& m = s.memory;
  map::put8(m, ov_core::memory_map::kStandingAllies, 1);
  const fp::Context c{0, 1, 1, 0};
  EXPECT_TRUE(*fp::passage(m, c, s.cell('B'), 9));
  const auto l = fp::line(m, c, s.cell('A'), cell(5, 1));
  ASSERT_TRUE(l.has_value());
  EXPECT_FALSE(l->free);  // the ally stands in the way
  EXPECT_EQ(map::get8(m, ov_core::memory_map::kStandingAllies), 0);
  EXPECT_FALSE(*fp::passage(m, c, s.cell('B'), 9));
}

TEST(RouteLines, LongLineCountsAsFreeAfter255Cells) {
  std::vector<std::string> rows(3, std::string(256, '.'));
  rows[0][0] = 'A';
  ascii::Scene s = ascii::draw(rows, {{.mark = 'A', .index = 0}});
  const fp::Context c{0, 1, 1, 0};
  const auto l = fp::line(s.memory, c, cell(0, 1), cell(255, 1));
  ASSERT_TRUE(l.has_value());
  EXPECT_TRUE(l->free);
  EXPECT_EQ(l->size, 255u);
  EXPECT_EQ(l->cells[254], cell(254, 1));
}

}  // namespace

}  // namespace route_optimisation_test
