/*
 * Checks the discovery and light marks, the minimap view and a structure's minimap footprint in a
 * simulated game memory. A test that touches memory builds its own image, plants the bytes it
 * needs, calls a routine with chosen registers or arguments, then compares memory, results and
 * recorded requests. The marks reach the fog edges and the minimap through the Sight interface, so
 * the recording version shows what was asked while memory shows just what the mark itself wrote.
 */
#include "services/discovery.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "frame/routine_table.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/map_fixture.hpp"

namespace discovery_test {

namespace {

using ov_core::EngineError;
using ov_core::Result;
using ov_core::Status;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::state::Registers;
namespace cv = ov_core::discovery;
namespace fx = ov_test::map;

// Records the sight services asked for, in order, and does nothing else.
class RecordingSight final : public cv::Sight {
 public:
  // A request for the fog edges around one cell. The map field is the base address of a player's
  // whole map, not of the cell; seen is true for discovering and lighting, false for putting out.
  struct BordersCall {
    u32 map;
    u16 cell;
    bool seen;
    friend bool operator==(const BordersCall&, const BordersCall&) = default;
  };
  // The tests expect mode 1 for a discovered cell, 2 for a lit one, 3 for one put out, and 6 or 7
  // for a structure shown or not shown.
  struct MinimapCall {
    u8 player;
    u16 cell;
    u32 mode;
    friend bool operator==(const MinimapCall&, const MinimapCall&) = default;
  };

  // Success without touching memory leaves the planted edge bits as they were, so a changed byte
  // is the mark's own work.
  Status borders(MemoriaJogo&, u32 map, u16 cell, bool seen) override {
    borders_calls.push_back({map, cell, seen});
    return {};
  }
  Result<u32> minimap(MemoriaJogo&, u8 player, u16 cell, u32 mode) override {
    minimap_calls.push_back({player, cell, mode});
    return 1u;
  }

  std::vector<BordersCall> borders_calls;
  std::vector<MinimapCall> minimap_calls;
};

// The marks by their legacy names, for the tables below.
Result<Registers> mark(MemoriaJogo& m, std::string_view name, const Registers& r,
                       cv::Sight& sight = cv::default_sight()) {
  if (name == "BatimentDecouvre") return cv::discover_structure(m, r, sight);
  if (name == "BatimentIllumine") return cv::light_structure(m, r, sight);
  if (name == "DecouvreCase") return cv::discover_cell(m, r, sight);
  if (name == "IllumineCase") return cv::light_cell(m, r, sight);
  // Whatever name is left is taken as EteintCase, so a misspelt name in a test table would run
  // this mark instead of failing.
  return cv::put_out_cell(m, r, sight);
}

// Mind the parameter order: edx, the player, comes second and ebx, the light flag, third.
Registers regs(u32 eax, u32 edx, u32 ebx = 0, u32 ecx = 0) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = ebx;
  r.ecx = ecx;
  r.esp = 0x1000;
  return r;
}

TEST(VisionRows, TheMarksAndTheMinimapViewAreAnsweredByTheirNamesOnly) {
  for (const char* name : {"BatimentDecouvre", "BatimentIllumine", "DecouvreCase", "IllumineCase", "EteintCase",
                           "MiniMapRecentre", "MiniMapSetPos"}) {
    EXPECT_NE(ov_core::frame::find_row(cv::register_routines(), name), nullptr) << name;
  }
  // The lookup has to be exact: another case or a missing last letter finds nothing.
  // BatimentModifyMap has no row either, although structure_minimap uses that name in its errors.
  for (const char* name : {"batimentdecouvre", "EteintCas", "CalculPosition", "BatimentModifyMap", ""}) {
    EXPECT_EQ(ov_core::frame::find_row(cv::register_routines(), name), nullptr) << name;
  }
}

TEST(VisionEntry, PlayerCheck) {
  struct Case {
    const char* name;
    u32 edx;
    bool refused;
  };
  // Lighting and putting out refuse player 4, while discovering takes 4 and refuses 5. The player
  // is the low byte of edx, so 0x503 means player 3 and passes.
  const Case cases[] = {
      {"IllumineCase", 4, true},  {"EteintCase", 4, true},        {"BatimentIllumine", 4, true},
      {"DecouvreCase", 5, true},  {"BatimentDecouvre", 5, true},  {"DecouvreCase", 200, true},
      {"DecouvreCase", 4, false}, {"BatimentDecouvre", 4, false}, {"IllumineCase", 0x503, false},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::game_image();
    RecordingSight sight;
    auto r = mark(m, c.name, regs(0x0101, c.edx, 1), sight);
    if (c.refused) {
      ASSERT_FALSE(r.has_value()) << c.name << " " << c.edx;
      EXPECT_EQ(r.error(), EngineError::unported_callee("Structure vision player", 0x419233));
    } else {
      EXPECT_TRUE(r.has_value()) << c.name << " " << c.edx;
    }
  }
}

// Player 200 ends this call early with success, whereas DecouvreCase refuses the same value. The
// record's memory is taken out first, so success shows that the player is tested before the
// structure is read.
TEST(VisionEntry, NobodysStructureIsNeverDiscovered) {
  MemoriaJogo m = fx::game_image();
  fx::punch_hole(m, fx::structure_record(9), 276);  // not even read
  const MemoriaJogo before = m;
  auto r = mark(m, "BatimentDecouvre", regs(0x70009, 200, 0, 0x55));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->eax, 200u);
  EXPECT_EQ(r->ecx, 9u);
  EXPECT_EQ(r->edx, 200u);
  EXPECT_EQ(m, before);
}

TEST(VisionCell, DiscoverClearsTheHiddenBitAfterTheFogEdges) {
  MemoriaJogo m = fx::game_image();
  fx::put8(m, ov_core::memory_map::kLocalPlayer, 1);
  // 0x13 is the hidden bit 0x10 plus the edge bits 0x03. Clearing just the hidden bit leaves 0x03,
  // since the recording sight does not recompute the edges.
  fx::put8(m, fx::discovery(1, 0x0203), 0x13);
  RecordingSight sight;
  auto r = mark(m, "DecouvreCase", regs(0xAB0203, 1), sight);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(fx::get8(m, fx::discovery(1, 0x0203)), 0x03);
  EXPECT_EQ(r->eax, 1u);
  EXPECT_EQ(r->ecx, 0x0203u);
  EXPECT_EQ(sight.borders_calls, (std::vector<RecordingSight::BordersCall>{{fx::discovery(1, 0), 0x0203, true}}));
  EXPECT_EQ(sight.minimap_calls, (std::vector<RecordingSight::MinimapCall>{{1, 0x0203, 1}}));
}

TEST(VisionCell, MinimapOnlyForTheLocalPlayersNewDiscoveries) {
  MemoriaJogo m = fx::game_image(0);
  fx::put8(m, ov_core::memory_map::kLocalPlayer, 1);
  RecordingSight sight;
  ASSERT_TRUE(mark(m, "DecouvreCase", regs(0x0203, 1), sight).has_value());  // already discovered
  // This cell is hidden but belongs to player 2, while the first call had the local player but
  // nothing new. Either reason alone keeps the minimap from being asked.
  fx::put8(m, fx::discovery(2, 0x0203), 0x10);
  ASSERT_TRUE(mark(m, "DecouvreCase", regs(0x0203, 2), sight).has_value());  // not the local player
  EXPECT_TRUE(sight.minimap_calls.empty());
  // The fog edges are requested both times, even for the cell that was already discovered.
  EXPECT_EQ(sight.borders_calls.size(), 2u);
}

TEST(VisionCell, LightAndPutOutCount) {
  struct Case {
    const char* name;
    u8 count_before;
    u8 count_after;
    u8 light_before, light_after;
    std::size_t borders;
    u32 eax, ecx;
  };
  const u32 c = 0x0407;
  const u32 at = fx::counter(2, c);
  // The light byte changes, and the sight is asked, when the counter leaves 0 (0x13 to 0x03) or
  // returns to it (0x02 to 0x12). The counter stops at 0 and 255 instead of wrapping. When
  // IllumineCase counts up, ecx holds the old count low and the new one high, so 3 gives 3 * 257 +
  // 256 = 0x0403; EteintCase leaves the column 7 low and the new count high.
  const Case cases[] = {
      {"IllumineCase", 0, 1, 0x13, 0x03, 1, 2, 256},     {"IllumineCase", 3, 4, 0x10, 0x10, 0, 2, 3 * 257 + 256},
      {"IllumineCase", 255, 255, 0x10, 0x10, 0, 2, 255}, {"EteintCase", 0, 0, 0x00, 0x00, 0, at, 0x07},
      {"EteintCase", 2, 1, 0x00, 0x00, 0, at, 0x0107},   {"EteintCase", 1, 0, 0x02, 0x12, 1, at, 0x07},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = fx::game_image();
    fx::put8(m, ov_core::memory_map::kLocalPlayer, 2);
    fx::put8(m, at, k.count_before);
    fx::put8(m, fx::light(2, c), k.light_before);
    RecordingSight sight;
    auto r = mark(m, k.name, regs(c, 2), sight);
    ASSERT_TRUE(r.has_value()) << k.name << " " << int{k.count_before};
    EXPECT_EQ(fx::get8(m, at), k.count_after) << k.name << " " << int{k.count_before};
    EXPECT_EQ(fx::get8(m, fx::light(2, c)), k.light_after) << k.name << " " << int{k.count_before};
    EXPECT_EQ(sight.borders_calls.size(), k.borders);
    EXPECT_EQ(sight.minimap_calls.size(), k.borders);  // the local player's picture follows the edges
    EXPECT_EQ(r->eax, k.eax) << k.name << " " << int{k.count_before};
    EXPECT_EQ(r->ecx, k.ecx) << k.name << " " << int{k.count_before};
    if (k.borders == 1) {
      const bool lighting = std::string(k.name) == "IllumineCase";
      EXPECT_EQ(sight.borders_calls[0], (RecordingSight::BordersCall{fx::light(2, 0), static_cast<u16>(c), lighting}));
      EXPECT_EQ(sight.minimap_calls[0].mode, lighting ? 2u : 3u);
    }
  }
}

TEST(VisionStructure, DiscoverCoversTheRingInsideTheMap) {
  struct Case {
    u32 origin;
    u32 width, height;
    std::vector<u16> cells;
  };
  // A cell is row * 256 + column. Around a 2 x 1 structure at 0x0000 the ring spans rows -1 to 1
  // and columns -1 to 2, of which six cells are on the map. At 0xFEFF, row 254 and column 255,
  // rows 253 to 255 and columns 254 and 255 remain.
  const Case cases[] = {
      // Top-left corner: row and column -1 are skipped.
      {0x0000, 2, 1, {0x0000, 0x0001, 0x0002, 0x0100, 0x0101, 0x0102}},
      // Bottom-right corner: row and column 256 are skipped.
      {0xFEFF, 1, 1, {0xFDFE, 0xFDFF, 0xFEFE, 0xFEFF, 0xFFFE, 0xFFFF}},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = fx::game_image();
    fx::plant_structure_type(m, 6, k.width, k.height);
    fx::plant_structure(m, 3, 6, k.origin);
    RecordingSight sight;
    auto r = mark(m, "BatimentDecouvre", regs(0x30003, 1), sight);
    ASSERT_TRUE(r.has_value());
    // The ring's rows run from -1 to the height inclusive, and both registers come back one past
    // the last: 2 for a height of 1.
    EXPECT_EQ(r->eax, k.height + 1);
    EXPECT_EQ(r->ecx, k.height + 1);
    std::vector<u16> walked;
    for (const auto& b : sight.borders_calls) walked.push_back(b.cell);
    EXPECT_EQ(walked, k.cells);
    for (u16 cell : k.cells) EXPECT_EQ(fx::get8(m, fx::discovery(1, cell)), 0) << cell;
  }
}

TEST(VisionStructure, LightUsesEdxForThePlayerAndEbxForTheFlag) {
  MemoriaJogo m = fx::game_image();
  fx::plant_structure_type(m, 6, 2, 2);
  fx::plant_structure(m, 3, 6, 0x0505);
  RecordingSight sight;
  // ecx holds 0: a player read from it would light player 0.
  auto r = mark(m, "BatimentIllumine", regs(3, 1, 1, 0), sight);
  ASSERT_TRUE(r.has_value());
  for (u32 cell : {0x0505u, 0x0506u, 0x0605u, 0x0606u}) {
    EXPECT_EQ(fx::get8(m, fx::counter(1, cell)), 1) << cell;
    EXPECT_EQ(fx::get8(m, fx::light(1, cell)), 0) << cell;
    EXPECT_EQ(fx::get8(m, fx::counter(0, cell)), 0) << cell;
  }
  // Lighting covers the footprint alone. Column 7 is just right of a structure two cells wide at
  // column 5, a place the ring of BatimentDecouvre would include.
  EXPECT_EQ(fx::get8(m, fx::counter(1, 0x0507)), 0);
  // The walk leaves the height in eax, the next column in edx and the last
  // cell's second word in ecx.
  EXPECT_EQ(r->eax, 2u);
  EXPECT_EQ(r->edx, 2u);
  EXPECT_EQ(r->ecx, 256u);
  EXPECT_EQ(r->esp, 0x1000u);

  // The same image is used again, so the counters stand at 1 and drop back to 0, which sets the
  // hidden bit.
  auto out = mark(m, "BatimentIllumine", regs(3, 1, 0x100, 0), sight);  // flag low byte 0 puts out
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(fx::get8(m, fx::counter(1, 0x0606)), 0);
  EXPECT_EQ(fx::get8(m, fx::light(1, 0x0606)), 0x10);
}

TEST(VisionStructure, LightStopsAtTheMapEdge) {
  MemoriaJogo m = fx::game_image();
  fx::plant_structure_type(m, 6, 3, 3);
  // The structure spans rows and columns 254 to 256, so four of its nine cells are on the map.
  // Without a stop at the edge, 0xFEFE + 2 would be 0xFF00, the first cell of the next row.
  fx::plant_structure(m, 3, 6, 0xFEFE);
  RecordingSight sight;
  ASSERT_TRUE(mark(m, "BatimentIllumine", regs(3, 0, 1), sight).has_value());
  std::vector<u16> walked;
  for (const auto& b : sight.borders_calls) walked.push_back(b.cell);
  EXPECT_EQ(walked, (std::vector<u16>{0xFEFE, 0xFEFF, 0xFFFE, 0xFFFF}));
}

TEST(VisionStructure, MonstersDiscoverThroughTheFifthPointerLegacyBehaviour) {
  // Legacy behaviour: the discovery map pointer of player 4 is the slot after
  // player 3's, which holds player 0's light map.
  MemoriaJogo m = fx::game_image();
  RecordingSight sight;
  ASSERT_TRUE(mark(m, "DecouvreCase", regs(0x0808, 4), sight).has_value());
  EXPECT_EQ(fx::get8(m, fx::light(0, 0x0808)), 0);
  EXPECT_EQ(sight.borders_calls.at(0).map, fx::light(0, 0));
}

TEST(VisionEntry, DefaultSightKeepsTheFogEdgesOfThePlayerSightModule) {
  MemoriaJogo m = fx::game_image();
  fx::put16(m, ov_core::memory_map::kMapWidth, 64);
  fx::put16(m, ov_core::memory_map::kMapHeight, 64);
  fx::put8(m, fx::discovery(1, 0x0807), 0x12);  // the west neighbour's east edge faces the cell
  ASSERT_TRUE(mark(m, "DecouvreCase", regs(0x0808, 1)).has_value());
  // The west neighbour loses edge bit 0x02 and keeps its hidden bit 0x10: uncovering a cell opens
  // the facing edge without discovering the cell beside it.
  EXPECT_EQ(fx::get8(m, fx::discovery(1, 0x0807)), 0x10);
  EXPECT_EQ(fx::get8(m, fx::discovery(1, 0x0808)), 0);
}

// --- MiniMapRecentre -------------------------------------------------------------------

TEST(MiniMapRecentre, KeepsTheWindowInsideTheMarginsAndTheViewInsideTheMap) {
  // The window's far limits are 25 * 32 - 100 - 32 - 2 = 666 and 17 * 32 - 80 - 32 - 2 = 430, the
  // view's 64 - 25 = 39 and 64 - 17 = 47. In these rows eax is the map height 64 while top + 17 is
  // below 64, and otherwise the excess: top 47 gives 0, top 60 gives 13.
  struct Case {
    u16 x, y;              // minimap window left and top
    u16 left, top;         // view origin
    u16 x_after, y_after;  // window after
    u16 left_after, top_after;
    u32 eax;
  };
  // Margin 1 (32 pixels), view 25 x 17 cells, window 100 x 80 pixels, map 64 x 64.
  const Case cases[] = {
      {10, 500, 0, 0, 32, 17 * 32 - 80 - 32 - 2, 0, 0, 64},            // before the margin, past the far one
      {700, 40, 39, 40, 25 * 32 - 100 - 32 - 2, 40, 39, 40, 64},       // past the far margin; view fits
      {100, 100, 50, 47, 100, 100, 39, 47, 0u + 17 + 47 - 64},         // the view is pulled back into the map
      {100, 100, 3, 60, 100, 100, 3, 47, 0xFFFF0000u + 17 + 60 - 64},  // edx - ebx high words join the result
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::game_image();
    fx::put8(m, ov_core::memory_map::kViewMargin, 1);
    fx::put16(m, ov_core::memory_map::kViewWidth, 25);
    fx::put16(m, ov_core::memory_map::kViewHeight, 17);
    fx::put16(m, ov_core::memory_map::kMapWidth, 64);
    fx::put16(m, ov_core::memory_map::kMapHeight, 64);
    fx::put16(m, ov_core::memory_map::kMinimapExtentX, 100);
    fx::put16(m, ov_core::memory_map::kMinimapExtentY, 80);
    fx::put16(m, ov_core::memory_map::kMinimapX, c.x);
    fx::put16(m, ov_core::memory_map::kMinimapY, c.y);
    fx::put16(m, ov_core::memory_map::kOriginX, c.left);
    fx::put16(m, ov_core::memory_map::kOriginY, c.top);
    Registers regs;
    // The last row alone expects a high half. With edx 0, subtracting ebx 0x10000 leaves 0xFFFF
    // there, and the excess 13 makes it 0xFFFF000D.
    if (c.eax > 0xFFFF) regs.ebx = 0x10000;
    const Result<u32> r = cv::recentre(m, regs);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, c.eax) << c.x << "," << c.y;
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kMinimapX), c.x_after);
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kMinimapY), c.y_after);
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kOriginX), c.left_after);
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kOriginY), c.top_after);
  }
}

// --- Minimap marks and the minimap view ------------------------------------------------------------

Registers structure_regs(u32 s, u32 esi = 0, u32 edi = 0, u32 esp = 0x4F0000) {
  Registers r;
  r.eax = s;
  r.esi = esi;
  r.edi = edi;
  r.esp = esp;
  return r;
}

TEST(StructureMinimap, FootprintInsideTheMapInTheOwnersColour) {
  MemoriaJogo m = fx::game_image();
  fx::plant_structure_type(m, 6, 2, 2);
  // Two columns starting at 255 reach column 256, which is off the map, so just 0xFEFF and 0xFFFF
  // are drawn, one per row.
  fx::plant_structure(m, 3, 6, 0xFEFF);
  fx::put8(m, fx::structure_record(3) + ov_core::structure::kOwner.offset, 200);
  for (const bool shown : {true, false}) {
    RecordingSight sight;
    ASSERT_TRUE(cv::structure_minimap(m, 3, shown, sight).has_value());
    const u32 mode = shown ? 6 : 7;
    EXPECT_EQ(sight.minimap_calls,
              (std::vector<RecordingSight::MinimapCall>{{200, 0xFEFF, mode}, {200, 0xFFFF, mode}}));
  }
  RecordingSight sight;
  const auto past = cv::structure_minimap(m, 1000, true, sight);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error(), EngineError::unported_callee("BatimentModifyMap structure index", 0x419E97));
  fx::plant_structure(m, 3, 22, 0xFEFF);
  const auto bad = cv::structure_minimap(m, 3, true, sight);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), EngineError::unported_callee("BatimentModifyMap structure type", 0x419EC0));
  EXPECT_TRUE(sight.minimap_calls.empty());
}

TEST(MiniMapSetPos, AddsTheOffsetsAndClampsNegativeSums) {
  struct Case {
    const char* what;
    u32 eax, ebx, ecx;
    u16 scroll_x, scroll_y;
    u32 edx, ebx_after, ecx_after;
  };
  // With offsets 3 and 4 the first row stores 5 + 3 = 8 and 6 + 4 = 10; ebx keeps its upper half
  // above the 4, and ecx is that ebx plus 6. In the second, 0xFFFB counts as -5, so the sum -2 is
  // stored as 0 while edx keeps -2; -16 + 4 is negative too, and ecx ends as the clamped 0.
  const Case cases[] = {
      {"offsets added, upper halves kept", 0x00010005, 0x00020000, 6, 8, 10, 8, 0x00020004, 0x0002000A},
      {"a negative sum clamps to 0", 0xFFFB, 0, 0xFFFFFFF0, 0, 0, 0xFFFFFFFE, 4, 0},
  };
  for (const Case& k : cases) {
    MemoriaJogo m = fx::game_image();
    fx::put16(m, ov_core::memory_map::kMinimapOffsetX, 3);
    fx::put16(m, ov_core::memory_map::kMinimapOffsetY, 4);
    fx::put16(m, ov_core::memory_map::kViewWidth, 25);
    fx::put16(m, ov_core::memory_map::kViewHeight, 17);
    fx::put16(m, ov_core::memory_map::kMapWidth, 200);
    fx::put16(m, ov_core::memory_map::kMapHeight, 200);
    fx::put16(m, ov_core::memory_map::kMinimapExtentX, 100);
    fx::put16(m, ov_core::memory_map::kMinimapExtentY, 80);
    Registers in = structure_regs(k.eax, 0x51, 0x52, 0x1000);
    in.ebx = k.ebx;
    in.ecx = k.ecx;
    auto r = cv::set_minimap_position(m, in);
    ASSERT_TRUE(r.has_value()) << k.what << ": " << r.error().display();
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kMinimapX), k.scroll_x) << k.what;
    EXPECT_EQ(fx::get16(m, ov_core::memory_map::kMinimapY), k.scroll_y) << k.what;
    EXPECT_EQ(r->eax, 200u) << k.what;  // the view fits: the map height
    EXPECT_EQ(r->edx, k.edx) << k.what;
    EXPECT_EQ(r->ebx, k.ebx_after) << k.what;
    EXPECT_EQ(r->ecx, k.ecx_after) << k.what;
    EXPECT_EQ(r->esi, 0x51u) << k.what;
    EXPECT_EQ(r->esp, 0x1000u) << k.what;
  }
}

}  // namespace

}  // namespace discovery_test
