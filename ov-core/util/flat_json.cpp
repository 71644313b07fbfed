/*
 * Reads a flat JSON object in one forward pass and checks the digests and field names found in it.
 * A cursor moves through the text while the parser asks for one mark or string after another, and
 * the first mismatch ends the parse with a message. The other functions work on the resulting map,
 * so parsing comes first.
 */
#include "util/flat_json.hpp"

#include "util/bytes.hpp"

#include <algorithm>

namespace ov_core::flat_json {

namespace {

struct Cursor {
  std::string_view text;
  std::size_t at = 0;
  void space() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  }
  // Skips white space before looking, and leaves it skipped even when the character is not there,
  // so callers can try one mark and then another.
  bool take(char c) {
    space();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // A string without escapes.
  std::optional<std::string_view> string() {
    if (!take('"')) return std::nullopt;
    const std::size_t start = at;
    while (at < text.size() && text[at] != '"') {
      if (text[at] == '\\' || static_cast<unsigned char>(text[at]) < 0x20) return std::nullopt;
      ++at;
    }
    if (at >= text.size()) return std::nullopt;
    // The length uses the position of the closing quote, then the increment steps past it: for
    // "ab" at 0, start is 1, at is 3, the view has 2 characters and at ends at 4.
    return text.substr(start, at++ - start);
  }
};

Unexpected<std::string> bad(std::string detail) { return Unexpected<std::string>(std::move(detail)); }

}  // namespace

Expected<Fields, std::string> parse(std::string_view json) {
  Cursor c{json};
  if (!c.take('{')) return bad("not a JSON object");
  Fields fields;
  if (!c.take('}')) {
    do {
      const auto key = c.string();
      if (!key || !c.take(':')) return bad("malformed field");
      const auto value = c.string();
      if (!value) return bad("field " + std::string(*key) + " is not a plain string");
      // emplace keeps the first value and reports false for a name already present, so a duplicate
      // is refused rather than overwritten.
      if (!fields.emplace(std::string(*key), std::string(*value)).second) {
        return bad("field " + std::string(*key) + " given twice");
      }
    } while (c.take(','));
    if (!c.take('}')) return bad("malformed object");
  }
  c.space();
  if (c.at != json.size()) return bad("text after the object");
  return fields;
}

std::optional<sha256::Digest> digest_of(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  sha256::Digest d{};
  for (std::size_t i = 0; i < 64; ++i) {
    const char c = hex[i];
    u32 v = 0;
    if (c >= '0' && c <= '9') {
      v = static_cast<u32>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v = static_cast<u32>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    // The first digit of each pair is the high half: "a3" gives 160, then 160 | 3 = 163. The OR
    // relies on the digest starting at zero.
    d[i / 2] = static_cast<u8>(d[i / 2] | (i % 2 == 0 ? v << 4 : v));
  }
  return d;
}

Expected<sha256::Digest, std::string> digest_field(const Fields& fields, std::string_view name) {
  const auto it = fields.find(name);
  if (it == fields.end()) return Unexpected<std::string>(std::string(name) + " is missing");
  const auto digest = digest_of(it->second);
  if (!digest) return Unexpected<std::string>(std::string(name) + " is not 64 lower-case hexadecimal digits");
  return *digest;
}

std::optional<std::string> unknown_field(const Fields& fields, std::span<const std::string> known,
                                         std::string_view what) {
  // The map is sorted by name, so the field reported is the first in that order, not in the text.
  for (const auto& [name, value] : fields) {
    if (std::find(known.begin(), known.end(), name) == known.end())
      return name + " is no field of " + std::string(what);
  }
  return std::nullopt;
}

}  // namespace ov_core::flat_json
