#include "testkit/demo_movies.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "testkit/adpcm_writer.hpp"
#include "testkit/avi_writer.hpp"
#include "testkit/cinepak_writer.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/pixel_font.hpp"

namespace ov_test {

// In a namespace of their own (the test kit is built in unity batches).
namespace demo_movies {

using ov_core::Bytes;
using ov_core::u8;
using Colour = std::array<u8, 3>;

constexpr int kBlock = 4;

// A picture of colour indices, `width` x `height`, rows top first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<u8> index;
  u8& at(int x, int y) {
    return index[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  u8 at(int x, int y) const {
    return index[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// The Cinepak colour entry nearest `c` with four equal luma values: the
// decoder makes R = Y + 2V, G = Y - U/2 - V, B = Y + 2U of it.
cinepak::Entry entry_of(const Colour& c) {
  const int r = c[0], g = c[1], b = c[2];
  const int y = std::clamp((2 * r + 4 * g + b + 3) / 7, 0, 255);
  const int u = std::clamp((b - y) / 2, -128, 127);
  const int v = std::clamp((r - y) / 2, -128, 127);
  cinepak::Entry e;
  e.y = {static_cast<u8>(y), static_cast<u8>(y), static_cast<u8>(y), static_cast<u8>(y)};
  e.u = static_cast<std::int8_t>(u);
  e.v = static_cast<std::int8_t>(v);
  return e;
}

// The colour of a 4 x 4 block: the index of its top-left pixel (the
// pictures here are drawn in whole blocks).
u8 block_colour(const Picture& p, int bx, int by) { return p.at(bx * kBlock, by * kBlock); }

// One strip over the whole picture, the movie's colours as its V1 book, one
// V1 entry a block; against `before`, the blocks that did not change are
// left as they are.
Bytes frame_of(const Picture& p, const std::vector<Colour>& colours, const Picture* before) {
  cinepak::Codebook book;
  book.v1 = true;
  for (std::size_t i = 0; i < colours.size(); ++i) book.entries.emplace_back(static_cast<int>(i), entry_of(colours[i]));
  cinepak::Strip strip;
  strip.height = static_cast<std::uint16_t>(p.height);
  strip.codebooks.push_back(book);
  strip.vectors = before == nullptr ? cinepak::Vectors::kAllV1 : cinepak::Vectors::kInter;
  for (int by = 0; by < p.height / kBlock; ++by) {
    for (int bx = 0; bx < p.width / kBlock; ++bx) {
      const u8 colour = block_colour(p, bx, by);
      const bool same = before != nullptr && block_colour(*before, bx, by) == colour;
      strip.blocks.push_back(same ? cinepak::Block::skip() : cinepak::Block::v1(colour));
    }
  }
  cinepak::Frame f;
  f.width = static_cast<std::uint16_t>(p.width);
  f.height = static_cast<std::uint16_t>(p.height);
  f.strips.push_back(std::move(strip));
  return cinepak::encode(f);
}

// A soft mono tone of `seconds`, a fifth above its root, faded in and out.
avi::Sound soft_tone(double seconds) {
  constexpr int kRate = 22050;
  constexpr double kPi = 3.14159265358979;
  const int count = static_cast<int>(std::lround(seconds * kRate));
  const int fade = kRate / 5;
  std::vector<std::int16_t> samples;
  samples.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double level = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(count - i) / fade});
    const double s = std::sin(2 * kPi * 220 * t) + 0.5 * std::sin(2 * kPi * 330 * t);
    samples.push_back(static_cast<std::int16_t>(std::lround(2400.0 * level * s)));
  }
  return avi::adpcm_sound(samples, 1, kRate, 512);
}

int text_width(std::string_view text, int scale) {
  int w = 0;
  for (const char c : text) w += (pixel_font::width(static_cast<u8>(c)) + 1) * scale;
  return w == 0 ? 0 : w - scale;
}

// The left column of `text` centred, on a whole block.
int centred_left(const Picture& p, std::string_view text, int scale) {
  return (p.width - text_width(text, scale)) / 2 / kBlock * kBlock;
}

// `text` in the pixel font, `scale` pixels to a dot, centred on row `top`.
void centred_text(Picture& p, int top, std::string_view text, int scale, u8 ink) {
  int x = centred_left(p, text, scale);
  for (const char c : text) {
    const auto rows = pixel_font::glyph(static_cast<u8>(c));
    for (int r = 0; r < pixel_font::kRows; ++r) {
      const std::string_view row = rows[static_cast<std::size_t>(r)];
      for (int k = 0; k < static_cast<int>(row.size()); ++k) {
        if (row[static_cast<std::size_t>(k)] != '#') continue;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx) {
            const int px = x + k * scale + dx, py = top + r * scale + dy;
            if (px >= 0 && px < p.width && py >= 0 && py < p.height) p.at(px, py) = ink;
          }
        }
      }
    }
    x += (pixel_font::width(static_cast<u8>(c)) + 1) * scale;
  }
}

// A movie of the demo: `word` large, the lines below it, and a bar under the
// word that grows over the first half of the pictures; its sound lasts as
// long as its pictures.
Bytes word_movie(std::string_view word, std::string_view line1, std::string_view line2, int pictures) {
  constexpr u8 kGround = 0, kInk = 1, kGold = 2;
  constexpr int kLineScale = 4, kMargin = 32;
  // The word as large as it fits, up to its largest scale, on whole blocks.
  int scale = kDemoMovieWordScale;
  while (scale > kBlock && text_width(word, scale) > kDemoMovieWidth - 2 * kMargin) scale -= kBlock;
  const int bar_top = kDemoMovieWordTop + pixel_font::kRows * scale + 16, bar_height = 8;
  const int lines_top = bar_top + bar_height + 40;
  const std::vector<Colour> colours = {
      Colour{kDemoMovieGround[0], kDemoMovieGround[1], kDemoMovieGround[2]},
      Colour{kDemoMovieInk[0], kDemoMovieInk[1], kDemoMovieInk[2]},
      Colour{kDemoMovieGold[0], kDemoMovieGold[1], kDemoMovieGold[2]},
  };
  Picture picture{kDemoMovieWidth, kDemoMovieHeight,
                  std::vector<u8>(static_cast<std::size_t>(kDemoMovieWidth * kDemoMovieHeight), kGround)};
  centred_text(picture, kDemoMovieWordTop, word, scale, kInk);
  centred_text(picture, lines_top, line1, kLineScale, kInk);
  centred_text(picture, lines_top + 8 * kLineScale, line2, kLineScale, kInk);
  const int bar_left = centred_left(picture, word, scale);
  const int bar_blocks = (text_width(word, scale) + kBlock - 1) / kBlock;
  const int grow = std::max(1, pictures / 2);

  avi::Spec spec;
  spec.width = kDemoMovieWidth;
  spec.height = kDemoMovieHeight;
  spec.microseconds_per_frame = kDemoMovieMicroseconds;
  Picture before;
  for (int f = 0; f < pictures; ++f) {
    const int drawn = bar_blocks * std::min(f, grow) / grow * kBlock;
    for (int y = bar_top; y < bar_top + bar_height; ++y) {
      for (int x = bar_left; x < bar_left + drawn; ++x) picture.at(x, y) = kGold;
    }
    spec.frames.push_back(frame_of(picture, colours, f == 0 ? nullptr : &before));
    before = picture;
  }
  spec.sound = soft_tone(pictures * (kDemoMovieMicroseconds / 1e6));
  return avi::file(spec);
}

}  // namespace demo_movies

ov_core::Bytes demo_introduction_movie() {
  return demo_movies::word_movie("DEMONSTRACAO", "UMA CAMPANHA DE TRES FASES,", "CADA UMA COM SEU OBJETIVO.",
                                 kDemoIntroductionPictures);
}

ov_core::Bytes demo_defeat_movie() {
  return demo_movies::word_movie("DERROTA", "A FASE FOI PERDIDA.", "TENTE DE NOVO PELO MENU.", kDemoDefeatPictures);
}

ov_core::Bytes demo_end_movie() {
  return demo_movies::word_movie("FIM", "A CAMPANHA DE DEMONSTRACAO", "TERMINOU.", kDemoEndPictures);
}

ov_core::Bytes short_front_end_movie(int pictures, int step) {
  using demo_movies::Colour;
  const std::vector<Colour> colours = {Colour{0, 0, 0}, Colour{200, 40, 40}, Colour{40, 200, 40}, Colour{40, 40, 200}};
  avi::Spec spec;
  spec.width = 64;
  spec.height = 48;
  spec.microseconds_per_frame = 66'667;
  demo_movies::Picture before;
  for (int f = 0; f < pictures; ++f) {
    demo_movies::Picture p{64, 48, std::vector<ov_core::u8>(64 * 48)};
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        p.at(x, y) = static_cast<ov_core::u8>((x / 4 + y / 4 + step + f) % static_cast<int>(colours.size()));
      }
    }
    spec.frames.push_back(demo_movies::frame_of(p, colours, f == 0 ? nullptr : &before));
    before = std::move(p);
  }
  return avi::file(spec);
}

std::vector<std::pair<std::string, ov_core::Bytes>> demo_movie_files() {
  return {{kIntroductionMovieFile, demo_introduction_movie()},
          {kDefeatMovieFile, demo_defeat_movie()},
          {kCampaignEndMovieFile, demo_end_movie()}};
}

}  // namespace ov_test
