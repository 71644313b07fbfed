/*
 * Builds AVI files in memory and checks what avi::Movie::read makes of them: frames, sound and
 * sizes from good files, an exact Portuguese refusal text from bad ones. Whole movies come from a
 * Spec through w::file, while avi_of joins chosen lists and chunks so that a test can leave parts
 * out or damage single bytes. Tests assert that the movie was read before they follow its sound to
 * samples and a WAV file. The last test hands the frames to the Cinepak decoder.
 */
#include "media/avi.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "media/adpcm.hpp"
#include "media/cinepak.hpp"
#include "testkit/adpcm_writer.hpp"
#include "testkit/avi_writer.hpp"
#include "testkit/cinepak_writer.hpp"

namespace avi_test {

namespace {

// The description of a refusal, "" for a value.
template <class R>
std::string text_of(const R& r) {
  return r ? std::string() : r.error().description;
}

using namespace ov_media;
using ov_test::avi::Bytes;
namespace w = ov_test::avi;

const std::vector<std::int32_t> kSeven(adpcm::kStandardCoefficients.begin(), adpcm::kStandardCoefficients.end());

// Ten bytes that differ only in the last one, so a frame handed back at the wrong index fails the
// comparison.
Bytes frame_bytes(std::uint8_t salt) { return Bytes{0, 0, 0, 10, 0, 0, 0, 0, 0, salt}; }

// A file of the given header-list children and movie-list children.
Bytes avi_of(const std::vector<Bytes>& header, const std::vector<Bytes>& movie, std::vector<Bytes> extra = {}) {
  std::vector<Bytes> top{w::list("hdrl", header)};
  // Extra children go between the header list and the movie list, so the walk meets them before it
  // reaches a frame.
  top.insert(top.end(), extra.begin(), extra.end());
  top.push_back(w::list("movi", movie));
  return w::list("AVI ", top, "RIFF");
}

Bytes video_strl(std::uint32_t width = 16, std::uint32_t height = 16, const char* codec = "cvid") {
  return w::list("strl", {w::strh("vids"), w::strf_video(width, height, codec)});
}

std::string error_of(const Bytes& file) {
  auto m = avi::Movie::read(file);
  return text_of(m);
}

TEST(Avi, ReadsTheFramesAndSoundOfAWrittenMovie) {
  w::Spec spec;
  spec.width = 32;
  spec.height = 24;
  spec.microseconds_per_frame = 66667;
  for (std::uint8_t i = 0; i < 12; ++i) spec.frames.push_back(frame_bytes(i));
  spec.sound = w::pcm_sound({1, -2, 3, -4, 5, -6}, 2, 22050, 2);
  const Bytes file = w::file(spec);

  auto m = avi::Movie::read(file);
  ASSERT_TRUE(m.has_value()) << text_of(m);
  EXPECT_EQ(m->width(), 32u);
  EXPECT_EQ(m->height(), 24u);
  EXPECT_EQ(m->video_codec(), "cvid");
  EXPECT_EQ(m->frame_count(), 12u);
  // 12 frames of 66,667 µs make 800,004 µs, that is 0.800004 s.
  EXPECT_DOUBLE_EQ(m->video_duration(), 0.800004);
  ASSERT_EQ(m->audio_chunks().size(), 3u);
  for (std::size_t i = 0; i < 12; ++i)
    EXPECT_EQ(Bytes(m->frame(i).begin(), m->frame(i).end()), frame_bytes(static_cast<std::uint8_t>(i)));
  // Ranges are in file order and point into the file's own bytes.
  for (std::size_t i = 1; i < m->video_chunks().size(); ++i)
    EXPECT_LT(m->video_chunks()[i - 1].end, m->video_chunks()[i].begin);
  EXPECT_EQ(m->audio(), (avi::AudioFormat{1, 2, 22050, 4, 16, 0, {}}));
  const auto pcm = m->pcm();
  ASSERT_TRUE(pcm.has_value());
  EXPECT_EQ(*pcm, (std::vector<std::int16_t>{1, -2, 3, -4, 5, -6}));
}

TEST(Avi, AdpcmSoundBecomesSamplesAndAWavFile) {
  w::Spec spec;
  spec.frames = {frame_bytes(1)};
  const auto tone = ov_test::adpcm::tone(2, 22050, 300, 2000);
  spec.sound = w::adpcm_sound(tone, 2, 22050, 512);
  auto m = avi::Movie::read(w::file(spec));
  ASSERT_TRUE(m.has_value()) << text_of(m);
  ASSERT_TRUE(m->audio().has_value());
  EXPECT_EQ(m->audio()->tag, 2);
  // A stereo block of 512 bytes starts with 2 × 7 header bytes that already hold two samples per
  // channel. The other 498 bytes give one sample per channel each: 498 + 2 = 500.
  EXPECT_EQ(m->audio()->samples_per_block, 500);
  EXPECT_EQ(m->audio()->coefficients, kSeven);

  // The reference decodes all chunks as one run of bytes with a format written out by hand, so a
  // match shows that pcm() joined the chunks and took the format from the file.
  Bytes joined;
  for (const Bytes& c : spec.sound->chunks) joined.insert(joined.end(), c.begin(), c.end());
  const auto direct = adpcm::decode(joined, adpcm::Format{2, 512, 500, kSeven});
  const auto pcm = m->pcm();
  ASSERT_TRUE(pcm.has_value() && direct.has_value());
  EXPECT_EQ(*pcm, *direct);

  const auto wav = m->wav();
  // The outer layer tells success from failure, the inner one whether there is a WAV file; both
  // must hold before the double dereference.
  ASSERT_TRUE(wav.has_value() && wav->has_value());
  const Bytes& f = **wav;
  const auto n = static_cast<std::uint32_t>(pcm->size());
  ASSERT_EQ(f.size(), 44u + 2 * n);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  // The RIFF size leaves out the first 8 bytes: 44 + 2n − 8 = 36 + 2n.
  EXPECT_EQ(ov_common::le::u32_at(f.data() + 4), 36 + 2 * n);
  EXPECT_EQ(ov_common::le::u16_at(f.data() + 22), 2u);
  EXPECT_EQ(ov_common::le::u32_at(f.data() + 24), 22050u);
  EXPECT_EQ(ov_common::le::u32_at(f.data() + 40), 2 * n);
  EXPECT_EQ(static_cast<std::int16_t>(ov_common::le::u16_at(f.data() + 44 + 2 * 100)), (*pcm)[100]);
}

TEST(Avi, WithoutSoundTheTrackIsEmptyAndThereIsNoWav) {
  w::Spec spec;
  spec.frames = {frame_bytes(1)};
  auto m = avi::Movie::read(w::file(spec));
  ASSERT_TRUE(m.has_value()) << text_of(m);
  EXPECT_FALSE(m->audio().has_value());
  EXPECT_TRUE(m->audio_chunks().empty());
  // A movie without sound is not an error: pcm() succeeds with no samples and wav() succeeds with
  // no file.
  EXPECT_TRUE(m->pcm()->empty());
  EXPECT_FALSE(m->wav()->has_value());
}

TEST(Avi, PcmBytesJoinAcrossChunksAndAnOddLastByteIsDropped) {
  w::Sound sound = w::pcm_sound({}, 1, 11025, 1);
  // Joined, the bytes are 1 0 2 0 3: the samples 1 and 2 and a lone 3. Sample 2 is split over both
  // chunks, so converting each chunk by itself would lose it.
  sound.chunks = {Bytes{1, 0, 2}, Bytes{0, 3}};
  w::Spec spec;
  spec.frames = {frame_bytes(1)};
  spec.sound = sound;
  auto m = avi::Movie::read(w::file(spec));
  ASSERT_TRUE(m.has_value()) << text_of(m);
  EXPECT_EQ(*m->pcm(), (std::vector<std::int16_t>{1, 2}));
}

TEST(Avi, StreamsAreNumberedByTheirHeadersAndFramesMayBeDcOrDb) {
  // Sound is stream 0 and video stream 1 here; a padding byte follows the
  // odd-sized chunks.
  const Bytes file = avi_of(
      {w::avih(1000, 8, 8), w::list("strl", {w::strh("auds"), w::strf_audio(1, 1, 8000, 2, 16)}), video_strl(16, 12)},
      {w::chunk("00wb", {1, 0, 2}), w::chunk("01dc", frame_bytes(1)), w::chunk("JUNK", {9}),
       w::chunk("01db", {7, 7, 7}), w::chunk("00dc", {5}), w::chunk("01wb", {6, 6}), w::chunk("xxdc", {1})});
  auto m = avi::Movie::read(file);
  ASSERT_TRUE(m.has_value()) << text_of(m);
  // Video is stream 01, so 01dc and 01db are the frames and 00wb is the sound. 00dc, 01wb, xxdc
  // and JUNK are passed over without an error.
  ASSERT_EQ(m->frame_count(), 2u);
  EXPECT_EQ(m->frame(1).size(), 3u);
  ASSERT_EQ(m->audio_chunks().size(), 1u);
  EXPECT_EQ(m->audio_chunks()[0].size(), 3u);
  // The video stream's format replaces the main header's size.
  EXPECT_EQ(m->width(), 16u);
  EXPECT_EQ(m->height(), 12u);
}

TEST(Avi, AcceptedCodesAndSizes) {
  struct Case {
    const char* codec;
    std::uint32_t width, height;
  };
  // The codec code matches in any letter case. Heights 241 and 1 pass although they are no
  // multiples of 4, and 4096 is still allowed where the next test has 4097 refused.
  for (const Case& c : std::vector<Case>{{"CVID", 320, 241}, {"cViD", 4096, 4096}, {"cvid", 4, 1}}) {
    const Bytes file =
        avi_of({w::avih(1, 1, 1), video_strl(c.width, c.height, c.codec)}, {w::chunk("00dc", frame_bytes(0))});
    EXPECT_TRUE(avi::Movie::read(file).has_value()) << c.codec << " " << c.width << "x" << c.height;
  }
}

TEST(Avi, RefusalsNameWhatIsWrong) {
  const Bytes frame = w::chunk("00dc", frame_bytes(0));
  // Puts a complete strf chunk beside a valid video stream and frame, so a refusal can only come
  // from the sound format.
  auto with_sound = [&](const Bytes& strf) {
    return avi_of({w::avih(1000, 16, 16), video_strl(), w::list("strl", {w::strh("auds"), strf})}, {frame});
  };
  Bytes wave = avi_of({}, {});
  std::copy_n("WAVE", 4, wave.begin() + 8);
  // A LIST whose size (2) leaves no room for its type.
  Bytes empty_list = avi_of({w::avih(1000, 16, 16), video_strl()}, {frame});
  const Bytes tiny_list{'L', 'I', 'S', 'T', 2, 0, 0, 0, 0, 0};
  // Offset 12 is the first child after the RIFF header. The insert adds 10 bytes, so the RIFF size
  // is written again, leaving the short list as the only defect.
  empty_list.insert(empty_list.begin() + 12, tiny_list.begin(), tiny_list.end());
  ov_common::le::put_u32(empty_list.data() + 4, static_cast<std::uint32_t>(empty_list.size() - 8));
  // strf of 20 bytes (tag 2 and no room for its ADPCM fields).
  Bytes short_adpcm = w::chunk("strf", Bytes(20, 0));
  short_adpcm[8] = 2;
  // Seven pairs announced, six present.
  Bytes cut_pairs = w::strf_audio(2, 1, 22050, 256, 4, 500, kSeven);
  // One pair is two 16-bit values, 4 bytes. The chunk size is lowered to match, or the chunk
  // itself would run past its data instead of lacking a pair.
  cut_pairs.resize(cut_pairs.size() - 4);
  ov_common::le::put_u32(cut_pairs.data() + 4, static_cast<std::uint32_t>(cut_pairs.size() - 8));
  // A chunk that claims to run past the end of its list.
  Bytes long_strh = avi_of({w::avih(1000, 16, 16), video_strl()}, {frame});
  // Offset of the size field of strh: RIFF header 12, hdrl header 12, avih chunk 8 + 56, strl
  // header 12 and 4 for the name, 104 in all.
  ov_common::le::put_u32(long_strh.data() + 12 + 12 + 8 + 56 + 12 + 4, 0x1000);
  Bytes no_frames = avi_of({w::avih(1000, 16, 16), video_strl()}, {});

  struct Case {
    const char* what;
    Bytes file;
    std::string want;
  };
  // Some rows also fix the order of checks: the MJPG file has no main header, yet it is refused
  // for its codec. A strf of 19 bytes ends one byte before the codec code is complete, so its
  // stream does not count as video. Stereo ADPCM needs 14 bytes of block header, so blocks of 13
  // are too small.
  const std::vector<Case> cases = {
      {"11 bytes", Bytes{'R', 'I', 'F', 'F', 3, 0, 0, 0, 'A', 'V', 'I'}, "não é um AVI"},
      {"a WAVE file", wave, "não é um AVI"},
      {"a list of 2 bytes", empty_list, "lista vazia"},
      {"a chunk past its list", long_strh, "bloco strh truncado"},
      {"no video stream", avi_of({w::avih(1000, 16, 16)}, {frame}), "sem trilha de vídeo"},
      {"no frames", no_frames, "sem trilha de vídeo"},
      {"a short video format", avi_of({w::list("strl", {w::strh("vids"), w::chunk("strf", Bytes(19, 0))})}, {frame}),
       "sem trilha de vídeo"},
      {"MJPG", avi_of({video_strl(16, 16, "MJPG")}, {frame}), "codec de vídeo MJPG não suportado"},
      {"width 322", avi_of({w::avih(1000, 0, 0), video_strl(322, 240)}, {frame}), "dimensões inválidas"},
      {"width 0", avi_of({w::avih(1000, 0, 0), video_strl(0, 240)}, {frame}), "dimensões inválidas"},
      {"height 4,097", avi_of({w::avih(1000, 0, 0), video_strl(320, 4097)}, {frame}), "dimensões inválidas"},
      {"top-down height", avi_of({w::avih(1000, 0, 0), video_strl(320, static_cast<std::uint32_t>(-240))}, {frame}),
       "dimensões inválidas"},
      {"65,535 × 65,535", avi_of({w::avih(1000, 0, 0), video_strl(65535, 65535)}, {frame}), "dimensões inválidas"},
      {"no frame time", avi_of({w::avih(0, 16, 16), video_strl()}, {frame}), "dimensões inválidas"},
      {"no main header", avi_of({video_strl()}, {frame}), "dimensões inválidas"},
      {"three channels", with_sound(w::strf_audio(1, 3, 22050, 6, 16)), "áudio inválido"},
      {"no channel", with_sound(w::strf_audio(1, 0, 22050, 6, 16)), "áudio inválido"},
      {"rate 0", with_sound(w::strf_audio(1, 1, 0, 2, 16)), "áudio inválido"},
      {"8-bit PCM", with_sound(w::strf_audio(1, 1, 22050, 1, 8)), "formato de áudio 1 não suportado"},
      {"IMA ADPCM", with_sound(w::strf_audio(17, 1, 22050, 256, 4)), "formato de áudio 17 não suportado"},
      {"ADPCM of 8 bits", with_sound(w::strf_audio(2, 1, 22050, 256, 8, 500, kSeven)),
       "formato de áudio 2 não suportado"},
      {"ADPCM blocks of 0", with_sound(w::strf_audio(2, 1, 22050, 0, 4, 500, kSeven)),
       "formato de áudio 2 não suportado"},
      {"stereo ADPCM blocks of 13", with_sound(w::strf_audio(2, 2, 22050, 13, 4, 0, kSeven)),
       "formato de áudio 2 não suportado"},
      {"ADPCM format of 20 bytes", with_sound(short_adpcm), "formato ADPCM incompleto"},
      {"no ADPCM pairs", with_sound(w::strf_audio(2, 1, 22050, 256, 4, 500, {})), "coeficientes ADPCM ausentes"},
      {"pairs cut short", with_sound(cut_pairs), "coeficientes ADPCM ausentes"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.file), c.want) << c.what;
}

TEST(Avi, ListsNestDeepOnlyToALimit) {
  // `depth` lists of type "deep", each holding the next, around an empty chunk.
  auto nested = [](int depth) {
    Bytes inner;
    for (int i = 0; i < depth; ++i) {
      // Headers are written from the outside in, so each size is worked out beforehand: 4 for the
      // type, 12 for each list still to come, 8 for the empty chunk. With depth 2 the outer list
      // gets 24 and the inner one 12.
      const auto size = static_cast<std::uint32_t>(4 + 12 * (depth - 1 - i) + 8);
      const Bytes header{'L', 'I', 'S', 'T', 0, 0, 0, 0, 'd', 'e', 'e', 'p'};
      inner.insert(inner.end(), header.begin(), header.end());
      ov_common::le::put_u32(inner.data() + inner.size() - 8, size);
    }
    const Bytes junk = w::chunk("JUNK", {});
    inner.insert(inner.end(), junk.begin(), junk.end());
    return avi_of({w::avih(1000, 16, 16), video_strl()}, {w::chunk("00dc", frame_bytes(0))}, {inner});
  };
  EXPECT_TRUE(avi::Movie::read(nested(avi::kMaxListDepth)).has_value());
  EXPECT_EQ(error_of(nested(avi::kMaxListDepth + 1)), "listas aninhadas demais");
  // Deep enough to overflow the stack of a walk without a limit.
  EXPECT_EQ(error_of(nested(1000000)), "listas aninhadas demais");
}

TEST(Avi, SizesNearFourGigabytesAreCheckedWithoutWrapping) {
  // Chunk and RIFF sizes whose sums pass 2^32: in 32 bits they would wrap to
  // a small offset inside the file.
  Bytes huge_chunk = avi_of({w::avih(1000, 16, 16), video_strl()}, {w::chunk("00dc", frame_bytes(0))},
                            {w::chunk("JUNK", Bytes(8, 0))});
  // Counts back from the file's end over the movie list, the 8 bytes of JUNK data and its 8-byte
  // header, then 4 forward past the name to the size field.
  const std::size_t junk = huge_chunk.size() - 8 - w::list("movi", {w::chunk("00dc", frame_bytes(0))}).size() - 8 + 4;
  ASSERT_EQ(std::string(huge_chunk.begin() + static_cast<std::ptrdiff_t>(junk - 4),
                        huge_chunk.begin() + static_cast<std::ptrdiff_t>(junk)),
            "JUNK");
  // 0xFFFFFFF8 plus the 8-byte chunk header is exactly 2^32, so in 32 bits this chunk would seem
  // to end where it starts.
  ov_common::le::put_u32(huge_chunk.data() + junk, 0xFFFFFFF8u);
  EXPECT_EQ(error_of(huge_chunk), "bloco JUNK truncado");

  // A RIFF size of 0xFFFFFFFF: the walk ends at the file's end.
  Bytes long_riff = avi_of({w::avih(1000, 16, 16), video_strl()}, {w::chunk("00dc", frame_bytes(0))});
  ov_common::le::put_u32(long_riff.data() + 4, 0xFFFFFFFFu);
  EXPECT_TRUE(avi::Movie::read(long_riff).has_value());
  // A RIFF size shorter than the file: what lies beyond is not read.
  Bytes short_riff = avi_of({w::avih(1000, 16, 16), video_strl()}, {w::chunk("00dc", frame_bytes(0))});
  ov_common::le::put_u32(short_riff.data() + 4,
                         4 + static_cast<std::uint32_t>(w::list("hdrl", {w::avih(1000, 16, 16), video_strl()}).size()));
  // The RIFF end falls right behind the header list: the stream is known but no frame is found,
  // which gives the same text as a movie without frames.
  EXPECT_EQ(error_of(short_riff), "sem trilha de vídeo");
}

TEST(Avi, WrittenSampleMovieDecodesFrameByFrame) {
  for (const int tag : {0, 1, 2}) {
    auto m = avi::Movie::read(ov_test::avi::sample_movie(64, 48, 4, tag));
    ASSERT_TRUE(m.has_value()) << text_of(m);
    auto d = cinepak::Decoder::create(static_cast<int>(m->width()), static_cast<int>(m->height()));
    ASSERT_TRUE(d.has_value());
    // One decoder takes the frames in order, because a Cinepak frame may reuse codebooks and
    // pixels left by the one before it.
    for (std::size_t i = 0; i < m->frame_count(); ++i) EXPECT_TRUE(d->decode(m->frame(i)).has_value()) << i;
    const auto wav = m->wav();
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->has_value(), tag != 0);
  }
}

}  // namespace

}  // namespace avi_test
