// ovtool buildings DIR OUT.png: a contact sheet of the building drawers, one
// row per building word (and the gate and the wall), one column per state:
// under construction at levels 0, 99, 100 and 200, standing empty, inhabited,
// sinking while dismantled, and burning. Each building is drawn by the
// building pass as the game screen would draw it, with the folder's sprites,
// for an owner the viewer sees in colour. A building whose drawer stops is
// shown as a dark box; the tool prints one legend line per row and every stop.
#include <cstdio>
#include <string>
#include <vector>

#include "command.hpp"
#include "ovtool_support/asset_folder.hpp"
#include "ovtool_support/contact_sheet.hpp"
#include "ovtool_support/error_words.hpp"
#include "png_file.hpp"
#include "render/palette_tables.hpp"
#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ovtool::cmd_buildings {
namespace {

using ov_core::Bytes;
using ov_core::i32;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
namespace mm = ov_core::memory_map;

constexpr const char* kBuildingsUsage = "usage: ovtool buildings DIR OUT.png\n";

// Where the sheet's image keeps its maps and tables.
constexpr u32 kUnits = 0x1500000;
// One 16-bit word per cell of a 256 by 256 map, hence the 131072 bytes reserved for it. A cell's
// word lies at twice its index, as in the terrain block.
constexpr u32 kUnitMap = 0x1700000;
constexpr u32 kTerrain = 0x1000000;
constexpr u32 kSight = 0x1400000;
constexpr u32 kThread = 0x1800000;
constexpr u32 kGrey = 0x1900000;

// The slot of the one structure on the sheet. Both the unit-map word and the record address are
// derived from it, so place() can swap the record without touching the map.
constexpr u32 kStructure = 7;
constexpr u32 kDweller = 3;           // a unit of type 9 that brings a structure to life
constexpr u16 kTime = 200;            // construction time: build points are the level
// The index is x + 256 * y, here 3084. At 32 pixels a cell, column and row 12 give the pixel 384
// used below, so the three constants must change together.
constexpr u16 kCell = 12 + 256 * 12;  // view cell (12, 12) of a view at (0, 0)
constexpr i32 kX = 384, kY = 384;     // its pixel
constexpr int kCellWidth = 320, kCellHeight = 320;
// The window starts at 384 - 224 = 160 on both axes and ends at 480, inside the 800 by 600 screen.
// More of it lies above and left of the cell's pixel than below and right.
constexpr int kLeft = 224, kAbove = 224;  // the window around the cell's pixel

// Record offsets the sheet sets.
constexpr u32 kBagCapacity = 14, kBagCount = 12, kBagValue0 = 18, kBagCode0 = 78, kSinking = 132, kHandled = 136,
              kUpgrade = 130;

// The word goes into the terrain map and the type into the structure record, while the code is
// handed straight to the drawer. The type alone doesn't identify a row: 0x2ED and 0x42A share type
// 6, and the gate and wall share word 5 and differ by code and type.
struct Row {
  const char* name;
  u16 word;
  u8 code;  // 253 gate, 254 wall, else 0
  u8 type;  // structure type
};

const std::vector<Row>& rows() {
  static const std::vector<Row> all = {
      {"0x2CB type-1 facade", 0x2CB, 0, 1},
      {"0x2ED", 0x2ED, 0, 6},
      {"0x2FB", 0x2FB, 0, 0},
      {"0x30D cave", 0x30D, 0, 3},
      {"0x326", 0x326, 0, 13},
      {"0x343", 0x343, 0, 5},
      {"0x35E", 0x35E, 0, 14},
      {"0x37A", 0x37A, 0, 16},
      {"0x388", 0x388, 0, 19},
      {"0x390", 0x390, 0, 17},
      {"0x398 stage object", 0x398, 0, 4},
      {"0x3B0 hangar", 0x3B0, 0, 8},
      {"0x3CE monastery", 0x3CE, 0, 20},
      {"0x3E1", 0x3E1, 0, 7},
      {"0x3F8", 0x3F8, 0, 18},
      {"0x406", 0x406, 0, 10},
      {"0x40E", 0x40E, 0, 21},
      {"0x42A", 0x42A, 0, 6},
      {"0x436", 0x436, 0, 11},
      {"gate (object code 253)", 5, 253, 12},
      {"wall (object code 254)", 5, 254, 9},
  };
  return all;
}

// One column: the status, the build points, inhabited, sinking height, damage.
struct State {
  const char* name;
  u8 status;
  u16 progress;
  bool inhabited;
  u16 sinking;
  u16 damage;
};

// Builds 99 and 100 sit on either side of half the 200 build points, so a change of picture at the
// midpoint shows between neighbouring columns. Outside the sinking column the height stays at 200.
constexpr State kStates[] = {
    {"build 0", 1, 0, false, 200, 0},     {"build 99", 1, 99, false, 200, 0},  {"build 100", 1, 100, false, 200, 0},
    {"build 200", 1, 200, false, 200, 0}, {"standing", 5, 200, false, 200, 0}, {"inhabited", 5, 200, true, 200, 0},
    {"sinking", 3, 200, false, 120, 0},   {"burning", 5, 200, true, 200, 200},
};

// Builds the memory the drawer reads: zeroed blocks first, then the pointers and globals that lead
// to them. It runs once per sheet; place() changes only the structure record and one terrain word
// afterwards. On failure it fills in the error and returns nothing.
std::optional<ov_core::memory::MemoriaJogo> sheet_image(const ov_core::render_assets::Assets& assets,
                                                        std::string& error) {
  std::vector<std::pair<u32, Bytes>> blocks;
  blocks.emplace_back(0x490000, Bytes(0x530000 - 0x490000, 0));
  blocks.emplace_back(kTerrain, Bytes(131072, 0));
  blocks.emplace_back(kUnitMap, Bytes(131072, 0));
  blocks.emplace_back(kSight, Bytes(4 * 65536, 0));
  blocks.emplace_back(kUnits, Bytes(mm::kUnitSlots * ov_core::unit::kSize, 0));
  blocks.emplace_back(kThread, Bytes(64, 0));
  const auto grey = ov_core::palette_tables::gris(assets.palette());
  blocks.emplace_back(kGrey, Bytes(grey.begin(), grey.end()));
  auto image = ov_core::memory::MemoriaJogo::from_blocks(std::move(blocks));
  if (!image) {
    error = "sheet image: " + image.error().display();
    return std::nullopt;
  }
  auto& m = *image;
  // The && chain stops at the first write that fails, and every later loop tests ok, so one check
  // at the end covers them all. The clip edges are the last pixels, 799 and 599, while the screen
  // sizes are counts. The cell's unit-map word is 0x8000 | 7 << 5 = 0x80E0.
  bool ok = m.set_u32(mm::kUnitTablePtr, kUnits) && m.set_u32(mm::kGreyTable, kGrey) &&
            m.set_u32(mm::kThreadGetter, mm::kThreadGetterValue) && m.set_u32(mm::kThreadDataPointer, kThread) &&
            m.set_u32(mm::kUnitMap, kUnitMap) && m.set_u32(mm::kTerrainWords, kTerrain) &&
            m.set_u16(mm::kUnitHovered, 0xFFFF) && m.set_u16(mm::kStructureHovered, 0xFFFF) &&
            m.set_u16(mm::kClipRight, 799) && m.set_u16(mm::kClipBottom, 599) && m.set_u16(mm::kViewWidth, 25) &&
            m.set_u16(mm::kViewHeight, 18) && m.set_u16(mm::kScreenWidth, 800) && m.set_u16(mm::kScreenHeight, 600) &&
            m.set_u8(mm::kCaveLevel + 6, 4) &&
            m.set_u16(kUnitMap + 2u * kCell, static_cast<u16>(0x8000 | kStructure << 5));
  // Each of the four light maps gets its own 65536 bytes of the sight block; number 1 starts at
  // 0x1410000. The selection words get 0xFFFF, which can't match slot 7.
  for (u32 p = 0; ok && p < 4; ++p) {
    ok = m.set_u32(mm::kLightMaps + 4 * p, kSight + 65536 * p) && m.set_u16(mm::kSelectedStructures + 2 * p, 0xFFFF);
  }
  // Every type gets the same full progress, so a state's build points mean the same fraction in
  // each row: 100 is half built whatever the building.
  for (u32 t = 0; ok && t < ov_core::structure_type::kTypes; ++t) {
    ok = static_cast<bool>(
        m.put(mm::kStructureTypes + ov_core::structure_type::kSize * t, ov_core::structure_type::kFullProgress, kTime));
  }
  for (u32 t = 0; ok && t < ov_core::unit_type::kTypes; ++t)
    ok = static_cast<bool>(m.put(mm::unit_type_record(t), ov_core::unit_type::kFullHitPoints, 100));
  // Multiplying by 7 and keeping the low byte gives each value from 0 to 255 once, because 7 is
  // odd: entry 37 holds 259 - 256 = 3. The table is fixed, so it adds no variation between runs.
  for (u32 i = 0; ok && i < 256; ++i) ok = static_cast<bool>(m.set_u8(mm::kPermutation + i, static_cast<u8>(i * 7)));
  ok = ok && m.put(kUnits + ov_core::unit::kSize * kDweller, ov_core::unit::kType, 9);
  if (!ok) {
    error = "sheet image: a global could not be written";
    return std::nullopt;
  }
  return std::move(*image);
}

// The structure of a row in a state, written into the image.
bool place(ov_core::memory::MemoriaJogo& m, const Row& row, const State& state) {
  const u32 at = mm::kStructureTable + ov_core::structure::kSize * kStructure;
  // The record starts from zeros and is written whole, so nothing of the previous column, such as
  // its dweller or damage, carries over.
  Bytes r(ov_core::structure::kSize, 0);
  const auto put16 = [&](u32 offset, u32 v) { ov_core::le::put_u16(r.data() + offset, static_cast<u16>(v)); };
  r[ov_core::structure::kOwner.offset] = 1;
  r[ov_core::structure::kLit.offset + 0] = 1;
  r[ov_core::structure::kStatus.offset] = state.status;
  r[ov_core::structure::kType.offset] = row.type;
  put16(ov_core::structure::kProgress.offset, state.progress);
  put16(ov_core::structure::kDamage.offset, state.damage);
  put16(kSinking, state.sinking);
  put16(kHandled, 0xFFFF);
  put16(kUpgrade, kTime);  // a complete upgrade
  // Inhabited means a bag with room for one and one entry in it: unit 3, which sheet_image() gave
  // type 9.
  if (state.inhabited) {
    put16(kBagCapacity, 1);
    put16(kBagCount, 1);
    put16(kBagValue0, kDweller);
    r[kBagCode0] = 1;
  }
  return m.write(at, r) && m.set_u16(kTerrain + 2u * kCell, row.word);
}

int buildings(const Args& args) {
  std::string error;
  if (!check_positionals(args, {"DIR", "OUT.png"}, error)) return refuse("buildings", error, kBuildingsUsage);
  const std::string dir(args[0]), out(args[1]);
  const auto assets = read_assets(dir, error);
  if (!assets) {
    say("buildings", error);
    return 1;
  }
  auto cache = assets->initial_cache();
  if (!cache) {
    std::fprintf(stderr, "ovtool buildings: terrain cache: %s\n", error_words(cache.error()).c_str());
    return 1;
  }
  auto renderer = ov_core::render::Renderer::create(assets, Bytes(ov_core::render::kSurfaceSize, 0), std::move(*cache));
  if (!renderer) {
    std::fprintf(stderr, "ovtool buildings: renderer: %s\n", error_words(renderer.error()).c_str());
    return 1;
  }
  auto image = sheet_image(*assets, error);
  if (!image) {
    say("buildings", error);
    return 1;
  }
  const std::vector<Row>& all = rows();
  const int columns = static_cast<int>(std::size(kStates));
  // Eight states make the sheet 2560 pixels wide and 21 rows make it 6720 high.
  const int width = kCellWidth * columns;
  const int height = kCellHeight * static_cast<int>(all.size());
  Bytes picture(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  const u8 ground = ov_core::palette_tables::nearest(assets->palette(), 70 | 110 << 8 | 50 << 16, {});
  const u8 refused = ov_core::palette_tables::nearest(assets->palette(), 40 | 20 << 8 | 20 << 16, {});
  int stops = 0;
  std::printf("columns:");
  for (const State& s : kStates) std::printf(" %s;", s.name);
  std::printf(" owner 1\n");
  for (std::size_t r = 0; r < all.size(); ++r) {
    std::printf("row %zu: %s\n", r, all[r].name);
    for (std::size_t c = 0; c < std::size(kStates); ++c) {
      if (!place(*image, all[r], kStates[c])) return 1;
      Bytes& surface = renderer->surface_mut();
      // The surface is shared by all the drawings, so it is cleared to the ground colour before
      // each one; otherwise the previous building would show through.
      std::fill(surface.begin(), surface.end(), ground);
      auto context = renderer->fixture_context(*image);
      if (!context) return 1;
      const auto drawn = context->building(kX, kY, kCell, all[r].word, all[r].code, 0);
      u8 fill = 0;
      if (!drawn) {
        // Only a drawer's stop becomes a box on the sheet. Any other error ends the command before
        // the PNG is written.
        if (drawn.error().kind() != ov_core::render::Error::Kind::Stop) {
          std::fprintf(stderr, "ovtool buildings: row %zu %s: %s\n", r, kStates[c].name,
                       error_words(drawn.error()).c_str());
          return 1;
        }
        std::printf("  %s stops at 0x%x: %.*s\n", kStates[c].name, drawn.error().address(),
                    static_cast<int>(drawn.error().text().size()), drawn.error().text().data());
        fill = refused;
        ++stops;
      }
      // A stopped drawer may have left part of a building on the surface, so the cell is told
      // whether the drawing succeeded and which fill to use if not.
      copy_sheet_cell(picture, width, r, c, kCellWidth, kCellHeight, surface, kX - kLeft, kY - kAbove,
                      static_cast<bool>(drawn), fill);
    }
  }
  std::printf("%zu rows, %d stops\n", all.size(), stops);
  // An empty string means the file was written. Stops are only counted and printed: a sheet with
  // dark boxes still exits 0.
  const std::string written = write_indexed_png(out, width, height, picture, assets->palette());
  if (!written.empty()) {
    say("buildings", out + ": " + written);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace ovtool::cmd_buildings

OVTOOL_COMMAND(buildings, "buildings DIR OUT.png",
               "a contact sheet of the building drawers: one row per building word, gate and wall, one column per "
               "state (under construction at levels 0, 99, 100 and 200, standing, inhabited, sinking, burning)",
               ovtool::cmd_buildings::buildings, "ovtool buildings cd buildings.png");
