// Text between UTF-8 and the legacy code page: what the slot captions, the
// movie paths and the saved-game labels rely on.
#include "common/text_encoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace text_encoding_test {

using ov_common::text::decode_utf8;
using ov_common::text::from_windows_1252;
using ov_common::text::windows_1252;

TEST(TextEncoding, Utf8DecodesOnlyWellFormedCharacters) {
  struct Case {
    std::string text;
    char32_t character;  // 0: not a character
    std::size_t length;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA7", U'ç', 2},
      {"\xE2\x82\xAC", U'€', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xC3", 0, 0},              // cut short
      {"\xC0\xAF", 0, 0},          // an overlong '/'
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\x80", 0, 0},              // a continuation byte first
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    const auto d = decode_utf8(c.text, 0);
    if (c.character == 0) {
      EXPECT_FALSE(d) << c.text;
    } else {
      ASSERT_TRUE(d) << c.text;
      EXPECT_EQ(d->character, c.character) << c.text;
      EXPECT_EQ(d->length, c.length) << c.text;
    }
  }
  EXPECT_FALSE(decode_utf8("abc", 3));
}

TEST(TextEncoding, TextOutsideTheLegacyCodePageBecomesTheUnknownByte) {
  struct Case {
    std::string utf8;
    std::string legacy;
  };
  const Case cases[] = {
      {"Posição · é", "Posi\xE7\xE3o \xB7 \xE9"},
      {"€ “ok” — ™", "\x80 \x93ok\x94 \x97 \x99"},
      {"日本", "??"},
      {"a\xFF"
       "b",
       "a?b"},                      // not UTF-8
      {"\xC3", "?"},                // cut short
      {"\xC0\xAF", "??"},           // an overlong '/'
      {"\xED\xA0\x80", "???"},      // a surrogate
      {"\xF0\x9F\x98\x80!", "?!"},  // beyond the code page
  };
  for (const Case& c : cases) EXPECT_EQ(windows_1252(c.utf8), c.legacy) << c.utf8;
  EXPECT_EQ(windows_1252("日", '_'), "_");
}

TEST(TextEncoding, LegacyBytesReadAsUtf8UpToTheirEnd) {
  EXPECT_EQ(from_windows_1252(std::string("a\xE9\x80\0z", 5)), std::string("a\xC3\xA9\xE2\x82\xAC"));
  EXPECT_FALSE(from_windows_1252("a\x81"));  // no character in the code page
  // Every defined byte goes there and back.
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const auto utf8 = from_windows_1252(one);
    if (!utf8) continue;
    EXPECT_EQ(windows_1252(*utf8), one) << b;
  }
}

}  // namespace text_encoding_test
