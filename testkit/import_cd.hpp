// The synthetic CD as the import reads it: its files (the legacy files of
// the synthetic CD folder plus a file of sound effects, raw PCM followed by
// IMA ADPCM blocks), the import manifest that lists their digests and every
// output kind (copies, both sound conversions, the two music tracks in the
// music group, a file shipped with the application), and that file. Every
// digest is computed here from the synthetic bytes: the engine and the
// application hold none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/iso_image.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test::import_cd {

using Bytes = std::vector<std::uint8_t>;

// The CD path of the sound effects file, and its two parts.
inline constexpr const char* kEffectsPath = "SONS/EFEITOS.DAT";
inline constexpr std::size_t kPcmBytes = 8'000;  // 16-bit mono samples at 22,050 Hz
inline constexpr std::size_t kImaBlock = 256;
inline constexpr std::size_t kImaBytes = 4 * kImaBlock + 100;  // four whole blocks and a short one
// The file shipped with the application, by its name in the resources folder.
inline constexpr const char* kBlobName = "leiame.txt";
inline constexpr const char* kManifestId = "ostvar-sintetico/\"teste\"\\1";

Bytes effects();
Bytes blob();

// The manifest for these CD files (paths as the CD's directory records give
// them, without versions): a copy of each where the application reads it
// (installed_path), the two sound conversions when the effects file is
// among them, the bundled file, and the music tracks of the legacy raw image
// layout (group "music").
std::string manifest_json(const std::vector<iso_image::File>& cd, const std::string& id = kManifestId);

// The files of a CD folder written by write_synthetic_cd with `stages`, with
// the effects file, and `more` of its files (CD paths; those already listed
// count once).
std::vector<iso_image::File> folder_files(const std::filesystem::path& cd, const std::vector<std::string>& more = {},
                                          CdStages stages = CdStages::all);

// Every regular file of a folder, by its path in it (sorted): what the demo
// CD's import lists beyond the plain CD's files.
std::vector<std::string> every_file(const std::filesystem::path& cd);

// Where the import puts a file of the CD in the data folder: the front end's
// credits movie as EVENTS/CREDITS.FLC, everything else (its AVI movies in
// movies/ among them) at its path on the CD.
std::string installed_path(const std::string& cd_path);

// Writes the effects file into a synthetic CD folder written with
// `stages`, and the manifest ("import-manifest.json") of its files and
// `more` of them, and the bundled file into `resources`. Returns "" or the
// reason it failed.
std::string write_import_set(const std::filesystem::path& cd, const std::filesystem::path& resources,
                             const std::vector<std::string>& more = {}, CdStages stages = CdStages::all);

// A raw image of the legacy CD's size and track layout at `path` (sparse,
// music tracks marked) whose first sectors hold the ISO image as raw
// mode 1 sectors. Returns "" or the reason it failed.
std::string write_raw_image(const std::string& path, const Bytes& iso);

}  // namespace ov_test::import_cd
