// The synthetic CD's pixel font, which draws the game's texts in the test
// kit's pictures: a text reads as what it says. No byte but a digit draws as
// that digit, and the Portuguese letters and the middle dot of the Windows
// code page draw as letters and a dot.
#include "testkit/pixel_font.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pixel_font_test {

namespace pf = ov_test::pixel_font;
using ov_core::u8;

std::string shape(u8 c) {
  std::string out;
  for (const auto row : pf::glyph(c)) out += std::string(row) + "/";
  return out;
}

TEST(PixelFont, NoByteButADigitDrawsAsThatDigit) {
  for (int digit = '0'; digit <= '9'; ++digit) {
    for (int c = 0; c < 256; ++c) {
      if (c == digit) continue;
      EXPECT_NE(shape(static_cast<u8>(c)), shape(static_cast<u8>(digit)))
          << "byte " << c << " draws as '" << static_cast<char>(digit) << "'";
    }
  }
}

TEST(PixelFont, ThePortugueseLettersAndTheMiddleDotDrawAsWhatTheyAre) {
  const struct {
    u8 byte;  // Windows code page
    char drawn_as;
  } cases[] = {{0xE7, 'C'}, {0xC7, 'C'}, {0xE3, 'A'}, {0xC3, 'A'}, {0xE1, 'A'}, {0xE9, 'E'}, {0xEA, 'E'},
               {0xED, 'I'}, {0xF3, 'O'}, {0xF5, 'O'}, {0xD5, 'O'}, {0xFA, 'U'}, {0xFC, 'U'}, {0xE0, 'A'}};
  for (const auto& c : cases) EXPECT_EQ(shape(c.byte), shape(static_cast<u8>(c.drawn_as))) << int{c.byte};
  // The middle dot: one dot at mid-height, unlike the full stop at the foot.
  EXPECT_EQ(shape(0xB7), "././#/././");
  EXPECT_NE(shape(0xB7), shape('.'));
  EXPECT_EQ(pf::width(0xB7), 1);
}

}  // namespace pixel_font_test
