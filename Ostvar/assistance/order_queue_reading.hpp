// The order-queue markers read from the running game: for each of the first
// 64 units the local player has selected, the cells queued for it, as points
// of the map view (cell centres, measured from the view's top left). Built
// from one peek of the engine's memory (game mode, local player, view, the
// selection lists) and a query of each unit's queue, both supplied by the
// caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Ostvar/assistance/game_snapshot.hpp"
#include "Ostvar/presentation/markers.hpp"

namespace ostvar::assistance {

// The cells queued for a unit, in order (cell = column + 256 × row).
using UnitQueueReader = std::function<std::vector<std::uint16_t>(std::uint16_t unit)>;

inline constexpr int kMarkedUnits = 64;

// None when the peek fails or answers another length; no paths outside a
// mission.
std::optional<presentation::OrderQueueMarkers> read_order_queue_markers(const ConcatenatedReader& peek,
                                                                        const UnitQueueReader& queue);

}  // namespace ostvar::assistance
