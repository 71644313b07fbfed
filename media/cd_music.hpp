// The game's music: tracks 2 and 3 of its CD, played from two WAV files cut
// out of the player's raw CD image (music/TRACK02.wav, music/TRACK03.wav) or
// straight from that image. Where the tracks lie in the image, the WAV form
// they are delivered in, their verification by SHA-256 against digests read
// from the application's manifest, the cache of verified track files, and the
// error every music operation reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/expected.hpp"

namespace ov_media::cd_music {

using ov_common::Expected;
using ov_common::fail;

// The size of the legacy CD's raw image: 299,923 sectors of 2,352 bytes.
inline constexpr std::uint64_t kImageBytes = 705'418'896;
inline constexpr std::uint64_t kSectorBytes = 2'352;
// Files and images are read in pieces of this size.
inline constexpr std::size_t kPieceBytes = 1 << 20;

struct Track {
  int number;
  std::uint64_t offset;  // in the raw image
  std::uint64_t length;  // bytes of sound, copied unchanged into the WAV
  std::uint64_t wav_bytes() const { return length + 44; }
};
// Tracks 2 and 3; none for any other number.
std::optional<Track> track(int number);

enum class ErrorKind { unsupported_track, missing_original, invalid_original, playback_failed, invalid_volume, closed };

// The error of every CD music operation; its description is what the player sees.
struct Error {
  ErrorKind kind;
  int track = 0;  // 0 for the kinds that carry none
  // For a maintainer: the file and what is wrong with it ("" when nothing
  // more is known). Errors are equal by kind and track alone.
  std::string detail;

  static Error unsupported(int t) { return {ErrorKind::unsupported_track, t, {}}; }
  static Error missing(int t, std::string detail = {}) { return {ErrorKind::missing_original, t, std::move(detail)}; }
  static Error invalid(int t, std::string detail = {}) { return {ErrorKind::invalid_original, t, std::move(detail)}; }
  static Error playback(int t) { return {ErrorKind::playback_failed, t, {}}; }
  static Error volume() { return {ErrorKind::invalid_volume, 0, {}}; }
  static Error player_closed() { return {ErrorKind::closed, 0, {}}; }

  std::string description() const;
  // The detail followed by the description, for a tool's error line.
  std::string explained() const;
  friend bool operator==(const Error& a, const Error& b) { return a.kind == b.kind && a.track == b.track; }
};

// The expected SHA-256 of each track's WAV file (header included), 64
// lower-case hexadecimal digits, as the application's import manifest lists
// them. They identify the legacy CD and are data, never part of the program.
struct Digests {
  std::map<int, std::string> by_track;
  const std::string* of(int track) const;
};

// Why a manifest could not be read; detail is "schema", "output " + index,
// an output's path, or "file" when the file itself could not be read. `file`
// is the manifest's path when it was read from one; `reason` says what is
// wrong with the file ("" when its contents are at fault).
struct ManifestError {
  explicit ManifestError(std::string d, std::string f = {}, std::string r = {})
      : detail(std::move(d)), file(std::move(f)), reason(std::move(r)) {}
  std::string detail;
  std::string file;
  std::string reason;
  std::string description() const;
  // The file and what is wrong, then the description, for a tool's error line.
  std::string explained() const;
  friend bool operator==(const ManifestError&, const ManifestError&) = default;
};

// The largest import manifest read.
inline constexpr std::uint64_t kManifestLimit = std::uint64_t{4} << 20;

// The import manifest (JSON: "schema" "ostvar/player-import/1", "id",
// "sources", "outputs"): the digests of its "cd-audio" outputs by "track".
Expected<Digests, ManifestError> parse_manifest(std::string_view json);
Expected<Digests, ManifestError> read_manifest(const std::string& path);

// The bytes of a track's WAV file cut from the raw image, unverified: what
// a maintainer hashes to write a manifest.
Expected<std::vector<std::uint8_t>, Error> cut(int track, const std::string& image);
// The same bytes handed to `piece` in order (the header, then the sound in
// pieces of one buffer of kPieceBytes), so that a track is hashed and written
// without being held whole. `piece` returns false to stop: the cut then
// gives false; true once every byte was handed on.
Expected<bool, Error> cut_in_pieces(int track, const std::string& image,
                                    const std::function<bool(std::span<const std::uint8_t>)>& piece);

// The bytes of a track's WAV file, cut from the raw image at `image` (a path
// or a local file URL) and checked against its digest.
Expected<std::vector<std::uint8_t>, Error> wav(int track, const std::string& image, const Digests& digests);

// Checks a track file (a path or a local file URL; none when the caller has
// none) by size and SHA-256 and returns its standardized path. A file checked
// before is trusted without hashing while its size, modification time and
// file number stay the same.
Expected<std::string, Error> validate(int track, const std::optional<std::string>& file, const Digests& digests);
// The same, always hashing and leaving the cache alone.
Expected<std::string, Error> validate_bytes(int track, const std::optional<std::string>& file, const Digests& digests);

// Checks the track files in the background, in ascending track order,
// dropping every error, so that a later play skips the hashing. Returns at once.
void prewarm(std::map<int, std::string> files, Digests digests);
// What prewarm does, on the caller's thread.
void prewarm_now(const std::map<int, std::string>& files, const Digests& digests);

// The local file rule: a plain path, or a file URL without query or fragment
// whose host is empty or "localhost". Gives the path, or none.
std::optional<std::string> local_path(std::string_view file);

}  // namespace ov_media::cd_music
