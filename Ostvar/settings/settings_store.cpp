/*
 * Keeps settings in an in-memory map and converts whatever kind of value a store returns into the
 * integer, Boolean or number asked for. Each typed reader fetches the value once, then tries the
 * kinds it accepts; numeric text goes through parse_whole. What fits none of them comes back as
 * none, so the caller picks the default.
 */
#include "Ostvar/settings/settings_store.hpp"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

namespace ostvar::settings {

std::optional<SettingValue> MemorySettingsStore::value(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemorySettingsStore::set(std::string_view key, SettingValue value) {
  values_.insert_or_assign(std::string(key), std::move(value));
}

void MemorySettingsStore::remove(std::string_view key) {
  // The map's transparent comparison lets find take the view without building a string; an absent
  // key leaves the map unchanged.
  const auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

namespace {

// The whole text as a value of T, or none (leading "+" and spaces refused,
// as from_chars does).
template <class T>
std::optional<T> parse_whole(const std::string& text) {
  T out{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // from_chars stops at the first character it can't use, so comparing ptr with end is what
  // refuses "12abc"; an out-of-range number sets ec.
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::int64_t> read_integer(const SettingsStore& store, std::string_view key) {
  const auto v = store.value(key);
  if (!v) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(&*v)) return *i;
  if (const auto* d = std::get_if<double>(&*v)) {
    // Only a whole value inside the integer range converts exactly.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The upper bound is strict because 2^63 is one past the largest integer, while -2^63 still
    // fits. So 3.0 gives 3 and 3.5 gives none.
    if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -kLimit && *d < kLimit) {
      return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
  }
  if (const auto* s = std::get_if<std::string>(&*v)) return parse_whole<std::int64_t>(*s);
  return std::nullopt;
}

std::optional<bool> read_bool(const SettingsStore& store, std::string_view key) {
  const auto v = store.value(key);
  if (!v) return std::nullopt;
  if (const auto* b = std::get_if<bool>(&*v)) return *b;
  if (const auto* i = std::get_if<std::int64_t>(&*v)) {
    if (*i == 0 || *i == 1) return *i == 1;
    return std::nullopt;
  }
  if (const auto* s = std::get_if<std::string>(&*v)) {
    // Case counts: "True" reads as none.
    if (*s == "true" || *s == "1") return true;
    if (*s == "false" || *s == "0") return false;
  }
  return std::nullopt;
}

std::optional<double> read_number(const SettingsStore& store, std::string_view key) {
  const auto v = store.value(key);
  if (!v) return std::nullopt;
  if (const auto* d = std::get_if<double>(&*v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&*v)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string>(&*v)) return parse_whole<double>(*s);
  return std::nullopt;
}

}  // namespace ostvar::settings
