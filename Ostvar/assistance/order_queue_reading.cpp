#include "Ostvar/assistance/order_queue_reading.hpp"

#include <algorithm>

#include "Ostvar/assistance/memory_reads.hpp"
#include "state/memory_map.hpp"

namespace ostvar::assistance {

namespace {

namespace mm = ov_core::memory_map;
using memory_reads::kCellPixels;
using memory_reads::kMissionMode;
using memory_reads::kSelectionListBytes;
using memory_reads::u16_at;
using memory_reads::u8_at;

}  // namespace

std::optional<display::OrderQueueMarkers> read_order_queue_markers(const ConcatenatedReader& peek,
                                                                   const UnitQueueReader& queue) {
  const std::vector<Region> regions = {
      {mm::kGameMode, 1}, {mm::kLocalPlayer, 1}, {mm::kOriginX, 8}, {mm::kSelectionLists, 4 * kSelectionListBytes}};
  const auto parts = memory_reads::read_split(peek, regions);
  if (!parts) return std::nullopt;
  const std::vector<std::uint8_t>& view = (*parts)[2];
  const std::vector<std::uint8_t>& lists = (*parts)[3];
  if (u8_at((*parts)[0], 0) != kMissionMode) return display::OrderQueueMarkers{};

  const int player = u8_at((*parts)[1], 0) & 3;
  const int column = u16_at(view, 0);
  const int row = u16_at(view, 2);
  const std::size_t list = kSelectionListBytes * static_cast<std::size_t>(player);
  const int count = std::min(u16_at(lists, list), kMarkedUnits);

  display::OrderQueueMarkers markers;
  for (int k = 0; k < count; ++k) {
    const auto unit = static_cast<std::uint16_t>(u16_at(lists, list + 2 + 2 * static_cast<std::size_t>(k)));
    std::vector<display::MarkerPoint> path;
    for (std::uint16_t cell : queue(unit)) {
      path.push_back({kCellPixels * ((cell % 256) - column) + kCellPixels / 2,
                      kCellPixels * ((cell / 256) - row) + kCellPixels / 2});
    }
    if (!path.empty()) markers.paths.push_back(std::move(path));
  }
  markers.map_width = kCellPixels * u16_at(view, 4);
  markers.map_height = kCellPixels * u16_at(view, 6);
  return markers;
}

}  // namespace ostvar::assistance
