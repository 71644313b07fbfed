// The frame-time summary a diagnostic run reports: the durations of the timed
// advances (microseconds), their mean, percentiles and maximum in
// milliseconds, and how many passed one, two and four display periods at
// 120 Hz (8.3, 16.7 and 33.3 ms).
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace ostvar::live {

// "frameSamples", "frameMeanMs", "frameP50Ms", "frameP95Ms", "frameP99Ms",
// "frameMaxMs", "framesOver8_3ms", "framesOver16_7ms", "framesOver33_3ms";
// {"frameSamples": 0} alone without a sample. Percentile q is the sorted
// sample at min(n - 1, floor(q * n)).
nlohmann::json frame_time_summary(std::vector<std::uint32_t> micros);

}  // namespace ostvar::live
