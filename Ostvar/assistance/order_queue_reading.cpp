/*
 * Builds the markers from one peek and one queue query per marked unit. The parts come back in the
 * order asked: mode, player, view and selection lists. The player picks the list, and each queued
 * cell becomes a point relative to the view's origin.
 */
#include "Ostvar/assistance/order_queue_reading.hpp"

#include <algorithm>

#include "Ostvar/assistance/memory_reads.hpp"
#include "state/memory_map.hpp"
#include "state/selection_list_record.hpp"

namespace ostvar::assistance {

namespace {

namespace mm = ov_core::memory_map;
namespace selection_list = ov_core::selection_list;
using memory_reads::field;
using memory_reads::kCellPixels;
using memory_reads::kMissionMode;
using memory_reads::value_at;

// The view's origin and size are read as one region from its origin column.
static_assert(mm::kOriginY == mm::kOriginX + 2 && mm::kViewWidth == mm::kOriginX + 4 &&
              mm::kViewHeight == mm::kOriginX + 6);
// Keeps the loop's index within the list, since entry() is fatal past the end of an array field.
static_assert(kMarkedUnits <= static_cast<int>(selection_list::kCapacity));

}  // namespace

std::optional<presentation::OrderQueueMarkers> read_order_queue_markers(const ConcatenatedReader& peek,
                                                                        const UnitQueueReader& queue) {
  const std::vector<Region> regions = {
      {mm::kGameMode, 1}, {mm::kLocalPlayer, 1}, {mm::kOriginX, 8}, {mm::kSelectionLists, 4 * selection_list::kSize}};
  const auto parts = memory_reads::read_split(peek, regions);
  if (!parts) return std::nullopt;
  const std::vector<std::uint8_t>& view = (*parts)[2];
  const std::vector<std::uint8_t>& lists = (*parts)[3];
  // Empty markers, not none, so the caller can tell this from a failed read.
  if (value_at<std::uint8_t>((*parts)[0]) != kMissionMode) return presentation::OrderQueueMarkers{};

  // The mask keeps the player within 0 to 3, matching the four lists read.
  const int player = value_at<std::uint8_t>((*parts)[1]) & 3;
  const int column = value_at<std::uint16_t>(view);
  const int row = value_at<std::uint16_t>(view, mm::kOriginY - mm::kOriginX);
  const std::size_t list = selection_list::kSize * static_cast<std::size_t>(player);
  const int count = std::min(static_cast<int>(field(lists, list, selection_list::kCount)), kMarkedUnits);

  presentation::OrderQueueMarkers markers;
  for (int k = 0; k < count; ++k) {
    const std::uint16_t unit = memory_reads::entry(lists, list, selection_list::kUnits, static_cast<std::uint32_t>(k));
    std::vector<presentation::MarkerPoint> path;
    for (std::uint16_t cell : queue(unit)) {
      // Cell 1290 is column 10, row 5. With the origin at column 8, row 4 its centre is x = 32 * 2
      // + 16 = 80, y = 32 * 1 + 16 = 48. Cells left of or above the origin give negative points.
      path.push_back({kCellPixels * ((cell % 256) - column) + kCellPixels / 2,
                      kCellPixels * ((cell / 256) - row) + kCellPixels / 2});
    }
    if (!path.empty()) markers.paths.push_back(std::move(path));
  }
  markers.map_width = kCellPixels * value_at<std::uint16_t>(view, mm::kViewWidth - mm::kOriginX);
  markers.map_height = kCellPixels * value_at<std::uint16_t>(view, mm::kViewHeight - mm::kOriginX);
  return markers;
}

}  // namespace ostvar::assistance
