// ovtool tracks IMAGE MANIFEST OUTDIR: cuts the two music tracks out of a raw
// CD image into OUTDIR/TRACK02.wav and OUTDIR/TRACK03.wav, each checked
// against the digest that the import manifest lists for it, then checks the
// written files again. `ovtool tracks IMAGE --digests` prints the manifest
// outputs of the tracks an image holds, unverified, for writing a manifest.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "command.hpp"
#include "common/file_io.hpp"
#include "common/sha256.hpp"
#include "media/cd_music.hpp"

namespace ovtool {
namespace {

namespace cd = ov_media::cd_music;

// Names both the file written to OUTDIR and the last part of the manifest path, so the two stay in
// step. The zero is fixed text: 2 gives TRACK02.wav, and the scheme holds for one-digit tracks
// only.
std::string track_name(int track) { return "TRACK0" + std::to_string(track) + ".wav"; }

// The array is printed only after both tracks have been cut, so a failure on track 3 leaves no
// half-finished JSON behind.
int print_digests(const std::string& image) {
  nlohmann::json outputs = nlohmann::json::array();
  for (const int track : {2, 3}) {
    const auto bytes = cd::cut(track, image);
    if (!bytes) {
      say("tracks", bytes.error().explained());
      return 1;
    }
    // A braced list of pairs that each start with a string becomes a JSON object, so each push
    // adds one object to the array. The "bytes" entry is the track's size, not its data.
    outputs.push_back({{"path", "music/" + track_name(track)},
                       {"kind", "cd-audio"},
                       {"group", "music"},
                       {"track", track},
                       {"bytes", bytes->size()},
                       {"sha256", ov_common::sha256::hex_of(*bytes)}});
  }
  std::printf("%s\n", outputs.dump(2).c_str());
  return 0;
}

int tracks(const Args& args) {
  constexpr const char* kTracksUsage =
      "usage: ovtool tracks IMAGE MANIFEST OUTDIR\n       ovtool tracks IMAGE --digests\n";
  std::string error;
  Args given;
  bool digests_only = false;
  // --digests may stand anywhere among the arguments. Everything else, even an unknown option,
  // counts as a positional and is left to the check below.
  for (const std::string_view a : args) {
    if (a == "--digests") {
      digests_only = true;
    } else {
      given.push_back(a);
    }
  }
  const bool fits = digests_only ? check_positionals(given, {"IMAGE"}, error)
                                 : check_positionals(given, {"IMAGE", "MANIFEST", "OUTDIR"}, error);
  // The order of these tests matters: given[2] is read only once three positionals are known to be
  // there, and never with --digests, which takes the image alone.
  if (!fits || (!digests_only && !check_folder_to_write("OUTDIR", given[2], error)))
    return refuse("tracks", error, kTracksUsage);
  if (digests_only) return print_digests(std::string(given[0]));
  const std::string image(given[0]);
  const auto digests = cd::read_manifest(std::string(given[1]));
  if (!digests) {
    say("tracks", digests.error().explained());
    return 1;
  }
  const std::filesystem::path outdir(given[2]);
  std::error_code ec;
  // With the error code passed in, a failure is reported below instead of thrown; a folder that
  // already exists is no error.
  std::filesystem::create_directories(outdir, ec);
  if (ec) {
    say("tracks", outdir.string() + ": " + ec.message());
    return 1;
  }
  // Each track is cut, written and checked before the next begins, so a failure on track 3 leaves
  // TRACK02.wav in OUTDIR.
  for (const int track : {2, 3}) {
    const auto bytes = cd::wav(track, image, *digests);
    if (!bytes) {
      say("tracks", bytes.error().explained());
      return 1;
    }
    const auto path = outdir / track_name(track);
    if (const int e = ov_common::file_io::write(path.string(), *bytes); e != 0) {
      say("tracks", ov_common::file_io::write_error(path.string(), e));
      return 1;
    }
    const auto checked = cd::validate(track, path.string(), *digests);
    if (!checked) {
      say("tracks", checked.error().explained());
      return 1;
    }
    std::printf("%s %zu %s\n", checked->c_str(), bytes->size(), digests->of(track)->c_str());
  }
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(tracks, "tracks IMAGE MANIFEST OUTDIR",
               "cut the two CD music tracks from a raw CD image into OUTDIR/TRACK02.wav and TRACK03.wav, verified "
               "against the import manifest's digests (IMAGE --digests prints them for an image)",
               ovtool::tracks, "truncate -s 705418896 cd.bin && ovtool tracks cd.bin --digests");
