// The order queue of the modern assistance: several destinations given in
// advance to a unit, walked one after the other. It lives beside the legacy
// memory, in the world and in every working copy of its image, and is saved
// with the game.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "util/bytes.hpp"
#include "util/expected.hpp"

namespace ov_core::order_queue {

inline constexpr std::size_t kMaxCells = 8;
inline constexpr u16 kMaxUnit = 799;
inline constexpr u8 kMaxOwner = 4;

struct Waypoints {
  std::vector<u16> cells;  // x + 256 * y, walking order, 1 to 8 while stored
  u8 owner = 0;            // the player (0 to 4) who queued them
  friend bool operator==(const Waypoints&, const Waypoints&) = default;
};

class OrderQueue {
 public:
  using Entries = std::map<u16, Waypoints>;

  // Builds a queue from saved entries; the error is a short text ("order queue
  // unit", "order queue entry") that the saved-game reader reports.
  static Expected<OrderQueue, std::string_view> from_entries(const std::vector<std::pair<u16, Waypoints>>& entries);

  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  const Entries& entries() const noexcept { return entries_; }
  Entries& entries() noexcept { return entries_; }

  const Waypoints* find(u16 unit) const;
  // Takes a unit's entry out of the queue.
  std::optional<Waypoints> take(u16 unit);
  void put(u16 unit, Waypoints waypoints);
  void drop(u16 unit) { entries_.erase(unit); }
  std::vector<u16> units() const;

  friend bool operator==(const OrderQueue&, const OrderQueue&) = default;

 private:
  Entries entries_;
};

}  // namespace ov_core::order_queue
