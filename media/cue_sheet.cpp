#include "media/cue_sheet.hpp"

namespace ov_media::cue_sheet {
namespace {

bool line_break(char c) {
  return c == '\n' || c == '\v' || c == '\f' || c == '\r' || static_cast<unsigned char>(c) == 0x85;
}
bool space(char c) { return c == ' ' || c == '\t'; }

std::string utf8_of_latin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::vector<std::string_view> lines(std::string_view latin1) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= latin1.size(); ++i) {
    if (i < latin1.size() && !line_break(latin1[i])) continue;
    if (i > start) out.push_back(latin1.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

std::optional<std::string> image_name(std::string_view latin1) {
  for (const std::string_view line : lines(latin1)) {
    std::size_t a = 0;
    std::size_t b = line.size();
    while (a < b && space(line[a])) ++a;
    while (b > a && space(line[b - 1])) --b;
    const std::string_view trimmed = line.substr(a, b - a);
    if (trimmed.size() < 5) continue;
    std::string head(trimmed.substr(0, 5));
    for (char& c : head) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (head != "FILE ") continue;
    // Only the first FILE line counts.
    const std::size_t first = line.find('"');
    const std::size_t last = line.rfind('"');
    if (first == std::string_view::npos || last == first) return std::nullopt;
    return utf8_of_latin1(line.substr(first + 1, last - first - 1));
  }
  return std::nullopt;
}

}  // namespace ov_media::cue_sheet
