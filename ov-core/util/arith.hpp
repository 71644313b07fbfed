// Integer helpers for legacy arithmetic: wrapping 32-bit operations (signed
// overflow is undefined in C++, so everything goes through unsigned) and
// saturating float-to-integer truncation.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace ov_core::arith {

using u32 = std::uint32_t;
using i32 = std::int32_t;

constexpr u32 wrap_add(u32 a, u32 b) noexcept { return a + b; }
constexpr u32 wrap_sub(u32 a, u32 b) noexcept { return a - b; }
constexpr u32 wrap_mul(u32 a, u32 b) noexcept { return a * b; }
constexpr u32 wrap_neg(u32 a) noexcept { return 0u - a; }

// Signed 32-bit operations that wrap like the legacy processor's.
constexpr i32 as_i32(u32 v) noexcept { return static_cast<i32>(v); }
constexpr u32 as_u32(i32 v) noexcept { return static_cast<u32>(v); }
constexpr i32 wrap_add_i32(i32 a, i32 b) noexcept { return as_i32(as_u32(a) + as_u32(b)); }
constexpr i32 wrap_sub_i32(i32 a, i32 b) noexcept { return as_i32(as_u32(a) - as_u32(b)); }
constexpr i32 wrap_mul_i32(i32 a, i32 b) noexcept { return as_i32(as_u32(a) * as_u32(b)); }

// The low word of a register.
constexpr u32 low16(u32 v) noexcept { return v & 0xFFFFu; }

// Sign extensions of the legacy widths.
constexpr i32 sext8(u32 v) noexcept { return static_cast<std::int8_t>(static_cast<std::uint8_t>(v)); }
constexpr i32 sext16(u32 v) noexcept { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// Saturating addition and subtraction of unsigned values.
template <class T>
constexpr T sat_add(T a, T b) noexcept {
  static_assert(std::numeric_limits<T>::is_integer && !std::numeric_limits<T>::is_signed);
  const T r = static_cast<T>(a + b);
  return r < a ? std::numeric_limits<T>::max() : r;
}
template <class T>
constexpr T sat_sub(T a, T b) noexcept {
  static_assert(std::numeric_limits<T>::is_integer && !std::numeric_limits<T>::is_signed);
  return a > b ? static_cast<T>(a - b) : T{0};
}

// f64 -> u32 truncation toward zero; negative or NaN gives 0, values at or
// above 2^32 give 0xFFFFFFFF.
inline u32 trunc_u32(double v) noexcept {
  if (!(v > 0.0)) return 0;  // negative, zero, NaN
  if (v >= 4294967296.0) return std::numeric_limits<u32>::max();
  return static_cast<u32>(v);
}

// f64 -> i32 truncation toward zero, saturating at the i32 bounds; NaN gives 0.
inline i32 trunc_i32(double v) noexcept {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return std::numeric_limits<i32>::min();
  if (v >= 2147483647.0) return std::numeric_limits<i32>::max();
  return static_cast<i32>(v);
}

}  // namespace ov_core::arith
