/*
 * Judges how regular a series of moments is from the differences between neighbours, either
 * ranking them or testing each against an interval. A series of n moments gives n - 1 gaps, so a
 * single moment gives none and its gap figures are 0.
 */
#include "Ostvar/self_checks/presentation_gaps.hpp"

#include <algorithm>
#include <cmath>

namespace ostvar::self_checks {

namespace {
constexpr std::uint64_t kAutosaveGapSlack = 60;
}

nlohmann::json GapStatistics::to_json() const {
  return {{"presented", presented}, {"gapP50ms", p50_ms}, {"gapP99ms", p99_ms}, {"gapMaxms", max_ms}};
}

double gap_at_rank(const std::vector<double>& sorted_gaps, double p) {
  if (sorted_gaps.empty()) return 0;
  const std::size_t last = sorted_gaps.size() - 1;
  // Rounding down picks an existing gap without interpolating: with 5 gaps, p = 0.99 gives
  // floor(3.96) = 3, the second largest.
  const auto rank = static_cast<std::size_t>(std::floor(p * static_cast<double>(last)));
  return sorted_gaps[std::min(last, rank)];
}

GapStatistics gap_statistics(const std::vector<double>& times) {
  GapStatistics s;
  s.presented = times.size();
  std::vector<double> gaps;
  for (std::size_t i = 1; i < times.size(); ++i) gaps.push_back((times[i] - times[i - 1]) * 1000.0);
  std::sort(gaps.begin(), gaps.end());
  s.p50_ms = gap_at_rank(gaps, 0.5);
  s.p99_ms = gap_at_rank(gaps, 0.99);
  s.max_ms = gaps.empty() ? 0 : gaps.back();
  return s;
}

std::vector<std::uint64_t> frame_gaps(const std::vector<std::uint64_t>& frames) {
  std::vector<std::uint64_t> gaps;
  for (std::size_t i = 1; i < frames.size(); ++i) gaps.push_back(frames[i] - frames[i - 1]);
  return gaps;
}

bool gaps_are_the_interval(const std::vector<std::uint64_t>& gaps, std::uint64_t interval) {
  if (gaps.size() < 2) return false;
  // The lower bound is tested first because the unsigned difference would wrap below it. For an
  // interval of 300, gaps of 300 to 359 pass and 360 fails.
  return std::all_of(gaps.begin(), gaps.end(),
                     [interval](std::uint64_t g) { return g >= interval && g - interval < kAutosaveGapSlack; });
}

}  // namespace ostvar::self_checks
