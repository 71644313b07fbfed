// A raw CD image of the legacy CD's size made in code, for the CD music
// tests and `ovtool tracks` examples: a sparse file whose two music tracks
// hold recognisable bytes at their starts and ends (zeros between), with an
// import manifest that lists the digests of the WAV files they give.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ov_test::cd_image {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kImageBytes = 705'418'896;
// Where the music tracks lie in the image, and their lengths.
inline constexpr std::uint64_t kTrack2Offset = 534'569'616;
inline constexpr std::uint64_t kTrack2Length = 99'654'240;
inline constexpr std::uint64_t kTrack3Offset = 634'223'856;
inline constexpr std::uint64_t kTrack3Length = 71'195'040;
// Marked bytes at each end of a track.
inline constexpr std::size_t kMarkBytes = 4096;

// The mark at the start (end = false) or end of a track: "TRACK02 start "
// repeated, and so on.
Bytes mark(int track, bool end);

// Writes the sparse image (`size` bytes, the legacy size unless told) with
// both tracks marked. Returns "" or the reason it failed.
std::string write_image(const std::string& path, std::uint64_t size = kImageBytes);

// SHA-256 (lower-case hex) of the WAV file that a marked track gives.
std::string track_digest(int track);

// An import manifest listing both tracks' outputs with their digests; the
// digests can be replaced to make a manifest that the image does not match.
std::string manifest_json(const std::map<int, std::string>& digests);
std::string manifest_json();  // with track_digest(2) and track_digest(3)

// The bytes of a track's WAV file (about 100 MB and 71 MB).
Bytes track_wav(int track);
// The same written as a sparse file. Returns "" or the reason it failed.
std::string write_track_wav(int track, const std::string& path);

}  // namespace ov_test::cd_image
