/*
 * Converts text between UTF-8 and Windows-1252 by way of single code points. decode_utf8 is the
 * one place that judges UTF-8: valid_utf8 and windows_1252 walk a text with it, moving on by the
 * length it reports. The table of the bytes 0x80 to 0x9F serves both directions, searched by
 * byte_of and indexed by from_windows_1252.
 */
#include "common/text_encoding.hpp"

namespace ov_common::text {

namespace {

// The code points Windows-1252 puts at 0x80 to 0x9F (0 where it has none).
constexpr char32_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII and 0xA0 to 0xFF keep their numbers. The code points 0x80 to 0x9F have no byte, while the
// euro sign, 0x20AC, is entry 0 and gives 0x80.
std::optional<char> byte_of(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (unsigned i = 0; i < 32; ++i)
    if (kHighControls[i] != 0 && kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

}  // namespace

std::optional<Decoded> decode_utf8(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses a character written longer than it needs (C0 80 decodes to 0, below 0x80), surrogates,
  // and values above Unicode's last.
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return Decoded{c, length};
}

bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = decode_utf8(text, at);
    if (!decoded) return false;
    at += decoded->length;
  }
  return true;
}

// Does not check `c`: the caller must pass a valid code point. 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string windows_1252(std::string_view utf8, char unknown) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto d = decode_utf8(utf8, i);
    if (!d) {
      out.push_back(unknown);
      // Moves on one byte only, so a valid character after a broken one is still found; a cut-off
      // E2 82 gives two `unknown`.
      ++i;
      continue;
    }
    out.push_back(byte_of(d->character).value_or(unknown));
    i += d->length;
  }
  return out;
}

std::optional<std::string> from_windows_1252(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // A NUL ends the text, and the bytes after it are not examined.
    if (b == 0) break;
    if (b >= 0x80 && b <= 0x9F) {
      const char32_t c = kHighControls[b - 0x80];
      // One byte without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D) refuses the whole text.
      if (c == 0) return std::nullopt;
      append_utf8(out, c);
    } else {
      append_utf8(out, b);
    }
  }
  return out;
}

}  // namespace ov_common::text
