/*
 * Turns initialisation text into a map from (section, key) to value and answers lookups from it.
 * Parsing lower-cases sections and keys, and each lookup lower-cases its arguments the same way,
 * so the two must stay in step. Values keep their letter case and quotes; unquoting, cutting and
 * number reading happen only when a value is asked for.
 */
#include "data/mission_ini.hpp"

namespace ov_core::mission_ini {

namespace {

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_ini_space(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && is_ini_space(static_cast<unsigned char>(s[n - 1]))) --n;
  return s.substr(0, n);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

// The value of an ASCII hexadecimal digit, or 16 for any other byte.
unsigned digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  // 16 is not below either base in use, so the one test d >= base in parse_integer stops at
  // non-digits too.
  return 16;
}

}  // namespace

bool is_ini_space(unsigned char c) noexcept { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

MissionIni MissionIni::parse(ByteView bytes) {
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

MissionIni MissionIni::parse(std::string_view text) {
  MissionIni ini;
  std::string section;  // key lines before any section line belong to the empty section
  std::size_t start = 0;
  // With <=, empty text or text ending in LF gives one last empty line, which is skipped; a last
  // line without LF sets start to size + 1 and ends the loop.
  while (start <= text.size()) {
    // Lines end at LF; the last one needs none.
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    const std::string_view line = trim(text.substr(start, end - start));
    // Advanced before the first continue, or a skipped line would be read forever.
    start = end + 1;
    if (line.empty()) continue;

    // Comment, section or key line.
    const char first = line.front();
    // A 0x1A byte drops only its own line; reading goes on after it.
    if (first == '\x1A' || first == '#' || first == ';') continue;
    if (first == '[') {
      const std::size_t close = line.find(']', 1);
      if (close == std::string_view::npos) continue;  // the current section stays
      section = ascii_lower(trim(line.substr(1, close - 1)));
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key = ascii_lower(trim_end(line.substr(0, eq)));
    // Only the first '=' splits: "a = b=c" stores "b=c" under "a".
    std::string value(trim_start(line.substr(eq + 1)));
    ini.entries_.insert_or_assign(Key{section, std::move(key)}, std::move(value));
  }
  return ini;
}

std::optional<std::string_view> MissionIni::value(std::string_view section, std::string_view key) const {
  const auto it = entries_.find(Key{ascii_lower(section), ascii_lower(key)});
  if (it == entries_.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::string MissionIni::string(std::string_view section, std::string_view key, std::string_view fallback,
                               std::size_t capacity) const {
  std::string_view v = value(section, key).value_or(fallback);
  // The length test keeps a lone quote character from counting as both ends.
  if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  // Capacity 0 is handled apart because 0 - 1 would wrap to a huge size and cut nothing.
  const std::size_t room = capacity == 0 ? 0 : capacity - 1;
  return std::string(v.substr(0, room));
}

i32 MissionIni::integer(std::string_view section, std::string_view key, i32 fallback) const {
  const auto v = value(section, key);
  if (!v) return fallback;
  // A key that is present but holds no number gives 0, not the fallback.
  return parse_integer(*v);
}

i32 MissionIni::parse_integer(std::string_view text) {
  // Blanks trimmed; empty gives 0.
  std::string_view s = trim(text);
  // Optional sign.
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Optional 0x prefix.
  u32 base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Leading digits, wrapping.
  u32 v = 0;
  for (const char c : s) {
    const unsigned d = digit_value(c);
    // "12abc" gives 12, while "0x12abc" reads every digit in base 16.
    if (d >= base) break;
    v = v * base + d;
  }
  // Sign.
  if (negative) v = 0u - v;
  return static_cast<i32>(v);
}

}  // namespace ov_core::mission_ini
