// Figures of regularity the self-checks take: the gaps between the moments
// frames were presented (their count, the gap at ranks 0.5 and 0.99 and the
// largest), as the menu-interaction trace reports them, and the gaps between
// the frames at which periodic autosaves were taken, which must each lie in
// [interval, interval + 60) frames.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostvar::self_checks {

struct GapStatistics {
  std::size_t presented = 0;  // presentation times
  double p50_ms = 0;          // 0 when there is no gap
  double p99_ms = 0;
  double max_ms = 0;
  // {"presented", "gapP50ms", "gapP99ms", "gapMaxms"}.
  nlohmann::json to_json() const;
};

// From presentation times in seconds (ascending): the gaps between
// consecutive times in milliseconds, sorted; rank p of n gaps is the gap at
// index min(n − 1, whole part of p × (n − 1)).
GapStatistics gap_statistics(const std::vector<double>& times);
// The gap at rank `p` of gaps sorted ascending; 0 without gaps.
double gap_at_rank(const std::vector<double>& sorted_gaps, double p);

// The differences between consecutive frames.
std::vector<std::uint64_t> frame_gaps(const std::vector<std::uint64_t>& frames);
// At least two gaps, each at least `interval` and below `interval` + 60.
bool gaps_are_the_interval(const std::vector<std::uint64_t>& gaps, std::uint64_t interval);

}  // namespace ostvar::self_checks
