/*
 * Pulls the image name out of a cue sheet given as raw bytes. The bytes are first turned into
 * UTF-8, then cut into lines, and the lines are searched for the first that begins with FILE. The
 * lines are views into the converted text, so that text has to outlive them; image_name keeps it
 * in a local and returns a copy.
 */
#include "media/cue_sheet.hpp"

#include "common/text_encoding.hpp"

namespace ov_media::cue_sheet {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The line breaks of more than one byte, in UTF-8: next line, line and
// paragraph separators.
constexpr std::string_view kLongBreaks[] = {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};

bool space(char c) { return c == ' ' || c == '\t'; }

// The length of the line break at `at`, 0 for none.
std::size_t line_break(std::string_view text, std::size_t at) {
  // Reads the character unchecked, so `at` must lie inside the text.
  const char c = text[at];
  if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
  for (const std::string_view b : kLongBreaks) {
    if (text.substr(at, b.size()) == b) return b.size();
  }
  return 0;
}

}  // namespace

std::string utf8_text(std::string_view bytes) {
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  if (ov_common::text::valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // A Latin-1 byte takes at most two bytes in UTF-8, so this one reservation is enough.
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) ov_common::text::append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

std::vector<std::string_view> lines(std::string_view utf8) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at <= utf8.size()) {
    // The end of the text counts as a break of length 1: it flushes a last line that has no break
    // and moves `at` past the size, which ends the loop.
    const std::size_t length = at < utf8.size() ? line_break(utf8, at) : 1;
    if (length == 0) {
      ++at;
      continue;
    }
    if (at > start) out.push_back(utf8.substr(start, at - start));
    at += length;
    start = at;
  }
  return out;
}

std::optional<std::string> image_name(std::string_view bytes) {
  const std::string text = utf8_text(bytes);
  for (const std::string_view line : lines(text)) {
    std::size_t a = 0;
    std::size_t b = line.size();
    while (a < b && space(line[a])) ++a;
    while (b > a && space(line[b - 1])) --b;
    const std::string_view trimmed = line.substr(a, b - a);
    if (trimmed.size() < 5 || !space(trimmed[4])) continue;
    std::string head(trimmed.substr(0, 4));
    for (char& c : head) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (head != "FILE") continue;
    // Only the first FILE line counts.
    const std::size_t first = line.find('"');
    const std::size_t last = line.rfind('"');
    // `FILE "a.bin" BINARY` has its quotes at 5 and 11, giving the 5 characters from 6. Two
    // adjacent quotes give an empty name, not none.
    if (first == std::string_view::npos || last == first) return std::nullopt;
    return std::string(line.substr(first + 1, last - first - 1));
  }
  return std::nullopt;
}

}  // namespace ov_media::cue_sheet
