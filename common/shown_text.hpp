// A value from a command line as a message shows it on a terminal: quoted,
// each control byte (below 0x20, and 0x7F) as '?', and a long value cut
// where no UTF-8 character is split, with its length (in bytes) said after
// it. Nothing the user typed reaches the terminal as a control byte
// (an escape sequence, a bell), and no refusal is thousands of characters
// long.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace ov_common::shown_text {

// Values up to this length are shown whole; longer ones, their first
// kShownPart bytes (less any split UTF-8 character) and their length.
inline constexpr std::size_t kLongest = 80;
inline constexpr std::size_t kShownPart = 60;

// `value` quoted and masked: "abc", "a?[31mred?", "xxxx…" (5000 caracteres).
inline std::string quoted(std::string_view value) {
  std::string out = "\"";
  const bool cut = value.size() > kLongest;
  std::size_t end = cut ? kShownPart : value.size();
  while (cut && end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    out += c < 0x20 || c == 0x7F ? '?' : value[i];
  }
  out += cut ? "…\" (" + std::to_string(value.size()) + " caracteres)" : "\"";
  return out;
}

// An option word or a name as a message names it: as it is when it is
// short, not empty and holds no blank or control byte; quoted and masked
// as `quoted` does otherwise.
inline std::string named(std::string_view word) {
  const bool plain = !word.empty() && word.size() <= kLongest && std::all_of(word.begin(), word.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7F;
  });
  return plain ? std::string(word) : quoted(word);
}

// A whole message for the terminal, as it is but for its control bytes
// (below 0x20, and 0x7F), each shown as '?': for a message that holds a
// name from outside (a file's name, a path) besides the program's own words.
inline std::string masked(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

}  // namespace ov_common::shown_text
