// Text as the library handles labels: UTF-8 decoded and encoded one
// character at a time, the characters an XML document can carry, and the
// label rule of the named positions (trimmed, at most 80 characters as a
// reader counts them, never empty).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/text_encoding.hpp"

namespace ostvar::saves {

inline constexpr std::size_t kMaximumNameLength = 80;

// The project's one UTF-8 decoder and encoder, one character at a time.
using ov_common::text::append_utf8;
using ov_common::text::decode_utf8;
using ov_common::text::Decoded;

// The characters XML 1.0 allows in a document.
bool is_xml_char(char32_t c);
// White space and line breaks, as the label rule trims them.
bool is_space(char32_t c);

// The label a player's text gives: bytes that are not UTF-8 and characters
// no XML document can carry become U+FFFD, other control characters (a line
// break or a tab inside the text) a space; then trimmed of white space at both
// ends and cut to its first 80 characters, a base character with the marks
// and joined characters that follow it counting as one. Empty when nothing
// is left.
std::string label_of(std::string_view text);

}  // namespace ostvar::saves
