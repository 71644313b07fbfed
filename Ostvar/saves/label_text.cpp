#include "Ostvar/saves/label_text.hpp"

#include <vector>

namespace ostvar::saves {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kJoiner = 0x200D;

// Characters that belong to the character before them: combining marks,
// variation selectors, emoji modifiers and tags, the zero-width joiner.
bool extends(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
         (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
         (c >= 0xE0100 && c <= 0xE01EF) || c == kJoiner;
}

bool regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

}  // namespace

bool is_xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string label_of(std::string_view text) {
  // The characters, repaired.
  std::vector<char32_t> chars;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = decode_utf8(text, i);
    if (!d) {
      chars.push_back(kReplacement);
      ++i;
      continue;
    }
    char32_t c = d->character;
    if (!is_xml_char(c) || (c >= 0x7F && c <= 0x9F && c != 0x85)) c = kReplacement;
    chars.push_back(c);
    i += d->length;
  }
  // Trimmed at both ends.
  std::size_t first = 0, last = chars.size();
  while (first < last && is_space(chars[first])) ++first;
  while (last > first && is_space(chars[last - 1])) --last;
  // At most 80 characters as a reader counts them.
  std::string out;
  std::size_t counted = 0;
  bool after_joiner = false, open_flag = false;
  for (std::size_t i = first; i < last; ++i) {
    char32_t c = chars[i];
    const bool starts = !extends(c) && !after_joiner && !(open_flag && regional_indicator(c));
    if (starts && ++counted > kMaximumNameLength) break;
    open_flag = regional_indicator(c) && starts;
    after_joiner = c == kJoiner;
    // Control characters inside the label (tab, line breaks) read as spaces.
    if (c < 0x20 || c == 0x85 || c == 0x2028 || c == 0x2029) c = ' ';
    append_utf8(out, c);
  }
  return out;
}

}  // namespace ostvar::saves
