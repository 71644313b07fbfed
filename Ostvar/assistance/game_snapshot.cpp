/*
 * Builds one picture of the running game from up to three batches of memory reads, then answers
 * from that copy alone which screen pixels can be clicked. Each batch depends on the one before:
 * the first gives the mission flag, the zone range and the addresses of the unit table and cell
 * map, the second fetches the records, and the third is asked for only when the local player has a
 * main structure. A batch that fails or comes back short discards the whole picture. The pixel
 * queries do no reading, so their answers are as old as the snapshot.
 */
#include "Ostvar/assistance/game_snapshot.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "Ostvar/assistance/memory_reads.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/screen_records.hpp"
#include "state/selection_list_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ostvar::assistance {

namespace {

namespace mm = ov_core::memory_map;
namespace unit = ov_core::unit;
namespace structure = ov_core::structure;
namespace structure_type = ov_core::structure_type;
namespace zone = ov_core::zone;
namespace selection_list = ov_core::selection_list;
using memory_reads::Bytes;
using memory_reads::field;
using memory_reads::kCellPixels;
using memory_reads::kMainStructure;
using memory_reads::kMissionMode;
using memory_reads::value_at;
using std::int32_t;
using std::int8_t;
using std::uint16_t;
using std::uint32_t;
using std::uint8_t;

// The first batch reads neighbours of the memory map as one region each.
static_assert(mm::kOriginY == mm::kOriginX + 2 && mm::kViewWidth == mm::kOriginX + 4 &&
              mm::kViewHeight == mm::kOriginX + 6);
static_assert(mm::kMapHeight == mm::kMapWidth + 2);
static_assert(mm::kMinimapY == mm::kMinimapX + 2);
static_assert(mm::kMinimapHeight == mm::kMinimapWidth + 2);
static_assert(mm::kZoneLast == mm::kZoneFirst + 2);

constexpr int kLastZoneIndex = 63;
// Bounds the third batch: 256 rows of 256 two-byte entries are at most 131072 bytes.
constexpr int kMaxMapHeight = 256;
constexpr std::uint32_t kCellsPerRow = 256;
constexpr std::uint32_t kCellEntryBytes = sizeof(uint16_t);  // a cell-map entry
constexpr int kStructureBit = 0x8000;                        // a cell-map entry naming a structure

// The type record of a main structure, read up to its footprint's width and height.
constexpr std::uint32_t kMainType = mm::kStructureTypes + structure_type::kSize * kMainStructure;
// Whichever of the two fields ends later sets the length, so their order in the record does not
// matter.
constexpr std::uint32_t kMainFootprintEnd = std::max(structure_type::kWidth.end(), structure_type::kHeight.end());

// The reader of a batch: one list per region, each of its requested length.
std::optional<std::vector<Bytes>> ask(const BatchReader& reader, const std::vector<Region>& regions) {
  std::optional<std::vector<Bytes>> answer = reader(regions);
  if (!answer || answer->size() != regions.size()) return std::nullopt;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    // One region of the wrong length fails the batch, because the callers then read at fixed
    // offsets inside each region.
    if ((*answer)[i].size() != regions[i].length) return std::nullopt;
  }
  return answer;
}

}  // namespace

std::optional<GameSnapshot> GameSnapshot::read(const BatchReader& reader) {
  // The order here fixes the indices b[0] to b[10] below; a region added in the middle shifts all
  // that follow.
  const std::vector<Region> first_batch = {
      {mm::kGameMode, 1},   {mm::kLocalPlayer, 1},  {mm::kOriginX, 8},  {mm::kMapWidth, 4},
      {mm::kViewMargin, 1}, {mm::kMinimapShown, 1}, {mm::kMinimapX, 4}, {mm::kMinimapWidth, 4},
      {mm::kZoneFirst, 4},  {mm::kUnitTablePtr, 4}, {mm::kUnitMap, 4},
  };
  const auto one = ask(reader, first_batch);
  if (!one) return std::nullopt;
  const std::vector<Bytes>& b = *one;

  GameSnapshot s;
  s.in_mission = value_at<uint8_t>(b[0]) == kMissionMode;
  s.local_player = value_at<uint8_t>(b[1]);
  s.view_x = value_at<uint16_t>(b[2]);
  s.view_y = value_at<uint16_t>(b[2], mm::kOriginY - mm::kOriginX);
  s.view_w = value_at<uint16_t>(b[2], mm::kViewWidth - mm::kOriginX);
  s.view_h = value_at<uint16_t>(b[2], mm::kViewHeight - mm::kOriginX);
  s.map_w = value_at<uint16_t>(b[3]);
  s.map_h = value_at<uint16_t>(b[3], mm::kMapHeight - mm::kMapWidth);
  const int margin = value_at<uint8_t>(b[4]);  // a signed byte
  // Undoes the unsigned read by hand: 255 becomes -1, while 127 stays 127.
  s.margin = margin < 128 ? margin : margin - 256;
  s.minimap_visible = value_at<uint8_t>(b[5]) != 0;
  s.minimap_x = value_at<uint16_t>(b[6]);
  s.minimap_y = value_at<uint16_t>(b[6], mm::kMinimapY - mm::kMinimapX);
  s.minimap_w = value_at<uint16_t>(b[7]);
  s.minimap_h = value_at<uint16_t>(b[7], mm::kMinimapHeight - mm::kMinimapWidth);
  const int first_zone = value_at<uint16_t>(b[8]);
  const int last_zone = value_at<uint16_t>(b[8], mm::kZoneLast - mm::kZoneFirst);
  const uint32_t unit_table = value_at<uint32_t>(b[9]);
  const uint32_t cell_map = value_at<uint32_t>(b[10]);

  // Outside a mission the two pointers are not followed and the ranges are not checked: zones,
  // units and structures stay empty and the selection keeps its defaults.
  if (!s.in_mission) return s;
  // Has to come before the second batch, whose addresses and lengths are computed from these
  // values; a first zone above the last would wrap the unsigned length.
  if (s.local_player > 3 || first_zone > last_zone || last_zone > kLastZoneIndex || s.map_h > kMaxMapHeight) {
    return std::nullopt;
  }

  const auto player = static_cast<std::uint32_t>(s.local_player);
  // Only the zones in use are read: with first 10 and last 12 the region starts at record 10 and
  // holds three records.
  const std::vector<Region> second_batch = {
      {mm::kZones + zone::kSize * static_cast<std::uint32_t>(first_zone),
       zone::kSize * static_cast<std::uint32_t>(last_zone - first_zone + 1)},
      {mm::kSelectionLists + selection_list::kSize * player, selection_list::kCount.end()},
      {mm::kSelectedStructures + 2 * player, 2},
      {unit_table, unit::kSize * mm::kUnitSlots},
      {mm::kStructureTable, structure::kSize * mm::kStructureSlots},
  };
  const auto two = ask(reader, second_batch);
  if (!two) return std::nullopt;
  const std::vector<Bytes>& c = *two;

  for (int z = first_zone; z <= last_zone; ++z) {
    // Offsets count from the first zone read, not from zone 0.
    const auto at = static_cast<std::size_t>(z - first_zone) * zone::kSize;
    // The corners are signed: a zone may reach off the screen.
    const auto corner = [&](ov_core::record::Field<uint32_t> f) { return static_cast<int32_t>(field(c[0], at, f)); };
    s.zones.push_back({z, corner(zone::kLeft), corner(zone::kTop), corner(zone::kRight), corner(zone::kBottom)});
  }
  s.selected_units = field(c[1], 0, selection_list::kCount);
  s.selected_structure = value_at<uint16_t>(c[2]);

  for (std::uint32_t slot = 0; slot < mm::kUnitSlots; ++slot) {
    const std::size_t r = std::size_t{slot} * unit::kSize;
    const int state = field(c[3], r, unit::kState);
    if (state == static_cast<int>(ov_core::UnitState::Free) || state == static_cast<int>(ov_core::UnitState::Dying)) {
      continue;
    }
    // Skipped slots leave gaps, so the slot number is stored and differs from the position in the
    // list.
    s.units.push_back({static_cast<int>(slot), field(c[3], r, unit::kOwner), field(c[3], r, unit::kType), state,
                       field(c[3], r, unit::kCell), field(c[3], r, unit::kPlaced) != 0});
  }

  struct Candidate {
    int index;
    int origin;
    int state;
  };
  // Gathered before their cells are known, so that the footprint and the cell map are read once
  // for all of them, or not at all.
  std::vector<Candidate> candidates;
  for (std::uint32_t slot = 0; slot < mm::kStructureSlots; ++slot) {
    const std::size_t r = std::size_t{slot} * structure::kSize;
    const int state = field(c[4], r, structure::kStatus);
    if (state == 0 || field(c[4], r, structure::kOwner) != s.local_player ||
        field(c[4], r, structure::kType) != kMainStructure) {
      continue;
    }
    candidates.push_back({static_cast<int>(slot), field(c[4], r, structure::kCell), state});
  }
  if (candidates.empty()) return s;

  const std::vector<Region> third_batch = {
      {kMainType, kMainFootprintEnd},
      {cell_map, static_cast<std::uint32_t>(s.map_h) * kCellsPerRow * kCellEntryBytes},
  };
  const auto three = ask(reader, third_batch);
  if (!three) return std::nullopt;
  const int columns = field((*three)[0], 0, structure_type::kWidth);
  const int rows = field((*three)[0], 0, structure_type::kHeight);
  const Bytes& cells = (*three)[1];
  for (const Candidate& k : candidates) {
    Structure st{k.index, s.local_player, kMainStructure, k.state, {}};
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        // The next row is 256 further on whatever the map's width: origin 2570 (column 10, row 10)
        // with row 1 and column 2 gives 2828, column 12 of row 11. The mask keeps the number
        // within 16 bits.
        const int cell = (k.origin + static_cast<int>(kCellsPerRow) * row + column) & 0xFFFF;
        const auto at = kCellEntryBytes * static_cast<std::uint32_t>(cell);
        // Only the map's own rows were read, so a footprint cell below the last one is skipped.
        if (at + kCellEntryBytes > cells.size()) continue;
        const int entry = value_at<uint16_t>(cells, at);
        // Bits 5 to 14 hold the structure's index: 0x8060 names structure 3. A footprint cell the
        // map gives to something else is left out.
        if ((entry & kStructureBit) != 0 && ((entry >> 5) & 0x3FF) == k.index) st.cells.push_back(cell);
      }
    }
    // Added even when no cell matched, so its cell list can be empty.
    s.structures.push_back(std::move(st));
  }
  return s;
}

std::optional<GameSnapshot> GameSnapshot::read(const ConcatenatedReader& reader) {
  // The adapter holds the reader by reference, which is enough because it lives only for this
  // call.
  return read(
      BatchReader([&reader](const std::vector<Region>& regions) { return memory_reads::read_split(reader, regions); }));
}

int GameSnapshot::zone_at(int x, int y) const {
  // Where zones overlap, the first in the list wins.
  for (const Zone& z : zones) {
    if (z.contains(x, y)) return z.id;
  }
  return 0;
}

bool GameSnapshot::clear_of_zones(int x, int y) const { return zone_at(x, y) == 0; }

std::optional<ScreenPixel> GameSnapshot::click_pixel(int cell) const {
  const int w = kCellPixels * view_w;
  const int h = kCellPixels * view_h;
  const int border = kCellPixels * margin;
  // The cell's middle relative to the view: column 12 with the view at column 5 gives 32 × 7 + 16
  // = 240.
  const int px = kCellPixels * ((cell % 256) - view_x) + kCellPixels / 2;
  const int py = kCellPixels * ((cell / 256) - view_y) + kCellPixels / 2;
  if (px < border || px >= w - border || py < border || py >= h - border || px > 799 || py > 599) return std::nullopt;
  if (!clear_of_zones(px, py)) return std::nullopt;
  return ScreenPixel{px, py};
}

std::optional<ScreenPixel> GameSnapshot::deselect_pixel() const {
  const int w = kCellPixels * view_w;
  const int h = kCellPixels * view_h;
  // Eight pixels further in than the margin, so the corner tries do not sit on its edge.
  const int d = kCellPixels * margin + 8;
  // Tried in order: the middle, the four quarter points, then the inset corners. With a 25 × 17
  // view and no margin the first is (400, 272) and the last (791, 535).
  const ScreenPixel tries[] = {
      {w / 2, h / 2}, {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4},     {3 * w / 4, 3 * h / 4},
      {d, d},         {w - d - 1, d}, {d, h - d - 1},     {w - d - 1, h - d - 1},
  };
  for (const ScreenPixel& p : tries) {
    if (p.x >= d && p.x < w - d && p.y >= d && p.y < h - d && p.x <= 799 && p.y <= 599 && clear_of_zones(p.x, p.y)) {
      return p;
    }
  }
  return std::nullopt;
}

namespace {

// One axis of the legacy minimap press (divisions truncate toward zero).
int minimap_axis(int offset, int view, int minimap, int map) {
  if (minimap == 0 || map == 0) return 0;
  const int half = (view * minimap / map) / 2;
  int origin = map * (offset - half) / minimap;
  // A negative origin has this bit set and becomes 0: offset 5 would give -7.
  if ((origin & 0x8000) != 0) origin = 0;
  // Keeps the view's far edge on the map: offset 127 gives 115, which is pulled back to 103.
  if (view + origin > map) origin = map - view;
  return origin;
}

// The offsets 0 .. count − 1 ordered by how near their origin comes to `want`.
std::vector<int> nearest_offsets(int count, int want, const std::function<int(int)>& origin_of) {
  std::vector<int> offsets(static_cast<std::size_t>(std::max(count, 0)));
  std::iota(offsets.begin(), offsets.end(), 0);
  std::vector<int> distance(offsets.size());
  for (int o : offsets) distance[static_cast<std::size_t>(o)] = std::abs(origin_of(o) - want);
  // A stable sort, so that of equally near offsets the smaller comes first and the choice is
  // repeatable.
  std::stable_sort(offsets.begin(), offsets.end(), [&distance](int a, int b) {
    return distance[static_cast<std::size_t>(a)] < distance[static_cast<std::size_t>(b)];
  });
  return offsets;
}

}  // namespace

ScreenPixel GameSnapshot::minimap_origin(int dx, int dy) const {
  return {minimap_axis(dx, view_w, minimap_w, map_w), minimap_axis(dy, view_h, minimap_h, map_h)};
}

std::optional<ScreenPixel> GameSnapshot::minimap_press(int cell) const {
  if (!minimap_visible || map_w <= 0 || map_h <= 0 || minimap_w <= 0 || minimap_h <= 0) return std::nullopt;
  constexpr int kMinimapZone = 10;
  constexpr std::size_t kTries = 8;
  // The origin that centres the cell, held within the map: with a view of 25 on a map of 128,
  // column 60 wants 48, column 5 wants 0 and column 120 wants 103.
  const int want_x = std::min(std::max(0, map_w - view_w), std::max(0, (cell % 256) - view_w / 2));
  const int want_y = std::min(std::max(0, map_h - view_h), std::max(0, (cell / 256) - view_h / 2));
  // The axes can be searched apart because each origin coordinate depends on its own offset alone.
  const std::vector<int> xs = nearest_offsets(minimap_w, want_x, [this](int dx) { return minimap_origin(dx, 0).x; });
  const std::vector<int> ys = nearest_offsets(minimap_h, want_y, [this](int dy) { return minimap_origin(0, dy).y; });
  // At most 64 points are tried, the eight nearest offsets of each axis, varying x before y. A
  // point counts only if the minimap's zone is the first one found there, so the pixel returned
  // may bring the view near the wanted origin rather than exactly onto it.
  for (std::size_t j = 0; j < std::min(kTries, ys.size()); ++j) {
    for (std::size_t i = 0; i < std::min(kTries, xs.size()); ++i) {
      const int x = minimap_x + xs[i];
      const int y = minimap_y + ys[j];
      if (x >= 0 && x <= 799 && y >= 0 && y <= 599 && zone_at(x, y) == kMinimapZone) return ScreenPixel{x, y};
    }
  }
  return std::nullopt;
}

}  // namespace ostvar::assistance
