/*
 * Sorts a private copy of the samples once, then reads the percentiles, the maximum and the
 * over-limit counts from that order.
 */
#include "Ostvar/game/timing_summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ostvar::live {

namespace {

double millis(std::uint32_t micros) { return static_cast<double>(micros) / 1000.0; }

// `sorted` must be ascending and not empty, since n - 1 would wrap at zero. With four samples, q =
// 0.5 picks index 2, the third.
double percentile(const std::vector<std::uint32_t>& sorted, double q) {
  const std::size_t n = sorted.size();
  const auto at = static_cast<std::size_t>(std::floor(q * static_cast<double>(n)));
  return millis(sorted[std::min(n - 1, at)]);
}

// Strictly above the limit: a sample of exactly 8333 is not counted.
std::uint64_t over(const std::vector<std::uint32_t>& sorted, std::uint32_t limit) {
  return static_cast<std::uint64_t>(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), limit));
}

}  // namespace

nlohmann::json frame_time_summary(std::vector<std::uint32_t> micros) {
  nlohmann::json s = nlohmann::json::object();
  s["frameSamples"] = micros.size();
  if (micros.empty()) return s;
  std::sort(micros.begin(), micros.end());
  // 64 bits, because a 32-bit sum of microseconds would overflow after about 71 minutes of frame
  // time.
  std::uint64_t sum = 0;
  for (const std::uint32_t m : micros) sum += m;
  s["frameMeanMs"] = static_cast<double>(sum) / static_cast<double>(micros.size()) / 1000.0;
  s["frameP50Ms"] = percentile(micros, 0.5);
  s["frameP95Ms"] = percentile(micros, 0.95);
  s["frameP99Ms"] = percentile(micros, 0.99);
  s["frameMaxMs"] = millis(micros.back());
  s["framesOver8_3ms"] = over(micros, 8333);
  s["framesOver16_7ms"] = over(micros, 16667);
  s["framesOver33_3ms"] = over(micros, 33333);
  return s;
}

}  // namespace ostvar::live
