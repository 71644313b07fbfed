// Cross-check against ffmpeg's own Cinepak and MS-ADPCM decoders, on a movie
// the test kit writes. Skipped where ffmpeg is not installed; nothing else
// needs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/avi.hpp"
#include "media/cinepak.hpp"
#include "testkit/adpcm_writer.hpp"
#include "testkit/avi_writer.hpp"
#include "testkit/cinepak_writer.hpp"

namespace ffmpeg_cross_test {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
namespace cw = ov_test::cinepak;

// The shell returns a non-zero status when it finds no such program, so a missing ffmpeg and one
// that fails to start both count as absent.
bool have_ffmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

Bytes read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Key frame, inter frames, and a frame of grey books with all-V1 vectors.
Bytes movie() {
  constexpr int kWidth = 96;
  constexpr int kHeight = 72;
  ov_test::avi::Spec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.frames.push_back(cw::encode(cw::busy_key_frame(kWidth, kHeight, 3)));
  spec.frames.push_back(cw::encode(cw::busy_inter_frame(kWidth, kHeight, 3)));
  cw::Frame grey{false, kWidth, kHeight, {}};
  for (int s = 0; s < 2; ++s) {
    cw::Codebook book{true, true, false, {}};
    for (int n = 0; n < 256; ++n) {
      // The shift by 40 gives the second strip a different book, so using the first strip's would
      // show. The sum wraps in the cast: n = 216 in the second strip gives 0.
      const auto y = static_cast<std::uint8_t>(n + 40 * s);
      book.entries.emplace_back(n, cw::Entry{{y, static_cast<std::uint8_t>(255 - y), y, 7}, 0, 0});
    }
    std::vector<cw::Block> blocks;
    // 96 / 4 = 24 blocks across and 9 rows of them fill a strip 36 high; two strips make the 72
    // rows. The index wraps too: the last, 215 * 3 = 645, becomes 133.
    for (int i = 0; i < (kWidth / 4) * 9; ++i) blocks.push_back(cw::Block::v1(static_cast<std::uint8_t>(i * 3)));
    grey.strips.push_back(cw::Strip{36, {book}, cw::Vectors::kAllV1, blocks});
  }
  spec.frames.push_back(cw::encode(grey));
  spec.frames.push_back(cw::encode(cw::busy_inter_frame(kWidth, kHeight, 3)));
  const auto tone = ov_test::adpcm::tone(2, 22050, 500, 8000);
  spec.sound = ov_test::avi::adpcm_sound(tone, 2, 22050, 1024);
  return ov_test::avi::file(spec);
}

TEST(FfmpegCrossCheck, CinepakPicturesAndAdpcmSamplesMatchFfmpegExactly) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  // The process id keeps test runs going on at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("ov-media-ffmpeg-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Bytes file = movie();
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before ffmpeg opens it.
  std::ofstream(dir / "m.avi", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::string command = "ffmpeg -v error -y -i '" + (dir / "m.avi").string() + "' -f rawvideo -pix_fmt rgb24 '" +
                              (dir / "v.rgb").string() + "' -f s16le -acodec pcm_s16le '" + (dir / "s.raw").string() +
                              "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes video = read_all(dir / "v.rgb");
  const Bytes sound = read_all(dir / "s.raw");
  fs::remove_all(dir);

  auto m = ov_media::avi::Movie::read(file);
  ASSERT_TRUE(m.has_value());
  auto d = ov_media::cinepak::Decoder::create(static_cast<int>(m->width()), static_cast<int>(m->height()));
  const std::size_t pixels = static_cast<std::size_t>(m->width()) * m->height();
  // rgb24 has three bytes per pixel: 96 * 72 * 3 = 20736 per frame, 82944 for the four. The check
  // also keeps the comparisons below from reading past the end of `video`.
  ASSERT_EQ(video.size(), m->frame_count() * pixels * 3);
  for (std::size_t f = 0; f < m->frame_count(); ++f) {
    // One decoder takes the frames in order, because an inter frame is drawn over the picture
    // before it.
    ASSERT_TRUE(d->decode(m->frame(f)).has_value());
    Bytes rgb;
    // Copies bytes 4p to 4p + 2 and drops the alpha byte, which ffmpeg's output does not have.
    for (std::size_t p = 0; p < pixels; ++p)
      rgb.insert(rgb.end(), d->pixels().begin() + static_cast<std::ptrdiff_t>(4 * p),
                 d->pixels().begin() + static_cast<std::ptrdiff_t>(4 * p + 3));
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), video.begin() + static_cast<std::ptrdiff_t>(f * pixels * 3)))
        << "frame " << f + 1;
  }
  const auto pcm = m->pcm();
  ASSERT_TRUE(pcm.has_value());
  ASSERT_EQ(sound.size(), pcm->size() * 2);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < pcm->size(); ++i) {
    // Samples are little-endian, and the cast restores the sign: bytes 0xFF 0xFF become -1.
    // Differences are counted so that a mismatch gives one message, not thousands.
    differing += static_cast<std::int16_t>(sound[2 * i] | (sound[2 * i + 1] << 8)) != (*pcm)[i];
  }
  EXPECT_EQ(differing, 0u);
}

}  // namespace

}  // namespace ffmpeg_cross_test
