// Text between UTF-8 and the legacy game's code page (Windows-1252): one
// decoder and encoder of UTF-8 characters for everything above, and the two
// conversions the front end's texts and the movie paths need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov_common::text {

// The character at `at` and its length in bytes; nothing for a byte that
// does not begin a valid UTF-8 sequence (overlong forms, surrogates and
// characters past U+10FFFF included).
struct Decoded {
  char32_t character;
  std::size_t length;
};
std::optional<Decoded> decode_utf8(std::string_view text, std::size_t at);
void append_utf8(std::string& out, char32_t c);
// Whether the whole text is well-formed UTF-8 (as decode_utf8 reads it).
bool valid_utf8(std::string_view text);

// UTF-8 text in Windows-1252: a character that code page lacks, or a byte
// that is not UTF-8, becomes `unknown`.
std::string windows_1252(std::string_view utf8, char unknown = '?');
// Windows-1252 bytes as UTF-8, up to the first zero byte; nothing when a byte
// is one of the five the code page leaves undefined.
std::optional<std::string> from_windows_1252(std::string_view bytes);

}  // namespace ov_common::text
