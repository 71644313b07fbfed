// ovtool movie FILE [--frames A:B] OUTDIR: decodes a movie of the game and
// writes its frames as PNG files (OUTDIR/frame0001.png ...) and an AVI's
// sound track as OUTDIR/sound.wav, then prints the movie's facts as JSON. The format is told from the file's first
// bytes; each format is one entry of the table below.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command.hpp"
#include "common/bytes.hpp"
#include "common/file_io.hpp"
#include "media/avi.hpp"
#include "media/cinepak.hpp"
#include "media/flc.hpp"
#include "png_file.hpp"

namespace ovtool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames to write, counted from 1, both ends included.
struct FrameRange {
  long first = 1;
  long last = -1;  // -1: to the movie's end
  // With the default range every n from 1 on is wanted; "5:" gives first 5 and leaves last at -1,
  // so 5 and all later frames pass.
  bool wants(long n) const { return n >= first && (last < 0 || n <= last); }
};

// What movie() gathers before a format's run function is called. By then bytes holds the whole
// file and outdir exists, so the run functions neither read the movie from disk nor create
// folders.
struct Job {
  std::string file;
  Bytes bytes;
  FrameRange range;
  std::filesystem::path outdir;
};

// Pads to at least four digits: 7 gives frame0007.png, while 12345 gives frame12345.png. Names
// therefore sort in frame order only up to frame 9999. The 32 bytes hold even the longest 64-bit
// long.
std::string frame_name(long n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame%04ld.png", n);
  return name;
}

// --- FLC and FLI ------------------------------------------------------------------

bool is_flic(const Bytes& b) {
  // The type word takes bytes 4 and 5, so a shorter file must be turned away before it is read.
  if (b.size() < 6) return false;
  const auto type = static_cast<unsigned>(ov_common::le::u16_at(b.data() + 4));
  return type == ov_media::flc::kTypeFli || type == ov_media::flc::kTypeFlc;
}

// Decodes frames up to the header's count (or the range's end) and writes
// those in the range.
std::optional<nlohmann::json> run_flic(const Job& job, std::string& error) {
  auto opened = ov_media::flc::Decoder::open(job.bytes);
  if (!opened) {
    error = opened.error().description;
    return std::nullopt;
  }
  auto& d = *opened;
  nlohmann::json facts = {{"format", d.fli() ? "FLI" : "FLC"},
                          {"frames", d.frames()},
                          {"width", d.width()},
                          {"height", d.height()},
                          {"speed", d.speed()},
                          {"delay_ms", d.delay_ms()},
                          {"first_frame", d.first_frame()}};
  // A given end is used as it stands, not cut to d.frames() in the way run_avi cuts it; beyond the
  // header's count the outcome rests with d.next().
  const long last = job.range.last < 0 ? d.frames() : job.range.last;
  nlohmann::json written = nlohmann::json::array();
  long palette_changes = 0;
  // Starts at frame 1 even when the range starts later, because a FLIC frame may store only its
  // changes from the one before. For "5:6" six frames are decoded and two written.
  for (long n = 1; n <= last; ++n) {
    const auto r = d.next();
    if (!r) {
      error = r.error().description;
      return std::nullopt;
    }
    // Counted ahead of the range test, so the total covers every decoded frame, written or not.
    if (d.palette_changed()) ++palette_changes;
    if (!job.range.wants(n)) continue;
    const std::string name = frame_name(n);
    error = write_indexed_png((job.outdir / name).string(), d.width(), d.height(), d.pixels(), d.palette());
    // An empty string means the picture was written. On a failure here the PNG files of earlier
    // frames stay in the folder.
    if (!error.empty()) return std::nullopt;
    written.push_back({{"frame", n}, {"png", name}, {"palette_changed", d.palette_changed()}});
  }
  facts["decoded"] = d.shown();
  facts["palette_changes"] = palette_changes;
  facts["written"] = std::move(written);
  return facts;
}

// --- AVI (Cinepak video, PCM or MS-ADPCM sound) ------------------------------------

bool is_avi(const Bytes& b) { return b.size() >= 4 && std::memcmp(b.data(), "RIFF", 4) == 0; }

// Stored durably. Returns "" or the reason.
std::string write_file(const std::filesystem::path& path, const Bytes& bytes) {
  const int e = ov_common::file_io::write(path.string(), bytes);
  return e == 0 ? "" : ov_common::file_io::write_error(path.string(), e);
}

// Decodes frames up to the last one (or the range's end), writes those in
// the range as RGB PNG files, and the sound track as sound.wav.
std::optional<nlohmann::json> run_avi(const Job& job, std::string& error) {
  auto read = ov_media::avi::Movie::read(job.bytes);
  if (!read) {
    error = read.error().description;
    return std::nullopt;
  }
  const ov_media::avi::Movie& m = *read;
  nlohmann::json facts = {{"format", "AVI"},
                          {"frames", m.frame_count()},
                          {"width", m.width()},
                          {"height", m.height()},
                          {"microseconds_per_frame", m.microseconds_per_frame()},
                          {"duration_s", m.video_duration()},
                          {"video_codec", m.video_codec()}};
  auto decoder = ov_media::cinepak::Decoder::create(static_cast<int>(m.width()), static_cast<int>(m.height()));
  if (!decoder) {
    error = decoder.error().description;
    return std::nullopt;
  }
  const long count = static_cast<long>(m.frame_count());
  // An end past the movie is cut to its frame count: "10:99" on 40 frames stops at 40. A range
  // lying wholly past the end, such as "50:60", still decodes all 40, writes no picture and is no
  // error.
  const long last = job.range.last < 0 ? count : std::min(job.range.last, count);
  nlohmann::json written = nlohmann::json::array();
  // One decoder goes through every frame from the first, since Cinepak frames can reuse parts of
  // the picture and codebooks left by earlier ones. Skipping straight to the range would draw from
  // the wrong state.
  for (long n = 1; n <= last; ++n) {
    // Frames count from 1 in the range and the file names, but from 0 in the movie.
    const auto frame = m.frame(static_cast<std::size_t>(n - 1));
    const auto r = decoder->decode(frame);
    if (!r) {
      error = "quadro " + std::to_string(n) + ": " + r.error().description;
      return std::nullopt;
    }
    if (!job.range.wants(n)) continue;
    const std::string name = frame_name(n);
    error = write_rgba_png((job.outdir / name).string(), decoder->width(), decoder->height(), decoder->pixels());
    if (!error.empty()) return std::nullopt;
    // "bytes" is the size of the frame's data as handed to the decoder, not that of the PNG.
    written.push_back({{"frame", n}, {"png", name}, {"bytes", frame.size()}});
  }
  facts["decoded"] = last;
  facts["written"] = std::move(written);

  // A silent movie reports "sound" as null and gets no sound.wav. With sound, the whole track is
  // written whatever --frames says.
  if (!m.audio()) {
    facts["sound"] = nullptr;
    return facts;
  }
  const ov_media::avi::AudioFormat& a = *m.audio();
  auto wav = m.wav();
  if (!wav) {
    error = wav.error().description;
    return std::nullopt;
  }
  // The first star opens the result tested above; the second relies on the earlier m.audio() test
  // having found a track.
  const Bytes& file = **wav;
  error = write_file(job.outdir / "sound.wav", file);
  if (!error.empty()) return std::nullopt;
  // Takes off a 44-byte WAV header and counts two bytes a sample, all channels together. A file of
  // 88244 bytes gives 44100 samples; with two channels at 22050 Hz, duration_s is 44100 / 2 /
  // 22050 = 1 second.
  const std::size_t samples = (file.size() - 44) / 2;
  facts["sound"] = {{"tag", a.tag},
                    {"codec", a.tag == 1 ? "PCM" : "MS-ADPCM"},
                    {"channels", a.channels},
                    {"rate", a.rate},
                    {"block_align", a.block_align},
                    {"bits", a.bits},
                    {"samples_per_block", a.samples_per_block},
                    {"predictors", a.coefficients.size() / 2},
                    {"chunks", m.audio_chunks().size()},
                    {"samples", samples},
                    {"duration_s", static_cast<double>(samples) / a.channels / a.rate},
                    {"wav", "sound.wav"}};
  return facts;
}

// --- formats ------------------------------------------------------------------------

struct Format {
  const char* name;
  // Gets the file whole and unchecked, however short, so each sniffer tests the size itself.
  bool (*sniff)(const Bytes&);
  // Returns the facts to print, or nothing with the reason in error; movie() puts the file name in
  // front of it.
  std::optional<nlohmann::json> (*run)(const Job&, std::string& error);
};

// Order matters: movie() keeps the last entry that matches. Bytes 4 and 5 of a RIFF file belong to
// its size field and may happen to equal a FLIC type, so AVI has to come after FLC/FLI.
const Format kFormats[] = {
    {"FLC/FLI", is_flic, run_flic},
    {"AVI", is_avi, run_avi},
};

// --- arguments ----------------------------------------------------------------------

constexpr const char* kMovieUsage = "usage: ovtool movie FILE [--frames A:B] OUTDIR\n";

// "A:B", "A:" or ":B"; frames count from 1, each end read as every ovtool
// number is (arguments.hpp). Nothing with `error` naming --frames.
std::optional<FrameRange> parse_range(std::string_view s, std::string& error) {
  const auto colon = s.find(':');
  if (colon == std::string_view::npos) {
    error = "--frames " + quoted_value(s) + ": takes A:B, A: or :B, the first and last frames counted from 1";
    return std::nullopt;
  }
  FrameRange r;
  const auto a = s.substr(0, colon);
  const auto b = s.substr(colon + 1);
  // An empty side keeps its default, so a lone ":" is accepted and means the whole movie.
  if (!a.empty()) {
    // The upper bound keeps the value within a long of 32 bits.
    const auto v = read_number("--frames A", a, 1, 0x7FFFFFFF, error);
    if (!v) return std::nullopt;
    r.first = static_cast<long>(*v);
  }
  if (!b.empty()) {
    // A is the lower bound for B, so "5:3" is refused while "5:5" asks for a single frame. With A
    // left out the bound is 1.
    const auto v = read_number("--frames B", b, static_cast<std::uint32_t>(r.first), 0x7FFFFFFF, error);
    if (!v) return std::nullopt;
    r.last = static_cast<long>(*v);
  }
  return r;
}

int movie(const Args& args) {
  Job job;
  Args rest;
  std::string error;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--frames") {
      const auto text = take_value(args, i, "a range of frames A:B", error);
      // When the value is missing, parse_range is not called and the error from take_value stands.
      const auto r = text ? parse_range(*text, error) : std::nullopt;
      if (!r) return refuse("movie", error, kMovieUsage);
      job.range = *r;
    } else {
      rest.push_back(args[i]);
    }
  }
  // The order of the two checks matters: rest[1] may be touched only after the count of
  // positionals has been checked.
  if (!check_positionals(rest, {"FILE", "OUTDIR"}, error) || !check_folder_to_write("OUTDIR", rest[1], error))
    return refuse("movie", error, kMovieUsage);
  job.file = std::string(rest[0]);
  job.outdir = std::string(rest[1]);

  auto read = ov_common::file_io::read_regular(job.file, ov_media::flc::kMovieFileLimit);
  if (!read.ok()) {
    say("movie", ov_common::file_io::read_error(job.file, read, ov_media::flc::kMovieFileLimit, "a movie"));
    return 1;
  }
  job.bytes = std::move(read.bytes);
  const Format* format = nullptr;
  for (const auto& f : kFormats) {
    if (f.sniff(job.bytes)) format = &f;
  }
  if (format == nullptr) {
    say("movie", job.file + ": not a movie this tool reads (FLC, FLI, AVI)");
    return 1;
  }
  // Made only once the format is known, so an unrecognised file leaves no new folder behind. A
  // folder that already exists is not an error.
  std::error_code ec;
  std::filesystem::create_directories(job.outdir, ec);
  if (ec) {
    say("movie", job.outdir.string() + ": " + ec.message());
    return 1;
  }
  auto facts = format->run(job, error);
  if (!facts) {
    say("movie", job.file + ": " + error);
    return 1;
  }
  (*facts)["file"] = job.file;
  // Standard output gets the JSON only after the whole run has succeeded.
  std::printf("%s\n", facts->dump(2).c_str());
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(movie, "movie FILE [--frames A:B] OUTDIR",
               "decode a movie (FLC, FLI, AVI) and write its frames as PNG files into OUTDIR (frames counted from 1) "
               "and an AVI's sound track as OUTDIR/sound.wav; print its facts as JSON",
               ovtool::movie, "ovtool movie cd/movies/INTROFR.AVI intro");
