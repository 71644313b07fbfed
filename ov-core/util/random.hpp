// The minimal-standard random step the legacy game draws with: the seed times 16807 modulo 2^31 − 1, by
// Schrage's method in 32-bit arithmetic as the legacy routines compute it; the drawn value is the new seed.
// Any 32-bit seed is valid: 0 draws 2^31 − 1, a seed from 2^31 − 1 up draws as its remainder would.
#pragma once

#include <cstdint>

namespace ov_core::minimal_standard {

inline constexpr std::uint32_t kMultiplier = 16807;
inline constexpr std::uint32_t kModulus = 0x7FFFFFFF;                // 2^31 − 1
inline constexpr std::uint32_t kQuotient = kModulus / kMultiplier;   // 127773
inline constexpr std::uint32_t kRemainder = kModulus % kMultiplier;  // 2836

// The value drawn from `seed`, in 1 to 2^31 − 1.
constexpr std::uint32_t next(std::uint32_t seed) {
  const std::uint32_t hi = seed / kQuotient;
  const std::uint32_t lo = seed % kQuotient;
  // 16807 × lo − 2836 × hi, wrapping below 0.
  std::uint32_t t = kMultiplier * lo - kRemainder * hi;
  // Not above 0 as a signed number: take it back into range.
  if (t == 0 || t > kModulus) t += kModulus;
  return t;
}

}  // namespace ov_core::minimal_standard
