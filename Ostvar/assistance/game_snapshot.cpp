#include "Ostvar/assistance/game_snapshot.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "Ostvar/assistance/memory_reads.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ostvar::assistance {

namespace {

namespace mm = ov_core::memory_map;
namespace unit = ov_core::unit;
namespace structure = ov_core::structure;
namespace structure_type = ov_core::structure_type;
using memory_reads::Bytes;
using memory_reads::i32_at;
using memory_reads::i8_at;
using memory_reads::kCellPixels;
using memory_reads::kMainStructure;
using memory_reads::kMissionMode;
using memory_reads::kSelectionListBytes;
using memory_reads::u16_at;
using memory_reads::u32_at;
using memory_reads::u8_at;

constexpr std::uint32_t kZoneBytes = 16;  // a mouse zone: four signed 32-bit corners
constexpr int kLastZoneIndex = 63;
constexpr int kMaxMapHeight = 256;
constexpr std::uint32_t kCellsPerRow = 256;
constexpr int kStructureBit = 0x8000;  // a cell-map entry naming a structure

// The footprint of a main structure: the width and height of its type record.
constexpr std::uint32_t kMainFootprint =
    mm::kStructureTypes + structure_type::kSize * kMainStructure + structure_type::kWidth.offset;

// The reader of a batch: one list per region, each of its requested length.
std::optional<std::vector<Bytes>> ask(const BatchReader& reader, const std::vector<Region>& regions) {
  std::optional<std::vector<Bytes>> answer = reader(regions);
  if (!answer || answer->size() != regions.size()) return std::nullopt;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if ((*answer)[i].size() != regions[i].length) return std::nullopt;
  }
  return answer;
}

}  // namespace

std::optional<GameSnapshot> GameSnapshot::read(const BatchReader& reader) {
  const std::vector<Region> first_batch = {
      {mm::kGameMode, 1},   {mm::kLocalPlayer, 1},  {mm::kOriginX, 8},  {mm::kMapWidth, 4},
      {mm::kViewMargin, 1}, {mm::kMinimapShown, 1}, {mm::kMinimapX, 4}, {mm::kMinimapWidth, 4},
      {mm::kZoneFirst, 4},  {mm::kUnitTablePtr, 4}, {mm::kUnitMap, 4},
  };
  const auto one = ask(reader, first_batch);
  if (!one) return std::nullopt;
  const std::vector<Bytes>& b = *one;

  GameSnapshot s;
  s.in_mission = u8_at(b[0], 0) == kMissionMode;
  s.local_player = u8_at(b[1], 0);
  s.view_x = u16_at(b[2], 0);
  s.view_y = u16_at(b[2], 2);
  s.view_w = u16_at(b[2], 4);
  s.view_h = u16_at(b[2], 6);
  s.map_w = u16_at(b[3], 0);
  s.map_h = u16_at(b[3], 2);
  s.margin = i8_at(b[4], 0);
  s.minimap_visible = u8_at(b[5], 0) != 0;
  s.minimap_x = u16_at(b[6], 0);
  s.minimap_y = u16_at(b[6], 2);
  s.minimap_w = u16_at(b[7], 0);
  s.minimap_h = u16_at(b[7], 2);
  const int first_zone = u16_at(b[8], 0);
  const int last_zone = u16_at(b[8], 2);
  const std::uint32_t unit_table = u32_at(b[9], 0);
  const std::uint32_t cell_map = u32_at(b[10], 0);

  if (!s.in_mission) return s;
  if (s.local_player > 3 || first_zone > last_zone || last_zone > kLastZoneIndex || s.map_h > kMaxMapHeight) {
    return std::nullopt;
  }

  const auto player = static_cast<std::uint32_t>(s.local_player);
  const std::vector<Region> second_batch = {
      {mm::kZones + kZoneBytes * static_cast<std::uint32_t>(first_zone),
       kZoneBytes * static_cast<std::uint32_t>(last_zone - first_zone + 1)},
      {mm::kSelectionLists + kSelectionListBytes * player, 2},
      {mm::kSelectedStructures + 2 * player, 2},
      {unit_table, unit::kSize * mm::kUnitSlots},
      {mm::kStructureTable, structure::kSize * mm::kStructureSlots},
  };
  const auto two = ask(reader, second_batch);
  if (!two) return std::nullopt;
  const std::vector<Bytes>& c = *two;

  for (int z = first_zone; z <= last_zone; ++z) {
    const auto at = static_cast<std::size_t>(z - first_zone) * kZoneBytes;
    s.zones.push_back({z, i32_at(c[0], at), i32_at(c[0], at + 4), i32_at(c[0], at + 8), i32_at(c[0], at + 12)});
  }
  s.selected_units = u16_at(c[1], 0);
  s.selected_structure = u16_at(c[2], 0);

  for (std::uint32_t slot = 0; slot < mm::kUnitSlots; ++slot) {
    const std::size_t r = std::size_t{slot} * unit::kSize;
    const int state = u8_at(c[3], r + unit::kState.offset);
    if (state == static_cast<int>(ov_core::UnitState::Free) || state == static_cast<int>(ov_core::UnitState::Dying)) {
      continue;
    }
    s.units.push_back({static_cast<int>(slot), u8_at(c[3], r + unit::kOwner.offset),
                       u8_at(c[3], r + unit::kType.offset), state, u16_at(c[3], r + unit::kCell.offset),
                       u8_at(c[3], r + unit::kPlaced.offset) != 0});
  }

  struct Candidate {
    int index;
    int origin;
    int state;
  };
  std::vector<Candidate> candidates;
  for (std::uint32_t slot = 0; slot < mm::kStructureSlots; ++slot) {
    const std::size_t r = std::size_t{slot} * structure::kSize;
    const int state = u8_at(c[4], r + structure::kStatus.offset);
    if (state == 0 || u8_at(c[4], r + structure::kOwner.offset) != s.local_player ||
        u8_at(c[4], r + structure::kType.offset) != kMainStructure) {
      continue;
    }
    candidates.push_back({static_cast<int>(slot), u16_at(c[4], r + structure::kCell.offset), state});
  }
  if (candidates.empty()) return s;

  const std::vector<Region> third_batch = {
      {kMainFootprint, 4},
      {cell_map, static_cast<std::uint32_t>(s.map_h) * kCellsPerRow * 2},
  };
  const auto three = ask(reader, third_batch);
  if (!three) return std::nullopt;
  const int columns = u16_at((*three)[0], 0);
  const int rows = u16_at((*three)[0], 2);
  const Bytes& cells = (*three)[1];
  for (const Candidate& k : candidates) {
    Structure st{k.index, s.local_player, kMainStructure, k.state, {}};
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const int cell = (k.origin + static_cast<int>(kCellsPerRow) * row + column) & 0xFFFF;
        if (std::size_t{2} * static_cast<std::size_t>(cell) + 1 >= cells.size()) continue;
        const int entry = u16_at(cells, 2 * static_cast<std::size_t>(cell));
        if ((entry & kStructureBit) != 0 && ((entry >> 5) & 0x3FF) == k.index) st.cells.push_back(cell);
      }
    }
    s.structures.push_back(std::move(st));
  }
  return s;
}

std::optional<GameSnapshot> GameSnapshot::read(const ConcatenatedReader& reader) {
  return read(
      BatchReader([&reader](const std::vector<Region>& regions) { return memory_reads::read_split(reader, regions); }));
}

int GameSnapshot::zone_at(int x, int y) const {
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
  const int px = kCellPixels * ((cell % 256) - view_x) + kCellPixels / 2;
  const int py = kCellPixels * ((cell / 256) - view_y) + kCellPixels / 2;
  if (px < border || px >= w - border || py < border || py >= h - border || px > 799 || py > 599) return std::nullopt;
  if (!clear_of_zones(px, py)) return std::nullopt;
  return ScreenPixel{px, py};
}

std::optional<ScreenPixel> GameSnapshot::deselect_pixel() const {
  const int w = kCellPixels * view_w;
  const int h = kCellPixels * view_h;
  const int d = kCellPixels * margin + 8;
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
  if ((origin & 0x8000) != 0) origin = 0;
  if (view + origin > map) origin = map - view;
  return origin;
}

// The offsets 0 .. count − 1 ordered by how near their origin comes to `want`.
std::vector<int> nearest_offsets(int count, int want, const std::function<int(int)>& origin_of) {
  std::vector<int> offsets(static_cast<std::size_t>(std::max(count, 0)));
  std::iota(offsets.begin(), offsets.end(), 0);
  std::vector<int> distance(offsets.size());
  for (int o : offsets) distance[static_cast<std::size_t>(o)] = std::abs(origin_of(o) - want);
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
  const int want_x = std::min(std::max(0, map_w - view_w), std::max(0, (cell % 256) - view_w / 2));
  const int want_y = std::min(std::max(0, map_h - view_h), std::max(0, (cell / 256) - view_h / 2));
  const std::vector<int> xs = nearest_offsets(minimap_w, want_x, [this](int dx) { return minimap_origin(dx, 0).x; });
  const std::vector<int> ys = nearest_offsets(minimap_h, want_y, [this](int dy) { return minimap_origin(0, dy).y; });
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
