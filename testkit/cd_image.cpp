#include "testkit/cd_image.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "media/wav.hpp"
#include "util/sha256.hpp"

namespace ov_test::cd_image {
namespace {

struct Place {
  std::uint64_t offset;
  std::uint64_t length;
};

// A track number other than 2 gets the place of track 3.
Place place(int track) {
  return track == 2 ? Place{kTrack2Offset, kTrack2Length} : Place{kTrack3Offset, kTrack3Length};
}

// pwrite may write less than asked, so the loop goes on from what is done. An interrupted call is
// tried again; a result of zero counts as failure, which keeps the loop from spinning.
bool write_at(int fd, std::uint64_t at, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Bytes mark(int track, bool end) {
  const std::string word = "TRACK0" + std::to_string(track) + (end ? " end   " : " start ");
  Bytes out(kMarkBytes);
  // Both words are 14 bytes long, so 4096 bytes hold 292 repeats and the first 8 bytes of another.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(word[i % word.size()]);
  return out;
}

std::string write_image(const std::string& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return path + ": " + std::strerror(errno);
  // Sets the length without writing data: the parts not marked below read as zeros.
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const int track : {2, 3}) {
    const Place p = place(track);
    // Track 3 starts where track 2 ends and itself ends at exactly kImageBytes, so an image one
    // byte shorter keeps track 2's marks and gets none for track 3.
    if (p.offset + p.length > size) continue;  // a short image: the track is not all there
    ok = ok && write_at(fd, p.offset, mark(track, false)) &&
         write_at(fd, p.offset + p.length - kMarkBytes, mark(track, true));
  }
  // close stands first so that it runs even after a failed write, and its own failure counts too.
  ok = ::close(fd) == 0 && ok;
  return ok ? "" : path + ": cannot write";
}

Bytes track_wav(int track) {
  const Place p = place(track);
  const auto header = ov_media::wav::header(static_cast<std::uint32_t>(p.length), 2, 44100);
  Bytes out(header.begin(), header.end());
  // The zeros between the marks match what the sparse image reads there.
  out.resize(header.size() + p.length, 0);
  const Bytes first = mark(track, false);
  const Bytes last = mark(track, true);
  std::copy(first.begin(), first.end(), out.begin() + static_cast<std::ptrdiff_t>(header.size()));
  std::copy(last.begin(), last.end(), out.end() - static_cast<std::ptrdiff_t>(kMarkBytes));
  return out;
}

// Must give the same bytes as track_wav, whose digest stands in the manifest; here the silence is
// left as a hole instead of being held in memory.
std::string write_track_wav(int track, const std::string& path) {
  const Place p = place(track);
  const auto header = ov_media::wav::header(static_cast<std::uint32_t>(p.length), 2, 44100);
  Bytes start(header.begin(), header.end());
  const Bytes first = mark(track, false);
  start.insert(start.end(), first.begin(), first.end());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return path + ": " + std::strerror(errno);
  bool ok = ::ftruncate(fd, static_cast<off_t>(header.size() + p.length)) == 0 && write_at(fd, 0, start) &&
            write_at(fd, header.size() + p.length - kMarkBytes, mark(track, true));
  ok = ::close(fd) == 0 && ok;
  return ok ? "" : path + ": cannot write";
}

std::string track_digest(int track) {
  // Hashing 100 MB takes a moment: once per track and process.
  static std::mutex lock;
  // The lock is held while hashing, so a second caller waits for the result instead of working it
  // out again.
  static std::map<int, std::string> known;
  const std::lock_guard<std::mutex> hold(lock);
  auto it = known.find(track);
  if (it == known.end()) it = known.emplace(track, ov_core::sha256::hex_of(track_wav(track))).first;
  return it->second;
}

std::string manifest_json(const std::map<int, std::string>& digests) {
  std::string outputs;
  for (const auto& [track, digest] : digests) {
    const Place p = place(track);
    // The 44 bytes are the WAV header: track 2 is listed with 99,654,284 bytes. The map's order
    // puts the tracks in ascending order.
    outputs += std::string(outputs.empty() ? "" : ",\n") + "    {\"bytes\": " + std::to_string(p.length + 44) +
               ", \"group\": \"music\", \"kind\": \"cd-audio\", \"path\": \"music/TRACK0" + std::to_string(track) +
               ".wav\", \"sha256\": \"" + digest + "\", \"track\": " + std::to_string(track) + "}";
  }
  return "{\n  \"id\": \"synthetic-cd-music\",\n  \"outputs\": [\n" + outputs +
         "\n  ],\n  \"schema\": \"ostvar/player-import/1\",\n  \"sources\": {}\n}\n";
}

std::string manifest_json() { return manifest_json({{2, track_digest(2)}, {3, track_digest(3)}}); }

}  // namespace ov_test::cd_image
