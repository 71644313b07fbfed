// The front end's PIE and LZSS pictures decode into 800 x 600 indices; every
// malformed file fails with its error.
#include <gtest/gtest.h>

#include "frontend/screen_pictures.hpp"
#include "state/memory_map.hpp"
#include "support/results.hpp"
#include "testkit/render_assets_cd.hpp"

namespace screen_pictures_test {

namespace {

namespace sp = ov_core::screen_pictures;
using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

// A PIE header of the given size and the tokens after it.
Bytes pie_file(u16 width, u16 height, std::initializer_list<u8> tokens) {
  Bytes f = {'P', 'i', 'e'};
  ov_core::le::append_u16(f, width);
  ov_core::le::append_u16(f, height);
  ov_core::le::append_u16(f, 256);
  f.resize(777, 0);
  f.insert(f.end(), tokens);
  return f;
}

std::string pie_failure(const Bytes& file, std::size_t out_size, u32 pitch) {
  Bytes out(out_size, 0);
  const auto r = sp::pie(file, out, pitch);
  return r ? std::string("ok") : r.error().display();
}

TEST(ShellPicture, TheSyntheticBackgroundsDecodeToTheirPixels) {
  const auto set = ov_test::synthetic_render_assets();
  const char* titles[] = {"TITRE", "CREDITS", "PAGEMIS", "PAGEMIS2", "ECRANFIN"};
  for (std::size_t k = 0; k < set.backgrounds.size(); ++k) {
    const auto picture = sp::decode_shell_file(set.backgrounds[k]);
    ASSERT_TRUE(picture) << titles[k] << ": " << picture.error().display();
    const Bytes expected = ov_test::background_pixels(titles[k], (*picture)[100 * 800 + 400]);
    EXPECT_EQ(*picture, expected) << titles[k];
  }
}

TEST(ShellPicture, PieTokens) {
  // Row of 131 pixels: 0x80 repeats 129 times, 0xFF twice; row 2: a literal of 3 and a run.
  Bytes file = pie_file(131, 2, {0x80, 7, 0xFF, 9, 0x02, 1, 2, 3, 0x81, 4});
  Bytes out(131 * 2, 0);
  ASSERT_TRUE(sp::pie(file, out, 131));
  EXPECT_EQ(std::count(out.begin(), out.begin() + 129, 7), 129);
  EXPECT_EQ(out[129], 9);
  EXPECT_EQ(out[130], 9);
  EXPECT_EQ(Bytes(out.begin() + 131, out.begin() + 134), (Bytes{1, 2, 3}));
  EXPECT_EQ(std::count(out.begin() + 134, out.end(), 4), 128);
  // Bytes after the last row are ignored; a height of 0 decodes nothing.
  file.push_back(0x55);
  EXPECT_TRUE(sp::pie(file, out, 131));
  Bytes none;
  EXPECT_TRUE(sp::pie(pie_file(800, 0, {}), none, 800));
}

TEST(ShellPicture, PieFailures) {
  struct Case {
    const char* what;
    Bytes file;
    std::size_t out_size;
    u32 pitch;
    std::string error;
  };
  const auto access = [](u32 address, std::size_t size) {
    return EngineError::undeclared_access(address, size).display();
  };
  const Case cases[] = {
      {"empty file", {}, 0, 800, "LoadPie invalid signature at 0x479a44"},
      {"other signature", {'P', 'I', 'E', 0, 0, 0, 0}, 0, 800, "LoadPie invalid signature at 0x479a44"},
      {"no width", {'P', 'i', 'e', 0x20}, 0, 800, access(3, 2)},
      {"no height", {'P', 'i', 'e', 0x20, 3, 0}, 0, 800, access(5, 2)},
      {"width other than the pitch", pie_file(640, 600, {}), 640 * 600, 800,
       "LoadPie geometry outside complete native rows at 0x479adb"},
      {"pitch above 1,024", pie_file(1100, 1, {}), 1100, 1100,
       "LoadPie geometry outside complete native rows at 0x479adb"},
      {"output of another size", pie_file(800, 2, {}), 800, 800,
       "LoadPie geometry outside complete native rows at 0x479adb"},
      {"literal across the row end", pie_file(4, 1, {0x01, 1, 2, 0x02, 1, 2, 3}), 4, 4,
       "LoadPie token crosses native scanline at 0x479b7f"},
      {"run across the row end", pie_file(4, 1, {0xFE, 1, 0xFE, 2}), 4, 4,
       "LoadPie token crosses native scanline at 0x479b7f"},
      {"no token", pie_file(4, 1, {}), 4, 4, access(777, 1)},
      {"literal cut short", pie_file(4, 1, {0x03, 1, 2}), 4, 4, access(778, 4)},
      {"run without its byte", pie_file(4, 1, {0xFD}), 4, 4, access(778, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(pie_failure(c.file, c.out_size, c.pitch), c.error) << c.what;
  // A file whose first four bytes are not "LZSS" is a PIE and fails its signature.
  EXPECT_EQ(ov_test::shown(sp::decode_shell_file(Bytes{'L', 'Z', 'S', 'Z', 0, 0, 0, 0})),
            "LoadPie invalid signature at 0x479a44");
  EXPECT_EQ(ov_test::shown(sp::decode_shell_file(Bytes{'L', 'Z', 'S'})), "LoadPie invalid signature at 0x479a44");
}

// An LZSS envelope around the stream.
Bytes lzss_file(const Bytes& stream) {
  Bytes f = {'L', 'Z', 'S', 'S'};
  f.resize(780, 0);
  f.insert(f.end(), {'F', 'O', 'R', 'M'});
  ov_core::le::append_u32(f, static_cast<u32>(stream.size()));
  f.insert(f.end(), stream.begin(), stream.end());
  return f;
}

TEST(ShellPicture, LzssLiteralsMatchesAndTheRing) {
  // Two flag bytes of eight literals reproduce the literals.
  Bytes stream = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 9, 10, 11, 12, 13, 14, 15, 16};
  auto picture = sp::decode_shell_file(lzss_file(stream));
  ASSERT_TRUE(picture);
  for (u8 k = 0; k < 16; ++k) EXPECT_EQ((*picture)[k], k + 1);
  EXPECT_EQ((*picture)[16], 0) << "bytes the stream does not produce stay 0";
  // A match at ring position 0 of length 3 at the start gives three spaces;
  // one at 4090 reads the ring's last bytes, which the preset leaves as the image holds them.
  picture = sp::decode_shell_file(lzss_file({0x00, 0x00, 0x00, 0xFA, 0xF0}));
  ASSERT_TRUE(picture);
  EXPECT_EQ(Bytes(picture->begin(), picture->begin() + 6), (Bytes{0x20, 0x20, 0x20, 0, 0, 0}));
  // A match copies what it has just written (ring position 4078 is the next write).
  picture = sp::decode_shell_file(lzss_file({0x01, 'a', 0xEE, 0xF2}));
  ASSERT_TRUE(picture);
  EXPECT_EQ(Bytes(picture->begin(), picture->begin() + 7), (Bytes{'a', 'a', 'a', 'a', 'a', 'a', 0}));
}

TEST(ShellPicture, LzssFailures) {
  const auto access = [](u32 address, std::size_t size) {
    return EngineError::undeclared_access(address, size).display();
  };
  Bytes no_form = lzss_file({});
  no_form[780] = 'f';
  Bytes short_length = lzss_file({});
  short_length.resize(786);
  Bytes cut = lzss_file({0xFF, 1, 2, 3, 4});
  cut.resize(cut.size() - 2);
  // Matches of 18 bytes past the end of the picture.
  Bytes too_long = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int k = 0; k < 480000 / 18 / 8 + 1; ++k) {
    too_long.push_back(0x00);
    for (int t = 0; t < 8; ++t) too_long.insert(too_long.end(), {0xEE, 0xFF});
  }
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  };
  const Case cases[] = {
      {"envelope of 783 bytes", Bytes(783, 0), "LoadPie invalid signature at 0x479a44"},
      {"no FORM", no_form, "LZSS shell envelope at 0x45a659"},
      {"no length", short_length, access(784, 4)},
      {"stream shorter than its length", cut, access(788, 5)},
      {"match cut short", lzss_file({0x00, 0x12}), "LZSS truncated native match at 0x4794ff"},
      {"more than a picture", lzss_file(too_long), access(0x4000000 + 480000, 1)},
  };
  Bytes lzss_short = {'L', 'Z', 'S', 'S'};
  lzss_short.resize(783, 0);
  EXPECT_EQ(ov_test::shown(sp::decode_shell_file(lzss_short)), "LZSS shell envelope at 0x45a659");
  for (const Case& c : cases) EXPECT_EQ(ov_test::shown(sp::decode_shell_file(c.file)), c.error) << c.what;
  // An empty stream holds no picture: refused, never shown as a black one.
  EXPECT_EQ(ov_test::shown(sp::decode_shell_file(lzss_file({}))), access(788, 1));
}

TEST(ShellPicture, LzssInTheRegisterConvention) {
  auto image = ov_core::memory::MemoriaJogo::from_blocks({{0x1000000, Bytes{0x03, 'x', 'y', 0xEE, 0xF0}},
                                                          {ov_core::memory_map::kLzssRing, Bytes(4096, 0)},
                                                          {0x2000000, Bytes(16, 0)}});
  ASSERT_TRUE(image);
  ov_core::state::Registers regs;
  regs.esp = 100;
  ASSERT_TRUE(ov_core::screen_pictures::lzss_registers(*image, regs, 0x1000000, 0x2000000, 5));
  EXPECT_EQ(regs.eax, 5u);
  EXPECT_EQ(regs.esp, 104u);
  EXPECT_EQ(image->read_copy(0x2000000, 6).value(), (Bytes{'x', 'y', 'x', 'y', 'x', 0}));
}

}  // namespace

}  // namespace screen_pictures_test
