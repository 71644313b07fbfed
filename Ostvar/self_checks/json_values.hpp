// Reading the keyed records the self-checks get that are not the live
// game's status (the import receipt, the import manifest, the players'
// alliances, the CD music's counters) as they read them: values that must
// have one type ("reads as an unsigned 32-bit number": a whole number in
// that range, nothing else). A key that is missing or of another type never
// reads as a value.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostvar::self_checks {

using Json = nlohmann::json;

// A whole number within the range; none for anything else (a real number too).
std::optional<std::uint32_t> read_u32(const Json& value);
std::optional<std::uint64_t> read_u64(const Json& value);
// The entry `key` of an object, read so; none when the object lacks it.
std::optional<std::uint32_t> u32_at(const Json& object, std::string_view key);
std::optional<std::uint64_t> u64_at(const Json& object, std::string_view key);
std::optional<std::string> text_at(const Json& object, std::string_view key);
// Two optional values of one key are equal: both absent counts as equal, one absent as different.
bool same_entry(const Json& first, const Json& second, std::string_view key);

}  // namespace ostvar::self_checks
