/*
 * Keeps waypoints in a map keyed by unit, so listings ascend, and accepts saved entries only in
 * that same order.
 */
#include "state/order_queue.hpp"

namespace ov_core::order_queue {

Expected<OrderQueue, std::string_view> OrderQueue::from_entries(const std::vector<std::pair<u16, Waypoints>>& entries) {
  OrderQueue queue;
  bool first = true;
  u16 previous = 0;
  for (const auto& [unit, waypoints] : entries) {
    // Units must strictly ascend: 5, 5 fails as does 7, 3. Without `first`, a leading unit 0 would
    // fail against the initial `previous` of 0.
    if (unit > kMaxUnit || (!first && unit <= previous)) return Unexpected(std::string_view("order queue unit"));
    if (waypoints.cells.empty() || waypoints.cells.size() > kMaxCells || waypoints.owner > kMaxOwner)
      return Unexpected(std::string_view("order queue entry"));
    queue.entries_.emplace(unit, waypoints);
    previous = unit;
    first = false;
  }
  return queue;
}

const Waypoints* OrderQueue::find(u16 unit) const {
  auto it = entries_.find(unit);
  return it == entries_.end() ? nullptr : &it->second;
}

std::optional<Waypoints> OrderQueue::take(u16 unit) {
  auto it = entries_.find(unit);
  if (it == entries_.end()) return std::nullopt;
  // Moved out first, as the erase destroys the element `it` refers to.
  Waypoints w = std::move(it->second);
  entries_.erase(it);
  return w;
}

void OrderQueue::put(u16 unit, Waypoints waypoints) { entries_[unit] = std::move(waypoints); }

// Returns a copy of the keys, which stays valid while entries are taken or dropped.
std::vector<u16> OrderQueue::units() const {
  std::vector<u16> out;
  out.reserve(entries_.size());
  for (const auto& [unit, w] : entries_) out.push_back(unit);
  return out;
}

}  // namespace ov_core::order_queue
