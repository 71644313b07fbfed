// The application's digest manifests are flat JSON objects whose values are
// plain strings (no escapes); this reads one into its fields.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/expected.hpp"
#include "util/sha256.hpp"

namespace ov_core::flat_json {

using Fields = std::map<std::string, std::string, std::less<>>;

// The fields of the object, or what is wrong with the text.
Expected<Fields, std::string> parse(std::string_view json);

// A digest written as 64 lower-case hexadecimal digits; none otherwise.
std::optional<sha256::Digest> digest_of(std::string_view hex);

// The digest the named field holds, or what is wrong in words: "<name> is
// missing", "<name> is not 64 lower-case hexadecimal digits".
Expected<sha256::Digest, std::string> digest_field(const Fields& fields, std::string_view name);

// The first field that `known` does not list, in words: "<name> is no field
// of <what>"; none when every field is known.
std::optional<std::string> unknown_field(const Fields& fields, std::span<const std::string> known,
                                         std::string_view what);

}  // namespace ov_core::flat_json
