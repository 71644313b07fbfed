// The application's digest manifests are flat JSON objects whose values are
// plain strings (no escapes); this reads one into its fields.
#pragma once

#include <map>
#include <optional>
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

}  // namespace ov_core::flat_json
