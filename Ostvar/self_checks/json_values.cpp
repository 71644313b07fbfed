/*
 * Reads typed values out of JSON by testing the stored type first, so a mismatch gives an empty
 * optional instead of an exception. The keyed number readers find their value through entry() and
 * pass it to the plain ones, which share the range check in whole_number().
 */
#include "Ostvar/self_checks/json_values.hpp"

#include <limits>

namespace ostvar::self_checks {

namespace {

std::optional<std::uint64_t> whole_number(const Json& value, std::uint64_t most) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v <= most) return v;
  } else if (value.is_number_integer()) {
    // Unsigned values were taken above, so this branch meets negatives and numbers built from
    // signed C++ integers. The sign is tested before the cast, since -1 would become the largest
    // 64-bit value.
    const auto v = value.get<std::int64_t>();
    if (v >= 0 && static_cast<std::uint64_t>(v) <= most) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

const Json* entry(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto at = object.find(key);
  return at == object.end() ? nullptr : &*at;
}

}  // namespace

std::optional<std::uint32_t> read_u32(const Json& value) {
  const auto v = whole_number(value, std::numeric_limits<std::uint32_t>::max());
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

std::optional<std::uint64_t> read_u64(const Json& value) {
  return whole_number(value, std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::uint32_t> u32_at(const Json& object, std::string_view key) {
  const Json* e = entry(object, key);
  return e ? read_u32(*e) : std::nullopt;
}

std::optional<std::uint64_t> u64_at(const Json& object, std::string_view key) {
  const Json* e = entry(object, key);
  return e ? read_u64(*e) : std::nullopt;
}

std::optional<std::string> text_at(const Json& object, std::string_view key) {
  const Json* e = entry(object, key);
  if (e == nullptr || !e->is_string()) return std::nullopt;
  return e->get<std::string>();
}

bool same_entry(const Json& first, const Json& second, std::string_view key) {
  const Json* a = entry(first, key);
  const Json* b = entry(second, key);
  // With at least one pointer null, they are equal only when both are.
  if (a == nullptr || b == nullptr) return a == b;
  return *a == *b;
}

}  // namespace ostvar::self_checks
